// Benchmarks of hxt::CGPDFNodeOutput: a 100-page text-only node document (45 lines a page of
// Latin Modern words, every fifth line in cmr10 characters through its Type 1 surrogate, as the
// engine ships them out) written to a PDF file, from init to the file moved into place (drawing
// through the graphics stand-in, cairo's finish, the qpdf rewrite, the atomic write).
//
// Warm: one file-access set for every run, so words are shaped once (as when the viewer or a
// second run writes the same document). Cold: a fresh file-access set per run (untimed to make),
// so every distinct word is shaped again and the fonts are loaded again, as in a first run.
// Yardstick: pdftex typesetting and writing 100 pages of plain TeX of the same word count, run as
// a child process (so it includes its start and its own line breaking; it is an upper bound on
// what writing alone costs there). Run `hxt_bench --benchmark_filter=PDFOutput` from a Release
// build. Wall times are reported (the yardstick's work is in a child process). Typical figures on
// an 8-core VM under a load average of about 35, where wall time is mostly waiting for a CPU:
// warm 1.2 to 2.4 s wall for 420 ms of CPU (4.2 ms a page), cold 1.4 to 2.3 s wall for 450 to
// 490 ms of CPU; 366 kB written. pdftex 0.8 to 1.1 s wall, about 0.2 to 0.4 s of CPU for
// typesetting and writing its 313 kB. On one idle core (taskset), since characters are drawn
// in glyph runs: warm 86 ms, cold 108 ms, pdftex 88 ms.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/PathRewrites.h"
#include "tex/files/SearchPaths.h"
#include "tex/fonts/OutputFont.h"
#include "tex/fonts/OutputFontId.h"
#include "tex/fonts/OutputFontManager.h"
#include "tex/fonts/TypesetFontIdentifier.h"
#include "tex/host/FileAccessSet.h"
#include "tex/host/TexUnits.h"
#include "tex/nodes/CharNode.h"
#include "tex/nodes/PageNode.h"
#include "tex/nodes/SkipNode.h"
#include "tex/nodes/WordNode.h"
#include "tex/output/CGPDFNodeOutput.h"
#include "tex/output/NativeFontManagerPlatformBackend.h"
#include "tex/output/NativeFontRepresentation.h"

namespace {

constexpr int kPages = 100;
constexpr int kLinesPerPage = 45;
constexpr int kWordsPerLine = 10;
constexpr double kLineSkip = 14.5;

std::string commandOutput(std::string const& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[1024];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      output.append(buffer, count);
    }
    pclose(pipe);
  }
  while (!output.empty() && output.back() == '\n') {
    output.pop_back();
  }
  return output;
}

// A private folder for the output files, removed at exit. Never destroyed itself, so that the
// exit handler can still read it.
std::filesystem::path const& workFolder() {
  static std::filesystem::path const* const folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "hxt-pdf-bench-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    auto* path = new std::filesystem::path(made ? made : "");
    if (made) {
      std::atexit([] { std::filesystem::remove_all(workFolder()); });
    }
    return path;
  }();
  return *folder;
}

// A file-access set whose font folder is the distribution's folder of cmr10.pfb.
std::shared_ptr<hxt::FileAccessSet> makeFileAccessSet() {
  static std::string const pfb = commandOutput("kpsewhich cmr10.pfb 2>/dev/null");
  std::string const folder = pfb.empty() ? workFolder().string() : std::filesystem::path(pfb).parent_path().string();
  auto provider = std::make_shared<hxt::FileSystemFSProxy>();
  (void)provider->safeInit(hxc::String(folder));
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  (void)proxy->init({provider});
  auto searchPaths = std::make_shared<hxt::SearchPaths>();
  (void)searchPaths->safeInit(proxy, nullptr, {"/"}, {"."}, {}, hxt::PathRewrites());
  auto set = std::make_shared<hxt::FileAccessSet>();
  if (set->safeInit(searchPaths)) {
    return nullptr;
  }
  return set;
}

