// Runs whole INITEX jobs of the engine entirely in memory: the input file and every file the
// run writes (the transcript above all) live in one in-memory write layer of the file-system
// proxy; nothing touches the disk or the process's current folder.
//
// One EngineRunner is one engine (8-bit by default): jobs run on it one after the other, as the
// application runs them, so a second run also checks what the first left behind. The runner is
// used by one thread at a time.
//
//   hxt::test::EngineRunner runner;                        // e-TeX's extended mode on
//   auto outcome = runner.run("\\catcode`\\{=1 \\showthe\\count0 \\end");
//   outcome.result->resultCode;  outcome.log;              // the log as pdftex -ini writes it
//
// Runs from a format: plainFormat() is the plain format (INITEX over the distribution's
// plain.tex with e-TeX, 8-bit), made once per process; runFromPlainFormat(input) runs one job on
// a fresh engine that starts from it, as `pdftex -fmt=plain` would.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/Data.h"
#include "tests/tex/fonts/FontPeerSupport.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/host/FileAccessSet.h"
#include "tex/host/HXTexConfig.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/SavedState.h"
#include "tex/host/StoppingPoint.h"
#include "tex/host/TexJob.h"
#include "tex/host/TexResult.h"

namespace hxt::test {

// The folders of the Debian TeX tree that hold the named files, found through kpsewhich, each
// once, after the given first ones.
inline SearchPaths::Folders debianFolders(SearchPaths::Folders found,
                                          std::initializer_list<char const*> names) {
  for (char const* name : names) {
    std::string const path = kpsewhich(name);
    if (path.empty()) {
      continue;
    }
    std::string const folder = std::filesystem::path(path).parent_path().string();
    if (std::find(found.begin(), found.end(), folder) == found.end()) {
      found.push_back(folder);
    }
  }
  return found;
}

// The folders of the Debian TeX tree that hold the metric files the tests load (Computer
// Modern, the EC fonts, plain TeX's manfnt), the Type 1 fonts that draw Computer Modern on
// shipped pages and the font map that names them, found once through kpsewhich; empty without
// a TeX distribution.
inline SearchPaths::Folders const& debianFontFolders() {
  static SearchPaths::Folders const folders = debianFolders(
      {}, {"cmr10.tfm", "ecrm1000.tfm", "cmex10.tfm", "manfnt.tfm", "cmr10.pfb", "pdftex.map"});
  return folders;
}

// The folders of the Debian TeX tree that hold plain.tex and hyphen.tex, found once through
// kpsewhich (searched after the job's folder); empty without a TeX distribution.
inline SearchPaths::Folders const& debianInputFolders() {
  static SearchPaths::Folders const folders = debianFolders({"."}, {"plain.tex", "hyphen.tex"});
  return folders;
}

class EngineRunner {
public:
  struct Options {
    // e-TeX's extended mode, as `pdftex -ini -etex` (on) or `pdftex -ini` (off).
    bool extendedMode = true;
    // The job's debug and statistics modes (TexJob::kDebugAndStatisticsFlag).
    bool statistics = false;
    // The main file is "<jobName>.tex"; the log "<jobName>.log".
    std::string jobName = "job";
    // Further input files by name (relative to the job's folder), added before the run.
    std::map<std::string, std::string> files;
    // The job's stopping points (line points name the file by its last component, "job.tex").
    std::set<StoppingPoint> stoppingPoints;
    // A snapshot of an earlier run to continue from (null: a fresh INITEX start).
    std::shared_ptr<SavedState> startingState;
    // The job's bound on steps without progress (TexJob::setStallStepLimit; 0: none).
    uint64_t stallStepLimit = 0;
    // Called with the job right before the engine runs it.
    std::function<void(std::shared_ptr<TexJob> const&)> beforeRun;
  };

  struct Outcome {
    std::shared_ptr<TexResult> result; // never null
    std::string log;                   // "<no log>" when the run wrote none
  };

  // An INITEX engine, or one whose runs start from the format's bytes.
  explicit EngineRunner(bool unicodeMode = false, std::shared_ptr<hxc::Data> format = nullptr) {
    layer = std::make_shared<ReadWriteFileSystemProxy>();
    _check(layer->safeInit());
    // Metric files are read from the Debian tree by absolute path (font set folders); every
    // other name is served by the in-memory layer first.
    auto system = std::make_shared<FileSystemFSProxy>();
    _check(system->safeInit(hxc::String("/")));
    proxy = std::make_shared<FileSystemProxy>();
    _check(proxy->init({layer, system}));
    auto paths = std::make_shared<SearchPaths>();
    _check(paths->safeInit(proxy, nullptr, debianFontFolders(), debianInputFolders(), {"."},
                           PathRewrites{}));
    fileAccessSet = std::make_shared<FileAccessSet>();
    _check(fileAccessSet->safeInit(paths));
    HXTexConfig config;
    config.fileAccessSet = fileAccessSet;
    config.unicodeMode = unicodeMode;
    config.format = std::move(format);
    core = std::make_shared<HXTexCore>();
    _check(core->init(config));
  }

