// Large included pictures cost their file's size in memory once, as pdflatex keeps them flat: a
// PNG and a JPEG pass through to the PDF undecoded, so the hxt-tex tool holds at most one copy of
// their bytes on their way from the file to the PDF (not one for measuring, one for drawing, one
// in the PDF being written and one more to write it out). The pictures are made here: an
// incompressible PNG (random samples in stored deflate blocks), a JPEG of random samples, and a
// small JPEG carrying megabytes of APP1 and COM segments. Each run's peak is measured as the
// parent sees it, beside the peak of the same document over a tiny picture; the PDF must still
// list the picture as pdflatex's does. Speed beside pdflatex's is bench/tex/included-images.sh's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/MeasuredRun.h"
#include "tests/engine/PageComparison.h"
#include "tests/platform/coregraphics/PictureFixtures.h"
#include "tests/tex/output/PDFPeerSupport.h"

namespace hxt::test {
namespace {

namespace fixtures = hxt::coregraphics::test;

void writePictureFile(std::filesystem::path const& path, std::vector<uint8_t> const& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<char const*>(bytes.data()), std::streamsize(bytes.size()));
}

void appendLargePNGChunk(std::vector<uint8_t>& png, char const* kind, std::vector<uint8_t> const& data) {
  auto put32 = [&png](uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      png.push_back(uint8_t(value >> shift));
    }
  };
  put32(uint32_t(data.size()));
  size_t const start = png.size();
  png.insert(png.end(), kind, kind + 4);
  png.insert(png.end(), data.begin(), data.end());
  put32(uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
}

// An RGB PNG of random samples whose IDAT data is stored, not compressed: the file is as large
// as its samples, in IDAT chunks of 64 KiB.
std::vector<uint8_t> incompressiblePicturePNG(uint32_t side) {
  std::vector<uint8_t> raw;
  raw.reserve(size_t(side) * (3 * side + 1));
  std::mt19937 random(7);
  for (uint32_t y = 0; y < side; ++y) {
    raw.push_back(0); // filter: none
    for (uint32_t x = 0; x < 3 * side; ++x) {
      raw.push_back(uint8_t(random()));
    }
  }
  std::vector<uint8_t> stored(compressBound(uLong(raw.size())));
  uLongf length = uLongf(stored.size());
  EXPECT_EQ(compress2(stored.data(), &length, raw.data(), uLong(raw.size()), 0), Z_OK);
  stored.resize(length);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> const header = {uint8_t(side >> 24), uint8_t(side >> 16), uint8_t(side >> 8), uint8_t(side),
                                       uint8_t(side >> 24), uint8_t(side >> 16), uint8_t(side >> 8), uint8_t(side),
                                       8, 2, 0, 0, 0};
  appendLargePNGChunk(png, "IHDR", header);
  for (size_t at = 0; at < stored.size(); at += size_t(64) << 10) {
    size_t const end = std::min(stored.size(), at + (size_t(64) << 10));
    appendLargePNGChunk(png, "IDAT", std::vector<uint8_t>(stored.begin() + long(at), stored.begin() + long(end)));
  }
  appendLargePNGChunk(png, "IEND", {});
  return png;
}

// A JPEG of random samples at a high quality: megabytes of coded data.
std::vector<uint8_t> noisyPictureJPEG(uint32_t side) {
  std::mt19937 random(11);
  fixtures::JPEGLayout layout{"noise", 3};
  layout.quality = 95;
  return fixtures::encodePictureJPEG(layout, side, side,
                                     [&random](uint32_t, uint32_t, int) { return uint8_t(random()); });
}

// A small JPEG with `segments` APP1 and as many COM segments of 65,533 bytes after its JFIF
// header.
std::vector<uint8_t> segmentedPictureJPEG(uint32_t segments) {
  std::vector<uint8_t> jpeg = fixtures::makePictureJPEG(fixtures::JPEGLayout{"small", 3}, 24, 16);
  size_t const afterHeader = 4 + (size_t(jpeg[4]) << 8 | jpeg[5]); // SOI, then APP0 and its length
  std::vector<uint8_t> inserted;
  std::mt19937 random(13);
  for (uint8_t const marker : {uint8_t(0xE1), uint8_t(0xFE)}) {
    for (uint32_t i = 0; i < segments; ++i) {
      inserted.insert(inserted.end(), {0xFF, marker, 0xFF, 0xFF});
      for (int k = 0; k < 65533; ++k) {
        inserted.push_back(marker == 0xFE ? uint8_t('A' + k % 26) : uint8_t(random()));
      }
    }
  }
  jpeg.insert(jpeg.begin() + long(afterHeader), inserted.begin(), inserted.end());
  return jpeg;
}

// `pdfimages -list` less its object column, a line a row.
std::string pictureImageList(std::filesystem::path const& pdf) {
  std::istringstream list(runPeer("pdfimages -list " + shellQuoted(pdf.string())).output);
  std::string rows;
  std::string line;
  for (int skipped = 0; skipped < 2 && std::getline(list, line); ++skipped) {
  }
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::vector<std::string> field;
    for (std::string item; fields >> item;) {
      field.push_back(item);
    }
    for (size_t i = 0; i < field.size(); ++i) {
      if (i != 10) { // the object's number
        rows += field[i] + " ";
      }
    }
    rows += "\n";
  }
  return rows;
}

