// The typeset controller's settling of the live document. A catch-up runs its chain's passes
// and no more; its last pass is judged as a full run's is (LocalTypesetJob's settling), and while
// that pass changed what the next one reads (a contents that grew by a page, references that
// moved), the pass it owes runs as a run of its own in the catch-up channel, over the whole text
// and reading the files the pass before wrote, once the user has paused typing. Each such pass is
// judged in turn, up to the full run's bound of engine passes; then the warning that the passes
// do not settle stays listed with the live runs' issues until a pass settles. What leaves the
// program (export, e-mail, print) waits for the owed passes, which then run at once.
#include "core/typeset/TypesetController.h"

#include "common/system/BuildMode.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/editor/EditorController.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/TypesetResult.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "tex/host/LiveTypesetContext.h"

namespace zd {

void TypesetController::setLiveSettlingPauseSeconds(double seconds) {
  std::lock_guard<std::mutex> lock(_mutex);
  _liveSettlingPauseSeconds = seconds;
}

bool TypesetController::liveSettlingPassOwed() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _owedLiveSettlingPass.has_value();
}

double TypesetController::_liveSettlingPause() const {
  if (_liveSettlingPauseSeconds >= 0) {
    return _liveSettlingPauseSeconds;
  }
  return hxc::currentAppBuildMode() == hxc::kBuildModeTest ? 0.0 : EditorController::editingHappenedPauseTime();
}

void TypesetController::_noteLiveSettling(std::shared_ptr<TypesetJob> const& finished) {
  _owedLiveSettlingPass.reset();
  auto local = std::dynamic_pointer_cast<LocalTypesetJob>(finished);
  if (!local || finished->status() != TypesetJobStatusCompleted || _killed || _aborted) {
    return; // a run that ended early says nothing of its passes
  }
  switch (local->settlingVerdict()) {
  case LocalTypesetJob::SettlingVerdict::Settled:
    _liveUnsettledIssue.reset();
    break;
  case LocalTypesetJob::SettlingVerdict::Owed:
    _owedLiveSettlingPass = local->owedSettlingPass();
    break;
  case LocalTypesetJob::SettlingVerdict::DidNotSettle:
    _liveUnsettledIssue = local->settlingIssue();
    break;
  case LocalTypesetJob::SettlingVerdict::None:
    break;
  }
}

void TypesetController::_listLiveUnsettledIssue(std::shared_ptr<TypesetJob> const& job) const {
  auto log = job && job->result() ? job->result()->log() : nullptr;
  if (!_liveUnsettledIssue || !log) {
    return;
  }
  TypesetLog::Issues const listed = log->allIssues();
  if (std::none_of(listed.begin(), listed.end(), [&](auto const& issue) { return issue && *issue == *_liveUnsettledIssue; })) {
    log->addZendriCreatedTypesetIssues({_liveUnsettledIssue});
  }
}

void TypesetController::_advanceLiveSettling() {
  bool const live = _config.typesetConfig && _config.typesetConfig->params()->behaviour() == TypesetBehaviourLive &&
                    typesetEngineIsZendriTeXFamily(_config.typesetConfig->params()->typesetEngine());
  if (_killed || _heldAfterCrash || _aborted || !live) {
    _owedLiveSettlingPass.reset();
    _releaseLiveSettledWaiters();
    return;
  }
  if (_jobsByChannel.count(kLiveCatchup) > 0) {
    return; // the run's end moves the settling on
  }
  if (!_owedLiveSettlingPass) {
    _releaseLiveSettledWaiters();
    return;
  }
  if (_blocksAwaitingLiveSettled.empty()) {
    // Nobody waits: the pass waits for the user to pause typing (and for live typesetting to be
    // resumed, which moves the settling on again).
    if (_liveTypesetPaused) {
      return;
    }
    double const since =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - _lastLiveEditTime).count();
    double const remaining = _liveSettlingPause() - since;
    if (remaining > 0) {
      if (!_liveSettlingCheckScheduled) {
        if (!_liveSettlingQueue) {
          _liveSettlingQueue = hxc::QueueManager::createQueue();
        }
        if (_liveSettlingQueue) {
          _liveSettlingCheckScheduled = true;
          std::weak_ptr<TypesetController> weak = shared_from_this();
          _liveSettlingQueue->dispatchAfter(remaining, [weak] {
            if (auto self = weak.lock()) {
              std::lock_guard<std::mutex> lock(self->_mutex);
              self->_liveSettlingCheckScheduled = false;
              self->_advanceLiveSettling();
            }
          });
        }
      }
      return;
    }
  }
  if (!_initiateLiveSettlingPass()) {
    _owedLiveSettlingPass.reset();
    _releaseLiveSettledWaiters();
  }
}

bool TypesetController::_waitForLiveSettled(Block block) {
  if (_killed || _heldAfterCrash || !_config.typesetConfig ||
      _config.typesetConfig->params()->behaviour() != TypesetBehaviourLive) {
    return false;
  }
  auto context = _liveTypesetContext(_currentFormatSpec());
  bool const caughtUp = _liveSnapshot && _lastCatchupRevision == _liveSnapshot->revision;
  bool const incomplete = context && !context->completeDocument() && !caughtUp && _liveSnapshot;
  bool const underway = _jobsByChannel.count(kLiveCatchup) > 0;
  if (!incomplete && !underway && !_owedLiveSettlingPass) {
    return false;
  }
  _blocksAwaitingLiveSettled.push_back(std::move(block));
  if (incomplete && !underway) {
    std::weak_ptr<TypesetController> weak = shared_from_this();
    _initiateLiveCatchup([weak] {
      if (auto self = weak.lock()) {
        std::lock_guard<std::mutex> lock(self->_mutex);
        self->_advanceLiveSettling();
      }
    });
    return true;
  }
  _advanceLiveSettling();
  return true;
}

void TypesetController::_releaseLiveSettledWaiters() {
  if (_blocksAwaitingLiveSettled.empty()) {
    return;
  }
  std::list<Block> blocks;
  blocks.swap(_blocksAwaitingLiveSettled);
  // On the result queue: after the pages of the run that settled have gone to the display.
  auto release = [blocks = std::move(blocks)] {
    for (auto const& block : blocks) {
      if (block) {
        block();
      }
    }
  };
  if (_resultQueue) {
    _resultQueue->dispatch(std::move(release));
  } else {
    hxc::runBlockInBackground(std::move(release));
  }
}

} // namespace zd
