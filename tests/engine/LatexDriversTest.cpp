// Our drivers for LaTeX's graphics, colour, hyperref and PGF packages, tried as a user would:
// small documents under tests/engine/driver-documents typeset by the hxt-tex tool with the
// LaTeX format and by pdflatex, the two PDFs compared. Our drivers are picked by our own
// configuration files, so the documents name no driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/LogComparison.h"
#include "tests/engine/PageComparison.h"
#include "tests/tex/output/PDFPeerSupport.h"

namespace hxt::test {
namespace {

std::filesystem::path documentsFolder() {
  return hxc::test::testDataFolder().parent_path() / "engine" / "driver-documents";
}

std::filesystem::path latexDriversHxtTexTool() {
  return builtTool("hxt-tex");
}

bool havePeers() {
  return havePeer("pdflatex") && havePeer("pdftoppm") && havePeer("qpdf") && havePeer("pdftotext");
}

// A folder with the fixtures, and there the document typeset by us (as <job>.pdf) and by
// pdflatex (as <job>-pdflatex.pdf), each `runs` times.
class DriverRun {
public:
  DriverRun(hxc::test::TestHomeFolder& home, std::string const& job, int runs = 1) : job(job) {
    folder = home.path(job);
    std::filesystem::create_directories(folder);
    for (auto const& entry : std::filesystem::directory_iterator(documentsFolder())) {
      std::filesystem::copy_file(entry.path(), folder / entry.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    std::string const cd = "cd " + shellQuoted(folder.string()) + " && ";
    if (job == "graphics") {
      (void)runPeer(cd + "pdflatex -interaction=batchmode pages.tex </dev/null");
      (void)runPeer(cd + "pdftoppm -jpeg -r 5 -f 2 -l 2 -singlefile pages.pdf photo");
    }
    for (int run = 0; run < runs; ++run) {
      ours = runPeer(cd + shellQuoted(latexDriversHxtTexTool().string()) + "  --interaction nonstopmode --fmt latex.dgst " + job + ".tex </dev/null");
      (void)runPeer(cd + "pdflatex -interaction=batchmode -jobname " + job + "-pdflatex " + job +
                    ".tex </dev/null");
    }
  }
  std::filesystem::path pdf() const { return folder / (job + ".pdf"); }
  std::filesystem::path peerPdf() const { return folder / (job + "-pdflatex.pdf"); }
  std::string log() const { return readWholeFile(folder / (job + ".log")); }

  std::string job;
  std::filesystem::path folder;
  PeerRun ours;
};

// A clean run: the tool succeeded, LaTeX reported no error, the engine no internal error (a
// special it did not understand), and qpdf finds the file sound.
void expectClean(DriverRun const& run) {
  EXPECT_EQ(run.ours.status, 0) << run.ours.output;
  std::string const log = run.log();
  EXPECT_EQ(log.find("\n! "), std::string::npos) << log;
  EXPECT_EQ(log.find("internalError"), std::string::npos) << log;
  PeerRun const check = runPeer("qpdf --check " + shellQuoted(run.pdf().string()));
  EXPECT_EQ(check.status, 0) << check.output;
}

// The share of pixels of the page whose colour differs clearly between the two renderings
// (anti-aliasing and the two programs' glyph rasters differ by a little at the edges).
double differingShare(std::filesystem::path const& oursPdf, std::filesystem::path const& peerPdf, int page) {
  std::filesystem::path const folder = oursPdf.parent_path();
  PixelMap const ours = renderPage(oursPdf.string(), page, (folder / "ours").string());
  PixelMap const peer = renderPage(peerPdf.string(), page, (folder / "peer").string());
  if (ours.width == 0 || ours.width != peer.width || ours.height != peer.height) {
    ADD_FAILURE() << "pages of different sizes: " << ours.width << "x" << ours.height << " and "
                  << peer.width << "x" << peer.height;
    return 1.0;
  }
  long differing = 0;
  for (int y = 0; y < ours.height; ++y) {
    for (int x = 0; x < ours.width; ++x) {
      PixelMap::RGB const a = ours.at(x, y);
      PixelMap::RGB const b = peer.at(x, y);
      if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 96) {
        ++differing;
      }
    }
  }
  return double(differing) / (double(ours.width) * double(ours.height));
}

double differingShare(DriverRun const& run) { return differingShare(run.pdf(), run.peerPdf(), 1); }

// The bounding box (x1, y1, x2, y2) of the pixels of page 1 that `is` accepts; all -1 when none.
template <typename Predicate>
std::vector<int> pixelBox(PixelMap const& map, Predicate is) {
  std::vector<int> box{-1, -1, -1, -1};
  for (int y = 0; y < map.height; ++y) {
    for (int x = 0; x < map.width; ++x) {
      if (is(map.at(x, y))) {
        if (box[0] < 0) {
          box = {x, y, x, y};
        }
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
      }
    }
  }
  return box;
}

// Images of every kind, sized, turned, trimmed and clipped, and text and boxes in colours of
// every model: placed and coloured as pdflatex does, on a page of LaTeX's paper size.
TEST(LatexDrivers, GraphicsAndColoursAsPdflatex) {
  if (!havePeers()) {
    GTEST_SKIP() << "pdflatex, poppler-utils or qpdf missing";
  }
  hxc::test::TestHomeFolder home;
  DriverRun const run(home, "graphics");
  expectClean(run);
  EXPECT_NE(runPeer("pdfinfo " + shellQuoted(run.pdf().string())).output.find("612 x 792"), std::string::npos);
  EXPECT_LT(differingShare(run), 0.002);

  // The red images and the green one in the same places as pdflatex's, to a pixel or two.
  PixelMap const ours = renderPage(run.pdf().string(), 1, (run.folder / "ours").string());
  PixelMap const peer = renderPage(run.peerPdf().string(), 1, (run.folder / "peer").string());
  auto const green = [](PixelMap::RGB c) { return c.g > 140 && c.g < 180 && c.r < 40 && c.b < 40; };
  auto const yellowish = [](PixelMap::RGB c) { return c.r > 240 && c.g > 240 && c.b > 80 && c.b < 125; };
  for (auto const& [name, box] :
       std::map<std::string, std::pair<std::vector<int>, std::vector<int>>>{
           {"green image", {pixelBox(ours, green), pixelBox(peer, green)}},
           {"PDF pages", {pixelBox(ours, yellowish), pixelBox(peer, yellowish)}}}) {
    ASSERT_GE(box.first[0], 0) << name;
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(box.first[i], box.second[i], 2) << name << " coordinate " << i;
    }
  }

