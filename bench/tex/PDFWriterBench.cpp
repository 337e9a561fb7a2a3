// Benchmarks of PDF writing: the same 160-page text document (45 lines of 60 cmr10 glyphs a
// page, each at its own position, and a rule a page) written to a file through PDFContext with
// cairo drawing the pages (cairo's PDF surface, its font subsets, and the qpdf pass that copies
// its pages into our document), through PDFContext drawing them directly into our writer (the
// engine's way), and through PDFDocumentWriter, PDFContentStream and PDFType1Font alone. What
// the engine does before drawing is not measured: this is the share of a run that writing the
// PDF costs. Run `hxt_bench --benchmark_filter=PDFWriter` from a Release build on one quiet
// core (taskset -c 7). Earlier figures on a shared 8-core VM, medians of 5, processor time:
// cairo 64 to 101 ms (466 kB written), our writer alone 25 to 33 ms (453 kB), the machine's
// load moving both; the writer's time is a fifth zlib, the rest formatting the text runs.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "common/core/String.h"
#include "common/system/FileUtilities.h"
#include "platform/coregraphics/CoreGraphics.h"
#include "platform/coregraphics/PDFContentStream.h"
#include "platform/coregraphics/PDFDocumentWriter.h"
#include "platform/coregraphics/PDFType1Font.h"

