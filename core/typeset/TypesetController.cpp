// The typeset controller: channels, requests, full runs (factory jobs and the built-in engine),
// finished-run handling on the serial result queue, stored hashes and PDF writing.
#include "core/typeset/TypesetController.h"

#include "core/typeset/FileSystemProxy.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <unistd.h>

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
#include "core/settings/IdleMemoryReturn.h"
#include "core/settings/LocalisationManager.h"
#include "core/settings/PowerMonitor.h"
#include "core/settings/SandboxFlag.h"
#include "core/settings/Settings.h"
#include "core/settings/UserPermissionManager.h"
#include "core/texdist/TexliveDistributionManager.h"
#include "core/texdist/TexliveTypesetter.h"
#include "core/typeset/EngineRunMarkers.h"
#include "core/typeset/LivePreviewCachingStatusManager.h"
#include "core/typeset/LocalTypesetJob.h"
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
#include "tex/host/LiveTypesetContext.h"
#include "tex/host/SavedState.h"
#include "tex/host/SourceDate.h"
#include "tex/host/TexJob.h"
#include "tex/host/TexResult.h"
#include "tex/nodes/NodeDocument.h"
#include "tex/output/CGPDFNodeOutput.h"

namespace zd {

namespace {

// The typesetter this system runs local jobs with is set up once, before the first controller
// asks for it: the installed-distribution typesetter outside the sandbox.
void typesetControllerSetUpPlatformTypesetter() {
  static std::once_flag once;
  std::call_once(once, [] { TexliveTypesetter::registerAsPlatformTypesetter(); });
}

// The issue that says why typesetting is held after a crash, and how to go on.
constexpr char kHeldAfterCrashIssue[] =
    "Typesetting is paused: Zendri ended unexpectedly while typesetting this project. Check your last changes "
    "(a very long line, a macro that calls itself, a file that is not text), then resume live typesetting "
    "(the pause button above the pages) or choose Typeset to typeset again";

// What a log says of a run that Abort stopped: its own log, when it got as far as a step, or
// the log shown before it, which stays.
constexpr char kAbortedIssue[] = "Typesetting was aborted.";
constexpr char kAbortedBeforeAStepLine[] =
    "Typesetting was aborted before its first step ended: the log and issues are those of the run before.";

} // namespace

TypesetController::~TypesetController() = default;

std::shared_ptr<hxc::BaseError<>> TypesetController::safeInit(std::shared_ptr<TypesetSettings> const& settings,
                                                             std::shared_ptr<TypesetControllerDelegate> const& delegate,
                                                             TypesetControllerEnvironment environment) {
  auto self = shared_from_this(); // a controller not owned by a shared pointer cannot start
  (void)self;
  typesetControllerSetUpPlatformTypesetter();
  _killed = false;
  _liveTypesetPaused = false;
  _writtenPdfKey = WrittenPdfKey();
  _settings = settings;
  _delegateRef = delegate;
  _environment = std::move(environment);
  if (!_environment.jobFactory) {
    _environment.jobFactory = TypesetJob::jobForWorkspaceFileSetAndConfiguration;
  }
  if (!_environment.bundleFileProvider) {
    _environment.bundleFileProvider = []() -> std::shared_ptr<hxt::FileSystemProxyProvider> {
      auto manager = BundleManager::sharedManager();
      if (!manager) {
        return nullptr;
      }
      return manager->fileProvider();
    };
  }
  if (!_environment.bundleManagerChanges && !_environment.bundleManagerBusy) {
    if (auto manager = BundleManager::sharedManager()) {
      _environment.bundleManagerChanges = manager->bundleManagerChangeObservable();
      std::weak_ptr<BundleManager> weakManager = manager;
      _environment.bundleManagerBusy = [weakManager] {
        auto held = weakManager.lock();
        return held && held->currentState().status() != BundleManagerState::Status::UpToDate;
      };
    }
  }
  if (!_environment.runMarkers) {
    _environment.runMarkers = EngineRunMarkers::shared();
  }
  if (!_environment.texliveAvailable) {
    _environment.texliveAvailable = [] {
      return TexliveDistributionManager::defaultManager()->activeDistribution() != nullptr;
    };
  }
  _fullWriteLayer = std::make_shared<hxt::ReadWriteFileSystemProxy>();
  _liveBaseLayer = std::make_shared<hxt::ReadWriteFileSystemProxy>();
  for (auto const& layer : {_fullWriteLayer, _liveBaseLayer}) {
    if (auto error = layer->safeInit()) {
      return error;
    }
  }
  _resultQueue = hxc::QueueManager::createQueue();
  if (!_resultQueue) {
    return hxc::makeError("TypesetController::safeInit: no result queue");
  }
  _autosensor = std::make_shared<TypesetConfigAutosensor>();
  _autosensor->safeInit();
  _autosensor->setTexliveAvailableLocally(Typesetter::platformTypesetter()->typesetterSupportsTexlive());
  _autosensor->setSettings(settings);
  std::weak_ptr<TypesetController> weak = shared_from_this();
  _cachingStatusManager = std::make_shared<LivePreviewCachingStatusManager>();
  _cachingStatusManager->safeInit([weak](bool status) {
    if (auto controller = weak.lock()) {
      controller->updateLiveCachingStatus(status);
    }
  });
  if (_environment.bundleManagerChanges) {
    _bundleObserverToken = _environment.bundleManagerChanges->addObserverBlock([weak] {
      if (auto controller = weak.lock()) {
        controller->bundleManagerStatusChange();
      }
    });
  }
  _settingsObserverToken = Settings::sharedSettings()->observable()->addObserverBlock([weak] {
    if (auto controller = weak.lock()) {
      std::lock_guard<std::mutex> lock(controller->_mutex);
      controller->_settingsDidChange();
    }
  });
  _settingsDidChange();
  _pdfWriteTimer = std::make_shared<ExpiryTimer>();
  _pdfWriteTimer->safeInit([weak] {
    if (auto controller = weak.lock()) {
      controller->writePDFAndCall(nullptr);
    }
  });
  _pdfWriteTimer->setDelay(120.0);
  // The live PDF waits for a pause in live typesetting, in every build mode.
  _pdfWriteTimer->setImmediateInTestBuildMode(false);
  return nullptr;
}

void TypesetController::_settingsDidChange() {
  auto settings = Settings::sharedSettings();
  bool changed = false;
  hxc::String const texinputs = settings->texinputsPath();
  hxc::String const bibinputs = settings->bibinputsPath();
  if (!_texinputsPath || !(*_texinputsPath == texinputs)) {
    changed = _texinputsPath.has_value();
    _texinputsPath = texinputs;
  }
  if (!_bibinputsPath || !(*_bibinputsPath == bibinputs)) {
    changed = changed || _bibinputsPath.has_value();
    _bibinputsPath = bibinputs;
  }
  if (changed) {
    _toolboxes.clear();
    _cacheResetTokens.clear();
    _liveContexts.clear();
    _initiateLiveTypeset();
  }
}

void TypesetController::_updateVirtualLatexTranslation(std::shared_ptr<hxt::ReadWriteFileSystemProxy> const& layer) {
  auto delegate = _delegate();
  if (!delegate || !layer || _config.typesetFileName.length() == 0) {
    return;
  }
  hxc::String const translation = delegate->latexEquivalent();
  if (translation.length() > 0) {
    layer->addTextFile(translation, _config.typesetFileName);
  }
}

void TypesetController::fileDidChangeTypeFromLine(hxc::String const& fileName, int32_t includeType, uint64_t line) {
  std::lock_guard<std::mutex> lock(_mutex);
  hxc::String const path = _liveFilePath(fileName);
  for (auto const& [spec, context] : _liveContexts) {
    context->didEdit(line, path);
  }
  if (includeType == 1 && _config.typesetConfig &&
      _config.typesetConfig->params()->behaviour() == TypesetBehaviourLive) {
    _initiateLiveCatchup(nullptr);
  }
}

void TypesetController::updateLiveCachingStatus(bool caching) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_liveCachingStatus != caching) {
    _liveCachingStatus = caching;
    _updateDisplayedTypesetState();
  }
}

