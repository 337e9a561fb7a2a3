// The typeset controller's live typesetting: the workspace snapshot, live runs from saved states,
// the settled intermediate files they start from, and the catch-up runs that bring them up to date.
#include "core/typeset/TypesetController.h"

#include "core/typeset/FileSystemProxy.h"
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/core/StringFormat.h"
#include "common/core/Time.h"
#include "common/system/FileUtilities.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/display/DisplayOutput.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/editor/EditorController.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/libraries/BundleListChoices.h"
#include "core/libraries/BundleManager.h"
#include "core/settings/ExpiryTimer.h"
#include "core/settings/LocalisationManager.h"
#include "core/settings/PowerMonitor.h"
#include "core/settings/SandboxFlag.h"
#include "core/settings/Settings.h"
#include "core/settings/UserPermissionManager.h"
#include "core/texdist/TexliveDistributionManager.h"
#include "core/texdist/TexliveTypesetter.h"
#include "core/typeset/LivePreviewCachingStatusManager.h"
#include "core/typeset/TypesetConfigAutosensor.h"
#include "core/typeset/TypesetConsentStore.h"
#include "core/typeset/TypesetSettings.h"
#include "core/typeset/ZendriTeXEngineSetup.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "tex/files/BlobbedPackfile.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/host/FileAccessSet.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/files/WrittenBytes.h"
#include "tex/host/LiveTypesetContext.h"
#include "tex/host/SavedState.h"
#include "tex/host/SourceDate.h"
#include "tex/host/TexJob.h"
#include "tex/host/TexResult.h"
#include "tex/nodes/NodeDocument.h"
#include "tex/nodes/NodeDocumentPartial.h"
#include "tex/output/CGPDFNodeOutput.h"

namespace zd {

namespace {

// A layer of its own holding copies of the layer's files. A run's write layer shares the files
// it was seeded with, and the run appends to them (a state resumed with the .aux open goes on
// writing into it) or truncates them in place: the settled files and a live run's seed are such
// copies, so that no run writes into the files the next live run reads.
// The engine job of a catch-up (a run from the start) of the live snapshot: its odd revision
// orders it after that text's live runs and before the next text's.
hxt::LiveTypesetContext::JobAndError liveCatchupTexJob(hxt::LiveTypesetContext& context,
                                                       hxt::LiveTypesetWorkspaceSnapshot const& live) {
  hxt::LiveTypesetWorkspaceSnapshot snapshot = live;
  snapshot.revision = 2 * live.revision + 1;
  return context.catchupJob(snapshot);
}

std::shared_ptr<hxt::ReadWriteFileSystemProxy> copiedLayer(hxt::ReadWriteFileSystemProxy& from) {
  auto copy = std::make_shared<hxt::ReadWriteFileSystemProxy>();
  (void)copy->safeInit();
  for (hxc::String const& path : from.allFiles()) {
    // A file held on the disk is copied without being read into memory.
    if (auto bytes = from.writtenBytesAtPath(path)) {
      copy->addWrittenBytes(bytes->copy(), path);
    }
  }
  return copy;
}

} // namespace

void TypesetController::updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot const& snapshot) {
  _noteWhetherRootHasText();
  std::lock_guard<std::mutex> lock(_mutex);
  if (_aborted && _abortedRevision != snapshot.revision) {
    _aborted = false; // an edit: the text the abort stopped on is gone
  }
  if (!_liveSnapshot || _liveSnapshot->revision != snapshot.revision) {
    // An owed settling pass waits for a pause after the text last changed (or was first shown).
    _lastLiveEditTime = std::chrono::steady_clock::now();
  }
  _liveSnapshot = std::make_shared<hxt::LiveTypesetWorkspaceSnapshot>(snapshot);
  // The contexts compare the snapshot's file with the files of the edits as whole paths, and
  // spread their saved states over the file's lines: without both, every edit would start the
  // engine again from the first line.
  _liveSnapshot->path = _liveFilePath(snapshot.path);
  if (_liveSnapshot->lineCount == 0) {
    _liveSnapshot->lineCount = _liveLineCount(_liveSnapshot->path);
  }
  _liveSnapshotCaughtUp = false;
  _initiateLiveTypeset();
}

