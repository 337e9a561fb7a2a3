// Formats: the INITEX run over the distribution's plain.tex that ends in \dump (our engine in
// memory, reading plain.tex, hyphen.tex and the metric files from the Debian tree; pdftex as
// `pdftex -ini -etex` over the same file, a whole process each time), and a one-line job started
// from each engine's plain format (the load of the format is most of it).
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "bench/tex/EngineBenchSupport.h"
#include "common/core/Data.h"

namespace {

using hxt::bench::PlainEngine;

// The one-line job run from the format: it prints the format's name.
std::vector<std::pair<std::string, char const*>> const kHello = {
    {"\\message{\\fmtname}\\end\n", "hello.tex"}};

void BM_EngineDumpPlainFormat(benchmark::State& state) {
  PlainEngine engine;
  if (!engine.make(nullptr, kHello)) {
    state.SkipWithError("no TeX distribution, or the engine could not be built");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine.run("plain.tex"));
  }
  auto format = engine.layer->fileAtPath(hxc::String("plain.dgst"));
  state.counters["format_bytes"] = format ? static_cast<double>(format->size()) : 0.0;
}
BENCHMARK(BM_EngineDumpPlainFormat)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EngineRunFromPlainFormat(benchmark::State& state) {
  PlainEngine initex;
  if (!initex.make(nullptr, kHello) || !initex.run("plain.tex")) {
    state.SkipWithError("no TeX distribution, or the format could not be made");
    return;
  }
  PlainEngine engine;
  if (!engine.make(initex.layer->fileAtPath(hxc::String("plain.dgst")), kHello)) {
    state.SkipWithError("the engine could not be built");
    return;
  }
  for (auto _ : state) {
    if (!engine.run("hello.tex")) {
      state.SkipWithError("the run from the format failed");
      return;
    }
  }
}
BENCHMARK(BM_EngineRunFromPlainFormat)->Unit(benchmark::kMillisecond)->UseRealTime();

// pdftex in a folder of its own; kpathsea finds plain.tex, hyphen.tex and the fonts.
struct PdftexFolder {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("hxt-bench-format-" + std::to_string(::getpid()));
  PdftexFolder() { std::filesystem::create_directories(folder); }
  ~PdftexFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  PdftexFolder(PdftexFolder const&) = delete;
  PdftexFolder& operator=(PdftexFolder const&) = delete;
  [[nodiscard]] std::string in(std::string const& command) const {
    return "cd '" + folder.string() + "' && " + command + " </dev/null >/dev/null 2>&1";
  }
};

constexpr char kPdftexDump[] =
    "pdftex -ini -etex -interaction=nonstopmode -jobname=plain '\\input plain \\dump'";

void BM_PdftexDumpPlainFormat(benchmark::State& state) {
  if (std::system("command -v pdftex >/dev/null 2>&1") != 0) {
    state.SkipWithError("pdftex is not installed");
    return;
  }
  PdftexFolder const folder;
  std::string const command = folder.in(kPdftexDump);
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::system(command.c_str()));
  }
}
BENCHMARK(BM_PdftexDumpPlainFormat)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdftexRunFromPlainFormat(benchmark::State& state) {
  if (std::system("command -v pdftex >/dev/null 2>&1") != 0) {
    state.SkipWithError("pdftex is not installed");
    return;
  }
  PdftexFolder const folder;
  (void)std::system(folder.in(kPdftexDump).c_str());
  std::ofstream(folder.folder / "hello.tex") << "\\message{\\fmtname}\\end\n";
  std::string const command = folder.in("pdftex -fmt=./plain -interaction=nonstopmode hello.tex");
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::system(command.c_str()));
  }
}
BENCHMARK(BM_PdftexRunFromPlainFormat)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