struct Font {
  hxt::OutputFontId id;
  std::shared_ptr<hxt::OutputFont> font;
  std::shared_ptr<hxt::NativeFontRepresentation> representation;
};

Font fontFor(hxt::FileAccessSet& set, char const* name, double texPoints, hxt::OutputFontNamespace space) {
  hxt::TypesetFontIdentifier identifier;
  identifier.fontName = name;
  identifier.size = int64_t(texPoints * 65536);
  Font font;
  font.id = set.outputFontManager()->getIdForFont(identifier, space).first;
  font.font = set.outputFontManager()->fontWithId(font.id);
  if (font.font) {
    font.representation = set.platformNativeManager()->getFontWithId(font.font->fontIdentifier());
  }
  return font;
}

// Pseudo-words from a fixed seed: the same document every time.
std::vector<std::u32string> vocabulary() {
  std::mt19937 random(132);
  std::u32string const letters = U"etaoinshrdlucmfwypvbgkqjxzeeaaoiffl";
  std::vector<std::u32string> words;
  for (int i = 0; i < 2000; ++i) {
    std::u32string word(2 + random() % 9, U'a');
    for (char32_t& c : word) {
      c = letters[random() % letters.size()];
    }
    words.push_back(word);
  }
  return words;
}

std::shared_ptr<hxt::Node> textLine(std::vector<std::u32string> const& words, size_t& next, Font const& native,
                                    Font const& tex, bool texLine, double y) {
  auto line = std::make_shared<hxt::HBox>();
  line->addNode(std::make_shared<hxt::SkipNode>(0.0, y)); // down the page, as TeX moves
  for (int w = 0; w < kWordsPerLine; ++w) {
    std::u32string const& text = words[next++ % words.size()];
    if (texLine && tex.representation) {
      for (char32_t const c : text) {
        auto node = std::make_shared<hxt::CharNode>();
        (void)node->safeInit(c, tex.id, hxc::Colour::black(), hxc::Size(10, 10));
        line->addNode(node);
        auto const metrics = tex.representation->createTexMetricsForCharacter(tex.font->unicodePointForCharacter(c));
        line->addNode(std::make_shared<hxt::SkipNode>(metrics ? hxt::pdfFromDvi(double(metrics->width)) : 5.0, 0.0));
      }
    } else {
      std::vector<char32_t> characters(text.begin(), text.end());
      auto const metrics = native.representation->createTexMetricsForWord(characters);
      auto node = std::make_shared<hxt::WordNode>();
      (void)node->safeInit(characters, hxc::Size(metrics ? hxt::pdfFromDvi(double(metrics->width)) : 30.0, 10.0),
                           native.id, hxc::Colour::black());
      line->addNode(node);
    }
    line->addNode(std::make_shared<hxt::SkipNode>(3.33, 0.0));
  }
  return line;
}

// The 100 pages, measured through the given set's fonts; empty when Latin Modern is missing.
std::vector<std::shared_ptr<hxt::PageNode>> makeDocument(hxt::FileAccessSet& set) {
  Font const native = fontFor(set, "LMRoman10-Regular", 10, hxt::OutputFontNamespace::Native);
  Font const tex = fontFor(set, "cmr10", 10, hxt::OutputFontNamespace::TeX);
  if (!native.representation) {
    return {};
  }
  std::vector<std::u32string> const words = vocabulary();
  size_t next = 0;
  std::vector<std::shared_ptr<hxt::PageNode>> pages;
  for (int p = 0; p < kPages; ++p) {
    auto page = std::make_shared<hxt::PageNode>();
    page->setPageSize(hxc::Size(595.276, 841.89));
    for (int l = 0; l < kLinesPerPage; ++l) {
      page->addNode(textLine(words, next, native, tex, l % 5 == 4, 10.0 + l * kLineSkip));
    }
    pages.push_back(page);
  }
  return pages;
}