// Before, a 27 MB PNG took 140 MB beyond the run's own memory and a 10 MB JPEG 55 MB: the file
// was read whole to measure it, read again to draw it (each read into a buffer grown by doubling
// and then copied to fit), copied into the PDF being written, and the PDF copied once more to be
// written out. Now the picture's bytes are read once, and written from where they were read.
TEST(IncludedImagesMemory, ALargePictureCostsItsFileOnce) {
  struct Case {
    char const* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> const cases = {
      {"noise.png", incompressiblePicturePNG(2800)},
      {"noise.jpg", noisyPictureJPEG(2400)},
      {"segments.jpg", segmentedPictureJPEG(90)},
  };
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("pictures");
  std::filesystem::create_directories(folder);
  auto document = [&folder](std::string const& job, std::string const& picture) {
    std::ofstream(folder / (job + ".tex")) << "\\documentclass{article}\\usepackage{graphicx}\\begin{document}"
                                              "\\includegraphics{"
                                           << picture << "}\\end{document}\n";
    return folder / (job + ".tex");
  };
  writePictureFile(folder / "tiny.png", incompressiblePicturePNG(8));
  MeasuredRun const baseline = runHxtTexMeasured(document("tiny", "tiny.png"), "latex", 120);
  ASSERT_EQ(baseline.exitCode, 0);
  bool const peer = havePeer("pdflatex") && havePeer("pdfimages");
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    writePictureFile(folder / c.name, c.bytes);
    std::string const job = std::filesystem::path(c.name).stem().string() + "-" +
                            std::filesystem::path(c.name).extension().string().substr(1);
    MeasuredRun const run = runHxtTexMeasured(document(job, c.name), "latex", 120);
    ASSERT_EQ(run.exitCode, 0);
    long const fileKiB = long(c.bytes.size() / 1024);
    if (kRunMemoryMeasured) {
      // One copy of the file, and room for the rest of the run's own growth.
      EXPECT_LT(run.peakKiB - baseline.peakKiB, fileKiB + fileKiB / 2)
          << "KiB beyond the run's own for a file of " << fileKiB << " KiB";
    }
    if (peer) {
      std::string const cd = "cd " + shellQuoted(folder.string()) + " && ";
      PeerRun const theirs = runPeer(cd + "pdflatex -interaction=batchmode -jobname " + job + "-pdflatex " + job +
                                     ".tex </dev/null");
      ASSERT_EQ(theirs.status, 0) << theirs.output;
      EXPECT_EQ(pictureImageList(folder / (job + ".pdf")), pictureImageList(folder / (job + "-pdflatex.pdf")));
    }
  }
}

} // namespace
} // namespace hxt::test
