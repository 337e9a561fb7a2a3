// hxt::LiveTypesetContext: the bookkeeping of live typesetting. While the user edits, each live
// run starts from a saved engine state taken earlier at a line before the edit, takes new
// snapshots on its way and ends right after the last page the viewer shows; the context holds
// the live document merged from the partial results of such runs, the saved states that can
// still start a run, the replacement points of the last run and the jobs it has issued.
//
// Calling order (the typeset controller, one context per format): updatePath, then
// jobForSnapshot for each live run (catchupJob for a run from the start); when a run has ended,
// updateFromResult, document and saveStateIdsInUse; didEdit on every edit of a project file;
// environmentChanged when the installed packages change; cancelJob when a job is abandoned.
//
// Jobs are known by their own identifiers (TexJob::jobId), never by their addresses: a job that
// is cancelled is forgotten at once, and a result that arrives later for it (or for any job the
// context does not know) is ignored.
//
// Ownership: held by shared pointer, made with std::make_shared and safeInit. Saved states are
// shared with running jobs and results; a state goes back to the pool of blank states only
// through safelyRecycleState, which keeps a state that a running job starts from until the
// job's result has been merged (and the pool itself takes no state that anyone else holds).
// Threads: no lock; the caller serialises every call. Engines run jobs on other threads and
// never touch the context.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Range.h"
#include "common/core/String.h"
#include "tex/host/StoppingPoint.h"
#include "tex/host/TexJob.h"

namespace hxt {

class NodeDocument;
class SavedState;
class TexResult;

// What the workspace looks like when a live job is asked for.
struct LiveTypesetWorkspaceSnapshot {
  // Zero-based indices of the pages the viewer shows.
  hxc::Range visiblePages;
  // The document revision the job typesets.
  uint64_t revision = 0;
  // The file being edited; the job's line points name it.
  hxc::String path;
  // The editor's (zero-based) line of the caret in that file; 0 for none. The job asks for a
  // snapshot at the line before it (the engine's snapshot at a line has read that line), which
  // the next keystroke on the caret's line leaves standing.
  int64_t line = 0;
  // How many lines the file has; 0 when not known, and then no spread snapshots are asked for.
  uint64_t lineCount = 0;
};

class LiveTypesetContext : public std::enable_shared_from_this<LiveTypesetContext> {
public:
  struct Edit {
    hxc::String path;
    uint64_t line = 0;
  };

  struct RunningJob {
    // The edits made while the job runs, in the order made.
    std::vector<Edit> edits;
    // The state the job starts from, or null.
    std::shared_ptr<SavedState> startingState;
    // Give the starting state back once the job's result has been merged (or the job cancelled).
    bool recycleStartingState = false;
  };

  using JobAndError = std::pair<std::shared_ptr<TexJob>, std::shared_ptr<hxc::BaseError<>>>;

  // A state this many lines or more before the edit line is never chosen as a starting state.
  static constexpr uint64_t kNoStartingStateDistance = 100000000;
  // Spread snapshots: a run also takes snapshots at the lines of a grid over the file that it
  // passes, so that a later edit anywhere finds a state close before it. The grid's step is a
  // power of two, so that its lines are those the thinning rule keeps longest; it is the
  // smallest one giving at most this many grid lines over the file (and never below
  // kSmallestSpreadStep lines), which bounds the memory the states hold.
  static constexpr uint64_t kMostSpreadSnapshots = 16;
  static constexpr uint64_t kSmallestSpreadStep = 32;

  // The bound on steps without progress of the live jobs the context hands out
  // (TexJob::setStallStepLimit): about four seconds of a macro loop on this machine, where a
  // live run normally takes a tenth of one and the documents of the test corpus (TikZ and
  // beamer included) never take a million steps without reading a line or shipping a page. An
  // edit that makes the document loop for ever thus ends its run with an error, the live view
  // keeps the last pages, and the next edit starts a run again. A catch-up has the same bound:
  // it starts by itself (the first one as the project opens), and a loop that kept it going ten
  // times as long held the engine, and the processor, for more than a minute before any other
  // run could start. A document with a longer computation on one line typesets with Typeset,
  // whose runs have no such bound. Every job also has the bounds of a document run
  // (TexJob::setDocumentRunBounds) on pages, errors and transcript.
  static constexpr uint64_t kStallStepLimit = 100000000;
  static constexpr uint64_t kCatchupStallStepLimit = kStallStepLimit;

  // Sets the flags of every job; no document, no states, the document counts as complete.
  // Always null.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(TexJob::ModeFlags flags);
  // Other bounds for the live jobs and the catch-ups handed out from now on (0: none).
  void setStallStepLimits(uint64_t live, uint64_t catchup) {
    _stallStepLimit = live;
    _catchupStallStepLimit = catchup;
  }

  // The main file that every job typesets.
  void updatePath(hxc::String const& path);