  // The page colour: set on the first page, and in force on the second.
  std::filesystem::copy_file(run.folder / "pages.tex", run.folder / "pagecolour.tex");
  PeerRun const pages = runPeer("cd " + shellQuoted(run.folder.string()) + " && " +
                                shellQuoted(latexDriversHxtTexTool().string()) + "  --interaction nonstopmode --fmt latex.dgst pagecolour.tex </dev/null");
  EXPECT_EQ(pages.status, 0) << pages.output;
  for (int page : {1, 2}) {
    EXPECT_LT(differingShare(run.folder / "pagecolour.pdf", run.folder / "pages.pdf", page), 0.002) << page;
  }
}

// A document written for pdflatex names its driver to graphicx, xcolor and hyperref: ours
// stand in for it (the engine has no pdfTeX primitives for pdflatex's drivers), and an image
// found in the distribution's folders is measured and drawn as one beside the document.
TEST(LatexDrivers, PdflatexDriverOptionsUseOurs) {
  if (!havePeers()) {
    GTEST_SKIP() << "pdflatex, poppler-utils or qpdf missing";
  }
  hxc::test::TestHomeFolder home;
  DriverRun const run(home, "pdftex-options", 2);
  expectClean(run);
  std::string const log = run.log();
  EXPECT_NE(log.find("Driver file: hxtex.def"), std::string::npos) << log;
  EXPECT_NE(log.find("Driver: hhxtex"), std::string::npos) << log;
  EXPECT_EQ(linkAnnotations(qpdfObjects(run.pdf().string())).size(),
            linkAnnotations(qpdfObjects(run.peerPdf().string())).size());
  EXPECT_LT(differingShare(run), 0.002);
}

// A page that the PDF lacks is the document's error, said where the image is included.
TEST(LatexDrivers, MissingPdfPageIsAnError) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("missing");
  std::filesystem::create_directories(folder);
  if (!havePeer("pdflatex")) {
    GTEST_SKIP() << "pdflatex missing";
  }
  std::filesystem::copy_file(documentsFolder() / "pages.tex", folder / "pages.tex");
  std::string const cd = "cd " + shellQuoted(folder.string()) + " && ";
  (void)runPeer(cd + "pdflatex -interaction=batchmode pages.tex </dev/null");
  {
    std::ofstream(folder / "doc.tex") << "\\documentclass{article}\\usepackage{graphicx}\\begin{document}\n"
                                         "\\includegraphics[page=3]{pages.pdf}\n\\end{document}\n";
  }
  PeerRun const run = runPeer(cd + shellQuoted(latexDriversHxtTexTool().string()) + "  --interaction nonstopmode --fmt latex.dgst doc.tex </dev/null");
  EXPECT_EQ(run.status, 1) << run.output;
  std::string const log = readWholeFile(folder / "doc.log");
  EXPECT_NE(log.find("Page 3 of `pages.pdf' does not exist"), std::string::npos) << log;
}

// hyperref's links: every internal link goes to a destination of the file, the URLs are
// those of the document, and the link areas lie where pdflatex's do.
TEST(LatexDrivers, HyperrefLinksAsPdflatex) {
  if (!havePeers()) {
    GTEST_SKIP() << "pdflatex, poppler-utils or qpdf missing";
  }
  hxc::test::TestHomeFolder home;
  DriverRun const run(home, "links", 2);
  expectClean(run);
  std::vector<LinkAnnotation> const ours = linkAnnotations(qpdfObjects(run.pdf().string()));
  std::vector<LinkAnnotation> const peer = linkAnnotations(qpdfObjects(run.peerPdf().string()));
  ASSERT_EQ(ours.size(), peer.size());
  ASSERT_EQ(ours.size(), 7u); // two contents lines, \ref, \url, \href, \ref, \cite

  // The objects unpacked from their object streams, where the names of destinations are.
  std::string const pdfText =
      hxc::test::commandOutput("qpdf --qdf --object-streams=disable '" + run.pdf().string() + "' - 2>/dev/null", true);
  for (size_t i = 0; i < ours.size(); ++i) {
    LinkAnnotation const& a = ours[i];
    LinkAnnotation const& b = peer[i];
    EXPECT_EQ(a.page, b.page) << i;
    EXPECT_EQ(a.uri, b.uri) << i;
    EXPECT_EQ(a.destination.empty(), b.destination.empty()) << i;
    // The same words: the areas agree across within a point or two; upright, ours reaches from
    // the line's depth to its height, so it holds the middle of pdflatex's.
    EXPECT_NEAR(a.x1, b.x1, 2.0) << i;
    EXPECT_NEAR(a.x2, b.x2, 2.0) << i;
    double const middle = (b.y1 + b.y2) / 2;
    EXPECT_LT(a.y1, middle) << i;
    EXPECT_GT(a.y2, middle) << i;
    if (!a.destination.empty()) {
      EXPECT_NE(pdfText.find("(" + a.destination + ")"), std::string::npos) << a.destination;
    }
  }
  EXPECT_EQ(ours[2].destination, "section.2");
  EXPECT_EQ(ours[3].uri, "https://example.com/a_b");
  EXPECT_EQ(ours[4].uri, "http://zendri.example/");
  EXPECT_EQ(ours[6].destination, "cite.k");
}

// Guards a link broken across lines getting one area on its first line from its start's x to
// its end's, and links dropped as "junk" for a space, "<>" or braces in their URL: each line of
// a broken link has an area of its own, from the link's start (or the line's left edge) to the
// line's right edge (or the link's end), as pdflatex's; the URLs are kept as written.
TEST(LatexDrivers, BrokenLinksAndUnusualURLsAsPdflatex) {
  if (!havePeers()) {
    GTEST_SKIP() << "pdflatex, poppler-utils or qpdf missing";
  }
  hxc::test::TestHomeFolder home;
  DriverRun const run(home, "broken-links");
  expectClean(run);
  // Per URL, its areas from the top of the page down.
  auto byUri = [](std::vector<LinkAnnotation> links) {
    std::stable_sort(links.begin(), links.end(), [](LinkAnnotation const& a, LinkAnnotation const& b) {
      return a.uri != b.uri ? a.uri < b.uri : a.y2 > b.y2;
    });
    return links;
  };
  std::vector<LinkAnnotation> const ours = byUri(linkAnnotations(qpdfObjects(run.pdf().string())));
  std::vector<LinkAnnotation> const peer = byUri(linkAnnotations(qpdfObjects(run.peerPdf().string())));
  ASSERT_EQ(peer.size(), 9u); // three on one line, the DOI and one link on two, one on three
  ASSERT_EQ(ours.size(), peer.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    LinkAnnotation const& a = ours[i];
    LinkAnnotation const& b = peer[i];
    SCOPED_TRACE(b.uri + " area " + std::to_string(i));
    EXPECT_EQ(a.uri, b.uri);
    EXPECT_NEAR(a.x1, b.x1, 2.0);
    EXPECT_NEAR(a.x2, b.x2, 2.0);
    double const middle = (b.y1 + b.y2) / 2;
    EXPECT_LT(a.y1, middle);
    EXPECT_GT(a.y2, middle);
  }
}

// The borders a PDF viewer draws around hyperref's links: each link's border width, colour and
// highlighting as pdflatex gives them, and the borders drawn in their colours where pdflatex's are.
TEST(LatexDrivers, LinkBordersAsPdflatex) {
  if (!havePeers()) {
    GTEST_SKIP() << "pdflatex, poppler-utils or qpdf missing";
  }
  hxc::test::TestHomeFolder home;
  DriverRun const run(home, "link-borders", 2);
  expectClean(run);
  std::vector<LinkAnnotation> const ours = linkAnnotations(qpdfObjects(run.pdf().string()));
  std::vector<LinkAnnotation> const peer = linkAnnotations(qpdfObjects(run.peerPdf().string()));
  ASSERT_EQ(ours.size(), peer.size());
  ASSERT_EQ(ours.size(), 4u); // \ref, \url, \cite, then \ref with the document's border
  for (size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(ours[i].border, peer[i].border) << i;
    EXPECT_EQ(ours[i].colour, peer[i].colour) << i;
    EXPECT_EQ(ours[i].highlight, peer[i].highlight) << i;
  }
  EXPECT_EQ(ours[0].border, "0 0 1");
  EXPECT_EQ(ours[0].colour, "1 0 0");
  EXPECT_EQ(ours[3].border, "0 0 2");
  EXPECT_EQ(ours[3].colour, "0 0 1");
  // The borders as drawn: each colour's pixels lie where pdflatex's do, across within two pixels;
  // upright within four, since our link areas reach from a line's depth to its height where
  // pdflatex's take the line box's (less deep in a line without descenders).
  std::filesystem::path const folder = run.folder;
  PixelMap const ourPage = renderPage(run.pdf().string(), 1, (folder / "ours").string());
  PixelMap const peerPage = renderPage(run.peerPdf().string(), 1, (folder / "peer").string());
  struct Colour {
    char const* name;
    bool (*is)(PixelMap::RGB const&);
  };
  for (Colour const& colour : {
           Colour{"red", [](PixelMap::RGB const& p) { return p.r > 200 && p.g < 80 && p.b < 80; }},
           Colour{"green", [](PixelMap::RGB const& p) { return p.g > 200 && p.r < 80 && p.b < 80; }},
           Colour{"cyan", [](PixelMap::RGB const& p) { return p.g > 200 && p.b > 200 && p.r < 80; }},
           Colour{"blue", [](PixelMap::RGB const& p) { return p.b > 200 && p.r < 80 && p.g < 80; }},
       }) {
    std::vector<int> const a = pixelBox(ourPage, colour.is);
    std::vector<int> const b = pixelBox(peerPage, colour.is);
    ASSERT_GE(b[0], 0) << colour.name << " is not drawn by pdflatex";
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_NEAR(a[k], b[k], k % 2 == 0 ? 2 : 4) << colour.name << " " << k;
    }
  }
}

