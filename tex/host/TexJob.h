// hxt::TexJob: the request for one engine run: the file to typeset, the modes, the document
// revision, the stopping points and the saved state to start from.
//
// Immutable once handed to an engine, but for its stop request; held by shared pointer. Made on
// the caller's thread and read by the engine's run (under the facade's mutex) and by the caller
// once the result is back. requestStop and stopRequested may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "tex/host/StoppingPoint.h"

namespace hxt {

class SavedState;

class TexJob {
public:
  using ModeFlags = uint32_t;
  // The only flag with an effect: it switches on both the debug and the statistics sections of
  // the TeX program for the run. Every caller of the application passes 0.
  static constexpr ModeFlags kDebugAndStatisticsFlag = 8;

  // Every job gets the next identifier of the process when made (the first is 1). Identifiers
  // only grow and are never reused, so whoever keeps track of issued jobs knows them by it
  // rather than by the job's address, which a freed job may pass on to a new one.
  TexJob();

  // Keeps the revision and the flags, sets both modes from kDebugAndStatisticsFlag, keeps the
  // path and its last component as UTF-8, copies the points and keeps the starting state (null:
  // a fresh start from the format). Always null.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::String const& path, ModeFlags flags,
                                                       uint64_t documentRevision,
                                                       std::set<StoppingPoint> const& stoppingPoints,
                                                       std::shared_ptr<SavedState> startingState);

  // A further pass of this run, typeset again over what the passes before it wrote (cross
  // references, contents): the same file, modes, revision and points, from the format, and this
  // job's identifier, so that whoever issued the job takes the last pass's result as its own.
  [[nodiscard]] std::shared_ptr<TexJob> furtherPass() const;

  // The full path of the main file, NUL-terminated UTF-8; its folder is the run's working folder.
  [[nodiscard]] char const* filePath() const { return _filePath.c_str(); }
  // The main file's last path component, opened relative to the working folder.
  [[nodiscard]] char const* fileName() const { return _fileName.c_str(); }
  [[nodiscard]] uint64_t documentRevision() const { return _documentRevision; }
  [[nodiscard]] uint64_t jobId() const { return _jobId; }
  [[nodiscard]] bool debugMode() const { return _debugMode; }
  [[nodiscard]] bool statsMode() const { return _statsMode; }
  // The e-TeX extended mode is not optional: an initialisation run always enters it.
  [[nodiscard]] bool extendedMode() const { return true; }
  [[nodiscard]] ModeFlags modeFlags() const { return _modeFlags; }
  [[nodiscard]] std::set<StoppingPoint> const& stoppingPoints() const { return _stoppingPoints; }
  [[nodiscard]] std::shared_ptr<SavedState> const& startingState() const { return _startingState; }

  // How many steps (turns of main control and macro expansions) the run may take in a row without
  // reading a new line of a file or shipping a page; past them it stops with an error, so that
  // a document that loops for ever ends. 0 (the default): no bound. Set before the job is
  // handed to an engine; further passes keep it.
  void setStallStepLimit(uint64_t steps) { _stallStepLimit = steps; }
  [[nodiscard]] uint64_t stallStepLimit() const { return _stallStepLimit; }
  // How many pages the run may ship out; shipping one more stops it with an error. For runs that
  // must end whatever their input does (an output routine can ship pages for ever, and each page
  // counts as progress above). 0 (the default): no bound. Further passes keep it.
  void setPageLimit(uint32_t pages) { _pageLimit = pages; }
  [[nodiscard]] uint32_t pageLimit() const { return _pageLimit; }
  // How many errors the run may report in all; the last of them stops it, after its own message,
  // with TeX's capacity error. TeX's own bound of 100 errors starts afresh with each paragraph,
  // so a loop that makes an error in every paragraph would go on for ever. 0 (the default): no
  // bound. Further passes keep it.
  void setErrorLimit(uint32_t errors) { _errorLimit = errors; }
  [[nodiscard]] uint32_t errorLimit() const { return _errorLimit; }
  // How many bytes the run's transcript may hold; the line that passes them stops the run with
  // TeX's capacity error. 0 (the default): no bound. Further passes keep it.
  void setTranscriptLimit(uint32_t bytes) { _transcriptLimit = bytes; }
  [[nodiscard]] uint32_t transcriptLimit() const { return _transcriptLimit; }

  // The bounds of a run of the user's document in the application, far past what a real
  // document needs (the longest books have a few thousand pages; a document that makes more
  // errors than this is not being read by anyone), so that one that loops for ever shipping
  // pages, making errors or writing its transcript ends by itself, with an error in its issues,
  // before it takes the machine's memory.
  static constexpr uint32_t kDocumentPageLimit = 50000;
  static constexpr uint32_t kDocumentErrorLimit = 10000;
  static constexpr uint32_t kDocumentTranscriptLimit = 256u * 1024 * 1024;
  // Sets the three bounds above (the stall bound is the caller's: a run the user asked for may
  // compute for as long as it likes).
  void setDocumentRunBounds() {
    _pageLimit = kDocumentPageLimit;
    _errorLimit = kDocumentErrorLimit;
    _transcriptLimit = kDocumentTranscriptLimit;
  }

  // Asks the job's run to stop, from any thread, at any time. The request stays: a run of the
  // job that has not begun does not begin (the engine answers result code 1 at once), a running
  // one ends at its next turn of main control or macro expansion, and every further pass of the
  // job (which shares the request) is stopped with it. Unlike Tex::abort, it never reaches the
  // run of another job on the same engine.
  void requestStop() const { _stop->store(true, std::memory_order_relaxed); }
  [[nodiscard]] bool stopRequested() const { return _stop->load(std::memory_order_relaxed); }
  // The flag itself, which the engine polls during the run; the job keeps it alive.
  [[nodiscard]] std::atomic<bool> const* stopFlag() const { return _stop.get(); }

private:
  std::set<StoppingPoint> _stoppingPoints;
  std::string _filePath;
  std::string _fileName;
  std::shared_ptr<SavedState> _startingState;
  bool _debugMode = false;
  bool _statsMode = false;
  uint64_t _documentRevision = 0;
  uint64_t _jobId = 0;
  uint64_t _stallStepLimit = 0;
  uint32_t _pageLimit = 0;
  uint32_t _errorLimit = 0;
  uint32_t _transcriptLimit = 0;
  ModeFlags _modeFlags = 0;
  std::shared_ptr<std::atomic<bool>> _stop = std::make_shared<std::atomic<bool>>(false);
};

} // namespace hxt
