// The BibTeX, Markdown and plain-text parsers through the parser interface: entry scopes with
// their citation markers and items, heading outlines spanning their sections, word counts and
// character traits.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../CoreTestSupport.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/editor/AutocompleteItem.h"
#include "core/editor/AutocompleteItemContainer.h"
#include "core/parser/BibtexParser.h"
#include "core/parser/MarkdownParser.h"
#include "core/parser/Marker.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ParserScopes.h"
#include "core/parser/ScopeTraits.h"

namespace zd {
namespace {

template <typename Model>
std::shared_ptr<DocumentModel> documentParsersModelForTest(hxc::String const& text) {
  auto model = std::make_shared<Model>();
  model->safeInit();
  model->setContents(text);
  return model;
}

std::shared_ptr<ParseResults> documentParsersResultsForTest(std::shared_ptr<Parser> const& parser) {
  auto results = std::make_shared<ParseResults>();
  results->safeInit();
  parser->actOnParseResults(results);
  return results;
}

TEST(DocumentParsersBibtex, EntriesBecomeMarkersAndItemsWithoutScopes) {
  auto const model = documentParsersModelForTest<DocumentModelBibtex>(
      "@article{baez/article, title = {One}, title = \"Two\", author = {A}}\n"
      "junk line\n"
      "@book{westfahl:space, journal = {J}}\n"
      "@misc{unfinished, title = {x");
  auto const parser = std::dynamic_pointer_cast<BibtexParser>(model->createParser(model));
  ASSERT_TRUE(parser);
  parser->setTolerant(true);
  auto const root = parser->parseResult();
  ASSERT_TRUE(root);
  EXPECT_TRUE(parser->completeParse());
  EXPECT_EQ(parser->parseResult(), root);
  EXPECT_EQ(parser->wordCount(), 0);
  EXPECT_FALSE(parser->scopeTraits());
  // An entry keeps its key, its type and its place (its citation marker), and no scope: the root
  // files the entries into the results; the fields are read from the text when asked for.
  EXPECT_TRUE(root->subscopes().empty());

  auto const results = documentParsersResultsForTest(parser);
  ASSERT_EQ(results->markers().size(), 2U); // the unfinished last line is skipped, the entries before it stay
  auto const first = std::dynamic_pointer_cast<ItemMarker>(results->markers()[0]);
  auto const marker = std::dynamic_pointer_cast<ItemMarker>(results->markers()[1]);
  ASSERT_TRUE(first);
  ASSERT_TRUE(marker);
  EXPECT_EQ(first->type(), EZDItemMarkerTypeCitation);
  EXPECT_EQ(first->title(), hxc::String("baez/article"));
  EXPECT_EQ(marker->type(), EZDItemMarkerTypeCitation);
  EXPECT_EQ(marker->title(), hxc::String("westfahl:space"));
  EXPECT_EQ(results->scopeTraits()->bibliographyRuns().size(), 1U);
  auto const container = results->autocompleteItems();
  std::vector<std::shared_ptr<DocumentModelLocation>> places;
  container->forEachCitation([&](hxc::String const&, std::shared_ptr<DocumentModelLocation> const& place) {
    places.push_back(place);
  });
  ASSERT_EQ(places.size(), 2U);
  EXPECT_EQ(places[0], std::shared_ptr<DocumentModelLocation>(results->markers()[0])); // the entry's place is its marker
  auto const items = container->citeItems();
  ASSERT_EQ(items.size(), 2U);
  EXPECT_EQ(items[0]->key(), hxc::String("baez/article"));
  // The type and the fields as the text reads (the last title wins).
  EXPECT_EQ(items[0]->displayedDescription().plainText(), hxc::String("baez/article\n\nType: article\nTitle: Two\nAuthor: A\n"));
  EXPECT_EQ(container->citeItems()[0], items[0]);
  // Folded, the root lets its entries go: another fold files none.
  auto const again = documentParsersResultsForTest(parser);
  EXPECT_TRUE(again->markers().empty());
  EXPECT_TRUE(again->scopeTraits()->bibliographyRuns().empty());
}

// A database of a hundred thousand entries held every entry's fields, and a description made of
// them, for each citation: the entry is described from its text when the description is first
// asked for (an edit made before that is what it shows), and not again afterwards.
TEST(DocumentParsersBibtex, ACitationIsDescribedFromItsTextWhenFirstShown) {
  auto const model = documentParsersModelForTest<DocumentModelBibtex>(
      "@book{first, title = {Old}}\n@article{second, title = {Kept}, year = {2001}}\n");
  auto const parser = model->createParser(model);
  parser->setTolerant(true);
  auto const results = documentParsersResultsForTest(parser);
  auto const items = results->autocompleteItems()->citeItems();
  ASSERT_EQ(items.size(), 2U);
  model->replaceCharactersInRangeWithString(hxc::Range(22, 3), "New title");
  EXPECT_EQ(items[0]->displayedDescription().plainText(), hxc::String("first\n\nType: book\nTitle: New title\n"));
  EXPECT_EQ(items[1]->displayedDescription().plainText(),
            hxc::String("second\n\nType: article\nTitle: Kept\nyear: 2001\n"));
  model->replaceCharactersInRangeWithString(hxc::Range(22, 9), "Later");
  EXPECT_EQ(items[0]->displayedDescription().plainText(), hxc::String("first\n\nType: book\nTitle: New title\n"));
  auto const copy = items[1]->copy();
  EXPECT_EQ(copy->displayedDescription().plainText(), items[1]->displayedDescription().plainText());
}

// An entry is its marker and its completion entry in one object, which holds its item only
// weakly (the item holds the entry as its place): once the results go, the entries and their
// items go with them, listed or not, and an item is the same while anyone holds it.
TEST(DocumentParsersBibtex, AnEntryGoesWithTheResultsThatHoldIt) {
  auto const model = documentParsersModelForTest<DocumentModelBibtex>(
      "@book{first, title = {One}}\n@article{second, title = {Two}}\n");
  std::weak_ptr<Marker> listed;
  std::weak_ptr<Marker> unlisted;
  std::weak_ptr<AutocompleteItem> item;
  {
    auto const parser = model->createParser(model);
    parser->setTolerant(true);
    auto results = documentParsersResultsForTest(parser);
    ASSERT_EQ(results->markers().size(), 2U);
    listed = results->markers()[0];
    auto const entry = std::dynamic_pointer_cast<AutocompleteCiteEntry>(results->markers()[0]);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->citeLocation(), std::shared_ptr<DocumentModelLocation>(results->markers()[0]));
    EXPECT_EQ(entry->citeKey(), hxc::String("first"));
    auto const held = entry->citeItem();
    EXPECT_EQ(entry->citeItem(), held);
    item = held;
    auto const other = std::make_shared<ParseResults>();
    other->safeInit();
    other->autocompleteItems()->addCiteEntry(entry);
    EXPECT_EQ(other->autocompleteItems()->citeItems().at(0), held);
    unlisted = results->markers()[1];
  }
  EXPECT_TRUE(listed.expired());
  EXPECT_TRUE(unlisted.expired());
  EXPECT_TRUE(item.expired());
}

TEST(DocumentParsersBibtex, DistributionDatabasesGiveTheirCitations) {
  struct Case {
    char const* path;
    size_t entries;
  } const cases[] = {
      {"/usr/share/texlive/texmf-dist/bibtex/bib/biblatex/biblatex/biblatex-examples.bib", 92},
      {"/usr/share/texlive/texmf-dist/bibtex/bib/base/xampl.bib", 36},
      {"/usr/share/doc/texlive-doc/bibtex/base/btxdoc.bib", 9},
  };
  for (auto const& test : cases) {
    if (!std::filesystem::exists(test.path)) {
      ADD_FAILURE() << "missing from the TeX distribution: " << test.path;
      continue;
    }
    std::string const text = test::readFile(test.path);
    auto const model = documentParsersModelForTest<DocumentModelBibtex>(hxc::String(text.data(), text.size()));
    auto const parser = model->createParser(model);
    parser->setTolerant(true);
    auto const results = documentParsersResultsForTest(parser);
    EXPECT_EQ(results->markers().size(), test.entries) << test.path;
  }
}

struct DocumentParsersHeadingForTest {
  int64_t level;
  std::string title;
  hxc::Range range;
  std::vector<DocumentParsersHeadingForTest> children;
  bool operator==(DocumentParsersHeadingForTest const&) const = default;
};

std::vector<DocumentParsersHeadingForTest> documentParsersHeadingsForTest(std::shared_ptr<ParserScope> const& scope) {
  std::vector<DocumentParsersHeadingForTest> headings;
  for (auto const& child : scope->subscopes()) {
    auto const structure = std::dynamic_pointer_cast<ParserStructureScope>(child);
    if (structure) {
      headings.push_back({structure->structureLevel(), structure->title().getStdString(),
                          structure->location()->range(), documentParsersHeadingsForTest(structure)});
    }
  }
  return headings;
}

void PrintTo(DocumentParsersHeadingForTest const& heading, std::ostream* out) {
  *out << "{" << heading.level << " '" << heading.title << "' " << heading.range.location << "+"
       << heading.range.length << " [" << heading.children.size() << "]}";
}

TEST(DocumentParsersMarkdown, HeadingOutlines) {
  using Heading = DocumentParsersHeadingForTest;
  struct Case {
    char const* text;
    std::vector<Heading> headings;
  } const cases[] = {
      {"", {}},
      {"# Part", {{6, "Part", hxc::Range(0, 6), {}}}},
      {"##Chapter\n", {{5, "Chapter", hxc::Range(0, 10), {}}}},
      {"  > # Quoted\n", {{6, "Quoted", hxc::Range(0, 13), {}}}},
      {"###   \n", {}},
      {"######## Deep\n", {{1, "Deep", hxc::Range(0, 14), {}}}},
      {"# C# language\n", {{6, "C# language", hxc::Range(0, 14), {}}}},
      {"# A\ntext\n## B\nmore\n# C\nend",
       {{6, "A", hxc::Range(0, 19), {{5, "B", hxc::Range(9, 10), {}}}}, {6, "C", hxc::Range(19, 7), {}}}},
      {"## First\n# Then\n", {{5, "First", hxc::Range(0, 9), {}}, {6, "Then", hxc::Range(9, 7), {}}}},
      {"text\n\n# H\n", {{6, "H", hxc::Range(5, 5), {}}}},
      // A full code point, not its low 16 bits: U+20023 is no "#".
      {"\U00020023 not a heading\n", {}},
  };
  for (auto const& test : cases) {
    auto const model = documentParsersModelForTest<DocumentModelMarkdown>(hxc::String(test.text));
    auto const parser = model->createParser(model);
    auto const root = parser->parseResult();
    ASSERT_TRUE(root);
    EXPECT_TRUE(parser->completeParse());
    EXPECT_EQ(documentParsersHeadingsForTest(root), test.headings) << test.text;
  }
}

TEST(DocumentParsersPlainText, WordsAndCharacterTraits) {
  struct Case {
    char const* text;
    int64_t words;
    bool japanese;
    bool combining;
  } const cases[] = {
      {"", 0, false, false},
      {"well-known fact", 3, false, false},
      {"a1b", 2, false, false},
      {"ends in a word", 4, false, false},
      {"kana \u3042", 2, true, false},
      {"e\u0301", 1, false, true},
  };
  for (auto const& test : cases) {
    for (bool markdown : {false, true}) {
      auto const model = markdown ? documentParsersModelForTest<DocumentModelMarkdown>(hxc::String(test.text))
                                  : documentParsersModelForTest<DocumentModelPlainText>(hxc::String(test.text));
      auto const parser = model->createParser(model);
      ASSERT_TRUE(parser);
      auto const before = parser->scopeTraits();
      ASSERT_TRUE(before);
      EXPECT_TRUE(before->states().empty());
      auto const root = parser->parseResult();
      ASSERT_TRUE(root);
      EXPECT_EQ(parser->wordCount(), test.words) << test.text;
      EXPECT_EQ(parser->scopeTraits()->scopeDefinitelyRequires(ZDScopeTraitJapaneseText), test.japanese);
      EXPECT_EQ(parser->scopeTraits()->scopeDefinitelyRequires(ZDScopeTraitCombiningCharacters), test.combining);
      auto const results = documentParsersResultsForTest(parser);
      EXPECT_EQ(results->wordCount(), test.words);
    }
  }
}

} // namespace
} // namespace zd
