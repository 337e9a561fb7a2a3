// What reading the distribution's classes and packages adds to a parse: a preamble of a dozen
// common packages under a journal-like class, parsed into results with the machine's TeX tree.
// The first parse of a process reads and scans every file the preamble reaches (a fresh reader per
// iteration: "cold"); later ones find each file's scan in the cache and only look at the file's
// time and size ("warm"), which is what every reparse after an edit pays. Counters: the names
// looked up and the files read per parse.
//
// Typical figures (Debian's TeX Live, a 15-core machine under load, debug build): cold 25 ms for
// about 120 names looked up and 90 files read, warm 2 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/commands/DistributionFileReader.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/parser/LatexParser.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ScopeTraits.h"
#include "core/texdist/TexDistributionIndex.h"
#include "tex/files/TexMFCacheManager.h"

namespace {

std::string const& packageSensingBenchPreamble() {
  static std::string const text =
      "\\documentclass[11pt]{scrartcl}\n\\usepackage[utf8]{inputenc}\n\\usepackage[T1]{fontenc}\n"
      "\\usepackage{amsmath,amssymb,amsthm}\n\\usepackage{graphicx}\n\\usepackage{xcolor}\n"
      "\\usepackage{tikz}\n\\usepackage{pgfplots}\n\\usepackage{siunitx}\n\\usepackage{booktabs}\n"
      "\\usepackage[most]{tcolorbox}\n\\usepackage[backend=biber]{biblatex}\n\\usepackage{hyperref}\n"
      "\\usepackage{cleveref}\n\\begin{document}\nText.\n\\end{document}\n";
  return text;
}

// The distribution's file map, ready before the timing starts.
std::filesystem::path packageSensingBenchLookup(std::string const& name) {
  auto const current = zd::TexDistributionIndex::shared()->stateSet()->currentState();
  if (!current) {
    return {};
  }
  auto const [path, found] = current->lookupPath(hxc::String(name));
  return found ? std::filesystem::path(path.getStdString()) : std::filesystem::path();
}

int64_t packageSensingBenchParse(std::shared_ptr<zd::DocumentModel> const& model) {
  auto parser = std::make_shared<zd::LatexParser>();
  parser->safeInit(model, false);
  parser->setTolerant(true);
  auto results = std::make_shared<zd::ParseResults>();
  results->safeInit();
  parser->actOnParseResults(results);
  benchmark::DoNotOptimize(results);
  return static_cast<int64_t>(results->scopeTraits()->states().size());
}

void packageSensingBench(benchmark::State& state, bool cold) {
  zd::TexDistributionIndex::shared()->waitForFiles();
  auto model = std::make_shared<zd::DocumentModelLatex>();
  model->safeInit();
  model->setContents(hxc::String(packageSensingBenchPreamble()));
  auto reader = std::make_shared<zd::DistributionFileReader>(packageSensingBenchLookup);
  zd::DistributionFileReader::useAsShared(reader);
  (void)packageSensingBenchParse(model); // warm-up: the tables, and the cache for the warm case
  auto const before = reader->statistics();
  int64_t parses = 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      reader = std::make_shared<zd::DistributionFileReader>(packageSensingBenchLookup);
      zd::DistributionFileReader::useAsShared(reader);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(packageSensingBenchParse(model));
    ++parses;
  }
  auto const after = reader->statistics();
  if (!cold && parses > 0) {
    state.counters["lookups"] = static_cast<double>(after.lookups - before.lookups) / static_cast<double>(parses);
    state.counters["reads"] = static_cast<double>(after.reads - before.reads) / static_cast<double>(parses);
  } else {
    state.counters["lookups"] = static_cast<double>(after.lookups);
    state.counters["reads"] = static_cast<double>(after.reads);
  }
  zd::DistributionFileReader::useAsShared(nullptr);
}

void BM_PackageSensingColdParse(benchmark::State& state) { packageSensingBench(state, true); }
void BM_PackageSensingWarmParse(benchmark::State& state) { packageSensingBench(state, false); }

} // namespace

BENCHMARK(BM_PackageSensingColdParse)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PackageSensingWarmParse)->Unit(benchmark::kMillisecond);
