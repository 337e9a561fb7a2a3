// zd::WorkspaceController: the typesetting configuration (sensed, shown, pulled across into the
// project's settings, handed to the typeset controller), live-typesetting pacing, the consent
// questions for code a project brings, typeset results and the PDF beside the root, saving
// before a run, and the export of the project into a folder.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <utility>

#include "common/core/CharacterSet.h"
#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/core/StringFormat.h"
#include "common/system/CoreFoundationLocalFileSystemWatcher.h"
#include "common/system/FileUtilities.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/display/DisplayOutput.h"
#include "core/display/SyncDatabase.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/editor/EditorController.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/parser/ParseResults.h"
#include "core/parser/SubfileCache.h"
#include "core/settings/Action.h"
#include "core/settings/AlertInstanceManager.h"
#include "core/settings/ApplicationFacts.h"
#include "core/settings/ExpiryTimer.h"
#include "core/settings/LocalisationManager.h"
#include "core/settings/PowerMonitor.h"
#include "core/settings/SandboxFlag.h"
#include "core/settings/Settings.h"
#include "core/settings/UserPermissionManager.h"
#include "core/typeset/ParseTypesetTraits.h"
#include "core/typeset/TypesetConfig.h"
#include "core/typeset/TypesetConsentStore.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/TypesetSettings.h"
#include "core/typeset/Typesetter.h"
#include "core/typeset/WorkspaceFileSet.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "core/workspace/Workspace.h"
#include "core/workspace/WorkspaceController.h"
#include "tex/host/LiveTypesetContext.h"

namespace zd {

namespace {

// One document as a run sees it: what it needs, taken when the file set is made, so the job's
// thread reads no live document.
class WorkspaceTypesetDocument final : public TypesetJobDocument {
public:
  explicit WorkspaceTypesetDocument(std::shared_ptr<DocumentCommon> const& document)
      : _document(document), _filePath(document->filePath()), _typesetPath(document->typesetPath()),
        _encoding(document->encoding()) {
    // A document without a model leaves both texts empty; path, typeset path and encoding are
    // taken all the same.
    if (auto model = document->model()) {
      _latexTranslation = model->latexTranslation();
      _contents = model->contentsStrippedOfPlatformCharacters();
    }
  }
  [[nodiscard]] hxc::String filePath() const override { return _filePath; }
  [[nodiscard]] hxc::String typesetPath() const override { return _typesetPath; }
  [[nodiscard]] hxc::String latexTranslation() const override { return _latexTranslation; }
  [[nodiscard]] hxc::String contentsStrippedOfPlatformCharacters() const override { return _contents; }
  [[nodiscard]] std::optional<hxc::PlatformEncoding> encoding() const override { return _encoding; }
  // From the document as it is now, not as it was when the file set was made.
  [[nodiscard]] bool createTexTranslation() override {
    auto document = _document.lock();
    // A document closed since then has nothing left to translate, which counts as success.
    return !document || document->createTexTranslation();
  }

private:
  // Weak, so that a run holding this snapshot does not keep a closed document alive.
  std::weak_ptr<DocumentCommon> _document;
  hxc::String _filePath;
  hxc::String _typesetPath;
  hxc::String _latexTranslation;
  hxc::String _contents;
  hxc::PlatformEncoding _encoding;
};

// The project record as a run sees it (the record locks what runs read and write).
class WorkspaceTypesetRecord final : public TypesetJobWorkspace {
public:
  // The record must not be null, since the methods below call through it unchecked; currentFileSet
  // makes this wrapper only when the project has a record. Sharing ownership keeps the record
  // alive as long as a run uses it.
  explicit WorkspaceTypesetRecord(std::shared_ptr<Workspace> workspace) : _workspace(std::move(workspace)) {}
  [[nodiscard]] bool unsavedWorkspace() const override { return _workspace->unsavedWorkspace(); }
  [[nodiscard]] hxc::String temporaryTypesetPath() override { return _workspace->temporaryTypesetPath(); }
  [[nodiscard]] bool savedHashOfFileAtPathMatchesHash(hxc::String const& path, hxc::String const& hash) const override {
    return _workspace->savedHashOfFileAtPathMatchesHash(path, hash);
  }
  void updateFileHashes(std::map<hxc::String, hxc::String> const& hashes) override {
    _workspace->updateFileHashes(hashes);
  }

private:
  std::shared_ptr<Workspace> _workspace;
};

std::shared_ptr<FileSystem> workspaceTypesettingFileSystem(hxc::String const& identifier) {
  auto manager = FileSystemManager::globalManager();
  // Null when there is no manager; the callers here take null as a file system that is gone.
  return manager ? manager->fileSystemByIdentifier(identifier) : nullptr;
}

// Compares two lists of shared pointers by what they point to, in order: the same runs in another
// order count as a difference.
template <typename Runs> bool workspaceRunsEqual(Runs const& a, Runs const& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    // If either entry is null the pointers themselves are compared, so null equals null and
    // differs from any run; two real entries are compared by value.
    if (!a[i] || !b[i] ? a[i] != b[i] : !(*a[i] == *b[i])) {
      return false;
    }
  }
  return true;
}

bool workspacePlatformSupportsTexlive() {
  auto typesetter = Typesetter::platformTypesetter();
  // A platform without a typesetter counts as one without TeX Live.
  return typesetter && typesetter->typesetterSupportsTexlive();
}

} // namespace

// ---- The configuration ----