hxc::String TypesetController::_liveFilePath(hxc::String const& path) const {
  hxc::String const folder = _rootFolder();
  if (path.length() == 0 || path.hasPrefix("/") || folder.length() == 0) {
    return path;
  }
  return folder.stringByAppendingPathComponent(path);
}

uint64_t TypesetController::_liveLineCount(hxc::String const& path) const {
  if (!_config.fileSet || path.length() == 0) {
    return 0;
  }
  for (auto const& document : _config.fileSet->allDocumentCommons()) {
    if (document && document->typesetPath() == path) {
      hxc::String const text = document->contentsStrippedOfPlatformCharacters();
      int64_t const breaks = text.lineForIndex(static_cast<unsigned long>(text.length()));
      return breaks < 0 ? 0 : static_cast<uint64_t>(breaks) + 1;
    }
  }
  return 0;
}

FormatSpec TypesetController::_currentFormatSpec() const {
  auto const params = _config.typesetConfig->params();
  return specFromFormatEngine(params->format(), params->typesetEngine());
}

std::shared_ptr<hxt::LiveTypesetContext> TypesetController::_liveTypesetContext(FormatSpec const& spec) {
  auto found = _liveContexts.find(spec);
  if (found != _liveContexts.end()) {
    return found->second;
  }
  auto context = std::make_shared<hxt::LiveTypesetContext>();
  (void)context->safeInit(0);
  if (_environment.liveStallStepLimit) {
    context->setStallStepLimits(*_environment.liveStallStepLimit, *_environment.liveStallStepLimit);
  }
  _liveContexts[spec] = context;
  return context;
}

TypesetController::WrittenPdfKey TypesetController::_liveWriteKey() const {
  if (!_liveSnapshot) {
    return WrittenPdfKey();
  }
  return WrittenPdfKey{WrittenPdfKey::Source::LiveDocument,
                       static_cast<int64_t>(2 * _liveSnapshot->revision + (_liveSnapshotCaughtUp ? 1 : 0))};
}

hxc::String TypesetController::_pdfPath() const {
  auto root = _config.fileSet ? _config.fileSet->rootDocumentCommon() : nullptr;
  if (!root || root->typesetPath().length() == 0) {
    return {};
  }
  return root->typesetPath().stringByDeletingPathExtension().stringByAppendingPathExtension("pdf");
}

int TypesetController::_currentSaveState() {
  if (!_config.typesetConfig || _config.typesetConfig->params()->behaviour() != TypesetBehaviourLive) {
    return 0;
  }
  auto context = _liveTypesetContext(_currentFormatSpec());
  if (!context->completeDocument() && !(_liveSnapshot && _lastCatchupRevision == _liveSnapshot->revision)) {
    return 2;
  }
  if (!_liveSnapshot) {
    return 1;
  }
  // Written, and still there as it was written: a PDF removed or replaced since is written again.
  return _liveWriteKey() == _writtenPdfKey && hxc::fileStamp(_pdfPath()) == _writtenPdfStamp ? 0 : 1;
}

std::shared_ptr<hxc::BaseError<>> TypesetController::_writeLiveDocumentToPath(hxc::String const& path, bool stamp) {
  auto context = _liveTypesetContext(_currentFormatSpec());
  auto document = context->document();
  if (!document) {
    return hxc::makeError("No document");
  }
  if (document->pages().empty()) {
    return hxc::makeError("Document has no pages");
  }
  auto toolbox = _toolboxForSpec(TypesetterSpec{true, _currentFormatSpec()});
  if (!toolbox) {
    return hxc::makeError(hxc::String("Unable to write document: ") + _toolboxProblem);
  }
  // The project's own PDF is the typesetting's output, dated as the engine dates the run (a
  // reproducible build's SOURCE_DATE_EPOCH); a copy written elsewhere carries the time it is
  // written.
  auto error =
      writeNodeDocumentToPath(document, toolbox->fileAccessSet, path,
                              stamp ? hxt::outputCreationTimeFromEnvironment() : std::nullopt);
  if (!error && stamp) {
    _writtenPdfKey = _liveWriteKey(); // only once the file is there
    _writtenPdfStamp = hxc::fileStamp(path);
  }
  return error;
}

