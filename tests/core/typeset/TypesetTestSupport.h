// Test doubles of the typesetting tests: documents and a workspace record behind the two
// interfaces a run sees, configurations, and steps whose behaviour a test scripts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/typeset/LocalTypesetJob.h"
#include "core/typeset/TypesetConfig.h"
#include "core/typeset/TypesetOperation.h"
#include "core/typeset/Typesetter.h"
#include "core/typeset/WorkspaceFileSet.h"

namespace zd::test {

class TypesetFakeDocument : public TypesetJobDocument {
public:
  // An empty typesetPathValue makes the document its own typeset path: built from "a.tex" alone,
  // it reports "a.tex" from both getters. The fallback reads _path, not the parameter, which has
  // already been moved from.
  explicit TypesetFakeDocument(hxc::String path, hxc::String typesetPathValue = hxc::String())
      : _path(std::move(path)), _typesetPath(typesetPathValue.length() ? typesetPathValue : _path) {}

  hxc::String filePath() const override { return _path; }
  hxc::String typesetPath() const override { return _typesetPath; }
  hxc::String latexTranslation() const override { return translation; }
  hxc::String contentsStrippedOfPlatformCharacters() const override { return contents; }
  std::optional<hxc::PlatformEncoding> encoding() const override { return encodingValue; }

  // These fields have no lock, so set them before a run on another thread can read them.
  hxc::String translation;
  hxc::String contents;
  std::optional<hxc::PlatformEncoding> encodingValue;

private:
  // Must stay declared before _typesetPath: members are initialised in declaration order, and the
  // fallback of _typesetPath copies this one.
  hxc::String _path;
  hxc::String _typesetPath;
};

class TypesetFakeWorkspace : public TypesetJobWorkspace {
public:
  bool unsavedWorkspace() const override { return unsaved; }
  hxc::String temporaryTypesetPath() override { return temporaryPath; }
  // A path with no entry in hashes gives false, just like a path whose hash differs, so a test has
  // to add an entry to get a match.
  bool savedHashOfFileAtPathMatchesHash(hxc::String const& path, hxc::String const& hash) const override {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = hashes.find(path);
    return it != hashes.end() && it->second == hash;
  }

  bool unsaved = false;
  hxc::String temporaryPath;
  // Guards hashes only. It is public so that a test can hold it while it changes the map during a
  // run, and mutable because the const lookup locks it.
  mutable std::mutex mutex;
  std::map<hxc::String, hxc::String> hashes;
};

// Keeps the order of the paths. The documents get nothing but their path, so contents and
// translation stay empty and the encoding unset.
inline std::shared_ptr<WorkspaceFileSet> typesetTestFileSet(std::shared_ptr<TypesetJobWorkspace> workspace,
                                                            std::vector<hxc::String> const& paths) {
  std::vector<std::shared_ptr<TypesetJobDocument>> documents;
  for (auto const& path : paths) {
    documents.push_back(std::make_shared<TypesetFakeDocument>(path));
  }
  auto fileSet = std::make_shared<WorkspaceFileSet>();
  fileSet->safeInit(std::move(workspace), std::move(documents));
  return fileSet;
}

// A configuration whose parameters the block sets (without posting).
inline std::shared_ptr<TypesetConfig> typesetTestConfig(std::function<void(TypesetParams&)> const& edit = {}) {
  auto config = std::make_shared<TypesetConfig>();
  config->safeInit();
  // Calling an empty std::function throws std::bad_function_call, so without a block the
  // parameters stay as safeInit left them.
  if (edit) {
    config->params()->groupChanges([&] { edit(*config->params()); });
  }
  return config;
}

// A step whose work the test decides; records what the lifecycle called.
class ScriptedTypesetOperation : public TypesetOperation {
public:
  // Runs on whichever thread calls typeset(), and its return value becomes the status of the
  // outcome. A step left unscripted succeeds.
  std::function<TypesetOperationOutcomeStatus()> work = [] { return TypesetOperationOutcomeStatusSucceeded; };
  // When work blocks at a gate, open the gate here; cancel() itself neither interrupts work nor
  // sets a status.
  std::function<void()> onCancel;
  uint64_t stackSpace = kDefaultStackSpace;
  std::shared_ptr<IndexerRun> run;
  std::shared_ptr<BibliographyRun> bibliography;
  hxc::String name = "scripted";
  // The counters are atomic so that a test can read them while a step runs on another thread.
  std::atomic<int> typesetCalls{0};
  std::atomic<int> cleanupCalls{0};
  std::atomic<int> cancelCalls{0};
  std::atomic<bool> refusePreprocess{false};