void WorkspaceController::updateTypesetConfiguration() {
  // Recomputes the configuration in a fixed order: the sensor is fed, the result is shown, the
  // move out of or back to live typesetting is decided, and only then does the typeset controller
  // get the configuration and the live preview its snapshot. It does nothing before the root has
  // been read.
  auto root = rootDocumentCommon();
  auto model = root ? root->model() : nullptr;
  if (!model || !model->rootScope() || !_ownedTypesetController) {
    return;
  }
  bool const buildScript = localBuildScriptExists();
  if (!buildScript) {
    _withdrawBuildScriptQuestion(); // nothing left to ask about
    if (_typesetsAwaitScriptRoute) {
      _typesetsAwaitScriptRoute = false; // gone before it came in: they run as the project is now
      _releaseTypesetsAwaitingBuildScriptAnswer();
    }
  }
  auto sensor = _ownedTypesetController->typesetConfigAutosensor();
  // Without parse results the sensor keeps the traits it was last given.
  if (auto results = model->parseResults()) {
    sensor->setTraits(ParseTypesetTraits::fromParseResults(results));
  }
  sensor->setSettings(_typesetSettings);
  hxc::String const rootPath = root->filePath();
  hxc::String const scriptPath =
      rootPath.stringByDeletingPathExtension().stringByAppendingPathExtension(zendriBuildScriptExtension());
  sensor->setLocalBuildScriptPath(buildScript ? scriptPath : hxc::String());
  if (rootPath.length() > 0) {
    // What was sensed is remembered, so that _folderOfBuildScriptChanged can tell a change of the
    // script from other changes in the folder.
    _sensedBuildScript = {hxc::fileStamp(scriptPath), buildScript};
    _watchFolderForBuildScript(rootPath.stringByDeletingLastPathComponent());
  }
  {
    // The lock covers the reading of the subfile cache and is given up before the configuration is
    // worked out.
    std::lock_guard lock(_workspaceMutex);
    sensor->setImageExtensions(_subfileCache ? _subfileCache->allImageExtensions() : std::set<hxc::String>{});
  }
  auto configuration = currentTypesetConfiguration();
  bool const couldLive = sensor->couldTypesetWithZendriTeX();
  if (_display) {
    _display->displayJobConfiguration(configuration, buildScript, couldLive);
  }
  auto self = shared_from_this();
  // The settings are written on a later turn, not in the middle of this recomputation, and
  // pullAcrossConfigurationIfAppropriate reads the configuration again then. The captured pointer
  // keeps the controller alive until that turn.
  _dispatchToApplication([self] { self->pullAcrossConfigurationIfAppropriate(); });
  auto sensed = sensor->config();
  bool const zendriTeX = sensed && typesetEngineIsZendriTeXFamily(sensed->params()->typesetEngine());
  // Not before the included files have been read: the root alone may ask for what they settle
  // otherwise (options a configuration file passes to biblatex), and leaving is for good.
  if (_typesetSettings->params()->behaviour() == TypesetBehaviourLive && !couldLive && _rootFirstParseComplete &&
      _display && _projectParsesQuiet()) {
    // Remembered before leaving: if the script is the cause, the project may come back to live
    // typesetting once the script is no longer in force.
    _liveLeftForBuildScript = sensor->localBuildScriptInForce();
    _leaveLiveTypesetting();
  } else {
    _returnToLiveTypesettingIfLeftForBuildScript(couldLive);
  }
  // A log shown from the one engine family means nothing for the other, so a change between them
  // empties the log display. A recomputation that stays in the family leaves it alone.
  if (zendriTeX != _lastConfigurationWasZendriTeX && _display) {
    auto display = _display;
    _dispatchToApplication([display] { display->displayTypesetLog(nullptr, hxc::String()); });
  }
  _lastConfigurationWasZendriTeX = zendriTeX;
  // The controller must have the new configuration before it gets a live snapshot.
  updateTypesetControllerConfig();
  updateLivePreviewIfAppropriate();
}

// Takes the project from live to manual typesetting because our engine cannot do it. With TeX Live
// the location stays as it is; without it the way out is the cloud, which needs the user's
// permission first. Both ways end in switchOut, which checks again, since time passes before it
// runs.
void WorkspaceController::_leaveLiveTypesetting() {
  auto self = shared_from_this();
  bool const texlive = workspacePlatformSupportsTexlive();
  auto switchOut = [self, texlive] {
    // What ruled our engine out may have gone meanwhile (a build script removed at once).
    if (self->_typesetSettings->params()->behaviour() != TypesetBehaviourLive ||
        self->_ownedTypesetController->typesetConfigAutosensor()->couldTypesetWithZendriTeX()) {
      return;
    }
    // Kept for the way back, which has to know whether the location must be set to local again.
    self->_liveLeftMovedToCloud = !texlive;
    if (self->_display) {
      self->_display->notifySwitchingOutOfLiveTypesetMode();
    }
    auto params = self->_typesetSettings->params();
    // Behaviour and location belong to one move and are changed as one group.
    self->_typesetSettings->groupChanges([&] {
      params->setBehaviour(TypesetBehaviourManual);
      if (!texlive) {
        params->setLocation(TypesetLocationCloud);
      }
    });
  };
  if (texlive) {
    // Asked again on the next turn: a parse that an included file's new results start in this
    // turn may still let the project stay.
    _dispatchToApplication([self, switchOut] {
      auto const sensor = self->_ownedTypesetController ? self->_ownedTypesetController->typesetConfigAutosensor() : nullptr;
      if (!self->_projectParsesQuiet() || (sensor && sensor->couldTypesetWithZendriTeX()) ||
          self->_typesetSettings->params()->behaviour() != TypesetBehaviourLive) {
        return;
      }
      switchOut();
    });
    return;
  }
  if (auto permissions = UserPermissionManager::globalManager()) {
    permissions->presentUserWithPolicyDecision(UserPermissionPolicyCloudTypesetting,
                                               [self, switchOut](EZDPolicyState state) {
                                                 // Any other answer leaves the project in live
                                                 // typesetting.
                                                 if (state == PolicyStateAllowed) {
                                                   self->_dispatchToApplication(switchOut);
                                                 }
                                               });
  }
}

void WorkspaceController::_returnToLiveTypesettingIfLeftForBuildScript(bool couldLive) {
  // Stops here if the project did not leave live typesetting because of a script, or if the script
  // still rules our engine out.
  if (!_liveLeftForBuildScript || _ownedTypesetController->typesetConfigAutosensor()->localBuildScriptInForce()) {
    return;
  }
  // The note is good for one attempt: it is cleared even if the tests below keep the project where
  // it is.
  _liveLeftForBuildScript = false;
  // Only the behaviour that was set then is taken back: one the user chose since stays.
  if (_typesetSettings->params()->behaviour() != TypesetBehaviourManual || !couldLive) {
    return;
  }
  auto self = shared_from_this();
  // Taken by value now, because another departure could change the field before the dispatched
  // turn.
  bool const backFromCloud = _liveLeftMovedToCloud;
  _dispatchToApplication([self, backFromCloud] {
    auto params = self->_typesetSettings->params();
    // Tested again on that turn, as the user may have chosen another behaviour in between.
    if (params->behaviour() != TypesetBehaviourManual) {
      return;
    }
    self->_typesetSettings->groupChanges([&] {
      params->setBehaviour(TypesetBehaviourLive);
      if (backFromCloud) {
        params->setLocation(TypesetLocationLocal);
      }
    });
  });
}

