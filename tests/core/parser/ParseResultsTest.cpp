// Parse results, item markers, trait merging and the structure-level names.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/documents/DocumentModelKinds.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/parser/Marker.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ParserScope.h"
#include "core/parser/ParserStructureLevel.h"
#include "core/parser/ScopeTraits.h"
#include "core/settings/Artwork.h"
#include "core/settings/Image.h"
#include "core/typeset/TypesetRuns.h"

namespace zd {
namespace {

// Builds small parse results by hand, with no parser involved, and checks how a child's results
// are folded into its parent's. Words and markers come across in one merge call and traits in a
// separate one, so the tests look at the parent between the two. The later tests create markers
// over a shared 2000-character model and check their texts, equivalence and icons. Icons come
// through the lookup set on Artwork, which is static state: the tests that need it install it
// first and clear it at their end.
class ParseResultsPathModelForTest : public DocumentModelLatex {
public:
  // The folder is here so that the tooltip test can tell a file name from a path:
  // "chapters/intro.tex" is shown there as "intro.tex".
  [[nodiscard]] hxc::String modelPath() const override { return hxc::String("chapters/intro.tex"); }
};

// The 2000 characters leave room for the ranges the markers use; the farthest, 1000 plus 250, ends
// at 1250. The model is initialised before its contents are set.
std::shared_ptr<DocumentModel> parseResultsModelForTest() {
  auto model = std::make_shared<ParseResultsPathModelForTest>();
  model->safeInit();
  model->setContents(hxc::String(std::string(2000, 'x')));
  return model;
}

TEST(ParseResults, MergingWordsMarkersAndTraits) {
  auto const model = parseResultsModelForTest();
  auto root = std::make_shared<ParseResults>();
  root->safeInit();
  root->addToWordCount(5);
  root->addMarker(ItemMarker::create(model, hxc::Range(0, 1), EZDItemMarkerTypeLabel, "a", "a"));
  // A null child is accepted and changes nothing, so the count stays at 5.
  root->mergeInResultsWithoutAutocompleteItemsOrTraits(nullptr);
  EXPECT_EQ(root->wordCount(), 5);

  auto child = std::make_shared<ParseResults>();
  child->safeInit();
  child->addToWordCount(120);
  child->addMarker(ItemMarker::create(model, hxc::Range(1, 1), EZDItemMarkerTypeLabel, "b", "b"));
  child->addMarker(ItemMarker::create(model, hxc::Range(2, 1), EZDItemMarkerTypeLabel, "c", "c"));
  // The child also gets a missing file and a required trait, two things the next merge must leave
  // behind.
  child->addMissingFiles({MissingParserFile{nullptr, "missing.tex", 0}});
  child->scopeTraits()->forceScopeToRequire(ZDScopeTraitXindy);
  // The counts add up, 5 + 120 = 125, and the child's two markers follow the parent's one in
  // order, which puts "c" at index 2.
  root->mergeInResultsWithoutAutocompleteItemsOrTraits(child);
  EXPECT_EQ(root->wordCount(), 125);
  ASSERT_EQ(root->markers().size(), 3U);
  EXPECT_EQ(root->markers()[2]->title(), hxc::String("c"));
  EXPECT_TRUE(root->allMissingFiles().empty());
  // Undecided, not No: the first merge has not touched the parent's traits. Only the mergeInTraits
  // call below brings the child's requirement over.
  EXPECT_EQ(root->scopeTraits()->scopeRequires(ZDScopeTraitXindy), FuzzyUndecided);
  root->mergeInTraits(child);
  EXPECT_TRUE(root->scopeTraits()->scopeDefinitelyRequires(ZDScopeTraitXindy));

  // A child that has decided wins over its parent, so No merged with Yes gives Yes. An undecided
  // child leaves the parent's state as it was, so No stays No.
  struct Case {
    FuzzyBool root;
    FuzzyBool child;
    FuzzyBool merged;
  } const cases[] = {{FuzzyNo, FuzzyYes, FuzzyYes}, {FuzzyNo, FuzzyUndecided, FuzzyNo}, {FuzzyUndecided, FuzzyUndecided, FuzzyUndecided}};
  for (auto const& test : cases) {
    auto mine = std::make_shared<ScopeTraits>();
    auto theirs = std::make_shared<ScopeTraits>();
    // The pairs hold copies of the shared pointers, so forcing a state here changes the same
    // traits objects that are merged below. An undecided state makes neither call and leaves the
    // traits as constructed.
    for (auto [traits, state] : {std::pair{mine, test.root}, std::pair{theirs, test.child}}) {
      if (state == FuzzyYes) {
        traits->forceScopeToRequire(ZDScopeTraitBiber);
      } else if (state == FuzzyNo) {
        traits->forceScopeToSuppress(ZDScopeTraitBiber);
      }
    }
    // The parent has no title of its own in these cases and takes the child's.
    theirs->setTitle("Child title");
    // The default run is added twice, yet the parent ends up with one after the merge, so a
    // repeated run does not pile up.
    theirs->addBibliographyRun(BibliographyRun::defaultBibliographyRun());
    theirs->addBibliographyRun(BibliographyRun::defaultBibliographyRun());
    mine->mergeInTraits(theirs);
    EXPECT_EQ(mine->scopeRequires(ZDScopeTraitBiber), test.merged);
    EXPECT_EQ(mine->title(), hxc::String("Child title"));
    EXPECT_EQ(mine->bibliographyRuns().size(), 1U);
  }
}

// What an included file asks for is named as its where it sends the project to another engine
// ("pict2e (loaded by preamble.tex)"), unless it names what loads it already; the options it
// passes and the images it names merge in once however often its traits are merged again.
TEST(ParseResults, AnIncludedFilesPackagesAreNamedAsItsAndItsOptionsMergeOnce) {
  auto root = std::make_shared<ParseResults>();
  root->safeInit();
  // The parent's own entry comes first in the merged list and gets no "(loaded by ...)" suffix,
  // since it was not merged in from a child.
  root->scopeTraits()->addNeedsAnotherEngine("tufte-book");
  auto child = std::make_shared<ParseResults>();
  child->safeInit();
  child->scopeTraits()->addNeedsAnotherEngine("pict2e");
  // This name already carries its loader, so the merge must not append "(loaded by preamble.tex)"
  // to it as it does to the bare "pict2e".
  child->scopeTraits()->addNeedsAnotherEngine(ScopeTraits::nameLoadedBy("microtype", "thesis.cls"));
  // Options passed to one package in separate calls are read back as a single comma-separated
  // string, in the order they were added.
  child->scopeTraits()->addPassedPackageOptions("biblatex", "backend=bibtex");
  child->scopeTraits()->addPassedPackageOptions("biblatex", "style=alpha");
  // "EPS" is read back from the parent in lower case, and "tex" does not appear there at all.
  child->scopeTraits()->addNamedImageExtension("EPS");
  child->scopeTraits()->addNamedImageExtension("tex");
  // The second round repeats the merge with the same child. Without duplicate checks the names
  // would be listed twice and the options would read
  // "backend=bibtex,style=alpha,backend=bibtex,style=alpha".
  for (int merge = 0; merge < 2; ++merge) {
    root->mergeInTraits(child, "preamble.tex");
  }
  std::vector<std::string> names;
  for (auto const& name : root->scopeTraits()->needAnotherEngine()) {
    names.push_back(name.getStdString());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"tufte-book", "pict2e (loaded by preamble.tex)",
                                             "microtype (loaded by thesis.cls)"}));
  EXPECT_EQ(root->scopeTraits()->passedPackageOptions("biblatex"), hxc::String("backend=bibtex,style=alpha"));
  // A package that was passed no options answers with an empty string.
  EXPECT_EQ(root->scopeTraits()->passedPackageOptions("hyperref"), hxc::String());
  EXPECT_EQ(root->scopeTraits()->namedImageExtensions(), (std::set<hxc::String>{"eps"}));
}