// One whole write; answers the file's size, or 0 on failure.
int64_t writeDocument(std::shared_ptr<hxt::FileAccessSet> const& set,
                      std::vector<std::shared_ptr<hxt::PageNode>> const& pages, std::string const& path) {
  hxt::CGPDFNodeOutput output;
  if (output.init(set, path, hxt::Metadata())) {
    return 0;
  }
  for (auto const& page : pages) {
    output.addPage(page);
  }
  if (output.writeToDiskAndCleanup()) {
    return 0;
  }
  return int64_t(std::filesystem::file_size(path));
}

void BM_PDFOutput100TextPagesWarm(benchmark::State& state) {
  auto const set = makeFileAccessSet();
  auto const pages = set ? makeDocument(*set) : std::vector<std::shared_ptr<hxt::PageNode>>();
  if (pages.empty()) {
    state.SkipWithError("Latin Modern Roman (fonts-lmodern) is not installed");
    return;
  }
  std::string const path = (workFolder() / "warm.pdf").string();
  int64_t bytes = writeDocument(set, pages, path); // warm the shaping caches
  // The work really ran: every page is in the file, with its words.
  if (!commandOutput("command -v pdfinfo").empty() &&
      commandOutput("pdfinfo '" + path + "' | grep '^Pages:' | tr -dc 0-9") != std::to_string(kPages)) {
    state.SkipWithError("the PDF written does not hold every page");
    return;
  }
  for (auto _ : state) {
    bytes = writeDocument(set, pages, path);
    if (bytes == 0) {
      state.SkipWithError("writing the PDF failed");
      return;
    }
  }
  state.counters["file_kB"] = double(bytes) / 1000.0;
  state.SetItemsProcessed(int64_t(state.iterations()) * kPages);
}

void BM_PDFOutput100TextPagesCold(benchmark::State& state) {
  std::string const path = (workFolder() / "cold.pdf").string();
  int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto const set = makeFileAccessSet();
    auto const pages = set ? makeDocument(*set) : std::vector<std::shared_ptr<hxt::PageNode>>();
    // Measuring the words loaded the fonts; a fresh set draws with fonts and shapes of its own.
    auto const drawingSet = makeFileAccessSet();
    state.ResumeTiming();
    if (pages.empty() || !drawingSet) {
      state.SkipWithError("Latin Modern Roman (fonts-lmodern) is not installed");
      return;
    }
    bytes = writeDocument(drawingSet, pages, path);
    if (bytes == 0) {
      state.SkipWithError("writing the PDF failed");
      return;
    }
  }
  state.counters["file_kB"] = double(bytes) / 1000.0;
  state.SetItemsProcessed(int64_t(state.iterations()) * kPages);
}

// The yardstick: pdftex on plain TeX of the same size (100 pages of 45 lines of 10 words).
void BM_PDFOutput100TextPagesPdftexYardstick(benchmark::State& state) {
  if (commandOutput("command -v pdftex").empty()) {
    state.SkipWithError("pdftex is not installed");
    return;
  }
  std::filesystem::path const folder = workFolder() / "pdftex";
  std::filesystem::create_directories(folder);
  {
    std::ofstream source(folder / "pages.tex");
    std::vector<std::u32string> const words = vocabulary();
    size_t next = 0;
    source << "\\hsize=6.5in \\vsize=680pt \\parindent=0pt \\baselineskip=14.5pt\n";
    for (int p = 0; p < kPages; ++p) {
      for (int l = 0; l < kLinesPerPage; ++l) {
        for (int w = 0; w < kWordsPerLine; ++w) {
          std::u32string const& word = words[next++ % words.size()];
          source << std::string(word.begin(), word.end()) << ' ';
        }
        source << "\\par\n";
      }
      source << "\\vfill\\eject\n";
    }
    source << "\\bye\n";
  }
  std::string const command = "cd '" + folder.string() + "' && pdftex -interaction=batchmode pages.tex >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("pdftex failed");
      return;
    }
  }
  state.counters["file_kB"] = double(std::filesystem::file_size(folder / "pages.pdf")) / 1000.0;
  state.SetItemsProcessed(int64_t(state.iterations()) * kPages);
}

BENCHMARK(BM_PDFOutput100TextPagesWarm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PDFOutput100TextPagesCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PDFOutput100TextPagesPdftexYardstick)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