void WorkspaceController::_watchFolderForBuildScript(hxc::String const& folder) {
  // This is called at every recomputation, and one watcher for each folder is enough; a root saved
  // into another folder gets a new one.
  if (_buildScriptFolderWatcher && folder == _buildScriptWatchedFolder) {
    return;
  }
  _buildScriptWatchedFolder = folder;
  auto watcher = std::make_shared<hxc::CoreFoundationLocalFileSystemWatcher>();
  // The controller owns the watcher and the watcher owns this callback: a strong pointer here
  // would close a circle and keep both alive. The pointer is locked again after the dispatch, as
  // the controller may go in between.
  std::weak_ptr<WorkspaceController> weak = shared_from_this();
  auto error = watcher->init(folder, [weak] {
    if (auto self = weak.lock()) {
      self->_dispatchToApplication([weak] {
        if (auto held = weak.lock()) {
          held->_folderOfBuildScriptChanged();
        }
      });
    }
  });
  if (error) {
    // Kept all the same, so that the folder is not tried again at every recomputation: the
    // script is then sensed at the next edit.
    hxc::cerr << "WorkspaceController::_watchFolderForBuildScript: " << error->message << std::endl;
  }
  _buildScriptFolderWatcher = watcher;
}

void WorkspaceController::_folderOfBuildScriptChanged() {
  auto root = rootDocumentCommon();
  if (!root || root->filePath().length() == 0) {
    return;
  }
  // Most changes of the folder are the typesetter's files: only the script's own count.
  hxc::String const scriptPath =
      root->filePath().stringByDeletingPathExtension().stringByAppendingPathExtension(zendriBuildScriptExtension());
  // The stamp notices a rewritten script; the second value notices whether there is anything to
  // run in it. If the typesetter writes main.log, both stay the same and nothing is recomputed.
  std::pair<hxc::FileStamp, bool> const now{hxc::fileStamp(scriptPath), localBuildScriptExists()};
  if (now != _sensedBuildScript) {
    // The recomputation stores the new pair, so the same change is not acted on twice.
    updateTypesetConfiguration();
  }
}

// Chooses among three sources, in this order: the speciality configuration when the root's model
// asks for it, an interim one while sensing is on and the root has not been parsed, and otherwise
// what the sensor found.
std::shared_ptr<TypesetConfig> WorkspaceController::currentTypesetConfiguration() {
  auto root = rootDocumentCommon();
  if (root && root->model() && root->model()->shouldUseSpecialityConfiguration()) {
    return _specialityConfigurationForChosenRoute();
  }
  if (!_rootFirstParseComplete && _typesetSettings->autosenseRequirementsOn()) {
    // A stand-by until the first parse: LaTeX with the pdf engine where there is TeX Live,
    // otherwise with our engine. It is marked as interim, so that it can be told from a sensed
    // one.
    auto interim = std::make_shared<TypesetConfig>();
    interim->safeInit();
    interim->setInterim(true);
    auto params = interim->params();
    params->groupChanges([&] {
      params->setTypesetEngine(workspacePlatformSupportsTexlive() ? TypesetEnginePdf : TypesetEngineZendriTeX);
      params->setHiddenDirectory(Settings::sharedSettings()->hideIntermediateTypesetFiles());
      params->setFormat(TypesetFormatLatex);
    });
    return interim;
  }
  return _ownedTypesetController->typesetConfigAutosensor()->config();
}

bool WorkspaceController::_projectParsesQuiet() {
  // What the included files ask for reaches the root's traits through their parses and the
  // root's next one (a class of the project that loads a package of the project, a configuration
  // file that passes options to a package): none may still be opening or being parsed.
  if (loadCount() != 0) {
    // A document that is still opening may bring new requirements once it has been parsed.
    return false;
  }
  for (auto const& model : allDocumentModels()) {
    if (model && model->reparsesInFlight() != 0) {
      return false;
    }
  }
  return true;
}

// Tells whether the configuration can be relied on for a run, or whether parses or a pending
// switch out of live typesetting may still change it.
bool WorkspaceController::typesetRouteSettled() {
  auto root = rootDocumentCommon();
  if (root && root->model() && root->model()->shouldUseSpecialityConfiguration()) {
    return true;
  }
  if (!_rootFirstParseComplete || !_ownedTypesetController) {
    return false;
  }
  if (!_projectParsesQuiet()) {
    return false;
  }
  if (!_typesetSettings->autosenseRequirementsOn() ||
      _typesetSettings->params()->behaviour() != TypesetBehaviourLive) {
    // With sensing off the user's choice stands, and outside live typesetting no switch is
    // pending.
    return true;
  }
  // Without a distribution the way out of live typesetting is the cloud, which waits for the
  // user's permission: until then the project stays with our engine.
  return _ownedTypesetController->typesetConfigAutosensor()->couldTypesetWithZendriTeX() ||
         !workspacePlatformSupportsTexlive();
}

std::shared_ptr<TypesetConfig> WorkspaceController::specialityConfiguration() {
  // Made once and then shared: callers get the same object, and the platform's abilities are read
  // only at the first call.
  if (!_cachedSpecialityConfiguration) {
    auto config = std::make_shared<TypesetConfig>();
    config->safeInit();
    auto params = config->params();
    params->groupChanges([&] {
      params->setFormat(TypesetFormatLatex);
      // XeLaTeX needs both a distribution and a program that is not confined by the macOS sandbox;
      // if either is missing, our engine runs in Unicode mode.
      params->setTypesetEngine(workspacePlatformSupportsTexlive() && !macOSSandboxEnabled() ? TypesetEngineXe
                                                                                          : TypesetEngineZendriTeXUnicode);
    });
    _cachedSpecialityConfiguration = config;
  }
  return _cachedSpecialityConfiguration;
}

std::shared_ptr<TypesetConfig> WorkspaceController::_specialityConfigurationForChosenRoute() {
  // A route the user chose by hand (sensing off) is kept: our engine in Unicode mode when they
  // chose our engine, XeLaTeX of the distribution for a distribution's engine, on the location
  // they chose. Otherwise the fixed configuration.
  auto const chosen = _typesetSettings->params();
  // An engine of None is no choice, even with sensing off.
  if (_typesetSettings->autosenseRequirementsOn() || chosen->typesetEngine() == TypesetEngineNone) {
    return specialityConfiguration();
  }
  // Made anew at each call, unlike the cached one, because it follows settings that the user can
  // change.
  auto config = std::make_shared<TypesetConfig>();
  config->safeInit();
  auto params = config->params();
  params->groupChanges([&] {
    params->setFormat(TypesetFormatLatex);
    params->setTypesetEngine(typesetEngineIsZendriTeXFamily(chosen->typesetEngine()) ? TypesetEngineZendriTeXUnicode
                                                                                   : TypesetEngineXe);
    params->setLocation(chosen->location());
    params->setHiddenDirectory(chosen->hiddenDirectory());
  });
  return config;
}