void TypesetController::bundleManagerStatusChange() {
  std::lock_guard<std::mutex> lock(_mutex);
  _updateDisplayedTypesetState();
  if (!_config.typesetConfig || _config.typesetConfig->params()->behaviour() != TypesetBehaviourLive) {
    return;
  }
  std::weak_ptr<TypesetController> weak = shared_from_this();
  hxc::runBlockInBackground([weak] {
    auto self = weak.lock();
    if (!self) {
      return;
    }
    self->queueBlockUntilTypesetterIdle([weak] {
      // Called with the controller's mutex held (idle at once) or without it (released later):
      // the work goes to a queue of its own and takes the mutex there.
      hxc::runBlockInBackground([weak] {
        auto controller = weak.lock();
        if (!controller) {
          return;
        }
        std::lock_guard<std::mutex> lock(controller->_mutex);
        if (!controller->_config.typesetConfig) {
          return;
        }
        controller->_liveTypesetContext(controller->_currentFormatSpec())->environmentChanged();
        controller->_initiateLiveTypeset();
      });
    });
  });
}

void TypesetController::callWithIntermediateFiles(std::function<void(std::shared_ptr<hxt::ReadWriteFileSystemProxy>)> block) {
  std::lock_guard<std::mutex> lock(_mutex);
  bool incomplete = false;
  if (_config.typesetConfig && _config.typesetConfig->params()->behaviour() == TypesetBehaviourLive) {
    auto found = _liveContexts.find(_currentFormatSpec());
    incomplete = found != _liveContexts.end() && !found->second->completeDocument();
  }
  if (!incomplete || !_liveSnapshot) {
    block(_fullWriteLayer->createClone());
    return;
  }
  std::weak_ptr<TypesetController> weak = shared_from_this();
  _initiateLiveCatchup([weak, block] {
    auto self = weak.lock();
    if (!self) {
      return;
    }
    std::shared_ptr<hxt::ReadWriteFileSystemProxy> copy;
    {
      std::lock_guard<std::mutex> lock(self->_mutex);
      copy = self->_fullWriteLayer->createClone();
    }
    self->_dispatchToApplication([block, copy] { block(copy); });
  });
}

void TypesetController::cleanIntermediateFiles(Block const& block) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_lastFullJob) {
    _lastFullJob->cleanupIntermediateFiles();
  }
  auto fileSet = _config.fileSet;
  _dispatchToApplication([fileSet, block] {
    if (fileSet && fileSet->workspace()) {
      fileSet->workspace()->updateFileHashes({});
    }
    if (block) {
      block();
    }
  });
}

void TypesetController::_dispatchToApplication(std::function<void()> block) const {
  if (_environment.dispatchToApplication) {
    _environment.dispatchToApplication(std::move(block));
  } else {
    hxc::QueueManager::applicationQueue()->dispatch(std::move(block));
  }
}

void TypesetController::setConfiguration(TypesetControllerConfig const& config) {
  std::lock_guard<std::mutex> lock(_mutex);
  bool const projectChanged = !(_config.workspaceFolder == config.workspaceFolder) ||
                              _config.openedFromCloudOrURL != config.openedFromCloudOrURL;
  _config = config;
  _holdIfCrashedBefore();
  if (!_environment.toolboxFactory && !_toolboxes.empty() && !(_rootFolder() == _toolboxFolder)) {
    // The default engine objects read the root file's folder as the engine's own: another folder
    // needs new ones.
    _toolboxes.clear();
    _cacheResetTokens.clear();
    _liveContexts.clear();
  }
  if (projectChanged && _autosensor) {
    // The sensed configuration asks this project's consent for the code it brings.
    _autosensor->setConsent(_environment.consentStore, config.workspaceFolder, config.openedFromCloudOrURL);
  }
}

hxc::String TypesetController::_runMarkerKey() const {
  auto root = _config.fileSet ? _config.fileSet->rootDocumentCommon() : nullptr;
  return root && !_suppressPdfWrite() ? root->typesetPath() : hxc::String();
}

void TypesetController::_holdIfCrashedBefore() {
  hxc::String const key = _runMarkerKey();
  if (key.length() == 0 || (_crashCheckedKey && *_crashCheckedKey == key)) {
    return;
  }
  _crashCheckedKey = key;
  if (!_environment.runMarkers || !_environment.runMarkers->crashedDuringRun(key)) {
    return;
  }
  _heldAfterCrash = true;
  _liveTypesetPaused = true;
  hxc::cerr << "TypesetController: typesetting of " << key << " is held: the program ended during its last run"
            << std::endl;
  if (auto delegate = _delegate()) {
    auto log = std::make_shared<TypesetLog>();
    log->safeInit();
    log->addManagerLog(hxc::String(kHeldAfterCrashIssue) + "\n");
    log->addZendriCreatedTypesetIssues(
        {ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, kHeldAfterCrashIssue, -1, -1, key)});
    _noteShownLog(log);
    _dispatchToApplication([delegate, log] { delegate->pushLogToDisplay(log, hxc::String()); });
  }
  _updateDisplayedTypesetState();
}

void TypesetController::_releaseCrashHold() {
  if (!_heldAfterCrash) {
    return;
  }
  _heldAfterCrash = false;
  if (_environment.runMarkers) {
    _environment.runMarkers->forgetCrash(_runMarkerKey());
  }
  _updateDisplayedTypesetState();
}

void TypesetController::setLivePdfWriteDelay(double seconds) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_pdfWriteTimer) {
    _pdfWriteTimer->setDelay(seconds);
  }
}

void TypesetController::setAutotypesetPauseSeconds(double seconds) {
  std::lock_guard<std::mutex> lock(_mutex);
  _autotypesetPauseSeconds = seconds;
}

void TypesetController::setFullRunStallStepLimit(uint64_t steps) {
  std::lock_guard<std::mutex> lock(_mutex);
  _fullRunStallStepLimit = steps;
}

int64_t TypesetController::writtenPdfKey() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _writtenPdfKey.value;
}

TypesetController::WrittenPdfKey TypesetController::writtenPdfSource() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _writtenPdfKey;
}

std::shared_ptr<hxt::ReadWriteFileSystemProxy> TypesetController::fullWriteLayer() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _fullWriteLayer;
}

std::shared_ptr<TypesetJob> TypesetController::jobInChannel(ETypesetChannel channel) {
  std::lock_guard<std::mutex> lock(_mutex);
  auto found = _jobsByChannel.find(channel);
  return found == _jobsByChannel.end() ? nullptr : found->second;
}

bool TypesetController::typesetInProgress() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _jobsByChannel.count(kFullTypeset) > 0;
}

bool TypesetController::runUnderway() {
  std::lock_guard<std::mutex> lock(_mutex);
  return !_jobsByChannel.empty();
}

// Every run, not only a full one: the run that starts as a project opens is a live run and a
// catch-up, and a document that loops holds the engine (and the processor) in them as much as
// in a full run.
void TypesetController::abortTypesetting() {
  std::vector<std::shared_ptr<TypesetJob>> jobs;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    for (auto const& [channel, job] : _jobsByChannel) {
      if (job) {
        jobs.push_back(job);
      }
    }
    if (!jobs.empty()) {
      _aborted = true;
      _abortedRevision = _liveSnapshot ? std::optional<uint64_t>(_liveSnapshot->revision) : std::nullopt;
      _liveTypesetPending = false;
      _answerWaitingLiveRequests(); // the pending run is dropped
      _liveCatchupWanted = false;
      _owedLiveSettlingPass.reset();
    }
  }
  for (auto const& job : jobs) {
    job->cancel(); // outside the lock: a stuck step is waited for up to its deadline
  }
}

void TypesetController::killAndCall(Block const& block) {
  std::vector<std::shared_ptr<TypesetJob>> jobs;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _killed = true;
    _lastFullJob.reset();
    for (auto const& [channel, job] : _jobsByChannel) {
      jobs.push_back(job);
    }
    if (block) {
      if (_typesetterIdle()) {
        _dispatchToApplication(block);
      } else {
        _blocksAwaitingIdle.push_back(block);
      }
    }
  }
  for (auto const& job : jobs) {
    job->cancel();
  }
}

