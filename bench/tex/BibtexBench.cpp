// Benchmarks of the engine's BibTeX against Debian's bibtex on one 2,000-entry database with
// plain.bst and alpha.bst:
//   - ours, in process, through hxt::Bibtex (search paths over the disk provider); the .bbl
//     and .blg are written to the disk as the reference writes them;
//   - Debian's bibtex, one process per run (start-up and kpathsea lookups included, as every
//     run of it pays them), with the same entry and global string sizes.
// The database is generated: 2,000 entries whose field values come from small sets, so that
// the 100,000-character string pool holds them (distinct values are pooled once). plain.bst
// cites every entry; alpha.bst cites the first 1,000, because its four string entry variables
// per entry stop at 4,500 values (the reference has no such limit). Setup (the files, one run
// of each side whose .bbl files are compared: counter "same_bbl") is not timed.
// Whole processes too, as a user runs them (BM_BibtexProcess): hxt-bibtex (beside the benchmark)
// against bibtex on the plain.bst job, in a folder without the style, so that both find the
// distribution's plain.bst; the counters are the child's processor time and peak memory.
// Run `hxt_bench --benchmark_filter=Bibtex` from a Release build. Typical medians on a loaded
// 8-core VM (load average near 35), both .bbl files equal: plain 37 ms ours against 67 ms for
// bibtex, alpha 30 ms against 47 ms. Run as a process of its own (hxt-bibtex --no-tree), ours
// takes about 39 ms and 28 ms: the in-process figure leaves out the start of a large binary.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/tex/ChildProcessSupport.h"
#include "tests/common/TestSupport.h"
#include "tex/bibtex/Bibtex.h"
#include "tex/bibtex/BibtexJob.h"
#include "tex/bibtex/BibtexResult.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"

