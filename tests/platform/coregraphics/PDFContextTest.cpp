// Tests of hxt::coregraphics::PDFContext: the written file checked with qpdf, pdfinfo and
// pdftotext as peers, and read back with libqpdf for what the peers do not print (link
// rectangles and targets, embedded image streams).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/coregraphics/CoreGraphics.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/platform/coregraphics/GraphicsTestSupport.h"
#include "tests/platform/coregraphics/QPDFTestReader.h"

namespace hxt::coregraphics {

namespace {

using test::runCommand;

bool peersInstalled() {
  return test::toolExists("qpdf") && test::toolExists("pdfinfo") && test::toolExists("pdftotext");
}

std::string quotedPath(std::string const& path) { return "'" + path + "'"; }

std::string fileText(std::string const& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The link annotations of each page, as libqpdf reads them.
std::vector<std::vector<test::QPDFLinkSeen>> linksOf(std::string const& path) { return test::qpdfLinksOf(path); }

// Makes the folder refuse new files for the life of the object. Root ignores permissions, so a
// test run as root gives up its effective identity meanwhile (the folder of a test home is
// closed to others).
class ScopedUnwritableFolder {
public:
  explicit ScopedUnwritableFolder(std::string folder) : _folder(std::move(folder)) {
    ::chmod(_folder.c_str(), 0500);
    if (::geteuid() == 0) {
      _wasRoot = ::seteuid(65534) == 0;
    }
  }
  ~ScopedUnwritableFolder() {
    if (_wasRoot) {
      (void)::seteuid(0);
    }
    ::chmod(_folder.c_str(), 0700);
  }
  ScopedUnwritableFolder(ScopedUnwritableFolder const&) = delete;
  ScopedUnwritableFolder& operator=(ScopedUnwritableFolder const&) = delete;

private:
  std::string _folder;
  bool _wasRoot = false;
};

std::unique_ptr<PDFContext> createPDF(std::string const& path, PDFDocumentInfo const& info = {}) {
  auto [context, error] = PDFContext::create(path, hxc::Size(595, 842), info);
  EXPECT_EQ(error, nullptr);
  return std::move(context);
}

// Pages drawn straight into our own writer, cairo only for those that need it.
std::unique_ptr<PDFContext> createDirectPDF(std::string const& path) {
  auto context = createPDF(path);
  context->setDrawsPagesDirectly(true);
  return context;
}

} // namespace

TEST(PDFContext, WritesPagesSizesInfoTextDestinationsAndLinks) {
  if (!peersInstalled()) {
    GTEST_SKIP() << "qpdf and poppler-utils are needed as peers";
  }
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("out.pdf");
  PDFDocumentInfo const info{hxc::String("Title é"), hxc::String("An Author"),
                             hxc::String("A Subject"), hxc::String("tex, pdf"),
                             hxc::String("ZendriTeX test"), 1234567890};
  auto context = createPDF(path, info);
  context->beginPage(hxc::Size(300, 800));
  context->setFillColour(hxc::Colour(1, 0, 0, 1));
  context->fillRect(hxc::Rect(10, 10, 50, 50));
  std::string const font = test::testFontPath();
  if (!font.empty()) {
    auto [face, error] = FontFace::createWithFile(font);
    ASSERT_EQ(error, nullptr);
    context->setFont(face);
    context->setFontSize(12);
    context->setFillColour(hxc::Colour(0, 0, 0, 1));
    std::vector<hxc::Point> const positions = {hxc::Point(100, 400), hxc::Point(110, 400)};
    context->showGlyphsAtPositions(test::glyphsOf(font, "Hi"), positions);
  }
  // Names and URIs with the characters cairo writes unescaped.
  context->translateCTM(50, 50); // destinations and links ignore the transformation
  context->addDestination(hxc::String("sec(1)\\x"), hxc::Point(10, 750));
  context->setURLLink(hxc::String("https://example.com/a(b"), hxc::Rect(10, 750, 100, 20));
  context->endPage();
  context->beginPage(hxc::Size(400, 500));
  context->setDestinationLink(hxc::String("sec(1)\\x"), hxc::Rect(20, 30, 40, 10));
  context->setDestinationLink(hxc::String("nowhere"), hxc::Rect(20, 60, 40, 10));
  context->endPage();
  EXPECT_EQ(context->pageCount(), 2);
  ASSERT_EQ(context->finish(), nullptr);

  EXPECT_EQ(runCommand("qpdf --check " + quotedPath(path) + " >/dev/null 2>&1").exitCode, 0);
  std::string const infoText = runCommand("pdfinfo -rawdates -f 1 -l 2 " + quotedPath(path)).output;
  for (char const* line :
       {"Title:           Title é", "Author:          An Author", "Subject:         A Subject",
        "Keywords:        tex, pdf", "Creator:         ZendriTeX test",
        "CreationDate:    D:20090213233130Z", "Pages:           2",
        "Page    1 size:  300 x 800 pts", "Page    2 size:  400 x 500 pts"}) {
    EXPECT_NE(infoText.find(line), std::string::npos) << line << "\n" << infoText;
  }
  std::string const dests = runCommand("pdfinfo -dests " + quotedPath(path)).output;
  EXPECT_NE(dests.find("[ XYZ   10  750 null      ] \"sec(1)\\x\""), std::string::npos) << dests;
  if (!font.empty()) {
    EXPECT_NE(runCommand("pdftotext -f 1 -l 1 " + quotedPath(path) + " -").output.find("Hi"),
              std::string::npos);
  }
  auto const links = linksOf(path);
  ASSERT_EQ(links.size(), 2u);
  ASSERT_EQ(links[0].size(), 1u);
  EXPECT_EQ(links[0][0].uri, "https://example.com/a(b");
  EXPECT_EQ(links[0][0].rect, (std::vector<double>{10, 750, 110, 770}));
  ASSERT_EQ(links[1].size(), 2u);
  EXPECT_EQ(links[1][0].dest, "sec(1)\\x");
  EXPECT_EQ(links[1][0].rect, (std::vector<double>{20, 30, 60, 40}));
  EXPECT_EQ(links[1][1].dest, "nowhere");
}

// cairo 1.16 drops the tags of a page on which nothing was drawn before them.
// A Type 1 font's ligature glyphs ("fi", "ffl") read as their letters, not as the presentation
// forms (U+FB01, U+FB04) cairo's text map gives them.
TEST(PDFContext, LigatureGlyphsReadAsTheirLetters) {
  std::string const font = runCommand("kpsewhich cmr10.pfb").output;
  std::string const path = font.substr(0, font.find('\n'));
  if (!peersInstalled() || path.empty()) {
    GTEST_SKIP() << "qpdf, poppler-utils and cmr10.pfb are needed";
  }
  std::vector<GlyphId> glyphs;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) == 0 && FT_New_Face(library, path.c_str(), 0, &face) == 0) {
    for (char const* name : {"fi", "r", "s", "t", "space", "b", "a", "ffl", "e"}) {
      glyphs.push_back(GlyphId(FT_Get_Name_Index(face, name)));
    }
    FT_Done_Face(face);
  }
  if (library != nullptr) {
    FT_Done_FreeType(library);
  }
  ASSERT_EQ(glyphs.size(), 9u);
  hxc::test::TestHomeFolder home;
  std::string const out = home.path("ligatures.pdf");
  auto context = createPDF(out);
  context->beginPage(hxc::Size(300, 200));
  auto [fontFace, error] = FontFace::createWithFile(path);
  ASSERT_EQ(error, nullptr);
  context->setFont(fontFace);
  context->setFontSize(10);
  std::vector<hxc::Point> positions;
  for (double x : {20.0, 25.6, 29.5, 33.4, 37.0, 40.3, 45.9, 50.9, 59.2}) {
    positions.emplace_back(x, 100);
  }
  context->showGlyphsAtPositions(glyphs, positions);
  context->endPage();
  ASSERT_EQ(context->finish(), nullptr);
  std::string const text = runCommand("pdftotext -raw " + quotedPath(out) + " -").output;
  EXPECT_NE(text.find("first baffle"), std::string::npos) << text;
}