bool TypesetController::pdfWriteMayBeSlow() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _currentSaveState() == 2;
}

void TypesetController::callWhenViewerDocumentWhole(Block const& block) {
  std::unique_lock<std::mutex> lock(_mutex);
  // The waiting ends on a worker thread; the caller (the window's print action) builds windows,
  // so its block then runs on the application queue.
  std::weak_ptr<TypesetController> weak = shared_from_this();
  if (_waitForLiveSettled([weak, block] {
        if (auto self = weak.lock(); self && block) {
          self->_dispatchToApplication(block);
        }
      })) {
    return;
  }
  lock.unlock();
  if (block) {
    block();
  }
}

void TypesetController::writePDFAndCall(Block const& block) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_killed || _heldAfterCrash) {
    // Typesetting has stopped, or is held after a crash (nothing was typeset since the launch):
    // there is nothing to write, but the caller (a window waiting to close) still hears that the
    // write is over.
    if (block) {
      _dispatchToApplication(block);
    }
    return;
  }
  int const state = _currentSaveState();
  auto reportFailure = [this](std::shared_ptr<hxc::BaseError<>> const& error) {
    if (!error) {
      return;
    }
    hxc::cerr << "TypesetController: unable to write the PDF: " << error->message << std::endl;
    if (auto delegate = _delegate()) {
      // Added to the log on show, so that the run's own issues stay in the list beside it.
      std::shared_ptr<TypesetLog> log = _lastPushedLog ? _lastPushedLog->copy() : nullptr;
      if (!log) {
        log = std::make_shared<TypesetLog>();
        log->safeInit();
      }
      _lastPushedLog = log;
      hxc::String const text = hxc::String("The PDF could not be written: ") + error->message;
      log->addManagerLog(text + "\n");
      log->addZendriCreatedTypesetIssues(
          {ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, text, -1, -1, _pdfPath())});
      _dispatchToApplication([delegate, log] { delegate->pushLogToDisplay(log, hxc::String()); });
    }
  };
  if (state == 2 && _liveSnapshot) {
    std::weak_ptr<TypesetController> weak = shared_from_this();
    _initiateLiveCatchup([weak, block, reportFailure] {
      auto self = weak.lock();
      if (!self) {
        return;
      }
      {
        std::lock_guard<std::mutex> lock(self->_mutex);
        // Stopped meanwhile: the catch-up did not finish the document, and nothing is written.
        if (!self->_killed) {
          // A failed write is reported as the direct path reports it (the controller is alive).
          reportFailure(self->_writeLiveDocumentToPath(self->_pdfPath(), true));
          self->_updateDisplayedTypesetState();
        }
      }
      if (block) {
        self->_dispatchToApplication(block);
      }
    });
    return;
  }
  // Before any live run has shown pages there is nothing to write (and nothing to report).
  if (state >= 1) {
    auto found = _liveContexts.find(_currentFormatSpec());
    if (found != _liveContexts.end() && found->second->document()) {
      reportFailure(_writeLiveDocumentToPath(_pdfPath(), true));
    }
  }
  _updateDisplayedTypesetState();
  if (block) {
    _dispatchToApplication(block);
  }
}

void TypesetController::writePDFToCompletion(hxc::String const& path,
                                             std::function<void(std::shared_ptr<hxc::BaseError<>>)> completion) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (!completion) {
    completion = [](std::shared_ptr<hxc::BaseError<>>) {};
  }
  // What leaves the program is settled: the live document is made whole and its owed passes
  // run before it is written.
  std::weak_ptr<TypesetController> weak = shared_from_this();
  if (_waitForLiveSettled([weak, path, completion] {
        if (auto self = weak.lock()) {
          std::shared_ptr<hxc::BaseError<>> error;
          {
            std::lock_guard<std::mutex> lock(self->_mutex);
            error = self->_killed ? hxc::makeError("Typesetting has stopped") : self->_writeShownDocumentToPath(path);
          }
          self->_dispatchToApplication([completion, error] { completion(error); });
        }
      })) {
    return;
  }
  auto error = _writeShownDocumentToPath(path);
  _dispatchToApplication([completion, error] { completion(error); });
}

