// The engine benchmarks' two sides: one initialisation job run by our engine entirely in memory
// (the input in the write layer, metric files read from the Debian tree where asked), and the
// same file run by the Debian pdftex (`pdftex -ini -etex`, a whole process each time).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "common/core/Data.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/host/FileAccessSet.h"
#include "tex/host/HXTexConfig.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/TexJob.h"
#include "tex/host/TexResult.h"

namespace hxt::bench {

// A file of bench/tex/data.
inline std::filesystem::path dataFile(char const* name) {
  return std::filesystem::path(__FILE__).parent_path() / "data" / name;
}

inline std::string readInput(std::filesystem::path const& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The folder kpsewhich finds the file in; empty without a TeX distribution.
inline std::string kpsewhichFolder(std::string const& name) {
  std::string path;
  if (FILE* pipe = ::popen(("kpsewhich '" + name + "' 2>/dev/null").c_str(), "r")) {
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

// What a benchmark's job reads besides its input.
enum class JobFiles {
  kInputOnly,   // nothing: the job loads no font
  kFonts,       // Computer Modern (the folders of cmr10.tfm, cmr10.pfb and pdftex.map)
  kPlain,       // plain TeX: plain.tex, hyphen.tex and the fonts plain loads (manfnt too)
  kPlainFormat, // as kPlain, each run started from a plain format the engine dumped first
};

// Runs the file as one job per iteration on one engine. The fonts and plain's files are read
// from the Debian tree through a folder provider under the layer.
inline void engineJob(benchmark::State& state, std::filesystem::path const& path,
                      JobFiles files = JobFiles::kInputOnly) {
  std::string const input = readInput(path);
  hxt::SearchPaths::Folders fontFolders;
  hxt::SearchPaths::Folders inputFolders{"."};
  std::vector<std::pair<hxt::SearchPaths::Folders*, char const*>> wanted;
  if (files != JobFiles::kInputOnly) {
    // The metrics, and the Type 1 fonts and font map that shipped pages draw their characters
    // with.
    wanted.emplace_back(&fontFolders, "cmr10.tfm");
    wanted.emplace_back(&fontFolders, "cmr10.pfb");
    wanted.emplace_back(&fontFolders, "pdftex.map");
  }
  bool const plain = files == JobFiles::kPlain || files == JobFiles::kPlainFormat;
  if (plain) {
    wanted.emplace_back(&fontFolders, "manfnt.tfm");
    wanted.emplace_back(&inputFolders, "plain.tex");
    wanted.emplace_back(&inputFolders, "hyphen.tex");
  }
  for (auto const& [folders, name] : wanted) {
    std::string const folder = kpsewhichFolder(name);
    if (folder.empty()) {
      state.SkipWithError((std::string(name) + " is missing").c_str());
      return;
    }
    folders->push_back(folder);
  }
  bool const withFonts = files != JobFiles::kInputOnly;
  auto layer = std::make_shared<hxt::ReadWriteFileSystemProxy>();
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  auto paths = std::make_shared<hxt::SearchPaths>();
  auto fileAccessSet = std::make_shared<hxt::FileAccessSet>();
  hxt::FileSystemProxy::Providers providers = {layer};
  bool failed = input.empty() || layer->safeInit() != nullptr;
  if (!failed && withFonts) {
    auto system = std::make_shared<hxt::FileSystemFSProxy>();
    failed = system->safeInit(hxc::String("/")) != nullptr;
    providers.push_back(system);
  }
  if (failed || proxy->init(providers) ||
      paths->safeInit(proxy, nullptr, fontFolders, inputFolders, {"."}, hxt::PathRewrites{}) ||
      fileAccessSet->safeInit(paths)) {
    state.SkipWithError("the engine's files could not be set up");
    return;
  }
  layer->addTextFile(hxc::String(input), hxc::String("input.tex"));
  hxt::HXTexConfig config;
  config.fileAccessSet = fileAccessSet;
  if (files == JobFiles::kPlainFormat) {
    // The format, dumped once by an INITEX job on an engine of its own ("format.dgst").
    layer->addTextFile(hxc::String("\\input plain \\dump\n"), hxc::String("format.tex"));
    hxt::HXTexConfig initexConfig;
    initexConfig.fileAccessSet = fileAccessSet;
    auto initex = std::make_shared<hxt::HXTexCore>();
    auto job = std::make_shared<hxt::TexJob>();
    if (initex->init(initexConfig) ||
        job->init(hxc::String("/bench/format.tex"), 0, 1, {}, nullptr)) {
      state.SkipWithError("the format's engine could not be built");
      return;
    }
    initex->_enterExtendedMode = true;
    (void)initex->execute(job);
    config.format = layer->fileAtPath(hxc::String("format.dgst"));
    if (!config.format) {
      state.SkipWithError("the engine dumped no plain format");
      return;
    }
  }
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
  // A run that stopped on an error, or whose pages lost characters, would have measured less
  // than the file asks for.
  if (auto log = layer->fileAtPath(hxc::String("input.log"))) {
    std::string const text(reinterpret_cast<char const*>(log->ptr()), log->size());
    if (text.find("\n! ") != std::string::npos || text.find("internalError") != std::string::npos) {
      state.SkipWithError("the job met an error (see its transcript)");
    }
  }
}

// Runs the file through pdftex once per iteration, in a folder of its own: `pdftex -ini -etex`,
// or with `fromPlainFormat` from a plain format pdftex dumped there first (`-fmt`).
inline void pdftexJob(benchmark::State& state, std::filesystem::path const& path,
                      bool fromPlainFormat = false) {
  if (std::system("command -v pdftex >/dev/null 2>&1") != 0) {
    state.SkipWithError("pdftex is not installed");
    return;
  }
  std::filesystem::path const folder =
      std::filesystem::temp_directory_path() /
      ("hxt-bench-" + path.stem().string() + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(path, folder / "input.tex",
                             std::filesystem::copy_options::overwrite_existing);
  std::string const in = "cd '" + folder.string() + "' && ";
  std::string const quiet = " </dev/null >/dev/null 2>&1";
  if (fromPlainFormat) {
    std::string const dump = in +
                             "pdftex -ini -etex -interaction=nonstopmode -jobname=plain "
                             "'\\input plain \\dump'" +
                             quiet;
    (void)std::system(dump.c_str());
    if (!std::filesystem::exists(folder / "plain.fmt")) {
      state.SkipWithError("pdftex dumped no plain format");
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
      return;
    }
  }
  std::string const command =
      in +
      (fromPlainFormat ? "pdftex -fmt=./plain -interaction=nonstopmode input.tex"
                       : "pdftex -ini -etex -interaction=nonstopmode input.tex") +
      quiet;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::system(command.c_str()));
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// The path kpsewhich finds the file at; empty without a TeX distribution.
inline std::string kpsewhichPath(char const* name) {
  std::string const folder = kpsewhichFolder(name);
  return folder.empty() ? std::string() : folder + "/" + name;
}

// One engine over the Debian tree (inputs from the folders of plain.tex and hyphen.tex, fonts
// from those of cmr10.tfm and manfnt.tfm) with plain.tex and the given files (text, name) in the
// write layer; made with a format, or without one to dump it.
struct PlainEngine {
  std::shared_ptr<hxt::ReadWriteFileSystemProxy> layer;
  std::shared_ptr<hxt::HXTexCore> core;

  bool make(std::shared_ptr<hxc::Data> format,
            std::vector<std::pair<std::string, char const*>> const& files) {
    std::string const plain = kpsewhichPath("plain.tex");
    if (plain.empty()) {
      return false;
    }
    for (auto const& file : files) {
      if (file.first.empty()) {
        return false;
      }
    }
    layer = std::make_shared<hxt::ReadWriteFileSystemProxy>();
    auto system = std::make_shared<hxt::FileSystemFSProxy>();
    auto proxy = std::make_shared<hxt::FileSystemProxy>();
    auto paths = std::make_shared<hxt::SearchPaths>();
    auto fileAccessSet = std::make_shared<hxt::FileAccessSet>();
    if (layer->safeInit() || system->safeInit(hxc::String("/")) || proxy->init({layer, system}) ||
        paths->safeInit(proxy, nullptr, {kpsewhichFolder("cmr10.tfm"), kpsewhichFolder("manfnt.tfm")},
                        {".", kpsewhichFolder("plain.tex"), kpsewhichFolder("hyphen.tex")}, {"."},
                        hxt::PathRewrites{}) ||
        fileAccessSet->safeInit(paths)) {
      return false;
    }
    layer->addTextFile(hxc::String(readInput(plain)), hxc::String("plain.tex"));
    for (auto const& [text, name] : files) {
      layer->addTextFile(hxc::String(text), hxc::String(name));
    }
    hxt::HXTexConfig config;
    config.fileAccessSet = fileAccessSet;
    config.format = std::move(format);
    core = std::make_shared<hxt::HXTexCore>();
    return core->init(config) == nullptr;
  }

  bool run(char const* file) {
    auto job = std::make_shared<hxt::TexJob>();
    if (job->init(hxc::String(std::string("/bench/") + file), 0, 1, {}, nullptr)) {
      return false;
    }
    core->_enterExtendedMode = true;
    return core->execute(job)->resultCode == 0;
  }
};

} // namespace hxt::bench
