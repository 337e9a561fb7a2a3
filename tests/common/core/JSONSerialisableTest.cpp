// Tests of the JSON record conventions: snake_case keys, key rewriting, typed accessors and
// the JSON text of a record.
#include "common/core/JSONSerialisable.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "JSONTestSupport.h"

namespace hxc {
namespace {

using test::array;
using test::boolean;
using test::dictionary;
using test::integer;
using test::messageOf;
using test::null;
using test::printed;
using test::real;
using test::text;
using test::Tree;

TEST(JSONSerialisable, ConvertsCamelCaseKeysToSnakeCase) {
  struct Case {
    String key;
    std::string expected;
    bool changed;
  };
  // Each ASCII capital becomes an underscore and its lower-case letter, except that a capital at
  // the very start gets no underscore. Runs of capitals are split letter by letter, digits do not
  // start a word, and an existing underscore is kept, so "a_B" gets two. A key without ASCII
  // capitals yields an empty string and false: the caller must check the flag and keep its own
  // key.
  Case const cases[] = {
      {String("lastEditorPDFScrollLockOn"), "last_editor_p_d_f_scroll_lock_on", true},
      {String("editorPDFScrollLockOn"), "editor_p_d_f_scroll_lock_on", true},
      {String("URL"), "u_r_l", true},
      {String("PageMode"), "page_mode", true},
      {String("page2Number"), "page2_number", true},
      {String("a_B"), "a__b", true},
      {String("\xC3\xA9tatA"), "\xC3\xA9tat_a", true},
      {String("line"), "", false},
      {String(""), "", false},
      {String("\xC3\x89t\xC3\xA9"), "", false}, // a non-ASCII capital only
  };
  for (auto const& c : cases) {
    auto [snake, changed] = JSONSerialisable::camelCaseToSnakeCase(c.key);
    EXPECT_EQ(snake.getStdString(), c.expected) << c.key.getStdString();
    EXPECT_EQ(changed, c.changed) << c.key.getStdString();
  }
}

TEST(JSONSerialisable, NeedsSnakeCasingLooksAtTheTopLevelKeysOnly) {
  auto asDictionary = [](Tree const& tree) { return std::dynamic_pointer_cast<JSONDictionary>(tree); };
  EXPECT_FALSE(JSONSerialisable::needsSnakeCasing(asDictionary(dictionary({}))));
  // The capital sits one level down and goes unseen. A false result therefore does not mean that
  // snakeCaseTheKeys would leave the tree alone, since that function rewrites nested keys too.
  EXPECT_FALSE(JSONSerialisable::needsSnakeCasing(asDictionary(dictionary({{"a", dictionary({{"fooBar", integer(1)}})}}))));
  EXPECT_TRUE(JSONSerialisable::needsSnakeCasing(asDictionary(dictionary({{"a", integer(1)}, {"fooBar", integer(1)}}))));
  EXPECT_FALSE(JSONSerialisable::needsSnakeCasing(nullptr));
}

TEST(JSONSerialisable, SnakeCaseTheKeysRewritesEveryLevelAndSharesTheRest) {
  Tree unchanged = dictionary({{"a_b", array({dictionary({{"c", integer(1)}})})}});
  // Compares pointers: with nothing to rewrite, the very same tree comes back and not an equal
  // copy.
  EXPECT_EQ(JSONSerialisable::snakeCaseTheKeys(unchanged), unchanged);
  // A null pointer, plain values and empty containers also come back as themselves.
  for (Tree const& leaf : {Tree(), null(), integer(1), dictionary({}), array({})}) {
    EXPECT_EQ(JSONSerialisable::snakeCaseTheKeys(leaf), leaf);
  }

  Tree untouchedBranch = dictionary({{"plain", integer(2)}});
  // Only the path through "list" to innerKey needs new nodes; "keep" has nothing to change.
  Tree tree = dictionary({{"list", array({dictionary({{"innerKey", integer(1)}})})}, {"keep", untouchedBranch}});
  Tree snake = JSONSerialisable::snakeCaseTheKeys(tree);
  EXPECT_EQ(printed(snake), "{\n  \"keep\": {\n    \"plain\": 2\n  },\n  \"list\": [\n    {\n      \"inner_key\": 1\n    }\n  ]\n}");
  // The result points at the same branch object as the input, so a later change to that branch
  // would show in both trees.
  EXPECT_EQ(static_cast<JSONDictionary const&>(*snake).members.at(String("keep")), untouchedBranch);
  // The input keeps innerKey: rewriting builds new containers instead of editing the old ones.
  EXPECT_EQ(printed(tree), "{\n  \"keep\": {\n    \"plain\": 2\n  },\n  \"list\": [\n    {\n      \"innerKey\": 1\n    }\n  ]\n}");

  // fooBar comes first in map order, so foo_bar's own value lands last and wins.
  EXPECT_EQ(printed(JSONSerialisable::snakeCaseTheKeys(dictionary({{"foo_bar", integer(2)}, {"fooBar", integer(1)}}))),
            "{\n  \"foo_bar\": 2\n}");
}

TEST(JSONSerialisable, MutateKeysLetsTheLaterKeyInMapOrderWin) {
  // Returns the new key and whether to use it. For "keep" the flag is false, so the "x" returned
  // beside it must be ignored.
  auto toX = [](String const& key) { return std::tuple<String, bool>(String("x"), !(key == "keep")); };
  // Map order puts the shorter key first, so "a" stores 1 under "x" and then "bb" overwrites it
  // with 2.
  Tree tree = dictionary({{"bb", integer(2)}, {"a", integer(1)}, {"keep", integer(3)}});
  EXPECT_EQ(printed(JSONSerialisable::mutateKeys(tree, toX)), "{\n  \"keep\": 3,\n  \"x\": 2\n}");
}

TEST(JSONSerialisable, TypedAccessorsConvertOrExplain) {
  Tree tree = dictionary({{"i", integer(3)}, {"d", real(2.9)}, {"n", real(-2.9)}, {"b", boolean(true)}, {"s", text("t")},
                          {"z", null()}, {"one", integer(1)}});
  std::shared_ptr<BaseError<>> error;
  // Doubles are cut toward zero and not rounded: 2.9 gives 2, and -2.9 below gives -2 where
  // rounding down would give -3.
  EXPECT_EQ(JSONSerialisable::integerForKey(tree, String("d"), error), 2);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(JSONSerialisable::integerForKey(tree, String("n"), error), -2);
  EXPECT_EQ(JSONSerialisable::doubleForKey(tree, String("i"), error), 3.0);
  EXPECT_TRUE(JSONSerialisable::boolForKey(tree, String("b"), error));
  EXPECT_EQ(JSONSerialisable::stringForKey(tree, String("s"), error).getStdString(), "t");
  // A stored JSON null counts as present and comes back as an object; only an absent key is an
  // error.
  EXPECT_EQ(JSONSerialisable::objectForKey(tree, String("z"), error)->type(), JSONObject::Type::Null);
  EXPECT_EQ(error, nullptr);

  struct Failure {
    std::function<bool()> call; // true when the zero value came back
    std::string message;
  };
  // There is no conversion between kinds: 1 is not a bool, true is not a number, and 3 is not a
  // string. A tree that is no dictionary, a null pointer included, is reported as such without
  // naming the key.
  Failure const failures[] = {
      {[&] { return !JSONSerialisable::boolForKey(tree, String("one"), error); }, "Could not parse value for one into a bool."},
      {[&] { return !JSONSerialisable::boolForKey(tree, String("z"), error); }, "Could not parse value for z into a bool."},
      {[&] { return JSONSerialisable::integerForKey(tree, String("s"), error) == 0; }, "Could not parse value for s into a number."},
      {[&] { return JSONSerialisable::doubleForKey(tree, String("b"), error) == 0.0; }, "Could not parse value for b into a number."},
      {[&] { return JSONSerialisable::stringForKey(tree, String("i"), error).length() == 0; }, "Could not parse value for i into a string."},
      {[&] { return JSONSerialisable::objectForKey(tree, String("missing"), error) == nullptr; }, "JSON data does not contain key 'missing'."},
      {[&] { return JSONSerialisable::integerForKey(array({}), String("i"), error) == 0; }, "Failed to parse object as a dictionary."},
      {[&] { return !JSONSerialisable::boolForKey(nullptr, String("b"), error); }, "Failed to parse object as a dictionary."},
  };
  for (auto const& failure : failures) {
    // Cleared first so that the message checked below can only come from this call.
    error = nullptr;
    EXPECT_TRUE(failure.call());
    EXPECT_EQ(messageOf(error), failure.message);
    // A later success clears the error left by the failure.
    EXPECT_EQ(JSONSerialisable::integerForKey(tree, String("i"), error), 3);
    EXPECT_EQ(error, nullptr);
  }
}

// Regression: a plain cast of a double outside the integer's range is undefined behaviour.
TEST(JSONSerialisable, IntegerForKeyClampsDoublesOutsideTheRange) {
  double const inf = std::numeric_limits<double>::infinity();
  // Built by hand because the parser refuses NaN, infinities and 1e400. The edge value is exactly
  // -2^63, which a double holds precisely and which still fits the integer.
  Tree tree = dictionary({{"big", real(1e300)}, {"small", real(-inf)}, {"nan", real(std::nan(""))}, {"edge", real(-9223372036854775808.0)}});
  std::shared_ptr<BaseError<>> error;
  EXPECT_EQ(JSONSerialisable::integerForKey(tree, String("big"), error), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(JSONSerialisable::integerForKey(tree, String("small"), error), std::numeric_limits<int64_t>::min());
  // NaN has no nearest integer and becomes 0. Like the clamped values, it counts as success, so
  // the error stays null.
  EXPECT_EQ(JSONSerialisable::integerForKey(tree, String("nan"), error), 0);
  EXPECT_EQ(JSONSerialisable::integerForKey(tree, String("edge"), error), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(error, nullptr);
}

TEST(JSONSerialisable, FreeConversionsReadStringsAndNumbers) {
  std::shared_ptr<BaseError<>> error;
  EXPECT_EQ(stringFromJSONObject(text("v"), error).getStdString(), "v");
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(doubleFromJSONObject(integer(-4), error), -4.0);
  EXPECT_EQ(doubleFromJSONObject(real(0.5), error), 0.5);
  // A null pointer is an ordinary conversion failure: the caller gets an empty string and an
  // error. The message names no key, since these functions are given only the value.
  EXPECT_EQ(stringFromJSONObject(nullptr, error).length(), 0u);
  EXPECT_EQ(messageOf(error), "Could not parse value into a string.");
  // Text that looks like a number is not parsed into one.
  EXPECT_EQ(doubleFromJSONObject(text("1"), error), 0.0);
  EXPECT_EQ(messageOf(error), "Could not parse value into a number.");
}

// Hands back whatever tree it was given, so a test controls exactly what gets printed, including
// trees that cannot be.
class Record final : public JSONSerialisable {
public:
  std::shared_ptr<JSONObject> jsonRepresentation() override { return tree; }
  std::shared_ptr<BaseError<>> initWithJSONRepresentation(std::shared_ptr<JSONObject> const& json) override {
    tree = json;
    return nullptr;
  }
  Tree tree;
};

TEST(JSONSerialisable, JSONStringIsThePrintedTreeOrEmpty) {
  Record record;
  ASSERT_EQ(record.initWithJSONRepresentation(dictionary({{"name", text("\xC3\xA9")}})), nullptr);
  EXPECT_EQ(record.jsonString().getStdString(), "{\n  \"name\": \"\xC3\xA9\"\n}");
  std::ostringstream stream;
  // Streaming a record must give the same text as jsonString().
  stream << record;
  EXPECT_EQ(stream.str(), "{\n  \"name\": \"\xC3\xA9\"\n}");

  // NaN cannot be printed, and jsonString() has no error result: the caller sees only an empty
  // string.
  record.tree = dictionary({{"bad", real(std::nan(""))}});
  EXPECT_EQ(record.jsonString().length(), 0u);
}

} // namespace
} // namespace hxc