// pdflscape finds our driver: the landscape page is turned for the viewer as pdflatex turns it,
// and drawn alike, turned.
TEST(LatexDrivers, LandscapePagesAsPdflatex) {
  if (!havePeers()) {
    GTEST_SKIP() << "pdflatex, poppler-utils or qpdf missing";
  }
  hxc::test::TestHomeFolder home;
  DriverRun const run(home, "landscape");
  expectClean(run);
  auto rotations = [](std::filesystem::path const& pdf) {
    std::string turns;
    for (nlohmann::json const& page : pageObjects(qpdfObjects(pdf.string()))) {
      turns += std::to_string(page.value("/Rotate", 0)) + " ";
    }
    return turns;
  };
  EXPECT_EQ(rotations(run.pdf()), "0 90 0 ");
  EXPECT_EQ(rotations(run.pdf()), rotations(run.peerPdf()));
  EXPECT_LT(differingShare(run.pdf(), run.peerPdf(), 2), 0.002);
}

// spotcolor's colours: we draw each in its CMYK alternate, tinted, and say so once per colour;
// the tinted background and the full-tint rule and text stand where pdflatex draws them.
TEST(LatexDrivers, SpotColoursAsTheirAlternatesWithAWarning) {
  if (!havePeers()) {
    GTEST_SKIP() << "pdflatex, poppler-utils or qpdf missing";
  }
  hxc::test::TestHomeFolder home;
  DriverRun const run(home, "spot-colours");
  expectClean(run);
  std::string const log = run.log();
  std::size_t const warning = log.find("Spot colour `PANTONE3005PC' is drawn in its CMYK alternate");
  EXPECT_NE(warning, std::string::npos) << log;
  EXPECT_EQ(log.find("Spot colour `PANTONE3005PC'", warning + 1), std::string::npos) << log;
  std::filesystem::path const folder = run.folder;
  PixelMap const ourPage = renderPage(run.pdf().string(), 1, (folder / "ours").string());
  PixelMap const peerPage = renderPage(run.peerPdf().string(), 1, (folder / "peer").string());
  // The light tint and the full tint, told apart by how much blue outweighs red.
  auto light = [](PixelMap::RGB const& p) { return p.b - p.r > 20 && p.b - p.r < 120; };
  auto full = [](PixelMap::RGB const& p) { return p.b - p.r >= 120; };
  for (bool const isFull : {false, true}) {
    std::vector<int> const a = isFull ? pixelBox(ourPage, full) : pixelBox(ourPage, light);
    std::vector<int> const b = isFull ? pixelBox(peerPage, full) : pixelBox(peerPage, light);
    ASSERT_GE(b[0], 0) << (isFull ? "full" : "light") << " tint not drawn by pdflatex";
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_NEAR(a[k], b[k], 2) << (isFull ? "full" : "light") << " " << k;
    }
  }
}