TEST(ParseResults, ItemMarkersTitlesTooltipsAndEquivalence) {
  auto const model = parseResultsModelForTest();
  auto const figure = ItemMarker::create(model, hxc::Range(1000, 250), EZDItemMarkerTypeFigure, "Results", "");
  // The tooltip gives the range as start and end, not start and length: 1000 with length 250 reads
  // "1000 -> 1250".
  EXPECT_EQ(figure->tooltip(), hxc::String("Results -- intro.tex:1000 -> 1250"));
  EXPECT_TRUE(figure->referenceText().length() == 0);
  auto const end = ItemMarker::create(model, hxc::Range(5, 1), EZDItemMarkerTypeDocumentEnd, "one", "");
  auto const otherEnd = ItemMarker::create(model, hxc::Range(5, 1), EZDItemMarkerTypeDocumentEnd, "two", "");
  // The shown title of a document end is fixed and ignores the stored "one". Equivalence compares
  // the stored titles, so two markers that look the same can still differ.
  EXPECT_EQ(end->title(), hxc::String("End Document"));
  EXPECT_FALSE(end->equivalentToMarker(otherEnd)); // the stored titles differ
  EXPECT_TRUE(end->equivalentToMarker(ItemMarker::create(model, hxc::Range(5, 1), EZDItemMarkerTypeDocumentEnd, "one", "")));
  // Same range and same stored title, but another type is enough to make the markers different.
  EXPECT_FALSE(end->equivalentToMarker(ItemMarker::create(model, hxc::Range(5, 1), EZDItemMarkerTypeDocumentBegin, "one", "")));
  auto const label = ItemMarker::create(model, hxc::Range(7, 1), EZDItemMarkerTypeLabel, "sec:a", "sec:a");
  EXPECT_EQ(label->referenceText(), hxc::String("\\ref{sec:a}"));

  // Level 0 is unknown and levels 7 and 9 both read as ROOT; these have no LaTeX command, so the
  // command comes back empty. The levels between them that are sampled here give a name and its
  // matching command.
  struct Level {
    int64_t level;
    char const* name;
    char const* command;
  } const levels[] = {{0, "Unknown", ""},         {1, "Paragraph", "\\paragraph"}, {4, "Section", "\\section"},
                      {6, "Part", "\\part"},       {7, "ROOT", ""},                  {9, "ROOT", ""}};
  for (auto const& test : levels) {
    EXPECT_EQ(TranslateParserStructureLevel(test.level), hxc::String(test.name));
    EXPECT_EQ(ParserStructureLevelToLatexCommand(test.level), hxc::String(test.command));
  }
}