void TypesetController::queueBlockUntilTypesetterIdle(Block block) {
  std::unique_lock<std::mutex> lock(_mutex);
  if (!_typesetterIdle()) {
    _blocksAwaitingIdle.push_back(std::move(block));
    return;
  }
  // Called at once on this thread, without the mutex: the block may call the controller back.
  lock.unlock();
  if (block) {
    block();
  }
}

void TypesetController::queueBlockPostChannelCompletion(Block block, ETypesetChannel channel) {
  std::unique_lock<std::mutex> lock(_mutex);
  if (_jobsByChannel.count(channel) > 0) {
    _blocksAwaitingChannel[channel].push_back(std::move(block));
    return;
  }
  lock.unlock();
  if (block) {
    block();
  }
}

void TypesetController::setPauseLiveTypeset(bool paused) {
  std::lock_guard<std::mutex> lock(_mutex);
  bool const resumed = _liveTypesetPaused && !paused;
  _liveTypesetPaused = paused;
  if (resumed) {
    _aborted = false;
    _releaseCrashHold();
  }
  _updateDisplayedTypesetState();
  if (resumed) {
    _initiateLiveTypeset();
    _advanceLiveSettling();
  }
}

WorkspaceDisplayTypesetState TypesetController::currentDisplayedTypesetState() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _currentDisplayedTypesetState();
}

void TypesetController::_registerJobInChannel(std::shared_ptr<TypesetJob> const& job, ETypesetChannel channel) {
  _jobsByChannel[channel] = job;
  IdleMemoryReturn::shared().noteActivity();
}

void TypesetController::_unregisterJob(std::shared_ptr<TypesetJob> const& job) {
  // What the run made and dropped is free from now: the quiet time to give it back starts here.
  IdleMemoryReturn::shared().noteActivity();
  std::list<Block> released;
  // A job in no channel (one that reported its end twice) takes no other job's place away.
  if (auto const channel = _channelForJob(job)) {
    _jobsByChannel.erase(*channel);
    if (*channel == kFullTypeset && !_killed) {
      _lastFullJob = job;
    }
    auto waiting = _blocksAwaitingChannel.find(*channel);
    if (waiting != _blocksAwaitingChannel.end()) {
      released.splice(released.end(), waiting->second);
      _blocksAwaitingChannel.erase(waiting);
    }
  }
  // A live run waiting for this one starts first: until it has ended the typesetter is not
  // idle, and a block waiting for that (a settings change that starts live typesetting afresh,
  // a test waiting for the pages) would otherwise run while the latest text is being typeset.
  if (_liveTypesetPending) {
    _initiateLiveTypeset();
  }
  if (_typesetterIdle()) {
    released.splice(released.end(), _blocksAwaitingIdle);
  }
  if (!released.empty()) {
    // Released together, in order, on one fresh background queue.
    hxc::runBlockInBackground([released = std::move(released)] {
      for (auto const& block : released) {
        block();
      }
    });
  }
  _updateDisplayedTypesetState();
}

std::optional<ETypesetChannel> TypesetController::_channelForJob(std::shared_ptr<TypesetJob> const& job) const {
  for (auto const& [channel, held] : _jobsByChannel) {
    if (held == job) {
      return channel;
    }
  }
  hxc::cerr << "_channelForJob: job not found" << std::endl;
  return std::nullopt;
}

bool TypesetController::_typesetterIdle() const { return _jobsByChannel.empty(); }

WorkspaceDisplayTypesetState TypesetController::_currentDisplayedTypesetState() {
  WorkspaceDisplayTypesetState state;
  // Only a full run that has started animates the controls, an automatic one only when the user
  // wants that; live runs and their catch-ups show through the caching indicator instead.
  if (auto found = _jobsByChannel.find(kFullTypeset); found != _jobsByChannel.end() && found->second &&
                                                       found->second->status() == TypesetJobStatusStarted) {
    state.typesetting = found->second->typesetBehaviour() != TypesetBehaviourAutomatic ||
                        Settings::sharedSettings()->animateTypesetControlsWhileAutoTypesetting();
  }
  state.livePaused = _liveTypesetPaused;
  state.heldAfterCrash = _heldAfterCrash;
  state.pagesStale = _pagesStale;
  state.lastRunAborted = _lastPushedLogSaysAborted;
  state.liveCaching = _liveCachingStatus || _jobsByChannel.count(kLiveCatchup) > 0;
  state.bundleManagerUpdating = _environment.bundleManagerBusy && _environment.bundleManagerBusy();
  // The file on disk lags behind the live document: before the first live run it holds nothing
  // of it yet, and while the live document is incomplete a catch-up must come first.
  state.pdfDirty = _currentSaveState() != 0;
  return state;
}

void TypesetController::_updateDisplayedTypesetState() {
  auto delegate = _delegate();
  if (!delegate) {
    return;
  }
  WorkspaceDisplayTypesetState const state = _currentDisplayedTypesetState();
  // Shown when the display gets to it; nothing here waits for its answer.
  _dispatchToApplication([delegate, state] { delegate->setDisplayedTypesettingState(state, [] {}); });
}

void TypesetController::fireAutotypesetIfAppropriate() {
  std::unique_lock<std::mutex> lock(_mutex);
  if (!_config.typesetConfig || _config.typesetConfig->params()->behaviour() != TypesetBehaviourAutomatic ||
      _liveTypesetPaused || _jobsByChannel.count(kFullTypeset) > 0) {
    return;
  }
  double const now = hxc::currentTimestampf();
  double const last = _lastJobStartTimes[kFullTypeset];
  // The editor's editing pause: longer in power-save mode, as the editor waits longer too.
  double const pause =
      _autotypesetPauseSeconds >= 0 ? _autotypesetPauseSeconds : EditorController::editingHappenedPauseTime();
  if (last > 1.0 && now - last <= pause) {
    return;
  }
  lock.unlock();
  initiateTypesetCompletion(TypesetBehaviourAutomatic, nullptr);
}

void TypesetController::_noteWhetherRootHasText() {
  auto delegate = _delegate();
  bool const has = !delegate || delegate->rootHasTextToTypeset();
  bool const typesettable = !delegate || delegate->rootIsTypesettable();
  std::lock_guard<std::mutex> lock(_mutex);
  _rootHasText = has;
  _rootTypesettable = typesettable;
}

void TypesetController::_showNothingToTypeset(Completion const& completion) {
  auto log = std::make_shared<TypesetLog>();
  log->safeInit();
  log->setFinishedAt(hxc::currentTimestampf());
  _noteShownLog(log);
  if (_pagesStale) {
    _pagesStale = false;
    _updateDisplayedTypesetState();
  }
  if (auto delegate = _delegate()) {
    _dispatchToApplication([delegate, log] { delegate->pushLogToDisplay(log, hxc::String()); });
  }
  if (completion) {
    _dispatchToApplication([completion] { completion(nullptr); });
  }
}

void TypesetController::initiateTypesetCompletion(TypesetBehaviour behaviour, Completion completion) {
  _initiateTypeset(behaviour, std::move(completion), true);
}

void TypesetController::_initiateTypeset(TypesetBehaviour behaviour, Completion completion, bool askFirst) {
  _noteWhetherRootHasText();
  std::shared_ptr<TypesetControllerDelegate> delegate;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_config.typesetConfig) {
      if (completion) {
        _dispatchToApplication([completion] { completion(nullptr); });
      }
      return;
    }
    if (behaviour == TypesetBehaviourLive) {
      // A live request saves nothing: it typesets the newest snapshot of the open documents.
      _initiateLiveTypeset(completion);
      return;
    }
    if (behaviour == TypesetBehaviourManual) {
      // The user's own request: a hold after a crash has done its work.
      _aborted = false;
      if (_heldAfterCrash) {
        _releaseCrashHold();
        _liveTypesetPaused = false;
        _updateDisplayedTypesetState();
      }
    }
    delegate = _delegate();
  }
  if (!delegate) {
    return;
  }
  std::weak_ptr<TypesetController> weak = shared_from_this();
  if (behaviour == TypesetBehaviourManual && askFirst &&
      delegate->userAskedForTypeset([weak, completion] {
        if (auto self = weak.lock()) {
          self->_initiateTypeset(TypesetBehaviourManual, completion, false);
        }
      })) {
    return; // the typeset waits for the user's answer
  }
  delegate->saveIfPossibleAndCall([weak, behaviour, completion] {
    if (auto self = weak.lock()) {
      std::lock_guard<std::mutex> lock(self->_mutex);
      self->_initiateTypesetAfterSave(behaviour, completion);
    }
  });
}

