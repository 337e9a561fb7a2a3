// zd::TypesetOperation: one step of a local typesetting run (a TeX engine run, a bibliography or
// index processor, a converter, a build script) with its fixed lifecycle: necessity check,
// preprocessing, the work, and the report to the job. Concrete steps override typeset and, as
// needed, preprocess, cleanup, intermediatePaths, cancel, requiredStackSpace and summary.
//
// Always owned by a shared pointer; refers to its job weakly (the job owns its steps). main
// runs on the job's queue thread; requestCancel (and so cancel) may be called from another
// thread before or while main runs, and a step that supports cancelling makes its own work safe
// to stop and stops it whenever the request came.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>

#include "common/core/Encoding.h"
#include "common/core/String.h"
#include "common/system/QueueBackend.h"
#include "core/typeset/TypesetOperationOutcome.h"

namespace zd {

class BibliographyRun;
class IndexerRun;
class LocalTypesetJob;

enum TypesetOperationPurpose : int64_t {
  TypesetOperationPurposeUnweave = 0,
  TypesetOperationPurposeTypeset = 1,
  TypesetOperationPurposeBibliography = 2,
  TypesetOperationPurposeIndexing = 3,
  TypesetOperationPurposeDviToPdf = 4,
  TypesetOperationPurposeDviToPostScript = 5,
  TypesetOperationPurposePostScriptToPdf = 6,
  TypesetOperationPurposeCustomScript = 7,
};

class TypesetOperation : public std::enable_shared_from_this<TypesetOperation> {
public:
  static constexpr uint64_t kDefaultStackSpace = 524288;

  TypesetOperation() = default;
  TypesetOperation(TypesetOperation const&) = delete;
  TypesetOperation& operator=(TypesetOperation const&) = delete;
  virtual ~TypesetOperation() = default;

  // Keeps the job weakly, makes the outcome (tool 0, status 0), purpose 1 (Typeset).
  virtual void safeInit(std::shared_ptr<LocalTypesetJob> const& job);
  // "TypesetOperation".
  [[nodiscard]] virtual hxc::String summary() const;
  // The work; leaves the outcome at 2 (succeeded) or 3 (failed).
  virtual void typeset() {}
  // False: the step cannot run (it then fails without typeset).
  [[nodiscard]] virtual bool preprocess() { return true; }
  // Called by the job right after it handled this step's completion.
  virtual void cleanup() {}
  // Files and folders the step leaves behind.
  [[nodiscard]] virtual std::set<hxc::String> intermediatePaths();
  // Asks a running step to stop. Called once, by requestCancel.
  virtual void cancel() {}
  [[nodiscard]] virtual uint64_t requiredStackSpace() const { return kDefaultStackSpace; }
  // Not started when cancelled (its outcome cancelled, or requestCancel called); else running,
  // necessity check, the job's operationWillRun, preprocess and typeset, and one report to the
  // job's operationCompleted.
  virtual void main();
  // Any thread, any time, any number of times: remembers the request for good (a step asked to
  // stop before it began never begins) and calls cancel the first time.
  void requestCancel();
  // Remembers the request without calling cancel yet: the job marks every step of a run before
  // it tells any, so that no step begins while a cancel lets another return.
  void markCancelRequested() { _cancelRequested.store(true); }
  [[nodiscard]] bool cancelRequested() const { return _cancelRequested.load(); }
  // The indexer run of an index step; null for every other step.
  [[nodiscard]] virtual std::shared_ptr<IndexerRun> indexerRun() const { return nullptr; }
  // The bibliography run of a bibliography step; null for every other step.
  [[nodiscard]] virtual std::shared_ptr<BibliographyRun> bibliographyRun() const { return nullptr; }

  // The job, or null when it no longer exists.
  [[nodiscard]] std::shared_ptr<LocalTypesetJob> typesetJob() const { return _job.lock(); }
  [[nodiscard]] std::shared_ptr<TypesetOperationOutcome> outcome() const { return _outcome; }
  [[nodiscard]] TypesetOperationPurpose purpose() const { return _purpose; }
  void setPurpose(TypesetOperationPurpose purpose) { _purpose = purpose; }
  // Whether the step runs a program that writes the job's PDF beside the root (or the
  // intermediate folder's, which the job brings out): a completed run in which one ran and the
  // PDF is as it was wrote none (LocalTypesetJob). False by default; the installed
  // distribution's engine, converter and script steps say so.
  [[nodiscard]] virtual bool writesTheJobsPdf() const { return false; }

  // A task that runs main and whose cancel block calls requestCancel; both keep the step alive.
  [[nodiscard]] hxc::BackgroundTask createTask();

  // The file's text in the encoding; "" when unreadable, and "" with an error-stream line when
  // the bytes do not decode.
  [[nodiscard]] static hxc::String contentsAtPathExtendedEncoding(hxc::String const& path,
                                                                  hxc::PlatformEncoding encoding);

private:
  std::weak_ptr<LocalTypesetJob> _job;
  std::shared_ptr<TypesetOperationOutcome> _outcome;
  TypesetOperationPurpose _purpose = TypesetOperationPurposeTypeset;
  std::atomic<bool> _cancelRequested{false};
  std::atomic<bool> _cancelDelivered{false};
};

} // namespace zd
