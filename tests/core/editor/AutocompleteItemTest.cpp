// Completion items: replacement texts, the two insert generators (environments matched without
// regular expressions), prefix ranges, lookup keys, citation items, copies and merges.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "common/core/String.h"
#include "core/editor/AutocompleteItem.h"
#include "core/settings/Settings.h"

namespace zd {
namespace {

// Builds a plain command item. With the default title the item has an empty one, which shows in
// results that fall back to the title.
std::shared_ptr<AutocompleteItem> autocompleteTestItem(char const* key, char const* title = "") {
  auto item = std::make_shared<AutocompleteItem>();
  item->safeInit();
  item->setKey(key);
  item->setTitle(title);
  item->setType(AutocompleteItem::Command);
  return item;
}

// Sets the indent unit for one test and puts the previous one back.
class AutocompleteIndentUnit {
public:
  // The settings are shared by the whole process, so a test that needs a fixed indent must restore
  // the old one even when it leaves early. The initialiser reads the old value before the body
  // overwrites it.
  explicit AutocompleteIndentUnit(EZDEditorIndentSize size) : _previous(Settings::sharedSettings()->editorIndentSize()) {
    Settings::sharedSettings()->setEditorIndentSize(size);
  }
  ~AutocompleteIndentUnit() { Settings::sharedSettings()->setEditorIndentSize(_previous); }

private:
  EZDEditorIndentSize _previous;
};

TEST(AutocompleteItem, StaticReplacementAndClosingParen) {
  auto item = autocompleteTestItem("textbf", "\\textbf{}");
  EXPECT_EQ(std::get<0>(item->finalisedInsertText("", "")), hxc::String("\\textbf{}"));
  item->setReplacementOverrideText("\\textbf{x}");
  EXPECT_EQ(std::get<0>(item->finalisedInsertText("", "")), hxc::String("\\textbf{x}"));
  // An empty override counts as none, so the checks below work from the title again.
  item->setReplacementOverrideText("");
  item->setInsertGenerator(AutocompleteItem::closingParenGenerator());
  // The generator drops its own closing brace when the very next character after the caret is one,
  // which avoids `}}`. In the next check the brace comes after an `x`, so it does not count and
  // the full text is inserted.
  EXPECT_EQ(std::get<0>(item->finalisedInsertText("} more", "a ")), hxc::String("\\textbf{"));
  EXPECT_EQ(std::get<0>(item->finalisedInsertText("x}", "a ")), hxc::String("\\textbf{}"));
  EXPECT_EQ(std::get<0>(item->finalisedInsertText("", "a ")), hxc::String("\\textbf{}"));
  // An item no shared pointer owns cannot build its text.
  AutocompleteItem unowned;
  // This is the exception `shared_from_this` throws for an object without an owner. An item
  // therefore has to live in a `shared_ptr` before its insert text is asked for.
  EXPECT_THROW((void)unowned.finalisedInsertText("", ""), std::bad_weak_ptr);
}

TEST(AutocompleteItem, ClosingEndInsertsThePairWithTheCaretInside) {
  AutocompleteIndentUnit const twoSpaces(EditorIndentSizeTwoSpaces);
  auto itemize = autocompleteTestItem("itemize");
  itemize->setInsertGenerator(AutocompleteItem::closingEndGenerator());
  // The indent comes from the caret's own line, so `text` on the line before has no effect. The
  // four spaces there are repeated before `\end`, and the inner line gets one more unit: 4 + 2 =
  // 6.
  auto [text, mark, caret] = itemize->finalisedInsertText("", "text\n    \\beg");
  EXPECT_EQ(text, hxc::String("\\begin{itemize}\n      \\item \n    \\end{itemize}"));
  // `\begin{itemize}` takes 15 characters and the line break one, so the inner line starts at 16.
  // It holds six spaces and the six characters of `\item `, which makes 12; the caret goes to its
  // end, 16 + 12 = 28.
  EXPECT_EQ(mark, hxc::Range(16, 12));
  EXPECT_EQ(caret, 28);

  auto figure = autocompleteTestItem("figure");
  figure->setInsertGenerator(AutocompleteItem::closingEndGenerator());
  auto [figureText, figureMark, figureCaret] = figure->finalisedInsertText("", "    \\beg");
  EXPECT_EQ(figureText, hxc::String("\\begin{figure}\n      \n    \\end{figure}"));
  // Without an `\item` there is no range to mark. The caret still goes to the end of the indented
  // inner line: 14 characters of `\begin{figure}`, one line break and six spaces give 21.
  EXPECT_EQ(figureMark, hxc::Range::kNotFound);
  EXPECT_EQ(figureCaret, 21);

  auto capital = autocompleteTestItem("Itemize");
  capital->setInsertGenerator(AutocompleteItem::closingEndGenerator());
  // The list environments are recognised whatever the case of their name, so `Itemize` gets an
  // `\item` too.
  EXPECT_NE(std::get<0>(capital->finalisedInsertText("", "")).findSubstring("\\item "), -1);

  // An \end of the environment after the caret, before any \begin of it: only the title.
  itemize->setTitle("\\begin{itemize}");
  EXPECT_EQ(std::get<0>(itemize->finalisedInsertText("\n\\end{itemize}", "")), hxc::String("\\begin{itemize}"));
  // The `\begin` that comes first owns the following `\end`, so a new pair is still needed; the
  // space before its brace must not hide it. With no text before the caret the position is 15 + 1
  // + 2 = 18: the `\begin{itemize}`, the line break and one indent unit.
  EXPECT_EQ(std::get<0>(itemize->finalisedInsertText("\n\\begin {itemize}\\end{itemize}", "")).findSubstring("\\item"),
            18);
  // An item whose title is itself an `\end` must not produce a pair. Nothing follows the caret
  // here, so the title alone decides.
  auto end = autocompleteTestItem("itemize", "\\end{itemize}");
  end->setInsertGenerator(AutocompleteItem::closingEndGenerator());
  EXPECT_EQ(std::get<0>(end->finalisedInsertText("", "")), hxc::String("\\end{itemize}"));
}

// Environment names from the text are matched literally: metacharacters neither break the
// search nor make it slow.
TEST(AutocompleteItem, EnvironmentNamesAreNeverReadAsPatterns) {
  EXPECT_EQ(AutocompleteItem::findEnvironmentCommand("x \\end{align*} y", "\\end", "align*"), 2);
  // Read as a pattern, `align*` would accept any number of `n` and match `alignn`. Taken literally
  // it does not.
  EXPECT_EQ(AutocompleteItem::findEnvironmentCommand("x \\end{alignn} y", "\\end", "align*"), -1);
  // White space, line breaks included, may stand between the command and its brace. The result is
  // the position of the backslash of the first match.
  EXPECT_EQ(AutocompleteItem::findEnvironmentCommand("\\end\n {a[b} \\end{a[b}", "\\end", "a[b"), 0);
  EXPECT_EQ(AutocompleteItem::findEnvironmentCommand("\\end{a.b}", "\\end", "axb"), -1);
  // Where a pattern is built after all, the characters of the name that have a meaning in regular
  // expressions are escaped one by one.
  EXPECT_EQ(AutocompleteItem::beginRegexPattern("a[b*(c)"), hxc::String("\\\\begin[\\s]*\\{a\\[b\\*\\(c\\)\\}.*"));

  auto hostile = autocompleteTestItem("(a+)+b");
  // As a pattern, `(a+)+b` has nested repeats, and a backtracking matcher could try a huge number
  // of ways to split the 2000 letters that follow.
  hostile->setInsertGenerator(AutocompleteItem::closingEndGenerator());
  hxc::String after;
  for (int i = 0; i < 2000; ++i) {
    after.appendCharacter(U'a');
  }
  after.appendString("\\end{(a+)+b}");
  auto const started = std::chrono::steady_clock::now();
  // The `\end` at the far end of the text is found, so only the title is inserted, and this item's
  // title is empty.
  EXPECT_EQ(std::get<0>(hostile->finalisedInsertText(after, "")), hxc::String(""));
  // The limit is generous so that slow builds pass; it is there to catch growth out of all
  // proportion, not to measure speed.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  // A lone `[` opens a character class that never ends and would be an invalid pattern.
  auto bracket = autocompleteTestItem("[");
  bracket->setInsertGenerator(AutocompleteItem::closingEndGenerator());
  EXPECT_EQ(std::get<0>(bracket->finalisedInsertText("", "")).findSubstring("\\begin{[}"), 0);
}

TEST(AutocompleteItem, RangeWithPrefix) {
  std::vector<std::shared_ptr<AutocompleteItem>> items;
  for (char const* key : {"a", "b", "ba", "bb", "c"}) {
    items.push_back(autocompleteTestItem(key));
  }
  // The list is in key order, which puts all keys with a common prefix next to each other. The
  // range gives the first index and a count: `b`, `ba` and `bb` are the three items from index 1
  // on.
  EXPECT_EQ(AutocompleteItem::rangeWithPrefix(items, "b"), hxc::Range(1, 3));
  EXPECT_EQ(AutocompleteItem::rangeWithPrefix(items, "d"), hxc::Range::kNotFound);
  // Every key starts with the empty text, so the whole list is returned. A prefix nothing starts
  // with gives `kNotFound`, not an empty range.
  EXPECT_EQ(AutocompleteItem::rangeWithPrefix(items, ""), hxc::Range(0, 5));
  EXPECT_EQ(AutocompleteItem::rangeWithPrefix(items, "ba"), hxc::Range(1, 2));
  EXPECT_EQ(AutocompleteItem::rangeWithPrefix({}, "a"), hxc::Range::kNotFound);
}

TEST(AutocompleteItem, LookupKeysStagesCopiesAndMerges) {
  EXPECT_EQ(AutocompleteItem::lookupKeyForFirstStageSecondStage("", "section"), hxc::String("section"));
  EXPECT_EQ(AutocompleteItem::lookupKeyForFirstStageSecondStage("begin", "itemize"), hxc::String("begin:itemize"));
  EXPECT_EQ(AutocompleteItem::nextStageFromStage(AutocompleteItem::FirstStage), AutocompleteItem::SecondStage);

  auto item = autocompleteTestItem("a", "\\a");
  item->setPriority(5);
  auto higher = autocompleteTestItem("a");
  higher->setPriority(7);
  auto lower = autocompleteTestItem("a");
  lower->setPriority(3);
  // Merging keeps the higher of the two priorities: 5 with 3 stays 5, and 5 with 7 becomes 7.
  item->mergeInItem(lower);
  EXPECT_EQ(item->priority(), 5);
  item->mergeInItem(higher);
  EXPECT_EQ(item->priority(), 7);

  item->setLookupKey("a");
  item->setInsertGenerator(AutocompleteItem::closingParenGenerator());
  auto const copy = item->copy();
  EXPECT_EQ(copy->title(), hxc::String("\\a"));
  EXPECT_EQ(copy->priority(), 7);
  // A plain copy starts without lookup key and generator and has a priority of its own, as the
  // change to 1 below shows.
  EXPECT_EQ(copy->lookupKey(), hxc::String(""));
  EXPECT_FALSE(copy->insertGenerator());
  copy->setPriority(1);
  EXPECT_EQ(item->priority(), 7);

  // A query's copy shares the priority: raising it raises the original's.
  auto const shared = item->copySharingPriority();
  shared->setTitle("\\changed");
  EXPECT_EQ(item->title(), hxc::String("\\a"));
  // Unlike the plain copy, this one keeps the lookup key, so raising its priority can still be
  // recorded under the right entry.
  EXPECT_EQ(shared->lookupKey(), hxc::String("a"));
  EXPECT_EQ(shared->incrementPriority(), 8);
  EXPECT_EQ(item->priority(), 8);
  EXPECT_FALSE(item->canDisplay());
}

TEST(AutocompleteItem, CitationItemDescription) {
  auto item = std::make_shared<AutocompleteCiteItem>();
  hxc::String longValue;
  // The value is 100 characters long and `substringFromIndex(1)` makes it 99. The longer one,
  // given as `abstract`, is missing from the expected description, while the 99-character `note`
  // is shown.
  for (int i = 0; i < 100; ++i) {
    longValue.appendCharacter(U'x');
  }
  item->safeInit("key1", "book", nullptr,
                 {{"TITLE", "A Title"}, {"Author", "Someone"}, {"Year", "2001"}, {"Publisher", "P"},
                  {"abstract", longValue}, {"note", longValue.substringFromIndex(1)}});
  EXPECT_EQ(item->type(), AutocompleteItem::Cite);
  EXPECT_EQ(item->key(), hxc::String("key1"));
  // The title stays empty because it depends on the citing command; the manager fills it in on the
  // copies it offers.
  EXPECT_EQ(item->title(), hxc::String(""));
  // Title, author, publisher and year come in this order, although the year was passed before the
  // publisher. `TITLE` is recognised whatever its case and gets a uniform label, while another
  // field such as `note` keeps its name as written and comes last.
  EXPECT_EQ(item->displayedDescription().plainText(),
            hxc::String("key1\n\nType: book\nTitle: A Title\nAuthor: Someone\nPublisher: P\nYear: 2001\nnote: ") +
                longValue.substringFromIndex(1) + hxc::String("\n"));
  auto const& segments = item->displayedDescription().segments();
  EXPECT_EQ(segments[0].style, AutocompleteDescriptionSegment::Plain);
  EXPECT_EQ(segments[2].style, AutocompleteDescriptionSegment::Bold);
  EXPECT_TRUE(item->canDisplay());
  auto const copy = item->copy();
  // Copying through the base interface must keep the derived type, or the copy would lose what
  // makes it a citation.
  EXPECT_NE(std::dynamic_pointer_cast<AutocompleteCiteItem>(copy), nullptr);
}

} // namespace
} // namespace zd
