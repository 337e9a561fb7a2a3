// Tests of the JSON tree and its text: the stored-file style byte for byte, parsing (numbers,
// duplicates, malformed and hostile input), what a failure logs, and deep trees.
#include "common/core/JSONObject.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "JSONTestSupport.h"
#include "common/core/Reader.h"
#include "tests/common/TestSupport.h"

namespace hxc {
namespace {

using test::array;
using test::boolean;
using test::CerrCapture;
using test::dictionary;
using test::integer;
using test::null;
using test::printed;
using test::real;
using test::text;
using test::Tree;

constexpr char kParseFailurePrefix[] = "parseJSONObjectFromString(): exception when parsing json: ";
constexpr char kUnconvertible[] = "<Failed to create a serialiseable object for the JSON object.>";
constexpr char kUnrecognisedLine[] =
    "createSerialiseableObject: Unrecognised json object type passed to serialisation conversion code\n";

// A JSON fixture's path.
std::string testData(char const* name) { return hxc::test::testDataFolder() / "json" / name; }

// A file that cannot be opened gives an empty string, so a caller that needs the content has to
// check for that.
std::string jsonObjectReadFile(std::string const& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

size_t lineCount(std::string const& log) {
  size_t lines = 0;
  for (char c : log) {
    // Counts newline characters, so a last line without one is not counted.
    lines += c == '\n' ? 1 : 0;
  }
  return lines;
}

// A class the printer does not know.
class ForeignValue final : public JSONObject {
public:
  // Reports the Null tag although it is not the null class. A printer that trusted the tag would
  // write null; the test of unconvertible trees expects a failure instead, so the tag alone must
  // not decide.
  Type type() const override { return Type::Null; }
};

TEST(JSONObject, PrintsTheStoredStyleByteForByte) {
  struct Case {
    Tree tree;
    std::string expected;
  };
  // Keys come out sorted, nesting indents by two spaces, and empty containers stay on one line.
  // Slash, DEL and non-ASCII characters are written raw, while control characters below 0x20 are
  // escaped. Doubles keep 15 significant digits: 0.1 + 0.2 is stored as 0.30000000000000004 and
  // prints as 0.3, and 1234567890123456.0 has 16 digits before the point, so it switches to
  // exponent form.
  Case const cases[] = {
      {dictionary({{"b", integer(1)}, {"a", boolean(true)}}), "{\n  \"a\": true,\n  \"b\": 1\n}"},
      {dictionary({{"k", array({integer(1), integer(2)})}}), "{\n  \"k\": [\n    1,\n    2\n  ]\n}"},
      {dictionary({}), "{}"},
      {array({}), "[]"},
      {dictionary({{"e", array({})}}), "{\n  \"e\": []\n}"},
      {array({dictionary({}), null(), boolean(false)}), "[\n  {},\n  null,\n  false\n]"},
      {text("a/b"), "\"a/b\""},
      {text("\xC3\xA9"), "\"\xC3\xA9\""},
      {text("\t"), "\"\\t\""},
      {text("\x01"), "\"\\u0001\""},
      {text("\x1F"), "\"\\u001f\""},
      {text("\" \\ \b \f \n \r \x7F"), "\"\\\" \\\\ \\b \\f \\n \\r \x7F\""},
      {text(String(std::string("a\0b", 3))), "\"a\\u0000b\""},
      {real(3.0), "3.0"},
      {integer(3), "3"},
      {integer(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {real(100.0), "100.0"},
      {real(0.1), "0.1"},
      {real(1.0 / 3.0), "0.333333333333333"},
      {real(0.1 + 0.2), "0.3"},
      {real(1e20), "1e+20"},
      {real(1.23456789012345678e17), "1.23456789012346e+17"},
      {real(-0.0), "-0.0"},
      {real(1e-7), "1e-07"},
      {real(123456789012345.0), "123456789012345.0"},
      {real(1234567890123456.0), "1.23456789012346e+15"},
      {real(-2.5e-300), "-2.5e-300"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(printed(c.tree), c.expected);
  }
}

// Doubles must print as C's "%.15g" does, whatever values callers store.
TEST(JSONObject, PrintsDoublesAsPrintfWithFifteenDigits) {
  // The fixed seed gives the same values on every run, so a failure can be reproduced from the
  // bits it reports.
  std::mt19937_64 generator(20240613);
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = generator();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    // Random bits can also form a NaN or an infinity; those have no JSON form and are covered by
    // the test of unconvertible trees.
    if (!std::isfinite(value)) {
      continue;
    }
    if (i % 2 == 0) {
      // Raw bit patterns mostly have huge or tiny exponents. Every second round therefore scales a
      // 53-bit integer by 2 to a power from -60 to 19, which gives non-negative values below 2^72,
      // where both plain and exponent notation occur.
      value = std::ldexp(static_cast<double>(bits >> 11), static_cast<int>(bits % 80) - 60);
    }
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.15g", value);
    std::string peer(expected);
    // "%.15g" prints 3.0 as "3", which would read back as an integer, so ".0" is added. "1e+20"
    // already has an e and stays as it is.
    if (peer.find_first_of(".e") == std::string::npos) {
      peer += ".0";
    }
    // Stops at the first mismatch, as thousands of further failures would add nothing.
    ASSERT_EQ(printed(real(value)), peer) << "bits " << bits;
  }
}

TEST(JSONObject, RoundTripsTheFixtureByteForByte) {
  std::string source = jsonObjectReadFile(testData("nested.json"));
  std::string expected = jsonObjectReadFile(testData("nested.expected.json"));
  // Without these two checks a missing fixture would surface later as a confusing parse or
  // comparison failure.
  ASSERT_FALSE(source.empty());
  ASSERT_FALSE(expected.empty());

  Tree tree = parseJSONObjectFromString(String(source));
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(printed(tree), expected);

  // Feeds the printed form back in: printing must be stable, so a second round changes no byte.
  Tree reparsed = parseJSONObjectFromString(String(expected));
  ASSERT_NE(reparsed, nullptr);
  EXPECT_EQ(printed(reparsed), expected);
  // Equal except for the doubles that need more than 15 digits.
  auto const& numbers = static_cast<JSONDictionary const&>(*reparsed).members.at(String("numbers"));
  auto const& third = static_cast<JSONDictionary const&>(*numbers).members.at(String("third"));
  EXPECT_EQ(static_cast<JSONNumber const&>(*third).doubleValue, 0.333333333333333);
}

TEST(JSONObject, ParsesNumbersIntoTheirRepresentation) {
  using NumberType = JSONNumber::NumberType;
  // Only the value field that matches type is compared; the other one holds a filler 0.
  struct Case {
    char const* text;
    NumberType type;
    int64_t integer;
    double real;
  };
  // Whole numbers from -2^63 to 2^64-1 stay integers, and those from 2^63 up keep their 64 bits
  // but read as signed: 18446744073709551615 becomes -1. One step outside that range, as with
  // 18446744073709551616, gives a double. A fraction or an exponent also makes a double, even when
  // the value is whole, as in 1e2.
  Case const cases[] = {
      {"42", NumberType::Integer, 42, 0},
      {"42.0", NumberType::Double, 0, 42.0},
      {"18446744073709551615", NumberType::Integer, -1, 0},
      {"9223372036854775808", NumberType::Integer, std::numeric_limits<int64_t>::min(), 0},
      {"-9223372036854775808", NumberType::Integer, std::numeric_limits<int64_t>::min(), 0},
      {"-9223372036854775809", NumberType::Double, 0, -9223372036854775808.0},
      {"18446744073709551616", NumberType::Double, 0, 18446744073709551616.0},
      {"-0", NumberType::Integer, 0, 0},
      {"1e2", NumberType::Double, 0, 100.0},
      {"-2.5E-3", NumberType::Double, 0, -0.0025},
  };
  for (auto const& c : cases) {
    Tree tree = parseJSONObjectFromString(String(c.text));
    // The cast gives null both for a failed parse and for a tree of another class, so one check
    // covers both.
    auto const* number = dynamic_cast<JSONNumber const*>(tree.get());
    ASSERT_NE(number, nullptr) << c.text;
    EXPECT_EQ(number->numberType, c.type) << c.text;
    if (c.type == NumberType::Integer) {
      EXPECT_EQ(number->integerValue, c.integer) << c.text;
    } else {
      EXPECT_EQ(number->doubleValue, c.real) << c.text;
    }
  }
  Tree minusZeroTree = parseJSONObjectFromString(String("-0.0"));
  auto const* minusZero = dynamic_cast<JSONNumber const*>(minusZeroTree.get());
  ASSERT_NE(minusZero, nullptr);
  // -0.0 == 0.0 holds, so only the sign bit can show that the minus sign survived. The integer
  // form "-0" in the table loses it.
  EXPECT_TRUE(std::signbit(minusZero->doubleValue));
}

TEST(JSONObject, KeepsTheFirstOfDuplicateKeys) {
  // Later values are dropped whole, whatever their type: the second "b" is not merged into the
  // first, so "y" does not appear, and the dictionary given last for "a" does not replace the 1.
  Tree tree = parseJSONObjectFromString(String(R"({"a": 1, "b": {"x": 1}, "a": 2, "b": {"y": 2}, "a": {"z": 3}})"));
  EXPECT_EQ(printed(tree), "{\n  \"a\": 1,\n  \"b\": {\n    \"x\": 1\n  }\n}");
}

TEST(JSONObject, AcceptsSurroundingWhiteSpaceAndOneByteOrderMark) {
  // Builds the mark from its code point, while the last source in the loop spells out the same
  // three bytes.
  String withMark(U'\uFEFF');
  withMark.appendString(String("[1]"));
  for (String const& source : {String(" \t\r\n{} \n"), withMark, String("\xEF\xBB\xBF\"x\"")}) {
    CerrCapture capture;
    EXPECT_NE(parseJSONObjectFromString(source), nullptr) << source.getStdString();
    // A successful parse must leave the log empty.
    EXPECT_EQ(capture.text(), "");
  }
}

TEST(JSONObject, RejectsMalformedTextWithNullAndOneLogLine) {
  // Numbers too large for a double, such as 1e400, are refused and not turned into infinity. One
  // leading byte order mark is skipped, so a text with nothing after it is empty and a second mark
  // is an error. The strings with a NUL are given explicit lengths, since construction from a
  // plain literal would stop at that byte.
  std::string const malformed[] = {
      "", " ", "{} x", "{}{}", "{", "[1,", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{a:1}", "'a'", "tru", "nul",
      "NaN", "Infinity", "-Infinity", "+1", "01", "1.", ".5", "1e", "1e400", "-1e400", "0x10", "// c\n1",
      "/* c */ 1", "\"abc", "\"a\nb\"", "\"\x01\"", "\"\\x\"", "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"",
      "\"\\ud800\\u0041\"", "\xEF\xBB\xBF", "\xEF\xBB\xBF\xEF\xBB\xBF{}", "[1] ]",
      // Regression: the parser library stops at a NUL byte as if the input ended there.
      std::string("[1]\0", 4), std::string("{}\0{\"a\": 1}", 12), std::string("\0", 1),
      // Structurally valid for a String, but not well-formed UTF-8: overlong NUL, a surrogate.
      "\"\xC0\x80\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"",
  };
  for (std::string const& source : malformed) {
    CerrCapture capture;
    EXPECT_EQ(parseJSONObjectFromString(String(source)), nullptr) << source;
    std::string log = capture.text();
    // With a start position of 0, rfind can match only at the beginning, so this tests that the
    // log starts with the prefix.
    EXPECT_EQ(log.rfind(kParseFailurePrefix, 0), 0u) << source << " logged " << log;
    EXPECT_EQ(lineCount(log), 1u) << log;
  }
}

TEST(JSONObject, RejectsIllFormedUTF8ReadFromAReader) {
  // In order: a byte that UTF-8 does not use, a two-byte and a three-byte sequence cut short, a
  // continuation byte without a lead, and a five-byte form. The test hands them over as raw bytes,
  // without building a String from them.
  std::string const malformed[] = {"\"\xFF\"", "\"\xC3\"", "\"\xE2\x82\"", "[\"a\xA9\"]", "\"\xF8\x88\x80\x80\x80\""};
  for (std::string const& bytes : malformed) {
    BytesReader reader;
    (void)reader.safeInit(bytes.data(), bytes.size());
    CerrCapture capture;
    EXPECT_EQ(parseJSONObjectFromReader(reader), nullptr);
    // One short line: neither the text nor the bytes one by one.
    EXPECT_EQ(lineCount(capture.text()), 1u) << capture.text();
    EXPECT_EQ(capture.text().rfind(kParseFailurePrefix, 0), 0u);
  }
}

TEST(JSONObject, ParsesFromAReaderAndStaysSilentOnNoBytes) {
  BytesReader empty;
  (void)empty.safeInit(nullptr, 0);
  CerrCapture capture;
  EXPECT_EQ(parseJSONObjectFromReader(empty), nullptr);
  // No bytes at all means null without a log line, unlike the empty String in the malformed list,
  // which must log a failure. Callers cannot tell the two nulls apart by the result.
  EXPECT_EQ(capture.text(), "");

  std::string bytes = "\xEF\xBB\xBF{\"caf\xC3\xA9\": [1.5]}";
  BytesReader reader;
  (void)reader.safeInit(bytes.data(), bytes.size());
  EXPECT_EQ(printed(parseJSONObjectFromReader(reader)), "{\n  \"caf\xC3\xA9\": [\n    1.5\n  ]\n}");
  // The parse must read the input to its end, not stop at the closing brace.
  EXPECT_TRUE(reader.eof());
}

// Regression: the log line must not carry the text, which may hold a password or a token. The
// parser's own messages quote what they last read; they must be cut before logging.
TEST(JSONObject, LogsLengthAndOffsetButNeverTheTextOnFailure) {
  // Each text fails at a different point, because the message quotes something else each time: the
  // open string, a later token, a bad literal or the number.
  std::string const secrets[] = {
      R"({"password": "hunter2hunter2)",       // truncated
      R"({"password": "hunter2hunter2" x})",   // bad token after the secret
      "{\"password\": \"hunter2hunter2\x01\"}", // control character inside the secret
      R"({"password": hunter2hunter2})",       // invalid literal
      R"({"pin": 7777777777e7777})",           // number overflow quotes the number
  };
  for (std::string const& source : secrets) {
    CerrCapture capture;
    EXPECT_EQ(parseJSONObjectFromString(String(source)), nullptr);
    std::string log = capture.text();
    EXPECT_EQ(log.find("hunter2"), std::string::npos) << log;
    EXPECT_EQ(log.find("7777777777"), std::string::npos) << log;
    // Key names count as part of the text too, so they must stay out of the log as well.
    EXPECT_EQ(log.find("password"), std::string::npos) << log;
    EXPECT_NE(log.find("text of " + std::to_string(source.size()) + " bytes"), std::string::npos) << log;
    EXPECT_NE(log.find("byte offset "), std::string::npos) << log;
  }
  CerrCapture capture;
  EXPECT_EQ(parseJSONObjectFromString(String("{} x")), nullptr);
  // Offsets count from zero: the braces are bytes 0 and 1, the space is 2, and the unexpected x is
  // 3.
  EXPECT_NE(capture.text().find("text of 4 bytes, error near byte offset 3)"), std::string::npos) << capture.text();
}

// Regression: hostile nesting must fail cleanly instead of exhausting the stack.
TEST(JSONObject, RefusesToParseNestingDeeperThanTheLimit) {
  // Puts a 0 inside depth containers: nested(2, false) is [[0]] and nested(2, true) is
  // {"a":{"a":0}}.
  auto nested = [](int depth, bool objects) {
    std::string source;
    for (int i = 0; i < depth; ++i) {
      source += objects ? "{\"a\":" : "[";
    }
    source += "0";
    for (int i = 0; i < depth; ++i) {
      source += objects ? "}" : "]";
    }
    return source;
  };
  for (bool objects : {false, true}) {
    Tree deepest = parseJSONObjectFromString(String(nested(kMaxJSONNestingDepth, objects)));
    ASSERT_NE(deepest, nullptr);
    // A tree at the exact limit must print as well as parse, so whatever can be read can also be
    // written again.
    auto [printedText, error] = jsonObjectToString(deepest);
    EXPECT_EQ(error, nullptr);

    CerrCapture capture;
    std::string tooDeep = nested(kMaxJSONNestingDepth + 1, objects);
    EXPECT_EQ(parseJSONObjectFromString(String(tooDeep)), nullptr);
    // The error points at the first container past the limit. Each object level takes the 5 bytes
    // {"a": so 512 levels fill bytes 0 to 2559 and the next brace is at 2560. An array level takes
    // one byte, so there the offset is 512.
    size_t offset = objects ? 5 * kMaxJSONNestingDepth : kMaxJSONNestingDepth;
    EXPECT_NE(capture.text().find("nesting depth exceeds 512 (text of " + std::to_string(tooDeep.size()) +
                                  " bytes, error near byte offset " + std::to_string(offset) + ")"),
              std::string::npos)
        << capture.text();
  }
  CerrCapture capture;
  // The brackets are not even closed: the depth check has to stop the parser long before it
  // reaches the end of the input.
  EXPECT_EQ(parseJSONObjectFromString(String(std::string(1000000, '['))), nullptr);
}

TEST(JSONObject, FailsToPrintUnconvertibleTreesWithoutText) {
  // An otherwise valid number whose representation tag is overwritten with a value the printer
  // must refuse.
  auto badType = std::make_shared<JSONNumber>(int64_t(1));
  badType->numberType = static_cast<JSONNumber::NumberType>(7);
  struct Case {
    Tree tree;
    bool logged;
  };
  // All these trees give the same error text; only the log differs. A null pointer, an unknown
  // class or a bad number tag logs one line, while NaN and infinity fail silently. With {"bb":
  // null pointer, "a": NaN} the walk stops at "a", so nothing is logged.
  Case const cases[] = {
      {nullptr, true},
      {dictionary({{"a", nullptr}}), true},
      {array({integer(1), nullptr}), true},
      {badType, true},
      {std::make_shared<ForeignValue>(), true},
      {dictionary({{"a", real(std::nan(""))}}), false},
      {array({real(std::numeric_limits<double>::infinity())}), false},
      {real(-std::numeric_limits<double>::infinity()), false},
      // Map order decides which failure counts: "a" (shorter) comes before "bb" ...
      {dictionary({{"bb", nullptr}, {"a", real(std::nan(""))}}), false},
      // ... and "b" before "aa", although the text would print "aa" first.
      {dictionary({{"b", nullptr}, {"aa", real(std::nan(""))}}), true},
  };
  for (auto const& c : cases) {
    CerrCapture capture;
    EXPECT_EQ(printed(c.tree), kUnconvertible);
    EXPECT_EQ(capture.text(), c.logged ? kUnrecognisedLine : "");
  }
}

// Regression: a String may hold bytes that are not well-formed UTF-8 (a surrogate, an overlong
// form); writing them would give a file that cannot be read back.
TEST(JSONObject, FailsToPrintStringsThatAreNotWellFormedUTF8) {
  String surrogate(std::string("a\xED\xA0\x80"));
  // String counts the three surrogate bytes as one character after the "a", so it accepts them and
  // the printer has to catch the problem.
  ASSERT_EQ(surrogate.length(), 2u);
  EXPECT_EQ(printed(text(surrogate)), "<Error serialising JSON object: invalid UTF-8 byte at index 1: 0xED>");
  String overlong(std::string("\xC0\x80"));
  // The index counts bytes within the offending string, not within the printed document: it is 0
  // here although the key comes first in the text.
  EXPECT_EQ(printed(dictionary({{"k", text(overlong)}})),
            "<Error serialising JSON object: invalid UTF-8 byte at index 0: 0xC0>");
  // A conversion failure anywhere outranks an unusable string.
  EXPECT_EQ(printed(array({text(surrogate), real(std::nan(""))})), kUnconvertible);
}

// Regression: printing and destroying hand-built trees deeper than any text can be must
// neither overflow the stack nor write text that cannot be parsed back.
TEST(JSONObject, HandlesHandBuiltTreesOfAnyDepth) {
  Tree deep = array({});
  for (int i = 0; i < 200000; ++i) {
    // The old tree becomes the only child of the new one, so after the loop this variable is the
    // sole owner of the whole chain.
    deep = array({deep});
  }
  // The printer applies the parser's limit and reports the excess as an error.
  EXPECT_EQ(printed(deep), "<Error serialising JSON object: nesting depth exceeds 512>");
  // Destruction happens here, inside the test. Releasing one level from within the destructor of
  // the level above would need 200000 nested calls.
  deep.reset();

  // Dictionaries hold their children in a different member than arrays do, so their teardown is
  // exercised separately.
  Tree chain = integer(1);
  for (int i = 0; i < 200000; ++i) {
    chain = dictionary({{"next", chain}});
  }
  chain.reset();
}

// Regression: tearing down one tree must not empty a subtree that another tree still holds.
TEST(JSONObject, DestroyingATreeLeavesSharedSubtreesIntact) {
  Tree shared = dictionary({{"list", array({integer(1), array({integer(2)})})}});
  Tree other = array({shared});
  {
    // Holds the shared subtree twice, directly and one level down, and drops both references at
    // the end of the block while two other owners remain.
    Tree first = dictionary({{"s", shared}, {"t", array({shared})}});
  }
  // From here on only the local variable owns the subtree, and it must still have its full
  // content.
  other.reset();
  EXPECT_EQ(printed(shared), "{\n  \"list\": [\n    1,\n    [\n      2\n    ]\n  ]\n}");
}

TEST(JSONObject, PrintsOneTreeFromSeveralThreadsAlike) {
  Tree tree = parseJSONObjectFromString(String(jsonObjectReadFile(testData("nested.json"))));
  ASSERT_NE(tree, nullptr);
  std::string expected = printed(tree);
  // Sized before the threads start, so the references they capture stay valid and each thread
  // writes to its own element.
  std::vector<std::string> results(8);
  std::vector<std::thread> threads;
  for (auto& result : results) {
    threads.emplace_back([&tree, &result] {
      // Repeating the call makes the threads overlap; the last of the 50 results is the one
      // compared.
      for (int i = 0; i < 50; ++i) {
        result = printed(tree);
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (auto const& result : results) {
    EXPECT_EQ(result, expected);
  }
}

TEST(JSONObject, ReportsFixedTypeTags) {
  // Pins the numeric values of the tags, so inserting or reordering enumerators fails here.
  EXPECT_EQ(static_cast<int>(integer(1)->type()), 0);
  EXPECT_EQ(static_cast<int>(text("")->type()), 1);
  EXPECT_EQ(static_cast<int>(null()->type()), 2);
  EXPECT_EQ(static_cast<int>(boolean(true)->type()), 3);
  EXPECT_EQ(static_cast<int>(dictionary({})->type()), 4);
  EXPECT_EQ(static_cast<int>(array({})->type()), 5);
  // An unsigned value keeps its 64 bits and reads as signed, the same result the parser gives for
  // 18446744073709551615.
  auto unsignedNumber = std::make_shared<JSONNumber>(std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(unsignedNumber->numberType, JSONNumber::NumberType::Integer);
  EXPECT_EQ(unsignedNumber->integerValue, -1);
}

} // namespace
} // namespace hxc