TEST(PDFContext, KeepsTheLinksAndDestinationsOfAPageWithNothingDrawn) {
  if (!peersInstalled()) {
    GTEST_SKIP() << "qpdf and poppler-utils are needed as peers";
  }
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("links.pdf");
  auto context = createPDF(path);
  context->beginPage(hxc::Size(200, 200));
  context->addDestination(hxc::String("top"), hxc::Point(0, 200));
  context->setURLLink(hxc::String("https://example.com/"), hxc::Rect(0, 0, 50, 50));
  context->setDestinationLink(hxc::String("caf\u00e9"), hxc::Rect(50, 0, 50, 50));
  context->addDestination(hxc::String("caf\u00e9"), hxc::Point(5, 5));
  ASSERT_EQ(context->finish(), nullptr);
  EXPECT_EQ(runCommand("qpdf --check " + quotedPath(path) + " >/dev/null 2>&1").exitCode, 0);
  std::string const dests = runCommand("pdfinfo -dests " + quotedPath(path)).output;
  EXPECT_NE(dests.find("\"top\""), std::string::npos) << dests;
  EXPECT_NE(dests.find("\"caf\u00e9\""), std::string::npos) << dests;
  auto const links = linksOf(path);
  ASSERT_EQ(links.size(), 1u);
  ASSERT_EQ(links[0].size(), 2u);
  EXPECT_EQ(links[0][0].uri, "https://example.com/");
  EXPECT_EQ(links[0][1].dest, "caf\u00e9");
}

TEST(PDFContext, DocumentWithoutPagesHasNoPagesButItsInfo) {
  if (!test::toolExists("qpdf")) {
    GTEST_SKIP() << "qpdf and poppler-utils are needed as peers";
  }
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("empty.pdf");
  auto context = createPDF(path);
  ASSERT_EQ(context->finish(), nullptr);
  EXPECT_EQ(runCommand("qpdf --check " + quotedPath(path) + " >/dev/null 2>&1").exitCode, 0);
  // poppler refuses a document without pages, so qpdf alone is asked.
  test::QPDFDocumentFacts const facts = test::qpdfDocumentFacts(path);
  EXPECT_EQ(facts.pageCount, 0u);
  for (char const* key : {"Title", "Author", "Subject"}) {
    EXPECT_EQ(facts.infoStrings.count(key), 1u) << key << " is written, empty";
  }
}

TEST(PDFContext, FinishWorksOnceAndAnswersTheSameAfterwards) {
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("once.pdf");
  {
    auto context = createPDF(path);
    context->beginPage();
    ASSERT_EQ(context->finish(), nullptr);
    EXPECT_TRUE(context->isFinished());
    std::ofstream(path) << "changed after finishing";
    EXPECT_EQ(context->finish(), nullptr);
    context->beginPage(); // ignored after finishing
    EXPECT_FALSE(context->isPageOpen());
  }
  EXPECT_EQ(fileText(path), "changed after finishing");
  // Destroying an unfinished context finishes its file.
  std::string const second = home.path("destroyed.pdf");
  {
    auto context = createPDF(second);
    context->beginPage();
  }
  EXPECT_EQ(fileText(second).rfind("%PDF-", 0), 0u);
}

// A failure must never look like success nor damage the file it would have replaced, whether
// the pages were drawn through cairo or straight into our writer.
TEST(PDFContext, FailedFinishReportsAnErrorAndLeavesTheExistingFileUntouched) {
  for (bool const direct : {false, true}) {
    SCOPED_TRACE(direct ? "direct pages" : "cairo pages");
    hxc::test::TestHomeFolder home;
    std::string const folder = home.path("out");
    std::filesystem::create_directories(folder);
    std::string const path = folder + "/paper.pdf";
    std::ofstream(path) << "the previous version";
    auto context = direct ? createDirectPDF(path) : createPDF(path);
    context->beginPage();
    context->fillRect(hxc::Rect(0, 0, 10, 10));
    std::shared_ptr<hxc::BaseError<>> error;
    {
      ScopedUnwritableFolder unwritable(folder);
      error = context->finish();
    }
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message.hasPrefix("PDFContext::finish: cannot write")) << error->message;
    EXPECT_EQ(context->finish(), error);
    EXPECT_EQ(fileText(path), "the previous version");
    size_t entries = 0;
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator(folder)) {
      ++entries;
    }
    EXPECT_EQ(entries, 1u) << "no temporary file is left behind";
  }
}

