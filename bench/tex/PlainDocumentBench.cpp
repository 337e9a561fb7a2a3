// Whole plain TeX documents typeset from the plain format, a whole process each time, as a
// user runs them: our build/hxt-tex (`--fmt`, from the plain format it dumped beforehand over
// the distribution's plain.tex, writing a PDF file), the Debian `tex` (its plain format, writing
// DVI) and the Debian pdftex (`-fmt`, from the plain format it dumped the same way as ours, with
// PDF output on A4 paper), on Knuth's story.tex and on the generated book
// (tests/engine/GeneratedDocument.h; its contents come from the run before) of 2, 8 and 32
// chapters (11, 41 and 164 pages: what a page costs, and whether memory stays flat over them). Each side runs in
// a folder of its own; the counters are the child's peak resident memory (wait4's ru_maxrss)
// and its processor time (ChildProcessSupport.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/tex/ChildProcessSupport.h"
#include "bench/tex/EngineBenchSupport.h"
#include "tests/engine/GeneratedDocument.h"

namespace {

using hxt::bench::ProcessOutcome;
using hxt::bench::runProcess;

enum class Engine { kOurs, kTex, kPdftex };

// The generated books' sizes, in chapters (about five pages each).
constexpr int kPlainBookChapters[] = {2, 8, 32};

std::string plainBookName(int chapters) {
  return "book" + std::to_string(chapters);
}

// The folder of one engine's runs of one document, with its format and files, made once per
// process; removed when the process ends.
class Workspace {
public:
  static Workspace const& shared() {
    static Workspace const workspace;
    return workspace;
  }
  Workspace(Workspace const&) = delete;
  Workspace& operator=(Workspace const&) = delete;

  std::filesystem::path root;
  std::filesystem::path ourFormat;
  std::filesystem::path pdftexFormat;
  std::string problem;

  // The folder for an engine's runs of a document ("story" or "book").
  [[nodiscard]] std::filesystem::path folder(Engine engine, std::string const& document) const {
    static char const* const kNames[] = {"ours", "tex", "pdftex"};
    return root / (document + "-" + kNames[static_cast<int>(engine)]);
  }

private:
  Workspace() {
    std::string made =
        (std::filesystem::temp_directory_path() / "hxt-bench-documents-XXXXXX").string();
    if (::mkdtemp(made.data()) == nullptr) {
      problem = "no temporary folder";
      return;
    }
    root = made;
    std::string const plain = hxt::bench::kpsewhichPath("plain.tex");
    std::string const story = hxt::bench::kpsewhichPath("story.tex");
    if (plain.empty() || story.empty()) {
      problem = "plain.tex or story.tex is missing";
      return;
    }
    std::error_code error;
    std::filesystem::path const tool =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "hxt-tex";
    std::filesystem::path const formats = root / "formats";
    std::filesystem::create_directories(formats);
    (void)runProcess({tool.string(), "--ini", "--etex", "--output-dir", formats.string(), plain, "\\dump"},
                     formats);
    (void)runProcess({"pdftex", "-ini", "-etex", "-interaction=nonstopmode", "-jobname=plain",
                      "\\input plain \\pdfoutput=1 \\pdfpagewidth=210mm \\pdfpageheight=297mm "
                      "\\dump"},
                     formats);
    ourFormat = formats / "plain.dgst";
    pdftexFormat = formats / "plain.fmt";
    if (!std::filesystem::exists(ourFormat) || !std::filesystem::exists(pdftexFormat)) {
      problem = "a plain format could not be made";
      return;
    }
    for (Engine engine : {Engine::kOurs, Engine::kTex, Engine::kPdftex}) {
      std::filesystem::create_directories(folder(engine, "story"));
      std::filesystem::copy_file(story, folder(engine, "story") / "story.tex");
      std::ofstream(folder(engine, "story") / "storyjob.tex") << "\\input story \\bye\n";
    }
    for (int chapters : kPlainBookChapters) {
      hxt::test::GeneratedDocument::Shape shape;
      shape.chapters = chapters;
      std::string const book = hxt::test::GeneratedDocument::text(shape);
      for (Engine engine : {Engine::kOurs, Engine::kTex, Engine::kPdftex}) {
        std::filesystem::path const bookFolder = folder(engine, plainBookName(chapters));
        std::filesystem::create_directories(bookFolder);
        std::ofstream(bookFolder / "book.tex") << book;
      }
    }
  }
  ~Workspace() {
    std::error_code ignored;
    if (!root.empty()) {
      std::filesystem::remove_all(root, ignored);
    }
  }
};

void runDocument(benchmark::State& state, Engine engine, std::string const& document) {
  Workspace const& workspace = Workspace::shared();
  if (!workspace.problem.empty()) {
    state.SkipWithError(workspace.problem.c_str());
    return;
  }
  if (engine != Engine::kOurs &&
      std::system(engine == Engine::kTex ? "command -v tex >/dev/null 2>&1"
                                         : "command -v pdftex >/dev/null 2>&1") != 0) {
    state.SkipWithError("tex or pdftex is not installed");
    return;
  }
  std::filesystem::path const folder = workspace.folder(engine, document);
  std::string const file = document == "story" ? "storyjob.tex" : "book.tex";
  std::vector<std::string> command;
  switch (engine) {
  case Engine::kOurs: {
    std::error_code error;
    command = {
        (std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "hxt-tex").string(),
        "--interaction", "nonstopmode", "--fmt", workspace.ourFormat.string(), (folder / file).string()};
    break;
  }
  case Engine::kTex:
    command = {"tex", "-interaction=nonstopmode", file};
    break;
  case Engine::kPdftex:
    command = {"pdftex", "-fmt=" + workspace.pdftexFormat.string(), "-interaction=nonstopmode",
               file};
    break;
  }
  // The book's contents come from the run before, as for a user's second run.
  ProcessOutcome const first = runProcess(command, folder);
  if (!first.exited || first.exitCode != 0) {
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
  state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0, benchmark::Counter::kAvgIterations);
}

void BM_StoryHxtTex(benchmark::State& state) {
  runDocument(state, Engine::kOurs, "story");
}
void BM_StoryTex(benchmark::State& state) {
  runDocument(state, Engine::kTex, "story");
}
void BM_StoryPdftex(benchmark::State& state) {
  runDocument(state, Engine::kPdftex, "story");
}
// The argument: the book's chapters.
void BM_BookHxtTex(benchmark::State& state) {
  runDocument(state, Engine::kOurs, plainBookName(static_cast<int>(state.range(0))));
}
void BM_BookTex(benchmark::State& state) {
  runDocument(state, Engine::kTex, plainBookName(static_cast<int>(state.range(0))));
}
void BM_BookPdftex(benchmark::State& state) {
  runDocument(state, Engine::kPdftex, plainBookName(static_cast<int>(state.range(0))));
}

BENCHMARK(BM_StoryHxtTex)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_StoryTex)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_StoryPdftex)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_BookHxtTex)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_BookTex)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_BookPdftex)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
