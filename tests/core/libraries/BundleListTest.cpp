// The bundle list file and the user's bundle choices over it.
#include "core/libraries/BundleList.h"

#include <gtest/gtest.h>

#include "common/core/Data.h"
#include "common/core/JSONObject.h"
#include "core/libraries/BundleListChoices.h"

namespace zd {
namespace {

// Forty characters is the one length the tests see accepted for a hash line: 39 or 41 in the first
// line fail the read, and so do 39 in a record.
std::string const kHash(40, 'a');

// One record is seven lines in a fixed order, each closed by its own line break. With empty
// dependencies the text still ends in a blank seventh line, so records can be joined by plain
// concatenation.
std::string record(std::string const& id, std::string const& name, char const* optional,
                   std::string const& dependencies, std::string const& hash = std::string(40, 'b')) {
  return id + "\n" + name + "\nAbout " + name + "\n" + hash + "\n" + optional + "\n1024\n" + dependencies + "\n";
}

// The list comes back even when reading failed, so that a test can check which records were kept
// up to the failure.
std::pair<BundleList, bool> read(std::string const& text) {
  auto data = std::make_shared<hxc::Data>(reinterpret_cast<uint8_t const*>(text.data()), text.size());
  hxc::DataReader reader;
  reader.initWithData(data);
  BundleList list;
  bool const ok = list.initWithReader(reader);
  return {list, ok};
}

std::vector<std::string> identifiers(BundleList const& list) {
  std::vector<std::string> ids;
  for (auto const& bundle : list.bundles()) {
    ids.push_back(bundle->identifier.getStdString());
  }
  return ids;
}

TEST(BundleList, ReadsRecordsAndOrdersRequiredBundlesFirstThenByName) {
  // The list hash must come out without the "\r" of its line ending. Of the optional flags used
  // here, "1" and "2" mean optional, while "0" and "yes" mean required. That puts Yes (3 letters)
  // before Base (4), then the optional Zeta (4) before Alpha (5).
  auto [list, ok] = read(kHash + "\r\n" + record("z", "Zeta", "1", "a b") + record("base", "Base", "0", "") +
                         record("a", "Alpha", "2", "", std::string(40, 'c')) + record("y", "Yes", "yes", "  base\t z "));
  ASSERT_TRUE(ok);
  EXPECT_EQ(list.listHash().getStdString(), kHash);
  // Shorter names sort first under the string order.
  EXPECT_EQ(identifiers(list), (std::vector<std::string>{"y", "base", "z", "a"}));
  auto alpha = list.bundleById("a");
  ASSERT_TRUE(alpha);
  EXPECT_TRUE(alpha->isOptional);
  // A bundle's hash is given in upper case, whereas the list's own hash above keeps its lower
  // case.
  EXPECT_EQ(alpha->indexHash.getStdString(), std::string(40, 'C'));
  EXPECT_EQ(alpha->size, 1024);
  EXPECT_FALSE(list.bundleById("y")->isOptional);
  // Runs of spaces and tabs separate the dependencies, and leading or trailing ones add no empty
  // entry.
  EXPECT_EQ(list.bundleById("y")->dependencies, (std::vector<hxc::String>{"base", "z"}));
  EXPECT_FALSE(list.bundleById("missing"));
}

TEST(BundleList, MalformedFilesFailKeepingWhatWasRead) {
  // The ids are what the list holds after the read, failed or not. Sorting belongs to a successful
  // read: in the case expecting "b" then "a", the names B and A would otherwise have changed
  // places.
  struct Case {
    std::string text;
    bool ok;
    std::vector<std::string> ids;
  } const cases[] = {
      {kHash + "\n", true, {}},
      {kHash, true, {}},
      {std::string(39, 'a') + "\n", false, {}},
      {std::string(41, 'a') + "\n" + record("a", "A", "1", ""), false, {}},
      // The last record's empty dependencies line needs its own line break.
      {kHash + "\n" + record("b", "B", "1", "") + "a\nA\nAbout\n" + std::string(40, 'd') + "\n1\n5", false, {"b"}},
      // A blank line after the last record starts a record that cannot be completed.
      {kHash + "\n" + record("b", "B", "1", "") + record("a", "A", "1", "") + "\n", false, {"b", "a"}},
      {kHash + "\n" + record("a", "A", "1", "", std::string(39, 'b')), false, {}},
      {kHash + "\n" + record("a", "", "1", ""), false, {}},
  };
  for (auto const& c : cases) {
    auto [list, ok] = read(c.text);
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(identifiers(list), c.ids) << c.text;
  }
}

TEST(BundleList, DuplicateIdentifiersFindTheFirstInListOrder) {
  // Bb comes first in the file, but sorting puts Aa ahead of it, so the lookup follows the sorted
  // order and not the file's.
  auto [list, ok] = read(kHash + "\n" + record("d", "Bb", "1", "") + record("d", "Aa", "1", ""));
  ASSERT_TRUE(ok);
  EXPECT_EQ(list.bundleById("d")->name, "Aa");
}

class BundleListChoicesTest : public ::testing::Test {
protected:
  BundleList list(std::string const& records) {
    auto [bundles, ok] = read(kHash + "\n" + records);
    // ASSERT_TRUE cannot be used here because it returns without a value, so a failed read is
    // recorded and the test runs on.
    EXPECT_TRUE(ok);
    return bundles;
  }
};

TEST_F(BundleListChoicesTest, SelectionFollowsChoicesAndDependencies) {
  BundleListChoices choices(list(record("base", "Base", "0", "fonts") + record("fonts", "Fonts", "1", "") +
                                 record("a", "A", "1", "") + record("b", "B", "1", "a") + record("c", "C", "1", "")));
  int firings = 0;
  auto token = choices.addObserverBlock([&] { ++firings; });
  auto const& l = choices.baseList();
  EXPECT_TRUE(choices.bundleIsSelected(l.bundleById("base")));
  EXPECT_TRUE(choices.bundleIsSelected(l.bundleById("fonts"))); // needed by a required bundle
  EXPECT_FALSE(choices.bundleIsSelected(l.bundleById("a")));
  choices.selectBundle(l.bundleById("b"));
  EXPECT_TRUE(choices.bundleIsSelected(l.bundleById("a")));
  // Bundle a was never chosen itself. It is selected because the chosen b depends on it, so
  // deselecting it changes nothing while b stays chosen.
  choices.deselectBundle(l.bundleById("a"));
  EXPECT_TRUE(choices.bundleIsSelected(l.bundleById("a")));
  // A required bundle stays selected whatever the user's choices are.
  choices.deselectBundle(l.bundleById("base"));
  EXPECT_TRUE(choices.bundleIsSelected(l.bundleById("base")));
  EXPECT_FALSE(choices.bundleIsSelected(l.bundleById("c")));
  // One firing for each select or deselect call, including the two deselections that left the
  // selection as it was.
  EXPECT_EQ(firings, 3);
  // The whole list's selection in one walk answers what each bundle's own test answers.
  EXPECT_EQ(choices.selectedBundleIds(), (std::set<hxc::String>{hxc::String("a"), hxc::String("b"), hxc::String("base"), hxc::String("fonts")}));
}

// Regression: a cycle of optional bundles that nobody chose made the selection test recurse
// without end.
TEST_F(BundleListChoicesTest, DependencyCycleOfOptionalBundlesTerminates) {
  // The dependencies run p to q to r and back to p, and s depends on itself. Being needed only by
  // a bundle that is itself unselected does not select anything.
  BundleListChoices choices(list(record("p", "P", "1", "q") + record("q", "Q", "1", "r") + record("r", "R", "1", "p") +
                                 record("s", "S", "1", "s")));
  auto const& l = choices.baseList();
  for (char const* id : {"p", "q", "r", "s"}) {
    EXPECT_FALSE(choices.bundleIsSelected(l.bundleById(id))) << id;
  }
  EXPECT_TRUE(choices.selectedBundleIds().empty());
  // Choosing r pulls in p, which pulls in q, whose dependency r is already selected, so the walk
  // ends there.
  choices.selectBundle(l.bundleById("r"));
  EXPECT_EQ(choices.selectedBundleIds(), (std::set<hxc::String>{hxc::String("p"), hxc::String("q"), hxc::String("r")}));
  for (char const* id : {"p", "q", "r"}) {
    EXPECT_TRUE(choices.bundleIsSelected(l.bundleById(id))) << id;
  }
  EXPECT_FALSE(choices.bundleIsSelected(l.bundleById("s")));
}

TEST_F(BundleListChoicesTest, JSONFormKeepsStringOrderAndReportsWhatDoesNotRead) {
  // The base list is empty, so none of the identifiers below belongs to a known bundle, yet they
  // are all kept and written back.
  BundleListChoices choices{BundleList()};
  auto parse = [](char const* text) { return hxc::parseJSONObjectFromString(hxc::String(text)); };
  // The result is an error, so false means that the JSON was read.
  ASSERT_FALSE(choices.initWithJSONRepresentation(parse(R"({"chosen_bundle_ids": ["b2", "a", "b1", "unknown"]})")));
  EXPECT_EQ(hxc::jsonObjectToString(choices.jsonRepresentation()).first.getStdString(),
            "{\n  \"chosen_bundle_ids\": [\n    \"a\",\n    \"b1\",\n    \"b2\",\n    \"unknown\"\n  ]\n}");
  // The cases share one object and their order matters. The first three fail before touching the
  // earlier choices. The last replaces them, keeps "x", and stops at the number 3 without reaching
  // "y", so a case placed after it would start from {"x"}.
  struct Case {
    char const* text;
    char const* message;
    std::set<hxc::String> chosen;
  } const cases[] = {
      {"[1]", "JSON data does not contain a valid dictionary.", {"a", "b1", "b2", "unknown"}},
      {"{}", "JSON data does not contain valid data (1).", {"a", "b1", "b2", "unknown"}},
      {R"({"chosen_bundle_ids": "a"})", "JSON data does not contain valid data (2).", {"a", "b1", "b2", "unknown"}},
      {R"({"chosen_bundle_ids": ["x", 3, "y"]})", "Bundle list could not be parsed fully.", {"x"}},
  };
  for (auto const& c : cases) {
    auto error = choices.initWithJSONRepresentation(parse(c.text));
    ASSERT_TRUE(error) << c.text;
    EXPECT_EQ(error->message, c.message);
    EXPECT_EQ(choices.chosenBundleIds(), c.chosen) << c.text;
  }
  EXPECT_TRUE(choices.initWithJSONRepresentation(nullptr));
}

} // namespace
} // namespace zd