TEST(PDFContext, CreateFailsWhereNoFileCanBeMade) {
  hxc::test::TestHomeFolder home;
  auto [missing, missingError] =
      PDFContext::create(home.path("no/such/folder/x.pdf"), hxc::Size(10, 10), {});
  EXPECT_FALSE(missing);
  ASSERT_TRUE(missingError);
  EXPECT_TRUE(missingError->message.hasPrefix("PDFContext::create: cannot create a file beside"));
  auto [empty, emptyError] = PDFContext::create("", hxc::Size(10, 10), {});
  EXPECT_FALSE(empty);
  ASSERT_TRUE(emptyError);
  EXPECT_EQ(emptyError->message, "PDFContext::create: no path");
}

// cairo stops writing the whole document when given a page size it refuses.
TEST(PDFContext, UnusablePageSizesTakeTheDefaultSize) {
  if (!peersInstalled()) {
    GTEST_SKIP() << "qpdf and poppler-utils are needed as peers";
  }
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("sizes.pdf");
  auto [context, error] = PDFContext::create(path, hxc::Size(200, 300), {});
  ASSERT_EQ(error, nullptr);
  context->beginPage(hxc::Size(0, 100));
  context->beginPage(hxc::Size(std::nan(""), 100));
  context->beginPage(hxc::Size(50, 60));
  ASSERT_EQ(context->finish(), nullptr);
  std::string const text = runCommand("pdfinfo -f 1 -l 3 " + quotedPath(path)).output;
  EXPECT_NE(text.find("Page    1 size:  200 x 300 pts"), std::string::npos) << text;
  EXPECT_NE(text.find("Page    2 size:  200 x 300 pts"), std::string::npos) << text;
  EXPECT_NE(text.find("Page    3 size:  50 x 60 pts"), std::string::npos) << text;
}

TEST(PDFContext, EmbedsAJPEGImageOnceWithItsBytesUnchanged) {
  hxc::test::TestHomeFolder home;
  std::vector<uint8_t> const jpeg = test::makeJPEG(16, 8);
  auto [image, decodeError] = Image::createWithData(test::dataOf(jpeg));
  ASSERT_EQ(decodeError, nullptr);
  // Through cairo, and on pages drawn directly.
  for (bool const direct : {false, true}) {
    std::string const path = home.path(direct ? "jpeg-direct.pdf" : "jpeg.pdf");
    auto context = createPDF(path);
    context->setDrawsPagesDirectly(direct);
    context->beginPage();
    context->drawImage(image, hxc::Rect(0, 0, 160, 80));
    context->drawImage(image, hxc::Rect(0, 100, 16, 8));
    EXPECT_FALSE(context->pageNeedsCairo());
    context->beginPage();
    context->drawImage(image, hxc::Rect(0, 0, 16, 8));
    ASSERT_EQ(context->finish(), nullptr);
    std::vector<std::vector<uint8_t>> const jpegStreams = test::qpdfRawStreamsWithFilter(path, "/DCTDecode");
    ASSERT_EQ(jpegStreams.size(), 1u) << direct;
    EXPECT_EQ(jpegStreams[0], jpeg);
    if (test::toolExists("pdfimages")) {
      std::string const list = runCommand("pdfimages -list " + quotedPath(path)).output;
      EXPECT_NE(list.find("jpeg"), std::string::npos) << list;
    }
  }
}

// ---- Pages drawn directly into our own writer ----

namespace {

// How often the text occurs in the page's lines as pdftotext reads them, spaces left out (the
// glyphs stand at spaced positions).
size_t occurrences(std::string const& path, int page, std::string const& text) {
  std::string all = runCommand("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                               quotedPath(path) + " -")
                        .output;
  all.erase(std::remove(all.begin(), all.end(), ' '), all.end());
  size_t count = 0;
  for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
    ++count;
  }
  return count;
}

void showText(GraphicsContext& context, std::string const& fontPath, std::string const& text, double x, double y) {
  std::vector<GlyphId> const glyphs = test::glyphsOf(fontPath, text);
  std::vector<hxc::Point> positions;
  for (size_t index = 0; index < glyphs.size(); ++index) {
    positions.emplace_back(x + 9.0 * double(index), y);
  }
  context.showGlyphsAtPositions(glyphs, positions);
}

bool hasKind(test::QPDFPageSeen const& page, char const* kind) {
  return std::find(page.resourceKinds.begin(), page.resourceKinds.end(), kind) != page.resourceKinds.end();
}

// The CFF table of an OpenType font with CFF outlines: a bare CFF font, which FreeType draws and
// our writer does not embed. Empty when the file has none.
std::string bareCFFOf(std::string const& openTypePath) {
  std::string const font = fileText(openTypePath);
  auto read = [&font](size_t at, int bytes) {
    uint32_t value = 0;
    for (int index = 0; index < bytes && at + size_t(index) < font.size(); ++index) {
      value = (value << 8) | static_cast<unsigned char>(font[at + size_t(index)]);
    }
    return value;
  };
  uint32_t const tables = read(4, 2);
  for (uint32_t table = 0; table < tables; ++table) {
    size_t const record = 12 + 16 * size_t(table);
    if (font.compare(record, 4, "CFF ") == 0) {
      uint32_t const offset = read(record + 8, 4);
      uint32_t const length = read(record + 12, 4);
      return offset + uint64_t(length) <= font.size() ? font.substr(offset, length) : std::string();
    }
  }
  return std::string();
}

} // namespace

// Direct pages drawn with the test font (DejaVu Sans).
class PDFContextDirect : public ::testing::Test {
protected:
  void SetUp() override {
    if (font.empty()) {
      GTEST_SKIP() << "DejaVu Sans is needed";
    }
    auto [made, error] = FontFace::createWithFile(font);
    ASSERT_EQ(error, nullptr);
    face = made;
  }

  std::string const font = test::testFontPath();
  std::shared_ptr<FontFace> face;
  hxc::test::TestHomeFolder home;
};