// Compares the sensed configuration with the project's settings in the very fields that
// pullAcrossConfigurationIfAppropriate copies. The two lists must stay in step: a field compared
// but not copied would differ again after each pull. Location and behaviour are in neither, so
// sensing does not overwrite them.
bool WorkspaceController::visibleDifferenceFrom(std::shared_ptr<TypesetConfig> const& configuration) {
  if (!configuration) {
    return false;
  }
  auto const& a = *configuration->params();
  auto const& b = *_typesetSettings->params();
  return a.typesetEngine() != b.typesetEngine() || a.bibliographyEngine() != b.bibliographyEngine() ||
         a.indexingEngine() != b.indexingEngine() || a.indexOrdering() != b.indexOrdering() ||
         a.containsWovenR() != b.containsWovenR() || a.wovenRFlavour() != b.wovenRFlavour() ||
         (a.hiddenDirectory() != b.hiddenDirectory() && !typesetEngineIsZendriTeXFamily(a.typesetEngine())) ||
         a.shellEscape() != b.shellEscape() || a.format() != b.format() ||
         !(a.buildScript() == b.buildScript()) || !workspaceRunsEqual(a.bibliographyRuns(), b.bibliographyRuns()) ||
         !workspaceRunsEqual(a.indexerRuns(), b.indexerRuns());
}

void WorkspaceController::pullAcrossConfigurationIfAppropriate() {
  auto root = rootDocumentCommon();
  if (root && root->model() && root->model()->shouldUseSpecialityConfiguration()) {
    // The speciality configuration is used in place of the settings and is not written into them.
    return;
  }
  if (!_typesetSettings->autosenseRequirementsOn() || !_rootFirstParseComplete) {
    // Before the first parse the configuration is the interim one, which must not replace what the
    // project has saved.
    return;
  }
  auto configuration = currentTypesetConfiguration();
  // Writing only on a real difference lets the exchange come to rest: after one pull the two sides
  // agree, and the next recomputation writes nothing.
  if (!visibleDifferenceFrom(configuration)) {
    return;
  }
  auto const from = configuration->params();
  auto to = _typesetSettings->params();
  // Grouped, so that the settings pass from one complete configuration to the next as a single
  // change.
  _typesetSettings->groupChanges([&] {
    to->setTypesetEngine(from->typesetEngine());
    to->setBibliographyEngine(from->bibliographyEngine());
    to->setBibliographyRuns(from->bibliographyRuns());
    to->setIndexingEngine(from->indexingEngine());
    to->setIndexerRuns(from->indexerRuns());
    to->setIndexOrdering(from->indexOrdering());
    to->setContainsWovenR(from->containsWovenR());
    to->setWovenRFlavour(from->wovenRFlavour());
    // The sensor has no word on the hidden folder for our engine: the project keeps its own.
    if (!typesetEngineIsZendriTeXFamily(from->typesetEngine())) {
      to->setHiddenDirectory(from->hiddenDirectory());
    }
    to->setShellEscape(from->shellEscape());
    to->setBuildScript(from->buildScript());
    to->setFormat(from->format());
  });
}

// Takes a snapshot of the project for a run. Edits made afterwards do not reach it, which is why
// saveIfPossibleAndCall has the controller configured again after saving.
std::shared_ptr<WorkspaceFileSet> WorkspaceController::currentFileSet() {
  std::vector<std::shared_ptr<TypesetJobDocument>> documents;
  for (auto const& document : allDocumentCommons()) {
    documents.push_back(std::make_shared<WorkspaceTypesetDocument>(document));
  }
  auto fileSet = std::make_shared<WorkspaceFileSet>();
  // Without a project record the set carries null in its place.
  fileSet->safeInit(_workspaceRecord ? std::make_shared<WorkspaceTypesetRecord>(_workspaceRecord) : nullptr,
                    std::move(documents));
  return fileSet;
}

void WorkspaceController::updateTypesetControllerConfig() {
  if (!_ownedTypesetController) {
    return;
  }
  TypesetControllerConfig config;
  config.typesetConfig = currentTypesetConfiguration();
  auto root = rootDocumentCommon();
  // An unsaved project has no folder of its own, so the field stays empty.
  if (root && !(_workspaceRecord && _workspaceRecord->unsavedWorkspace())) {
    config.workspaceFolder = root->filePath().stringByDeletingLastPathComponent();
  }
  // Taken from the typeset path, not the file path, as a run may typeset a translated file in
  // place of the document.
  config.typesetFileName = root ? root->typesetPath().lastPathComponent() : hxc::String();
  config.fileSet = currentFileSet();
  config.openedFromCloudOrURL = _openedFromCloudOrURL;
  // Whether this configuration runs the project's script, which is what the held typesets wait for
  // after "Allow".
  bool const scriptRoutes = config.typesetConfig &&
                            config.typesetConfig->params()->buildScript() == TypesetParams::localBuildScriptReservedName();
  _ownedTypesetController->setConfiguration(config);
  // Released only after the controller has the configuration, so that the held typesets find the
  // script's route in place.
  if (_typesetsAwaitScriptRoute && scriptRoutes) {
    _typesetsAwaitScriptRoute = false;
    _releaseTypesetsAwaitingBuildScriptAnswer();
  }
}

void WorkspaceController::updateTypesetExpiryTimerConfiguration() {
  auto monitor = PowerMonitor::powerMonitor();
  // Without a monitor the status is taken as 1, which does not pause live typesetting; 0 does,
  // unless the settings allow it on battery.
  int64_t const status = monitor ? monitor->powerStatus() : 1;
  _liveTypesetPausedForBattery = status == 0 && !Settings::sharedSettings()->liveTypesetOnBatteryPower();
  if (_liveTypesetUpdateTimer) {
    // In power saving, updates are spaced by a delay of 3.0; otherwise the timer's timeout is
    // switched off.
    if (PowerSaveOn()) {
      _liveTypesetUpdateTimer->setTimeoutDisabled(false);
      _liveTypesetUpdateTimer->setDelay(3.0);
    } else {
      _liveTypesetUpdateTimer->setTimeoutDisabled(true);
    }
  }
  if (_display) {
    _display->workspaceControllerSettingsUpdated();
  }
}