std::shared_ptr<TypesetConfig> TypesetController::_runConfiguration(TypesetBehaviour behaviour, hxc::String* withheld,
                                                                  hxc::String* scriptHash) {
  auto config = std::make_shared<TypesetConfig>();
  bool const autosense = _settings ? _settings->autosenseRequirementsOn() : true;
  if (auto error = config->init(_config.typesetConfig->params(), autosense, _config.typesetConfig->smartTypesetOn())) {
    hxc::cerr << "TypesetController: cannot copy the configuration: " << error->message << std::endl;
    return nullptr;
  }
  auto params = config->params();
  params->setBehaviour(behaviour);
  hxc::String const project = _config.workspaceFolder;
  auto const& store = _environment.consentStore;
  if (params->buildScript() == TypesetParams::localBuildScriptReservedName()) {
    hxc::String script;
    if (_config.fileSet && _config.fileSet->rootDocumentCommon()) {
      script = _config.fileSet->rootDocumentCommon()->typesetPath().stringByDeletingPathExtension()
                   .stringByAppendingPathExtension("zdbuild");
    }
    *scriptHash = store ? store->consentedBuildScriptHash(project, script, _config.openedFromCloudOrURL) : hxc::String();
    if (scriptHash->length() == 0) {
      params->setBuildScript(hxc::String());
      *withheld = *withheld + (TypesetConfigAutosensor::kBuildScriptWithheldWarning);
    }
  }
  if (params->shellEscape() &&
      !TypesetConfigAutosensor::shellEscapeAllowed(store.get(), project, _config.openedFromCloudOrURL)) {
    params->setShellEscape(false);
    if (withheld->length() > 0) {
      *withheld = *withheld + ("\n");
    }
    *withheld = *withheld + (TypesetConfigAutosensor::kShellEscapeWithheldWarning);
  }
  return config;
}

void TypesetController::_initiateTypesetAfterSave(TypesetBehaviour behaviour, Completion const& completion) {
  if (!_config.typesetConfig) {
    if (completion) {
      _dispatchToApplication([completion] { completion(nullptr); });
    }
    return;
  }
  TypesetEngine const engine = _config.typesetConfig->params()->typesetEngine();
  bool const builtIn = typesetEngineIsZendriTeXFamily(engine);
  bool const cloud = _config.typesetConfig->params()->location() == TypesetLocationCloud;
  if (behaviour == TypesetBehaviourManual && !builtIn && !cloud && !_environment.texliveAvailable()) {
    if (auto delegate = _delegate()) {
      _dispatchToApplication([delegate] { delegate->warnNoTexLive(); });
    }
    if (completion) {
      _dispatchToApplication([completion] { completion(nullptr); });
    }
    return;
  }
  if (_jobsByChannel.count(kFullTypeset) > 0 || _killed) {
    return; // dropped: a full run is underway, or the controller is stopping
  }
  if (!_rootTypesettable) {
    if (completion) {
      _dispatchToApplication([completion] { completion(nullptr); });
    }
    return;
  }
  if (!_rootHasText) {
    _showNothingToTypeset(completion);
    return;
  }
  if (builtIn && !cloud) {
    _initiateZendriTeXRun(kFullTypeset, behaviour, completion);
    return;
  }
  if (!builtIn) {
    // The distribution's programs read the disk: a Markdown or plain-text root's translation is
    // written beside it first (our engine reads it from memory).
    auto root = _config.fileSet ? _config.fileSet->rootDocumentCommon() : nullptr;
    if (root && !root->createTexTranslation()) {
      hxc::cerr << "latex translation failed" << std::endl;
      return;
    }
  }
  hxc::String withheld;
  hxc::String scriptHash;
  auto config = _runConfiguration(behaviour, &withheld, &scriptHash);
  if (!config) {
    return;
  }
  auto job = _environment.jobFactory(_config.fileSet, config);
  if (!job) {
    hxc::cerr << "[ZDTypesetController initiateTypeset:] typeset job nil" << std::endl;
    return;
  }
  if (auto local = std::dynamic_pointer_cast<LocalTypesetJob>(job)) {
    local->setConsentedBuildScriptHash(scriptHash);
    auto const& store = _environment.consentStore;
    local->setUnconfinedRunsAllowed(store && store->hasUnconfinedRunConsent(_config.workspaceFolder,
                                                                            _config.openedFromCloudOrURL));
  }
  for (hxc::String const& warning : _autosensor ? _autosensor->withheldCodeWarnings() : std::vector<hxc::String>{}) {
    withheld = withheld + (withheld.length() > 0 ? hxc::String("\n") + warning : warning);
  }
  if (withheld.length() > 0 && job->result()) {
    job->result()->log()->addManagerLog(withheld + "\n");
  }
  std::weak_ptr<TypesetController> weak = shared_from_this();
  _runTypesetJobInChannelCompletion(job, kFullTypeset, [weak, completion, withheld](std::shared_ptr<TypesetJob> const& finished, uint64_t sequence) {
    hxc::runBlockInBackground([weak, finished, completion, sequence, withheld] {
      auto self = weak.lock();
      if (!self) {
        return;
      }
      if (withheld.length() > 0 && finished->result()) {
        finished->result()->log()->addZendriCreatedTypesetIssues(
            {ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kWarning, withheld, -1, -1, hxc::String())});
      }
      self->_askToRunUnconfinedAfter(finished);
      std::lock_guard<std::mutex> lock(self->_mutex);
      self->_handleFinishedJobCompletion(finished, kFullTypeset, sequence, completion);
      self->_unregisterJob(finished);
    });
  });
}

void TypesetController::_askToRunUnconfinedAfter(std::shared_ptr<TypesetJob> const& finished) {
  auto const local = std::dynamic_pointer_cast<LocalTypesetJob>(finished);
  hxc::String const reason = local ? local->sandboxRefusal() : hxc::String();
  auto const delegate = reason.length() > 0 ? _delegate() : nullptr;
  if (delegate) {
    _dispatchToApplication([delegate, reason] { delegate->askToRunUnconfined(reason); });
  }
}

FormatSpec TypesetController::specFromFormatEngine(TypesetFormat format, TypesetEngine engine) {
  FormatSpec spec;
  switch (format) {
  case TypesetFormatAutoSense:
    hxc::cerr << "[ZDTypesetController _specFromFormat]: zendritex cannot handle autosense" << std::endl;
    spec.documentFormat = 1;
    break;
  case TypesetFormatLatex: spec.documentFormat = 1; break;
  case TypesetFormatPlainTex: spec.documentFormat = 0; break;
  case TypesetFormatContext:
    hxc::cerr << "[ZDTypesetController _specFromFormat]: zendritex cannot handle context" << std::endl;
    spec.documentFormat = 1;
    break;
  default: spec.documentFormat = 0; break;
  }
  spec.unicodeMode = engine == TypesetEngineZendriTeXUnicode;
  return spec;
}

bool TypesetController::_suppressPdfWrite() const {
  auto workspace = _config.fileSet ? _config.fileSet->workspace() : nullptr;
  return !workspace || workspace->unsavedWorkspace();
}

hxc::String TypesetController::_rootFolder() const {
  auto root = _config.fileSet ? _config.fileSet->rootDocumentCommon() : nullptr;
  hxc::String const path = root ? root->typesetPath() : hxc::String();
  return path.length() > 0 ? path.stringByDeletingLastPathComponent() : hxc::String();
}

