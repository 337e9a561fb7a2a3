// hxt::LiveTypesetContext: choosing live jobs, merging their results and keeping saved states.
#include "tex/host/LiveTypesetContext.h"

#include <algorithm>

#include "common/core/Data.h"
#include "tex/host/SavedState.h"
#include "tex/host/TexResult.h"
#include "tex/nodes/NodeDocument.h"
#include "tex/nodes/NodeDocumentPartial.h"

namespace hxt {

// Turns snapshots of an edited document into typesetting jobs and folds their results back into
// one merged document. jobForSnapshot picks the nearest usable saved state and registers a record
// under the job's id, while catchupJob runs from the start and registers just the id. The result
// or the cancellation must come back with that id, through updateFromResult or cancelJob, which
// removes the registration. In between, didEdit thins the saved states and notes the edit in the
// running records, so that states the edit made stale are not stored later. A state that a running
// record starts from is not recycled until that record goes.
std::shared_ptr<hxc::BaseError<>> LiveTypesetContext::safeInit(TexJob::ModeFlags flags) {
  _modeFlags = flags;
  _ranToEnd = true;
  _lastRunFailed = false;
  _documentRevision = 0;
  return nullptr;
}

void LiveTypesetContext::updatePath(hxc::String const& path) {
  if (!(_path == path)) {
    _path = path;
  }
}

// Returns an empty pair when there is nothing worth running, a null job with an error when the job
// cannot be set up, and otherwise a registered job. The steps are to find a starting state, to
// check whether the pages in view are out of date, and then to gather the stopping points.
LiveTypesetContext::JobAndError LiveTypesetContext::jobForSnapshot(
    LiveTypesetWorkspaceSnapshot const& snapshot) {
  // After a failed run the same revision is not tried again; a newer snapshot, didEdit or
  // environmentChanged lifts this.
  if (_lastRunFailed && _documentRevision >= snapshot.revision) {
    return {nullptr, nullptr};
  }
  if (snapshot.visiblePages.length == 0) {
    return {nullptr, nullptr};
  }
  int64_t const visibleEnd = snapshot.visiblePages.rangeEnd();
  uint64_t const editLine = snapshot.line > 1 ? static_cast<uint64_t>(snapshot.line - 1) : 0;
  std::shared_ptr<SavedState> startingState;
  // Stays at this value when no state is found, so distance gives a line number only together with
  // startingState.
  uint64_t distance = kNoStartingStateDistance;
  for (auto const& [point, state] : _savedStates) {
    if (point.type != StoppingPoint::kLine || !(point.path == snapshot.path) || point.line > editLine) {
      continue;
    }
    if (editLine - point.line < distance) {
      distance = editLine - point.line;
      startingState = state;
    }
  }
  // Pages before those a run from the starting state ships stay as they are: asking again for
  // them would only run the same job over and over until a catch-up.
  uint64_t firstChangeablePage = 0;
  if (startingState) {
    auto const found = _firstPageFromState.find(startingState->stateId());
    if (found != _firstPageFromState.end()) {
      firstChangeablePage = found->second;
    }
  }
  if (_document) {
    std::vector<uint64_t> const& revisions = _document->pageRevisions();
    bool olderPage = false;
    bool missingPage = false;
    // With pages 2 and 3 in view and a first changeable page of 3, only page 3 is compared. An
    // index past the known revisions counts as missing and, like an older page, calls for a run.
    for (int64_t index = snapshot.visiblePages.location; index < visibleEnd; ++index) {
      if (index < 0 || static_cast<uint64_t>(index) < firstChangeablePage) {
        continue;
      }
      if (static_cast<uint64_t>(index) >= revisions.size()) {
        missingPage = true;
        continue;
      }
      if (revisions[static_cast<size_t>(index)] < snapshot.revision) {
        olderPage = true;
        break;
      }
    }
    if (!olderPage && !missingPage) {
      return {nullptr, nullptr};
    }
  }


  std::set<StoppingPoint> points;
  if (!startingState) {
    points.insert(StoppingPoint(0, snapshot.path, StoppingPoint::kLine, StoppingPoint::kSnapshot));
  }
  // A distance of 0 means that the starting state already stands at the edit line, so a second
  // snapshot there would gain nothing.
  if (distance > 0) {
    points.insert(StoppingPoint(editLine, snapshot.path, StoppingPoint::kLine, StoppingPoint::kSnapshot));
  }
  // The run stops after the last page in view; when that is the document's last page, only after
  // the page past it, should the edit have made one: a run stopped at the last page would leave a
  // blank page after it (the one a stopped run appends for the pages that may follow), and a
  // one-page document would read as two until the next catch-up.
  if (_document && visibleEnd >= 1) {
    uint64_t const lastInView = static_cast<uint64_t>(visibleEnd - 1);
    // With 5 typeset pages and pages 0 to 2 in view the stop is page 2. With 1 typeset page and
    // page 0 in view, 0 + 1 >= 1 moves the stop to page 1.
    uint64_t const stopPage = lastInView + 1 >= typesetPageCount() ? lastInView + 1 : lastInView;
    points.insert(StoppingPoint(stopPage, snapshot.path, StoppingPoint::kPage, StoppingPoint::kEnd));
  }
  // The grid lines the run passes after its start: before the edit line they replace the states
  // the thinning dropped, after it (up to the end or the last visible page) they stand for the
  // edited text.
  uint64_t const startLine = startingState ? editLine - distance : 0;
  for (uint64_t const line : spreadSnapshotLines(snapshot.lineCount, startLine)) {
    points.insert(StoppingPoint(line, snapshot.path, StoppingPoint::kLine, StoppingPoint::kSnapshot));
  }
  // Alternatives reported by the last merged result are added beside the points they belong to,
  // which stay in the set. They are gathered first so that an added point is not itself looked up
  // in the same pass.
  std::vector<StoppingPoint> replacements;
  for (StoppingPoint const& point : points) {
    auto const found = _alternativeStopPoints.find(point);
    if (found != _alternativeStopPoints.end()) {
      replacements.push_back(found->second);
    }
  }
  points.insert(replacements.begin(), replacements.end());

  auto job = std::make_shared<TexJob>();
  std::shared_ptr<hxc::BaseError<>> error =
      job->init(_path, _modeFlags, snapshot.revision, points, startingState);
  if (error) {
    return {nullptr, error};
  }
  job->setStallStepLimit(_stallStepLimit);
  job->setDocumentRunBounds();
  // Registered only once init has succeeded, so a failed job leaves no record behind. The record's
  // reference is what safelyRecycleState looks for while the job runs.
  RunningJob record;
  record.startingState = std::move(startingState);
  _runningJobs[job->jobId()] = std::move(record);
  return {job, nullptr};
}

// Typesets without a starting state and without a page stop, leaving snapshots on the grid lines
// on the way. The id goes into _catchupJobs, where updateFromResult expects it when isCatchup is
// true.
LiveTypesetContext::JobAndError LiveTypesetContext::catchupJob(
    LiveTypesetWorkspaceSnapshot const& snapshot) {
  std::set<StoppingPoint> points;
  for (uint64_t const line : spreadSnapshotLines(snapshot.lineCount, 0)) {
    points.insert(StoppingPoint(line, snapshot.path, StoppingPoint::kLine, StoppingPoint::kSnapshot));
  }
  auto job = std::make_shared<TexJob>();
  std::shared_ptr<hxc::BaseError<>> error = job->init(_path, _modeFlags, snapshot.revision, points, nullptr);
  if (error) {
    return {nullptr, error};
  }
  job->setStallStepLimit(_catchupStallStepLimit);
  job->setDocumentRunBounds();
  _catchupJobs.insert(job->jobId());
  return {job, nullptr};
}

void LiveTypesetContext::cancelJob(uint64_t jobId) {
  _catchupJobs.erase(jobId);
  auto const found = _runningJobs.find(jobId);
  if (found == _runningJobs.end()) {
    return;
  }
  // The flag is set when the context gave the state up during the run. Without it the state was
  // not handed over for recycling, and dropping the record merely releases one reference.
  std::shared_ptr<SavedState> state =
      found->second.recycleStartingState ? std::move(found->second.startingState) : nullptr;
  _runningJobs.erase(found);
  // While the abandoned run still reads it, its job holds the state, and the pool refuses it.
  SavedState::recycleState(std::move(state));
}

// Trailing pages with revision 0 are not counted, but one between typeset pages is: revisions 3,
// 3, 0 give 2, while 3, 0, 3 give 3.
uint64_t LiveTypesetContext::typesetPageCount() const {
  if (!_document) {
    return 0;
  }
  std::vector<uint64_t> const& revisions = _document->pageRevisions();
  uint64_t count = revisions.size();
  while (count > 0 && revisions[count - 1] == 0) {
    --count;
  }
  return count;
}

// Returns false, with nothing changed, for a result without a job or for an id no longer
// registered, such as that of a cancelled job. Pages are merged even when the run failed, but new
// states are stored only from a run with result code 0.
bool LiveTypesetContext::updateFromResult(TexResult const& result, bool isCatchup) {
  if (!result.job) {
    return false;
  }
  uint64_t const jobId = result.job->jobId();
  std::vector<Edit> edits;
  if (isCatchup) {
    if (_catchupJobs.erase(jobId) == 0) {
      return false;
    }
  } else {
    auto const found = _runningJobs.find(jobId);
    if (found == _runningJobs.end()) {
      return false;
    }
    edits = std::move(found->second.edits);
    // Remembers where the output of a run from this state begins, so that jobForSnapshot does not
    // ask it to refresh earlier pages.
    if (found->second.startingState && result.partial && result.resultCode == 0) {
      _firstPageFromState[found->second.startingState->stateId()] = result.partial->firstPageIndex();
    }
    std::shared_ptr<SavedState> state =
        found->second.recycleStartingState ? std::move(found->second.startingState) : nullptr;
    _runningJobs.erase(found);
    if (state) {
      // Another running job may have started from the same state; safelyRecycleState then passes
      // the flag on to that job's record.
      safelyRecycleState(std::move(state));
    }
  }

  if (result.partial) {
    if (!_document) {
      auto document = std::make_shared<NodeDocument>();
      (void)document->safeInit(result.partial); // never fails
      _document = std::move(document);
    } else {
      _document = _document->documentByMergingPartial(result.partial);
    }
    _ranToEnd = result.partial->ranToEnd();
    _documentRevision = result.partial->revision();
  } else {
    // A run that never started (the engine could not be set up) shipped nothing.
    _ranToEnd = false;
    _documentRevision = result.job->documentRevision();
  }
  _lastRunFailed = result.resultCode != 0;

  // A catch-up replaces the whole set of saved states, so the old ones go before the new ones are
  // stored below.
  if (isCatchup) {
    std::map<StoppingPoint, std::shared_ptr<SavedState>> states;
    states.swap(_savedStates);
    for (auto& [point, state] : states) {
      safelyRecycleState(std::move(state));
    }
  }
  if (result.resultCode != 0) {
    // The result keeps its own references, so these are only released, never pooled, while the
    // caller holds the result.
    for (auto const& [point, state] : result.savedStates) {
      safelyRecycleState(state);
    }
  } else {
    for (auto const& [point, state] : result.savedStates) {
      if (!state || point.type != StoppingPoint::kLine) {
        continue;
      }
      StoppingPoint const& taken = state->_stoppingPoint;
      bool const touched = std::any_of(edits.begin(), edits.end(), [&taken](Edit const& edit) {
        return !(taken.path == edit.path) || taken.line >= edit.line;
      });
      if (!touched) {
        storeSavedState(state);
      }
    }
  }
  _alternativeStopPoints = result.alternativeStopPoints;
  // Only states that can still start a run keep their first page.
  std::set<uint64_t> const inUse = saveStateIdsInUse();
  std::erase_if(_firstPageFromState, [&inUse](auto const& entry) { return inUse.count(entry.first) == 0; });
  return true;
}

// Must be called for an edit before the results of running jobs are merged, since the edit noted
// here is what makes updateFromResult reject their outdated states. Saved states of other paths
// and those taken at pages are dropped outright; line states go through calculateStopPointsToDrop.
void LiveTypesetContext::didEdit(uint64_t line, hxc::String const& path) {
  _lastRunFailed = false;
  for (auto& [id, record] : _runningJobs) {
    record.edits.push_back(Edit{path, line});
  }
  std::vector<StoppingPoint> toDrop;
  std::vector<StoppingPoint> candidates;
  std::vector<uint64_t> candidateLines;
  for (auto const& [point, state] : _savedStates) {
    if (!(point.path == path)) {
      toDrop.push_back(point);
    } else if (point.type == StoppingPoint::kPage) {
      toDrop.push_back(point);
    } else if (point.type == StoppingPoint::kLine) {
      candidates.push_back(point);
      candidateLines.push_back(point.line);
    }
  }
  std::set<uint64_t> const droppedLines = calculateStopPointsToDrop(candidateLines, line);
  for (StoppingPoint const& point : candidates) {
    if (droppedLines.count(point.line) != 0) {
      toDrop.push_back(point);
    }
  }
  std::sort(toDrop.begin(), toDrop.end());
  for (StoppingPoint const& point : toDrop) {
    auto const found = _savedStates.find(point);
    if (found == _savedStates.end()) {
      continue;
    }
    std::shared_ptr<SavedState> state = std::move(found->second);
    _savedStates.erase(found);
    safelyRecycleState(std::move(state));
  }
}

void LiveTypesetContext::environmentChanged() {
  _lastRunFailed = false;
  // Without a document jobForSnapshot cannot find the visible pages up to date, and without saved
  // states the next job starts from the beginning.
  _document = nullptr;
  std::map<StoppingPoint, std::shared_ptr<SavedState>> states;
  states.swap(_savedStates);
  for (auto& [point, state] : states) {
    safelyRecycleState(std::move(state));
  }
}

std::set<uint64_t> LiveTypesetContext::saveStateIdsInUse() const {
  std::set<uint64_t> ids;
  for (auto const& [id, record] : _runningJobs) {
    if (record.startingState) {
      ids.insert(record.startingState->stateId());
    }
  }
  for (auto const& [point, state] : _savedStates) {
    if (state) {
      ids.insert(state->stateId());
    }
  }
  return ids;
}

std::set<uint64_t> LiveTypesetContext::calculateStopPointsToDrop(std::vector<uint64_t> const& lines,
                                                                 uint64_t editLine) {
  std::set<uint64_t> dropped;
  for (uint64_t const line : lines) {
    if (line >= editLine) {
      dropped.insert(line);
      continue;
    }
    if (line == 0 || editLine < 2) {
      continue;
    }
    uint64_t const distance = editLine - line;
    if (distance == 1) {
      continue;
    }
    uint64_t power = 1;
    // Comparing with half the distance keeps power from passing the distance, so the doubling
    // cannot overflow.
    while (power <= distance / 2) {
      power *= 2;
    }
    if (line % power != 0) {
      dropped.insert(line);
    }
  }
  return dropped;
}

// The step depends on lineCount alone, so runs from different starting lines hit the same grid
// while the line count needs the same step. Doubling it bounds the number of lines by
// kMostSpreadSnapshots.
std::vector<uint64_t> LiveTypesetContext::spreadSnapshotLines(uint64_t lineCount, uint64_t after) {
  std::vector<uint64_t> lines;
  if (lineCount == 0) {
    return lines;
  }
  uint64_t step = kSmallestSpreadStep;
  while (lineCount / step > kMostSpreadSnapshots) {
    step *= 2;
  }
  for (uint64_t line = (after / step + 1) * step; line < lineCount; line += step) {
    lines.push_back(line);
  }
  return lines;
}

// If a running job started from the state, recycling is put off by marking that job's record;
// cancelJob or updateFromResult finishes it. Callers take the state out of _savedStates first, or
// never put it there, so that no later job can pick it.
void LiveTypesetContext::safelyRecycleState(std::shared_ptr<SavedState> state) {
  if (!state) {
    return;
  }
  for (auto& [id, record] : _runningJobs) {
    if (record.startingState == state) {
      record.recycleStartingState = true;
      return;
    }
  }
  SavedState::recycleState(std::move(state));
}

void LiveTypesetContext::storeSavedState(std::shared_ptr<SavedState> state) {
  if (!state) {
    return;
  }
  StoppingPoint const key = state->_stoppingPoint;
  auto const found = _savedStates.find(key);
  if (found != _savedStates.end()) {
    // Storing the same state again must stop here, or it would be recycled as its own predecessor.
    if (found->second == state) {
      return;
    }
    std::shared_ptr<SavedState> old = std::move(found->second);
    // The old entry has to go first, because emplace does not overwrite an existing key.
    _savedStates.erase(found);
    safelyRecycleState(std::move(old));
  }
  _savedStates.emplace(key, std::move(state));
}

uint64_t LiveTypesetContext::savedStateBytes() const {
  uint64_t flatBytes = 0;
  std::vector<SavedImage const*> images;
  for (auto const& [point, state] : _savedStates) {
    if (!state) {
      continue;
    }
    // Images are measured together in one call after the loop. Flat data is added only for a state
    // whose image is empty, so a state holding both is counted through its image.
    images.push_back(&state->_image);
    if (state->_image.empty() && state->_data) {
      flatBytes += state->_data->size();
    }
  }
  return flatBytes + SavedImage::heldBytes(images);
}

} // namespace hxt