namespace {

constexpr int kPDFWriterBenchPages = 160;
constexpr int kPDFWriterBenchLines = 45;
constexpr int kPDFWriterBenchGlyphs = 60;
constexpr double kPDFWriterBenchSize = 9.96264;
constexpr char kPDFWriterBenchFont[] = "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmr10.pfb";

struct PDFWriterBenchText {
  std::string fontBytes;
  std::vector<uint32_t> glyphs;  // per line, kPDFWriterBenchGlyphs
  std::vector<double> advances;  // per glyph id, in points at the size
};

PDFWriterBenchText const& pdfWriterBenchText() {
  static PDFWriterBenchText const text = [] {
    PDFWriterBenchText made;
    std::ifstream file(kPDFWriterBenchFont, std::ios::binary);
    made.fontBytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 ||
        FT_New_Memory_Face(library, reinterpret_cast<FT_Byte const*>(made.fontBytes.data()),
                           FT_Long(made.fontBytes.size()), 0, &face) != 0) {
      return made;
    }
    made.advances.resize(size_t(face->num_glyphs));
    for (FT_Long glyph = 0; glyph < face->num_glyphs; ++glyph) {
      FT_Load_Glyph(face, FT_UInt(glyph), FT_LOAD_NO_SCALE);
      made.advances[size_t(glyph)] = double(face->glyph->metrics.horiAdvance) * kPDFWriterBenchSize / 1000.0;
    }
    std::mt19937 random(36);
    char const* const letters = "etaoinshrdlucmfwypvbgkqjxz";
    for (int index = 0; index < kPDFWriterBenchLines * kPDFWriterBenchGlyphs; ++index) {
      std::string const name(1, letters[std::min<size_t>(random() % 26, random() % 26)]);
      made.glyphs.push_back(FT_Get_Name_Index(face, name.c_str()));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return made;
  }();
  return text;
}

std::string pdfWriterBenchPath() {
  return (std::filesystem::temp_directory_path() / ("hxt-pdfwriter-bench-" + std::to_string(::getpid()) + ".pdf"))
      .string();
}

// Through PDFContext: every page drawn by cairo (its side document and the qpdf pass that copies
// its pages into ours), or every page drawn directly into our writer, as the engine's pages are.
void pdfWriterContext(benchmark::State& state, bool direct) {
  using namespace hxt::coregraphics;
  PDFWriterBenchText const& text = pdfWriterBenchText();
  auto const bytes = std::make_shared<hxc::Data const>(text.fontBytes.data(), text.fontBytes.size());
  auto [face, faceError] = FontFace::createWithData(bytes);
  if (faceError) {
    state.SkipWithError("cmr10.pfb is needed");
    return;
  }
  std::string const path = pdfWriterBenchPath();
  std::vector<GlyphId> glyphs(text.glyphs.begin(), text.glyphs.end());
  std::vector<hxc::Point> positions(glyphs.size());
  for (auto _ : state) {
    auto [context, error] = PDFContext::create(path, hxc::Size(612, 792), PDFDocumentInfo{});
    context->setDrawsPagesDirectly(direct);
    for (int page = 0; page < kPDFWriterBenchPages; ++page) {
      context->beginPage();
      context->setFont(face);
      context->setFontSize(kPDFWriterBenchSize);
      for (int line = 0; line < kPDFWriterBenchLines; ++line) {
        double x = 72.0;
        size_t const first = size_t(line * kPDFWriterBenchGlyphs);
        for (size_t index = first; index < first + kPDFWriterBenchGlyphs; ++index) {
          positions[index] = hxc::Point(x, 720.0 - 12.0 * line);
          x += text.advances[glyphs[index]] + (index % 7 == 6 ? 3.33 : 0.0);
        }
      }
      context->showGlyphsAtPositions(glyphs, positions);
      context->fillRect(hxc::Rect(72, 60, 468, 0.4));
      context->endPage();
    }
    benchmark::DoNotOptimize(context->finish());
  }
  state.counters["bytes"] = double(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}
void BM_PDFWriterCairo(benchmark::State& state) { pdfWriterContext(state, false); }
BENCHMARK(BM_PDFWriterCairo)->Unit(benchmark::kMillisecond);

void BM_PDFWriterContextDirect(benchmark::State& state) { pdfWriterContext(state, true); }
BENCHMARK(BM_PDFWriterContextDirect)->Unit(benchmark::kMillisecond);

void BM_PDFWriterDirect(benchmark::State& state) {
  using namespace hxt::coregraphics;
  PDFWriterBenchText const& text = pdfWriterBenchText();
  if (text.glyphs.empty()) {
    state.SkipWithError("cmr10.pfb is needed");
    return;
  }
  std::string const path = pdfWriterBenchPath();
  std::vector<PDFContentStream::RunGlyph> run;
  for (auto _ : state) {
    PDFDocumentWriter writer(PDFDocumentWriter::Info{});
    auto [font, error] = writer.type1Font(&text, text.fontBytes);
    for (int page = 0; page < kPDFWriterBenchPages; ++page) {
      PDFContentStream content;
      // One face of fewer than 256 glyphs: one PDF font.
      content.beginText(AffineTransform::identity(), writer.fontResource(font, 0), kPDFWriterBenchSize);
      for (int line = 0; line < kPDFWriterBenchLines; ++line) {
        run.clear();
        double x = 72.0;
        size_t const first = size_t(line * kPDFWriterBenchGlyphs);
        for (size_t index = first; index < first + kPDFWriterBenchGlyphs; ++index) {
          PDFType1Font::Code const code = font->codeFor(text.glyphs[index]);
          run.push_back({code.code, x, 720.0 - 12.0 * line, code.advance});
          x += text.advances[text.glyphs[index]] + (index % 7 == 6 ? 3.33 : 0.0);
        }
        content.showRun(run, false);
      }
      content.endText();
      content.rectangle(hxc::Rect(72, 60, 468, 0.4));
      content.fill(FillRule::nonZero);
      writer.addPage(hxc::Size(612, 792), content.text(), {}, {});
    }
    std::string file;
    benchmark::DoNotOptimize(writer.finish(0, file));
    auto data = std::make_shared<hxc::Data>(file.data(), file.size());
    benchmark::DoNotOptimize(hxc::writeAtomicallyToPath(data, hxc::String(path)));
  }
  state.counters["bytes"] = double(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}
BENCHMARK(BM_PDFWriterDirect)->Unit(benchmark::kMillisecond);

} // namespace
