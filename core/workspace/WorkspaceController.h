// zd::WorkspaceController: the controller of one open project, the centre of the application
// core. It owns the project's record, metadata, typeset controller (which alone holds the
// engine's view of the open documents, zd::WorkspaceFileSystemProxy), sync controller and
// live-typesetting timer, and later the autocomplete manager and the editor controller; it holds
// the root document and the document shown in the editor. It opens, loads and closes the
// project through its lifecycle states, links documents and runs the parse update of each,
// binds the window's display and editor, gives out search paths and images, merges its own
// issues into the typeset log, keeps the typesetting configuration, shows typeset results,
// writes the PDF beside the root and saves before typesetting.
//
// Its facets live in several sources: WorkspaceController.cpp (construction and reactions to
// outside changes), WorkspaceControllerLoading.cpp (opening, loading, closing, display and
// editor binding), WorkspaceControllerLinking.cpp (linked documents, parse updates, search
// paths, images, subfile linking and folder access, issues), WorkspaceControllerTypesetting.cpp
// (typesetting configuration, results and PDF output, saving and export).
//
// Ownership: only ever through a std::shared_ptr (the application controller makes the platform
// subclass with make_shared, then calls safeInit). Every observer and callback it hands out
// holds it weakly, except the first parse-queue-clear block and the posted steps that must run.
// Documents linked to the project hold it strongly until the close removes it from them.
//
// Threads: the controller works on the application queue. Mutexes: stateMutex (state,
// closeCompletions, openBlocks), parseQueueClearMutex (parseQueueClearBlocks),
// reparseHoldMutex (reparseHoldCount, reparsePending), loadCountMutex, recursive (loadCount),
// workspaceMutex, recursive (cachedSearchPaths, graphicsPathSuffixes); when both recursive
// mutexes are needed, workspaceMutex is taken first. No block is called under a mutex.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Deferred.h"
#include "common/core/Observable.h"
#include "common/core/String.h"
#include "common/system/FileStamp.h"
#include "core/app/AppWorkspaceController.h"
#include "core/display/WorkspaceOutputViewDisplay.h"
#include "core/editor/AutocompleteManager.h"
#include "core/editor/EditorDisplayProtocol.h"
#include "core/editor/EditorState.h"
#include "core/parser/IncludeFileLookup.h"
#include "core/parser/ParseResults.h"
#include "core/parser/SubfileDocumentOpener.h"
#include "core/parser/SubfileProvider.h"
#include "core/typeset/TypesetConfigAutosensor.h"
#include "core/typeset/TypesetController.h"
#include "core/workspace/GlobalSearchController.h"
#include "core/workspace/IncludeRenames.h"
#include "core/workspace/SearchPaths.h"
#include "core/workspace/TagSearch.h"
#include "core/workspace/WorkspaceControllerDisplay.h"
#include "core/workspace/WorkspaceNavigation.h"
#include "core/workspace/WorkspaceZipExport.h"

namespace hxc {
class CoreFoundationLocalFileSystemWatcher;
}

namespace hxt {
struct LiveTypesetWorkspaceSnapshot;
}