std::shared_ptr<hxc::BaseError<>> TypesetController::_writeShownDocumentToPath(hxc::String const& path) {
  auto context = _liveTypesetContext(_currentFormatSpec());
  bool const live = _config.typesetConfig && _config.typesetConfig->params()->behaviour() == TypesetBehaviourLive;
  if ((live && context->document()) || !_lastShownFullOutput) {
    return _writeLiveDocumentToPath(path, false);
  }
  // Outside live typesetting the viewer shows the last full run: its pages, or the PDF another
  // engine wrote beside the root.
  auto const& shown = _lastShownFullOutput;
  if (shown->nodeDocument()) {
    if (shown->nodeDocument()->pages().empty()) {
      return hxc::makeError("Document has no pages");
    }
    return writeNodeDocumentToPath(shown->nodeDocument(), shown->fileAccessSet(), path);
  }
  auto data = hxc::readFromPath(shown->pdfPath());
  if (!data) {
    return hxc::makeError(hxc::String("Unable to read the typeset PDF ") + shown->pdfPath());
  }
  return hxc::writeAtomicallyToPath(data, path);
}

void TypesetController::_initiateLiveTypeset(Completion const& completion) {
  // Live runs go on while the bundle manager is busy: it stays busy for as long as a chosen
  // bundle cannot be downloaded (offline, a server that fails), which would stop live
  // typesetting for hours. A bundle that arrives resets the engine's file caches, and the
  // bundle manager's change starts live typesetting afresh over it.
  // Every request is answered once: by the run that starts, or with null when none does.
  if (completion) {
    _waitingLiveCompletions.push_back(completion);
  }
  if (_liveTypesetPaused || _killed || _aborted) {
    _answerWaitingLiveRequests();
    return;
  }
  if (_jobsByChannel.count(kLiveTypeset) > 0) {
    _liveTypesetPending = true; // the requests wait for the pending run
    return;
  }
  if (!_liveSnapshot) {
    _answerWaitingLiveRequests();
    return;
  }
  _liveTypesetPending = false;
  if (!_config.typesetConfig || _config.typesetConfig->params()->behaviour() != TypesetBehaviourLive ||
      !_rootTypesettable) {
    _answerWaitingLiveRequests();
    return;
  }
  if (!_rootHasText) {
    _showNothingToTypeset(nullptr);
    _answerWaitingLiveRequests();
    return;
  }
  auto context = _liveTypesetContext(_currentFormatSpec());
  auto root = _config.fileSet ? _config.fileSet->rootDocumentCommon() : nullptr;
  context->updatePath(root && root->typesetPath().length() > 0 ? root->typesetPath()
                                                               : TypesetJob::kUnsavedWorkspaceFileName);
  hxt::LiveTypesetWorkspaceSnapshot snapshot = *_liveSnapshot;
  snapshot.revision = 2 * _liveSnapshot->revision + (_liveSnapshotCaughtUp ? 1 : 0);
  auto [texJob, error] = context->jobForSnapshot(snapshot);
  if (error) {
    hxc::cerr << "Error when trying to start live typeset: " << error->message << std::endl;
    _answerWaitingLiveRequests();
    return;
  }
  if (!texJob) {
    _answerWaitingLiveRequests();
    return;
  }
  if (_pendingLiveBaseLayer) {
    _liveBaseLayer->cloneFrom(*_pendingLiveBaseLayer);
    _pendingLiveBaseLayer.reset();
  }
  auto const seed = copiedLayer(*_liveBaseLayer);
  auto job = _makeZendriTeXJob(TypesetBehaviourLive, texJob, seed);
  if (job) {
    job->setWritesIntermediateFilesToDisk(false);
  } else {
    context->cancelJob(texJob->jobId());
    _answerWaitingLiveRequests();
    return;
  }
  // The run answers every request that waited for it.
  Completion answer;
  if (!_waitingLiveCompletions.empty()) {
    answer = [waiting = std::move(_waitingLiveCompletions)](std::shared_ptr<TypesetJob> const& finished) {
      for (auto const& each : waiting) {
        each(finished);
      }
    };
    _waitingLiveCompletions.clear();
  }
  std::weak_ptr<TypesetController> weak = shared_from_this();
  auto cachingManager = _cachingStatusManager;
  uint64_t const cachingId = cachingManager->beginLiveTypeset();
  uint64_t const generation = _liveBaseGeneration;
  _runTypesetJobInChannelCompletion(job, kLiveTypeset, [weak, context, cachingManager, cachingId, generation, seed, answer](std::shared_ptr<TypesetJob> const& finished, uint64_t sequence) {
    hxc::runBlockInBackground([weak, finished, context, sequence, cachingManager, cachingId, generation, seed, answer] {
      auto self = weak.lock();
      if (!self) {
        cachingManager->endLiveTypeset(cachingId);
        return;
      }
      std::lock_guard<std::mutex> lock(self->_mutex);
      cachingManager->endLiveTypeset(cachingId);
      auto zendriJob = std::dynamic_pointer_cast<ZendriTeXTypesetJob>(finished);
      // A run settled new intermediate files while this one ran from the older ones: its pages
      // and states may hold references those files have since resolved. They are dropped, and a
      // live run on the settled files follows.
      bool const superseded = generation != self->_liveBaseGeneration;
      // The intermediate files drifted from those of the last catch-up (logs and PDFs aside).
      bool const drifted = !superseded && zendriJob && zendriJob->writeLayer() &&
                           !zendriJob->writeLayer()->matchesAsFarAsWritten(*seed);
      // Before any references are settled, a run from the start of the text has no .aux or .bbl
      // to read: its pages wait for the catch-up rather than replace the project's PDF, whose
      // references resolved.
      bool const withheld = !superseded && self->_livePagesLackSettledReferences(generation);
      std::shared_ptr<hxt::NodeDocument> document;
      auto result = finished->result() ? finished->result()->hxtexResult() : nullptr;
      if (result && !superseded) {
        (void)context->updateFromResult(*result, false);
      } else if (zendriJob) {
        context->cancelJob(zendriJob->texJob()->jobId());
      }
      if (result) {
        document = context->document();
      }
      if (superseded && !self->_aborted) {
        self->_liveTypesetPending = true;
      }
      if (withheld && result) {
        self->_liveDocumentHoldsWithheldPages = true;
      }
      self->_keepLogParserStates(finished, *context);
      self->_listLiveUnsettledIssue(finished);
      self->_handleFinishedJobCompletion(finished, kLiveTypeset, sequence, answer, document, !withheld);
      // Pages that a stopped run left out of date come back only from a run of the whole text:
      // once a live run gets through (the edit that took the stop's cause away, say), a catch-up.
      bool const pastAStop = self->_pagesStale && result && !result->fatalStop;
      if ((drifted || withheld || pastAStop) && !self->_aborted && self->_liveSnapshot &&
          self->_lastCatchupRevision != self->_liveSnapshot->revision) {
        if (self->_jobsByChannel.count(kLiveCatchup) > 0) {
          self->_liveCatchupWanted = true; // the running catch-up typesets older text
        } else {
          self->_initiateLiveCatchup(nullptr);
        }
      }
      self->_unregisterJob(finished);
    });
  });
}