bool WorkspaceController::localBuildScriptExists() {
  auto root = rootDocumentCommon();
  // A root that is itself a build script would find its own file here, as the path made below
  // would be its own.
  if (!root || root->filePath().length() == 0 ||
      root->filePath().pathExtension().lowercase() == zendriBuildScriptExtension()) {
    return false;
  }
  // The script has the root's name with another extension: for /p/main.tex the path is /p/main
  // with the script's extension.
  hxc::String const path =
      root->filePath().stringByDeletingPathExtension().stringByAppendingPathExtension(zendriBuildScriptExtension());
  if (hxc::folderExistsAtPath(path)) {
    return false;
  }
  // A script with nothing but white space in it runs nothing.
  std::shared_ptr<hxc::Data> const bytes = hxc::readFromPath(path);
  if (!bytes) {
    return false;
  }
  uint8_t const* data = bytes->ptr();
  // One byte that is not white space is enough. An empty file gives false, because any_of finds
  // nothing in an empty range.
  return std::any_of(data, data + bytes->size(), [](uint8_t c) { return std::isspace(c) == 0; });
}

bool WorkspaceController::livePreviewMode() {
  auto root = rootDocumentCommon();
  if (!root || !root->model() || !root->model()->treatAsLatex() || !rootIsTypesettable()) {
    return false;
  }
  // Engine and location come from the configuration in use, which may be the speciality or interim
  // one; the behaviour comes from the project's settings.
  auto configuration = currentTypesetConfiguration();
  if (!configuration) {
    return false;
  }
  auto const params = configuration->params();
  return typesetEngineIsZendriTeXFamily(params->typesetEngine()) && params->location() == TypesetLocationLocal &&
         _typesetSettings->params()->behaviour() == TypesetBehaviourLive;
}

void WorkspaceController::updateLivePreviewIfAppropriate() {
  // The snapshot is built only after these tests pass. An interim configuration does not get this
  // far, since the first parse is required.
  if (!_liveTypesetPausedForBattery && _rootFirstParseComplete && livePreviewMode() && _ownedTypesetController) {
    _ownedTypesetController->updateLivePreviewSnapshot(liveTypesetSnapshot());
  }
}

hxt::LiveTypesetWorkspaceSnapshot WorkspaceController::liveTypesetSnapshot() {
  hxt::LiveTypesetWorkspaceSnapshot snapshot;
  snapshot.visiblePages = _display ? _display->visiblePages() : hxc::Range(0, 0);
  // The edit count lets the receiver tell a newer snapshot from an older one.
  snapshot.revision = _editCount;
  if (_workspaceRecord && _workspaceRecord->unsavedWorkspace()) {
    snapshot.path = TypesetJob::kUnsavedWorkspaceFileName;
  } else if (_currentDocument && _rootDocument) {
    // The path is given from the root's folder: with the root at /p/main.tex, /p/ch/one.tex
    // becomes ch/one.tex.
    snapshot.path = _rootDocument->pathRelativeToMyDirectory(_currentDocument->filePath());
  }
  // The live runs spread their saved states over the file's lines, so that an edit anywhere
  // starts the engine close before it (the model keeps the count edit by edit).
  if (auto const& model = _currentDocument ? _currentDocument->model() : nullptr) {
    snapshot.lineCount = model->fakeModel() ? 1 : model->lineCount();
  }
  auto editor = _ownedEditorController ? _ownedEditorController->editor() : nullptr;
  if (editor && _display) {
    hxc::Range const selected = editor->selectedRange();
    // Without a selection the location is negative, and the line keeps the snapshot's default.
    if (selected.location >= 0) {
      snapshot.line = static_cast<int64_t>(editor->lineForIndex(static_cast<uint64_t>(selected.location)));
    }
  }
  return snapshot;
}

void WorkspaceController::presentShellEscapeQueryIfAppropriate(TypesetConfigAutosensor::ConsentQuestion question) {
  // An alert would break into a completion the user is choosing. Nothing is marked as pending on
  // this way out, so a later request can still ask.
  if (auto editor = _ownedEditorController ? _ownedEditorController->editor() : nullptr) {
    if (editor->autocompleteVisible()) {
      return;
    }
  }
  auto root = rootDocumentCommon();
  if (!root) {
    return;
  }
  // One question of each kind at a time: the sensor asks on every recomputation. A question
  // answered "Forbid" waits for the user's next typeset.
  int const kind = static_cast<int>(question);
  if (_consentQuestionPending.count(kind) > 0 || _consentQuestionDeclined.count(kind) > 0) {
    return;
  }
  bool const shellEscape = question == TypesetConfigAutosensor::ConsentQuestion::ShellEscape;
  hxc::String const document = root->fileDisplayName();
  hxc::String const what = shellEscape ? GLM()->shellEscapeAskedFor() : GLM()->localBuildScriptAskedFor();
  hxc::String const project = root->filePath().stringByDeletingLastPathComponent();
  if (_openedFromCloudOrURL || project.length() == 0 || !_consentStore) {
    // Code of a project from the cloud or a link is never run on a consent kept for later.
    _consentQuestionPending.insert(kind);
    (void)UserAlert::alertWithTitleText("Confirm Usage Policy",
                                        hxc::sprintF(GLM()->projectCodeFromElsewhere(), document, what));
    return;
  }
  _consentQuestionPending.insert(kind);
  std::weak_ptr<WorkspaceController> weak = shared_from_this();
  // The path is fixed when the question is put: the consent goes to the script the user was asked
  // about, even if the root is renamed before the answer.
  hxc::String const scriptPath =
      root->filePath().stringByDeletingPathExtension().stringByAppendingPathExtension(zendriBuildScriptExtension());
  auto allow = Action::actionWithTitleIconBlock(GLM()->allow(), hxc::String(), [weak, shellEscape, project, scriptPath, kind] {
    auto controller = weak.lock();
    if (!controller) {
      return;
    }
    controller->_consentQuestionPending.erase(kind);
    // Shell escape is allowed for the project's folder, a build script for that folder and the one
    // script path.
    auto error = shellEscape ? controller->_consentStore->recordShellEscapeConsent(project, true)
                             : controller->_consentStore->recordBuildScriptConsent(project, scriptPath);
    if (error) {
      hxc::cerr << "[ZDWorkspaceController presentShellEscapeQueryIfAppropriate] " << error->message << std::endl;
    }
    // The sensor is given the store again before the recomputation below, so that it works with
    // the consent just recorded.
    controller->_ownedTypesetController->typesetConfigAutosensor()->setConsent(controller->_consentStore, project,
                                                                                 controller->_openedFromCloudOrURL);
    if (!shellEscape) {
      // The typesets that asked run the script: they wait until the configuration carries it
      // (the sensing may take more than this turn, as when the root's parse is in flight).
      controller->_typesetsAwaitScriptRoute = true;
      controller->_buildScriptQuestionAlert = 0;
    }
    controller->updateTypesetConfiguration();
  });
  auto forbid = Action::actionWithTitleIconBlock(GLM()->forbid(), hxc::String(), [weak, kind, shellEscape] {
    if (auto controller = weak.lock()) {
      controller->_consentQuestionPending.erase(kind);
      // The refusal is remembered so that recomputations do not ask again; userAskedForTypeset
      // forgets it at the user's next typeset.
      controller->_consentQuestionDeclined.insert(kind);
      if (!shellEscape) {
        // After a refusal no new route is coming, so the held typesets run now, without the
        // script.
        controller->_releaseTypesetsAwaitingBuildScriptAnswer();
      }
    }
  });
  hxc::String const text = hxc::sprintF(GLM()->projectCodeConsentQuestion(), document, what);
  uint64_t const alert = UserAlert::alertWithTitleTextYesButtonNoButton("Confirm Usage Policy", text, allow, forbid);
  if (!shellEscape) {
    // Kept for the script question alone. A number other than 0 means that the question is up:
    // typesets may wait for it, and it can be withdrawn.
    _buildScriptQuestionAlert = alert;
  }
}