// A page of text, rules, clips and strokes is written by our writer alone: no cairo page, no
// qpdf pass (cairo's /Producer never appears), no transparency group.
TEST_F(PDFContextDirect, PagesWriteTextRulesClipsAndStrokesThemselves) {
  if (!peersInstalled()) {
    GTEST_SKIP() << "qpdf and poppler-utils are needed";
  }
  std::string const path = home.path("direct.pdf");
  auto context = createDirectPDF(path);
  for (int page = 0; page < 2; ++page) {
    context->beginPage(hxc::Size(300, 200));
    context->saveGState();
    context->setFillColour(hxc::Colour(1, 0, 0, 1));
    context->fillRect(hxc::Rect(10, 10, 100, 2));
    context->clipToRect(hxc::Rect(0, 0, 250, 150));
    EXPECT_EQ(context->clipBoundingBox(), hxc::Rect(0, 0, 250, 150));
    context->setStrokeColour(hxc::Colour(0, 0, 1, 1));
    double const dashes[] = {2, 1};
    context->setLineDash(0, dashes);
    context->strokeRect(hxc::Rect(20, 20, 30, 30));
    context->setFont(face);
    context->setFontSize(12);
    context->setFillColour(hxc::Colour(0, 0, 0, 0.0)); // shows nothing: no cairo needed
    showText(*context, font, "Hidden", 20, 100);
    context->setFillColour(hxc::Colour(0, 0, 0, 1));
    showText(*context, font, "Direct", 20, 100);
    context->restoreGState();
    EXPECT_FALSE(context->pageNeedsCairo());
    context->addDestination(hxc::String("here"), hxc::Point(20, 120));
    context->setDestinationLink(hxc::String("here"), hxc::Rect(20, 95, 50, 15));
    context->endPage();
  }
  ASSERT_EQ(context->finish(), nullptr);

  EXPECT_EQ(runCommand("qpdf --check " + quotedPath(path) + " >/dev/null 2>&1").exitCode, 0);
  EXPECT_EQ(occurrences(path, 1, "Direct"), 1u);
  EXPECT_EQ(occurrences(path, 1, "Hidden"), 0u);
  EXPECT_EQ(test::qpdfDocumentFacts(path).infoStrings.count("Producer"), 0u);
  std::vector<test::QPDFPageSeen> const pages = test::qpdfPagesOf(path);
  ASSERT_EQ(pages.size(), 2u);
  for (test::QPDFPageSeen const& page : pages) {
    EXPECT_EQ(page.resourceKinds, std::vector<std::string>{"Font"});
    EXPECT_FALSE(page.hasGroup);
    for (char const* op : {"10 10 m\n", "W n\n", "[2 1] 0 d\n", "BT\n", "TJ\n", "1 0 0 rg\n", "0 0 1 RG\n"}) {
      EXPECT_NE(page.contents.find(op), std::string::npos) << op << " in\n" << page.contents;
    }
  }
  auto const links = linksOf(path);
  ASSERT_EQ(links.size(), 2u);
  ASSERT_EQ(links[1].size(), 1u);
  EXPECT_EQ(links[1][0].dest, "here");
}

// Glyphs whose positions are not finite are left out of a direct page, in a run of their own and
// in one that joins the open text object at another origin; the others are shown.
TEST_F(PDFContextDirect, GlyphsAtPositionsThatAreNotFiniteAreLeftOut) {
  if (!peersInstalled()) {
    GTEST_SKIP() << "qpdf and poppler-utils are needed";
  }
  std::string const path = home.path("finite.pdf");
  auto context = createDirectPDF(path);
  context->beginPage(hxc::Size(300, 200));
  context->setFont(face);
  context->setFontSize(12);
  context->setFillColour(hxc::Colour(0, 0, 0, 1));
  double const nan = std::numeric_limits<double>::quiet_NaN();
  double const inf = std::numeric_limits<double>::infinity();
  std::vector<GlyphId> const glyphs = test::glyphsOf(font, "AxByCzD");
  ASSERT_EQ(glyphs.size(), 7u);
  std::vector<hxc::Point> const positions = {{0, 0},   {nan, 0}, {9, 0},   {18, inf},
                                             {18, 0},  {-inf, 0}, {27, 0}};
  // The first call opens the text object at (20, 100); the second joins it 40 points lower.
  context->translateCTM(20, 100);
  context->showGlyphsAtPositions(glyphs, positions);
  context->translateCTM(0, -40);
  context->showGlyphsAtPositions(glyphs, positions);
  EXPECT_FALSE(context->pageNeedsCairo());
  context->endPage();
  ASSERT_EQ(context->finish(), nullptr);

  EXPECT_EQ(runCommand("qpdf --check " + quotedPath(path) + " >/dev/null 2>&1").exitCode, 0);
  EXPECT_EQ(occurrences(path, 1, "ABCD"), 2u);
  std::string const text = runCommand("pdftotext -raw " + quotedPath(path) + " -").output;
  for (char const* left : {"x", "y", "z"}) {
    EXPECT_EQ(text.find(left), std::string::npos) << left << " in " << text;
  }
}