  // Writes the input as "<jobName>.tex" and runs one job over it.
  Outcome run(std::string const& input, Options const& options) {
    Outcome outcome;
    if (setupError) {
      outcome.result = std::make_shared<TexResult>();
      outcome.log = "<no engine: " + setupError->message.getStdString() + ">";
      return outcome;
    }
    layer->addTextFile(hxc::String(input), hxc::String(options.jobName + ".tex"));
    for (auto const& [name, text] : options.files) {
      layer->addTextFile(hxc::String(text), hxc::String(name));
    }
    auto job = std::make_shared<TexJob>();
    _check(job->init(hxc::String("/zendri-test/" + options.jobName + ".tex"),
                     options.statistics ? TexJob::kDebugAndStatisticsFlag : 0, 1,
                     options.stoppingPoints, options.startingState));
    job->setStallStepLimit(options.stallStepLimit);
    if (options.beforeRun) {
      options.beforeRun(job);
    }
    core->_enterExtendedMode = options.extendedMode;
    outcome.result = core->execute(job);
    outcome.log = file(options.jobName + ".log");
    return outcome;
  }
  Outcome run(std::string const& input) { return run(input, Options{}); }

  // Runs input with a snapshot taken at the given (zero-based) line, then runs `edited` (the
  // input changed only before that line) from the snapshot: the second run must not read the
  // lines before it again, so its transcript should equal the first's.
  struct SnapshotRuns {
    Outcome first;
    Outcome resumed;
  };
  SnapshotRuns runAndResumeFromSnapshot(std::string const& input, std::string const& edited,
                                        uint64_t line) {
    SnapshotRuns runs;
    Options options;
    options.stoppingPoints = {StoppingPoint(line, hxc::String(options.jobName + ".tex"),
                                            StoppingPoint::kLine, StoppingPoint::kSnapshot)};
    runs.first = run(input, options);
    if (runs.first.result->savedStates.size() != 1) {
      return runs;
    }
    Options resumed;
    resumed.startingState = runs.first.result->savedStates.begin()->second;
    runs.resumed = run(edited, resumed);
    return runs;
  }

  // A file of the write layer ("<no log>" when absent).
  [[nodiscard]] std::string file(std::string const& name) const {
    auto data = layer->fileAtPath(hxc::String(name));
    if (!data) {
      return "<no log>";
    }
    return std::string(reinterpret_cast<char const*>(data->ptr()), data->size());
  }

  // The first error met while building the engine (null when it was built).
  std::shared_ptr<hxc::BaseError<>> setupError;
  std::shared_ptr<ReadWriteFileSystemProxy> layer;
  std::shared_ptr<FileSystemProxy> proxy;
  std::shared_ptr<FileAccessSet> fileAccessSet;
  std::shared_ptr<HXTexCore> core;

private:
  void _check(std::shared_ptr<hxc::BaseError<>> error) {
    if (error && !setupError) {
      setupError = std::move(error);
    }
  }
};

// One job on a fresh 8-bit engine.
inline EngineRunner::Outcome runInitexJob(std::string const& input,
                                          EngineRunner::Options const& options = {}) {
  EngineRunner runner;
  return runner.run(input, options);
}

// The format an INITEX job of the given mode writes over the distribution's plain.tex (e-TeX's
// extended mode, job "plain", so "plain.dgst"); null without a distribution or when the run
// wrote none. The transcript of that run is left in *log when asked for.
inline std::shared_ptr<hxc::Data> makePlainFormat(bool unicodeMode = false,
                                                  std::string* log = nullptr) {
  std::string const path = kpsewhich("plain.tex");
  std::ifstream in(path, std::ios::binary);
  if (path.empty() || !in) {
    return nullptr;
  }
  std::string const plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EngineRunner runner(unicodeMode);
  EngineRunner::Options options;
  options.jobName = "plain";
  EngineRunner::Outcome const outcome = runner.run(plain, options);
  if (log) {
    *log = outcome.log;
  }
  return runner.layer->fileAtPath(hxc::String("plain.dgst"));
}

// The 8-bit plain format, made once per process (thread-safe); null as for makePlainFormat.
inline std::shared_ptr<hxc::Data> plainFormat() {
  static std::shared_ptr<hxc::Data> const format = makePlainFormat();
  return format;
}

// One job on a fresh 8-bit engine that starts from the plain format (its log as
// `pdftex -fmt=plain` writes it). Without the format the outcome's log says so.
inline EngineRunner::Outcome runFromPlainFormat(std::string const& input,
                                                EngineRunner::Options const& options = {}) {
  if (!plainFormat()) {
    EngineRunner::Outcome outcome;
    outcome.result = std::make_shared<TexResult>();
    outcome.log = "<no plain format: no TeX distribution>";
    return outcome;
  }
  EngineRunner runner(false, plainFormat());
  return runner.run(input, options);
}

} // namespace hxt::test
