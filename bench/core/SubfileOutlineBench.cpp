// The outline of a project from cold, the way an open project builds it: a project folder of 300
// files whose root document inputs 50 chapters (the other 249 files are images). Timed, per
// iteration: opening the root document, its parse on the reparse queue, each input resolved by
// the project's subfile cache over fresh folder listings and opened once through the application
// subfile pool, each chapter's parse, the root's parse again with every chapter's results, and the
// project metadata (file tree, table of contents, labels) up to the full outline: 51 files and
// 350 labels. Not timed: writing the files, and closing the project after each iteration.
// Run `zd_bench --benchmark_filter=SubfileOutline`. On a loaded 8-core VM (load 8 to 11), in the
// default (unoptimised) build: about 47 ms wall and 24 ms CPU on the main thread for the full
// outline, against about 40 ms for OutlineFromCold, which parses and looks up the same files
// directly on one thread without the reparse queue, the pool or the documents.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "common/platform/MainLoop.h"
#include "tests/core/parser/SubfileProjectWorkspace.h"

namespace {

void subfileOutlineBenchWrite(std::string const& folder) {
  std::filesystem::create_directories(folder + "/chapters");
  std::filesystem::create_directories(folder + "/figures");
  std::string root = "\\documentclass{book}\n\\usepackage{graphicx}\n\\begin{document}\n";
  for (int chapter = 0; chapter < 50; ++chapter) {
    std::string const name = "chapters/ch" + std::to_string(chapter);
    root += "\\input{" + name + "}\n";
    std::ofstream out(folder + "/" + name + ".tex");
    out << "\\chapter{Chapter " << chapter << "}\\label{ch:" << chapter << "}\n";
    for (int section = 0; section < 6; ++section) {
      out << "\\section{Section " << section << "}\\label{sec:" << chapter << ":" << section << "}\n";
      for (int paragraph = 0; paragraph < 8; ++paragraph) {
        out << "Some running text with a citation~\\cite{key" << paragraph << "} and maths $x^2+y^2$.\n\n";
      }
    }
  }
  root += "\\end{document}\n";
  std::ofstream(folder + "/main.tex") << root;
  for (int other = 0; other < 249; ++other) {
    std::ofstream(folder + "/figures/f" + std::to_string(other) + ".png") << "png";
  }
}

void SubfileOutlineFromCold(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zd-subfile-outline-XXXXXX").string();
  std::string const folder = mkdtemp(pattern.data());
  subfileOutlineBenchWrite(folder);
  if (!zd::test::subfileProjectFileSystemReady()) {
    state.SkipWithError("no file system");
    return;
  }
  for (auto _ : state) {
    auto workspace = std::make_shared<zd::test::SubfileProjectWorkspace>();
    workspace->open(folder + "/main.tex", folder);
    bool const complete = hxc::MainLoop::shared().runUntil(
        [&] {
          return workspace->metadata && workspace->metadata->fileCount()->value() == 51 &&
                 workspace->metadata->documentStructure()->listOfLabels()->markers().size() == 350 &&
                 workspace->loadCount == 0;
        },
        std::chrono::milliseconds(60000));
    state.PauseTiming();
    workspace->close();
    bool closed = false;
    workspace->cache->closeSubfileCacheWithCompletion(
        [&closed] { hxc::QueueManager::applicationQueue()->dispatch([&closed] { closed = true; }); });
    (void)hxc::MainLoop::shared().runUntil([&] { return closed; }, std::chrono::milliseconds(60000));
    state.ResumeTiming();
    if (!complete) {
      state.SkipWithError("the outline did not complete");
      break;
    }
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(SubfileOutlineFromCold)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
