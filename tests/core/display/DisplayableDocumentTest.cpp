// Displayable documents: the page cache and placeholders, page layouts, the view state's JSON
// form, the display output, PDF links and named destinations against pdfinfo, and node pages.
#include <gtest/gtest.h>

#include <regex>

#include "common/core/JSONObject.h"
#include "core/display/DisplayOutput.h"
#include "core/display/DisplayableLayout.h"
#include "core/display/DisplayableNodeDocument.h"
#include "core/display/DisplayablePDF.h"
#include "core/display/PDFViewState.h"
#include "platform/coregraphics/BitmapContext.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/display/DisplayTestSupport.h"

namespace zd {
namespace {

// A document of pages of given sizes.
class LayoutTestPage final : public DisplayablePage {
public:
  // Sizes go in as given, even ones no page could be shown at; the decision to replace such a page
  // is left to the document that creates it.
  LayoutTestPage(uint64_t number, hxc::Size size) : _number(number), _size(size) {}
  hxc::Rect pageRect() override { return hxc::Rect(hxc::Point(), _size); }
  double pageAngle() override { return 0; }
  uint64_t pageNumber() override { return _number; }
  bool pageDrawCanRunSlowly() override { return false; }
  void drawInContext(hxt::coregraphics::GraphicsContext&, hxc::Rect const&) override {}
  // A null here is enough because the layout and cache tests read only a page's size, number and
  // identity.
  std::shared_ptr<DisplayableCharacterInformation> characterInformation() override { return nullptr; }
  std::vector<DisplayableHyperlink> hyperlinks() override { return {}; }

private:
  uint64_t _number;
  hxc::Size _size;
};

// Stands in for a real document so that the tests can pick page sizes freely and see, through
// created, when the base class asks for a page and when it answers from its cache.
class LayoutTestDocument final : public DisplayableDocument {
public:
  explicit LayoutTestDocument(std::vector<hxc::Size> sizes) : _sizes(std::move(sizes)) {}
  uint64_t numberOfPages() override { return _sizes.size(); }
  hxc::String displayName() override { return {}; }
  // Counts each request for a page, including those answered with null, so a cached null can be
  // told from one that is asked for again.
  int created = 0;

protected:
  // Page numbers start at 1 while _sizes starts at 0, so page 3 takes _sizes[2].
  std::shared_ptr<DisplayablePage> createPageAtIndex(uint64_t index) override {
    ++created;
    // This must come before the subtraction below: index is unsigned, and 0 - 1 would wrap to a
    // huge subscript.
    if (index == 0 || index > _sizes.size()) {
      return nullptr;
    }
    // The page passes through the base class's check, which is what turns the 0.00005 wide page of
    // the cache test into a placeholder; returning the page directly would leave that path
    // untested.
    return placeholderUnlessShowable(std::make_shared<LayoutTestPage>(index, _sizes[index - 1]), index);
  }

private:
  std::vector<hxc::Size> _sizes;
};

// Compares within a millionth because the expected values come from divisions such as 600 / 612,
// where the last bits may differ with the order of the operations.
void expectLayoutRect(hxc::Rect const& r, double x, double y, double w, double h) {
  EXPECT_NEAR(r.origin.x, x, 1e-6);
  EXPECT_NEAR(r.origin.y, y, 1e-6);
  EXPECT_NEAR(r.size.width, w, 1e-6);
  EXPECT_NEAR(r.size.height, h, 1e-6);
}

TEST(DisplayableDocument, PageCacheAndPlaceholders) {
  auto document = std::make_shared<LayoutTestDocument>(std::vector<hxc::Size>{{612, 792}, {0.00005, 500}, {10, 10}});
  // Comparing the two pointers shows that the second request got the same page object, not an
  // equal new one.
  EXPECT_EQ(document->pageAtIndex(3), document->pageAtIndex(3));
  EXPECT_EQ(document->pageAtIndex(0), nullptr);
  EXPECT_EQ(document->pageAtIndex(0), nullptr);
  // Page 3 was created once and page 0 once, although each was requested twice. This has to be
  // read before page 2 is requested, which would raise the count to 3.
  EXPECT_EQ(document->created, 2); // the null page is cached too
  auto placeholder = document->pageAtIndex(2);
  ASSERT_TRUE(std::dynamic_pointer_cast<DisplayableTrivialPage>(placeholder));
  EXPECT_EQ(placeholder->pageNumber(), 2u);
  // The placeholder does not keep the unusable size: it is 100 by 100 and still carries the number
  // of the page it replaces.
  EXPECT_EQ(placeholder->pageRect(), hxc::Rect(0, 0, 100, 100));
  auto [bitmap, error] = hxt::coregraphics::BitmapContext::create(hxc::Size(100, 100), 1.0);
  ASSERT_EQ(error, nullptr);
  placeholder->drawInContext(*bitmap, hxc::Rect(0, 0, 100, 100));
  // 0.9 * 255 is 229.5, stored as 230. The point is halfway across and near an edge, away from the
  // diagonal.
  EXPECT_EQ(bitmap->pixelAt(50, 2).red, 230); // grey 0.9
  // 0.7 * 255 is about 179, so 200 separates the diagonal from the 230 of the background and
  // leaves room for smoothing. The centre lies on a diagonal whichever way it runs.
  EXPECT_LT(bitmap->pixelAt(50, 50).red, 200); // the diagonal, in grey 0.7
}

TEST(DisplayableDocument, Layouts) {
  auto twoPages = std::make_shared<LayoutTestDocument>(std::vector<hxc::Size>{{612, 792}, {306, 792}});
  // The arguments act as gap 10, width 600 and zoom 1. The widest page, 612, sets one scale for
  // all: 600 / 612, so page 1 becomes 600 by about 776.47.
  DisplayableLayout full = generateFullpageLayout(twoPages, {10, 600, 1});
  expectLayoutRect(full.pageRects[1], 0, 0, 600, 792 * 600.0 / 612);
  // Page 2 is half as wide, so it becomes 300 wide and is centred at (600 - 300) / 2 = 150. It
  // starts one gap below page 1, at about 786.47.
  expectLayoutRect(full.pageRects[2], 150, 792 * 600.0 / 612 + 10, 300, 792 * 600.0 / 612);
  // Two page heights and the one gap between them; there is no gap after the last page.
  EXPECT_NEAR(full.contentHeight, 2 * 792 * 600.0 / 612 + 10, 1e-6);
  DisplayableLayout const doubled = generateFullpageLayout(twoPages, {10, 600, 2});
  // Zoom multiplies the gap as well as the pages: page 2 starts at 2 * 786.47, about 1572.94, not
  // at 1552.94 plus an unscaled 10.
  expectLayoutRect(doubled.pageRects.at(2), 300, (792 * 600.0 / 612 + 10) * 2, 600, 792 * 1200.0 / 612);
  EXPECT_NEAR(doubled.contentWidth, 1200, 1e-6);

  auto three = std::make_shared<LayoutTestDocument>(std::vector<hxc::Size>{{100, 200}, {100, 200}, {100, 200}});
  // Two columns in a width of 400 with gaps of 5 leave (400 - 3 * 5) / 2 = 192.5 per page, and the
  // 1:2 pages become 385 high. Here the gap also surrounds the grid.
  DisplayableLayout grid = generateGridLayout(three, {2, 5, 400, false});
  expectLayoutRect(grid.pageRects[1], 5, 5, 192.5, 385);
  // Page 3 opens the second row: 5 + 385 + 5 = 395. The content then ends at 395 + 385 + 5 = 785,
  // with a gap below the last row.
  expectLayoutRect(grid.pageRects[3], 5, 395, 192.5, 385);
  EXPECT_NEAR(grid.contentHeight, 785, 1e-6);
  // With the last argument true, page 1 has the first row to itself and is centred at 103.75,
  // which moves page 2 down to share the second row with page 3.
  DisplayableLayout cover = generateGridLayout(three, {2, 5, 400, true});
  expectLayoutRect(cover.pageRects[1], (400 - 192.5) / 2, 5, 192.5, 385);
  EXPECT_NEAR(cover.pageRects[2].origin.y, 395, 1e-6);
  EXPECT_NEAR(cover.pageRects[3].origin.y, 395, 1e-6);

  auto four = std::make_shared<LayoutTestDocument>(std::vector<hxc::Size>(4, hxc::Size(100, 200)));
  // The third argument counts from 0 and the fourth is the number of pages side by side, so 3 and
  // 2 ask for pages 4 and 5. Only page 4 exists.
  DisplayableLayout single = generateSinglePageLayout(four, {500, 10, 3, 2});
  ASSERT_EQ(single.pageRects.size(), 1u);
  // The absent page 5 still takes up its width, so page 4 keeps the scale of a full pair, 500 /
  // 210 or about 2.38, and does not grow to fill the view.
  double const scale = 500.0 / (100 + 10 + 100);
  expectLayoutRect(single.pageRects[4], 0, 0, 100 * scale, 200 * scale);
  // Starting at 4 means page 5, past the end: the result is an empty layout.
  EXPECT_TRUE(generateSinglePageLayout(four, {500, 10, 4, 1}).pageRects.empty());
  for (int32_t mode = 0; mode <= 5; ++mode) {
    // Modes 4 and 5 are the ones with a limited range; the view state test below shows that these
    // two are not restored from JSON.
    EXPECT_EQ(limitedRangeViewerMode(EDisplayablePageMode(mode)), mode >= 4);
  }
}

TEST(DisplayableDocument, ViewStateJSON) {
  auto state = PDFViewState::defaultViewState();
  auto json = state->jsonRepresentation();
  auto restored = std::make_shared<PDFViewState>();
  EXPECT_EQ(restored->initWithJSONRepresentation(json), nullptr);
  EXPECT_EQ(restored->pageNumber(), 0);
  EXPECT_EQ(restored->scaleFactor(), 1.0);
  EXPECT_EQ(restored->pageMode(), kDisplayablePageModeSingleContinuous);
  // Each pair is the stored mode and the mode expected after loading. Modes 4 and 5 and the
  // invalid -1 fall back to 0 without an error, while 3 survives.
  for (auto [stored, loaded] : {std::pair{4, 0}, std::pair{5, 0}, std::pair{3, 3}, std::pair{-1, 0}}) {
    state->safeInit(7, hxc::Point(1, 2), 1.5, true, kDisplayablePageModeSingleContinuous);
    auto dictionary = std::static_pointer_cast<hxc::JSONDictionary>(state->jsonRepresentation());
    // The number is put into the JSON directly because -1 is to be tested as stored data, without
    // passing through the setter of the state.
    dictionary->members["page_mode"] = std::make_shared<hxc::JSONNumber>(stored);
    ASSERT_EQ(restored->initWithJSONRepresentation(dictionary), nullptr);
    EXPECT_EQ(int(restored->pageMode()), loaded) << stored;
    EXPECT_EQ(restored->point(), hxc::Point(1, 2));
    EXPECT_TRUE(restored->gridded());
  }
  auto broken = std::static_pointer_cast<hxc::JSONDictionary>(state->jsonRepresentation());
  broken->members.erase("page_mode");
  // A missing key is an error, unlike a mode out of range, which is replaced silently.
  EXPECT_NE(restored->initWithJSONRepresentation(broken), nullptr);
  // Taken from the state again, since the previous dictionary has lost its page_mode and would
  // fail for that reason too.
  broken = std::static_pointer_cast<hxc::JSONDictionary>(state->jsonRepresentation());
  broken->members["scale_factor"] = std::make_shared<hxc::JSONString>("big");
  broken->members["page_number"] = std::make_shared<hxc::JSONNumber>(42);
  auto const error = restored->initWithJSONRepresentation(broken);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->message.hasPrefix("PDFViewState::autogenInitWithJSONRepresentation: failed to deserialise scaleFactor"));
  // A failed load is not rolled back: the page number was 7 before and is 42 now, although
  // scale_factor was refused. A caller must not take the object as unchanged after an error.
  EXPECT_EQ(restored->pageNumber(), 42);
}

TEST(DisplayableDocument, OutputsWithoutInputsOrWithBadFiles) {
  auto empty = DisplayOutput::outputWithPdfPath("");
  // An empty path is answered with null by both calls, so callers have to check each result.
  EXPECT_EQ(empty->displayableDocument(), nullptr);
  EXPECT_EQ(empty->syncDatabase(), nullptr);
  test::ScratchFolder folder;
  test::writeFile(folder.path("bad.pdf"), "not a pdf");
  auto bad = DisplayOutput::outputWithPdfPath(hxc::String(folder.path("bad.pdf")));
  EXPECT_EQ(bad->displayableDocument(), nullptr);
  EXPECT_EQ(bad->syncDatabase(), nullptr); // no SyncTeX file
  auto pdf = std::make_shared<DisplayablePDF>();
  EXPECT_EQ(pdf->init(hxc::String(folder.path("bad.pdf")))->message, hxc::String("DisplayablePDF::init: Could not load PDF"));
  // This file parses correctly but its page tree is empty, which separates the "No pages" error
  // from the "Could not load" one. The same object is initialised again after its failure.
  test::writeFile(folder.path("none.pdf"), displaytest::makePDF({"<< /Type /Catalog /Pages 2 0 R >>",
                                                                   "<< /Type /Pages /Kids [] /Count 0 >>"}));
  EXPECT_EQ(pdf->init(hxc::String(folder.path("none.pdf")))->message, hxc::String("DisplayablePDF::init: No pages in PDF"));
}

TEST(DisplayableDocument, PdfLinksAndDestinationsAsPdfinfo) {
  test::ScratchFolder folder;
  std::filesystem::path const tex = folder.path("links.tex");
  displaytest::writeText(tex, "\\documentclass{article}\n\\usepackage{hyperref}\n\\begin{document}\n"
                              "\\section{One}\\label{one}\nSee \\ref{two} and \\href{https://example.org/x}{a page}.\n"
                              "\\newpage\\section{Two}\\label{two}\nBack to \\ref{one}.\n\\end{document}\n");
  ASSERT_TRUE(displaytest::runPdflatex(tex)) << "pdflatex did not run";
  // The second run is needed: \ref reads the labels that the first run wrote to the auxiliary
  // file. After one run the references are unresolved and the link counts below would not hold.
  ASSERT_TRUE(displaytest::runPdflatex(tex));
  std::string const pdf = folder.path("links.pdf");
  auto document = std::make_shared<DisplayablePDF>();
  ASSERT_EQ(document->init(hxc::String(pdf)), nullptr);
  // pdfinfo -dests: page, [ XYZ left top ...] "name".
  std::string const dests = displaytest::runCommand("pdfinfo -dests " + displaytest::quoted(pdf)).output;
  std::map<std::string, std::pair<int, hxc::Point>> expected;
  // Captures the page, left, top and name; the part up to the bracket, such as the zoom, is
  // skipped. Destinations of other kinds than XYZ do not match and are left out.
  std::regex const line("\\s*(\\d+) \\[ XYZ\\s+(-?[0-9.]+)\\s+(-?[0-9.]+)[^\\]]*\\] \"([^\"]+)\"");
  for (std::sregex_iterator it(dests.begin(), dests.end(), line), end; it != end; ++it) {
    expected[(*it)[4].str()] = {std::stoi((*it)[1].str()), hxc::Point(std::stod((*it)[2].str()), std::stod((*it)[3].str()))};
  }
  // Checked first because operator[] on the map would add a missing name as page 0 at the origin,
  // and the comparisons below would then fail without showing the cause.
  ASSERT_TRUE(expected.count("section.2")) << dests;
  // Page 1 links to section 2 (a named destination) and to a URL; page 2 back to section 1.
  std::vector<DisplayableHyperlink> const first = document->pageAtIndex(1)->hyperlinks();
  std::vector<DisplayableHyperlink> const second = document->pageAtIndex(2)->hyperlinks();
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 1u);
  // Kind 1 is a target within the document, given by page and point; kind 2 is a web address, held
  // in url.
  EXPECT_EQ(first[0].target.kind, 1);
  EXPECT_EQ(first[0].target.page, expected["section.2"].first);
  // One unit of tolerance allows for coordinates that the listing prints rounded.
  EXPECT_NEAR(first[0].target.point.x, expected["section.2"].second.x, 1);
  EXPECT_NEAR(first[0].target.point.y, expected["section.2"].second.y, 1);
  EXPECT_EQ(first[1].target.kind, 2);
  EXPECT_EQ(first[1].target.url, hxc::String("https://example.org/x"));
  EXPECT_EQ(second[0].target.page, expected["section.1"].first);
  EXPECT_NEAR(second[0].target.point.y, expected["section.1"].second.y, 1);
  // The link areas are those of the annotations (qpdf's JSON of the file).
  EXPECT_GT(first[1].rect.size.width, 10);
  // y runs upwards from the bottom of the page, so a link near the top has a large y; measured
  // downwards it would be small.
  EXPECT_GT(first[1].rect.origin.y, 400);
}

