// The whole road from a node document to a PDF file, checked with the peers a user's PDF meets:
// a three-page document built by hand (three page sizes; cmr10 through its Type 1 surrogate and
// Latin Modern words; a rule; PNG, JPEG and rotated PDF images; a PGF picture with a dash, a
// gradient, a clip and transparency; a named destination; an internal and a URL link) is written
// with hxt::CGPDFNodeOutput, then read back with qpdf, pdfinfo, pdftotext, pdffonts, pdfimages
// and pdftoppm. Page 1 is kept as a PNG beside the test program (its path is printed).
#include <gtest/gtest.h>

#include <jpeglib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <tuple>

#include "platform/coregraphics/BitmapContext.h"
#include "tests/tex/output/PDFPeerSupport.h"
#include "tests/tex/output/PDFTestPages.h"
#include "tex/nodes/ImageNode.h"
#include "tex/nodes/PictureNode.h"
#include "tex/nodes/RuleNode.h"
#include "tex/output/CGPDFNodeOutput.h"
#include "tex/pgf/PGFPicture.h"

namespace hxt {
namespace {

using test::PixelMap;
using test::PlacedFont;

// ---- Images made here ----

std::shared_ptr<hxc::Data> dataOf(std::string const& bytes) {
  // The length is passed along with the bytes, so zero bytes inside an image or PDF do not cut the
  // data short.
  return std::make_shared<hxc::Data>(reinterpret_cast<uint8_t const*>(bytes.data()), bytes.size());
}

// Opened as binary and read through stream buffer iterators, which skip no white space, so the
// bytes arrive exactly as stored. A file that cannot be opened gives an empty string.
std::string pdfOutputDocumentFileBytes(std::filesystem::path const& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// 4 × 4 pixels: red top-left, green top-right, blue bottom-left, black bottom-right quadrants.
std::string quadrantPNG(std::filesystem::path const& folder) {
  auto [bitmap, error] = coregraphics::BitmapContext::create(hxc::Size(4, 4));
  EXPECT_EQ(error, nullptr);
  // The bitmap's y runs upward, so the squares with y 2 are the top row of the finished image. Two
  // different colours on each side make a flipped or turned image show up in the page 2 test.
  struct Quadrant {
    double x, y;
    hxc::Colour colour;
  } const quadrants[] = {{0, 2, hxc::Colour(1, 0, 0)}, {2, 2, hxc::Colour(0, 1, 0)},
                         {0, 0, hxc::Colour(0, 0, 1)}, {2, 0, hxc::Colour(0, 0, 0)}};
  for (Quadrant const& quadrant : quadrants) {
    bitmap->setFillColour(quadrant.colour);
    bitmap->fillRect(hxc::Rect(quadrant.x, quadrant.y, 2, 2));
  }
  // The bitmap writes PNG to a path, whereas the image node takes bytes, so the picture goes
  // through a file in the given folder and is read back.
  std::filesystem::path const path = folder / "quadrants.png";
  EXPECT_EQ(bitmap->writePNG(path.string()), nullptr);
  return pdfOutputDocumentFileBytes(path);
}

// A 16 × 16 JPEG of one colour.
std::string solidJPEG(unsigned char red, unsigned char green, unsigned char blue) {
  jpeg_compress_struct compressor;
  jpeg_error_mgr errors;
  // libjpeg needs its error handler in place before the compressor is created, because creation
  // itself may already report an error. The standard handler ends the program on a fatal one.
  compressor.err = jpeg_std_error(&errors);
  jpeg_create_compress(&compressor);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer and size 0 makes the library allocate the output itself and
  // enlarge it as needed. The pointer may change until compression is finished, and freeing the
  // final buffer is left to the caller.
  jpeg_mem_dest(&compressor, &buffer, &size);
  compressor.image_width = 16;
  compressor.image_height = 16;
  compressor.input_components = 3;
  compressor.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that must be set first. The quality comes
  // after them, since the defaults would otherwise overwrite it.
  jpeg_set_defaults(&compressor);
  jpeg_set_quality(&compressor, 95, TRUE);
  jpeg_start_compress(&compressor, TRUE);
  std::vector<unsigned char> row;
  for (int i = 0; i < 16; ++i) {
    row.insert(row.end(), {red, green, blue});
  }
  // The library advances next_scanline with every row written, which ends the loop after 16 rows.
  // The same row is handed in each time, which makes the image one colour.
  while (compressor.next_scanline < compressor.image_height) {
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&compressor, rows, 1);
  }
  // Finishing writes out what is still buffered and sets the final pointer and size, so the bytes
  // are copied after it and the buffer is freed after the copy.
  jpeg_finish_compress(&compressor);
  jpeg_destroy_compress(&compressor);
  std::string bytes(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

// A one-page PDF of 100 × 50 points shown turned by 90 degrees: red upper half, blue lower half
// in its own space, so red is on the right once turned as a viewer turns it.
std::string rotatedPDF() {
  std::string const content = "1 0 0 rg 0 25 100 25 re f 0 0 1 rg 0 0 100 25 re f\n";
  // An object's number is its index plus one, and references such as "2 0 R" rely on that.
  // Reordering the list means changing the references too.
  std::vector<std::string> const objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] /Rotate 90 /Contents 4 0 R /Resources << >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // The cross-reference table holds byte positions from the start of the file, so each one is
    // taken just before its object is appended.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t const xref = pdf.size();
  // The table counts one entry more than there are objects, since number 0 is the head of the free
  // list: four objects give "0 5".
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t const offset : offsets) {
    char line[24];
    // Every table entry must be exactly 20 bytes long, because readers find an entry by
    // multiplying: ten digits, a space, five digits, a space, the letter n, a space and the line
    // end. The array of 24 leaves room for the closing zero.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// The size is the drawn size in points, whatever the image's own pixels are, and the rectangle
// spans that whole size. The result of safeInit is dropped, so an image that fails to load is
// noticed by the tests that look at page 2.
std::shared_ptr<ImageNode> imageNode(std::string const& bytes, char const* extension, hxc::Size size) {
  auto image = std::make_shared<ImageNode>();
  (void)image->safeInit(dataOf(bytes), size, hxc::String(extension), hxc::Rect(0, 0, size.width, size.height), 0);
  return image;
}

// ---- The PGF picture ----

PGFPath rectanglePath(double x, double y, double width, double height) {
  PGFPath path;
  path.moveTo(hxc::Point(x, y));
  path.lineTo(hxc::Point(x + width, y));
  path.lineTo(hxc::Point(x + width, y + height));
  path.lineTo(hxc::Point(x, y + height));
  path.closeSubpath();
  return path;
}

// In the picture's coordinates (y up from the picture's origin): a dashed blue frame
// (0, 0)-(120, 60); a red-to-blue horizontal shading over (10, 10)-(110, 50) clipped to its left
// half (10, 10)-(60, 50); a green square (130, 0)-(190, 60) in a transparency group at alpha 0.5.
std::shared_ptr<PGFPicture> samplePicture() {
  using Kind = PGFPictureCommandKind;
  auto picture = std::make_shared<PGFPicture>();
  hxc::Colour const none;
  picture->addCommand(PGFPictureCommand::ofKind(Kind::BeginPicture));

  // Each of the three figures stands between its own save and restore. Otherwise the dash would
  // carry over to later strokes, the clip would cut off the green square, and the shading's shift
  // would move it.
  picture->addCommand(PGFPictureCommand::ofKind(Kind::SaveState));
  picture->addCommand(PGFPictureCommand::makeLineWidth(2.0));
  picture->addCommand(PGFPictureCommand::makeLineDash({6.0, 4.0}, 0.0));
  // The first three flags choose fill, stroke and clip, in that order, as the three calls in this
  // picture show. With dashes of 6 and gaps of 4, the 120 long lower edge repeats its pattern
  // twelve times.
  picture->addCommand(PGFPictureCommand::makeFillStrokeClip(rectanglePath(0, 0, 120, 60), false, true, false,
                                                            false, none, hxc::Colour(0, 0, 1)));
  picture->addCommand(PGFPictureCommand::ofKind(Kind::RestoreState));

  picture->addCommand(PGFPictureCommand::ofKind(Kind::SaveState));
  // The clip is set before the shift below, so its rectangle is given in the picture's own
  // coordinates. It must also precede the shading, since a clip acts on what is drawn after it.
  picture->addCommand(PGFPictureCommand::makeFillStrokeClip(rectanglePath(10, 10, 50, 40), false, false, true,
                                                            false, none, none));
  // A shading covers x from -width to 0: moved right by its width plus the left margin.
  picture->addCommand(PGFPictureCommand::makeTransform(Transform::createTranslation(110, 10)));
  // The shading is 100 × 40 and spans x from -100 to 0 in its own space, so the shift by (110, 10)
  // puts it over x 10 to 110 and y 10 to 50. Red and blue are mixed in equal parts at x 60, just
  // where the clip ends.
  picture->addCommand(PGFPictureCommand::makeGradient(
      {PGFColourStop(0, hxc::Colour(1, 0, 0)), PGFColourStop(1, hxc::Colour(0, 0, 1))}, hxc::Size(100, 40),
      GradientType::Horizontal));
  picture->addCommand(PGFPictureCommand::ofKind(Kind::RestoreState));

  picture->addCommand(PGFPictureCommand::ofKind(Kind::SaveState));
  // The alpha is set before the group begins, so it applies to the group as a whole. Over white,
  // pure green then comes out near (128, 255, 128), which the page 1 test looks for.
  picture->addCommand(PGFPictureCommand::makeAlpha(0.5));
  picture->addCommand(PGFPictureCommand::makeBeginTransparency(false, false));
  picture->addCommand(PGFPictureCommand::makeFillStrokeClip(rectanglePath(130, 0, 60, 60), true, false, false,
                                                            false, hxc::Colour(0, 1, 0), none));
  picture->addCommand(PGFPictureCommand::ofKind(Kind::EndTransparency));
  picture->addCommand(PGFPictureCommand::ofKind(Kind::RestoreState));

  picture->addCommand(PGFPictureCommand::ofKind(Kind::EndPicture));
  return picture;
}

// ---- The document ----

// What the pages were built with, to compare the file against.
struct PlacedWord {
  // Pages are counted from 1, as the command-line tools count them, so tables such as kPageSizes
  // are read at page - 1.
  int page;
  std::string text;
  // In points from the page's top-left corner with y going down, the frame in which pdftotext also
  // gives its boxes, so no flip is needed to compare them.
  double x, baseline, width;
  double pointSize;
  std::string fontName; // the PostScript name the file's font carries
};

struct PlacedLink {
  size_t word; // index in the placed words
  int page;
  // Kept in the page's own frame with y going down. The link test turns it over before comparing
  // it with the annotation, which counts y from the bottom.
  hxc::Rect pageRect;
  std::string target;
  bool isURL;
};

// The page's y runs down while the picture's runs up from this origin, so a point y inside the
// picture lies at kPictureY - y on the page.
constexpr double kPictureX = 300, kPictureY = 450;     // the picture's origin on page 1
constexpr double kPNGX = 100, kPNGY = 100;             // top-left corners on page 2
constexpr double kJPEGX = 250, kJPEGY = 100;
constexpr double kRotatedX = 400, kRotatedY = 100;
hxc::Point const kDestination(72, 72);                 // page 2
char const* const kDestinationName = "chapter.two";
// The query and the fragment are there on purpose for the comparison: the link test wants the
// whole text back unchanged.
char const* const kURL = "https://example.org/zendri?page=1#top";

// The three sizes differ in width and height, so a page written with its neighbour's size is
// noticed. The first is not a whole number of points, which shows in the rendered page's 842 rows.
hxc::Size const kPageSizes[] = {hxc::Size(595.276, 841.89), hxc::Size(612, 792), hxc::Size(500, 400)};

// The document is written once for the whole suite and then only read by the tests, which can
// therefore run in any order. What was placed is noted in words and links while the pages are
// built, and the tests compare the peers' findings with those notes.
class PDFOutputDocument : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // These programs are needed by most of the suite, so without them nothing is written.
    // pdfimages is left out since one test uses it, and that test skips itself.
    if (!test::havePeer("qpdf") || !test::havePeer("pdfinfo") || !test::havePeer("pdftotext") ||
        !test::havePeer("pdftoppm") || !test::havePeer("pdffonts")) {
      skipReason = "qpdf or poppler-utils are not installed";
      return;
    }
    fonts = new test::PDFTestFonts();
    cmr10 = fonts->font("cmr10", 10, OutputFontNamespace::TeX);
    latinModern = fonts->font("LMRoman10-Regular", 12, OutputFontNamespace::Native);
    if (!fonts->haveCmr10 || !cmr10.representation || !latinModern.representation) {
      skipReason = "cmr10.pfb (texlive) or Latin Modern (fonts-lmodern) is missing";
      return;
    }
    pdfPath = (fonts->tree.root / "three-pages.pdf").string();
    writeDocument();
  }

  // The placed fonts are emptied before the object they came from is deleted, so they let go of
  // their font objects first. This also runs after a skipped set-up, where fonts may still be
  // null; deleting null does nothing.
  static void TearDownTestSuite() {
    cmr10 = PlacedFont();
    latinModern = PlacedFont();
    delete fonts;
    fonts = nullptr;
    words.clear();
    links.clear();
  }

  // The suite set-up can only leave a note of why it stopped; the skipping happens here, before
  // each test body. A failed write fails the test at this point instead of letting the peers
  // complain about a damaged or absent file.
  void SetUp() override {
    if (!skipReason.empty()) {
      GTEST_SKIP() << skipReason;
    }
    ASSERT_EQ(writeError, nullptr) << writeError;
  }

  // Puts the characters on the page and notes the same position and measured width for the tests.
  // The text is narrowed one code at a time into a std::string, which is right for ASCII words;
  // anything beyond would not match what pdftotext prints.
  static void addTeXWord(PageNode& page, int pageNumber, std::u32string const& text, double x, double y) {
    auto [nodes, width] = test::texCharacters(cmr10, text, hxc::Colour::black());
    page.addNode(test::placedAt(x, y, nodes));
    words.push_back(PlacedWord{pageNumber, std::string(text.begin(), text.end()), x, y, width, cmr10.pointSize, "CMR10"});
  }

  // Works like addTeXWord, but the whole text becomes a single word node in the OpenType font, so
  // both kinds of text node pass through the output. The ASCII limit holds here too.
  static void addNativeWord(PageNode& page, int pageNumber, std::u32string const& text, double x, double y) {
    auto [word, width] = test::nativeWord(latinModern, text, hxc::Colour::black());
    page.addNode(test::placedAt(x, y, {word}));
    words.push_back(PlacedWord{pageNumber, std::string(text.begin(), text.end()), x, y, width,
                               latinModern.pointSize, "LMRoman10-Regular"});
  }

  // A link over the last word placed, a little larger than any font's ascent and descent.
  static void linkLastWord(PageNode& page, std::string const& target, bool isURL) {
    // Needs at least one word already placed, and the link belongs to whichever came last, so it
    // must be called right after the word it is meant for.
    PlacedWord const& word = words.back();
    // For "Zendri" at baseline 150 and size 10 this gives y from 138 to 154: 12 points above the
    // baseline, 4 below it, and 2 points to spare on either side.
    hxc::Rect const area(word.x - 2, word.baseline - 1.2 * word.pointSize, word.width + 4, 1.6 * word.pointSize);
    page.addGotoRect(GotoRect{area, hxc::String(target), isURL ? GotoRectType::GotoHref : GotoRectType::GotoDestination});
    links.push_back(PlacedLink{words.size() - 1, word.page, area, target, isURL});
  }

  static std::shared_ptr<PageNode> firstPage() {
    auto page = std::make_shared<PageNode>();
    page->setPageSize(kPageSizes[0]);
    addTeXWord(*page, 1, U"Zendri", 100, 150);
    // The target is defined on page 2, which is added later, so this also covers a link to a
    // destination the output has not yet seen.
    linkLastWord(*page, kDestinationName, false);
    addNativeWord(*page, 1, U"Typesetting", 100, 200);
    linkLastWord(*page, kURL, true);
    // A rule 200 × 0.8 under the second line, its bottom-left corner at (100, 210.8).
    page->addNode(test::placedAt(100, 210.8, {std::make_shared<RuleNode>(200, 0.8, hxc::Colour::black())}));
    auto picture = std::make_shared<PictureNode>();
    (void)picture->safeInit(samplePicture());
    page->addNode(test::placedAt(kPictureX, kPictureY, {picture}));
    return page;
  }

  static std::shared_ptr<PageNode> secondPage() {
    auto page = std::make_shared<PageNode>();
    page->setPageSize(kPageSizes[1]);
    // The name must be the one that the link on page 1 uses, or that link would have nowhere to
    // lead.
    page->addDestination(NamedDestination{kDestination, hxc::String(kDestinationName)});
    addTeXWord(*page, 2, U"Images", 100, 80);
    // Images are drawn upward from their origin: the origin is each image's bottom-left corner.
    page->addNode(test::placedAt(kPNGX, kPNGY + 80, {imageNode(quadrantPNG(fonts->tree.root), "png", hxc::Size(80, 80))}));
    page->addNode(test::placedAt(kJPEGX, kJPEGY + 60, {imageNode(solidJPEG(255, 128, 0), "jpg", hxc::Size(60, 60))}));
    // The source page is 100 × 50 but turned by 90 degrees, so it is 50 wide and 100 high when
    // shown. The size given here follows the turned shape and keeps the proportions.
    page->addNode(test::placedAt(kRotatedX, kRotatedY + 100, {imageNode(rotatedPDF(), "pdf", hxc::Size(50, 100))}));
    return page;
  }

  static std::shared_ptr<PageNode> thirdPage() {
    auto page = std::make_shared<PageNode>();
    page->setPageSize(kPageSizes[2]);
    // Both fonts come back on the last page, each now used on two pages with different letters, so
    // the embedded fonts must serve the whole document and not a single page.
    addNativeWord(*page, 3, U"Closing", 60, 120);
    addTeXWord(*page, 3, U"words", 160, 120);
    return page;
  }

  static void writeDocument() {
    CGPDFNodeOutput output;
    Metadata metadata{
        hxc::String("Three pages"), hxc::String("H. Author"), hxc::String("PDF output"), {}};
    writeError = output.init(fonts->set, pdfPath, metadata);
    if (writeError) {
      return;
    }
    // The elements of a braced list are evaluated from left to right, so the pages are built in
    // order and words and links fill up in page order. The link test depends on this, as it pairs
    // links and annotations by index.
    for (auto const& page : {firstPage(), secondPage(), thirdPage()}) {
      output.addPage(page);
    }
    // The file is complete only after this call, so nothing may read it earlier. Its result
    // replaces the one from init and is what SetUp checks.
    writeError = output.writeToDiskAndCleanup();
    keepArtifacts();
  }

  // Page 1 as a PNG beside the test program, for a person to look at.
  static void keepArtifacts() {
    // The link under /proc leads to the running test program, so the results land beside it
    // whatever the working directory is.
    std::filesystem::path const folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    std::string const prefix = (folder / "PDFOutputDocument-page1").string();
    // With -singlefile, pdftoppm adds just ".png" to the prefix and no page number; the path
    // printed below relies on that.
    test::PeerRun const run = test::runPeer("pdftoppm -png -r 100 -singlefile -f 1 -l 1 " + test::shellQuoted(pdfPath) +
                                            " " + test::shellQuoted(prefix));
    // Overwriting must be asked for, since copy_file otherwise reports an error when an earlier
    // run has left its file there.
    std::filesystem::copy_file(pdfPath, folder / "PDFOutputDocument.pdf",
                               std::filesystem::copy_options::overwrite_existing);
    std::printf("PDFOutputDocument: page 1 rendered to %s.png (pdftoppm status %d)\n", prefix.c_str(), run.status);
  }

  // The output name contains the page number, so rendering one page does not overwrite another.
  static PixelMap render(int page) {
    return test::renderPage(pdfPath, page, (fonts->tree.root / ("page" + std::to_string(page))).string());
  }

  // Empty means the suite may run. These members are static because the suite's set-up fills them
  // before any test object exists.
  static inline std::string skipReason;
  static inline test::PDFTestFonts* fonts = nullptr;
  static inline PlacedFont cmr10;
  static inline PlacedFont latinModern;
  static inline std::string pdfPath;
  static inline std::shared_ptr<hxc::BaseError<>> writeError;
  static inline std::vector<PlacedWord> words;
  static inline std::vector<PlacedLink> links;
};

TEST_F(PDFOutputDocument, QpdfFindsTheFileSound) {
  // The text is searched as well as the status, so a warning fails the test even if the exit
  // status alone would let it pass.
  test::PeerRun const run = test::runPeer("qpdf --check " + test::shellQuoted(pdfPath));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("WARNING"), std::string::npos) << run.output;
}

TEST_F(PDFOutputDocument, PdfinfoShowsThreePagesTheirSizesAndTheInformation) {
  // With a page range, pdfinfo prints a numbered size line for each page; without one it gives a
  // single unnumbered size, which the pattern further down would not match.
  test::PeerRun const run = test::runPeer("pdfinfo -f 1 -l 3 " + test::shellQuoted(pdfPath));
  ASSERT_EQ(run.status, 0) << run.output;
  // Finds a name at the start of a line and returns the rest of that line. A field that is absent
  // gives "<missing>", so the comparison fails with a readable value and does not stop the
  // remaining checks.
  auto field = [&](std::string const& name) {
    std::smatch match;
    std::regex const line("(^|\n)" + name + ":\\s*([^\n]*)");
    return std::regex_search(run.output, match, line) ? match[2].str() : std::string("<missing>");
  };
  EXPECT_EQ(field("Pages"), "3");
  EXPECT_EQ(field("Title"), "Three pages");
  EXPECT_EQ(field("Author"), "H. Author");
  EXPECT_EQ(field("Subject"), "PDF output");
  EXPECT_EQ(field("Creator"), CGPDFNodeOutput::creatorText().getStdString());
  for (int page = 1; page <= 3; ++page) {
    std::smatch match;
    std::regex const line("Page\\s+" + std::to_string(page) + " size:\\s+([0-9.]+) x ([0-9.]+) pts");
    ASSERT_TRUE(std::regex_search(run.output, match, line)) << run.output;
    EXPECT_NEAR(std::stod(match[1]), kPageSizes[page - 1].width, 0.001) << "page " << page;
    EXPECT_NEAR(std::stod(match[2]), kPageSizes[page - 1].height, 0.001) << "page " << page;
  }
}

TEST_F(PDFOutputDocument, NamedDestinationSitsAtItsPointInPDFCoordinates) {
  test::PeerRun const run = test::runPeer("pdfinfo -dests " + test::shellQuoted(pdfPath));
  ASSERT_EQ(run.status, 0) << run.output;
  std::smatch match;
  // Captures the page number, x and y of the line that ends with the quoted name. Whatever stands
  // between y and the closing bracket, such as a zoom, is passed over.
  std::regex const line(R"(\s*(\d+)\s+\[\s*XYZ\s+([-0-9.]+)\s+([-0-9.]+)\s+[^\]]*\]\s+"chapter\.two")");
  ASSERT_TRUE(std::regex_search(run.output, match, line)) << run.output;
  EXPECT_EQ(match[1].str(), "2");
  // (x, page height - y) on the 612 × 792 page.
  EXPECT_NEAR(std::stod(match[2]), kDestination.x, 0.5);
  // The point lies 72 below the top of the page, so the file must have y = 792 - 72 = 720.
  EXPECT_NEAR(std::stod(match[3]), 792 - kDestination.y, 0.5);
}

TEST_F(PDFOutputDocument, WordsStandWhereTheNodesPutThem) {
  std::vector<test::TextWord> const found = test::textWords(pdfPath);
  std::map<std::string, nlohmann::json> const objects = test::qpdfObjects(pdfPath);
  // pdftotext's box reaches from the baseline up by the font's ascent and down by its descent
  // (from the font descriptor, per 1000 units of the size): the baseline is read back from it.
  auto descriptorOf = [&](std::string const& name) {
    // The name is searched for inside /FontName and not compared whole, because an embedded subset
    // carries a tag in front of its font name. If nothing matches, a null value comes back, which
    // the is_object check at the caller catches.
    for (auto const& [key, value] : objects) {
      if (value.is_object() && value.value("/Type", "") == "/FontDescriptor" &&
          value.value("/FontName", "").find(name) != std::string::npos) {
        return value;
      }
    }
    return nlohmann::json();
  };
  for (PlacedWord const& word : words) {
    // Taking the first match on the page is enough because the words placed in the document all
    // differ.
    auto const match = std::find_if(found.begin(), found.end(), [&](test::TextWord const& candidate) {
      return candidate.page == word.page && candidate.text == word.text;
    });
    ASSERT_NE(match, found.end()) << "pdftotext does not find \"" << word.text << "\" on page " << word.page;
    EXPECT_NEAR(match->xMin, word.x, 0.5) << word.text;
    EXPECT_NEAR(match->xMax, word.x + word.width, 0.5) << word.text;
    nlohmann::json const descriptor = descriptorOf(word.fontName);
    ASSERT_TRUE(descriptor.is_object()) << "no font descriptor for " << word.fontName;
    // The ascent may be stored as a reference to another object, so it is resolved before being
    // read as a number. With an ascent of 700 and a size of 10, the baseline lies 700 / 1000 × 10
    // = 7 points below the top of the box.
    double const ascent = test::resolved(objects, descriptor["/Ascent"]).get<double>() / 1000.0;
    EXPECT_NEAR(match->yMin + ascent * word.pointSize, word.baseline, 0.5) << word.text;
  }
}

TEST_F(PDFOutputDocument, LinkAreasEncloseTheirTextAsTheViewerPlacesThem) {
  std::vector<test::LinkAnnotation> const annotations = test::linkAnnotations(test::qpdfObjects(pdfPath));
  std::vector<test::TextWord> const found = test::textWords(pdfPath);
  // An ASSERT, because the loop reads both lists at the same index and would run past the end if
  // the file had fewer annotations.
  ASSERT_EQ(annotations.size(), links.size());
  for (size_t i = 0; i < links.size(); ++i) {
    PlacedLink const& link = links[i];
    test::LinkAnnotation const& annotation = annotations[i];
    EXPECT_EQ(annotation.page, link.page);
    // A link carries its target in one of two places: the URI for a web address, the destination
    // name for a jump inside the document.
    EXPECT_EQ(link.isURL ? annotation.uri : annotation.destination, link.target);
    // The viewer's conversion of the same rectangle.
    double const height = kPageSizes[link.page - 1].height;
    // The lower edge in PDF coordinates is the page height minus the rectangle's bottom. For
    // "Zendri" that is 841.89 - (138 + 16) = 687.89, and the upper edge is 703.89.
    hxc::Rect const expected(link.pageRect.origin.x, height - (link.pageRect.origin.y + link.pageRect.size.height),
                             link.pageRect.size.width, link.pageRect.size.height);
    // cairo writes link areas widened to whole points.
    EXPECT_TRUE(annotation.x1 <= expected.minx() && annotation.x1 > expected.minx() - 1) << annotation.x1;
    // For that same link the file may say 687 for 687.89 and 704 for 703.89. Each edge may move
    // outward by less than one point and never inward, so the area can't shrink away from its
    // text.
    EXPECT_TRUE(annotation.y1 <= expected.miny() && annotation.y1 > expected.miny() - 1) << annotation.y1;
    EXPECT_TRUE(annotation.x2 >= expected.maxx() && annotation.x2 < expected.maxx() + 1) << annotation.x2;
    EXPECT_TRUE(annotation.y2 >= expected.maxy() && annotation.y2 < expected.maxy() + 1) << annotation.y2;
    // The word under the link, as pdftotext finds it, in PDF coordinates.
    PlacedWord const& word = words[link.word];
    auto const text = std::find_if(found.begin(), found.end(), [&](test::TextWord const& candidate) {
      return candidate.page == word.page && candidate.text == word.text;
    });
    ASSERT_NE(text, found.end()) << word.text;
    EXPECT_LE(annotation.x1, text->xMin);
    EXPECT_GE(annotation.x2, text->xMax);
    // yMax is the lower edge of the word, since pdftotext counts from the top of the page.
    // Subtracted from the height it becomes the smaller y, and so belongs with the annotation's
    // lower edge.
    EXPECT_LE(annotation.y1, height - text->yMax) << word.text;
    EXPECT_GE(annotation.y2, height - text->yMin) << word.text;
  }
}

TEST_F(PDFOutputDocument, PdffontsListsBothFontsEmbedded) {
  test::PeerRun const run = test::runPeer("pdffonts " + test::shellQuoted(pdfPath));
  ASSERT_EQ(run.status, 0) << run.output;
  for (char const* name : {"CMR10", "LMRoman10-Regular"}) {
    // The optional run of characters before the name lets a subset tag through. The three yes/no
    // columns are embedded, subset and Unicode map, followed by the object's two numbers. Group 1
    // is the line start, so group 2 is the embedded column.
    std::regex const line(std::string("(^|\n)\\S*") + name + R"(\s+.*\s(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(run.output, match, line)) << name << " missing from:\n" << run.output;
    EXPECT_EQ(match[2].str(), "yes") << name << " is not embedded";
  }
}

TEST_F(PDFOutputDocument, BitmapsAreEmbeddedAsImagesAndTheJPEGUnchanged) {
  if (!test::havePeer("pdfimages")) {
    GTEST_SKIP() << "pdfimages is not installed";
  }
  test::PeerRun const run = test::runPeer("pdfimages -list " + test::shellQuoted(pdfPath));
  ASSERT_EQ(run.status, 0) << run.output;
  // The leading line break ties the 2 to the page column, so a 2 elsewhere in a row is not taken
  // for the page. The type must be "image", which leaves out rows for masks. The groups are width,
  // height and encoding.
  std::regex const image(R"(\n\s*2\s+\d+\s+image\s+(\d+)\s+(\d+)\s+\S+\s+\d+\s+\d+\s+(\S+))");
  // Page 2's images: (encoding, width, height).
  std::vector<std::tuple<std::string, int, int>> images;
  for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), image); it != std::sregex_iterator(); ++it) {
    images.emplace_back((*it)[3], std::stoi((*it)[1]), std::stoi((*it)[2]));
  }
  // Looks for one wanted entry anywhere in the list, so neither the order of the images nor
  // further ones, such as any that come from the placed PDF, matter.
  auto has = [&](std::tuple<std::string, int, int> const& wanted) {
    return std::find(images.begin(), images.end(), wanted) != images.end();
  };
  // The JPEG's own bytes (DCT), the PNG as pixels.
  EXPECT_TRUE(has({"jpeg", 16, 16})) << run.output;
  // Still 4 × 4, although it is drawn 80 points wide: the pixels are stored as they are and the
  // enlarging is left to the viewer.
  EXPECT_TRUE(has({"image", 4, 4})) << run.output;
}

