// Tests of zd::documentReloadEdits: the edits that turn a document's text into its file's new
// text are few and small, count code points, give exactly the new text, and become one
// replacement when they are many or the time runs out.
#include "core/documents/DocumentReloadEdits.h"

#include <gtest/gtest.h>

#include <string>

namespace zd {
namespace {

hxc::String reloadApplied(hxc::String text, DocumentTextEdits const& edits) {
  for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
    text.replaceRangeWithString(edit->first, edit->second);
  }
  return text;
}

std::string reloadLines(int count, int changedEvery) {
  std::string text;
  for (int line = 0; line < count; ++line) {
    bool const changed = changedEvery > 0 && line % changedEvery == changedEvery / 2;
    text += "Line " + std::to_string(line) + (changed ? " was changed elsewhere" : " of the text") + "\n";
  }
  return text;
}

TEST(DocumentReloadEdits, EditsAreFewSmallAndGiveTheNewText) {
  struct Case {
    char const* name;
    std::string from;
    std::string to;
    size_t edits;             // expected number of edits
    uint64_t mostReplaced;    // no edit replaces more code points of the old text
  } const cases[] = {
      {"equal", reloadLines(200, 0), reloadLines(200, 0), 0, 0},
      {"one word in one line of many", reloadLines(2000, 0), [] {
         std::string text = reloadLines(2000, 0);
         text.replace(text.find("Line 1000 of"), 12, "Line 1000 in");
         return text;
       }(), 1, 2},
      {"a line added at the end", "a\nb\n", "a\nb\nc\n", 1, 0},
      {"the first line taken away", "first\nsecond\nthird\n", "second\nthird\n", 1, 6},
      {"beyond the basic plane", "\xF0\x9F\x98\x80 x \xF0\x9F\x98\x80", "\xF0\x9F\x98\x80 y \xF0\x9F\x98\x80", 1, 1},
      {"to nothing", "gone\n", "", 1, 5},
      {"from nothing", "", "new\n", 1, 0},
      {"changes in many lines become the stretch they span", reloadLines(3000, 50), reloadLines(3000, 0), 1, 3000 * 25},
  };
  for (Case const& each : cases) {
    hxc::String const from(each.from);
    hxc::String const to(each.to);
    DocumentTextEdits const edits = documentReloadEdits(from, to);
    EXPECT_EQ(reloadApplied(from, edits), to) << each.name;
    EXPECT_EQ(edits.size(), each.edits) << each.name;
    for (auto const& [range, text] : edits) {
      EXPECT_LE(range.length, each.mostReplaced) << each.name;
      (void)text;
    }
  }
  // The one word's edit lies at the word, in code points.
  hxc::String const from("\xC3\xA9t\xC3\xA9 un \xC3\xA9t\xC3\xA9");
  DocumentTextEdits const edits = documentReloadEdits(from, hxc::String("\xC3\xA9t\xC3\xA9 six \xC3\xA9t\xC3\xA9"));
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].first, hxc::Range(4, 2));
  EXPECT_EQ(edits[0].second, "six");
}

TEST(DocumentReloadEdits, PastTheTimeBoundTheNewTextStillComesWhole) {
  hxc::String const from(reloadLines(20000, 3));
  hxc::String const to(reloadLines(20000, 7));
  DocumentTextEdits const edits = documentReloadEdits(from, to, 1e-6f);
  EXPECT_EQ(reloadApplied(from, edits), to);
  EXPECT_LE(edits.size(), kDocumentReloadMostEdits);
}

} // namespace
} // namespace zd