TEST(DisplayableDocument, RotatedLinkAreas) {
  test::ScratchFolder folder;
  for (int rotation : {90, 270}) {
    // Both the media box and the rotation sit on the page tree node, so the page has to inherit
    // them. The second link has a URI action without an address and must be dropped, hence the
    // single link expected below.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] /Rotate " + std::to_string(rotation) + " >>",
        "<< /Type /Page /Parent 2 0 R /Annots [<< /Type /Annot /Subtype /Link /Rect [100 700 200 720] "
        "/A << /S /URI /URI (https://example.org/) >> >> << /Subtype /Link /Rect [0 0 1 1] /A << /S /URI >> >>] >>",
    };
    test::writeFile(folder.path("rotated.pdf"), displaytest::makePDF(objects));
    auto document = std::make_shared<DisplayablePDF>();
    ASSERT_EQ(document->init(hxc::String(folder.path("rotated.pdf"))), nullptr);
    auto page = document->pageAtIndex(1);
    // A quarter turn swaps the sides of the 612 by 792 page.
    EXPECT_EQ(page->pageRect().size, hxc::Size(792, 612));
    std::vector<DisplayableHyperlink> const links = page->hyperlinks();
    ASSERT_EQ(links.size(), 1u);
    if (rotation == 90) {
      // At 90 degrees the old y becomes x, 700, and the new y is 612 - 200 = 412; width and height
      // change places.
      expectLayoutRect(links[0].rect, 700, 412, 20, 100);
    } else {
      // At 270 degrees x is 792 - 720 = 72 and the old x, 100, becomes y.
      expectLayoutRect(links[0].rect, 72, 100, 20, 100);
    }
  }
}