// What a direct page cannot write marks it for cairo; what it can, or what shows nothing, does not.
TEST_F(PDFContextDirect, PagesAskForCairoOnlyForWhatTheyCannotWrite) {
  auto [image, imageError] = Image::createWithData(test::dataOf(test::makeJPEG(4, 4)));
  ASSERT_EQ(imageError, nullptr);
  struct Case {
    char const* what;
    std::function<void(GraphicsContext&)> draw;
    bool needsCairo;
  };
  Case const cases[] = {
      {"a fill", [](GraphicsContext& c) { c.fillRect(hxc::Rect(0, 0, 5, 5)); }, false},
      {"a stroke", [](GraphicsContext& c) { c.strokeRect(hxc::Rect(0, 0, 5, 5)); }, false},
      {"a clip", [](GraphicsContext& c) { c.clipToRect(hxc::Rect(0, 0, 5, 5)); }, false},
      {"a transparent fill",
       [](GraphicsContext& c) {
         c.setFillColour(hxc::Colour(0, 0, 0, 0));
         c.fillRect(hxc::Rect(0, 0, 5, 5));
       },
       false},
      {"a fill at half alpha",
       [](GraphicsContext& c) {
         c.setAlpha(0.5);
         c.fillRect(hxc::Rect(0, 0, 5, 5));
       },
       false},
      {"a half-transparent stroke",
       [](GraphicsContext& c) {
         c.setStrokeColour(hxc::Colour(0, 0, 0, 0.5));
         c.strokeRect(hxc::Rect(0, 0, 5, 5));
       },
       false},
      {"a fill in another blend mode",
       [](GraphicsContext& c) {
         c.setBlendMode(BlendMode::multiply);
         c.fillRect(hxc::Rect(0, 0, 5, 5));
       },
       false},
      {"a gradient",
       [](GraphicsContext& c) {
         c.drawLinearGradient(Gradient::evenlySpaced({hxc::Colour(1, 0, 0, 1), hxc::Colour(0, 0, 1, 1)}),
                              hxc::Point(0, 0), hxc::Point(10, 0), 0);
       },
       false},
      {"a radial gradient at half alpha",
       [](GraphicsContext& c) {
         c.setAlpha(0.5);
         c.drawRadialGradient(Gradient::evenlySpaced({hxc::Colour(1, 0, 0, 1), hxc::Colour(0, 0, 1, 1)}),
                              hxc::Point(5, 5), 0, hxc::Point(5, 5), 5, kGradientDrawsAfterEndLocation);
       },
       false},
      {"a gradient through a translucent colour",
       [](GraphicsContext& c) {
         c.drawLinearGradient(Gradient::evenlySpaced({hxc::Colour(1, 0, 0, 1), hxc::Colour(0, 0, 1, 0.5)}),
                              hxc::Point(0, 0), hxc::Point(10, 0), 0);
       },
       true},
      {"a fill with a compositing operator",
       [](GraphicsContext& c) {
         c.setBlendMode(BlendMode::sourceIn);
         c.fillRect(hxc::Rect(0, 0, 5, 5));
       },
       true},
      {"an image", [&image](GraphicsContext& c) { c.drawImage(image, hxc::Rect(0, 0, 4, 4)); }, false},
      {"a transparency layer",
       [](GraphicsContext& c) {
         c.beginTransparencyLayer();
         c.endTransparencyLayer();
       },
       false},
      {"a soft mask",
       [](GraphicsContext& c) {
         c.beginSoftMask();
         c.endSoftMask();
       },
       false},
      {"a soft mask over another",
       [](GraphicsContext& c) {
         c.beginSoftMask();
         c.endSoftMask();
         c.beginSoftMask();
         c.endSoftMask();
       },
       true},
      {"text filled",
       [&](GraphicsContext& c) {
         c.setFont(face);
         c.setFontSize(10);
         showText(c, font, "a", 10, 10);
       },
       false},
      {"text stroked",
       [&](GraphicsContext& c) {
         c.setFont(face);
         c.setFontSize(10);
         c.setTextDrawingMode(TextDrawingMode::stroke);
         showText(c, font, "a", 10, 10);
       },
       true},
  };
  auto context = createDirectPDF(home.path("marks.pdf"));
  for (Case const& test : cases) {
    context->beginPage();
    test.draw(*context);
    EXPECT_EQ(context->pageNeedsCairo(), test.needsCairo) << test.what;
    if (context->pageNeedsCairo()) {
      context->restartPageWithCairo();
      test.draw(*context);
    }
    context->endPage();
  }
  EXPECT_EQ(context->finish(), nullptr);

  // A page that asked for cairo and was ended without being drawn again is a failure, not a
  // page quietly missing what it asked for.
  auto unfinished = createDirectPDF(home.path("unfinished.pdf"));
  unfinished->beginPage();
  unfinished->setBlendMode(BlendMode::sourceIn);
  unfinished->fillRect(hxc::Rect(0, 0, 5, 5));
  unfinished->endPage();
  auto const error = unfinished->finish();
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->message.getStdString().find("asked for what only cairo draws") != std::string::npos) << error->message;
  EXPECT_FALSE(std::filesystem::exists(home.path("unfinished.pdf")));
}

// An empty path clips everything away on a direct page, as it does through cairo.
TEST_F(PDFContextDirect, AnEmptyClipLeavesNothingToDraw) {
  if (!peersInstalled() || !test::toolExists("pdftoppm")) {
    GTEST_SKIP() << "qpdf and poppler-utils are needed";
  }
  std::string const path = home.path("clip.pdf");
  auto context = createDirectPDF(path);
  for (bool const emptyClip : {false, true}) {
    context->beginPage(hxc::Size(100, 100));
    if (emptyClip) {
      context->beginPath();
      context->clip();
    }
    context->fillRect(hxc::Rect(10, 10, 80, 80));
    context->endPage();
  }
  ASSERT_EQ(context->finish(), nullptr);
  for (int page : {1, 2}) {
    // A grey map of the page: its darkest byte after the header.
    std::string const map = runCommand("pdftoppm -r 18 -gray -f " + std::to_string(page) + " -l " +
                                      std::to_string(page) + " " + quotedPath(path))
                                .output;
    size_t header = 0;
    for (int line = 0; line < 3 && header != std::string::npos; ++line) {
      header = map.find('\n', header == 0 ? 0 : header + 1);
    }
    ASSERT_NE(header, std::string::npos) << page;
    unsigned char darkest = 255;
    for (size_t at = header + 1; at < map.size(); ++at) {
      darkest = std::min(darkest, static_cast<unsigned char>(map[at]));
    }
    EXPECT_EQ(darkest < 128, page == 1) << "page " << page << ", darkest " << int(darkest);
  }
}

