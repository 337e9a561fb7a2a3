// A small engine core for the printing and error tests: the state blocks, a started string pool
// in either character mode, and a log file "job.log" opened through an in-memory write layer of
// the file-system proxy, in nonstop mode with the selector on terminal and log. No fonts, no input files, no box creator.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/core/Data.h"
#include "tex/engine/constants/Modes.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/host/HXTexCore.h"

namespace hxt::test {

class LoggingCore {
public:
  explicit LoggingCore(bool unicodeMode) {
    core = std::make_shared<HXTexCore>();
    EXPECT_EQ(core->initStateBlocks(unicodeMode), nullptr);
    core->get_strings_started();
    layer = std::make_shared<ReadWriteFileSystemProxy>();
    EXPECT_EQ(layer->safeInit(), nullptr);
    proxy = std::make_shared<FileSystemProxy>();
    EXPECT_EQ(proxy->init({layer}), nullptr);
    auto paths = std::make_shared<SearchPaths>();
    EXPECT_EQ(paths->safeInit(proxy, nullptr, {}, {}, {}, PathRewrites{}), nullptr);
    core->_searchPaths = paths;

    ntexstate& s = core->st();
    s.log_file = proxy->fopen("job.log", EFileSystemProxyMode::Write);
    EXPECT_NE(s.log_file, 0u);
    s.log_opened = true;
    s.job_name = core->builtin(HXTexCore::BuiltinString{kStrText}); // any name: the log is open
    // Nonstop mode with the log open, as a run is after open_log_file.
    s.selector = term_and_log;
    s.interaction = nonstop_mode;
    s.history = spotless;
    s.deletions_allowed = true;
    s.OK_to_interrupt = true;
    core->escape_char() = '\\';
    core->new_line_char() = -1;
    // Procedures that end the run throw TexExitSignal only when a run's exit point is armed.
    core->_exitPointArmed = true;
  }

  ntexstate& st() { return core->st(); }

  // Everything written to the log so far.
  [[nodiscard]] std::string log() const {
    auto result = layer->readFileAtPath("job.log");
    if (!result.file) {
      return "<no log>";
    }
    auto data = result.file->readAll();
    return data ? std::string(reinterpret_cast<char const*>(data->ptr()), data->size()) : "";
  }

  // Runs f, which must leave the run; returns the exit code (-1 when f returned).
  template <typename F>
  int exitCodeOf(F&& f) {
    try {
      f();
    } catch (TexExitSignal const& signal) {
      return signal.exitCode;
    }
    return -1;
  }

  std::shared_ptr<HXTexCore> core;
  std::shared_ptr<ReadWriteFileSystemProxy> layer;
  std::shared_ptr<FileSystemProxy> proxy;
};

} // namespace hxt::test