// Each channel is judged on its own, so the tolerance is the largest allowed difference in any one
// of them and not a sum.
bool near(PixelMap::RGB pixel, int red, int green, int blue, int tolerance) {
  return std::abs(pixel.r - red) <= tolerance && std::abs(pixel.g - green) <= tolerance &&
         std::abs(pixel.b - blue) <= tolerance;
}

std::string describe(PixelMap::RGB pixel) {
  return "(" + std::to_string(pixel.r) + ", " + std::to_string(pixel.g) + ", " + std::to_string(pixel.b) + ")";
}

TEST_F(PDFOutputDocument, ImagesShowUprightWhereTheNodesPutThem) {
  PixelMap const page = render(2);
  // The page is 612 points wide, so this width means one pixel per point. The probes below use
  // page coordinates directly as pixel positions, and at another resolution they would hit the
  // wrong places.
  ASSERT_EQ(page.width, 612);
  // The PNG's quadrants; the JPEG's colour; the PDF page turned so that its upper half is right.
  struct Probe {
    // The PNG probes sit in the middle of its four 40-point quadrants, away from the edges where
    // colours may blend. The JPEG gets a wider tolerance because its compression changes colours
    // slightly. The last probe lies 10 points above the turned PDF page and must be white, so that
    // page may not spill over its top.
    double x, y;
    int r, g, b, tolerance;
  } const probes[] = {
      {kPNGX + 20, kPNGY + 20, 255, 0, 0, 8},      {kPNGX + 60, kPNGY + 20, 0, 255, 0, 8},
      {kPNGX + 20, kPNGY + 60, 0, 0, 255, 8},      {kPNGX + 60, kPNGY + 60, 0, 0, 0, 8},
      {kJPEGX + 30, kJPEGY + 30, 255, 128, 0, 12}, {kRotatedX + 12, kRotatedY + 50, 0, 0, 255, 8},
      {kRotatedX + 38, kRotatedY + 50, 255, 0, 0, 8}, {kRotatedX + 25, kRotatedY - 10, 255, 255, 255, 2},
  };
  for (Probe const& probe : probes) {
    PixelMap::RGB const pixel = page.at(int(probe.x), int(probe.y));
    EXPECT_TRUE(near(pixel, probe.r, probe.g, probe.b, probe.tolerance))
        << "at (" << probe.x << ", " << probe.y << "): " << describe(pixel);
  }
}