void TypesetController::_answerWaitingLiveRequests() {
  if (_waitingLiveCompletions.empty()) {
    return;
  }
  _dispatchToApplication([waiting = std::move(_waitingLiveCompletions)] {
    for (auto const& each : waiting) {
      each(nullptr);
    }
  });
  _waitingLiveCompletions.clear();
}

bool TypesetController::_ranCleanly(std::shared_ptr<TypesetJob> const& job,
                                     std::shared_ptr<hxt::TexResult> const& result) {
  // The engine ended without an error and no step (BibTeX above all) reported one.
  return result && result->resultCode == 0 && job->result() && job->result()->log() &&
         job->result()->log()->errors().empty();
}

void TypesetController::_settleLiveBaseLayer(std::shared_ptr<hxt::ReadWriteFileSystemProxy> const& layer,
                                             bool clean) {
  if (!layer || (!clean && _liveBaseSettledCleanly)) {
    return;
  }
  _pendingLiveBaseLayer = copiedLayer(*layer);
  _liveBaseSettledCleanly = _liveBaseSettledCleanly || clean;
  ++_liveBaseGeneration;
}

bool TypesetController::_livePagesLackSettledReferences(uint64_t generation) const {
  if (generation != 0) {
    return false; // the run read the settled files
  }
  // A full run of our engine keeps its .aux to itself; one of another engine's leaves it beside
  // the PDF, where the live run read it.
  hxc::String const pdf = _pdfPath();
  return pdf.length() > 0 && hxc::fileExistsAtPath(pdf) &&
         !hxc::fileExistsAtPath(pdf.stringByDeletingPathExtension().stringByAppendingPathExtension("aux"));
}