// The positions of remembered pictures that a run keeps in the .aux file, in scaled points.
std::map<std::string, std::pair<long, long>> pictureMarks(std::filesystem::path const& aux) {
  std::map<std::string, std::pair<long, long>> marks;
  std::regex const mark(R"re(\\pgfsyspdfmark ?\{([^}]*)\}\{(-?[0-9]+)\}\{(-?[0-9]+)\})re");
  std::string const text = readWholeFile(aux);
  for (std::sregex_iterator it(text.begin(), text.end(), mark), end; it != end; ++it) {
    marks[(*it)[1]] = {std::stol((*it)[2]), std::stol((*it)[3])};
  }
  return marks;
}

// A TikZ picture drawn through our PGF driver looks as pdflatex draws it; the remembered
// pictures are where pdflatex finds them, so the arrow between them is drawn alike.
TEST(LatexDrivers, TikzPictureAsPdflatex) {
  if (!havePeers()) {
    GTEST_SKIP() << "pdflatex, poppler-utils or qpdf missing";
  }
  hxc::test::TestHomeFolder home;
  DriverRun const run(home, "tikz", 2);
  expectClean(run);
  auto const ourMarks = pictureMarks(run.folder / "tikz.aux");
  auto const peerMarks = pictureMarks(run.folder / "tikz-pdflatex.aux");
  ASSERT_EQ(ourMarks.size(), 2u);
  ASSERT_EQ(ourMarks.size(), peerMarks.size());
  for (auto const& [name, point] : ourMarks) {
    ASSERT_EQ(peerMarks.count(name), 1u) << name;
    EXPECT_NEAR(point.first, peerMarks.at(name).first, 2) << name;
    EXPECT_NEAR(point.second, peerMarks.at(name).second, 2) << name;
  }
  EXPECT_NE(run.log().find("Driver file for pgf: pgfsys-hxtex.def"), std::string::npos);
  EXPECT_LT(differingShare(run), 0.002);
  // Something is drawn: red, blue and green areas.
  PixelMap const ours = renderPage(run.pdf().string(), 1, (run.folder / "ours").string());
  EXPECT_GE(pixelBox(ours, [](PixelMap::RGB c) { return c.r > 200 && c.g < 60 && c.b < 60; })[0], 0);
  EXPECT_GE(pixelBox(ours, [](PixelMap::RGB c) { return c.b > 200 && c.r < 60 && c.g < 60; })[0], 0);
  EXPECT_GE(pixelBox(ours, [](PixelMap::RGB c) { return c.g > 100 && c.r < 60 && c.b < 60; })[0], 0);
}