std::pair<std::shared_ptr<ZendriTeXToolbox>, std::shared_ptr<hxc::BaseError<>>> TypesetController::_makeDefaultToolbox(
    TypesetterSpec const& spec) {
  if (!_distributionFiles) {
    _distributionFiles = std::make_shared<LocalDistributionFiles>();
  }
  auto settings = Settings::sharedSettings();
  ZendriTeXEngineInputs inputs;
  inputs.projectFolder = _rootFolder();
  inputs.texinputsPath = _texinputsPath.value_or(settings->texinputsPath());
  inputs.bibinputsPath = _bibinputsPath.value_or(settings->bibinputsPath());
  inputs.desktop = isDesktop();
  if (auto manager = FileSystemManager::globalManager()) {
    if (!inputs.desktop) {
      inputs.customTexFolder = std::get<1>(manager->customTexIncludeDirectory());
    }
    inputs.customBibtexFolder = std::get<1>(manager->customBibtexIncludeDirectory());
  }
  inputs.bundleFiles = _environment.bundleFileProvider ? _environment.bundleFileProvider() : nullptr;
  inputs.distribution = _distributionFiles;
  inputs.workspaceFiles = _environment.workspaceFiles;
  // In the sandbox the engine reaches the disk through the program's file systems, which open
  // each granted path for access (and find a path outside the sandbox in its grant).
  if (_environment.sandboxed ? _environment.sandboxed() : macOSSandboxEnabled()) {
    inputs.diskFiles = std::make_shared<FileSystemProxy>();
  }
  _toolboxFolder = inputs.projectFolder;
  return ZendriTeXEngineSetup::makeToolbox(spec, inputs);
}

std::shared_ptr<ZendriTeXToolbox> TypesetController::_toolboxForSpec(TypesetterSpec const& spec) {
  auto found = _toolboxes.find(spec);
  if (found != _toolboxes.end()) {
    return found->second;
  }
  auto [toolbox, error] = _environment.toolboxFactory ? _environment.toolboxFactory(spec) : _makeDefaultToolbox(spec);
  if (error || !toolbox) {
    // A missing or unreadable format file, search paths that cannot be made: an error of this
    // request, never the end of the process; nothing is cached, so the next run tries again.
    _toolboxProblem = error ? error->message : hxc::String("no toolbox");
    hxc::cerr << "TypesetController: the built-in engine could not be made: " << _toolboxProblem << std::endl;
    return nullptr;
  }
  _toolboxes[spec] = toolbox;
  _observeCacheResetsOfToolbox(toolbox);
  return toolbox;
}

void TypesetController::_observeCacheResetsOfToolbox(std::shared_ptr<ZendriTeXToolbox> const& toolbox) {
  auto searchPaths = toolbox->fileAccessSet ? toolbox->fileAccessSet->searchPaths() : nullptr;
  auto proxy = searchPaths ? searchPaths->fsProxy() : nullptr;
  auto resets = proxy ? proxy->cacheResetObservable() : nullptr;
  if (!resets) {
    return;
  }
  std::weak_ptr<TypesetController> weak = shared_from_this();
  _cacheResetTokens.push_back(resets->addObserverBlock([weak] {
    // Fired on the thread that reset the cache, which may hold locks of its own: the work only
    // starts from a background queue, and waits there for the typesetter to be idle.
    hxc::runBlockInBackground([weak] {
      auto controller = weak.lock();
      if (!controller) {
        return;
      }
      controller->queueBlockUntilTypesetterIdle([weak] {
        // Called with the controller's mutex held (idle at once) or without it (released later).
        hxc::runBlockInBackground([weak] {
          if (auto held = weak.lock()) {
            held->_cacheResetDidHappen();
          }
        });
      });
    });
  }));
}

void TypesetController::_cacheResetDidHappen() {
  std::lock_guard<std::mutex> lock(_mutex);
  _liveContexts.clear();
  _initiateLiveTypeset();
}

void TypesetController::_offerMissingBundles(std::shared_ptr<TypesetJob> const& job) {
  auto log = job->result() ? job->result()->log() : nullptr;
  if (!log) {
    return;
  }
  std::set<hxc::String> const identifiers = log->requiredBundleIds();
  if (identifiers.empty()) {
    return;
  }
  auto choices = _environment.bundleChoices ? _environment.bundleChoices : BundleManager::sharedChoices();
  if (!choices) {
    return;
  }
  std::vector<std::shared_ptr<BundleListBundle>> offered;
  for (hxc::String const& identifier : identifiers) {
    auto bundle = _environment.bundleById ? _environment.bundleById(identifier)
                                          : BundleManager::sharedBundleList().bundleById(identifier);
    if (bundle && !choices->bundleIsSelected(bundle)) {
      offered.push_back(bundle);
    }
  }
  if (offered.empty()) {
    return;
  }
  auto permissions =
      _environment.permissionManager ? _environment.permissionManager : UserPermissionManager::globalManager();
  permissions->presentUserWithPolicyDecision(UserPermissionPolicyBundleDownload, [choices, offered](EZDPolicyState answer) {
    if (answer != PolicyStateAllowed) {
      return;
    }
    for (auto const& bundle : offered) {
      choices->selectBundle(bundle);
    }
  });
}

std::shared_ptr<ZendriTeXTypesetJob> TypesetController::_makeZendriTeXJob(
    TypesetBehaviour behaviour, std::shared_ptr<hxt::TexJob> const& texJob,
    std::shared_ptr<hxt::ReadWriteFileSystemProxy> const& seed) {
  hxc::String withheld;
  hxc::String scriptHash; // our engine runs no build script
  auto config = _runConfiguration(behaviour, &withheld, &scriptHash);
  if (!config) {
    hxc::cerr << "_initiateHXTexJobInChannelUpdateAuxBehaviourCompletion failed" << std::endl;
    return nullptr;
  }
  // The built-in engine's full runs write their intermediate files where the project's "Hide
  // intermediate files" puts them (the hidden folder, or beside the root); its runs read them
  // from memory, so the place is the user's alone. Its bibliography and index steps are ours.
  bool const hidden = behaviour != TypesetBehaviourLive && _settings && _settings->params()->hiddenDirectory();
  config->params()->groupChanges([&] {
    config->params()->setHiddenDirectory(hidden);
    config->params()->setBibliographyEngine(BibliographyEngineZendriTeX);
    config->params()->setIndexingEngine(IndexingEngineZendriTeX);
  });
  if (_environment.snapshotWorkspaceFiles) {
    // The engine reads the open documents' text as it is now; a text it cannot be given stops
    // the run rather than letting the engine read the file on disk behind the user's back.
    auto const refused = _environment.snapshotWorkspaceFiles();
    if (!refused.empty()) {
      if (auto delegate = _delegate()) {
        auto log = std::make_shared<TypesetLog>();
        log->safeInit();
        std::vector<std::shared_ptr<ZendriTypesetIssue>> issues;
        for (auto const& [path, reason] : refused) {
          log->addManagerLog(path + ": " + reason + "\n");
          issues.push_back(ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, reason, -1, -1, path));
        }
        log->addZendriCreatedTypesetIssues(issues);
        _noteShownLog(log);
        _dispatchToApplication([delegate, log] { delegate->pushLogToDisplay(log, hxc::String()); });
      }
      return nullptr;
    }
  }
  auto toolbox = _toolboxForSpec(TypesetterSpec{behaviour == TypesetBehaviourLive, _currentFormatSpec()});
  if (!toolbox) {
    // The user hears of it as a typeset issue in the log display.
    if (auto delegate = _delegate()) {
      auto log = std::make_shared<TypesetLog>();
      log->safeInit();
      hxc::String const text = hxc::String("The built-in engine could not start: ") + _toolboxProblem;
      log->addManagerLog(text + "\n");
      log->addZendriCreatedTypesetIssues(
          {ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, text, -1, -1, hxc::String())});
      _noteShownLog(log);
      _dispatchToApplication([delegate, log] { delegate->pushLogToDisplay(log, hxc::String()); });
    }
    return nullptr;
  }
  auto job = std::make_shared<ZendriTeXTypesetJob>();
  if (auto error = job->safeInit(_config.fileSet, config, toolbox, texJob, seed)) {
    hxc::cerr << "[ZDTypesetController initiateTypeset:] Error creating non-live typeset job: " << error->message << std::endl;
    return nullptr;
  }
  if (behaviour == TypesetBehaviourLive && texJob->startingState()) {
    // The run's transcript goes on from the saved state: its reading goes on from the log
    // parser's state there, so an issue names the file open at that point.
    if (auto found = _logParserStates.find(texJob->startingState()->stateId()); found != _logParserStates.end()) {
      job->setLogParserState(found->second);
    }
  }
  if (withheld.length() > 0) {
    job->result()->log()->addManagerLog(withheld + "\n");
  }
  if (_environment.reverseLookupPath.length() > 0) {
    job->setReverseLookupPath(_environment.reverseLookupPath);
  }
  job->setRunMarkers(_environment.runMarkers, _runMarkerKey());
  _updateVirtualLatexTranslation(job->writeLayer());
  return job;
}

