// Tag search: fuzzy matching on flattened titles, the line item for a query of digits, the
// second line of a tag, icon names, and the project's targets in the sidebar's order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/commands/DocumentStructure.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/editor/AutocompleteItemContainer.h"
#include "core/parser/Marker.h"
#include "core/workspace/TagSearch.h"
#include "tests/core/workspace/GlobalSearchTestDoubles.h"

namespace zd {
namespace {

// Checks tag search on tags built by hand over models whose text is known. The helpers wrap a
// string in a LaTeX model, point a tag at its start and reduce an answer to its titles, so that
// one comparison covers both content and order. The first test calls the matcher directly on
// flattened strings, the second sends queries through a database made of a few tags and a model,
// and the third lets the database gather the tags of a project from two open files, a structure
// and a list of completions.
std::shared_ptr<DocumentModel> tagSearchModel(std::string const& text) {
  auto model = std::make_shared<DocumentModelLatex>();
  model->safeInit();
  model->setContents(hxc::String(text.c_str()));
  return model;
}

std::shared_ptr<TagSearchResult> tagSearchItem(std::shared_ptr<DocumentModel> const& model, char const* title,
                                               ETagSearchResultType type = ETagSearchResultTypeSection) {
  auto location = std::make_shared<DocumentModelLocation>();
  location->safeInit(model, hxc::Range(0, 0));
  auto item = std::make_shared<TagSearchResult>();
  item->safeInit(location, title, type);
  return item;
}

std::vector<std::string> tagSearchTitles(TagSearchDatabase::Items const& items) {
  std::vector<std::string> titles;
  for (auto const& item : items) {
    titles.push_back(item->title().getStdString());
  }
  return titles;
}

TEST(TagSearch, FuzzyMatchingKeepsTheOrderOfTheQuery) {
  // A character of the title may serve twice in a row: "ss" matches "Section" and "aa" matches
  // "abc", though each title has that letter once. "Results" fails for "se" because no e follows
  // its first s. An empty query matches a title that has text, but not an empty one.
  struct Case {
    char const* title;
    char const* query;
    bool matches;
  } const cases[] = {
      {"Section", "se", true},  {"Base", "se", true},      {"Results", "se", false}, {"Figure", "se", false},
      {"Section", "ss", true},  {"abc", "aa", true},       {"", "", false},          {"abc", "", true},
      {"Résumé (draft)", "res-dr", true}, {"Résumé (draft)", "RESUME", true}, {"Résumé (draft)", "dr-res", false},
  };
  for (auto const& c : cases) {
    // Both sides are flattened first, as the matcher is given strings in that form. Flattening
    // keeps the accents, so "RESUME" can match only because the matcher lets a plain e stand for
    // é.
    EXPECT_EQ(TagSearchDatabase::fuzzyMatch(TagSearchResult::flattenString(c.title),
                                            TagSearchResult::flattenString(c.query)),
              c.matches)
        << c.title << " / " << c.query;
  }
  // The literal is split before "draft" because d is a hexadecimal digit and would otherwise be
  // read as part of the escape \xA9.
  EXPECT_EQ(TagSearchResult::flattenString("Résumé (draft)").getStdString(), "r\xC3\xA9sum\xC3\xA9" "draft");
}

TEST(TagSearch, DigitsGiveTheLineItemFirst) {
  std::string tenLines;
  for (int i = 1; i <= 10; ++i) {
    tenLines += "line " + std::to_string(i) + (i < 10 ? "\n" : "");
  }
  std::string twelveBreaks(12, '\n');
  struct Case {
    std::string text;
    char const* query;
    std::vector<std::string> titles;
  } const cases[] = {
      {twelveBreaks, "12", {"Line 12", "a1b2", "12"}},
      {twelveBreaks, " 12 ", {"Line 12", "a1b2", "12"}},
      {twelveBreaks, "7", {"Line 7"}},
      {twelveBreaks, "0", {}},
      {twelveBreaks, "13", {}},
      {tenLines, "10", {"10"}},
      {tenLines + "\n", "10", {"Line 10", "10"}},
      {twelveBreaks, "   ", {}},
      {twelveBreaks, "se", {"Section"}},
  };
  for (auto const& c : cases) {
    auto model = tagSearchModel(c.text);
    auto database = std::make_shared<TagSearchDatabase>();
    // The answer keeps this order and does not rank exact titles first: for "12", "a1b2" comes
    // before "12". "21" is left out since its digits come in the wrong order.
    database->safeInit({tagSearchItem(model, "Section"), tagSearchItem(model, "a1b2"), tagSearchItem(model, "21"),
                        tagSearchItem(model, "12"), tagSearchItem(model, "10")},
                       model);
    // A query of blanks gives nothing here, although the matcher itself accepts an empty query for
    // any title with text.
    auto const answer = database->itemsForString(c.query);
    EXPECT_EQ(tagSearchTitles(answer), c.titles) << c.query;
    if (!answer.empty() && answer.front()->title().hasPrefix("Line ")) {
      EXPECT_EQ(answer.front()->type(), ETagSearchResultTypeFile);
      // The query is trimmed before it is read as a number because one case has blanks around its
      // digits.
      int64_t const line = hxc::String(c.query).stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet()).integerValue();
      EXPECT_EQ(answer.front()->location()->range(), model->contents().rangeOfLine(static_cast<unsigned long>(line - 1)));
    }
  }
  // Without a model there is never a line item.
  auto database = std::make_shared<TagSearchDatabase>();
  database->safeInit({}, nullptr);
  EXPECT_TRUE(database->itemsForString("1").empty());
}

TEST(TagSearch, FileDetailsIconsAndTheProjectOrder) {
  test::ScratchFolder folder;
  test::writeFile(folder.path("main.tex"), std::string(41, '\n') + "\\label{x}");
  test::writeFile(folder.path("chapters/one.tex"), "text");
  auto [main, mainError] = FileDocumentBackend::open(hxc::String(folder.path("main.tex").c_str()));
  auto [one, oneError] = FileDocumentBackend::open(hxc::String(folder.path("chapters/one.tex").c_str()));
  // Stops the test here if either file failed to open, since main->model() is used from now on.
  ASSERT_TRUE(main && one);

  // Gives a marker a title of its own, so the expected titles do not depend on the text in its
  // range.
  class FixedTitleMarker : public Marker {
  public:
    explicit FixedTitleMarker(char const* title) : _fixedTitle(title) {}
    hxc::String title() const override { return _fixedTitle; }

  private:
    hxc::String _fixedTitle;
  };
  auto marker = [&main](char const* title) {
    auto made = std::make_shared<FixedTitleMarker>(title);
    made->safeInit(main->model(), hxc::Range(0, 0));
    return made;
  };
  auto structure = std::make_shared<DocumentStructure>();
  ASSERT_EQ(structure->init(), nullptr);
  // The lists are filled directly, so the test needs no parse to produce sections and figures.
  structure->tableOfContents()->markers({marker("Intro"), marker("Method"), marker("End")});
  structure->listOfFigures()->markers({marker("A figure")});

  auto completions = std::make_shared<AutocompleteItemContainer>();
  completions->safeInit();
  auto completion = [&main](char const* key, AutocompleteItem::Type type, int64_t at) {
    auto item = std::make_shared<AutocompleteItem>();
    item->safeInit();
    item->setType(type);
    item->setKey(key);
    item->setTitle(key);
    auto location = std::make_shared<DocumentModelLocation>();
    // The offset decides the line shown in the details; the two citations sit at 0 and the label
    // at 41.
    location->safeInit(main->model(), hxc::Range(at, 1));
    item->setModelLocation(location);
    return item;
  };
  completions->addItem(completion("knuth84", AutocompleteItem::Cite, 0));
  completions->addItem(completion("lamport94", AutocompleteItem::Cite, 0));
  completions->addItem(completion("x", AutocompleteItem::Ref, 41));

  auto const items = TagSearchDatabase::itemsForProject({main, one}, structure, completions);
  // Files come first, in the order passed and by name without their folder, then sections,
  // figures, citations and labels.
  EXPECT_EQ(tagSearchTitles(items), (std::vector<std::string>{"main.tex", "one.tex", "Intro", "Method", "End",
                                                               "A figure", "knuth84", "lamport94", "x"}));
  std::vector<std::string> icons;
  for (auto const& item : items) {
    icons.push_back(item->iconName().getStdString());
  }
  EXPECT_EQ(icons, (std::vector<std::string>{"jumptoFile", "jumptoFile", "jumptoSection", "jumptoSection",
                                              "jumptoSection", "jumptoFigure", "jumptoBibliography",
                                              "jumptoBibliography", "jumptoLabel"}));
  EXPECT_EQ(TagSearchResult::iconNameForType(static_cast<ETagSearchResultType>(9)).getStdString(), "jumptoTable");
  EXPECT_EQ(TagSearchResult::iconNameForType(ETagSearchResultTypeTable).getStdString(), "jumptoTable");
  // The last tag is the label "x": 41 breaks come before its offset, so its line is 41 + 1 = 42.
  EXPECT_EQ(items.back()->fileDetails().getStdString(), "main.tex : 42");
  EXPECT_EQ(items[1]->fileDetails().getStdString(), "one.tex : 1");

  // Once the document is gone the tag has no details.
  auto orphan = tagSearchItem(tagSearchModel("x"), "gone");
  // The model was a temporary of the statement above and the test keeps no pointer to it; asking
  // for details must still work and give an empty string.
  EXPECT_EQ(orphan->fileDetails().getStdString(), "");
}

} // namespace
} // namespace zd
