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

namespace {

using hxt::bench::ProcessOutcome;
using hxt::bench::runProcess;

enum class Engine { kOurs, kPdftex, kXetex };

std::filesystem::path besideBenchmark(std::string const& name) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / name;
}

// The article: `pages` pages' worth of sections, each with a few paragraphs of words chosen
// by a fixed sequence, an itemised list, a small table, an inline and a displayed formula and
// a footnote.
std::string generatedArticle(int pages) {
  static char const* const kWords[] = {
      "garden", "river", "stone", "bridge", "market", "morning", "evening", "harvest",
      "library", "winter", "village", "orchard", "meadow", "lantern", "journey", "harbour",
      "mountain", "weather", "letter", "window", "through", "between", "quietly", "without",
      "the", "a", "of", "and", "in", "to", "with", "over", "under", "beside", "always", "seldom"};
  constexpr std::size_t kCount = sizeof kWords / sizeof kWords[0];
  std::ostringstream text;
  text << "\\documentclass{article}\n\\usepackage{amsmath}\n\\begin{document}\n"
          "\\title{A Generated Article}\\author{The Benchmark}\\date{}\n\\maketitle\n"
          "\\tableofcontents\n";
  unsigned state = 12345;
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7fff;
  };
  for (int section = 1; section <= pages; ++section) {
    text << "\\section{Section " << section << "}\\label{sec:" << section << "}\n";
    for (int paragraph = 0; paragraph < 4; ++paragraph) {
      int const length = 70 + static_cast<int>(next() % 40);
      for (int word = 0; word < length; ++word) {
        std::string chosen = kWords[next() % kCount];
        if (word == 0) {
          chosen[0] = static_cast<char>(chosen[0] - 'a' + 'A');
        }
        text << chosen << (word % 13 == 12 ? ".\n" : " ");
      }
      if (paragraph == 1) {
        text << "with $x_{" << section << "}^2 + \\alpha \\le \\sqrt{n}$ ";
      }
      if (paragraph == 2) {
        text << "as Section~\\ref{sec:" << std::max(1, section - 1)
             << "} says.\\footnote{A note to section " << section << ".} ";
      }
      text << "end.\n\n";
      if (paragraph == 1) {
        text << "\\begin{itemize}\\item first point\\item second point\\end{itemize}\n"
             << "\\begin{equation}\\sum_{k=1}^{" << section << "} k^2 = \\frac{n(n+1)(2n+1)}{6}"
             << "\\end{equation}\n"
             << "\\begin{center}\\begin{tabular}{|l|r|}\\hline Item & " << section
             << " \\\\ \\hline Total & " << section * 7 << " \\\\ \\hline\\end{tabular}"
             << "\\end{center}\n";
      }
    }
  }
  text << "\\end{document}\n";
  return text.str();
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
    std::string const article = generatedArticle(53);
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
             {besideBenchmark("hxt-tex").string(), "--ini", "--etex", "--output-dir",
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
             {besideBenchmark("hxt-tex").string(), "--fmt",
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
