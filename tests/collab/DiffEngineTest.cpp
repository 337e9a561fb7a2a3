// Tests of zdc::DiffEngine: the worked cases of each step, round trips of random edits with
// astral characters (the diff of a and b spells a and b exactly), and, when Debian's
// python3-diff-match-patch is installed, equality with that reference at zero time-out.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "collab/DiffEngine.h"
#include "common/core/JSONObject.h"
#include "common/system/TemporaryFiles.h"
#include "tests/collab/CollabTestSupport.h"

namespace zdc {
namespace {

DiffSegment diffSegment(DiffOperation operation, std::u32string text) {
  return DiffSegment{operation, std::move(text)};
}

// A timeout of 0 means no time limit, so the result does not depend on the speed of the machine.
// The true passed to diff allows line mode for longer texts.
DiffList diffOf(std::u32string const& a, std::u32string const& b, float timeout = 0) {
  DiffEngine engine;
  engine.timeout = timeout;
  return engine.diff(a, b, true);
}

TEST(DiffEngine, WorkedCases) {
  // Two empty texts give an empty list, not an equal segment with no text.
  EXPECT_TRUE(diffOf(U"", U"").empty());
  EXPECT_EQ(diffOf(U"abc", U"abc"), (DiffList{diffSegment(kDiffEqual, U"abc")}));
  EXPECT_EQ(diffOf(U"", U"abc"), (DiffList{diffSegment(kDiffInsert, U"abc")}));
  EXPECT_EQ(diffOf(U"abc", U""), (DiffList{diffSegment(kDiffDelete, U"abc")}));
  EXPECT_EQ(diffOf(U"abc", U"ab"), (DiffList{diffSegment(kDiffEqual, U"ab"), diffSegment(kDiffDelete, U"c")}));
  EXPECT_EQ(diffOf(U"abc", U"abxc"),
            (DiffList{diffSegment(kDiffEqual, U"ab"), diffSegment(kDiffInsert, U"x"), diffSegment(kDiffEqual, U"c")}));
  EXPECT_EQ(diffOf(U"The cat sat", U"The dog sat", 1.0f),
            (DiffList{diffSegment(kDiffEqual, U"The "), diffSegment(kDiffDelete, U"cat"),
                      diffSegment(kDiffInsert, U"dog"), diffSegment(kDiffEqual, U" sat")}));
  // With nothing in common the whole text is replaced, and the deletion comes before the
  // insertion.
  EXPECT_EQ(diffOf(U"1234567890", U"abcdefghij"),
            (DiffList{diffSegment(kDiffDelete, U"1234567890"), diffSegment(kDiffInsert, U"abcdefghij")}));
  // These two letters share their first byte in UTF-8, and the two emoji below share their first
  // UTF-16 unit. A diff on encoded units would split them; one on code points keeps each character
  // whole.
  EXPECT_EQ(diffOf(U"é", U"è"), (DiffList{diffSegment(kDiffDelete, U"é"), diffSegment(kDiffInsert, U"è")}));
  EXPECT_EQ(diffOf(U"a\U0001F600b", U"a\U0001F601b"),
            (DiffList{diffSegment(kDiffEqual, U"a"), diffSegment(kDiffDelete, U"\U0001F600"),
                      diffSegment(kDiffInsert, U"\U0001F601"), diffSegment(kDiffEqual, U"b")}));
}

TEST(DiffEngine, MergeCleanup) {
  struct DiffCleanupCase {
    DiffList input;
    DiffList expected;
  };
  // The first two cases slide an edit sideways over an equal neighbour: "a", inserted "ba", "c"
  // spells "abac", and so does inserted "ab" followed by "ac". The third turns "adc" into "abc",
  // so the shared "a" and "c" are factored out. The last gathers alternating edits into one
  // deletion and one insertion.
  DiffCleanupCase const cases[] = {
      {{diffSegment(kDiffEqual, U"a"), diffSegment(kDiffInsert, U"ba"), diffSegment(kDiffEqual, U"c")},
       {diffSegment(kDiffInsert, U"ab"), diffSegment(kDiffEqual, U"ac")}},
      {{diffSegment(kDiffEqual, U"c"), diffSegment(kDiffInsert, U"ab"), diffSegment(kDiffEqual, U"a")},
       {diffSegment(kDiffEqual, U"ca"), diffSegment(kDiffInsert, U"ba")}},
      {{diffSegment(kDiffDelete, U"a"), diffSegment(kDiffInsert, U"abc"), diffSegment(kDiffDelete, U"dc")},
       {diffSegment(kDiffEqual, U"a"), diffSegment(kDiffDelete, U"d"), diffSegment(kDiffInsert, U"b"),
        diffSegment(kDiffEqual, U"c")}},
      {{diffSegment(kDiffEqual, U"a"), diffSegment(kDiffDelete, U"b"), diffSegment(kDiffInsert, U"c"),
        diffSegment(kDiffDelete, U"d"), diffSegment(kDiffInsert, U"e")},
       {diffSegment(kDiffEqual, U"a"), diffSegment(kDiffDelete, U"bd"), diffSegment(kDiffInsert, U"ce")}},
  };
  for (auto const& each : cases) {
    // The cleanup works in place, so the constant table entry is copied first.
    DiffList diffs = each.input;
    DiffEngine::cleanupMerge(diffs);
    EXPECT_EQ(diffs, each.expected);
  }
}

TEST(DiffEngine, SemanticCleanup) {
  struct DiffSemanticCase {
    DiffList input;
    DiffList expected;
  };
  // A short equality between edits is given up: deleting "a" and "c" around "b" becomes deleting
  // "abc" and inserting "b". An overlap of "xxx" between deletion and insertion is turned into an
  // equality, with the insertion first when the overlap is at its end. The last case moves an edit
  // to a word boundary, so that "cat." stays whole.
  DiffSemanticCase const cases[] = {
      {{diffSegment(kDiffDelete, U"a"), diffSegment(kDiffEqual, U"b"), diffSegment(kDiffDelete, U"c")},
       {diffSegment(kDiffDelete, U"abc"), diffSegment(kDiffInsert, U"b")}},
      {{diffSegment(kDiffDelete, U"abcxxx"), diffSegment(kDiffInsert, U"xxxdef")},
       {diffSegment(kDiffDelete, U"abc"), diffSegment(kDiffEqual, U"xxx"), diffSegment(kDiffInsert, U"def")}},
      {{diffSegment(kDiffDelete, U"xxxabc"), diffSegment(kDiffInsert, U"defxxx")},
       {diffSegment(kDiffInsert, U"def"), diffSegment(kDiffEqual, U"xxx"), diffSegment(kDiffDelete, U"abc")}},
      {{diffSegment(kDiffEqual, U"The c"), diffSegment(kDiffDelete, U"ow and the c"), diffSegment(kDiffEqual, U"at.")},
       {diffSegment(kDiffEqual, U"The "), diffSegment(kDiffDelete, U"cow and the "), diffSegment(kDiffEqual, U"cat.")}},
  };
  for (auto const& each : cases) {
    DiffList diffs = each.input;
    DiffEngine::cleanupSemantic(diffs);
    EXPECT_EQ(diffs, each.expected);
  }
  // The overlap is the longest end of the first text that also begins the second, here "xxx".
  EXPECT_EQ(DiffEngine::commonOverlap(U"123456xxx", U"xxxabcd"), 3u);
  // The second text starts with the single character U+FB01, a ligature of "fi". Code points are
  // compared without normalisation, so nothing overlaps.
  EXPECT_EQ(DiffEngine::commonOverlap(U"fi", U"\ufb01i"), 0u);
  EXPECT_EQ(DiffEngine::semanticScore(U"", U"x"), 6);
  EXPECT_EQ(DiffEngine::semanticScore(U"a\n\n", U"b"), 5);
  EXPECT_EQ(DiffEngine::semanticScore(U"a.", U" b"), 3);
}

// The text is taken by value, so the caller keeps the original to diff against. An edit may pick
// length 0, which makes it a pure insertion.
std::u32string diffRandomEdit(std::mt19937& random, std::u32string text, int edits) {
  for (int e = 0; e < edits; ++e) {
    std::uniform_int_distribution<size_t> indexPick(0, text.size());
    size_t const index = indexPick(random);
    // The length is limited by what is left after the index; at the very end that leaves 0 and the
    // edit appends.
    std::uniform_int_distribution<size_t> lengthPick(0, std::min<size_t>(8, text.size() - index));
    text.replace(index, lengthPick(random), test::collabRandomText(random, 8));
  }
  return text;
}

// Many-line texts with random edits: line mode, half-match and bisection all run.
std::u32string diffRandomLines(std::mt19937& random, int lines) {
  std::u32string text;
  for (int i = 0; i < lines; ++i) {
    text += test::collabRandomText(random, 12);
    text += U'\n';
  }
  return text;
}

TEST(DiffEngine, RandomEditsRoundTrip) {
  std::mt19937 random(4343);
  for (int round = 0; round < 600; ++round) {
    // Every third round uses a text of 30 lines, the others a short one, so both the line and the
    // character paths are met.
    std::u32string const a = round % 3 == 0 ? diffRandomLines(random, 30) : test::collabRandomText(random, 60);
    std::u32string const b = diffRandomEdit(random, a, 1 + static_cast<int>(random() % 5));
    // Both settings are needed: diff-match-patch tries its half-match shortcut only when there is
    // a time limit, so 0 alone would not reach it.
    for (float timeout : {0.0f, 1.0f}) {
      DiffList const diffs = diffOf(a, b, timeout);
      // Equal and deleted segments must spell a, equal and inserted ones b. This proves that no
      // character is lost or invented, but not that the diff is short.
      ASSERT_EQ(DiffEngine::text1(diffs), a);
      ASSERT_EQ(DiffEngine::text2(diffs), b);
    }
  }
  // Several hundred distinct lines each.
  std::u32string a, b;
  for (int i = 0; i < 400; ++i) {
    a += U"line ";
    std::string const number = std::to_string(i);
    a += std::u32string(number.begin(), number.end()) + U"\n";
    b += std::u32string(number.begin(), number.end()) + (i % 7 == 0 ? U"x\n" : U"\n");
  }
  DiffList const diffs = diffOf(a, b, 1.0f);
  EXPECT_EQ(DiffEngine::text1(diffs), a);
  EXPECT_EQ(DiffEngine::text2(diffs), b);
}

// ---- The Debian reference implementation as an oracle ----

std::string diffJSONString(std::u32string const& text) {
  // Every character is written as an escape, even plain letters, so quotes, backslashes and
  // control characters need no case of their own and the file is pure ASCII.
  std::string json = "\"";
  char buffer[16];
  auto unit = [&](unsigned value) {
    std::snprintf(buffer, sizeof buffer, "\\u%04x", value);
    json += buffer;
  };
  for (char32_t c : text) {
    // JSON escapes hold 16 bits, so astral characters need a surrogate pair. U+1F600 less 0x10000
    // is 0xF600; its upper bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(static_cast<unsigned>(c));
    }
  }
  return json + "\"";
}

bool diffOracleAvailable() {
  // The import's exit status is the answer, so a missing interpreter and a missing module both
  // count as not available.
  return std::system("/usr/bin/python3 -c 'import diff_match_patch' >/dev/null 2>&1") == 0;
}

// Runs Debian's python3-diff-match-patch (the system interpreter, which sees Debian's modules):
// the reference's diff_main with checklines true and no time-out on each pair.
std::vector<DiffList> diffOracle(std::vector<std::pair<std::u32string, std::u32string>> const& pairs) {
  auto input = hxc::getTemporaryFile("json");
  auto script = hxc::getTemporaryFile("py");
  {
    // The streams live in this block so that both files are flushed and closed before the
    // interpreter opens them.
    std::ofstream out(input->path().getStdString());
    out << "[";
    for (size_t i = 0; i < pairs.size(); ++i) {
      out << (i ? "," : "") << "[" << diffJSONString(pairs[i].first) << "," << diffJSONString(pairs[i].second) << "]";
    }
    out << "]";
    std::ofstream code(script->path().getStdString());
    // The time-out of 0 and the True for line mode must match what diffOf uses, or the two results
    // could differ for valid reasons.
    code << "import json, sys\nfrom diff_match_patch import diff_match_patch\n"
            "d = diff_match_patch()\nd.Diff_Timeout = 0\n"
            "pairs = json.load(open(sys.argv[1]))\n"
            "print(json.dumps([d.diff_main(a, b, True) for a, b in pairs]))\n";
  }
  std::string const command = "/usr/bin/python3 '" + script->path().getStdString() + "' '" + input->path().getStdString() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[65536];
  size_t n;
  // If the pipe could not be opened, output stays empty and fails to parse below, just as it does
  // when the script fails.
  while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    output.append(buffer, n);
  }
  if (pipe) {
    pclose(pipe);
  }
  std::vector<DiffList> results;
  auto json = std::dynamic_pointer_cast<hxc::JSONArray>(hxc::parseJSONObjectFromString(hxc::String(output)));
  // An empty result is the only sign of failure; the caller notices it by comparing the number of
  // results with the number of pairs.
  if (!json) {
    return results;
  }
  for (auto const& each : json->elements) {
    DiffList diffs;
    for (auto const& segment : std::static_pointer_cast<hxc::JSONArray>(each)->elements) {
      auto const& pair = std::static_pointer_cast<hxc::JSONArray>(segment)->elements;
      int64_t const op = std::static_pointer_cast<hxc::JSONNumber>(pair[0])->integerValue;
      // The reference prints each segment as a pair of number and text: negative for a deletion,
      // positive for an insertion, 0 for equal text.
      DiffOperation const operation = op < 0 ? kDiffDelete : op > 0 ? kDiffInsert : kDiffEqual;
      diffs.push_back({operation, DiffEngine::codepoints(std::static_pointer_cast<hxc::JSONString>(pair[1])->value)});
    }
    results.push_back(diffs);
  }
  return results;
}