void TypesetController::_keepLogParserStates(std::shared_ptr<TypesetJob> const& job,
                                             hxt::LiveTypesetContext const& context) {
  if (auto log = job->result() ? job->result()->log() : nullptr) {
    for (auto const& [stateId, state] : log->savedStates()) {
      _logParserStates[stateId] = state;
    }
  }
  std::set<uint64_t> const inUse = context.saveStateIdsInUse();
  std::erase_if(_logParserStates, [&inUse](auto const& entry) { return inUse.count(entry.first) == 0; });
}

void TypesetController::_initiateLiveCatchup(Block const& completion) {
  if (_killed || _heldAfterCrash) {
    // Typesetting has stopped, or is held after a crash: no catch-up runs, but whoever waits for
    // one still hears of it.
    if (completion) {
      hxc::runBlockInBackground(completion);
    }
    return;
  }
  // A project that left live typesetting for another engine has nothing to catch up: a built-in
  // run over its configuration would find no step for that engine.
  if (!_config.typesetConfig || _config.typesetConfig->params()->behaviour() != TypesetBehaviourLive ||
      !typesetEngineIsZendriTeXFamily(_config.typesetConfig->params()->typesetEngine())) {
    if (completion) {
      hxc::runBlockInBackground(completion);
    }
    return;
  }
  if (_jobsByChannel.count(kLiveCatchup) > 0) {
    if (completion) {
      _blocksAwaitingChannel[kLiveCatchup].push_back(completion);
    }
    return;
  }
  if (!_liveSnapshot) {
    hxc::cerr << "[ZDTypesetController _initiateLiveCatchup]: no snapshot when trying to start live catchup" << std::endl;
    if (completion) {
      hxc::runBlockInBackground(completion);
    }
    return;
  }
  auto context = _liveTypesetContext(_currentFormatSpec());
  auto [texJob, error] = liveCatchupTexJob(*context, *_liveSnapshot);
  if (error || !texJob) {
    hxc::cerr << "[ZDTypesetController _initiateLiveCatchup]: Error when creating catchup job: "
              << (error ? error->message : hxc::String("no job")) << std::endl;
    if (completion) {
      hxc::runBlockInBackground(completion);
    }
    return;
  }
  uint64_t const revision = _liveSnapshot->revision;
  _lastCatchupRevision = revision;
  // A catch-up starts from no intermediate files of its own: its layer is fresh.
  auto job = _makeZendriTeXJob(TypesetBehaviourAutomatic, texJob, nullptr);
  if (job) {
    job->setWritesIntermediateFilesToDisk(false);
  } else {
    context->cancelJob(texJob->jobId());
    if (completion) {
      hxc::runBlockInBackground(completion);
    }
    return;
  }
  // Its last pass is judged; a pass it owes runs later, as a run of its own.
  job->setDefersSettlingPasses(true);
  _owedLiveSettlingPass.reset();
  _runLiveCatchupJob(job, context, revision, completion);
}