TEST(DisplayableDocument, NodeDocumentPagesLinksAndCharacters) {
  test::ScratchFolder folder;
  std::filesystem::path const tex = folder.path("node.tex");
  displaytest::writeText(tex, "\\documentclass{article}\n\\usepackage{hyperref}\n\\begin{document}\n"
                              "\\section{Start}\\label{start}\nWords to read. See \\ref{end}, \\hyperlink{there}{go there} "
                              "and \\href{https://example.org/}{this}.\n"
                              "\\newpage\\section{End}\\label{end}\n\\hypertarget{there}{The end}.\n\\end{document}\n");
  displaytest::EngineOutput const output = displaytest::typesetWithEngine(tex);
  ASSERT_TRUE(output.document) << output.problem;
  auto displayOutput = DisplayOutput::outputWithNodeDocumentFileAccessSet(output.document, output.fileAccessSet);
  auto document = std::dynamic_pointer_cast<DisplayableNodeDocument>(displayOutput->displayableDocument());
  ASSERT_NE(document, nullptr);
  // The output hands out the same document on a second call, so its cached pages are shared.
  EXPECT_EQ(displayOutput->displayableDocument(), document);
  EXPECT_NE(displayOutput->syncDatabase(), nullptr);
  ASSERT_GE(document->numberOfPages(), 2u);
  EXPECT_EQ(document->pageAtIndex(0), nullptr);
  auto page = document->pageAtIndex(1);
  EXPECT_FALSE(page->pageDrawCanRunSlowly());
  auto information = page->characterInformation();
  ASSERT_NE(information, nullptr);
  std::string text;
  for (uint64_t i = 0; i < information->numberOfCharacters(); ++i) {
    text += char(information->characterAtIndex(i));
  }
  // The character information holds no spaces, so the words of the source run together here.
  EXPECT_NE(text.find("Wordstoread."), std::string::npos) << text;
  // A link to the target on page 2, and one to a web page.
  bool toTarget = false, toWeb = false;
  for (DisplayableHyperlink const& link : page->hyperlinks()) {
    // \ref{end} and \hyperlink{there} both lead to page 2; either one satisfies this.
    toTarget = toTarget || (link.target.kind == 1 && link.target.page == 2);
    toWeb = toWeb || (link.target.kind == 2 && link.target.url == hxc::String("https://example.org/"));
    EXPECT_GT(link.rect.size.width, 5);
  }
  EXPECT_TRUE(toTarget);
  EXPECT_TRUE(toWeb);
  auto [bitmap, error] = hxt::coregraphics::BitmapContext::create(page->pageRect().size, 1.0);
  ASSERT_EQ(error, nullptr);
  page->drawInContext(*bitmap, page->pageRect());
  // White paper with the words drawn on it in black.
  int dark = 0;
  // Looking at every second pixel both ways reads a quarter of the page, which is plenty to find
  // more than 20 dark ones.
  for (uint32_t y = 0; y < bitmap->pixelHeight(); y += 2) {
    for (uint32_t x = 0; x < bitmap->pixelWidth(); x += 2) {
      dark += bitmap->pixelAt(x, y).red < 100 ? 1 : 0;
    }
  }
  EXPECT_GT(dark, 20);
  EXPECT_EQ(bitmap->pixelAt(5, 5).red, 255);
  // A part of the page drawn alone (the viewer draws the part of a page it shows), the whole
  // page placed so that the part falls on the bitmap, has the pixels of that part of the whole.
  // Regression: the page was drawn from the bitmap's corner wherever it was placed, so a part
  // showed another part of the page (a page half in view looked blank, and clicks in the viewer
  // met other lines than the ones drawn under them).
  hxc::Rect const part(100, 640, 300, 120); // y upwards from the page's bottom
  auto [partial, partialError] = hxt::coregraphics::BitmapContext::create(part.size, 1.0);
  ASSERT_EQ(partialError, nullptr);
  hxc::Size const size = page->pageRect().size;
  // The negative origin moves the page left by 100 and down by 640, which brings the lower left
  // corner of the part onto that of the bitmap. The size stays that of the whole page, so nothing
  // is scaled.
  page->drawInContext(*partial, hxc::Rect(-part.origin.x, -part.origin.y, size.width, size.height));
  // Pixel rows count from the top while part counts from the bottom, so the part's first row is
  // the height less 640 + 120. On a page 792 high that is row 32.
  uint32_t const top = bitmap->pixelHeight() - uint32_t(part.origin.y + part.size.height);
  int differing = 0, darkInPart = 0;
  for (uint32_t y = 0; y < partial->pixelHeight(); ++y) {
    for (uint32_t x = 0; x < partial->pixelWidth(); ++x) {
      uint8_t const shown = partial->pixelAt(x, y).red;
      // Up to 8 levels of difference are tolerated, so slight variations in edge smoothing do not
      // count, but shifted text does.
      differing += std::abs(int(shown) - int(bitmap->pixelAt(uint32_t(part.origin.x) + x, top + y).red)) > 8 ? 1 : 0;
      darkInPart += shown < 100 ? 1 : 0;
    }
  }
  // Without this, two blank areas would also agree and the comparison would prove nothing.
  EXPECT_GT(darkInPart, 20);
  EXPECT_EQ(differing, 0);
}

} // namespace
} // namespace zd
