// Test doubles of the typeset controller's tests: a delegate that records what it is told, a
// job whose end the test decides, and a workspace that keeps the hashes it is given.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/display/DisplayOutput.h"
#include "core/typeset/TypesetController.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/TypesetSettings.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/typeset/TypesetTestSupport.h"

namespace zd::test {

// Records every call; the save continuation runs at once (on the application queue, where the
// workspace controller calls it).
class ControllerRecordingDelegate : public TypesetControllerDelegate {
public:
  void handleTypesetCompletedUIForJob(std::shared_ptr<TypesetJob> const& job) override {
    std::lock_guard<std::mutex> lock(mutex);
    completedJobs.push_back(job);
  }
  void setDisplayedTypesettingState(WorkspaceDisplayTypesetState const& state, std::function<void()> const&) override {
    std::lock_guard<std::mutex> lock(mutex);
    states.push_back(state);
  }
  void warnNoTexLive() override { ++noTexLiveWarnings; }
  void saveIfPossibleAndCall(std::function<void()> const& then) override {
    ++saves;
    then();
  }
  void pushDisplayableToViewer(std::shared_ptr<DisplayOutput> const& output) override {
    std::lock_guard<std::mutex> lock(mutex);
    viewerOutputs.push_back(output);
  }
  void pushLogToDisplay(std::shared_ptr<TypesetLog> const& log, hxc::String const&) override {
    std::lock_guard<std::mutex> lock(mutex);
    logs.push_back(log);
  }
  void requestLinkingForMissingTypesetPaths(std::set<hxc::String> const& paths) override {
    std::lock_guard<std::mutex> lock(mutex);
    missing.push_back(paths);
  }
  hxc::String latexEquivalent() override {
    std::lock_guard<std::mutex> lock(mutex);
    return translation;
  }

  size_t completedCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return completedJobs.size();
  }

  std::mutex mutex;
  std::vector<std::shared_ptr<TypesetJob>> completedJobs;
  std::vector<WorkspaceDisplayTypesetState> states;
  std::vector<std::shared_ptr<DisplayOutput>> viewerOutputs;
  std::vector<std::shared_ptr<TypesetLog>> logs;
  std::vector<std::set<hxc::String>> missing;
  hxc::String translation;
  std::atomic<int> noTexLiveWarnings{0};
  std::atomic<int> saves{0};
};

// A job that ends when the test says so (on a thread of its own, as real jobs end).
class ControllerFakeJob : public TypesetJob {
public:
  void startWithCompletionHandler(CompletionHandler handler) override {
    TypesetJob::startWithCompletionHandler(std::move(handler));
    started = true;
  }
  void cancel() override {
    ++cancels;
    finish(TypesetJobStatusCancelled);
  }
  // Ends the job once; later calls do nothing.
  void finish(TypesetJobStatus status) {
    if (ended.exchange(true)) {
      return;
    }
    setStatus(status);
    invokeCompletionHandler();
  }
  bool userInitiated() const override { return true; }

  std::atomic<bool> started{false};
  std::atomic<bool> ended{false};
  std::atomic<int> cancels{0};
};

// A workspace that keeps the hashes the controller stores.
class ControllerHashWorkspace : public TypesetFakeWorkspace {
public:
  void updateFileHashes(std::map<hxc::String, hxc::String> const& stored) override {
    std::lock_guard<std::mutex> lock(mutex);
    hashes = stored;
    ++updates;
  }
  int updateCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return updates;
  }
  int updates = 0;
};

inline std::shared_ptr<TypesetSettings> controllerTestSettings(std::function<void(TypesetParams&)> const& edit = {}) {
  auto settings = std::make_shared<TypesetSettings>();
  settings->safeInit();
  if (edit) {
    settings->groupChanges([&] { edit(*settings->params()); });
  }
  return settings;
}

} // namespace zd::test