// A page that asks for cairo half-way (a translucent gradient after text) is drawn again through cairo: it
// comes out as cairo drew it, once, with the links and destinations given after the second
// drawing; the direct pages around it stay ours.
TEST_F(PDFContextDirect, APageThatFallsBackMidwayComesOutAsCairoDrewItWithItsLinks) {
  if (!peersInstalled()) {
    GTEST_SKIP() << "qpdf and poppler-utils are needed";
  }
  std::string const path = home.path("mixed.pdf");
  auto context = createDirectPDF(path);
  auto drawPage = [&](std::string const& first, bool gradient) {
    context->setFont(face);
    context->setFontSize(12);
    showText(*context, font, first, 20, 150);
    if (gradient) {
      context->drawLinearGradient(Gradient::evenlySpaced({hxc::Colour(1, 0, 0, 1), hxc::Colour(0, 0, 1, 0.5)}),
                                  hxc::Point(0, 0), hxc::Point(100, 0), 0);
    }
    showText(*context, font, "After", 20, 100);
  };
  context->beginPage(hxc::Size(300, 200));
  drawPage("One", false);
  context->endPage();
  context->beginPage(hxc::Size(300, 200));
  drawPage("Two", true);
  ASSERT_TRUE(context->pageNeedsCairo());
  context->restartPageWithCairo();
  EXPECT_FALSE(context->pageNeedsCairo());
  EXPECT_EQ(context->pageSize(), hxc::Size(300, 200));
  drawPage("Two", true);
  context->addDestination(hxc::String("two"), hxc::Point(20, 160));
  context->setURLLink(hxc::String("https://example.com/two"), hxc::Rect(20, 95, 50, 15));
  context->endPage();
  context->beginPage(hxc::Size(300, 200));
  drawPage("Three", false);
  context->setDestinationLink(hxc::String("two"), hxc::Rect(20, 145, 50, 15));
  context->endPage();
  ASSERT_EQ(context->finish(), nullptr);

  EXPECT_EQ(runCommand("qpdf --check " + quotedPath(path) + " >/dev/null 2>&1").exitCode, 0);
  std::vector<test::QPDFPageSeen> const pages = test::qpdfPagesOf(path);
  ASSERT_EQ(pages.size(), 3u);
  for (int page : {1, 2, 3}) {
    EXPECT_EQ(occurrences(path, page, "After"), 1u) << "page " << page;
    EXPECT_EQ(pages[size_t(page - 1)].resourceKinds == std::vector<std::string>{"Font"}, page != 2) << page;
  }
  EXPECT_EQ(occurrences(path, 2, "Two"), 1u);
  EXPECT_TRUE(hasKind(pages[1], "Pattern") || hasKind(pages[1], "Shading")) << pages[1].contents;
  EXPECT_FALSE(pages[0].hasGroup);
  EXPECT_FALSE(pages[2].hasGroup);
  std::string const dests = runCommand("pdfinfo -dests " + quotedPath(path)).output;
  EXPECT_NE(dests.find("2 [ XYZ   20  160 null      ] \"two\""), std::string::npos) << dests;
  auto const links = linksOf(path);
  ASSERT_EQ(links.size(), 3u);
  EXPECT_TRUE(links[0].empty());
  ASSERT_EQ(links[1].size(), 1u);
  EXPECT_EQ(links[1][0].uri, "https://example.com/two");
  ASSERT_EQ(links[2].size(), 1u);
  EXPECT_EQ(links[2][0].dest, "two");
}

// A face our writer cannot embed (a bare CFF font) sends its page to cairo, which embeds it.
TEST(PDFContext, AFaceTheWriterCannotEmbedIsDrawnByCairo) {
  std::string const openType = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
  std::string const cff = std::ifstream(openType).good() ? bareCFFOf(openType) : std::string();
  if (!peersInstalled() || cff.empty()) {
    GTEST_SKIP() << "qpdf, poppler-utils and the URW fonts are needed";
  }
  hxc::test::TestHomeFolder home;
  std::string const fontPath = home.path("NimbusSans.cff");
  std::ofstream(fontPath, std::ios::binary) << cff;
  auto [face, faceError] = FontFace::createWithFile(fontPath);
  ASSERT_EQ(faceError, nullptr);
  std::string const path = home.path("cff.pdf");
  auto context = createDirectPDF(path);
  auto drawPage = [&]() {
    context->setFont(face);
    context->setFontSize(12);
    showText(*context, fontPath, "Bare", 20, 100);
  };
  context->beginPage(hxc::Size(300, 200));
  drawPage();
  ASSERT_TRUE(context->pageNeedsCairo());
  context->restartPageWithCairo();
  drawPage();
  context->endPage();
  ASSERT_EQ(context->finish(), nullptr);
  EXPECT_EQ(runCommand("qpdf --check " + quotedPath(path) + " >/dev/null 2>&1").exitCode, 0);
  EXPECT_EQ(occurrences(path, 1, "Bare"), 1u);
}

} // namespace hxt::coregraphics