namespace {

constexpr int kEntries = 2000;
constexpr int kAlphaCites = 1000;

std::string readFile(std::filesystem::path const& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string generatedDatabase() {
  static char const* const kFirst[] = {"Ada", "Bela", "Cyril", "Dora", "Emil", "Fenna", "Gus", "Hilde"};
  static char const* const kLast[] = {"Arnaud", "Brecht", "Castell", "van Dorn", "Eriksen", "de la Fosse",
                                      "Gruber", "Holm", "Ivers", "Janssen"};
  static char const* const kJournals[] = {"Journal of Plain Results", "Annals of Style", "Letters in Sorting",
                                          "Transactions on Names"};
  static char const* const kTitles[] = {"On the ordering of things", "A {BibTeX} study", "Names and their parts",
                                        "Sorting in practice", "The pool revisited", "Styles: a survey"};
  std::string bib = "@string{jps = \"Journal of Plain Results\"}\n";
  for (int k = 0; k < kEntries; ++k) {
    std::string const author = std::string(kFirst[k % 8]) + " " + kLast[(k / 8) % 10];
    std::string const second = std::string(kFirst[(k + 3) % 8]) + " " + kLast[(k / 3) % 10];
    bool const article = k % 3 != 0;
    bib += std::string(article ? "@article{" : "@book{") + "k" + std::to_string(k) + ",\n";
    bib += "  author = {" + author + (k % 2 == 0 ? " and " + second : std::string()) + "},\n";
    bib += "  title = {" + std::string(kTitles[k % 6]) + "},\n";
    if (article) {
      bib += "  journal = " + (k % 4 == 0 ? std::string("jps") : "{" + std::string(kJournals[k % 4]) + "}") + ",\n";
      bib += "  volume = " + std::to_string(k % 40) + ", pages = {" + std::to_string(k % 50) + "--" +
             std::to_string(k % 50 + 9) + "},\n";
    } else {
      bib += "  publisher = {Example Press}, address = {Lyon},\n";
    }
    bib += "  year = " + std::to_string(1980 + k % 40) + "\n}\n\n";
  }
  return bib;
}

struct BenchFolder {
  std::filesystem::path path;
  std::filesystem::path processPath; // the database and the plain job, without the style
  bool ready = false;
  double sameBbl[2] = {0, 0};
};

BenchFolder& folder() {
  static BenchFolder shared = [] {
    BenchFolder made;
    std::string pattern = (std::filesystem::temp_directory_path() / "hxt-bibtex-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      return made;
    }
    made.path = pattern;
    std::ofstream(made.path / "d.bib") << generatedDatabase();
    std::ofstream(made.path / "plain.aux") << "\\citation{*}\n\\bibstyle{plain}\n\\bibdata{d}\n";
    std::string alphaCites;
    for (int k = 0; k < kAlphaCites; ++k) {
      alphaCites += "\\citation{k" + std::to_string(k) + "}\n";
    }
    std::ofstream(made.path / "alpha.aux") << alphaCites << "\\bibstyle{alpha}\n\\bibdata{d}\n";
    for (char const* style : {"plain.bst", "alpha.bst"}) {
      std::string const source = hxc::test::commandOutput(std::string("kpsewhich ") + style, true);
      if (source.empty()) {
        return made;
      }
      std::filesystem::copy_file(source, made.path / style, std::filesystem::copy_options::overwrite_existing);
    }
    made.processPath = made.path / "process";
    std::filesystem::create_directories(made.processPath);
    std::filesystem::copy_file(made.path / "d.bib", made.processPath / "d.bib");
    std::filesystem::copy_file(made.path / "plain.aux", made.processPath / "plain.aux");
    made.ready = true;
    return made;
  }();
  return shared;
}

std::shared_ptr<hxt::Bibtex> ourProcessor() {
  auto disk = std::make_shared<hxt::FileSystemFSProxy>();
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  auto paths = std::make_shared<hxt::SearchPaths>();
  (void)disk->safeInit(hxc::String());
  (void)proxy->init({disk});
  (void)paths->safeInit(proxy, nullptr, {}, {"."}, {"."}, hxt::PathRewrites{});
  return hxt::Bibtex::create(paths);
}

std::shared_ptr<hxt::BibtexResult> runOurs(hxt::Bibtex& bibtex, std::filesystem::path const& job) {
  auto bibtexJob = std::make_shared<hxt::BibtexJob>();
  (void)bibtexJob->safeInit(hxc::String(job.string()), false, false);
  bibtexJob->setOutputLineLength(79);
  return bibtex.execute(bibtexJob);
}

int runReference(std::filesystem::path const& directory, std::string const& job) {
  std::string const command = "cd '" + directory.string() + "' && bibtex '" + job + "' >/dev/null 2>&1";
  return std::system(command.c_str());
}

char const* const kStyles[2] = {"plain", "alpha"};

void BM_BibtexOurs(benchmark::State& state) {
  BenchFolder& files = folder();
  if (!files.ready) {
    state.SkipWithError("plain.bst or alpha.bst is not installed");
    return;
  }
  std::string const style = kStyles[state.range(0)];
  auto bibtex = ourProcessor();
  // Warm-up, and the check that the run is whole and equals the reference's.
  auto result = runOurs(*bibtex, files.path / style);
  if (result->code() != hxt::BibtexResult::Code::Finished || result->history() == hxt::BibtexResult::History::Fatal) {
    state.SkipWithError("our run stopped");
    return;
  }
  std::string const ours = readFile(files.path / (style + ".bbl"));
  (void)runReference(files.path, style);
  std::string const reference = readFile(files.path / (style + ".bbl"));
  for (auto _ : state) {
    auto run = runOurs(*bibtex, files.path / style);
    benchmark::DoNotOptimize(run);
  }
  state.counters["same_bbl"] = ours == reference ? 1 : 0;
  state.SetItemsProcessed(state.iterations() * (state.range(0) == 0 ? kEntries : kAlphaCites));
  state.SetLabel(style);
}
BENCHMARK(BM_BibtexOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BibtexDebianPeer(benchmark::State& state) {
  BenchFolder& files = folder();
  if (!files.ready || hxc::test::commandLine("command -v bibtex").empty()) {
    state.SkipWithError("Debian's bibtex is not installed");
    return;
  }
  std::string const style = kStyles[state.range(0)];
  (void)runReference(files.path, style);
  for (auto _ : state) {
    benchmark::DoNotOptimize(runReference(files.path, style));
  }
  state.SetItemsProcessed(state.iterations() * (state.range(0) == 0 ? kEntries : kAlphaCites));
  state.SetLabel(style);
}
BENCHMARK(BM_BibtexDebianPeer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One whole process a run: 0 ours, 1 bibtex.
void BM_BibtexProcess(benchmark::State& state) {
  BenchFolder& files = folder();
  bool const ours = state.range(0) == 0;
  if (!files.ready || (!ours && hxc::test::commandLine("command -v bibtex").empty())) {
    state.SkipWithError("plain.bst or Debian's bibtex is not installed");
    return;
  }
  std::error_code error;
  std::string const tool = ours ? (std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "hxt-bibtex").string()
                                : std::string("bibtex");
  std::vector<std::string> const command = {tool, "plain"};
  hxt::bench::ProcessOutcome const first = hxt::bench::runProcess(command, files.processPath);
  if (!first.exited || first.exitCode != 0 || !std::filesystem::exists(files.processPath / "plain.bbl")) {
    state.SkipWithError("the run did not end well (see plain.blg)");
    return;
  }
  long peak = 0;
  double cpu = 0;
  for (auto _ : state) {
    hxt::bench::ProcessOutcome const outcome = hxt::bench::runProcess(command, files.processPath);
    state.SetIterationTime(outcome.seconds);
    peak = std::max(peak, outcome.peakKilobytes);
    cpu += outcome.cpuSeconds;
  }
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0, benchmark::Counter::kAvgIterations);
  state.SetLabel(ours ? "hxt-bibtex" : "bibtex");
}
BENCHMARK(BM_BibtexProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
