// 2,000 paragraphs of five lines in cmr10 set with \setbox and \vbox
// (bench/tex/data/paragraph-loop.tex: the character loop, then the line breaker's two passes
// and the packing of the lines) by our engine, entirely in memory with cmr10 read from the
// Debian tree, and by the Debian pdftex on the same file (`pdftex -ini -etex`, a whole process
// each time). The fixed costs are those of EngineMacroBench.cpp's runs over a file holding only
// \end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/host/FileAccessSet.h"
#include "tex/host/HXTexConfig.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/TexJob.h"
#include "tex/host/TexResult.h"

namespace {

std::filesystem::path const kInput =
    std::filesystem::path(__FILE__).parent_path() / "data" / "paragraph-loop.tex";

std::string readInput(std::filesystem::path const& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The folder kpsewhich finds cmr10.tfm in; empty without a TeX distribution.
std::string cmFontFolder() {
  std::string path;
  if (FILE* pipe = ::popen("kpsewhich cmr10.tfm 2>/dev/null", "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
      path += buffer;
    }
    ::pclose(pipe);
  }
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) {
    path.pop_back();
  }
  return path.empty() ? std::string() : std::filesystem::path(path).parent_path().string();
}

void BM_EngineParagraphLoop(benchmark::State& state) {
  std::string const input = readInput(kInput);
  std::string const fonts = cmFontFolder();
  if (input.empty() || fonts.empty()) {
    state.SkipWithError("the input or cmr10.tfm is missing");
    return;
  }
  auto layer = std::make_shared<hxt::ReadWriteFileSystemProxy>();
  auto system = std::make_shared<hxt::FileSystemFSProxy>();
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  auto paths = std::make_shared<hxt::SearchPaths>();
  auto fileAccessSet = std::make_shared<hxt::FileAccessSet>();
  if (layer->safeInit() || system->safeInit(hxc::String("/")) || proxy->init({layer, system}) ||
      paths->safeInit(proxy, nullptr, {fonts}, {"."}, {"."}, hxt::PathRewrites{}) ||
      fileAccessSet->safeInit(paths)) {
    state.SkipWithError("the engine's files could not be set up");
    return;
  }
  layer->addTextFile(hxc::String(input), hxc::String("input.tex"));
  hxt::HXTexConfig config;
  config.fileAccessSet = fileAccessSet;
  auto core = std::make_shared<hxt::HXTexCore>();
  if (core->init(config)) {
    state.SkipWithError("the engine could not be built");
    return;
  }
  for (auto _ : state) {
    auto job = std::make_shared<hxt::TexJob>();
    if (job->init(hxc::String("/bench/input.tex"), 0, 1, {}, nullptr)) {
      state.SkipWithError("the job could not be made");
      return;
    }
    core->_enterExtendedMode = true;
    std::shared_ptr<hxt::TexResult> result = core->execute(job);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_EngineParagraphLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdftexParagraphLoop(benchmark::State& state) {
  if (std::system("command -v pdftex >/dev/null 2>&1") != 0) {
    state.SkipWithError("pdftex is not installed");
    return;
  }
  std::filesystem::path const folder =
      std::filesystem::temp_directory_path() / ("hxt-paragraph-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(kInput, folder / "input.tex", std::filesystem::copy_options::overwrite_existing);
  std::string const command = "cd '" + folder.string() +
                              "' && pdftex -ini -etex -interaction=nonstopmode input.tex "
                              "</dev/null >/dev/null 2>&1";
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::system(command.c_str()));
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_PdftexParagraphLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
