// Node documents: building from one run's partial, merging partials of live typesetting runs
// (as a table), the source-file table and writing every page to an output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "common/core/Data.h"
#include "tests/tex/output/RecordingNodeContext.h"
#include "tex/nodes/NodeDocument.h"
#include "tex/nodes/NodeDocumentPartial.h"
#include "tex/nodes/NodeOutput.h"
#include "tex/nodes/PageNode.h"
#include "tex/nodes/RuleNode.h"

namespace hxt {
namespace {

using Pages = std::vector<std::shared_ptr<PageNode>>;
using Revisions = std::vector<std::uint64_t>;

// Each position gets a page object of its own, so the tests can tell by pointer comparison which
// page landed where. Copying the returned vector copies only the shared pointers, not the pages.
Pages makePages(std::size_t count, hxc::Size size = hxc::Size(600, 800)) {
  Pages pages;
  for (std::size_t index = 0; index < count; ++index) {
    pages.push_back(std::make_shared<PageNode>());
    pages.back()->setPageSize(size);
  }
  return pages;
}

// Failures are reported with EXPECT because ASSERT returns without a value and so cannot be used
// in a helper that returns one. The pages are taken by value, so a caller that passes its vector
// without moving it keeps the same page pointers to compare against later.
std::shared_ptr<NodeDocumentPartial> makePartial(std::uint64_t first, Pages pages, std::uint64_t revision,
                                                 bool ranToEnd = false,
                                                 NodeDocumentPartial::FileTable const& files = {}) {
  auto partial = std::make_shared<NodeDocumentPartial>();
  EXPECT_EQ(partial->safeInit(first, std::move(pages), revision, files, ranToEnd), nullptr);
  return partial;
}

std::shared_ptr<NodeDocument> makeDocument(std::shared_ptr<NodeDocumentPartial> const& partial) {
  auto document = std::make_shared<NodeDocument>();
  EXPECT_EQ(document->safeInit(partial), nullptr);
  return document;
}

// A first page index of 2 with no pages still gives two positions, 0 and 1. Both carry revision 0,
// the mark of a position that no run has typeset.
TEST(NodeDocument, LeadingPositionsOfAPartialWithoutPagesAreWhiteA4Placeholders) {
  auto document = makeDocument(makePartial(2, {}, 9));
  ASSERT_EQ(document->pages().size(), 2u);
  EXPECT_EQ(document->pageRevisions(), (Revisions{0, 0}));
  // Pointer comparison: one placeholder object fills both positions, so changing it through one
  // would show at the other.
  EXPECT_EQ(document->pages()[0], document->pages()[1]);
  EXPECT_EQ(document->pages()[0]->pageSize(), hxc::Size(595.276, 841.89));
  EXPECT_EQ(document->pages()[0]->backgroundColour(), hxc::Colour(1, 1, 1, 1));
  EXPECT_TRUE(document->pages()[0]->nodes().empty());
}

TEST(NodeDocument, PlaceholdersTakeTheSizeAndBackgroundOfThePartialsLastPage) {
  Pages pages = makePages(2);
  // Only the last page differs from the 600 by 800 default, so a placeholder that copied the first
  // page would fail the size check below.
  pages[1]->setPageSize(hxc::Size(300, 400));
  pages[1]->setBackgroundColour(hxc::Colour(0.2, 0.3, 0.4));
  // One leading placeholder, two pages and one phantom make four positions: the pages stand at 1
  // and 2 with revision 7, the placeholders at 0 and 3 with revision 0.
  auto document = makeDocument(makePartial(1, pages, 7)->partialByAppendingPhantomPage());
  ASSERT_EQ(document->pages().size(), 4u);
  EXPECT_EQ(document->pageRevisions(), (Revisions{0, 7, 7, 0}));
  EXPECT_EQ(document->pages()[1], pages[0]);
  EXPECT_EQ(document->pages()[2], pages[1]);
  EXPECT_EQ(document->pages()[0], document->pages()[3]);
  EXPECT_EQ(document->pages()[0]->pageSize(), hxc::Size(300, 400));
  EXPECT_EQ(document->pages()[0]->backgroundColour(), hxc::Colour(0.2, 0.3, 0.4));
}

// The merge table relies on this too: its row with an empty old document is built from a null
// partial.
TEST(NodeDocument, NullPartialMakesAnEmptyDocument) {
  auto document = makeDocument(nullptr);
  EXPECT_TRUE(document->pages().empty());
  EXPECT_TRUE(document->pageRevisions().empty());
}

// One row per merge: the old document (leading placeholders, pages, revision), the partial
// (first page, pages, revision, ran to end, phantom pages), and the expected revisions and the
// origin of each page: O old document, N the partial's pages, P a new placeholder. `same`: the
// old document itself comes back.
struct MergeCase {
  char const* name;
  std::uint64_t oldFirst;
  std::size_t oldCount;
  std::uint64_t oldRevision;
  std::uint64_t newFirst;
  std::size_t newCount;
  std::uint64_t newRevision;
  bool ranToEnd;
  int phantoms;
  Revisions revisions;
  // One letter per position, so its length is also the expected page count of the merged document.
  std::string origins;
  bool same;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing row would be shown as raw bytes instead of its name.
void PrintTo(MergeCase const& c, std::ostream* stream) { *stream << c.name; }

// Read as a signed number this would be -1, so a signed comparison would wrongly let revision 1
// win in the row that uses it.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// In the first row the partial covers only index 1 with revision 6, so indices 0 and 2 keep 5; in
// the second the run reached the end, so index 2 is cut off. Placeholders and phantoms count as
// revision 0 and lose to any typeset page. In the ties row the partial's fourth page lengthens the
// document, so a new one is built and equal revisions then take the partial's pages; without such
// a change the old document itself comes back.
MergeCase const kMergeCases[] = {
    {"newer middle page, run stopped early", 0, 3, 5, 1, 1, 6, false, 0, {5, 6, 5}, "ONO", false},
    {"newer middle page, run reached the end", 0, 3, 5, 1, 1, 6, true, 0, {5, 6}, "ON", false},
    {"same revisions everywhere", 0, 3, 5, 0, 3, 5, false, 0, {5, 5, 5}, "OOO", true},
    {"same revisions, old document longer", 0, 3, 5, 0, 2, 5, false, 0, {5, 5, 5}, "OOO", true},
    {"ties go to the partial once anything changes", 0, 3, 5, 0, 4, 5, false, 0, {5, 5, 5, 5}, "NNNN", false},
    {"older partial loses every position", 0, 2, 8, 0, 2, 3, false, 0, {8, 8}, "OO", true},
    {"old pages beat leading placeholders", 0, 3, 5, 2, 1, 9, false, 0, {5, 5, 9}, "OON", false},
    {"partial fills old placeholders", 2, 1, 7, 0, 2, 8, false, 0, {8, 8, 7}, "NNO", false},
    {"partial longer than the document", 0, 1, 2, 0, 3, 1, false, 0, {2, 1, 1}, "ONN", false},
    {"phantom past the document's end is blank", 0, 1, 3, 1, 1, 4, false, 1, {3, 4, 0}, "ONP", false},
    {"phantom keeps an old page with a revision", 0, 3, 3, 1, 1, 4, false, 1, {3, 4, 3}, "ONO", false},
    {"phantom over an old placeholder stays a placeholder", 1, 1, 3, 0, 1, 4, false, 1, {4, 3}, "NO", false},
    {"revisions compare unsigned", 0, 2, kMax, 0, 2, 1, false, 0, {kMax, kMax}, "OO", true},
    {"empty document takes the partial", 0, 0, 0, 1, 2, 1, false, 0, {0, 1, 1}, "PNN", false},
    {"empty partial that ran to the end empties the document", 0, 2, 5, 0, 0, 6, true, 0, {}, "", false},
};

class NodeDocumentMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(NodeDocumentMerge, MergesPositionByPositionByRevision) {
  MergeCase const& c = GetParam();
  // A row without old pages and without leading placeholders starts from a null partial, which
  // gives a document with no positions at all.
  auto old = makeDocument(c.oldCount == 0 && c.oldFirst == 0
                              ? nullptr
                              : makePartial(c.oldFirst, makePages(c.oldCount), c.oldRevision));
  Pages newPages = makePages(c.newCount, hxc::Size(500, 700));
  // The vector is copied in, not moved, because the origin check below still needs its pointers.
  std::shared_ptr<NodeDocumentPartial> partial = makePartial(c.newFirst, newPages, c.newRevision, c.ranToEnd);
  for (int phantom = 0; phantom < c.phantoms; ++phantom) {
    // Appending a phantom leaves the partial it is called on as it was and returns another, so the
    // result has to be assigned back for the phantoms to add up.
    partial = partial->partialByAppendingPhantomPage();
  }
  // These are copies, not references: they must still hold the state before the merge when the old
  // document is compared with them at the end.
  Pages const oldPages = old->pages();
  Revisions const oldRevisions = old->pageRevisions();