void WorkspaceController::_releaseTypesetsAwaitingBuildScriptAnswer() {
  _buildScriptQuestionAlert = 0;
  // On the next turns: the route the answer gives is in place by then.
  for (auto& typeset : std::exchange(_typesetsAwaitingBuildScriptAnswer, {})) {
    _dispatchToApplication(std::move(typeset));
  }
}

void WorkspaceController::_withdrawBuildScriptQuestion() {
  int const kind = static_cast<int>(TypesetConfigAutosensor::ConsentQuestion::LocalBuildScript);
  // There is something to withdraw only while the alert is up and unanswered.
  if (_buildScriptQuestionAlert == 0 || _consentQuestionPending.count(kind) == 0) {
    return;
  }
  UserAlert::withdrawAlert(_buildScriptQuestionAlert);
  // A withdrawn question counts neither as pending nor as declined: a script that comes back is
  // asked about anew.
  _consentQuestionPending.erase(kind);
  _releaseTypesetsAwaitingBuildScriptAnswer();
}

bool WorkspaceController::rootHasTextToTypeset() {
  auto root = rootDocumentCommon();
  auto const& model = root ? root->model() : nullptr;
  if (!model) {
    return true; // not read yet: the run says what it finds
  }
  hxc::String const text = model->contents();
  auto const& blank = hxc::CharacterSet::whitespaceNewlineSet();
  for (uint64_t i = 0; i < text.length(); ++i) {
    // Stops at the first character that is not blank. A text of spaces and line breaks gives
    // false; a lone comment sign gives true.
    if (!blank.isMember(text[i])) {
      return true;
    }
  }
  return false;
}

bool WorkspaceController::rootIsTypesettable() {
  auto root = rootDocumentCommon();
  // A build script opened as the root is not typeset. With no root the answer is true, so the lack
  // of one is not reported here.
  return !root || root->filePath().pathExtension().lowercase() != zendriBuildScriptExtension();
}

bool WorkspaceController::userAskedForTypeset(std::function<void()> const& typesetOnceAnswered) {
  // A script written a moment ago is known to this typeset, whether or not the folder's watch
  // has told of it yet.
  _folderOfBuildScriptChanged();
  auto const sensor = _ownedTypesetController ? _ownedTypesetController->typesetConfigAutosensor() : nullptr;
  if (!sensor) {
    return false;
  }
  // Taking the refusals out lets a question answered "Forbid" be asked again, now that the user
  // has called for a run.
  std::set<int> const declined = std::exchange(_consentQuestionDeclined, {});
  bool held = false;
  for (hxc::String const& warning : sensor->withheldCodeWarnings()) {
    if (warning == TypesetConfigAutosensor::kShellEscapeWithheldWarning) {
      // Shell escape is asked about again only after an earlier refusal, and the typeset does not
      // wait: it runs without it meanwhile.
      if (declined.count(static_cast<int>(TypesetConfigAutosensor::ConsentQuestion::ShellEscape)) > 0) {
        presentShellEscapeQueryIfAppropriate(TypesetConfigAutosensor::ConsentQuestion::ShellEscape);
      }
    } else if (warning == TypesetConfigAutosensor::kBuildScriptWithheldWarning) {
      // This typeset would run the script: it is asked about now, and the typeset waits for
      // the answer (a question already up takes this typeset too). A project from the cloud or
      // a link is only told that its script does not run.
      presentShellEscapeQueryIfAppropriate(TypesetConfigAutosensor::ConsentQuestion::LocalBuildScript);
      // Still 0 if no question could be put, as with a project from a link or an open completion
      // list: the typeset then goes ahead without the script.
      if (_buildScriptQuestionAlert != 0) {
        _typesetsAwaitingBuildScriptAnswer.push_back(typesetOnceAnswered);
        held = true;
      }
    }
  }
  return held;
}

hxc::String WorkspaceController::latexEquivalent() {
  auto model = rootDocumentModel();
  return model ? model->latexTranslation() : hxc::String();
}

// ---- Results ----

void WorkspaceController::handleTypesetCompletedUIForJob(std::shared_ptr<TypesetJob> const& job) {
  if (!_display) {
    return;
  }
  // Panes and focus change only after a run the user started. A live run ends while the user types
  // and must not take the focus.
  if (_display->capableOfSplitScreen() && job && job->typesetBehaviour() == TypesetBehaviourManual) {
    auto const layout = _display->displayPaneLayout();
    switch (Settings::sharedSettings()->postTypesetPaneBehaviour()) {
    case PostTypesetPaneBehaviourFocusEditorShowPDF:
      // The editor is to have the focus with the PDF in sight: an editor alone gets the output
      // beside it, unless the PDF is in a window of its own, and an output alone gets the editor
      // back.
      if ((layout == hxc::kProjectDisplayPaneLayoutEditorOnly && !_display->pdfExternallyDisplayed()) ||
          layout == hxc::kProjectDisplayPaneLayoutOutputOnly) {
        _display->setDisplayPaneLayout(hxc::kProjectDisplayPaneLayoutSideBySide);
      }
      _display->setFocussedElement(kFocussedElementEditor, false);
      break;
    case PostTypesetPaneBehaviourFocusPDF:
      // Here an output shown alone already meets the setting, so only an editor alone is split.
      if (!_display->pdfExternallyDisplayed() && layout == hxc::kProjectDisplayPaneLayoutEditorOnly) {
        _display->setDisplayPaneLayout(hxc::kProjectDisplayPaneLayoutSideBySide);
      }
      _display->setFocussedElement(kFocussedElementOutput, false);
      break;
    default:
      break;
    }
  }
  // Reached for live and manual runs alike, and also with a null job.
  _display->didCompleteTypesetJob(job);
}

