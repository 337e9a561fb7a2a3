// The cost of running a child through the core's runner (zd::SystemTask over hxc::ZDTask:
// process group, pipe drained with poll, output decoded and capped, pidfd wait) against
// spawning the same program directly with posix_spawn and waitpid. Measured on /bin/true (the
// pure overhead) and on pdflatex over a one-page document (what a typesetting step pays).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/texdist/SystemTask.h"

extern char** environ;

namespace {

std::string const& texdistBenchFolder() {
  static std::string const folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "zd-bench-XXXXXX").string();
    std::string made = mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
    std::ofstream(made + "/bench.tex") << "\\documentclass{article}\n\\begin{document}\nBenchmark page.\n\\end{document}\n";
    return made;
  }();
  return folder;
}

std::vector<std::string> pdflatexArguments() {
  return {"-interaction=nonstopmode", "-file-line-error", "-synctex=1", "bench.tex"};
}

// posix_spawn with the output thrown away and waitpid: the floor any runner sits on.
int spawnDirectly(std::string const& path, std::vector<std::string> const& arguments, std::string const& folder) {
  std::vector<std::string> texts{path};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (!folder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  }
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

int runThroughRunner(std::string const& path, std::vector<std::string> const& arguments, std::string const& folder) {
  zd::SystemTask task;
  task.safeInit();
  task.executablePath = hxc::String(path);
  task.workingDirectory = hxc::String(folder);
  for (std::string const& argument : arguments) {
    task.arguments.push_back(hxc::String(argument));
  }
  (void)task.execute();
  return task.exitStatus;
}

void BM_TrueDirect(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(spawnDirectly("/bin/true", {}, ""));
  }
}
BENCHMARK(BM_TrueDirect)->Unit(benchmark::kMicrosecond);

void BM_TrueThroughRunner(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(runThroughRunner("/bin/true", {}, ""));
  }
}
BENCHMARK(BM_TrueThroughRunner)->Unit(benchmark::kMicrosecond);

void BM_PdflatexDirect(benchmark::State& state) {
  if (!std::filesystem::exists("/usr/bin/pdflatex")) {
    state.SkipWithError("no pdflatex");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(spawnDirectly("/usr/bin/pdflatex", pdflatexArguments(), texdistBenchFolder()));
  }
}
BENCHMARK(BM_PdflatexDirect)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_PdflatexThroughRunner(benchmark::State& state) {
  if (!std::filesystem::exists("/usr/bin/pdflatex")) {
    state.SkipWithError("no pdflatex");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(runThroughRunner("/usr/bin/pdflatex", pdflatexArguments(), texdistBenchFolder()));
  }
}
BENCHMARK(BM_PdflatexThroughRunner)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
