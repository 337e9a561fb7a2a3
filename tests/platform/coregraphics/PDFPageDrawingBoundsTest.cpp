// Regression: a page of another PDF drawn through poppler (the viewer's pages, and a figure's page
// that cannot be copied into a PDF) was replayed whole into a cairo recording that grew without
// bound: a figure whose content inflates to 300 MB (611 kB on disk) took gigabytes and minutes.
// The drawing is bounded: a page whose content is too long is not drawn at all, one of too many
// painting operations stops part way; either is crossed out in red where it stands, said once on
// the error stream, and the process's memory stays far from the page's size. Each page is drawn
// in a child process of this one, whose peak memory the test reads as its parent.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "platform/coregraphics/CoreGraphics.h"
#include "tests/common/TestSupport.h"
#include "tests/platform/coregraphics/GraphicsTestSupport.h"

namespace hxt::coregraphics {

namespace {

#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
constexpr bool kBoundsOptimisedBuild = true;
#else
constexpr bool kBoundsOptimisedBuild = false;
#endif

// A one-page PDF of 100 x 100 points whose content is `fill` repeated `count` times, written as
// one stream deflated a piece at a time (the content itself is never held whole); in a form the
// page draws when `inForm` (as our own PDFs hold their figures).
std::vector<uint8_t> repeatedContentPDF(std::string const& fill, uint64_t count, bool inForm = false) {
  std::string stream;
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  std::string piece;
  for (int i = 0; i < 4096; ++i) {
    piece += fill;
  }
  std::vector<unsigned char> out(1 << 16);
  auto pump = [&](unsigned char const* bytes, size_t size, int flush) {
    z.next_in = const_cast<unsigned char*>(bytes);
    z.avail_in = uInt(size);
    do {
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      (void)deflate(&z, flush);
      stream.append(reinterpret_cast<char const*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  for (uint64_t done = 0; done < count; done += 4096) {
    pump(reinterpret_cast<unsigned char const*>(piece.data()), piece.size(), Z_NO_FLUSH);
  }
  pump(nullptr, 0, Z_FINISH);
  deflateEnd(&z);
  std::string const repeated =
      " /Length " + std::to_string(stream.size()) + " /Filter /FlateDecode >>\nstream\n" + stream + "\nendstream";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R" +
          std::string(inForm ? " /Resources << /XObject << /F 5 0 R >> >>" : "") + " >>",
      inForm ? "<< /Length 9 >>\nstream\nq /F Do Q\nendstream" : "<<" + repeated,
  };
  if (inForm) {
    objects.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 100 100]" + repeated);
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t index = 0; index < objects.size(); ++index) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
  }
  size_t const table = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(table) + "\n%%EOF\n";
  return std::vector<uint8_t>(pdf.begin(), pdf.end());
}

struct BoundedDrawing {
  int status = -1;  // the child's exit status (see drawInChild)
  long peakKiB = 0; // the child's peak resident memory
};

// Draws the page into a bitmap of 100 x 100 in a child process, twice (as a viewer paints a
// page again). The child exits 0 when the bitmap's corner (where the red cross starts) is red
// and the error stream says so once, with `said`; 1 when the corner is not red and nothing is
// said; 3 for anything else; 2 when the page did not open.
BoundedDrawing drawInChild(std::vector<uint8_t> const& pdf, std::string const& said) {
  pid_t const child = fork();
  if (child == 0) {
    hxc::test::CerrCapture capture;
    auto [document, error] = PDFDocument::createWithData(test::dataOf(pdf));
    std::shared_ptr<PDFPage const> const page = document ? document->page(1) : nullptr;
    auto [context, failure] = BitmapContext::create(hxc::Size(100, 100));
    if (!page || !context) {
      std::_Exit(2);
    }
    context->drawPDFPage(*page);
    context->drawPDFPage(*page);
    RGBA8 const corner = context->pixelAt(1, 1);
    bool const crossed = corner.red > 150 && corner.green < 100 && corner.blue < 100;
    std::string const text = capture.text();
    size_t const first = said.empty() ? std::string::npos : text.find(said);
    bool const saidOnce = first != std::string::npos && text.find(said, first + 1) == std::string::npos;
    std::_Exit(crossed && saidOnce ? 0 : !crossed && text.empty() ? 1 : 3);
  }
  BoundedDrawing drawing;
  int status = 0;
  struct rusage usage {};
  if (child > 0 && wait4(child, &status, 0, &usage) == child && WIFEXITED(status)) {
    drawing.status = WEXITSTATUS(status);
    drawing.peakKiB = usage.ru_maxrss;
  }
  return drawing;
}

} // namespace

TEST(PDFPageDrawingBounds, APageTooLongOrTooBusyIsCrossedOutWithinItsBounds) {
  // A page of a few shapes, whole; the baseline of a child's memory.
  BoundedDrawing const small = drawInChild(repeatedContentPDF("0 0 1 rg 10 10 80 80 re f\n", 4096), "");
  ASSERT_EQ(small.status, 1) << "a page drawn whole is not crossed out";
  struct Case {
    char const* name;
    uint64_t count; // of a filled square
    bool inForm;
    char const* said;
  };
  Case const cases[] = {
      // 300 MB of content: not drawn at all.
      {"too long", 12u << 20, false, "page 1 of a PDF is not drawn: its content is longer than 32 MB"},
      // 40 MB in a form the page draws: the same.
      {"a form too long", 1600u << 10, true, "page 1 of a PDF is not drawn: its content is longer than 32 MB"},
      // 26 MB of a million squares: read, and stopped after its bound of operations.
      {"too busy", 1000u << 10, false, "page 1 of a PDF is drawn in part"},
  };
  for (Case const& c : cases) {
    BoundedDrawing const drawing =
        drawInChild(repeatedContentPDF("0 0 1 rg 10 10 80 80 re f\n", c.count, c.inForm), c.said);
    EXPECT_EQ(drawing.status, 0) << c.name << ": crossed out";
    // A page refused unread costs nothing anywhere; each operation of a drawing that stops costs
    // about 125 bytes (cairo's count of it) until it stops, many times that under the sanitisers'
    // allocator, which keeps what is freed for a while.
    if (kBoundsOptimisedBuild || std::string(c.said).find("not drawn") != std::string::npos) {
      EXPECT_LT(drawing.peakKiB - small.peakKiB, 200 * 1024) << c.name << ": " << drawing.peakKiB << " KiB";
    }
  }
}

} // namespace hxt::coregraphics
