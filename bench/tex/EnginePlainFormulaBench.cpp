// 2,000 displayed formulas set by plain TeX into boxes with \setbox and \vbox
// (bench/tex/data/plain-formulas.tex: each display one of seven formulas with fractions,
// radicals, \left-\middle-\right delimiters that grow into extensible ones, accents, limits and
// scripts), run from each engine's plain format: ours in memory from the format it dumped from
// the distribution's plain.tex, with plain's files and fonts read from the Debian tree; pdftex as
// `pdftex -fmt=./plain` from the format `pdftex -ini -etex` dumped, a whole process each time.
// Loading the format costs both sides what EngineFormatBench.cpp's runs from the format show.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "bench/tex/EngineBenchSupport.h"
#include "common/core/Data.h"

namespace {

using hxt::bench::PlainEngine;

void BM_EnginePlainFormulas(benchmark::State& state) {
  std::vector<std::pair<std::string, char const*>> const files = {
      {hxt::bench::readInput(hxt::bench::dataFile("plain-formulas.tex")), "formulas.tex"}};
  PlainEngine initex;
  if (!initex.make(nullptr, files) || !initex.run("plain.tex")) {
    state.SkipWithError("no TeX distribution, or the format could not be made");
    return;
  }
  PlainEngine engine;
  if (!engine.make(initex.layer->fileAtPath(hxc::String("plain.dgst")), files)) {
    state.SkipWithError("the engine could not be built");
    return;
  }
  for (auto _ : state) {
    if (!engine.run("formulas.tex")) {
      state.SkipWithError("the run from the format failed (see formulas.log)");
      return;
    }
  }
}
BENCHMARK(BM_EnginePlainFormulas)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdftexPlainFormulas(benchmark::State& state) {
  if (std::system("command -v pdftex >/dev/null 2>&1") != 0) {
    state.SkipWithError("pdftex is not installed");
    return;
  }
  std::filesystem::path const folder =
      std::filesystem::temp_directory_path() / ("hxt-bench-formulas-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(hxt::bench::dataFile("plain-formulas.tex"), folder / "formulas.tex",
                             std::filesystem::copy_options::overwrite_existing);
  auto in = [&](std::string const& command) {
    return "cd '" + folder.string() + "' && " + command + " </dev/null >/dev/null 2>&1";
  };
  (void)std::system(
      in("pdftex -ini -etex -interaction=nonstopmode -jobname=plain '\\input plain \\dump'")
          .c_str());
  std::string const command = in("pdftex -fmt=./plain -interaction=nonstopmode formulas.tex");
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::system(command.c_str()));
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_PdftexPlainFormulas)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