void TypesetController::_runLiveCatchupJob(std::shared_ptr<ZendriTeXTypesetJob> const& job,
                                           std::shared_ptr<hxt::LiveTypesetContext> const& context,
                                           uint64_t revision, Block const& completion) {
  std::weak_ptr<TypesetController> weak = shared_from_this();
  _runTypesetJobInChannelCompletion(job, kLiveCatchup, [weak, context, completion, revision](std::shared_ptr<TypesetJob> const& finished, uint64_t sequence) {
    hxc::runBlockInBackground([weak, finished, context, completion, revision, sequence] {
      auto self = weak.lock();
      if (!self) {
        // The controller has gone: the catch-up ended all the same for whoever waits for it.
        if (completion) {
          completion();
        }
        return;
      }
      std::lock_guard<std::mutex> lock(self->_mutex);
      auto zendriJob = std::dynamic_pointer_cast<ZendriTeXTypesetJob>(finished);
      auto const result = finished->result() ? finished->result()->hxtexResult() : nullptr;
      bool const clean = _ranCleanly(finished, result);
      if (zendriJob && finished->status() == TypesetJobStatusCompleted) {
        self->_fullWriteLayer = zendriJob->writeLayer();
        self->_settleLiveBaseLayer(self->_fullWriteLayer, clean);
      }
      // The catch-up's passes started from no intermediate files: one that met an error (a brace
      // left open that swallows the bibliography, BibTeX failing) leaves pages and states without
      // the references it could not settle, and later live runs would start from those states.
      // While clean references are settled, the live document comes instead from one pass over
      // the whole text that reads them.
      if (result && !clean && zendriJob && self->_liveBaseSettledCleanly && !self->_killed && !self->_aborted) {
        context->cancelJob(zendriJob->texJob()->jobId());
        if (self->_initiateCatchupOverSettledFiles(finished, completion)) {
          self->_unregisterJob(finished);
          return;
        }
      }
      self->_finishLiveCatchup(finished, sequence, *context, revision, completion);
    });
  });
}

void TypesetController::_finishLiveCatchup(std::shared_ptr<TypesetJob> const& finished, uint64_t sequence,
                                           hxt::LiveTypesetContext& context, uint64_t revision,
                                           Block const& completion) {
  _noteLiveSettling(finished);
  _listLiveUnsettledIssue(finished);
  // A settling pass (or another run of text already caught up) gives new pages of the revision
  // the live document holds: merged, they would be taken for the same pages.
  auto const local = std::dynamic_pointer_cast<LocalTypesetJob>(finished);
  bool const recaught = _liveSnapshot && _liveSnapshot->revision == revision &&
                        (_liveSnapshotCaughtUp || (local && local->settlesOnFromAnEarlierRun()));
  std::shared_ptr<hxt::NodeDocument> document;
  if (auto const result = finished->result() ? finished->result()->hxtexResult() : nullptr) {
    // Pages withheld from the viewer were merged into the live document, as a newer revision
    // than the catch-up's: merged with them, the catch-up's pages would lose to them, and the
    // viewer would be handed the unresolved references after all. The viewer has never shown
    // them, so the catch-up's pages start the document afresh.
    if (_liveDocumentHoldsWithheldPages) {
      context.forgetDocument();
      _liveDocumentHoldsWithheldPages = false;
    }
    // Those pages start the document afresh. (Pages of newer text, typed while the run went, are
    // of a later revision: the run then merges, and they stay.)
    if (recaught && result->partial && result->partial->ranToEnd()) {
      context.forgetDocument();
    }
    (void)context.updateFromResult(*result, true);
    document = context.document();
    if (recaught && document) {
      _writtenPdfKey = WrittenPdfKey(); // the project's PDF lags behind the new pages
    }
  } else if (auto zendriJob = std::dynamic_pointer_cast<ZendriTeXTypesetJob>(finished)) {
    context.cancelJob(zendriJob->texJob()->jobId());
  }
  _keepLogParserStates(finished, context);
  _handleFinishedJobCompletion(finished, kLiveCatchup, sequence, nullptr, document);
  _liveTypesetPending = !_aborted;
  if (_liveSnapshot && _liveSnapshot->revision == revision) {
    _liveSnapshotCaughtUp = true;
  }
  if (completion) {
    hxc::runBlockInBackground(completion);
  }
  _unregisterJob(finished);
  // A live run found its files drifted while this catch-up typeset older text.
  if (_liveCatchupWanted && !_aborted) {
    _liveCatchupWanted = false;
    if (_liveSnapshot && _lastCatchupRevision != _liveSnapshot->revision) {
      _initiateLiveCatchup(nullptr);
    }
  }
  _advanceLiveSettling();
}

