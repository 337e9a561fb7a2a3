// Tests of hxt::coregraphics::PDFContext: the written file checked with qpdf, pdfinfo and
// pdftotext as peers, and read back with libqpdf for what the peers do not print (link
// rectangles and targets, embedded image streams).
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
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

} // namespace

TEST(PDFContext, WritesPagesSizesInfoTextDestinationsAndLinks) {
  if (!peersInstalled()) {
    GTEST_SKIP() << "qpdf and poppler-utils are needed as peers";
  }
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("out.pdf");
  PDFDocumentInfo const info{hxc::String("Title é"), hxc::String("An Author"),
                             hxc::String("A Subject"), hxc::String("tex, pdf"),
                             hxc::String("ZendriTeX test")};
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
  std::string const infoText = runCommand("pdfinfo -f 1 -l 2 " + quotedPath(path)).output;
  for (char const* line : {"Title:           Title é", "Author:          An Author",
                           "Subject:         A Subject", "Keywords:        tex, pdf",
                           "Creator:         ZendriTeX test", "Pages:           2",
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

// A failure must never look like success nor damage the file it would have replaced.
TEST(PDFContext, FailedFinishReportsAnErrorAndLeavesTheExistingFileUntouched) {
  hxc::test::TestHomeFolder home;
  std::string const folder = home.path("out");
  std::filesystem::create_directories(folder);
  std::string const path = folder + "/paper.pdf";
  std::ofstream(path) << "the previous version";
  auto context = createPDF(path);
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
  std::string const path = home.path("jpeg.pdf");
  auto context = createPDF(path);
  context->beginPage();
  context->drawImage(image, hxc::Rect(0, 0, 160, 80));
  context->drawImage(image, hxc::Rect(0, 100, 16, 8));
  context->beginPage();
  context->drawImage(image, hxc::Rect(0, 0, 16, 8));
  ASSERT_EQ(context->finish(), nullptr);
  std::vector<std::vector<uint8_t>> const jpegStreams = test::qpdfRawStreamsWithFilter(path, "/DCTDecode");
  ASSERT_EQ(jpegStreams.size(), 1u);
  EXPECT_EQ(jpegStreams[0], jpeg);
}

} // namespace hxt::coregraphics