  std::shared_ptr<NodeDocument> merged = old->documentByMergingPartial(partial);

  ASSERT_NE(merged, nullptr);
  // Checked in both directions: an equal copy where nothing changed fails as surely as the old
  // document handed back where something did.
  EXPECT_EQ(merged == old, c.same);
  EXPECT_EQ(merged->pageRevisions(), c.revisions);
  // This has to stop the test on a mismatch, since the loop indexes the merged pages by the length
  // of the expected string.
  ASSERT_EQ(merged->pages().size(), c.origins.size());
  for (std::size_t index = 0; index < c.origins.size(); ++index) {
    SCOPED_TRACE(index);
    std::shared_ptr<PageNode> const& page = merged->pages()[index];
    switch (c.origins[index]) {
    case 'O':
      EXPECT_EQ(page, oldPages.at(index));
      break;
    case 'N':
      // The partial's pages start at its first page index: in the first row, position 1 is its
      // page 0. If a row put N before that index, the unsigned subtraction would wrap to a huge
      // number and at() would throw instead of reading out of bounds.
      EXPECT_EQ(page, newPages.at(index - c.newFirst));
      break;
    default:
      // The old pages include the old document's own placeholders, so this demands a placeholder
      // made for the merged document, not one carried over.
      EXPECT_EQ(std::count(oldPages.begin(), oldPages.end(), page), 0);
      EXPECT_EQ(std::count(newPages.begin(), newPages.end(), page), 0);
      EXPECT_TRUE(page->nodes().empty());
      break;
    }
  }
  // The old document is never changed by a merge.
  EXPECT_EQ(old->pages(), oldPages);
  EXPECT_EQ(old->pageRevisions(), oldRevisions);
}

INSTANTIATE_TEST_SUITE_P(Table, NodeDocumentMerge, ::testing::ValuesIn(kMergeCases),
                         [](auto const& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs the names to be unique, so two rows must not differ in
                           // punctuation alone. A comma followed by a space becomes two
                           // underscores. The cast to unsigned char is needed because isalnum is
                           // undefined for negative values.
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(NodeDocument, MergeWritesThePartialsFileNamesOverTheOldTable) {
  auto old = makeDocument(makePartial(0, makePages(1), 1, false, {{1, hxc::String("a.tex")}, {2, hxc::String("b.tex")}}));
  auto merged = old->documentByMergingPartial(
      makePartial(0, makePages(1), 2, false, {{2, hxc::String("c.tex")}, {3, hxc::String("d.tex")}}));
  // Revision 2 beats 1 at the only position, so a new document is made. In its table, id 1
  // survives from the old one, id 2 is overwritten by the partial and id 3 is added.
  ASSERT_NE(merged, old);
  EXPECT_EQ(merged->fileNames(), (std::map<std::uint32_t, hxc::String>{
                                     {1, hxc::String("a.tex")}, {2, hxc::String("c.tex")}, {3, hxc::String("d.tex")}}));

  // An unchanged merge drops the partial's table together with its pages.
  auto same = merged->documentByMergingPartial(makePartial(0, makePages(1), 2, false, {{9, hxc::String("z.tex")}}));
  // Both sides now have revision 2 and one page, so the merge changes nothing and id 9 never
  // enters the table; looking it up gives an empty string.
  EXPECT_EQ(same, merged);
  EXPECT_EQ(same->fileNameForId(9), hxc::String());
}

// A document made on the stack cannot hand itself back; the merge must not throw
// std::bad_weak_ptr but answer an equal document.
TEST(NodeDocument, MergeIntoAnUnsharedDocumentAnswersAnEqualOne) {
  NodeDocument document;
  ASSERT_EQ(document.safeInit(makePartial(0, makePages(2), 4)), nullptr);
  // The partial ties on its one page and is shorter than the document, which is the case where a
  // shared document would return itself.
  auto merged = document.documentByMergingPartial(makePartial(0, makePages(1), 4));
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->pages(), document.pages());
  EXPECT_EQ(merged->pageRevisions(), document.pageRevisions());
  // A null partial also changes nothing, so it takes the same path and must not yield null.
  auto nothing = document.documentByMergingPartial(nullptr);
  ASSERT_NE(nothing, nullptr);
  EXPECT_EQ(nothing->pages(), document.pages());
}

TEST(NodeDocument, FileTableLookupsByIdExactPathAndLastComponent) {
  struct Case {
    NodeDocumentPartial::FileTable table;
    char const* name;
    std::uint32_t id;
  };
  // An id of 0 means not found. An exact path wins over a matching last component, even one with a
  // lower id: "main.tex" gives 2, not 1. Without an exact match the last components are compared
  // and the lowest id wins: "/b/main.tex" gives 1, and "ch.tex" gives 3 although 4 is listed
  // first.
  Case const cases[] = {
      {{{1, hxc::String("main.tex")}}, "/other/dir/main.tex", 1},
      {{{1, hxc::String("main.tex")}}, "intro.tex", 0},
      {{{1, hxc::String("/a/main.tex")}, {2, hxc::String("main.tex")}}, "main.tex", 2},
      {{{1, hxc::String("/a/main.tex")}, {2, hxc::String("main.tex")}}, "/b/main.tex", 1},
      {{{4, hxc::String("/p/ch.tex")}, {3, hxc::String("/q/ch.tex")}}, "ch.tex", 3},
      {{}, "main.tex", 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = makeDocument(makePartial(0, {}, 1, false, c.table));
    EXPECT_EQ(document->idForFileName(hxc::String(c.name)), c.id);
  }
  auto document = makeDocument(makePartial(0, {}, 1, false, {{1, hxc::String("main.tex")}, {2, hxc::String("b.tex")}, {5, hxc::String("b.tex")}}));
  EXPECT_EQ(document->fileNameForId(3), hxc::String());
  EXPECT_EQ(document->fileNameForId(2), hxc::String("b.tex"));
  // The name stored under both 2 and 5 appears once, since the result is a set of names and not of
  // ids.
  EXPECT_EQ(document->allFileNames(), (std::set<hxc::String>{hxc::String("b.tex"), hxc::String("main.tex")}));
}

TEST(NodeDocumentPartial, PhantomPageMakesANewPartialSharingThePages) {
  Pages pages = makePages(2);
  auto partial = makePartial(3, pages, 11, true, {{1, hxc::String("x.tex")}});
  auto longer = partial->partialByAppendingPhantomPage()->partialByAppendingPhantomPage();
  EXPECT_EQ(partial->phantomPageCount(), 0u);
  EXPECT_EQ(longer->phantomPageCount(), 2u);
  // Equal vectors of shared pointers mean the very same page objects, and the phantoms are counted
  // apart instead of being added to the pages.
  EXPECT_EQ(longer->pages(), pages);
  EXPECT_EQ(longer->firstPageIndex(), 3u);
  EXPECT_EQ(longer->revision(), 11u);
  EXPECT_TRUE(longer->ranToEnd());
  EXPECT_EQ(longer->fileNames(), partial->fileNames());
}

// A null page would crash every later drawing of the document; a first page index from a
// damaged snapshot would make the document allocate that many placeholder positions.
TEST(NodeDocumentPartial, NullPageOrAbsurdFirstPageIndexIsRefused) {
  Pages pages = makePages(2);
  // The null goes between two good pages, so a check of only the first or the last would miss it,
  // and the message must name index 1.
  pages.insert(pages.begin() + 1, nullptr);
  NodeDocumentPartial partial;
  auto error = partial.safeInit(0, pages, 1, {}, false);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "NodeDocumentPartial::safeInit: null page at index 1");

  // The cast comes before the shift because shifting a plain int by 62 is undefined. The result is
  // the 4611686018427387904 expected in the message.
  error = partial.safeInit(std::uint64_t(1) << 62, makePages(1), 1, {}, false);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "NodeDocumentPartial::safeInit: first page index 4611686018427387904 out of range");
  // The limit itself is still accepted, so the bound is inclusive. The same object is used after
  // two refusals, which shows that a failed init does not prevent a later one.
  EXPECT_EQ(partial.safeInit(NodeDocumentPartial::kMaxFirstPageIndex, {}, 1, {}, false), nullptr);
}

class CountingOutput : public NodeOutput {
public:
  std::vector<std::string> events;
  std::vector<std::shared_ptr<PageNode>> pages;
  void willOutputPage(std::shared_ptr<PageNode> const& page) override {
    events.push_back("will");
    pages.push_back(page);
  }
  void didOutputPage(std::shared_ptr<PageNode> const&) override { events.push_back("did"); }
  std::shared_ptr<NodeContext> createNewPageContext() override {
    auto context = std::make_shared<test::RecordingNodeContext>();
    (void)context->safeInit(nullptr);
    // Holding every context keeps it alive until the test ends. Otherwise a later one could be
    // allocated at a freed address, and comparing pointers would no longer tell them apart.
    contexts.push_back(context);
    return context;
  }
  std::vector<std::shared_ptr<test::RecordingNodeContext>> contexts;
};

TEST(NodeDocument, WriteToOutputAddsEveryPageInOrderPlaceholdersIncluded) {
  Pages pages = makePages(2);
  auto document = makeDocument(makePartial(1, pages, 3)->partialByAppendingPhantomPage());
  CountingOutput output;
  ASSERT_EQ(output.init(nullptr), nullptr);
  document->writeToOutput(output);
  EXPECT_EQ(output.pagesAdded(), 4u);
  // Compares pointers in order, so a page left out, repeated or replaced by a copy would show.
  EXPECT_EQ(output.pages, document->pages());
  ASSERT_EQ(output.contexts.size(), 4u);
  // Positions 0 and 3 hold the same placeholder object, so this also shows that contexts are not
  // reused for a page that has already been written.
  EXPECT_NE(output.contexts[0], output.contexts[3]); // a fresh context per page
}

// A document has no binary form of its own: its pages travel in the page form (inside the box
// creator's snapshot state). Every page of a document, placeholders included, written one after
// another and read back, rebuilds a document that writes the same bytes and draws the same.
TEST(NodeDocument, PagesOfADocumentRoundTripThroughThePageForm) {
  // Between them the two pages carry each kind of content compared below: source and link
  // rectangles on the first, a named destination and a drawn rule on the second.
  Pages pages = makePages(2);
  pages[0]->addSyncRect(SyncRect{1, 2, 3, 4, 1, 10});
  pages[0]->addGotoRect(GotoRect{hxc::Rect(1, 1, 2, 2), hxc::String("https://a.example"), GotoRectType::GotoHref});
  pages[1]->addDestination(NamedDestination{hxc::Point(5, 6), hxc::String("chapter.2")});
  pages[1]->addNode(std::make_shared<RuleNode>(50, 1, hxc::Colour(0, 0, 1)));
  NodeDocumentPartial::FileTable const files{{1, hxc::String("/p/main.tex")}};
  auto document = makeDocument(makePartial(1, pages, 6, false, files)->partialByAppendingPhantomPage());

  auto bytes = std::make_shared<hxc::Data>();
  hxc::DataWriter writer;
  ASSERT_TRUE(writer.initWithData(bytes));
  // The pages are written back to back with nothing between them, so reading works only if each
  // page consumes exactly the bytes it wrote; one byte too many or too few would upset the next
  // page.
  for (auto const& page : document->pages()) {
    ASSERT_EQ(page->serialiseTo(writer), nullptr);
  }
  hxc::DataReader reader;
  ASSERT_TRUE(reader.initWithData(bytes));
  Pages read;
  for (std::size_t index = 0; index < document->pages().size(); ++index) {
    auto [node, error] = Node::deserialiseFromReader(reader);
    ASSERT_EQ(error, nullptr);
    // The reader returns a general node, and the cast gives null if the stored form turned out to
    // be another kind.
    read.push_back(std::dynamic_pointer_cast<PageNode>(node));
    ASSERT_NE(read.back(), nullptr);
  }
  // Nothing may be left over, which also catches a last page that reads less than it wrote.
  EXPECT_TRUE(reader.eof());

  // The placeholders were written as ordinary pages, so the rebuilt partial starts at 0 and holds
  // all four. They now carry revision 6 instead of 0, which is why the revisions are not compared.
  auto rebuilt = makeDocument(makePartial(0, read, 6, false, document->fileNames()));
  ASSERT_EQ(rebuilt->pages().size(), document->pages().size());
  EXPECT_EQ(rebuilt->fileNames(), document->fileNames());
  for (std::size_t index = 0; index < read.size(); ++index) {
    SCOPED_TRACE(index);
    // The read pages are new objects, so they are compared by their contents and not by pointer.
    PageNode const& original = *document->pages()[index];
    PageNode const& copy = *rebuilt->pages()[index];
    EXPECT_EQ(copy.pageSize(), original.pageSize());
    EXPECT_EQ(copy.syncRects(), original.syncRects());
    EXPECT_EQ(copy.gotoRects(), original.gotoRects());
    EXPECT_EQ(copy.destinationPoints(), original.destinationPoints());
    // Two fresh contexts for each page, so that the recorded lines belong to that page alone.
    test::RecordingNodeContext drawnOriginal, drawnCopy;
    ASSERT_EQ(drawnOriginal.safeInit(nullptr), nullptr);
    ASSERT_EQ(drawnCopy.safeInit(nullptr), nullptr);
    original.callWithContext(drawnOriginal);
    copy.callWithContext(drawnCopy);
    EXPECT_EQ(drawnCopy.lines, drawnOriginal.lines);
  }
}

} // namespace
} // namespace hxt
