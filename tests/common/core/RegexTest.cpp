// Tests of hxc::Regex and String's regular-expression search: ECMAScript semantics over UTF-8
// bytes, code-point ranges, failures, limits and very long input.
#include "common/core/Regex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/core/Streams.h"
#include "common/core/String.h"
#include "tests/common/TestSupport.h"

namespace {

using hxc::test::CerrCapture;

using hxc::Range;
using hxc::Regex;
using hxc::String;

Regex compiled(char const* pattern) {
  Regex regex;
  EXPECT_EQ(regex.safeInit(String(pattern)), nullptr) << pattern;
  return regex;
}

TEST(Regex, MatchesGiveCodepointRangesOfMatchAndGroups) {
  struct Case {
    char const* pattern;
    char const* text;
    Range range;
    std::vector<Range> expected;
  };
  Case const cases[] = {
      {"a+", "baaab", Range(0, 5), {Range(1, 3)}},
      {"(a+)(b)", "baaab", Range(0, 5), {Range(1, 4), Range(1, 3), Range(4, 1)}},
      {"^a", "xxabc", Range(2, 3), {Range(2, 1)}},
      {"c$", "xxabc", Range(2, 3), {Range(4, 1)}},
      {"^x", "xxabc", Range(2, 3), {}},
      {"\xC3\xA9", "a\xC3\xA9", Range(0, 2), {Range(1, 1)}},
      {"b", "\xC3\xA9\xC3\xA9" "b", Range(1, 2), {Range(2, 1)}},
      // '.' takes one byte: a match that ends inside a character gives nothing.
      {".", "\xC3\xA9", Range(0, 1), {}},
      {"..", "\xC3\xA9", Range(0, 1), {Range(0, 1)}},
      {"z", "abc", Range(0, 3), {}},
      // A group that took no part has length 0 at the end of the searched range.
      {"(x)?(a)", "ba", Range(0, 2), {Range(1, 1), Range(2, 0), Range(1, 1)}},
      // The range is cut to the text.
      {"c", "abc", Range(1, 99), {Range(2, 1)}},
      {"a", "abc", Range::kNotFound, {}},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(String(c.text).findRangesOfRegexInRange(String(c.pattern), c.range), c.expected)
        << c.pattern << " on " << c.text;
    EXPECT_EQ(String(c.text).findRangesOfPrecompiledRegexInRange(compiled(c.pattern), c.range),
              c.expected)
        << c.pattern << " on " << c.text;
  }
}

TEST(Regex, SingleRangeAndIndexFormsTakeTheWholeMatch) {
  String const text("baaab");
  EXPECT_EQ(text.findRangesOfRegex(String("(a+)(b)")).size(), 3u);
  EXPECT_EQ(text.findRangeOfRegex(String("a+b")), Range(1, 4));
  EXPECT_EQ(text.findRangeOfRegex(String("z")), Range::kNotFound);
  EXPECT_EQ(text.findRangeOfRegexInRange(String("b"), Range(1, 4)), Range(4, 1));
  EXPECT_EQ(text.findRegex(String("a")), 1);
  EXPECT_EQ(text.findRegex(String("z")), -1);
  EXPECT_EQ(text.findRegexInRange(String("a"), Range(2, 3)), 2);
}

TEST(Regex, CompileFailureLogsOneLineAndGivesEmptyResults) {
  String const text("abc");
  CerrCapture capture;
  EXPECT_TRUE(text.findRangesOfRegex(String("(")).empty());
  std::string const line = capture.text();
  EXPECT_EQ(line.rfind("Failed to compile regex: '(', error = '", 0), 0u) << line;
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  EXPECT_EQ(text.findRangeOfRegex(String("[")), Range::kNotFound);
  EXPECT_EQ(text.findRegex(String("a{2,1}")), -1);
  EXPECT_TRUE(text.findAllRangesOfRegexInRange(String("("), Range(0, 3)).empty());

  Regex regex;
  std::shared_ptr<hxc::BaseError<>> const error = regex.safeInit(String("a)"));
  ASSERT_NE(error, nullptr);
  EXPECT_FALSE(regex.isCompiled());
  EXPECT_TRUE(text.findRangesOfPrecompiledRegexInRange(regex, Range(0, 3)).empty());
  EXPECT_TRUE(Regex().search("a", 1, *std::make_unique<std::vector<Regex::ByteSpan>>()) == false);
}

TEST(Regex, FindAllStartsEachSearchAfreshAndAlwaysEnds) {
  struct Case {
    char const* pattern;
    char const* text;
    std::vector<std::vector<Range>> expected;
  };
  Case const cases[] = {
      {"^a", "aa", {{Range(0, 1)}, {Range(1, 1)}}},
      {"a(b)?", "aab", {{Range(0, 1), Range(3, 0)}, {Range(1, 2), Range(2, 1)}}},
      {"\xC3\xA9", "\xC3\xA9x\xC3\xA9", {{Range(0, 1)}, {Range(2, 1)}}},
      // Empty matches move the scan on by one character each.
      {"x*", "ab", {{Range(0, 0)}, {Range(1, 0)}}},
      {"(?=b)", "abab", {{Range(1, 0)}, {Range(3, 0)}}},
      {"", "\xC3\xA9\xC3\xA9", {{Range(0, 0)}, {Range(1, 0)}}},
      {"z", "abc", {}},
  };
  for (Case const& c : cases) {
    String const text(c.text);
    EXPECT_EQ(text.findAllRangesOfRegexInRange(String(c.pattern), Range(0, text.length())),
              c.expected)
        << c.pattern << " on " << c.text;
  }
  EXPECT_EQ(String("aXaXa").findAllRangesOfRegexInRange(String("a"), Range(1, 3)).size(), 1u);
}

// The grammar is ECMAScript as the standard library implements it; on short inputs (where its
// recursive matcher is safe) both must find the same bytes.
TEST(Regex, AgreesWithStandardECMAScriptOnShortInputs) {
  char const* const patterns[] = {
      "a|ab", "(a|ab)(c|bcd)(d*)", "\\d+", "\\w+", "\\s", "\\S+", "\\D", "\\W", "[^a]", "[a-c]+",
      ".", "a$", "^$", "^", "\\bfoo\\b", "\\Bo", "(a)|b", "(?:ab)+", "a{2,3}", "a*?b", "(?=c)",
      "(?!a).", "\\x41", "\\u0041", "\\t", "\\n", "\\r", "\\f", "\\v", "(a)\\1", "\\/", "x*",
      "\\.", "[\\b]", "[\\d.]+", "(a*)+b", "(?:a|b)*c", "[^]", "[]", "\\0",
  };
  std::string const subjects[] = {
      "abcd", "a\nb", "a\rb\n", "xx foo yy", "aab", "b", "", "\xC3\xA9 \xC3\xBC", "\v\f\t",
      "AA", "a/b", "aa.b", "foo", "cab\n", "3.14 x", "\b", std::string("a\0b", 3),
  };
  for (char const* pattern : patterns) {
    std::regex standard;
    try {
      standard = std::regex(pattern, std::regex::ECMAScript);
    } catch (std::regex_error const&) {
      ADD_FAILURE() << "the standard library refuses " << pattern;
      continue;
    }
    Regex const ours = compiled(pattern);
    for (std::string const& bytes : subjects) {
      std::smatch expected;
      bool const found = std::regex_search(bytes, expected, standard);
      std::vector<Regex::ByteSpan> spans;
      bool const ourFound = ours.search(bytes.data(), bytes.size(), spans);
      EXPECT_EQ(ourFound, found) << pattern << " on '" << bytes << "'";
      if (!found || !ourFound || spans.size() != expected.size()) {
        EXPECT_EQ(spans.size(), found ? expected.size() : 0u) << pattern;
        continue;
      }
      for (std::size_t i = 0; i < spans.size(); ++i) {
        if (!expected[i].matched) {
          EXPECT_EQ(spans[i].begin, Regex::ByteSpan::kUnset) << pattern << " group " << i;
          continue;
        }
        EXPECT_EQ(spans[i].begin, static_cast<std::size_t>(expected.position(i)))
            << pattern << " on '" << bytes << "' group " << i;
        EXPECT_EQ(spans[i].end - spans[i].begin, static_cast<std::size_t>(expected.length(i)))
            << pattern << " on '" << bytes << "' group " << i;
      }
    }
  }
}

// Escapes where PCRE2's own meaning differs from ECMAScript's are read the ECMAScript way.
TEST(Regex, EscapesKeepTheirECMAScriptMeaning) {
  struct Case {
    char const* pattern;
    char const* text;
    bool matches;
  };
  Case const cases[] = {
      {"\\v", "\xC2\x85", false}, // not "vertical space": 0x85 is a continuation byte here
      {"\\v", "\v", true},
      {"^\\h\\Q\\E\\K\\A\\z$", "hQEKAz", true},
      {"\\cJ", "\n", true},
      {"a.b", "a\rb", false},
      {"a$", "a\n", false},
      {"[^]", "\n", true},
      {"[]", "a", false},
      {"(a)?\\1b", "b", true},
      {"\\u00", "u00", true}, // an incomplete \u escape is the letter u
      {"\\\\v", "\\v", true},
  };
  for (Case const& c : cases) {
    std::vector<Regex::ByteSpan> spans;
    EXPECT_EQ(compiled(c.pattern).search(c.text, std::strlen(c.text), spans), c.matches)
        << c.pattern << " on " << c.text;
  }
}

// Regression: the standard library's matcher recursed once per character and overflowed the
// stack on a multi-megabyte log line.
TEST(Regex, TenMegabyteLineMatchesWithoutCrashing) {
  std::string line(10 * 1024 * 1024, 'x');
  line.replace(1000, 2, "\xC3\xA9"); // one two-byte character early on
  line += "needle";
  String const text(line);
  uint64_t const length = text.length();
  ASSERT_EQ(length, line.size() - 1);
  EXPECT_EQ(text.findRangeOfRegex(String("ne+dle")), Range(static_cast<int64_t>(length - 6), 6));
  EXPECT_EQ(text.findRangeOfRegex(String("^.*needle$")), Range(0, length));
  EXPECT_EQ(text.findRangesOfRegex(String("^(x*)\xC3\xA9(x+)n")),
            (std::vector<Range>{Range(0, length - 5), Range(0, 1000), Range(1001, length - 1007)}));
  std::vector<std::vector<Range>> const all =
      text.findAllRangesOfRegexInRange(String("x{60000}"), Range(0, length));
  ASSERT_EQ(all.size(), (length - 1007) / 60000);
  EXPECT_EQ(all[0][0], Range(1001, 60000));
  EXPECT_EQ(all[1][0], Range(1001 + 60000, 60000));
}

// A pattern that would backtrack for ever gives up at the match limit: no match, one line.
TEST(Regex, RunawayBacktrackingCountsAsNoMatchWithOneDiagnostic) {
  String const text(std::string(40, 'a') + "b");
  CerrCapture capture;
  EXPECT_EQ(text.findRangeOfRegex(String("^(a+)+$")), Range::kNotFound);
  std::string const log = capture.text();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("Regex::search: gave up on '^(a+)+$'"), std::string::npos) << log;
}

// Regression: a group repeated once per character of a long line needs more backtracking
// state than any sane limit allows; it must end as no match, never as a crash.
TEST(Regex, DeepRepetitionOnLongLineEndsWithinTheLimits) {
  String const text(std::string(10 * 1024 * 1024, 'x') + "y");
  CerrCapture capture;
  std::vector<Range> const ranges = text.findRangesOfRegex(String("^(x|z)*y$"));
  std::string const log = capture.text();
  // Either answer is sound; a crash or a second diagnostic line is not.
  if (ranges.empty()) {
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  } else {
    EXPECT_EQ(ranges.front(), Range(0, text.length()));
  }
}

TEST(Regex, OneCompiledRegexServesManyThreads) {
  Regex const regex = compiled("(\\d+)-(\\d+)");
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        String const text(("id " + std::to_string(t) + "-" + std::to_string(i)).c_str());
        std::vector<Range> const ranges = text.findRangesOfPrecompiledRegexInRange(
            regex, Range(0, text.length()));
        if (ranges.size() != 3 || ranges[0] != Range(3, text.length() - 3)) {
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