TEST(DiffEngine, AgreesWithReferenceImplementation) {
  if (!diffOracleAvailable()) {
    GTEST_SKIP() << "python3-diff-match-patch is not installed";
  }
  std::vector<std::pair<std::u32string, std::u32string>> pairs = {
      {U"", U""}, {U"", U"abc"}, {U"abc", U""}, {U"abc", U"ab"}, {U"abc", U"abxc"},
      {U"The cat sat", U"The dog sat"}, {U"1234567890", U"abcdefghij"}, {U"é", U"è"},
      {U"a\U0001F600b", U"a\U0001F601b"}, {U"xxxabc", U"defxxx"}, {U"The cow and the cat.", U"The cat."},
  };
  std::mt19937 random(2027);
  for (int round = 0; round < 300; ++round) {
    std::u32string const a = round % 2 == 0 ? diffRandomLines(random, 20) : test::collabRandomText(random, 80);
    pairs.emplace_back(a, diffRandomEdit(random, a, 1 + static_cast<int>(random() % 6)));
  }
  auto const expected = diffOracle(pairs);
  // This must stop the test and not just report, because the loop below indexes expected by the
  // positions in pairs.
  ASSERT_EQ(expected.size(), pairs.size());
  for (size_t i = 0; i < pairs.size(); ++i) {
    // Exact equality is a fair demand only without a time limit; with one, either side could stop
    // early and return a coarser diff.
    EXPECT_EQ(diffOf(pairs[i].first, pairs[i].second, 0), expected[i]) << "pair " << i;
  }
}

} // namespace
} // namespace zdc

TEST(DiffEngineCodepoints, OnePassAgreesWithIndexing) {
  // The last literal is split before "break" because a hex escape takes in every hex digit that
  // follows, and the "b" would become part of it. The text mixes characters of one to four UTF-8
  // bytes.
  for (auto const* text : {"", "plain", "caf\xC3\xA9 \xE2\x80\xA2 \xF0\x9D\x90\x80 no\xC2\xA0" "break\r\n"}) {
    hxc::String const string(text);
    std::u32string indexed;
    // Indexing the string one position at a time is the plain way to get its code points;
    // codepoints must give the same list in one pass.
    for (uint64_t i = 0; i < string.length(); ++i) indexed.push_back(string[i]);
    EXPECT_EQ(zdc::DiffEngine::codepoints(string), indexed) << text;
    // Converting back must restore the same string, including the empty one, the no-break space
    // and the line ending.
    EXPECT_EQ(zdc::DiffEngine::string(zdc::DiffEngine::codepoints(string)), string) << text;
  }
}
