// zd::TypesetOperationOutcome, zd::PlainTypesetOperationLog and zd::PlainTypesetLog: the state
// and plain-text log of one typesetting step, and the list of such logs for one run.
//
// No locks: an outcome is written by the job's thread while its step runs and read by the
// typeset log and the controller after the step ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/String.h"
#include "core/typeset/TypesetVocabulary.h"

namespace zd {

enum TypesetOperationOutcomeStatus : int64_t {
  TypesetOperationOutcomeStatusNotStarted = 0,
  TypesetOperationOutcomeStatusRunning = 1,
  TypesetOperationOutcomeStatusSucceeded = 2,
  TypesetOperationOutcomeStatusFailed = 3,
  TypesetOperationOutcomeStatusUnnecessary = 4,
  TypesetOperationOutcomeStatusCancelled = 5,
};

// The kind of a step log, from its tool.
enum ETypesetLogType : int32_t {
  TypesetLogTypeConverter = 0,    // dvipdfm, dvips, ps2pdf, dvipdfmx, R
  TypesetLogTypeTex = 1,          // every other tool
  TypesetLogTypeBibliography = 2, // bibtex, biber, bibtex8, the built-in bibliography processor
  TypesetLogTypeIndex = 3,        // makeindex, xindy, the built-in indexer
};

struct PlainTypesetOperationLogSegment {
  static constexpr int32_t kStyleEmphasised = 0;
  static constexpr int32_t kStylePlain = 1;

  int32_t style = kStylePlain;
  hxc::String text;
};

struct PlainTypesetOperationLog {
  TexTool tool = TexToolLatex;
  hxc::String title;
  std::vector<PlainTypesetOperationLogSegment> segments;

  [[nodiscard]] ETypesetLogType logType() const;
  // Every segment's text joined in order, without the title and without separators.
  [[nodiscard]] hxc::String fullText() const;
};

using PlainTypesetLog = std::vector<PlainTypesetOperationLog>;

class TypesetOperationOutcome : public std::enable_shared_from_this<TypesetOperationOutcome> {
public:
  TypesetOperationOutcome() = default;
  TypesetOperationOutcome(TypesetOperationOutcome const&) = delete;
  TypesetOperationOutcome& operator=(TypesetOperationOutcome const&) = delete;

  // Status 0, bibliography compiled cleanly, the log's tool.
  void safeInit(TexTool tool);

  // The status may be read from another thread while the step runs.
  [[nodiscard]] TypesetOperationOutcomeStatus status() const { return _status.load(); }
  void setStatus(TypesetOperationOutcomeStatus status) { _status.store(status); }
  [[nodiscard]] TexTool tool() const { return _plainLog.tool; }
  void setTool(TexTool tool) { _plainLog.tool = tool; }
  [[nodiscard]] bool bibliographyCompiledCleanly() const { return _bibliographyCompiledCleanly; }
  void setBibliographyCompiledCleanly(bool clean) { _bibliographyCompiledCleanly = clean; }

  [[nodiscard]] PlainTypesetOperationLog& plainLog() { return _plainLog; }
  [[nodiscard]] PlainTypesetOperationLog const& plainLog() const { return _plainLog; }
  // One plain segment; callers pass whole lines with their own line ends.
  void appendToLog(hxc::String const& text);
  // One emphasised segment (headings, the command lines a step runs).
  void appendBoldToLog(hxc::String const& text);

  // Why the step failed, in words the user can act on ("... exited with status 2", "... was
  // not found"): the run's error issue when the step fails. Empty when the step gave none.
  [[nodiscard]] hxc::String const& failureReason() const { return _failureReason; }
  void setFailureReason(hxc::String const& reason) { _failureReason = reason; }
  // The step failed for that reason: status 3 and the reason, the log left as the step wrote it.
  void failWithReason(hxc::String const& reason);

private:
  std::atomic<TypesetOperationOutcomeStatus> _status{TypesetOperationOutcomeStatusNotStarted};
  PlainTypesetOperationLog _plainLog;
  bool _bibliographyCompiledCleanly = true;
  hxc::String _failureReason;
};

} // namespace zd