  // The next live job, or two nulls when none is needed: the last run failed on this revision
  // or a later one, no page is visible, or every visible page is there and up to date. The job
  // starts from the closest saved state of the edited file at or before the edit line, asks for
  // a snapshot at the edit line and, once there is a document, for the end after the last
  // visible page.
  [[nodiscard]] JobAndError jobForSnapshot(LiveTypesetWorkspaceSnapshot const& snapshot);
  // A run of the whole document from the format: no starting state; its only points are the
  // spread snapshots over the file (when its line count is known), so that the states it leaves
  // cover the whole document.
  [[nodiscard]] JobAndError catchupJob(LiveTypesetWorkspaceSnapshot const& snapshot);

  // Merges a run's result into the document and keeps the new states that no edit made during
  // the run has touched. A result for a job the context does not know (cancelled, or never
  // issued by it) is ignored: answers whether the result was merged.
  bool updateFromResult(TexResult const& result, bool isCatchup);
  // Forgets an issued job at once (unknown ids are ignored); its starting state goes back to
  // the pool when the context had already dropped it and nobody else holds it.
  void cancelJob(uint64_t jobId);

  // The live document; null until the first result and after environmentChanged.
  [[nodiscard]] std::shared_ptr<NodeDocument> document() const { return _document; }
  // Whether the document held is final for now: the last run reached the end or failed.
  [[nodiscard]] bool completeDocument() const { return _ranToEnd || _lastRunFailed; }

  // An edit at a (zero-based) line of a file: states of other files, of pages and at or after
  // the line are dropped and the older ones are thinned out; running jobs note the edit.
  void didEdit(uint64_t line, hxc::String const& path);
  // Forgets the document and every saved state.
  void environmentChanged();
  // Forgets the document alone: the next result starts it afresh, whatever its revision.
  void forgetDocument() { _document = nullptr; }

  // The ids of the starting states of running jobs and of every kept state.
  [[nodiscard]] std::set<uint64_t> saveStateIdsInUse() const;

  // The thinning rule: of the lines of states before an edit at editLine, those to drop. At most
  // one state per band of distances 2^k .. 2^(k+1) - 1 before the edit survives, line 0 always
  // does, and every line at or after the edit is dropped.
  [[nodiscard]] static std::set<uint64_t> calculateStopPointsToDrop(
      std::vector<uint64_t> const& lines, uint64_t editLine);
  // The grid of spread snapshots over a file of lineCount lines: the lines after `after` and
  // below lineCount that are multiples of the step (see kMostSpreadSnapshots). Empty for an
  // unknown (0) line count.
  [[nodiscard]] static std::vector<uint64_t> spreadSnapshotLines(uint64_t lineCount, uint64_t after);

  // Gives a state back: at once unless a running job starts from it, when that job's merge does.
  void safelyRecycleState(std::shared_ptr<SavedState> state);
  // Keeps a state under its own stopping point, replacing (and giving back) another one there.
  void storeSavedState(std::shared_ptr<SavedState> state);

  // ---- Inspection ----
  [[nodiscard]] std::map<StoppingPoint, std::shared_ptr<SavedState>> const& savedStates() const {
    return _savedStates;
  }
  [[nodiscard]] std::map<StoppingPoint, StoppingPoint> const& alternativeStopPoints() const {
    return _alternativeStopPoints;
  }
  [[nodiscard]] std::map<uint64_t, RunningJob> const& runningJobs() const { return _runningJobs; }
  // Bytes the images of the kept states hold, a chunk that several share counted once.
  [[nodiscard]] uint64_t savedStateBytes() const;

private:
  // The document's pages a run typeset: its pages but the blank ones a stopped run left after
  // its last page (revision 0 at the end); 0 without a document.
  [[nodiscard]] uint64_t typesetPageCount() const;

  std::shared_ptr<NodeDocument> _document;
  std::map<StoppingPoint, std::shared_ptr<SavedState>> _savedStates;
  std::map<StoppingPoint, StoppingPoint> _alternativeStopPoints;
  hxc::String _path;
  TexJob::ModeFlags _modeFlags = 0;
  uint64_t _stallStepLimit = kStallStepLimit;
  uint64_t _catchupStallStepLimit = kCatchupStallStepLimit;
  bool _ranToEnd = true;
  bool _lastRunFailed = false;
  uint64_t _documentRevision = 0;
  // Live jobs issued and not yet merged or cancelled, by job id.
  std::map<uint64_t, RunningJob> _runningJobs;
  // Catch-up jobs issued and not yet merged or cancelled.
  std::set<uint64_t> _catchupJobs;
  // By saved state id: the first page a run from that state shipped. The pages before it were
  // made from text before the state's line, which no edit has touched while the state stands,
  // so no run from it changes them however old their revision.
  std::map<uint64_t, uint64_t> _firstPageFromState;
};

} // namespace hxt