void WorkspaceController::setDisplayedTypesettingState(WorkspaceDisplayTypesetState const& state,
                                                       std::function<void()> const& shown) {
  // Without a display there is nothing to show, and the callback is not called.
  if (!_display) {
    return;
  }
  _display->setDisplayedTypesettingState(state, [shown] {
    if (shown) {
      shown();
    }
  });
}

void WorkspaceController::warnNoTexLive() {
  if (_display) {
    _display->warnNoTexLive();
  }
}

void WorkspaceController::pushDisplayableToViewer(std::shared_ptr<DisplayOutput> const& output) {
  // The sync database is changed before the viewer shows the output, so that a scroll caused by
  // showing it is looked up in the new data. A null output clears the database.
  if (_ownedSyncController) {
    _ownedSyncController->updateSyncDatabase(output ? output->syncDatabase() : nullptr);
  }
  if (_display) {
    if (auto viewer = _display->outputDisplay()) {
      (void)viewer->showDisplayable(output);
    }
  }
}

void WorkspaceController::pushLogToDisplay(std::shared_ptr<TypesetLog> const& log, hxc::String const& bibtexLog) {
  // Stored first, since _pushErrorsToDisplay takes no arguments and has to find the logs here.
  _lastTypesetLog = log;
  _lastBibliographyLog = bibtexLog;
  _pushErrorsToDisplay();
}

void WorkspaceController::writePDFAndCall(Block block) {
  // With nothing to write, the block is still called, as the caller's work continues in it.
  if (!_workspaceRecord || _workspaceRecord->unsavedWorkspace() || !_ownedTypesetController) {
    if (block) {
      block();
    }
    return;
  }
  if (_ownedTypesetController->pdfWriteMayBeSlow() && _display) {
    auto display = _display;
    display->showBlockingMessage(hxc::String(), "Generating PDF...");
    // The lambda copies the old block before the assignment, so the new one wraps it and does not
    // call itself. The message is taken down first, and the caller goes on with a free display.
    block = [display, block] {
      display->hideBlockingMessage();
      if (block) {
        block();
      }
    };
  }
  _ownedTypesetController->writePDFAndCall(block);
}

void WorkspaceController::callWhenViewerDocumentWhole(Block block) {
  auto display = _display;
  if (display) {
    display->showBlockingMessage(hxc::String(), "Updating Document...");
  }
  // This needs a typeset controller; callWithAssociatedPDFOnDisk writes directly when there is
  // none. The display is captured by itself, so the message can be taken down without the
  // workspace controller.
  _ownedTypesetController->callWhenViewerDocumentWhole([display, block] {
    if (display) {
      display->hideBlockingMessage();
    }
    if (block) {
      block();
    }
  });
}

void WorkspaceController::callWithAssociatedPDFOnDisk(
    std::function<void(std::shared_ptr<FileSystemItem>, std::shared_ptr<hxc::BaseError<>>)> block) {
  if (!block) {
    return;
  }
  if (!_workspaceRecord || _workspaceRecord->unsavedWorkspace()) {
    // Both arguments null means that an unsaved project has no PDF on disk. That is not an error,
    // and the receiver has to tell it from a failure.
    block(nullptr, nullptr);
    return;
  }
  auto item = associatedPDFItem();
  auto fileSystem = item ? workspaceTypesettingFileSystem(item->fileSystemIdentifier) : nullptr;
  if (!fileSystem) {
    block(nullptr,
          hxc::makeError("File system has disappeared whilst trying to create a pdf on disk (presumably zdc logged out)"));
    return;
  }
  auto self = shared_from_this();
  // The file leaves the program (e-mailed, shown in the file manager): the live document is
  // whole and settled before it is written.
  auto write = [self, block, fileSystem, item] {
    self->writePDFAndCall([self, block, fileSystem, item] {
      // The file is opened once and the item kept: a later call writes the PDF anew but hands out
      // the same item.
      if (self->_openedPDFItem) {
        block(self->_openedPDFItem, nullptr);
        return;
      }
      (void)fileSystem->openFileAtPath(item->path, [self, block](std::shared_ptr<FileSystemItem> opened,
                                                                 std::shared_ptr<hxc::BaseError<>> error) {
        if (error || !opened) {
          block(nullptr, hxc::makeError("Error opening pdf item", error));
          return;
        }
        self->_openedPDFItem = opened;
        block(opened, nullptr);
      });
    });
  };
  if (!_ownedTypesetController) {
    write();
    return;
  }
  // The order is fixed: first the document is made whole, then it is written, then opened.
  callWhenViewerDocumentWhole(write);
}

std::shared_ptr<FileSystemItem> WorkspaceController::associatedPDFItem() {
  auto root = workspaceItem();
  if (!root) {
    return nullptr;
  }
  if (!workspaceTypesettingFileSystem(root->fileSystemIdentifier)) {
    return nullptr;
  }
  auto item = std::make_shared<FileSystemItem>();
  // The PDF lies beside the root in the same file system: /p/main.tex gives /p/main.pdf. The item
  // names that place whether or not a file is there.
  item->safeInit(root->path.stringByDeletingPathExtension().stringByAppendingPathExtension("pdf"),
                 root->fileSystemIdentifier);
  return item;
}

hxc::String WorkspaceController::associatedPDFPathIfExists() {
  auto root = workspaceItem();
  if (!root) {
    return hxc::String();
  }
  auto fileSystem = workspaceTypesettingFileSystem(root->fileSystemIdentifier);
  if (!fileSystem) {
    hxc::cerr << "[ZDWorkspaceController associatedPDFPathIfExists]: fs is nullptr" << std::endl;
    return hxc::String();
  }
  hxc::String const path = fileSystem->localDiskPathForItem(associatedPDFItem());
  // An empty path means the file system gave no place on the local disk; a path without a file
  // also comes back empty.
  return path.length() > 0 && hxc::fileExistsAtPath(path) ? path : hxc::String();
}

void WorkspaceController::refreshOutputs() {
  if (auto model = rootDocumentModel()) {
    // Treated as if the root had just been parsed, which sends the outputs through their usual
    // update.
    parseDataHasChanged(model);
  }
}

// ---- Saving and export ----

