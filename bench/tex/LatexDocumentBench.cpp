// LaTeX as a user runs it, a whole process each time (ChildProcessSupport.h), ours against the
// Debian pdflatex and xelatex:
// - building the LaTeX format: our build/hxt-tex (`--ini --etex` over our set-up file,
//   resources/tex/latex.ini beside the benchmark, which reads the distribution's latex.ltx),
//   against `pdftex -ini -etex latex.ltx` and `xetex -ini -etex latex.ltx`;
// - a generated article of about sixty pages (sections, paragraphs, lists, a table and
//   formulas a page, footnotes, a table of contents) typeset from the format: ours from the
//   format made at build time (resources/formats/latex.dgst), pdflatex and xelatex from the
//   installed ones. Its contents come from the run before, as for a user's second run.
// Each side runs in a folder of its own; the counters are the child's peak resident memory
// (wait4's ru_maxrss) and its processor time. Run pinned to two cores (`taskset -c 0-1`).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/tex/ChildProcessSupport.h"
#include "bench/tex/EngineBenchSupport.h"
#include "tests/engine/GeneratedArticle.h"

namespace {

using hxt::bench::ProcessOutcome;
using hxt::bench::runProcess;

enum class Engine { kOurs, kPdftex, kXetex };

std::filesystem::path besideBenchmark(std::string const& name) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / name;
}

// The folders of the runs and the article, made once per process; removed when it ends.
class Workspace {
public:
  static Workspace const& shared() {
    static Workspace const workspace;
    return workspace;
  }
  Workspace(Workspace const&) = delete;
  Workspace& operator=(Workspace const&) = delete;

  std::filesystem::path root;
  std::string problem;

  [[nodiscard]] std::filesystem::path folder(Engine engine, std::string const& task) const {
    static char const* const kNames[] = {"ours", "pdftex", "xetex"};
    return root / (task + "-" + kNames[static_cast<int>(engine)]);
  }

private:
  Workspace() {
    std::string made =
        (std::filesystem::temp_directory_path() / "hxt-bench-latex-XXXXXX").string();
    if (::mkdtemp(made.data()) == nullptr) {
      problem = "no temporary folder";
      return;
    }
    root = made;
    std::string const article = hxt::test::generatedArticle(53);
    for (Engine engine : {Engine::kOurs, Engine::kPdftex, Engine::kXetex}) {
      std::filesystem::create_directories(folder(engine, "format"));
      std::filesystem::create_directories(folder(engine, "article"));
      std::ofstream(folder(engine, "article") / "article.tex") << article;
    }
  }
  ~Workspace() {
    std::error_code ignored;
    if (!root.empty()) {
      std::filesystem::remove_all(root, ignored);
    }
  }
};

// Runs the command once untimed (for the article, the run before that writes its contents),
// then once an iteration, with the peak memory and processor time as counters.
void runTimed(benchmark::State& state, std::vector<std::string> const& command,
              std::filesystem::path const& folder, std::filesystem::path const& made) {
  ProcessOutcome const first = runProcess(command, folder);
  if (!first.exited || !std::filesystem::exists(made)) {
    state.SkipWithError("the run did not end well (see its transcript)");
    return;
  }
  long peak = 0;
  double cpu = 0;
  for (auto _ : state) {
    ProcessOutcome const outcome = runProcess(command, folder);
    state.SetIterationTime(outcome.seconds);
    peak = std::max(peak, outcome.peakKilobytes);
    cpu += outcome.cpuSeconds;
  }
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0, benchmark::Counter::kAvgIterations);
}

bool ready(benchmark::State& state, Engine engine) {
  Workspace const& workspace = Workspace::shared();
  if (!workspace.problem.empty()) {
    state.SkipWithError(workspace.problem.c_str());
    return false;
  }
  if (engine != Engine::kOurs &&
      std::system(engine == Engine::kPdftex ? "command -v pdflatex >/dev/null 2>&1"
                                            : "command -v xelatex >/dev/null 2>&1") != 0) {
    state.SkipWithError("pdflatex or xelatex is not installed");
    return false;
  }
  if (hxt::bench::kpsewhichPath("latex.ltx").empty()) {
    state.SkipWithError("the distribution's latex.ltx is missing");
    return false;
  }
  return true;
}

void buildFormat(benchmark::State& state, Engine engine) {
  if (!ready(state, engine)) {
    return;
  }
  std::filesystem::path const folder = Workspace::shared().folder(engine, "format");
  switch (engine) {
  case Engine::kOurs:
    runTimed(state,
             {besideBenchmark("hxt-tex").string(), "--interaction", "nonstopmode", "--ini", "--etex", "--output-dir",
              folder.string(), besideBenchmark("resources/tex/latex.ini").string()},
             folder, folder / "latex.dgst");
    break;
  case Engine::kPdftex:
    runTimed(state, {"pdftex", "-ini", "-etex", "-interaction=nonstopmode", "latex.ltx"}, folder,
             folder / "latex.fmt");
    break;
  case Engine::kXetex:
    runTimed(state, {"xetex", "-ini", "-etex", "-interaction=nonstopmode", "latex.ltx"}, folder,
             folder / "latex.fmt");
    break;
  }
}

void typesetArticle(benchmark::State& state, Engine engine) {
  if (!ready(state, engine)) {
    return;
  }
  std::filesystem::path const folder = Workspace::shared().folder(engine, "article");
  switch (engine) {
  case Engine::kOurs:
    runTimed(state,
             {besideBenchmark("hxt-tex").string(), "--interaction", "nonstopmode", "--fmt",
              besideBenchmark("resources/formats/latex.dgst").string(),
              (folder / "article.tex").string()},
             folder, folder / "article.pdf");
    break;
  case Engine::kPdftex:
    runTimed(state, {"pdflatex", "-interaction=nonstopmode", "article.tex"}, folder,
             folder / "article.pdf");
    break;
  case Engine::kXetex:
    runTimed(state, {"xelatex", "-interaction=nonstopmode", "article.tex"}, folder,
             folder / "article.pdf");
    break;
  }
}

void BM_LatexFormatHxtTex(benchmark::State& state) {
  buildFormat(state, Engine::kOurs);
}
void BM_LatexFormatPdftex(benchmark::State& state) {
  buildFormat(state, Engine::kPdftex);
}
void BM_LatexFormatXetex(benchmark::State& state) {
  buildFormat(state, Engine::kXetex);
}
void BM_LatexArticleHxtTex(benchmark::State& state) {
  typesetArticle(state, Engine::kOurs);
}
void BM_LatexArticlePdflatex(benchmark::State& state) {
  typesetArticle(state, Engine::kPdftex);
}
void BM_LatexArticleXelatex(benchmark::State& state) {
  typesetArticle(state, Engine::kXetex);
}

BENCHMARK(BM_LatexFormatHxtTex)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_LatexFormatPdftex)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_LatexFormatXetex)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_LatexArticleHxtTex)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_LatexArticlePdflatex)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_LatexArticleXelatex)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