bool TypesetController::_initiateLiveSettlingPass() {
  if (!_owedLiveSettlingPass || !_liveSnapshot || !_fullWriteLayer || _jobsByChannel.count(kLiveCatchup) > 0) {
    return false;
  }
  auto context = _liveTypesetContext(_currentFormatSpec());
  auto [texJob, error] = liveCatchupTexJob(*context, *_liveSnapshot);
  if (error || !texJob) {
    hxc::cerr << "[ZDTypesetController _initiateLiveSettlingPass]: Error when creating the pass: "
              << (error ? error->message : hxc::String("no job")) << std::endl;
    return false;
  }
  // The whole text again, reading what the pass before wrote.
  auto job = _makeZendriTeXJob(TypesetBehaviourAutomatic, texJob, copiedLayer(*_fullWriteLayer));
  if (!job) {
    context->cancelJob(texJob->jobId());
    return false;
  }
  job->setWritesIntermediateFilesToDisk(false);
  job->settleOnFrom(*_owedLiveSettlingPass);
  _owedLiveSettlingPass.reset();
  uint64_t const revision = _liveSnapshot->revision;
  _lastCatchupRevision = revision;
  _runLiveCatchupJob(job, context, revision, nullptr);
  return true;
}

bool TypesetController::_initiateCatchupOverSettledFiles(std::shared_ptr<TypesetJob> const& failed,
                                                         Block const& completion) {
  if (!_liveSnapshot) {
    return false;
  }
  auto context = _liveTypesetContext(_currentFormatSpec());
  auto [texJob, error] = liveCatchupTexJob(*context, *_liveSnapshot);
  if (error || !texJob) {
    return false;
  }
  if (_pendingLiveBaseLayer) {
    _liveBaseLayer->cloneFrom(*_pendingLiveBaseLayer);
    _pendingLiveBaseLayer.reset();
  }
  // One engine pass (a live run's), from the start, over the settled files.
  auto job = _makeZendriTeXJob(TypesetBehaviourLive, texJob, copiedLayer(*_liveBaseLayer));
  if (!job) {
    context->cancelJob(texJob->jobId());
    return false;
  }
  job->setWritesIntermediateFilesToDisk(false);
  uint64_t const revision = _liveSnapshot->revision;
  _lastCatchupRevision = revision;
  // What the failed run's steps reported (BibTeX's errors above all) is listed with the pass's
  // own issues.
  TypesetLog::Issues stepIssues;
  if (auto log = failed->result() ? failed->result()->log() : nullptr) {
    stepIssues = log->allIssues();
  }
  std::weak_ptr<TypesetController> weak = shared_from_this();
  _runTypesetJobInChannelCompletion(job, kLiveCatchup, [weak, context, completion, revision, stepIssues](std::shared_ptr<TypesetJob> const& finished, uint64_t sequence) {
    hxc::runBlockInBackground([weak, finished, context, completion, revision, stepIssues, sequence] {
      auto self = weak.lock();
      if (!self) {
        if (completion) {
          completion();
        }
        return;
      }
      std::lock_guard<std::mutex> lock(self->_mutex);
      if (auto log = finished->result() ? finished->result()->log() : nullptr) {
        TypesetLog::Issues const own = log->allIssues();
        TypesetLog::Issues added;
        for (auto const& issue : stepIssues) {
          if (issue && std::none_of(own.begin(), own.end(), [&](auto const& listed) { return listed && *listed == *issue; })) {
            added.push_back(issue);
          }
        }
        log->addZendriCreatedTypesetIssues(added);
      }
      self->_finishLiveCatchup(finished, sequence, *context, revision, completion);
    });
  });
  return true;
}

} // namespace zd