// Regression: item markers had no picture of their own, so the outline used the tag search's.
// The bibliography, the abstract, the document's begin and end and the citations name theirs;
// figures, tables and labels have none.
TEST(ParseResults, ItemMarkersNameTheirPictures) {
  // The lookup has to be in place before the icons are asked for, because without one even a
  // citation marker has no icon, as the end of this test shows.
  Artwork::setLookup([](hxc::String const& name) { return Image::imageNamed(name); });
  auto const model = parseResultsModelForTest();
  struct Case {
    EZDItemMarkerType type;
    char const* picture; // empty: none
  } const cases[] = {
      {EZDItemMarkerTypeFigure, ""},
      {EZDItemMarkerTypeLabel, ""},
      {EZDItemMarkerTypeTable, ""},
      {EZDItemMarkerTypeBibliography, "tocMarkerAddBibliography"},
      {EZDItemMarkerTypeAbstract, "tocMarkerAbstract"},
      {EZDItemMarkerTypeDocumentBegin, "tocMarkerDocumentBegin"},
      {EZDItemMarkerTypeDocumentEnd, "tocMarkerDocumentEnd"},
      {EZDItemMarkerTypeCitation, "citationsMarkerGeneric"},
  };
  for (Case const& c : cases) {
    auto const icon = ItemMarker::create(model, hxc::Range(0, 1), c.type, "x", "")->icon();
    // A missing icon is turned into an empty string, so the rows with an empty picture expect a
    // null icon.
    EXPECT_EQ(icon ? icon->name().getStdString() : std::string(), c.picture) << c.type;
  }
  // Clearing the lookup serves the check below and also keeps it from reaching tests that run
  // later in the same process.
  Artwork::setLookup(nullptr);
  EXPECT_EQ(ItemMarker::create(model, hxc::Range(0, 1), EZDItemMarkerTypeCitation, "x", "")->icon(), nullptr)
      << "without the interface's artwork";
}

// Regression: document markers and TODO markers had no picture, so the outline and the file
// list showed none of a document's kind. Each kind of document names its own; woven R sources
// show the LaTeX picture, plain text the Markdown one, read-only files the unknown document's.
TEST(ParseResults, DocumentAndTodoMarkersNameTheirPictures) {
  Artwork::setLookup([](hxc::String const& name) { return Image::imageNamed(name); });
  struct Case {
    char const* extension;
    char const* picture;
  } const cases[] = {
      {"tex", "structureMarkerTex"},      {"Rnw", "structureMarkerTex"},     {"bib", "structureMarkerBibtex"},
      {"md", "structureMarkerMarkdown"},  {"txt", "structureMarkerMarkdown"}, {"R", "structureMarkerRnw"},
  };
  for (Case const& c : cases) {
    // The factory picks the model class from the extension and returns it uninitialised, so it is
    // checked for null and then initialised before a marker is made from it.
    std::shared_ptr<DocumentModel> const model = DocumentModel::uninitialisedInstanceForExtension(c.extension);
    ASSERT_TRUE(model) << c.extension;
    model->safeInit();
    auto const icon = DocumentMarker::create(model, false)->icon();
    EXPECT_EQ(icon ? icon->name().getStdString() : std::string(), c.picture) << c.extension;
  }
  auto readOnly = std::make_shared<DocumentModelUneditable>();
  readOnly->safeInit();
  auto const unknown = DocumentMarker::create(readOnly, true)->icon();
  EXPECT_EQ(unknown ? unknown->name().getStdString() : std::string(), "structureMarkerUnknownDocument");

  auto const model = parseResultsModelForTest();
  auto scope = std::make_shared<ParserScope>();
  auto location = std::make_shared<DocumentModelLocation>();
  location->safeInit(model, hxc::Range(0, 4));
  scope->safeInit(location);
  auto todo = std::make_shared<TODOMarker>();
  todo->safeInit(scope, "check");
  auto const todoIcon = todo->icon();
  EXPECT_EQ(todoIcon ? todoIcon->name().getStdString() : std::string(), "todoItemMarkerNoBorder");
  Artwork::setLookup(nullptr);
}

} // namespace
} // namespace zd