void TypesetController::_initiateZendriTeXRun(ETypesetChannel channel, TypesetBehaviour behaviour,
                                              Completion const& completion) {
  auto root = _config.fileSet ? _config.fileSet->rootDocumentCommon() : nullptr;
  if (!root || root->typesetPath().length() == 0) {
    hxc::cerr << "[ZDTypesetController initiateTypeset:] Error creating non-live typeset job: no root file" << std::endl;
    return;
  }
  auto texJob = std::make_shared<hxt::TexJob>();
  if (auto error = texJob->init(root->typesetPath(), 0, 0, {}, nullptr)) {
    hxc::cerr << "[ZDTypesetController initiateTypeset:] Error creating non-live typeset job: " << error->message << std::endl;
    return;
  }
  // A run that starts by itself ends by itself: an automatic run of a document that loops stops
  // with an issue, as a live run does.
  texJob->setStallStepLimit(_fullRunStallStepLimit > 0 || behaviour == TypesetBehaviourManual
                                ? _fullRunStallStepLimit
                                : hxt::LiveTypesetContext::kStallStepLimit);
  // Every run ends by itself, the user's too: one that loops shipping pages or making errors
  // stops with an error before it takes the machine's memory.
  texJob->setDocumentRunBounds();
  auto job = _makeZendriTeXJob(behaviour, texJob, _fullWriteLayer);
  if (!job) {
    return;
  }
  // The packages our engine cannot serve, which it runs all the same: each named in the issues.
  std::vector<hxc::String> const needAnotherEngine =
      _config.typesetConfig ? _config.typesetConfig->needAnotherEngine() : std::vector<hxc::String>{};
  std::weak_ptr<TypesetController> weak = shared_from_this();
  _runTypesetJobInChannelCompletion(job, channel, [weak, completion, channel, needAnotherEngine](std::shared_ptr<TypesetJob> const& finished, uint64_t sequence) {
    hxc::runBlockInBackground([weak, finished, completion, channel, sequence, needAnotherEngine] {
      auto self = weak.lock();
      if (!self) {
        return;
      }
      if (finished->result() && finished->result()->log()) {
        for (hxc::String const& name : needAnotherEngine) {
          finished->result()->log()->addZendriCreatedTypesetIssues({ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(
              hxt::kWarning, hxc::sprintF(GLM()->needsAnotherEngineIssue(), name), -1, -1, hxc::String())});
        }
      }
      std::lock_guard<std::mutex> lock(self->_mutex);
      // This run's own files become the ones the next run starts from, when it completed.
      auto zendriJob = std::dynamic_pointer_cast<ZendriTeXTypesetJob>(finished);
      if (zendriJob && finished->status() == TypesetJobStatusCompleted && zendriJob->writeLayer()) {
        self->_fullWriteLayer = zendriJob->writeLayer();
        auto const result = finished->result() ? finished->result()->hxtexResult() : nullptr;
        self->_settleLiveBaseLayer(self->_fullWriteLayer, _ranCleanly(finished, result));
      }
      self->_handleFinishedJobCompletion(finished, channel, sequence, completion);
      self->_unregisterJob(finished);
    });
  });
}

void TypesetController::_runTypesetJobInChannelCompletion(
    std::shared_ptr<TypesetJob> const& job, ETypesetChannel channel,
    std::function<void(std::shared_ptr<TypesetJob> const&, uint64_t)> finished) {
  if (_killed) {
    return;
  }
  double const start = hxc::currentTimestampf();
  _lastJobStartTimes[channel] = start;
  uint64_t const sequence = _nextSequence++;
  _registerJobInChannel(job, channel);
  job->setSuppressPDFWrite(_suppressPdfWrite());
  if (auto local = std::dynamic_pointer_cast<LocalTypesetJob>(job)) {
    local->setHasFileBeenModifiedSinceLastTypeset(nullptr);
    // Live and catch-up runs always run their engine: their results feed the live document.
    local->setSmartTypeset(channel == kFullTypeset && local->configuration() &&
                           local->configuration()->smartTypesetOn());
    if (local->typesetBehaviour() < TypesetBehaviourLive && local->smartTypeset()) {
      // The job's own file set: the question is about the files this run typesets.
      auto fileSet = _config.fileSet;
      bool const hidden = _settings && _settings->params()->hiddenDirectory();
      local->setHasFileBeenModifiedSinceLastTypeset([fileSet, hidden](hxc::String const& path) {
        if (path.length() == 0 || !fileSet || !fileSet->workspace()) {
          return true;
        }
        hxc::String const hash = path.pathExtension() == "aux" ? HashOfAUXFileInCanonicalForm(path, hidden)
                                                              : generateTypesetHashFromPath(path);
        return !fileSet->workspace()->savedHashOfFileAtPathMatchesHash(path, hash);
      });
    }
  }
  job->startWithCompletionHandler([start, finished, sequence](std::shared_ptr<TypesetJob> const& done) {
    if (done->result() && done->result()->log()) {
      double const now = hxc::currentTimestampf();
      done->result()->log()->setElapsedTime(now - start);
      done->result()->log()->setFinishedAt(now);
    }
    if (finished) {
      finished(done, sequence);
    }
  });
  _updateDisplayedTypesetState();
}

