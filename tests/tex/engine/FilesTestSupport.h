// An INITEX core for the tests of file names, opening files and starting input: the input
// core with search paths whose input set is the job's folder ".", a missing-file tracker, a box
// creator and a stopping-point manager. Files are put into the in-memory layer by addFile; a
// folder of the local disk can be added as a second provider, standing for the job's folder.
// freshTranscript closes the input core's log so that the next started file opens the
// transcript as a run's first file does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tex/engine/InputTestSupport.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/host/MissingFileTracker.h"
#include "tex/host/StoppingPointManager.h"
#include "tex/host/TexJob.h"
#include "tex/nodes/BoxCreator.h"

namespace hxt::test {

class FilesCore : public InputCore {
public:
  // diskFolder: when not empty, a folder of the local disk served after the in-memory layer.
  explicit FilesCore(bool unicodeMode = false, bool extendedMode = true, std::string const& diskFolder = "")
      : InputCore(unicodeMode, extendedMode) {
    if (!diskFolder.empty()) {
      auto disk = std::make_shared<FileSystemFSProxy>();
      EXPECT_EQ(disk->safeInit(hxc::String(diskFolder.c_str())), nullptr);
      EXPECT_EQ(proxy->init({layer, disk}), nullptr);
    }
    auto paths = std::make_shared<SearchPaths>();
    EXPECT_EQ(paths->safeInit(proxy, nullptr, {}, {"."}, {}, PathRewrites{}), nullptr);
    core->_searchPaths = paths;
    core->_missingFileTracker = std::make_shared<MissingFileTracker>();
    EXPECT_EQ(core->_missingFileTracker->safeInit(), nullptr);
    core->_boxCreator = std::make_shared<BoxCreator>();
    EXPECT_TRUE(core->_boxCreator->init(BoxCreator::ErrorCallback{}));
    core->_stopPointManager = std::make_shared<StoppingPointManager>();
    EXPECT_EQ(core->_stopPointManager->safeInit(), nullptr);
  }

  void addFile(std::string const& name, std::string const& text) {
    layer->addTextFile(hxc::String(text.c_str()), hxc::String(name.c_str()));
  }

  // The contents of a file of the in-memory layer; "<none>" when it does not exist.
  [[nodiscard]] std::string fileText(std::string const& name) const {
    auto result = layer->readFileAtPath(hxc::String(name.c_str()));
    if (!result.file) {
      return "<none>";
    }
    auto data = result.file->readAll();
    return data ? std::string(reinterpret_cast<char const*>(data->ptr()), data->size()) : "";
  }

  // No job name and no transcript yet, output to the (absent) terminal only: the state before
  // a run's first file is started. The date is fixed so that the banner line is known.
  void freshTranscript() {
    ntexstate& s = st();
    s.job_name = 0;
    s.log_opened = false;
    s.log_file = 0;
    s.selector = term_only;
    s.file_offset = 0;
    s.term_offset = 0;
    s.format_ident = core->builtin(HXTexCore::BuiltinString{kStrINITEX});
    core->day() = 5;
    core->month() = 3;
    core->year() = 2021;
    core->time_par() = 9 * 60 + 5;
  }

  // Installs a job whose main file is name (in the job's folder).
  void setJob(std::string const& name) {
    auto job = std::make_shared<TexJob>();
    EXPECT_EQ(job->init(hxc::String(("/jobs/" + name).c_str()), 0, 0, {}, nullptr), nullptr);
    core->_job = job;
  }

  // The text of pool string s.
  [[nodiscard]] std::string string(int32_t s) { return core->getStringPoolString(s).getStdString(); }

  // Reads expanded tokens until \end (or the run ends): enough of main control to start files
  // with \input and to meet their ends. Returns the exit code as exitCodeOf does.
  int readUntilEnd() {
    return exitCodeOf([this] {
      do {
        core->get_x_token();
      } while (st().cur_cmd != stop);
    });
  }
};

// A transcript in the form that two engines behaving alike share: the lines after the "**"
// line, "(./" shortened to "(", trailing blank lines and the DVI summary dropped.
inline std::string comparableTranscript(std::string const& log) {
  std::istringstream in(log);
  std::string line;
  std::vector<std::string> lines;
  bool started = false;
  while (std::getline(in, line)) {
    if (!started) {
      started = line.rfind("**", 0) == 0;
      continue;
    }
    for (size_t at = line.find("(./"); at != std::string::npos; at = line.find("(./", at)) {
      line.erase(at + 1, 2);
    }
    lines.push_back(line);
  }
  while (!lines.empty() && (lines.back().empty() || lines.back() == "No pages of output.")) {
    lines.pop_back();
  }
  std::string result;
  for (std::string const& l : lines) {
    result += l + "\n";
  }
  return result;
}

} // namespace hxt::test