namespace hxt::coregraphics {

namespace {

// The page rendered by pdftoppm at 36 pixels per inch: width, height and RGB bytes.
struct Rendered {
  int width = 0;
  int height = 0;
  std::string pixels;
};
Rendered rendered(std::string const& path, int page) {
  std::string const map = runCommand("pdftoppm -r 36 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                     " " + quotedPath(path))
                              .output;
  Rendered result;
  size_t at = 0;
  auto field = [&]() {
    while (at < map.size() && std::isspace(static_cast<unsigned char>(map[at]))) {
      ++at;
    }
    size_t const start = at;
    while (at < map.size() && !std::isspace(static_cast<unsigned char>(map[at]))) {
      ++at;
    }
    return map.substr(start, at - start);
  };
  if (field() != "P6") {
    return result;
  }
  result.width = std::atoi(field().c_str());
  result.height = std::atoi(field().c_str());
  (void)field(); // 255
  result.pixels = map.substr(std::min(at + 1, map.size()));
  return result;
}

// A picture of what TikZ pictures ask for beyond opaque paths: translucent fills, strokes and
// text, a blend mode, axial and radial shadings extended on one side only (one with a step
// between two stops at one place), an image, a transparency group and a soft mask.
void drawTranslucentScene(GraphicsContext& c, std::shared_ptr<FontFace> const& face, std::string const& font,
                          std::shared_ptr<Image const> const& image) {
  c.setFillColour(hxc::Colour(0, 0, 1, 1));
  c.fillRect(hxc::Rect(10, 10, 80, 80));
  c.setFillColour(hxc::Colour(1, 0, 0, 0.5));
  c.fillRect(hxc::Rect(50, 50, 80, 80));
  c.setStrokeColour(hxc::Colour(0, 0.5, 0, 0.6));
  c.setLineWidth(8);
  c.strokeRect(hxc::Rect(20, 120, 100, 60));
  c.saveGState();
  c.setBlendMode(BlendMode::multiply);
  c.setFillColour(hxc::Colour(1, 1, 0, 1));
  c.fillRect(hxc::Rect(0, 40, 140, 30));
  c.restoreGState();
  c.saveGState();
  c.clipToRect(hxc::Rect(150, 10, 140, 60));
  c.drawLinearGradient(Gradient({{0.0, hxc::Colour(1, 0, 0, 1)},
                                 {0.5, hxc::Colour(1, 1, 0, 1)},
                                 {0.5, hxc::Colour(0, 0, 1, 1)},
                                 {1.0, hxc::Colour(0, 1, 0, 1)}}),
                       hxc::Point(150, 0), hxc::Point(230, 0), kGradientDrawsAfterEndLocation);
  c.restoreGState();
  c.saveGState();
  c.clipToRect(hxc::Rect(150, 90, 140, 100));
  c.setAlpha(0.7);
  c.drawRadialGradient(Gradient::evenlySpaced({hxc::Colour(1, 1, 1, 1), hxc::Colour(0.5, 0, 0.5, 1)}),
                       hxc::Point(220, 140), 10, hxc::Point(220, 140), 40, kGradientDrawsBeforeStartLocation);
  c.restoreGState();
  c.drawImage(image, hxc::Rect(100, 150, 40, 30));
  // A group at half opacity: its squares overlap without showing each other through.
  c.saveGState();
  c.setAlpha(0.5);
  c.beginTransparencyLayer();
  c.setFillColour(hxc::Colour(1, 0, 0, 1));
  c.fillRect(hxc::Rect(160, 100, 40, 40));
  c.setFillColour(hxc::Colour(0, 0, 1, 1));
  c.fillRect(hxc::Rect(180, 120, 40, 40));
  c.endTransparencyLayer();
  c.restoreGState();
  // A fading: a shading from white to black as the soft mask of a fill.
  c.saveGState();
  c.beginSoftMask();
  c.drawLinearGradient(Gradient::evenlySpaced({hxc::Colour(1, 1, 1, 1), hxc::Colour(0, 0, 0, 1)}),
                       hxc::Point(230, 0), hxc::Point(290, 0), 0);
  c.endSoftMask();
  c.setFillColour(hxc::Colour(0, 0.6, 0, 1));
  c.fillRect(hxc::Rect(230, 20, 60, 60));
  c.restoreGState();
  c.setFont(face);
  c.setFontSize(24);
  c.setFillColour(hxc::Colour(0, 0, 0, 0.5));
  showText(c, font, "Glass", 20, 95);
}

// An image with translucent pixels, red above blue (upright, or the halves swap).
std::shared_ptr<Image const> translucentImage() {
  std::vector<uint8_t> pixels(size_t(8) * 8 * 4, 0);
  for (size_t at = 0; at < pixels.size(); at += 4) {
    bool const top = at < pixels.size() / 2;
    pixels[at] = top ? 255 : 0;
    pixels[at + 2] = top ? 0 : 255;
    pixels[at + 3] = (at / 4) % 8 < 4 ? 255 : 128;
  }
  return Image::createWithRGBA(8, 8, 32, pixels, false);
}

} // namespace

// Opacities, blend modes, shadings, images, groups and soft masks are written into a direct page, which looks
// as the page cairo draws of the same picture; its fonts are embedded once (before, such a page
// went to cairo, whose file brought its own subsets of the document's fonts). A graphics state
// or shading drawn on several pages is one object.
TEST_F(PDFContextDirect, TranslucencyAndShadingsAreWrittenDirectlyAndLookAsCairoDrawsThem) {
  if (!peersInstalled() || !test::toolExists("pdftoppm") || !test::toolExists("pdffonts")) {
    GTEST_SKIP() << "qpdf and poppler-utils are needed";
  }
  std::shared_ptr<Image const> const image = translucentImage();
  std::string const path = home.path("translucent.pdf");
  auto context = createDirectPDF(path);
  for (bool const direct : {true, true, false}) {
    context->setDrawsPagesDirectly(direct);
    context->beginPage(hxc::Size(300, 200));
    drawTranslucentScene(*context, face, font, image);
    EXPECT_FALSE(context->pageNeedsCairo());
    context->endPage();
  }
  ASSERT_EQ(context->finish(), nullptr);
  EXPECT_EQ(runCommand("qpdf --check " + quotedPath(path) + " >/dev/null 2>&1").exitCode, 0);
  std::vector<test::QPDFPageSeen> const pages = test::qpdfPagesOf(path);
  ASSERT_EQ(pages.size(), 3u);
  for (size_t page : {0u, 1u}) {
    EXPECT_TRUE(hasKind(pages[page], "ExtGState") && hasKind(pages[page], "Shading")) << pages[page].contents;
    EXPECT_FALSE(pages[page].hasGroup);
    EXPECT_EQ(occurrences(path, int(page + 1), "Glass"), 1u);
  }
  Rendered const ours = rendered(path, 1);
  Rendered const cairos = rendered(path, 3);
  ASSERT_EQ(ours.width, 150);
  ASSERT_EQ(ours.width, cairos.width);
  ASSERT_EQ(ours.height, cairos.height);
  ASSERT_EQ(ours.pixels.size(), cairos.pixels.size());
  ASSERT_EQ(ours.pixels.size(), size_t(ours.width * ours.height * 3));
  // Edges are smoothed alike or nearly: few pixels differ, and none by much inside the shapes.
  size_t differing = 0;
  for (size_t at = 0; at < ours.pixels.size(); at += 3) {
    int largest = 0;
    for (size_t channel = 0; channel < 3; ++channel) {
      largest = std::max(largest, std::abs(static_cast<unsigned char>(ours.pixels[at + channel]) -
                                           static_cast<unsigned char>(cairos.pixels[at + channel])));
    }
    differing += largest > 24 ? 1 : 0;
  }
  EXPECT_LT(differing, ours.pixels.size() / 3 / 50) << differing << " pixels differ";

  // The page drawn by cairo embeds the face again; the direct pages share one embedding.
  std::string const directOnly = home.path("translucent-direct.pdf");
  auto second = createDirectPDF(directOnly);
  for (int page = 0; page < 2; ++page) {
    second->beginPage(hxc::Size(300, 200));
    drawTranslucentScene(*second, face, font, image);
    second->endPage();
  }
  ASSERT_EQ(second->finish(), nullptr);
  std::string const fonts = runCommand("pdffonts " + quotedPath(directOnly)).output;
  EXPECT_EQ(std::count(fonts.begin(), fonts.end(), '\n'), 2 + 1) << fonts;
  // Six distinct graphics states (of the opacities set in turn and the blend mode, and the
  // opaque one the mask's drawing starts with) and three shadings, each written once for both
  // pages; a soft mask's state per page.
  std::string const unpacked = test::unpackedPDF(fileText(directOnly));
  auto count = [&unpacked](std::string const& text) {
    size_t found = 0;
    for (size_t at = unpacked.find(text); at != std::string::npos; at = unpacked.find(text, at + 1)) {
      ++found;
    }
    return found;
  };
  EXPECT_EQ(count("/Type /ExtGState"), 6u + 2u);
  EXPECT_EQ(count("/ShadingType 2"), 2u);
  EXPECT_EQ(count("/ShadingType 3"), 1u);
  EXPECT_EQ(count("/Subtype /Image"), 1u + 1u); // drawn on both pages; its soft mask
}

} // namespace hxt::coregraphics

namespace hxt::coregraphics {

// A graphic included several times is embedded once, even when each use opens its file anew,
// as the engine does: a PDF page (cairo wrote a form of the page per use) and a PNG image (an
// image per decoding). The file that draws each three times, from two openings, holds as many
// forms and images as the one that draws each once.
TEST(PDFContext, AGraphicDrawnOftenFromItsBytesReadAgainIsEmbeddedOnce) {
  if (!test::toolExists("qpdf")) {
    GTEST_SKIP() << "qpdf is needed";
  }
  hxc::test::TestHomeFolder home;
  std::vector<uint8_t> const pdf = test::makePDF(home.path(""), hxc::Size(50, 40), [](GraphicsContext& c) {
    c.setFillColour(hxc::Colour(0, 0.5, 0, 1));
    c.fillRect(hxc::Rect(5, 5, 40, 30));
  });
  ASSERT_FALSE(pdf.empty());
  std::vector<uint8_t> pixels(size_t(8) * 8 * 4, 255);
  for (size_t at = 0; at < pixels.size(); at += 12) {
    pixels[at] = 0;
  }
  std::string const pngPath = home.path("dots.png");
  ASSERT_EQ(Image::createWithRGBA(8, 8, 32, pixels, false)->writePNG(pngPath), nullptr);
  std::vector<uint8_t> const png = test::bytesOfFile(pngPath);
  auto write = [&](std::string const& path, int uses) {
    auto context = createPDF(path);
    context->beginPage(hxc::Size(300, 300));
    auto previous = PDFDocument::createWithData(test::dataOf(pdf)).first;
    for (int use = 0; use < uses; ++use) {
      // The second use shares the first one's opening; the third opens the bytes again.
      auto const document = use == 1 ? previous : PDFDocument::createWithData(test::dataOf(pdf)).first;
      ASSERT_NE(document, nullptr);
      previous = document;
      std::shared_ptr<PDFPage const> const page = document->page(1);
      ASSERT_NE(page, nullptr);
      context->saveGState();
      context->translateCTM(60.0 * use, 0);
      context->drawPDFPage(*page);
      context->restoreGState();
      auto [image, error] = Image::createWithData(test::dataOf(png));
      ASSERT_EQ(error, nullptr);
      context->drawImage(image, hxc::Rect(60.0 * use, 100, 40, 40));
    }
    ASSERT_EQ(context->finish(), nullptr);
  };
  std::string const once = home.path("once.pdf");
  std::string const thrice = home.path("thrice.pdf");
  write(once, 1);
  write(thrice, 3);
  auto count = [](std::string const& path, std::string const& text) {
    std::string const unpacked = test::unpackedPDF(fileText(path));
    size_t found = 0;
    for (size_t at = unpacked.find(text); at != std::string::npos; at = unpacked.find(text, at + 1)) {
      ++found;
    }
    return found;
  };
  EXPECT_GE(count(once, "/Subtype /Form"), 1u);
  EXPECT_EQ(count(thrice, "/Subtype /Form"), count(once, "/Subtype /Form"));
  EXPECT_EQ(count(once, "/Subtype /Image"), 1u);
  EXPECT_EQ(count(thrice, "/Subtype /Image"), 1u);
  EXPECT_EQ(runCommand("qpdf --check " + quotedPath(thrice) + " >/dev/null 2>&1").exitCode, 0);
}

} // namespace hxt::coregraphics

namespace hxt::coregraphics {

// Faces of one font file share one embedded font: the engine makes a face per size, from the
// file's bytes read again each time (before, each such face embedded a subset of its own: a
// fontspec document held DejaVu Serif four times).
TEST_F(PDFContextDirect, FacesOfOneFontFileShareOneEmbeddedFont) {
  if (!peersInstalled() || !test::toolExists("pdffonts")) {
    GTEST_SKIP() << "qpdf and poppler-utils are needed";
  }
  std::vector<uint8_t> const bytes = test::bytesOfFile(font);
  std::vector<std::shared_ptr<FontFace>> faces = {face};
  for (int copy = 0; copy < 2; ++copy) {
    faces.push_back(FontFace::createWithData(test::dataOf(bytes)).first);
  }
  faces.push_back(FontFace::createWithFile(font).first);
  std::string const path = home.path("faces.pdf");
  auto context = createDirectPDF(path);
  context->beginPage(hxc::Size(300, 200));
  double y = 20;
  for (std::shared_ptr<FontFace> const& each : faces) {
    ASSERT_NE(each, nullptr);
    context->setFont(each);
    context->setFontSize(y / 2);
    showText(*context, font, y < 50 ? "Same" : "File", 20, y);
    y += 40;
  }
  EXPECT_FALSE(context->pageNeedsCairo());
  context->endPage();
  ASSERT_EQ(context->finish(), nullptr);
  std::string const fonts = runCommand("pdffonts " + quotedPath(path)).output;
  EXPECT_EQ(std::count(fonts.begin(), fonts.end(), '\n'), 2 + 1) << fonts;
  EXPECT_EQ(occurrences(path, 1, "Same"), 1u);
  EXPECT_EQ(occurrences(path, 1, "File"), 3u);
  EXPECT_EQ(runCommand("qpdf --check " + quotedPath(path) + " >/dev/null 2>&1").exitCode, 0);
}

} // namespace hxt::coregraphics
