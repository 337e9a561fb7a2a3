// Included pictures of every kind users meet (PNG in each colour type and depth, with a palette,
// transparency, alpha, interlacing or gamma; JPEG in grey, RGB and CMYK, baseline and
// progressive, with JFIF and Exif resolutions, an Exif orientation, a run of APP1 markers),
// typeset by the hxt-tex tool with the LaTeX format and by pdflatex from one document, the two
// PDFs compared as pdfimages, qpdf and pdftoppm see them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/LogComparison.h"
#include "tests/engine/PageComparison.h"
#include "tests/platform/coregraphics/PictureFixtures.h"
#include "tests/tex/output/PDFPeerSupport.h"

namespace hxt::test {
namespace {

namespace fixtures = hxt::coregraphics::test;

constexpr uint32_t kWidth = 24;
constexpr uint32_t kHeight = 16;

struct Picture {
  std::string name; // the file's
  std::string kind; // the layout's
};

// The pictures, written into the folder.
std::vector<Picture> writePictures(std::filesystem::path const& folder) {
  std::vector<Picture> pictures;
  auto write = [&](std::string const& name, std::string const& kind, std::vector<uint8_t> const& bytes) {
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<char const*>(bytes.data()),
                                                         std::streamsize(bytes.size()));
    pictures.push_back({name, kind});
  };
  for (auto const& layout : fixtures::pictureLayouts()) {
    write("p" + std::to_string(pictures.size()) + ".png", layout.name, fixtures::makePicturePNG(layout, kWidth, kHeight));
  }
  for (auto const& layout : fixtures::pictureJPEGLayouts()) {
    write("p" + std::to_string(pictures.size()) + ".jpg", layout.name, fixtures::makePictureJPEG(layout, kWidth, kHeight));
  }
  return pictures;
}

// Two pages a picture: filling a page of its pixel size at one pixel a point (for the pixels),
// then at its natural size (for the resolution TeX gives it).
std::string documentOf(std::vector<Picture> const& pictures) {
  std::string text = "\\documentclass{article}\n\\usepackage{graphicx}\n"
                     "\\paperwidth=24bp \\paperheight=16bp \\hoffset=-1in \\voffset=-1in\n\\begin{document}\n";
  for (Picture const& picture : pictures) {
    text += "\\shipout\\hbox{\\includegraphics[width=24bp,height=16bp]{" + picture.name + "}}\n";
    text += "\\shipout\\hbox{\\includegraphics{" + picture.name + "}}\n";
  }
  return text + "\\end{document}\n";
}

// `pdfimages -list` without the columns that name objects or sizes in the file: page, type,
// width, height, colour, components, bits, encoding, interpolation, resolution; a line a row.
std::vector<std::string> imageRows(std::filesystem::path const& pdf) {
  std::vector<std::string> rows;
  std::istringstream list(runPeer("pdfimages -list " + shellQuoted(pdf.string())).output);
  std::string line;
  std::getline(list, line);
  std::getline(list, line);
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::vector<std::string> field;
    for (std::string item; fields >> item;) {
      field.push_back(item);
    }
    if (field.size() >= 14) {
      rows.push_back(field[0] + " " + field[2] + " " + field[3] + " " + field[4] + " " + field[5] + " " + field[6] +
                     " " + field[7] + " " + field[8] + " " + field[9] + " " + field[12] + " " + field[13]);
    }
  }
  return rows;
}

// The image files `pdfimages` writes of a page (its samples as PPM, PGM or PBM, a soft mask
// apart), their bytes in order.
std::vector<std::string> extractedSamples(std::filesystem::path const& pdf, int page, std::filesystem::path const& folder) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::string const number = std::to_string(page);
  (void)runPeer("pdfimages -f " + number + " -l " + number + " " + shellQuoted(pdf.string()) + " " +
                shellQuoted((folder / "x").string()));
  std::vector<std::filesystem::path> files;
  for (auto const& entry : std::filesystem::directory_iterator(folder)) {
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> samples;
  for (auto const& file : files) {
    samples.push_back(file.filename().string() + ":" + readWholeFile(file));
  }
  return samples;
}

