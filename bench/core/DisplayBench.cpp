// The output display's benchmarks: text extraction of every page of a 100-page pdflatex
// document (with pdftotext -bbox over the same file as the yardstick), drawing one page at 2x
// into a bitmap, and SyncTeX queries both ways. The document is made once per run by pdflatex.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/display/DisplayOutput.h"
#include "core/display/Displayable.h"
#include "core/display/DisplayablePDF.h"
#include "core/display/SyncDatabase.h"
#include "platform/coregraphics/BitmapContext.h"

namespace {

// The folder of the 100-page document, made on first use; empty when pdflatex failed.
std::filesystem::path const& displayBenchDocument() {
  // The static's initialiser runs on the first call and its result is kept, so the benchmarks
  // share one pdflatex run. Each asks for the folder before its timed loop, which keeps that run
  // out of the figures.
  static std::filesystem::path const folder = [] {
    std::filesystem::path made = std::filesystem::temp_directory_path() / "zendri-display-bench";
    std::filesystem::create_directories(made);
    std::ofstream tex(made / "hundred.tex");
    tex << "\\documentclass{article}\n\\input glyphtounicode\n\\pdfgentounicode=1\n\\begin{document}\n";
    for (int page = 0; page < 100; ++page) {
      tex << "\\section{Section " << page << "}\n";
      // The first sentence is full of ff, ffi and fl, which pdflatex sets as ligatures; the
      // glyphtounicode lines in the preamble let these be extracted as plain letters.
      for (int paragraph = 0; paragraph < 6; ++paragraph) {
        tex << "The first office staff were fluffy and efficient; they fixed the affine maps of "
               "every figure, checked the tables twice and wrote their findings in plain words. "
               "Paragraph " << paragraph << " of page " << page << " goes on a little longer.\n\n";
      }
      tex << "\\newpage\n";
    }
    tex << "\\end{document}\n";
    // Closing writes out the buffered text. The stream lives until the lambda returns, so without
    // this pdflatex could read a truncated file.
    tex.close();
    // The cd puts the PDF and the SyncTeX data beside the source, nonstopmode keeps a TeX error
    // from waiting for input, and -synctex=1 writes the data BM_DisplaySyncTexQueries needs.
    std::string const command = "cd '" + made.string() +
                                "' && pdflatex -interaction=nonstopmode -synctex=1 hundred.tex >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(made / "hundred.pdf")) {
      return std::filesystem::path();
    }
    return made;
  }();
  return folder;
}

// With an empty folder this would be the relative path "hundred.pdf", so callers test
// displayBenchDocument() first.
std::string displayBenchPDF() { return (displayBenchDocument() / "hundred.pdf").string(); }

void BM_DisplayExtractAllPages(benchmark::State& state) {
  if (displayBenchDocument().empty()) {
    state.SkipWithError("pdflatex did not run");
    return;
  }
  uint64_t characters = 0;
  for (auto _ : state) {
    // A new document each time puts opening the file in the measurement and carries no extracted
    // text over from the previous iteration.
    auto document = std::make_shared<zd::DisplayablePDF>();
    // init returns true on failure.
    if (document->init(hxc::String(displayBenchPDF()))) {
      state.SkipWithError("cannot open the PDF");
      return;
    }
    // Pages count from 1, so the last one equals numberOfPages().
    for (uint64_t page = 1; page <= document->numberOfPages(); ++page) {
      auto information = document->pageAtIndex(page)->characterInformation();
      for (uint64_t i = 0; i < information->numberOfCharacters(); ++i) {
        benchmark::DoNotOptimize(information->rectForCharacterAtIndex(i));
      }
      characters += information->numberOfCharacters();
    }
  }
  // The sum runs over all iterations and kAvgIterations divides it: 3 passes over 250,000
  // characters add up to 750,000 and report 250,000.
  state.counters["characters"] = benchmark::Counter(double(characters), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DisplayExtractAllPages)->Unit(benchmark::kMillisecond);

void BM_DisplayPdftotextBboxYardstick(benchmark::State& state) {
  if (displayBenchDocument().empty()) {
    state.SkipWithError("pdflatex did not run");
    return;
  }
  // Each run starts a shell and a new process, so the elapsed time includes their startup.
  std::string const command = "pdftotext -bbox '" + displayBenchPDF() + "' /dev/null";
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::system(command.c_str()));
  }
}
BENCHMARK(BM_DisplayPdftotextBboxYardstick)->Unit(benchmark::kMillisecond);

void BM_DisplayDrawPageAt2x(benchmark::State& state) {
  if (displayBenchDocument().empty()) {
    state.SkipWithError("pdflatex did not run");
    return;
  }
  auto document = std::make_shared<zd::DisplayablePDF>();
  if (document->init(hxc::String(displayBenchPDF()))) {
    state.SkipWithError("cannot open the PDF");
    return;
  }
  auto page = document->pageAtIndex(50);
  // Only the page's size is taken; the target rectangle starts at the default point, whatever the
  // origin of pageRect().
  hxc::Rect const rect(hxc::Point(), page->pageRect().size);
  for (auto _ : state) {
    // The bitmap is made inside the loop, so its creation is timed along with the drawing.
    auto [bitmap, error] = hxt::coregraphics::BitmapContext::create(rect.size, 2.0);
    page->drawInContext(*bitmap, rect);
    benchmark::DoNotOptimize(bitmap->pixelAt(10, 10));
  }
}
BENCHMARK(BM_DisplayDrawPageAt2x)->Unit(benchmark::kMillisecond);

void BM_DisplaySyncTexQueries(benchmark::State& state) {
  if (displayBenchDocument().empty()) {
    state.SkipWithError("pdflatex did not run");
    return;
  }
  auto database = zd::DisplayOutput::outputWithPdfPath(hxc::String(displayBenchPDF()))->syncDatabase();
  if (!database) {
    state.SkipWithError("no SyncTeX data");
    return;
  }
  int64_t line = 5;
  // One iteration makes a query in each direction, so the reported time is for the pair.
  for (auto _ : state) {
    benchmark::DoNotOptimize(database->getEditorSyncInformation(uint64_t(line % 100), hxc::Point(300, 500)));
    benchmark::DoNotOptimize(database->getPDFSyncInformation("hundred.tex", line, 0));
    // Steps by 7 to vary the queries: 5, 12, 19 and so on to 803, which wraps to 10. The line
    // never passes 806, well inside the 1,405 lines of the generated source.
    line = line % 800 + 7;
  }
}
BENCHMARK(BM_DisplaySyncTexQueries)->Unit(benchmark::kMicrosecond);

} // namespace