void TypesetController::_handleFinishedJobCompletion(std::shared_ptr<TypesetJob> const& job, ETypesetChannel channel,
                                                     uint64_t sequence, Completion const& completion,
                                                     std::shared_ptr<hxt::NodeDocument> const& liveDocument,
                                                     bool showPages) {
  if (_killed) {
    return; // after a kill no completion is called and nothing is shown
  }
  _updateHashesFromTypesetJob(job);
  FinishedRun run;
  run.job = job;
  run.channel = channel;
  run.sequence = sequence;
  run.showPages = showPages;
  TypesetEngine const jobEngine =
      job->configuration() ? job->configuration()->params()->typesetEngine() : TypesetEngineNone;
  run.sameEngineAsCurrent =
      _config.typesetConfig && _config.typesetConfig->params()->typesetEngine() == jobEngine;
  run.builtInEngine = typesetEngineIsZendriTeXFamily(jobEngine);
  if (auto texResult = job->result() ? job->result()->hxtexResult() : nullptr) {
    run.stoppedFatally = texResult->fatalStop;
    run.document = liveDocument ? liveDocument : texResult->createDocument();
    run.fileAccessSet = texResult->fileAccessSet;
    if (!run.fileAccessSet) {
      if (auto zendriJob = std::dynamic_pointer_cast<ZendriTeXTypesetJob>(job); zendriJob && zendriJob->toolbox()) {
        run.fileAccessSet = zendriJob->toolbox()->fileAccessSet;
      }
    }
    // A full run shows and writes its own pages whether the user or the editing pause started
    // it: an automatic run's pages merged only into the live document would leave the PDF on
    // disk behind what the viewer shows until the user typeset by hand.
    // A run that ended at a fatal stop writes no PDF, as pdflatex writes none: the PDF of the
    // last run that reached the end stays.
    run.writePdf = channel == kFullTypeset && !job->suppressPDFWrite() && run.document &&
                   !run.document->pages().empty() && job->status() == TypesetJobStatusCompleted &&
                   !run.stoppedFatally;
    if ((run.stoppedFatally || job->status() == TypesetJobStatusCancelled) && !liveDocument) {
      // Its own pages stop short of the document: the viewer keeps the last whole ones (a
      // stopped run's marked out of date), and the pager goes on counting those. (A live
      // document merges what the run shipped into what it had.)
      run.showPages = false;
    }
    // Whether the pages are the text's: a run that stopped says they are not; a run of the whole
    // text that did not stop says they are. A live run typesets only a stretch, which says
    // nothing of the pages after it (the catch-up it then asks for decides); a cancelled run
    // says nothing.
    bool const stale = run.stoppedFatally || (_pagesStale && channel == kLiveTypeset);
    if (run.builtInEngine && job->status() == TypesetJobStatusCompleted && stale != _pagesStale) {
      _pagesStale = stale;
      _updateDisplayedTypesetState();
    }
    run.pdfPath = job->result()->output()->pdf();
    std::set<hxc::String> missing(texResult->failedSearchPaths.begin(), texResult->failedSearchPaths.end());
    if (!missing.empty()) {
      if (auto delegate = _delegate()) {
        _dispatchToApplication([delegate, missing] { delegate->requestLinkingForMissingTypesetPaths(missing); });
      }
    }
  } else if (run.builtInEngine && std::dynamic_pointer_cast<ZendriTeXTypesetJob>(job) &&
             job->status() != TypesetJobStatusCompleted && job->status() != TypesetJobStatusCancelled &&
             (!job->result() || !job->result()->log() || job->result()->log()->errors().empty())) {
    // (A completed smart run whose engine passes were all unnecessary has no result either, nor
    // has a run that did not start or stopped with its reason, a link for its log, in its issues.)
    hxc::cerr << "[ZDTypesetController _handleHXTexJob]: ZendriTeX job failed without even setting the result code"
              << std::endl;
  }
  // A completed run of the whole text on the distribution's engine made the pages shown (its
  // PDF): a stop of our engine's before the route changed says nothing of them any more.
  if (!run.builtInEngine && channel == kFullTypeset && job->status() == TypesetJobStatusCompleted && _pagesStale) {
    _pagesStale = false;
    _updateDisplayedTypesetState();
  }
  if ((channel == kLiveTypeset || channel == kLiveCatchup) && _pdfWriteTimer) {
    auto timer = _pdfWriteTimer;
    _dispatchToApplication([timer] { timer->eventHappened(); });
  }
  // The run's work goes to the one result queue, in the order the runs finished here; it does
  // not wait for the display.
  std::weak_ptr<TypesetController> weak = shared_from_this();
  _resultQueue->dispatch([weak, run] {
    if (auto self = weak.lock()) {
      self->_handleResult(run);
    }
  });
  if (completion) {
    _resultQueue->dispatch([self = shared_from_this(), completion, job] {
      self->_dispatchToApplication([completion, job] { completion(job); });
    });
  }
}

void TypesetController::_handleResult(FinishedRun const& run) {
  std::shared_ptr<TypesetControllerDelegate> delegate;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_killed) {
      return;
    }
    delegate = _delegate();
    // Live and catch-up runs show the live document as merged when they finished, which never
    // goes backwards: only a full run started after them overtakes them.
    bool const merged = run.channel == kLiveTypeset || run.channel == kLiveCatchup;
    if (run.sequence < (merged ? _lastShownFullSequence : _lastShownSequence)) {
      // A run that was overtaken by a later one already shown: its result would go backwards.
      if (delegate) {
        _dispatchToApplication([delegate, job = run.job] { delegate->handleTypesetCompletedUIForJob(job); });
      }
      return;
    }
    _lastShownSequence = std::max(_lastShownSequence, run.sequence);
    if (!merged) {
      _lastShownFullSequence = std::max(_lastShownFullSequence, run.sequence);
    }
  }
  auto const& job = run.job;
  TypesetJobStatus const status = job->status();
  // The PDF first, so that a failure to write it is in the log that is shown.
  if (run.writePdf) {
    hxc::String path = run.pdfPath;
    std::shared_ptr<hxc::BaseError<>> error;
    if (path.length() == 0) {
      error = hxc::makeError("no PDF destination for the project");
    } else {
      error = writeNodeDocumentToPath(run.document, run.fileAccessSet, path,
                                      hxt::outputCreationTimeFromEnvironment());
    }
    if (error) {
      hxc::cerr << "[ZDTypesetController _handleHXTexJob] unable to write nonincremental pdf: " << error->message
                << std::endl;
      hxc::String const text = hxc::String("The PDF could not be written: ") + error->message;
      job->result()->log()->addManagerLog(text + "\n");
      job->result()->log()->addZendriCreatedTypesetIssues(
          {ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, text, -1, -1, path)});
    } else {
      std::lock_guard<std::mutex> lock(_mutex);
      // Stamped only once the file is there.
      _writtenPdfKey = WrittenPdfKey{WrittenPdfKey::Source::FullRun, static_cast<int64_t>(run.sequence)};
      _writtenPdfStamp = hxc::fileStamp(path);
    }
  }
  // Before the log goes to the display, which reads it from then on.
  _offerMissingBundles(job);
  switch (status) {
  case TypesetJobStatusNone:
    hxc::cerr << "[ZDTypesetController handleReturnedTypesetJob:] junk status: zd::TypesetJobStatus::kUnknown" << std::endl;
    break;
  case TypesetJobStatusStarted:
    hxc::cerr << "[ZDTypesetController handleReturnedTypesetJob:] junk status: zd::TypesetJobStatus::kStarted" << std::endl;
    break;
  case TypesetJobStatusAlreadyInProgress:
    hxc::cerr << "[ZDTypesetController handleReturnedTypesetJob:] junk status: zd::TypesetJobStatus::kAlreadyInProgress"
              << std::endl;
    break;
  case TypesetJobStatusCancelled:
    if (delegate) {
      std::shared_ptr<TypesetLog> log;
      {
        std::lock_guard<std::mutex> lock(_mutex);
        log = _logAfterAbort(job);
      }
      if (log) {
        _dispatchToApplication([delegate, log] { delegate->pushLogToDisplay(log, hxc::String()); });
      }
    }
    break;
  case TypesetJobStatusFailedToStart:
    hxc::cerr << "[ZDTypesetController handleReturnedTypesetJob:] junk status: zd::TypesetJobStatus::kFailedToStart"
              << std::endl;
    [[fallthrough]];
  case TypesetJobStatusCrashed:
    // A run that failed shows what it did, the failed step included, and the error it ended
    // with, as a completed run shows its log.
    if (job->result() && job->result()->log()) {
      _sayWhyTheRunFailed(*job);
    }
    [[fallthrough]];
  case TypesetJobStatusCompleted:
    if (delegate && run.sameEngineAsCurrent && job->result() && job->result()->log()) {
      auto log = job->result()->log();
      hxc::String const bibtexLog = job->result()->bibtexLog();
      {
        std::lock_guard<std::mutex> lock(_mutex);
        _noteShownLog(log);
      }
      _dispatchToApplication([delegate, log, bibtexLog] { delegate->pushLogToDisplay(log, bibtexLog); });
    }
    break;
  default: break;
  }
  // Our engine's pages are shown whatever the log says: like pdflatex in nonstop mode, a run
  // that met errors still gives its pages, and the errors are in the issue list beside them.
  // Another engine's PDF of a run the user did not ask for waits for a run without errors.
  if (delegate && (run.builtInEngine || job->shouldUpdateUIViewer())) {
    std::shared_ptr<DisplayOutput> output;
    if (run.builtInEngine) {
      if (run.document && run.sameEngineAsCurrent && run.showPages) {
        output = DisplayOutput::outputWithNodeDocumentFileAccessSet(run.document, run.fileAccessSet);
      }
    } else if (job->result() && job->result()->output() && status == TypesetJobStatusCompleted &&
               !job->result()->output()->leftFromAnEarlierRun()) {
      // (A PDF an earlier run left is no output of this one: the viewer keeps what it shows.)
      output = job->result()->output()->displayableOutput();
    }
    if (output) {
      if (run.channel != kLiveTypeset && run.channel != kLiveCatchup) {
        std::lock_guard<std::mutex> lock(_mutex);
        _lastShownFullOutput = output;
      }
      _dispatchToApplication([delegate, output] { delegate->pushDisplayableToViewer(output); });
    }
  }
  if (delegate) {
    _dispatchToApplication([delegate, job] { delegate->handleTypesetCompletedUIForJob(job); });
  }
}