TEST_F(PDFOutputDocument, RuleAndPictureShowWhereTheNodesPutThem) {
  PixelMap const page = render(1);
  // 841.89 points rounded up to whole pixels, again at one pixel per point.
  ASSERT_EQ(page.height, 842);
  // The rule covers x 100 to 300 and y 210 to 210.8, going up from its origin.
  for (int x : {101, 200, 298}) {
    // The rule fills 0.8 of pixel row 210, so by coverage alone it comes out near 51 and not fully
    // black; the limit of 100 allows for this smoothing.
    EXPECT_LT(page.at(x, 210).r, 100) << "rule missing at x " << x << ": " << describe(page.at(x, 210));
  }
  // Two points outside the rule, one just below it and one just past its right end, must stay
  // white, so a rule that is too thick or too long fails as well.
  EXPECT_TRUE(near(page.at(200, 212), 255, 255, 255, 2)) << describe(page.at(200, 212));
  EXPECT_TRUE(near(page.at(302, 210), 255, 255, 255, 2)) << describe(page.at(302, 210));
  // Takes picture coordinates and turns y over around the picture's origin: (15, 30) is read at
  // pixel (315, 420).
  auto at = [&](double x, double y) { return page.at(int(kPictureX + x), int(kPictureY - y)); };
  // The shading runs red to blue from x 10 to 110 and is clipped at x 60.
  PixelMap::RGB const left = at(15, 30), middle = at(55, 30), clipped = at(90, 30);
  // At x 15 the shading has gone 5 of its 100 units, so red is about 242 and blue about 13. At x
  // 55 it has gone 45 units, giving about 140 and 115. The point at x 90 lies inside the shading
  // but beyond the clip.
  EXPECT_GT(left.r, 200) << describe(left);
  EXPECT_LT(left.b, 40) << describe(left);
  EXPECT_LT(middle.r, left.r) << describe(middle);
  EXPECT_GT(middle.b, left.b) << describe(middle);
  EXPECT_TRUE(near(clipped, 255, 255, 255, 2)) << "the clip let the shading through: " << describe(clipped);
  // Green at half strength over white.
  PixelMap::RGB const group = at(160, 30);
  EXPECT_TRUE(near(group, 128, 255, 128, 20)) << describe(group);
  // The frame's lower edge alternates between dash and gap.
  int dash = 0, gap = 0;
  // The corners are left out, since the frame's upright sides would colour the pixels there. Of
  // the 112 columns, about six in ten fall on a dash and four in ten on a gap, some 67 and 45. The
  // limits of 40 and 25 leave room for blended pixels at the dash ends, which count as neither.
  for (int x = 4; x < 116; ++x) {
    // The line is 2 wide and centred on y 0, so it covers y from -1 to 1. The height 0.5 falls in
    // pixel row 449, which lies wholly inside the stroke.
    PixelMap::RGB const pixel = at(x, 0.5);
    dash += pixel.b > 180 && pixel.r < 120 ? 1 : 0;
    gap += near(pixel, 255, 255, 255, 10) ? 1 : 0;
  }
  EXPECT_GT(dash, 40);
  EXPECT_GT(gap, 25);
}

} // namespace
} // namespace hxt