void WorkspaceController::saveAllUnsavedCompletion(std::function<void(std::shared_ptr<hxc::BaseError<>>)> completion) {
  // An unsaved project has no files to write. The completion still goes through the application
  // queue, as it does after real saves, so callers can rely on one order of events.
  if (!_workspaceRecord || _workspaceRecord->unsavedWorkspace()) {
    if (completion) {
      _dispatchToApplication([completion] { completion(nullptr); });
    }
    return;
  }
  auto const documents = allDocumentCommons();
  if (documents.empty()) {
    if (completion) {
      _dispatchToApplication([completion] { completion(nullptr); });
    }
    return;
  }
  // Each save reports once; the first failure is kept, the completion runs after the last.
  struct SaveAll {
    std::mutex mutex;
    size_t outstanding = 0;
    std::shared_ptr<hxc::BaseError<>> firstError;
  };
  auto state = std::make_shared<SaveAll>();
  // The full count is set before the first save starts. Were it raised save by save, one that
  // reports within its own call would bring it to 0 and end the whole too early.
  state->outstanding = documents.size();
  for (auto const& document : documents) {
    hxc::String const name = document->fileDisplayName();
    document->saveUnsavedChanges([state, completion, name](std::shared_ptr<hxc::BaseError<>> error) {
      bool last = false;
      std::shared_ptr<hxc::BaseError<>> first;
      {
        // Saves may report from different threads, so counting down and keeping the first error
        // are one step under the lock. The completion is dispatched after the lock is given up.
        std::lock_guard lock(state->mutex);
        if (error && !state->firstError) {
          state->firstError = hxc::makeError(hxc::String("Could not save '") + name + "'", error);
        }
        // With three documents the count goes 2, 1, 0, and the report that reaches 0 runs the
        // completion, whichever document it came from.
        last = --state->outstanding == 0;
        first = state->firstError;
      }
      if (last && completion) {
        hxc::QueueManager::applicationQueue()->dispatch([completion, first] { completion(first); });
      }
    });
  }
}

// Puts a failed save where the user looks for typesetting errors, as a log with one issue. The -1
// values and the empty path say that it belongs to no line or file.
void WorkspaceController::_pushSaveFailure(std::shared_ptr<hxc::BaseError<>> const& error) {
  auto log = std::make_shared<TypesetLog>();
  log->safeInit();
  hxc::String const text = hxc::String("Typesetting stopped: ") + error->message;
  log->addManagerLog(text + "\n");
  log->addZendriCreatedTypesetIssues(
      {ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, text, -1, -1, hxc::String())});
  pushLogToDisplay(log, hxc::String());
}

void WorkspaceController::saveIfPossibleAndCall(std::function<void()> const& then) {
  if (!_workspaceRecord || _workspaceRecord->unsavedWorkspace()) {
    std::weak_ptr<WorkspaceController> weak = shared_from_this();
    _dispatchToApplication([weak, then] {
      if (auto controller = weak.lock()) {
        // An unsaved project has no save to wait for, but the run must still get the current text,
        // so the file set is taken again just before it.
        controller->updateTypesetControllerConfig();
      }
      if (then) {
        then();
      }
    });
    return;
  }
  std::weak_ptr<WorkspaceController> weak = shared_from_this();
  saveAllUnsavedCompletion([weak, then](std::shared_ptr<hxc::BaseError<>> error) {
    auto controller = weak.lock();
    if (error) {
      // A run over files that could not be saved would typeset stale text: it does not start.
      if (controller) {
        controller->_pushSaveFailure(error);
      }
      // The function passed in is not called after a failure, so a caller must not count on
      // hearing back.
      return;
    }
    if (controller) {
      // The run takes the project's documents as they are now (a run that sends them, as the
      // cloud's does, sends this text).
      controller->updateTypesetControllerConfig();
    }
    // Called even if the controller has gone since; whatever it captures must hold without it.
    if (then) {
      then();
    }
  });
}

void WorkspaceController::exportProjectToFolderCompletion(hxc::String const& folder,
                                                          std::function<void(bool, hxc::String)> completion) {
  // Held strongly, so that the export can finish even if the project is closed while the saves are
  // under way.
  auto self = shared_from_this();
  auto finish = [completion](bool ok, hxc::String const& path) {
    if (completion) {
      completion(ok, path);
    }
  };
  saveAllUnsavedCompletion([self, folder, finish](std::shared_ptr<hxc::BaseError<>> saveError) {
    if (saveError) {
      hxc::cerr << "WorkspaceController::exportProjectToFolderCompletion: " << saveError->message << std::endl;
      finish(false, hxc::String());
      return;
    }
    auto root = self->rootDocumentCommon();
    if (!root) {
      finish(false, hxc::String());
      return;
    }
    // These file helpers return an error, so a true value here means failure.
    if (hxc::ensureFolderExists(folder)) {
      hxc::cerr << "WorkspaceController::exportProjectToFolderCompletion: error from ensureFolderExists" << std::endl;
      finish(false, hxc::String());
      return;
    }
    hxc::String rootFolder = root->filePath().stringByDeletingLastPathComponent();
    // The closing slash keeps a neighbour out: without it /p/paper would also match
    // /p/paper2/a.tex.
    if (!rootFolder.hasSuffix("/")) {
      rootFolder = rootFolder + "/";
    }
    for (auto const& document : self->allDocumentCommons()) {
      hxc::String const path = document->filePath();
      if (path.hasPrefix(rootFolder)) {
        // Files under the root's folder keep their place: /p/ch/one.tex goes to ch/one.tex in the
        // export, so relative inputs still work.
        hxc::String const destination = folder.stringByAppendingPathComponent(root->pathRelativeToMyDirectory(path));
        (void)hxc::ensureFolderExists(destination.stringByDeletingLastPathComponent());
        // The first failed copy ends the export. What was copied before stays in the folder.
        if (hxc::copyPath(path, destination)) {
          finish(false, hxc::String());
          return;
        }
      } else {
        // A file from outside the root's folder has no relative place and goes to the top by its
        // name. If that name is already there, the existing file is kept and this one is left out.
        hxc::String const destination = folder.stringByAppendingPathComponent(path.lastPathComponent());
        if (hxc::fileExistsAtPath(destination)) {
          continue;
        }
        if (hxc::copyPath(path, destination)) {
          finish(false, hxc::String());
          return;
        }
      }
    }
    hxc::String const pdf = self->associatedPDFPathIfExists();
    if (pdf.length() > 0) {
      hxc::String const destination = folder.stringByAppendingPathComponent(pdf.lastPathComponent());
      // The PDF is an extra: without one the export still succeeds, and a file of that name
      // already there is kept. A failed copy does count as failure.
      if (!hxc::fileExistsAtPath(destination) && hxc::copyPath(pdf, destination)) {
        finish(false, hxc::String());
        return;
      }
    }
    // On success the completion gets the path of the root's copy, ready to be opened; on failure
    // the path is empty.
    finish(true, folder.stringByAppendingPathComponent(root->filePath().lastPathComponent()));
  });
}

} // namespace zd