namespace zd {

class AppController;
class AppState;
class DocumentCommon;
class DocumentModel;
class EditorController;
class ExpiryTimer;
class FileSystemItem;
class ParserSubfileScope;
class ProjectMetadata;
class SubfileCache;
class SyncController;
class TypesetConsentStore;
class TypesetSettings;
class Workspace;
class WorkspaceFileManager;
class WorkspaceFileSet;
class WorkspaceFileSystemProxy;
class ZendriTypesetIssue;

enum EZDWorkspaceControllerState : int32_t {
  kZDWorkspaceControllerStateLoading = 0,
  kZDWorkspaceControllerStateCloseRequestedWhileLoading = 1,
  kZDWorkspaceControllerStateOpen = 2,
  kZDWorkspaceControllerStateClosing = 3,
  kZDWorkspaceControllerStateClosed = 4,
};

class WorkspaceController : public std::enable_shared_from_this<WorkspaceController>,
                            public TypesetControllerDelegate,
                            public AutocompleteManagerDelegate,
                            public SyncTexHubProtocol,
                            public EditorControllerDelegate,
                            public SubfileCacheDelegate,
                            public GlobalSearchControllerDelegate,
                            public EditorWorkspaceLink,
                            public SubfileProvider,
                            public AppWorkspaceController,
                            public TagSearchDatabaseProvider,
                            public WorkspaceArchiveSource,
                            public WorkspaceTabBarDataSource,
                            public WorkspaceTabBarSelectionTarget,
                            public JumpDelegate {
public:
  using Block = std::function<void()>;
  using OpenHandler = std::function<void(EZDDocumentOpenCode)>;

  // How long a close waits for its three signals before it ends anyway (30 s).
  static constexpr std::chrono::milliseconds kDefaultCloseTimeout{30000};

  WorkspaceController() = default;
  WorkspaceController(WorkspaceController const&) = delete;
  WorkspaceController& operator=(WorkspaceController const&) = delete;
  ~WorkspaceController() override;

  // ---- Construction (WorkspaceController.cpp) ----

  // Second phase; on the application queue, once owned by a shared pointer. Everything it
  // makes is made here; the error of a part that cannot be made (the metadata, the typeset
  // controller) fails the open instead of ending the process.
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<>> safeInit(std::shared_ptr<Workspace> const& workspace,
                                                                  std::shared_ptr<AppController> const& appController);
  // The project was opened from a cloud project or a link: code it names is never run on
  // consent recorded before, the user is asked every time. Before opening starts.
  void setOpenedFromCloudOrURL(bool opened) { _openedFromCloudOrURL = opened; }
  [[nodiscard]] bool openedFromCloudOrURL() const { return _openedFromCloudOrURL; }
  // The per-project consent store (a local file, never synced); null: never consented. Before
  // safeInit.
  void setConsentStore(std::shared_ptr<TypesetConsentStore> store) { _consentStore = std::move(store); }
  // Replaces the environment the typeset controller is made with (tests); before safeInit.
  void setTypesetEnvironment(TypesetControllerEnvironment environment) { _typesetEnvironment = std::move(environment); }
  void settingsChanged();
  void workspaceChanged();
  void markWorkspaceControllerAsOperatingInUnsafeMode() override { _operatingInUnsafeMode = true; }
  // The root document is decoded in this encoding instead of the user's (the platform's open
  // reads it); before opening starts.
  void setRootDocumentEncoding(hxc::PlatformEncoding encoding) override { _rootDocumentEncoding = encoding; }
  [[nodiscard]] std::optional<hxc::PlatformEncoding> rootDocumentEncoding() const { return _rootDocumentEncoding; }

  [[nodiscard]] std::shared_ptr<Workspace> workspace() const override { return _workspaceRecord; }
  [[nodiscard]] hxc::String logName() const override;
  [[nodiscard]] std::shared_ptr<TypesetController> typesetController() const { return _ownedTypesetController; }
  [[nodiscard]] std::shared_ptr<EditorController> editorController() const { return _ownedEditorController; }
  [[nodiscard]] std::shared_ptr<ProjectMetadata> metadata() const { return _projectMetadata; }
  [[nodiscard]] std::shared_ptr<SyncController> syncController() const { return _ownedSyncController; }
  [[nodiscard]] std::shared_ptr<WorkspaceFileManager> fileManager() const { return _fileManager; }
  [[nodiscard]] std::shared_ptr<AutocompleteManager> autocompleteManager() const { return _autocompleteManager; }
  // The project's own typeset settings (read from the record, written back on every change).
  [[nodiscard]] std::shared_ptr<TypesetSettings> typesetSettings() const { return _typesetSettings; }
  [[nodiscard]] std::shared_ptr<DocumentCommon> documentCommon() override { return _currentDocument; }
  [[nodiscard]] std::shared_ptr<DocumentCommon> rootDocumentCommon() override { return _rootDocument; }
  [[nodiscard]] std::shared_ptr<DocumentModel> rootDocumentModel();
  [[nodiscard]] std::shared_ptr<WorkspaceControllerDisplay> workspaceDisplay() const override { return _display; }
  [[nodiscard]] EZDWorkspaceControllerState state();
  [[nodiscard]] uint64_t editCount() const { return _editCount; }

  // ---- Opening, loading, closing (WorkspaceControllerLoading.cpp) ----

  void initiateOpenFromRootDocumentFullLoadHandler(OpenHandler openHandler, Block fullLoadHandler) override;
  // Opens the root document and calls the handler; the base reports a failure.
  virtual void implementOpenFromRootDocument(OpenHandler handler);
  void callBlockWhenWorkspaceOpen(Block block);
  void setRootDocument(std::shared_ptr<DocumentCommon> const& document);
  void setDocumentCommon(std::shared_ptr<DocumentCommon> const& document);
  void potentialPostLoad();
  void parseQueueClear();
  void parseQueueClearedFirstTime();
  void closeWorkspaceWithCompletion(std::function<void()> completion) override;
  void killAndCall(std::function<void()> block) override;
  // How long a close waits for its signals (tests shorten it).
  void setCloseTimeout(std::chrono::milliseconds timeout) { _closeTimeout = timeout; }

  // ---- Display and editor binding (WorkspaceControllerLoading.cpp) ----

  void setWorkspaceDisplay(std::shared_ptr<WorkspaceControllerDisplay> const& display);
  void assignEditor(std::shared_ptr<EditorDisplayProtocol> const& editor);
  void setupEditorFromCurrentDocument();
  [[nodiscard]] std::shared_ptr<DocumentModelLocation> currentLocation() override;
  [[nodiscard]] EditorState currentEditorState();

  // ---- Linked documents and parse updates (WorkspaceControllerLinking.cpp) ----

  void linkDocumentToWorkspace(std::shared_ptr<DocumentCommon> const& document) override;
  void unlinkDocumentFromWorkspace(std::shared_ptr<DocumentCommon> const& document) override;
  void parseDataChangedForDocument(std::shared_ptr<DocumentCommon> const& document);
  void parseDataHasChanged(std::shared_ptr<DocumentModel> const& model);
  void updateMetadata();
  void initiateFullReparse();
  void reparseAndFlushUnusedDocuments();
  void didCreateNewFile() override;
  void incrementLoadCount() override;
  void decrementLoadCount() override;
  void notifyEditingHappenedOutsideEditor(std::shared_ptr<DocumentCommon> const& document) override;
  void notifyEditingHappenedFromLine(uint64_t line) override;
  // The name the project's typesetting gives the document (relative to the root's folder).
  [[nodiscard]] hxc::String liveTypesetNameOf(std::shared_ptr<DocumentCommon> const& document) const;
  void fireAutotypesetIfAppropriate() override;
  [[nodiscard]] std::vector<std::shared_ptr<DocumentCommon>> allDocumentCommons() override;
  [[nodiscard]] std::vector<std::shared_ptr<DocumentModel>> allDocumentModels();
  [[nodiscard]] bool documentInUse(std::shared_ptr<DocumentCommon> const& document) override;
  [[nodiscard]] std::shared_ptr<DocumentCommon> guessDocumentCommonForPath(hxc::String const& path);
  [[nodiscard]] uint64_t reparseHoldCount();
  [[nodiscard]] uint64_t loadCount();

  // The document's link (DocumentWorkspaceLink).
  void fileDidChangeTypeFromLine(hxc::String const& fileName, int32_t includeType, int64_t line) override;
  [[nodiscard]] std::shared_ptr<FileSystemItem> workspaceItem() override;
  void setWorkspaceItem(std::shared_ptr<FileSystemItem> const& item) override;
  void invokePathChangeHandler() override;
  void jumpToLocation(std::shared_ptr<DocumentModelLocation> const& location, bool select,
                      std::function<void()> const& completion) override;

  // ---- Search paths and images (WorkspaceControllerLinking.cpp) ----

  [[nodiscard]] std::shared_ptr<SearchPaths> searchPaths() override;
  // The folder includes resolve in: the root document's.
  [[nodiscard]] std::shared_ptr<FileSystemItem> projectFolder() override { return rootSearchItem(); }
  [[nodiscard]] virtual std::shared_ptr<SearchPaths> platformSearchPaths();
  [[nodiscard]] virtual std::shared_ptr<SearchPaths> userSearchPaths();
  void resetSearchPaths();
  void unionGraphicsPathSuffixes(std::set<hxc::String> const& suffixes);
  [[nodiscard]] std::vector<hxc::String> graphicsPathSuffixes();
  [[nodiscard]] std::shared_ptr<FileSystemItem> searchPathForPath(hxc::String const& path) override;
  [[nodiscard]] std::shared_ptr<FileSystemItem> fullItemForImage(hxc::String const& name) override;
  [[nodiscard]] std::shared_ptr<FileSystemItem> rootSearchItem() override;

  // ---- Subfile linking and folder access (WorkspaceControllerLinking.cpp) ----

  void requestLinkingForMissingTypesetPaths(std::set<hxc::String> const& paths) override;
  // The parser's include scopes, made through the subfile cache under the workspace mutex.
  [[nodiscard]] SubfileScopeAnswer tryCreateSubfileScope(
      hxc::String const& fileName, hxc::String const& supplementaryPath, bool appendAdjustment,
      std::shared_ptr<DocumentModelLocation> const& location, EZDDocumentIncludeFileType type,
      std::shared_ptr<ParserSubfile> const& originatingSubfile) override;
  void subfileNeedsLinking(std::shared_ptr<ParserSubfile> const& subfile, std::function<void()> completion) override;
  [[nodiscard]] std::shared_ptr<SubfileCache> subfileCache() const { return _subfileCache; }
  void pushSSBDialogue(hxc::String const& folderPath);
  [[nodiscard]] bool parentFolderIsInaccessible();
  void handleBadEncodingForDocument(std::shared_ptr<DocumentCommon> const& document);
  [[nodiscard]] bool mayRequestFolderAccess() const { return _mayRequestFolderAccess; }
  // The scopes made for the paths a built-in run did not find.
  [[nodiscard]] std::vector<std::shared_ptr<ParserSubfileScope>> pendingLinkRequests() const {
    return _pendingLinkRequests;
  }

  // ---- Issues (WorkspaceControllerLinking.cpp) ----

  void _pushErrorsToDisplay();
  // The pushed issues of the document in the editor to the editor's ruler.
  void _pushIssuesToEditor();
  void handleMissingParserFile(MissingParserFile const& file, std::vector<std::shared_ptr<ZendriTypesetIssue>>& issues);
  // Offers once per path to create a missing included TeX or bibliography file
  // (WorkspaceControllerFiles.cpp).
  virtual void handleAutocreateMissingParserFile(MissingParserFile const& file);
  // Where the paths already asked about are kept; the application's state when not set (tests).
  void setAutocreateAppState(std::shared_ptr<AppState> state) { _autocreateAppState = std::move(state); }
  // Makes the folders and the empty file at a local path, never replacing a file: an existing
  // one is left as it is (null error). Used by the Create answer.
  [[nodiscard]] static std::shared_ptr<hxc::BaseError<>> createMissingIncludedFile(hxc::String const& path);
  // Whether the path lies inside the folder once both are resolved (symbolic links and "..").
  [[nodiscard]] static bool pathIsInsideFolder(hxc::String const& path, hxc::String const& folder);
  [[nodiscard]] std::map<hxc::String, std::vector<std::shared_ptr<ZendriTypesetIssue>>> missingFileIssuesByPath() const {
    return _missingFileIssuesByPath;
  }
  // The folders where the model's missing included files would lie are watched until one of
  // them gains an entry; then the project looks for its included files again, so that a file
  // made by someone else (a collaborator on a cloud project, another program) joins it
  // (WorkspaceControllerFiles.cpp).
  void _watchForMissingIncludesOfModel(std::shared_ptr<DocumentModel> const& model);

  // ---- Include lines of a moved file (WorkspaceControllerFiles.cpp) ----

  struct DocumentIncludeRenames {
    std::shared_ptr<DocumentCommon> document;
    std::vector<IncludeRename> renames;
  };
  // The \input, \include and \subfile lines of the project's documents that name the file (or a
  // file below the folder) that moved from one local path to the other, with their new names;
  // names are read from the root file's folder, as the typesetting reads them.
  [[nodiscard]] std::vector<DocumentIncludeRenames> includeRenamesForMove(hxc::String const& from,
                                                                          hxc::String const& to, bool folder);
  // Each document's lines renamed as one step of undo.
  static void applyIncludeRenames(std::vector<DocumentIncludeRenames> const& renames);

  // ---- Typesetting configuration (WorkspaceControllerTypesetting.cpp) ----

  void updateTypesetConfiguration();
  [[nodiscard]] std::shared_ptr<TypesetConfig> currentTypesetConfiguration();
  // Whether the configuration is the one the project will typeset with: the root's first parse
  // has been sensed and no switch out of live typesetting (for a document our engine cannot
  // serve, to the installed distribution) is still to come. Application queue.
  [[nodiscard]] bool typesetRouteSettled();
  // The fixed configuration of Markdown and plain-text roots (XeLaTeX, or our engine in Unicode
  // mode without a distribution).
  [[nodiscard]] std::shared_ptr<TypesetConfig> specialityConfiguration();
  [[nodiscard]] bool visibleDifferenceFrom(std::shared_ptr<TypesetConfig> const& configuration);
  void pullAcrossConfigurationIfAppropriate();
  [[nodiscard]] std::shared_ptr<WorkspaceFileSet> currentFileSet();
  void updateTypesetControllerConfig();
  void updateTypesetExpiryTimerConfiguration();
  // Whether the project has a local build script: a file beside the root with the root's name
  // and the extension "zdbuild" that holds something to run. An empty script (as Create/Open the
  // Local Build Script makes it) is none, nor is the root itself when it is a build script.
  [[nodiscard]] bool localBuildScriptExists();
  [[nodiscard]] bool livePreviewMode();
  void updateLivePreviewIfAppropriate() override;
  [[nodiscard]] hxt::LiveTypesetWorkspaceSnapshot liveTypesetSnapshot();
  void presentShellEscapeQueryIfAppropriate(TypesetConfigAutosensor::ConsentQuestion question);
  [[nodiscard]] hxc::String latexEquivalent() override;
  [[nodiscard]] bool rootHasTextToTypeset() override;
  // A build script (".zdbuild") opened as a document of its own is edited, never typeset.
  [[nodiscard]] bool rootIsTypesettable() override;
  [[nodiscard]] bool liveTypesetPausedForBattery() const { return _liveTypesetPausedForBattery; }
  // Whether a consent question of that kind is waiting for the user's answer.
  [[nodiscard]] bool consentQuestionPending(TypesetConfigAutosensor::ConsentQuestion question) const {
    return _consentQuestionPending.count(static_cast<int>(question)) > 0;
  }

  // ---- Typeset results and PDF output (WorkspaceControllerTypesetting.cpp) ----

  void handleTypesetCompletedUIForJob(std::shared_ptr<TypesetJob> const& job) override;
  void setDisplayedTypesettingState(WorkspaceDisplayTypesetState const& state,
                                    std::function<void()> const& shown) override;
  void warnNoTexLive() override;
  // Asks whether this project's TeX Live runs may go without their sandbox; "Allow" keeps the
  // answer and typesets again (WorkspaceControllerSandbox.cpp).
  void askToRunUnconfined(hxc::String const& reason) override;
  void pushDisplayableToViewer(std::shared_ptr<DisplayOutput> const& output) override;
  void pushLogToDisplay(std::shared_ptr<TypesetLog> const& log, hxc::String const& bibtexLog) override;
  void writePDFAndCall(Block block);
  void callWhenViewerDocumentWhole(Block block);
  void callWithAssociatedPDFOnDisk(
      std::function<void(std::shared_ptr<FileSystemItem>, std::shared_ptr<hxc::BaseError<>>)> block);
  [[nodiscard]] std::shared_ptr<FileSystemItem> associatedPDFItem();
  [[nodiscard]] hxc::String associatedPDFPathIfExists();
  void refreshOutputs();
  [[nodiscard]] std::shared_ptr<TypesetLog> lastTypesetLog() const { return _lastTypesetLog; }

  // ---- Saving and export (WorkspaceControllerTypesetting.cpp) ----

  // Saves every unsaved document; the completion (application queue) gets the first save
  // error, null when every save succeeded.
  void saveAllUnsavedCompletion(std::function<void(std::shared_ptr<hxc::BaseError<>>)> completion);
  // Before a run: the block runs only when every save succeeded; a failed save stops the run
  // with an issue naming the document.
  void saveIfPossibleAndCall(std::function<void()> const& then) override;
  // A question about code the project asks for that the user answered "Forbid" is put again,
  // now, when that code is still withheld: the user's typeset is their moment to change it.
  // Puts again the questions answered "Forbid"; a local build script waiting for consent is
  // asked about here, and the typeset waits for the answer.
  bool userAskedForTypeset(std::function<void()> const& typesetOnceAnswered) override;
  void exportProjectToFolderCompletion(hxc::String const& folder, std::function<void(bool, hxc::String)> completion);

  // ---- Tabs (WorkspaceControllerNavigation.cpp) ----

  [[nodiscard]] std::vector<std::shared_ptr<WorkspaceTabBarItemDataSource>> tabs() override;
  [[nodiscard]] std::shared_ptr<WorkspaceTabBarItemDataSource> currentTab() override;
  [[nodiscard]] bool hideTabBarForSingleTab() override;
  void createNewTabForItem(std::shared_ptr<FileSystemItem> const& item) override;
  void duplicateTab(std::shared_ptr<WorkspaceTabBarItemDataSource> const& item) override;
  void closeTab(std::shared_ptr<WorkspaceTabBarItemDataSource> const& item) override;
  void setTabsMutationHandler(std::function<void()> handler) override { _tabsMutationHandler = std::move(handler); }
  void setTabSelectionUpdateHandler(std::function<void()> handler) override {
    _tabSelectionUpdateHandler = std::move(handler);
  }
  void moveTabAtIndex(int64_t from, int64_t to) override;
  void didSelectTabItem(std::shared_ptr<WorkspaceTabBarItemDataSource> const& item) override;
  void goToNextTab();
  void goToPreviousTab();
  void createNewTabForLocation(std::shared_ptr<DocumentModelLocation> const& location);
  void updateCurrentTabState(std::shared_ptr<WorkspaceTabState> const& tab);
  void preserveDisplayStateInTabState(std::shared_ptr<WorkspaceTabState> const& tab);
  // The caret, the selection, the editor's top line and the viewer's page, as the window shows
  // them, into the current tab, as a close puts them there: what a quit or a crash leaves in the
  // record then is where the user was, not the last jump. Nothing while the project loads.
  void preserveDisplayStateInCurrentTab();
  void updateDisplayToMatchCurrentTabState();
  // The viewer shows the page, zoom and layout the current tab recorded.
  void _restoreViewerFromCurrentTabState();
  void restoreEditorStateUpdateSelectedRange(TabEditorState const& state, bool updateSelectedRange);

  // ---- Jumps and the navigation history (WorkspaceControllerNavigation.cpp) ----

  void synchronisePDFWithLocation(std::shared_ptr<DocumentModelLocation> const& location) override;
  void jumpToLocation(std::shared_ptr<DocumentModelLocation> const& location, bool addToHistory,
                      std::function<void(bool)> const& completion) override;
  void jumpToLineOfFile(int64_t line, hxc::String const& path) override;
  void jumpToFileSystemItem(std::shared_ptr<FileSystemItem> const& item) override;
  void switchFocusToEditor() override;
  void jumpToLastLocationVisitedInModel(std::shared_ptr<DocumentModel> const& model) override;
  void pushedEditorBackwardArrow();
  void pushedEditorForwardArrow();
  // Whether a jump to the location would report back (its document can be shown here).
  [[nodiscard]] bool jumpWouldReport(std::shared_ptr<DocumentModelLocation> const& location);

  // ---- Project search, tag search and the zip export's view (WorkspaceControllerSearch.cpp) ----

  // The project-wide search, made once a display answers a search display; null before.
  [[nodiscard]] std::shared_ptr<GlobalSearchController> searchController();
  // Starts a project-wide search; nothing happens while no search controller can be made.
  void initiateGlobalSearch(GlobalSearchInput const& input);
  // A new database of the project's files, sections, figures, tables, citations and labels.
  [[nodiscard]] std::shared_ptr<TagSearchDatabase> tagSearchDatabase() override;
  [[nodiscard]] hxc::String archiveRootFilePath() override;
  [[nodiscard]] std::vector<hxc::String> archiveDocumentPaths() override;
  void archiveSaveAllUnsaved(std::function<void(std::shared_ptr<hxc::BaseError<>>)> completion) override;
  void archiveCallWithIntermediateFiles(
      std::function<void(std::shared_ptr<hxt::ReadWriteFileSystemProxy>)> block) override;
  [[nodiscard]] hxc::String archiveAssociatedPDFPath() override;

  void searchCompleted() override {}
  void implementReplace(std::shared_ptr<GlobalSearchResult> result, hxc::String replacement,
                        std::function<void(bool)> completion) override;

  // ---- Source and output synchronisation (WorkspaceControllerSync.cpp) ----

  void viewerDidScrollToPosition(ViewerPosition const& position) override;
  void syncTexJumpEditorToPoint(hxc::Point point, uint64_t pageIndex, hxc::String const& leading,
                                hxc::String const& trailing) override;
  void syncPdfToCharacterIndex(int64_t index) override;
  void editorDidScrollTo(double line) override;
  // The window's commands: the output to the caret; the editor to the output.
  void syncPDFWithEditor();
  void syncEditorWithPDF();
  void alignTopOfTextViewWith(ViewerPosition const& position);
  void alignTopOfPDFWithOnlyIfAutosyncing(EditorPosition const& position, bool onlyIfAutosyncing);
  // The line counts from 1, as SyncTeX counts; true when the viewer was given a position.
  // nearTop: the place comes near the top of the panes (see syncJumpNearTop).
  bool synchronisePDFToFileLineColumn(hxc::String path, int64_t line, int64_t column, bool nearTop = false);
  // Runs the block unless another guarded block is running (then it is dropped): moving one
  // side makes the other report a scroll, which must not start a synchronisation back.
  void synctexSuppressBlock(std::function<void()> const& block);

  virtual void platformHandleClose() {}

protected:
  // Registers the shared-location observer; called by safeInit only.
  void platformSpecificInit();
  void finaliseCloseWorkspace();
  // A full reparse, or marks one pending while a parse update runs.
  void _requestHeldFullReparse();
  void _refreshCreatedIssuesForModel(std::shared_ptr<DocumentModel> const& model);
  // An issue at the line of each include of the model whose file is a named pipe, a device or a
  // socket: such a file is never read (reading a pipe waits for a writer), so the user is told
  // why the include does nothing.
  void _addRefusedIncludeIssuesForModel(std::shared_ptr<DocumentModel> const& model,
                                        std::vector<std::shared_ptr<ZendriTypesetIssue>>& issues);
  [[nodiscard]] std::shared_ptr<TypesetConfig> _specialityConfigurationForChosenRoute();
  void _leaveLiveTypesetting();
  // No file of the project is being opened or parsed: its sensed route has all it will get.
  [[nodiscard]] bool _projectParsesQuiet();
  // Back to live typesetting when it was left for the local build script alone and the script is
  // no longer in force (removed, emptied, or no longer consented to), unless the user has chosen
  // another behaviour since.
  void _returnToLiveTypesettingIfLeftForBuildScript(bool couldLive);
  // Follows the root's folder, so that a build script made, changed or removed there is sensed
  // without waiting for an edit.
  void _watchFolderForBuildScript(hxc::String const& folder);
  void _folderOfBuildScriptChanged();
  // The typesets that wait for the build script's question go on (on the next turns).
  void _releaseTypesetsAwaitingBuildScriptAnswer();
  // The build script's question, asked and not answered, goes (the script has gone).
  void _withdrawBuildScriptQuestion();
  // A tab operation's completion: a tab was made, so the record changed and the tab is shown.
  [[nodiscard]] std::function<void(std::shared_ptr<WorkspaceTabState>)> _showTabOnceMade();
  // The tab the bar's item stands for, or the current tab.
  [[nodiscard]] std::shared_ptr<WorkspaceTabState> _tabStateOrCurrent(
      std::shared_ptr<WorkspaceTabBarItemDataSource> const& item);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _writeUnsafeModeBackup(std::shared_ptr<DocumentCommon> const& document);
public:
  // Where the bytes of a file opened in another encoding are kept: the application's folder
  // "Encoding-Backups", under the file's name and the time.
  [[nodiscard]] static hxc::String encodingBackupPathForFile(hxc::String const& path);
private:
  void _dispatchToApplication(Block block);
  void _pushSaveFailure(std::shared_ptr<hxc::BaseError<>> const& error);

  std::shared_ptr<TypesetConfig> _cachedSpecialityConfiguration;
  std::shared_ptr<Workspace> _workspaceRecord;
  std::shared_ptr<TypesetSettings> _typesetSettings;
  std::shared_ptr<AutocompleteManager> _autocompleteManager;
  std::shared_ptr<EditorController> _ownedEditorController;
  std::shared_ptr<SearchPaths> _cachedSearchPaths;
  std::shared_ptr<TypesetController> _ownedTypesetController;
  std::shared_ptr<WorkspaceFileSystemProxy> _fileSystemProxy; // handed to the typeset controller
  std::shared_ptr<ExpiryTimer> _liveTypesetUpdateTimer;
  std::shared_ptr<hxc::BaseObservable<>> _controllerObservable;
  std::shared_ptr<WorkspaceControllerDisplay> _display;
  std::recursive_mutex _workspaceMutex;
  std::mutex _reparseHoldMutex;
  uint64_t _reparseHoldCount = 0;
  bool _reparsePending = false;
  bool _rootFirstParseComplete = false;
  bool _operatingInUnsafeMode = false;
  bool _openedFromCloudOrURL = false;
  std::vector<hxc::String> _graphicsPathSuffixes;
  std::vector<hxc::String> _ignoredDocumentExtensions;
  uint64_t _loadCount = 0;
  bool _liveTypesetPausedForBattery = false;
  std::mutex _stateMutex;
  EZDWorkspaceControllerState _state = kZDWorkspaceControllerStateLoading;
  std::vector<std::function<void()>> _closeCompletions;
  std::vector<Block> _openBlocks;
  std::shared_ptr<SyncController> _ownedSyncController;
  std::recursive_mutex _loadCountMutex;
  std::vector<Block> _parseQueueClearBlocks;
  std::mutex _parseQueueClearMutex;
  uint64_t _editCount = 0;
  std::shared_ptr<AppController> _appController;
  std::map<uint64_t, std::shared_ptr<hxc::Deferred>> _linkedDocumentTokens;
  std::vector<std::shared_ptr<ParserSubfileScope>> _pendingLinkRequests;
  std::shared_ptr<hxc::Deferred> _powerStatusObserverToken;
  std::shared_ptr<ProjectMetadata> _projectMetadata;
  bool _lastConfigurationWasZendriTeX = false;
  bool _mayRequestFolderAccess = true;
  std::shared_ptr<TypesetLog> _lastTypesetLog;
  hxc::String _lastBibliographyLog;
  // Every issue of the last push, of all files; the editor is given those of its own file.
  std::vector<std::shared_ptr<ZendriTypesetIssue>> _pushedIssues;
  std::map<hxc::String, std::vector<std::shared_ptr<ZendriTypesetIssue>>> _missingFileIssuesByPath;
  // The names of the included files Zendri refused to read (not regular files), by the path of
  // the model that includes them: the engine's own reports of them (a file not found, the
  // emergency stop after it) are left out of the list, which has the refusal at its line.
  std::map<hxc::String, std::vector<hxc::String>> _refusedIncludeNamesByPath;
  std::shared_ptr<hxc::Deferred> _settingsObserverToken;
  std::shared_ptr<hxc::Deferred> _workspaceObserverToken;
  std::shared_ptr<hxc::Deferred> _sharedLocationObserverToken;
  std::shared_ptr<hxc::Deferred> _typesetSettingsObserverToken;
  std::shared_ptr<DocumentCommon> _rootDocument;
  std::shared_ptr<DocumentCommon> _currentDocument;
  std::shared_ptr<SubfileCache> _subfileCache; // made by setRootDocument
  std::shared_ptr<FileSystemItem> _openedPDFItem;
  std::shared_ptr<TypesetConsentStore> _consentStore;
  // The consent questions queued and not yet answered (by ConsentQuestion).
  std::set<int> _consentQuestionPending;
  bool _unconfinedQuestionPending = false;
  // Questions answered "Forbid": not put again by the sensor until the user asks for a typeset.
  std::set<int> _consentQuestionDeclined;
  // The build script's question while it waits for the answer (its alert), and the typesets
  // the user asked for meanwhile, which go on once it is answered or gone.
  uint64_t _buildScriptQuestionAlert = 0;
  std::vector<std::function<void()>> _typesetsAwaitingBuildScriptAnswer;
  // Set by "Allow": the typesets above wait for the configuration that runs the script.
  bool _typesetsAwaitScriptRoute = false;
  // Live typesetting was left because the local build script took over; what was changed then.
  bool _liveLeftForBuildScript = false;
  bool _liveLeftMovedToCloud = false;
  // The watch on the root's folder and the script's state as last sensed (its stamp, and
  // whether it held something to run).
  std::shared_ptr<hxc::CoreFoundationLocalFileSystemWatcher> _buildScriptFolderWatcher;
  hxc::String _buildScriptWatchedFolder;
  std::pair<hxc::FileStamp, bool> _sensedBuildScript;
  TypesetControllerEnvironment _typesetEnvironment;
  std::chrono::milliseconds _closeTimeout = kDefaultCloseTimeout;
  std::optional<hxc::PlatformEncoding> _rootDocumentEncoding;
  std::shared_ptr<GlobalSearchController> _globalSearchController;
  std::function<void()> _tabsMutationHandler;
  std::shared_ptr<WorkspaceFileManager> _fileManager;
  std::shared_ptr<hxc::Deferred> _fileManagerObserverToken;
  struct MissingIncludeWatches;
  std::shared_ptr<MissingIncludeWatches> _missingIncludeWatches;
  void _watchMissingIncludeFolders();
  void _forgetMissingIncludesOfPath(hxc::String const& path);
  void _missingIncludeFolderChanged();
  bool _autocreateQueriesSuppressed = false;
  std::set<uint64_t> _autocreateQueriedKeys;
  std::shared_ptr<AppState> _autocreateAppState;
  std::function<void()> _tabSelectionUpdateHandler;
  bool _restoringEditorState = false;
  // Whether the window shows a place of the user's: the current tab's remembered place once it
  // has been shown (or passed over for an edit made first), or any jump since. Until then the
  // editor's caret is only where the text opened, and is not recorded over the remembered one.
  bool _tabPlaceShown = false;
  bool _synctexSuppressed = false;
  void _jumpToLocationAndForwardBackUpdate(std::shared_ptr<DocumentModelLocation> const& location);
  [[nodiscard]] std::shared_ptr<DocumentCommon> _syncDocumentForPath(hxc::String const& path);
};

} // namespace zd