  hxc::String summary() const override { return name; }
  bool preprocess() override { return !refusePreprocess.load(); }
  void typeset() override {
    // Counted before work runs, so a count of 1 means the step has begun, not that it has a status
    // yet.
    ++typesetCalls;
    outcome()->setStatus(work());
  }
  void cleanup() override { ++cleanupCalls; }
  void cancel() override {
    ++cancelCalls;
    if (onCancel) {
      onCancel();
    }
  }
  uint64_t requiredStackSpace() const override { return stackSpace; }
  std::shared_ptr<IndexerRun> indexerRun() const override { return run; }
  std::shared_ptr<BibliographyRun> bibliographyRun() const override { return bibliography; }
};

// A typesetter that makes scripted steps for every tool and records what it was asked.
class ScriptedTypesetter : public Typesetter {
public:
  // Called once the step has its tool, runs, purpose and name, so it can override any of these,
  // and before the step appears in made.
  std::function<void(std::shared_ptr<ScriptedTypesetOperation> const&, TexTool)> configure;
  std::vector<TexTool> missingTools;
  std::mutex mutex;
  std::vector<std::shared_ptr<ScriptedTypesetOperation>> made;

  std::shared_ptr<TypesetOperation> operationForToolWithJobBibliographyRunIndexerRun(
      TexTool tool, std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<BibliographyRun> const& bibliographyRun,
      std::shared_ptr<IndexerRun> const& indexerRun) override {
    // A missing tool yields a null step, and nothing is added to made for it.
    for (auto missing : missingTools) {
      if (missing == tool) {
        return nullptr;
      }
    }
    auto step = std::make_shared<ScriptedTypesetOperation>();
    step->safeInit(job);
    step->outcome()->setTool(tool);
    step->run = indexerRun;
    step->bibliography = bibliographyRun;
    // An indexer run decides the purpose before the tool is looked at: TexToolBibtex with an
    // indexer run still counts as indexing. A step that matches neither branch keeps the purpose
    // it was created with.
    if (indexerRun) {
      step->setPurpose(TypesetOperationPurposeIndexing);
    } else if (tool == TexToolBibtex || tool == TexToolBiber || tool == TexToolBibtex8) {
      step->setPurpose(TypesetOperationPurposeBibliography);
    }
    step->name = TexToolCommand::executableName(tool);
    if (configure) {
      configure(step, tool);
    }
    // Taken only after configure has returned, so the block may lock this mutex itself to look at
    // made. Tests need the lock too if steps may still be being made.
    std::lock_guard<std::mutex> lock(mutex);
    made.push_back(step);
    return step;
  }
};

// A gate that steps wait at until a test (or a cancel) opens it. Held by shared pointer: a
// step's thread may still leave the gate after the test that made it has ended.
class TypesetTestGate {
public:
  // Opening is final: nothing closes the gate again, so a later pass() returns without blocking.
  void open() {
    std::lock_guard<std::mutex> lock(_mutex);
    _open = true;
    _changed.notify_all();
  }
  // Marks a step as waiting, then waits until the gate opens.
  void pass() {
    std::unique_lock<std::mutex> lock(_mutex);
    // Set before the wait and never cleared, so waitForAWaitingStep() also returns when the step
    // has already left. One condition variable carries both flags, hence notify_all: a single
    // wake-up could reach a thread waiting for the other flag.
    _waiting = true;
    _changed.notify_all();
    _changed.wait(lock, [this] { return _open; });
  }
  // Has no time limit: if no step reaches pass(), the test hangs here.
  void waitForAWaitingStep() {
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait(lock, [this] { return _waiting; });
  }

private:
  std::mutex _mutex;
  std::condition_variable _changed;
  bool _open = false;
  bool _waiting = false;
};

// Waits for a completion callback without sleeping.
class TypesetCompletionRecorder {
public:
  TypesetJob::CompletionHandler handler() {
    // The handler holds a bare pointer to the recorder, which must therefore outlive every job
    // that may still call it.
    return [this](std::shared_ptr<TypesetJob> const& job) {
      std::lock_guard<std::mutex> lock(_mutex);
      ++_calls;
      // Records the status as it stands during the call; later changes to the job do not show.
      _statuses.push_back(job->status());
      _changed.notify_all();
    };
  }
  // Counts from construction, not from the previous wait: after waiting for 1, wait for 2 to see
  // the next call. Extra calls also satisfy it, and false means the time ran out.
  bool waitForCalls(int count, std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
    std::unique_lock<std::mutex> lock(_mutex);
    return _changed.wait_for(lock, timeout, [&] { return _calls >= count; });
  }
  int calls() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _calls;
  }
  std::vector<TypesetJobStatus> statuses() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _statuses;
  }

private:
  std::mutex _mutex;
  std::condition_variable _changed;
  int _calls = 0;
  std::vector<TypesetJobStatus> _statuses;
};

} // namespace zd::test