// Before, every PNG went in decoded as 8-bit RGB or grey (16-bit and 1-bit ones lost their
// depth, palettes their indexed space), a CMYK JPEG as RGB pixels, and a JPEG's JFIF density won
// over its Exif resolution where pdfTeX takes the Exif one. Now each kind is what pdflatex
// writes: the same list, the same samples, the same pixels. (pdflatex composites a soft mask on
// a page with no background, ours on a white one: a colour may differ by one.)
TEST(IncludedImages, EveryKindIsEmbeddedAsPdflatexEmbedsIt) {
  if (!havePeer("pdflatex") || !havePeer("pdfimages") || !havePeer("pdftoppm")) {
    GTEST_SKIP() << "pdflatex or poppler-utils missing";
  }
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("pictures");
  std::filesystem::create_directories(folder);
  std::vector<Picture> const pictures = writePictures(folder);
  std::ofstream(folder / "pictures.tex") << documentOf(pictures);
  std::string const cd = "cd " + shellQuoted(folder.string()) + " && ";
  PeerRun const ours = runPeer(cd + shellQuoted(builtTool("hxt-tex").string()) +
                               " --interaction nonstopmode --fmt latex.dgst pictures.tex </dev/null");
  ASSERT_EQ(ours.status, 0) << ours.output;
  PeerRun const theirs =
      runPeer(cd + "pdflatex -interaction=nonstopmode -jobname pictures-pdflatex pictures.tex </dev/null");
  ASSERT_EQ(theirs.status, 0) << theirs.output;
  std::filesystem::path const pdf = folder / "pictures.pdf";
  std::filesystem::path const peerPdf = folder / "pictures-pdflatex.pdf";

  std::vector<std::string> const rows = imageRows(pdf);
  std::vector<std::string> const peerRows = imageRows(peerPdf);
  ASSERT_GE(peerRows.size(), 2 * pictures.size());
  EXPECT_EQ(rows.size(), peerRows.size());
  for (size_t i = 0; i < std::min(rows.size(), peerRows.size()); ++i) {
    EXPECT_EQ(rows[i], peerRows[i]);
  }

  for (size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE(pictures[i].kind);
    int const page = int(2 * i + 1);
    EXPECT_EQ(extractedSamples(pdf, page, folder / "ours"), extractedSamples(peerPdf, page, folder / "theirs"));
    // Drawn one pixel a point where that is its natural size: other sizes come from graphicx's
    // scaling, whose last digits the two engines round apart (a picture 1.3334 times its size
    // in one, 24.00125 / 18 in the other), and a picture scaled by a hair is resampled.
    std::string const naturalRow = std::to_string(page + 1) + " image 24 16 ";
    bool const atNaturalSize = std::any_of(peerRows.begin(), peerRows.end(), [&](std::string const& row) {
      return row.rfind(naturalRow, 0) == 0 && row.size() > 6 && row.compare(row.size() - 6, 6, " 72 72") == 0;
    });
    if (!atNaturalSize) {
      continue;
    }
    PixelMap const drawn = renderPage(pdf.string(), page, (folder / "ours-page").string());
    PixelMap const peerDrawn = renderPage(peerPdf.string(), page, (folder / "theirs-page").string());
    ASSERT_EQ(drawn.width, int(kWidth));
    ASSERT_EQ(drawn.height, int(kHeight));
    ASSERT_EQ(peerDrawn.rgb.size(), drawn.rgb.size());
    int worst = 0;
    for (size_t k = 0; k < drawn.rgb.size(); ++k) {
      worst = std::max(worst, std::abs(int(drawn.rgb[k]) - int(peerDrawn.rgb[k])));
    }
    EXPECT_LE(worst, 1);
  }
}

} // namespace
} // namespace hxt::test
