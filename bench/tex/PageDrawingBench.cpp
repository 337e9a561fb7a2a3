// Benchmark of painting a typeset page with hxt::CGNodeContext: one A4 text page (45 lines of
// 64 characters of cmr10, drawn through its Type 1 surrogate, as the engine ships plain LaTeX
// text) painted into a bitmap at 72, 150 and 300 dpi, as the viewer paints a page. Yardstick: pdftoppm -r 150
// rendering the same page from a PDF written by the same context (process start, parsing and
// font loading included, as a viewer that shells out would pay).
//
// The page is painted once before timing, so drawing fonts exist and every word's glyphs are
// cached; each iteration makes its own bitmap. Run `hxt_bench --benchmark_filter=PageDrawing`
// from a Release build. Figures measured on an 8-core VM under a load average near 40 (Debug
// build, 2,880 characters): painting 52 ms of CPU a page (18 us a character; 340 ms of wall
// time under that load); pdftoppm 0.2 to 0.6 s of wall time a page, about 165 ms of CPU (user
// and system) of which process start, parsing and font loading are a large share.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/coregraphics/CoreGraphics.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/fonts/OutputFontManager.h"
#include "tex/fonts/TypesetFontIdentifier.h"
#include "tex/host/FileAccessSet.h"
#include "tex/nodes/CharNode.h"
#include "tex/nodes/PageNode.h"
#include "tex/nodes/SkipNode.h"
#include "tex/nodes/VBox.h"
#include "tex/output/CGNodeContext.h"

namespace {

constexpr int kLines = 45;
constexpr int kCharactersPerLine = 64;

std::string firstLine(std::string const& command) {
  std::string line;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[1024];
    if (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
      line = buffer;
    }
    pclose(pipe);
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.pop_back();
  }
  return line;
}

// A folder holding fonts/cmr10.pfb, its file-access set, and the page.
struct Setup {
  std::filesystem::path folder;
  std::shared_ptr<hxt::FileAccessSet> set;
  std::shared_ptr<hxt::PageNode> page;
  std::filesystem::path pdf;
  std::string error;
};

std::shared_ptr<hxt::PageNode> makeTextPage(hxt::OutputFontId const& font) {
  // Widths of cmr10 at 10 points are 2.8 to 10.3 points; a mean of 5 fills a text line.
  static char const kText[] = "Typesetting with the built-in engine draws every glyph here, ffi.";
  auto page = std::make_shared<hxt::PageNode>();
  page->setPageSize(hxc::Size(595.276, 841.89));
  for (int line = 0; line < kLines; ++line) {
    page->addNode(std::make_shared<hxt::SkipNode>(0.0, 14.5));
    auto box = std::make_shared<hxt::HBox>();
    for (int i = 0; i < kCharactersPerLine; ++i) {
      auto character = std::make_shared<hxt::CharNode>();
      (void)character->safeInit(static_cast<unsigned char>(kText[(i + line) % (sizeof kText - 1)]), font,
                                hxc::Colour::black(), hxc::Size());
      box->addNode(character);
      box->addNode(std::make_shared<hxt::SkipNode>(5.0, 0.0));
    }
    page->addNode(box);
  }
  return page;
}

Setup& setup() {
  static Setup state = [] {
    Setup made;
    std::string const pfb = firstLine("kpsewhich cmr10.pfb 2>/dev/null");
    if (pfb.empty()) {
      made.error = "kpsewhich does not find cmr10.pfb";
      return made;
    }
    made.folder = std::filesystem::temp_directory_path() / "hxt-page-drawing-bench";
    std::filesystem::create_directories(made.folder / "fonts");
    std::filesystem::copy_file(pfb, made.folder / "fonts/cmr10.pfb", std::filesystem::copy_options::overwrite_existing);
    auto provider = std::make_shared<hxt::FileSystemFSProxy>();
    (void)provider->safeInit(hxc::String(made.folder.string()));
    auto proxy = std::make_shared<hxt::FileSystemProxy>();
    auto searchPaths = std::make_shared<hxt::SearchPaths>();
    made.set = std::make_shared<hxt::FileAccessSet>();
    if (proxy->init({provider}) || searchPaths->safeInit(proxy, nullptr, {"/fonts"}, {"."}, {}, hxt::PathRewrites()) ||
        made.set->safeInit(searchPaths)) {
      made.error = "cannot make the file-access set";
      return made;
    }
    hxt::TypesetFontIdentifier identifier;
    identifier.fontName = "cmr10";
    identifier.size = 10 * 65536;
    hxt::OutputFontId const font =
        made.set->outputFontManager()->getIdForFont(identifier, hxt::OutputFontNamespace::TeX).first;
    made.page = makeTextPage(font);

    made.pdf = made.folder / "page.pdf";
    auto [pdf, error] = hxt::coregraphics::PDFContext::create(made.pdf.string(), made.page->pageSize(), {});
    if (error) {
      made.error = "cannot write the yardstick's PDF";
      return made;
    }
    std::shared_ptr<hxt::coregraphics::PDFContext> const context(std::move(pdf));
    context->beginPage(made.page->pageSize());
    (void)hxt::CGNodeContext::drawPage(*made.page, made.set, context);
    if (context->finish()) {
      made.error = "cannot finish the yardstick's PDF";
    }
    return made;
  }();
  return state;
}

std::shared_ptr<hxt::coregraphics::BitmapContext> paintOnce(Setup const& state, double dpi) {
  auto [bitmap, error] = hxt::coregraphics::BitmapContext::create(state.page->pageSize(), dpi / 72.0);
  std::shared_ptr<hxt::coregraphics::BitmapContext> const shared(std::move(bitmap));
  if (shared) {
    (void)hxt::CGNodeContext::drawPage(*state.page, state.set, shared);
  }
  return shared;
}

// The argument is the resolution in dots per inch; 150 is the case the yardstick measures.
void BM_PageDrawingTextPageToBitmap(benchmark::State& state) {
  double const dpi = static_cast<double>(state.range(0));
  Setup const& prepared = setup();
  if (!prepared.error.empty()) {
    state.SkipWithError(prepared.error.c_str());
    return;
  }
  // Warm: drawing fonts made, glyph runs shaped.
  auto const warm = paintOnce(prepared, dpi);
  if (!warm || warm->pixelAt(warm->pixelWidth() / 3, warm->pixelHeight() / 6).alpha == 0) {
    state.SkipWithError("the page did not paint");
    return;
  }
  for (auto _ : state) {
    auto const bitmap = paintOnce(prepared, dpi);
    benchmark::DoNotOptimize(bitmap->pixelAt(0, 0));
  }
  state.SetItemsProcessed(state.iterations() * kLines * kCharactersPerLine);
  state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PageDrawingTextPageToBitmap)->Arg(72)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageDrawingPdftoppmYardstick150Dpi(benchmark::State& state) {
  Setup const& prepared = setup();
  if (!prepared.error.empty()) {
    state.SkipWithError(prepared.error.c_str());
    return;
  }
  if (firstLine("command -v pdftoppm").empty()) {
    state.SkipWithError("pdftoppm is missing");
    return;
  }
  std::string const command = "pdftoppm -r 150 -f 1 -l 1 -singlefile '" + prepared.pdf.string() + "' '" +
                              (prepared.folder / "peer").string() + "' >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("pdftoppm failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kLines * kCharactersPerLine);
  state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PageDrawingPdftoppmYardstick150Dpi)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