// Images larger than 1638.4 pt, on a poster page: each drawn where pdflatex draws it and as
// large as the box TeX reserved for it (the document writes it to the log), without an error.
// pdflatex's driver draws a picture of a few pixels a little larger than its box, by up to four
// parts in a thousand: the 4 x 3 one is compared with pdflatex's with that leeway.
TEST(LatexDrivers, PosterSizedImagesAsPdflatex) {
  if (!havePeers()) {
    GTEST_SKIP() << "pdflatex, poppler-utils or qpdf missing";
  }
  hxc::test::TestHomeFolder home;
  DriverRun const run(home, "poster");
  expectClean(run);
  std::vector<ImagePlacement> const ours = imagePlacements(run.pdf().string());
  std::vector<ImagePlacement> const theirs = imagePlacements(run.peerPdf().string());
  std::vector<std::pair<double, double>> boxes; // in PDF points
  std::string const log = run.log();
  std::regex const box(R"(\[box ([0-9.]+)pt, ([0-9.]+)pt\])");
  for (std::sregex_iterator it(log.begin(), log.end(), box), end; it != end; ++it) {
    boxes.emplace_back(std::stod((*it)[1]) * 72 / 72.27, std::stod((*it)[2]) * 72 / 72.27);
  }
  ASSERT_EQ(boxes.size(), 2u) << log;
  ASSERT_EQ(ours.size(), 2u);
  ASSERT_EQ(theirs.size(), 2u);
  EXPECT_NEAR(boxes[0].first, 80 * 72 / 2.54, 0.01);
  EXPECT_NEAR(boxes[1].second, 3000, 0.01);
  double const leeway[] = {0.004, 0.00001};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    double const width = ours[i].x2 - ours[i].x1;
    double const height = ours[i].y2 - ours[i].y1;
    EXPECT_EQ(ours[i].page, int(i) + 1);
    EXPECT_EQ(theirs[i].page, int(i) + 1);
    EXPECT_NEAR(width, boxes[i].first, 0.02);
    EXPECT_NEAR(height, boxes[i].second, 0.02);
    EXPECT_NEAR(ours[i].x1, theirs[i].x1, 0.02);
    EXPECT_NEAR(ours[i].y1, theirs[i].y1, 0.02);
    EXPECT_NEAR(width, theirs[i].x2 - theirs[i].x1, width * leeway[i] + 0.02);
    EXPECT_NEAR(height, theirs[i].y2 - theirs[i].y1, height * leeway[i] + 0.02);
  }
}

} // namespace
} // namespace hxt::test