void TypesetController::_noteShownLog(std::shared_ptr<TypesetLog> const& log) {
  _lastPushedLog = log;
  if (_lastPushedLogSaysAborted) {
    _lastPushedLogSaysAborted = false;
    _updateDisplayedTypesetState();
  }
}

void TypesetController::_sayWhyTheRunFailed(TypesetJob& job) {
  auto const log = job.result()->log();
  if (!log->errors().empty()) {
    return; // its steps said why (a local run lists the error of the step it stopped at)
  }
  hxc::String const text = job.statusDescription();
  log->addManagerLog(text + "\n");
  log->addZendriCreatedTypesetIssues(
      {ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, text, -1, -1, hxc::String())});
}

std::shared_ptr<TypesetLog> TypesetController::_logAfterAbort(std::shared_ptr<TypesetJob> const& job) {
  auto own = job->result() ? job->result()->log() : nullptr;
  std::shared_ptr<TypesetLog> log;
  if (own && !own->outcomes().empty()) {
    log = own;
    log->addManagerLog(hxc::String(kAbortedIssue) + "\n");
  } else if (_lastPushedLogSaysAborted) {
    return nullptr; // the log shown says so already (another run of the same abort, or an earlier one)
  } else {
    if (_lastPushedLog) {
      log = _lastPushedLog->copy();
    } else {
      log = std::make_shared<TypesetLog>();
      log->safeInit();
    }
    // The issues of the run before, but the aborted run's own time: how long it ran, and when
    // it was stopped.
    double const now = hxc::currentTimestampf();
    double const started = _lastJobStartTimes[kFullTypeset];
    log->setElapsedTime(own && own->elapsedTime() > 0 ? own->elapsedTime() : started > 0 ? now - started : 0);
    log->setFinishedAt(own && own->finishedAt() > 0 ? own->finishedAt() : now);
    log->addManagerLog(hxc::String(kAbortedBeforeAStepLine) + "\n");
  }
  // Not an error of the document, but no run that went well either: the bar and the list
  // say so, and the issues of the log stay beside it.
  log->addZendriCreatedTypesetIssues(
      {ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kWarning, kAbortedIssue, -1, -1, hxc::String())});
  _lastPushedLog = log;
  _lastPushedLogSaysAborted = true;
  _updateDisplayedTypesetState();
  return log;
}

void TypesetController::waitForResultHandling() {
  std::shared_ptr<hxc::Queue> queue;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    queue = _resultQueue;
  }
  if (!queue) {
    return;
  }
  std::mutex doneMutex;
  std::condition_variable done;
  bool finished = false;
  queue->dispatch([&] {
    std::lock_guard<std::mutex> lock(doneMutex);
    finished = true;
    done.notify_all();
  });
  std::unique_lock<std::mutex> lock(doneMutex);
  done.wait(lock, [&] { return finished || queue->isKilled(); });
}

std::shared_ptr<hxc::BaseError<>>
TypesetController::writeNodeDocumentToPath(std::shared_ptr<hxt::NodeDocument> const& document,
                                           std::shared_ptr<hxt::FileAccessSet> const& fileAccessSet,
                                           hxc::String const& path,
                                           std::optional<int64_t> creationTime) {
  if (!document || !fileAccessSet) {
    return hxc::makeError("TypesetController::writeNodeDocumentToPath: nothing to write");
  }
  hxc::String const folder = path.stringByDeletingLastPathComponent();
  if (!hxc::folderExistsAtPath(folder) || ::access(folder.getStdString().c_str(), W_OK | X_OK) != 0) {
    hxc::cerr << "ERROR: Cannot write typeset PDF to its designated output location as we do not have access to "
                 "the parent folder."
              << std::endl;
    return hxc::makeError(hxc::String("TypesetController::writeNodeDocumentToPath: the folder cannot be written: ") +
                          folder);
  }
  // The output writes a file of its own beside the destination and moves it into place once
  // complete, so the destination holds the old PDF or the new one, never half of one.
  hxt::CGPDFNodeOutput output;
  hxt::Metadata metadata;
  metadata.creationTime = creationTime;
  auto error = output.init(fileAccessSet, path.getStdString(), metadata);
  if (!error) {
    document->writeToOutput(output);
    error = output.writeToDiskAndCleanup();
  }
  if (error) {
    hxc::cerr << "Failed to write typeset PDF to its designated output location: " << error->message << std::endl;
  }
  return error;
}

void TypesetController::_updateHashesFromTypesetJob(std::shared_ptr<TypesetJob> const& job) {
  auto fileSet = _config.fileSet;
  if (!fileSet || !fileSet->workspace()) {
    return;
  }
  hxc::String const maker = job->configuration() ? typesetOutputMaker(*job->configuration()) : hxc::String();
  auto local = std::dynamic_pointer_cast<LocalTypesetJob>(job);
  if (!local || job->typesetBehaviour() == TypesetBehaviourLive || job->status() != TypesetJobStatusCompleted ||
      !job->result() || job->result()->log()->hasAnyIssue()) {
    // Only a clean full run's files are remembered: no error, warning or bad box. The record
    // stays while it is of this run's maker; a run of another one may have written the PDF
    // beside the root, and the record then tells of no PDF there.
    if (!fileSet->workspace()->savedHashOfFileAtPathMatchesHash(typesetOutputMakerRecordKey(), maker)) {
      auto workspace = fileSet->workspace();
      _dispatchToApplication([workspace] { workspace->updateFileHashes({}); });
    }
    return;
  }
  bool const hidden = _settings && _settings->params()->hiddenDirectory();
  std::map<hxc::String, hxc::String> hashes;
  auto note = [&](hxc::String const& path, hxc::String const& hash) {
    if (path.length() > 0 && hash.length() > 0 && hash != typesetHashOfUnreadableFile()) {
      hashes[path] = hash;
    }
  };
  for (auto const& document : fileSet->allDocumentCommons()) {
    hxc::String const path = document->filePath();
    if (path.length() == 0) {
      continue;
    }
    hxc::String const hash = generateTypesetHashFromPath(path);
    if (hash.length() == 0 || hash == typesetHashOfUnreadableFile()) {
      continue;
    }
    hashes[path] = hash;
    if (DocumentModelLatex::userEditedLatexRootFileSource(path.pathExtension())) {
      hxc::String const aux = local->auxPathFromTexPath(path);
      note(aux, HashOfAUXFileInCanonicalForm(aux, hidden));
      hxc::String const bbl = local->bblPathFromTexPath(path);
      note(bbl, generateTypesetHashFromPath(bbl));
    }
  }
  // The project files the run read that are no documents (images, the project's own packages,
  // data files): the next smart run compares them too, and without a hash each would count as
  // changed and run every step again.
  for (hxc::String const& path : local->recordedRunInputs().first) {
    if (hashes.count(path) == 0) {
      note(path, path.pathExtension() == "aux" ? HashOfAUXFileInCanonicalForm(path, hidden)
                                               : generateTypesetHashFromPath(path));
    }
  }
  hxc::String const bcf = local->bcfPath();
  note(bcf, HashOfBCFFileInCanonicalForm(bcf, hidden));
  for (hxc::String const& path : job->pathsOfIntermediateListFiles()) {
    note(path, generateTypesetHashFromPath(path));
  }
  if (!job->configuration()->params()->indexerRuns().empty()) {
    for (hxc::String const& path : local->indexerInputFiles()) {
      note(path, generateTypesetHashFromPath(path));
    }
    for (hxc::String const& path : local->indexerOutputFiles()) {
      note(path, generateTypesetHashFromPath(path));
    }
  }
  if (maker.length() > 0) {
    hashes[typesetOutputMakerRecordKey()] = maker;
  }
  auto workspace = fileSet->workspace();
  _dispatchToApplication([workspace, hashes] { workspace->updateFileHashes(hashes); });
}

} // namespace zd
