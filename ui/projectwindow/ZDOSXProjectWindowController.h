// ZDOSXProjectWindowController: the controller of one project window, and the interface's owner
// of an open project. It holds the project's workspace controller, makes the window, wires the
// window's editor, output views and sidebar to the core, and attaches the display adaptor
// (zd::WorkspaceControllerDisplayCocoaAdaptor) through which the core drives the window from
// then on. It keeps the window's platform document in step with the document the editor shows
// and takes the window and the project through closing:
//   1. the close request (windowShouldClose): a project whose PDF write may be slow keeps its
//      window open once, shows "Generating PDF..." while the PDF is written and closes by
//      itself afterwards; otherwise the PDF is written if still needed and the window closes;
//      a cloud project that cannot reach the service while edits wait to be sent says so first
//      (they are kept and sent later) and closes when the user agrees
//      (ZDOSXProjectWindowUnsentEdits.cpp);
//   2. windowWillClose: external output windows close, typesetting is aborted and the project
//      is asked to close;
//   3. prepareToClose (from the core): the window state goes into the project record, the
//      controller leaves its document and lets the project go; when the core closed the
//      project on its own, the window is closed too.
// A controller without a workspace controller (a lightweight window for a document no project
// holds, or any window after prepareToClose) shows the text and nothing else: every command that
// needs the project does nothing.
//
// The display operations are in ZDOSXProjectWindowControllerDisplay.cpp, the commands in
// ZDOSXProjectWindowControllerCommands.cpp, output and export in
// ZDOSXProjectWindowControllerExport.cpp.
//
// Threads: the main thread (the core's application queue). Ownership: shared; the platform
// workspace controller holds it strongly until the project closes; the adaptor and every handler
// handed out hold it weakly.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/core/Deferred.h"
#include "core/workspace/GlobalSearchController.h"
#include "platform/appkit/Responder.h"
#include "ui/document/ZDOSXDocumentWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDWorkspaceControllerDisplay.h"

class QPageLayout;
class QTextDocument;
class ZDOSXBlockingMessageSheet;
class ZDOSXSSBSlideshowHost;
class ZDOSXTypesetBar;
class ZDOSXTypesetConfigSheetPresenter;
class ZDOSXDocument;
class ZDOSXProjectWindowFileBrowserHost;
class ZDOSXDocumentController;
struct ZDProjectWindowContext;

namespace zd {
class FileSystemItem;
class GlobalSearchOutcome;
class WorkspaceController;
class WorkspaceControllerDisplayCocoaAdaptor;
} // namespace zd

class ZDOSXProjectWindowController : public ZDWorkspaceControllerDisplay,
                                     public ZDOSXDocumentWindow,
                                     public zd::GlobalSearchDisplay,
                                     public zdui::appkit::Responder,
                                     public std::enable_shared_from_this<ZDOSXProjectWindowController> {
public:
  static constexpr char const* kWindowCreatedNotificationName = "ZDOSXWindowControllerCreation";
  static constexpr char const* kFrameAutosaveName = "HXZendriWindow";
  [[nodiscard]] static char const* windowCreatedNotificationName() { return kWindowCreatedNotificationName; }

  ZDOSXProjectWindowController();
  ~ZDOSXProjectWindowController() override;
  ZDOSXProjectWindowController(ZDOSXProjectWindowController const&) = delete;
  ZDOSXProjectWindowController& operator=(ZDOSXProjectWindowController const&) = delete;

  // A bound controller for the project (null when the window cannot be made), and a
  // lightweight one showing the document's text. Each works in the application's context it is
  // handed (null: the shared one).
  [[nodiscard]] static std::shared_ptr<ZDOSXProjectWindowController> makeWithWorkspaceController(
      std::shared_ptr<zd::WorkspaceController> const& workspaceController,
      std::shared_ptr<ZDProjectWindowContext const> context = nullptr);
  [[nodiscard]] static std::shared_ptr<ZDOSXProjectWindowController> makeLightweightWithDocument(
      std::shared_ptr<ZDOSXDocument> const& document, std::shared_ptr<ZDProjectWindowContext const> context = nullptr);
  [[nodiscard]] std::shared_ptr<ZDProjectWindowContext const> const& context() const { return _context; }

  // Called once a project window controller is bound (the delegate closes the Organiser on it).
  static void setWindowCreatedObserver(std::function<void(ZDOSXProjectWindowController&)> observer);

  [[nodiscard]] ZDOSXProjectWindow* zdWindow() const { return _window.get(); }
  [[nodiscard]] std::shared_ptr<zd::WorkspaceController> workspaceController() const { return _workspaceController; }
  [[nodiscard]] std::shared_ptr<ZDOSXDocument> rootDocument() const;
  [[nodiscard]] std::shared_ptr<zd::FileSystemItem> rootItem() const;
  [[nodiscard]] std::shared_ptr<ZDOSXDocument> document() const { return _document.lock(); }
  // The platform's association (a document adding the controller to its window controllers):
  // with a project, the editor jumps to the start of that document, except while
  // setVisibleDocument adds the controller itself; null clears it.
  void setDocument(std::shared_ptr<ZDOSXDocument> const& document) override;
  // The window leaves the windows of every document that holds it (the project closes, or the
  // application ends with it open).
  void leaveDocuments();
  // ---- ZDOSXDocumentWindow ----
  // Shows and raises the window.
  void showWindow() override;
  [[nodiscard]] zd::ZDOSXEditor* documentEditor() const override { return _window ? _window->editor() : nullptr; }
  // The adaptor attached to the core (tests look at it after the controller is gone).
  [[nodiscard]] std::shared_ptr<zd::WorkspaceControllerDisplayCocoaAdaptor> displayAdaptor() const {
    return _displayAdaptor.lock();
  }

  // ---- Window delegate ----
  [[nodiscard]] bool windowShouldClose();
  void windowWillClose();
  void windowWillStartLiveResize() { preserveWindowStateForResize(); }
  void preserveWindowStateForResize();
  void windowDidResize();
  void windowDidEnterFullScreen();
  void windowDidExitFullScreen();
  // Asks the window to close, as its close button does (the close may be refused).
  void performClose();
  // Whether writing the PDF may take a while (a live document not yet whole); tests replace the
  // typeset controller's answer.
  static void setPdfWriteSlownessQuery(std::function<bool(zd::WorkspaceController&)> query);
  [[nodiscard]] bool alreadyTriedToWritePDFPreClose() const { return _alreadyTriedToWritePDFPreClose; }
  [[nodiscard]] bool closeHasStarted() const { return _closeHasStarted; }

  // ---- ZDWorkspaceControllerDisplay (ZDOSXProjectWindowControllerDisplay.cpp) ----
  [[nodiscard]] std::weak_ptr<zd::GlobalSearchDisplay> globalSearchDisplay() override;
  [[nodiscard]] hxc::Range visiblePages() override;
  [[nodiscard]] ZDOSXPDFViewManager* outputDisplay() override;
  [[nodiscard]] std::shared_ptr<zd::EditorDisplayProtocol> editorDisplay() override;
  // The window's title and file, and its tabs' titles, after the project's or a document's file
  // moved or got its first name.
  void updateTitle() override;
  void scrollToSelectedRange() override;
  void refreshForwardBackDisplay() override;
  void workspaceControllerSettingsUpdated() override {}
  void focusEditor() override;
  void prepareForLocationJump() override {}
  void didJumpToLocation() override {}
  void displayTypesetLog(std::shared_ptr<zd::TypesetLog> const& log, hxc::String const& bibtexLog) override;
  void displayJobConfiguration(std::shared_ptr<zd::TypesetConfig> const& configuration, bool localBuildScriptExists,
                               bool liveTypesetAvailable) override;
  // The typeset bar, button and PDF pane follow whether the root is typeset at all (a build
  // script is not).
  void updateTypesettableState();
  [[nodiscard]] bool pdfExternallyDisplayed() override;
  [[nodiscard]] bool capableOfSplitScreen() override { return true; }
  void tabStatesUpdated() override;
  void prepareToClose() override;
  void warnNoTexLive() override;
  void setDisplayedTypesettingState(zd::WorkspaceDisplayTypesetState const& state,
                                    std::function<void()> const& completion) override;
  void didCompleteTypesetJob(std::shared_ptr<zd::TypesetJob> const& job) override;
  [[nodiscard]] bool projectOutlineVisible() override;
  void setProjectOutlineVisible(bool visible) override;
  void ensureTypesetLogVisible() override;
  void ensureIssuesVisible() override;
  void setVisibleDocument(std::shared_ptr<zd::DocumentCommon> const& document) override;
  [[nodiscard]] hxc::EProjectDisplayPaneLayout displayPaneLayout() override;
  void setDisplayPaneLayout(hxc::EProjectDisplayPaneLayout layout) override;
  void setFocussedElement(zd::EZDFocussedElement element, bool bringWorkspaceInFocusIfNecessary) override;
  void notifySwitchingOutOfLiveTypesetMode() override;
  void showBlockingMessage(hxc::String const& title, hxc::String const& message) override;
  void hideBlockingMessage() override;
  void notifyLoadComplete() override;
  // In the sandbox the folder-access request shows as a sheet of the window (one at a time, each
  // answered once); outside it nothing is asked and the answer is "cancel".
  void suggestSolicitationOfSSBOnPath(hxc::String const& path, zd::SSBSolicitationPurpose purpose,
                                      std::function<void(zd::SSBSolicitationUserChoice)> const& completion) override;
  // What shows the window's folder-access requests and the sandbox's explanation (made on first
  // use; null without a window).
  [[nodiscard]] ZDOSXSSBSlideshowHost* ssbHost();
  // The host of the sidebar's file browser (null for a window without a project).
  [[nodiscard]] std::shared_ptr<ZDOSXProjectWindowFileBrowserHost> const& fileBrowserHost() const {
    return _fileBrowserHost;
  }

  // ---- zd::GlobalSearchDisplay ----
  void updateSearchResults(std::shared_ptr<zd::GlobalSearchOutcome> outcome) override;
  void clearSearchResults() override;
  void searchCompleted() override {}
  void updateGlobalSearchResultPane();
  [[nodiscard]] std::shared_ptr<zd::GlobalSearchOutcome> cachedGlobalSearchOutcome() const {
    return _cachedGlobalSearchOutcome;
  }

  // ---- Focus ----
  [[nodiscard]] bool editorIsFocussed() const;
  [[nodiscard]] bool isWorkspaceActive() const;
  void editorPreviewFocusToggle();
  [[nodiscard]] ZDOSXBlockingMessageSheet* messageSheet() const { return _messageSheet.get(); }
  // Whether the application is the active one (tests replace it).
  static void setApplicationActiveQuery(std::function<bool()> query);
  // How a finished user-started typeset is announced while the application is inactive
  // (tests replace it): title and subtitle.
  static void setUserNotificationPoster(std::function<void(QString const&, QString const&)> poster);
  // The spin-up period of the typeset button: how long the core's continuation waits after the
  // running state changed.
  static constexpr double kTypesetSpinUpPeriod = 0.25;
  [[nodiscard]] bool typesetSpinning() const { return _typesetSpinning; }
  // What the toolbar and the typeset bar show: the back and forward buttons, the last state,
  // log and configuration the core pushed.
  [[nodiscard]] bool backwardEnabled() const { return _backwardEnabled; }
  [[nodiscard]] bool forwardEnabled() const { return _forwardEnabled; }
  [[nodiscard]] zd::WorkspaceDisplayTypesetState shownTypesetState() const { return _shownTypesetState; }
  [[nodiscard]] std::shared_ptr<zd::TypesetLog> shownLog() const { return _shownLog; }
  [[nodiscard]] std::shared_ptr<zd::TypesetConfig> shownConfiguration() const { return _shownConfiguration; }
  // The project's typeset configuration sheet, begun by the typeset bar's settings button (the
  // bar holds it weakly).
  [[nodiscard]] std::shared_ptr<ZDOSXTypesetConfigSheetPresenter> const& typesetConfigSheetPresenter() const {
    return _typesetConfigSheetPresenter;
  }

  // ---- Commands (ZDOSXProjectWindowControllerCommands.cpp) ----
  void typesetMenuItemSelected();
  void hardResetFileHashesAndTypesetMenuItemSelected();
  void pushedTypesetToolbarButton();
  void abortTypesetting();
  void cleanIntermediateFiles();
  void toggleAutoTypeset();
  void liveTypesetPauseStateChanged(bool paused);
  void openLocalBuildScript();
  void pushedBackwardArrow();
  void pushedForwardArrow();
  void syncPDFWithEditor();
  void syncEditorWithPDF();
  void jumpTo();
  void bringGlobalSearchToFocus();
  void createTab();
  void goToNextTab();
  void goToPreviousTab();
  void closeCurrentTab();
  void setTemplate(QString const& text);
  void convertFromWindowsLineEndings();
  void printLatex();

  // ---- Output and export (ZDOSXProjectWindowControllerExport.cpp) ----
  void printPDF();
  void exportPDF();
  void revealPDFInFinder() { revealPDFInFinderBuildIfNecessary(); }
  void revealPDFInFinderBuildIfNecessary() { revealPDFInFinderBuildIfNecessaryTrySolicitation(true); }
  void revealPDFInFinderBuildIfNecessaryTrySolicitation(bool trySolicitation);
  void emailProjectOutputPDF();
  void exportProjectAsZip() { zipExport(false); }
  void exportProjectAsZipIncludingIntermediate() { zipExport(true); }
  void zipExport(bool includeIntermediate);
  void emailProjectAsZip();
  // The archives e-mailed in this run, kept for the mail program until the program ends; the
  // application's end removes them.
  [[nodiscard]] static QStringList mailedArchives();
  static void removeMailedArchives();
  void exportProjectAsFolder();
  void duplicateEntireProject();
  void doExportAllFiles(QString const& title, bool openAfterwards);
  void exportTeXTranslation();
  void throwNoPDFAlert();
  [[nodiscard]] QString zipName() const;

  // What the export commands ask of the user and the desktop; tests replace them. Each panel
  // answers the chosen path, empty when cancelled.
  struct Services {
    std::function<QString(QString const& defaultName, QString const& folder, QStringList const& types)> savePanel;
    std::function<QString(QString const& title, QString const& folder)> folderPanel;
    std::function<void(QString const& path)> revealPath;
    // Prints the source text on the page layout (the print dialog first); whether it printed.
    std::function<bool(QTextDocument& text, QPageLayout const& layout)> printText;
    std::function<std::shared_ptr<hxc::BaseError<>>(QString const& path)> mailAttachment;
    // Where the e-mailed archive is written.
    std::function<QString()> temporaryFolder;
  };
  static void setServices(Services services);

  // ---- Responder ----
  [[nodiscard]] bool respondsToAction(std::string_view action) const override;
  [[nodiscard]] bool validateAction(std::string_view action) const override;
  [[nodiscard]] bool validateItem(std::string_view action, QObject const* item) const override;
  void performAction(std::string_view action, QObject* sender) override;

private:
  bool _bind(std::shared_ptr<zd::WorkspaceController> const& workspaceController);
  // The document layer of the application's context (null once gone).
  [[nodiscard]] std::shared_ptr<ZDOSXDocumentController> _documentController() const;
  bool _makeWindow(std::shared_ptr<zd::WorkspaceController> const& workspaceController);
  void _installWindowEvents();
  // The controller and the window's document follow the window's views in the chain.
  void _registerResponders();
  void _setupCurrentTabs();
  void _showFailure(QString const& title, std::shared_ptr<hxc::BaseError<>> const& error);
  void _mailFileOrNoPDFAlert(std::shared_ptr<zd::FileSystemItem> const& item);
  [[nodiscard]] static Services& _services();
  [[nodiscard]] ZDOSXTypesetBar* _typesetBar() const;
  // Whether the close waits for the user's word on edits not yet sent (it asks, on the next
  // turn, and closes again if told to).
  [[nodiscard]] bool _closeWaitsOnUnsentCloudEdits();

  std::shared_ptr<ZDProjectWindowContext const> _context;
  std::shared_ptr<zd::WorkspaceController> _workspaceController;
  std::unique_ptr<ZDOSXProjectWindow> _window;
  std::unique_ptr<QObject> _windowEvents;
  std::optional<ZDOSXProjectWindowPaneLayoutState> _resizePreservedState;
  std::unique_ptr<ZDOSXBlockingMessageSheet> _messageSheet;
  std::unique_ptr<ZDOSXSSBSlideshowHost> _ssbHost;
  // Held here only: the sidebar's browser holds it weakly.
  std::shared_ptr<ZDOSXProjectWindowFileBrowserHost> _fileBrowserHost;
  // After the window: its sheet goes first.
  std::shared_ptr<ZDOSXTypesetConfigSheetPresenter> _typesetConfigSheetPresenter;
  bool _alreadyTriedToWritePDFPreClose = false;
  bool _closeHasStarted = false;
  bool _unsentCloudEditsAccepted = false;
  bool _typesetSpinning = false;
  bool _backwardEnabled = false;
  bool _forwardEnabled = false;
  bool _localBuildScriptExists = false;
  bool _liveTypesetAvailable = false;
  zd::WorkspaceDisplayTypesetState _shownTypesetState;
  std::shared_ptr<zd::TypesetLog> _shownLog;
  std::shared_ptr<zd::TypesetConfig> _shownConfiguration;
  std::shared_ptr<zd::GlobalSearchOutcome> _cachedGlobalSearchOutcome;
  std::weak_ptr<ZDOSXDocument> _document;
  bool _ignoreSetDocument = false; // while setVisibleDocument adds the controller to a document
  // Follows whether the shown cloud file has lost the collaboration service.
  std::shared_ptr<hxc::Deferred> _liveOfflineToken;
  std::shared_ptr<hxc::Deferred> _fileMissingToken;
  std::weak_ptr<zd::WorkspaceControllerDisplayCocoaAdaptor> _displayAdaptor;
};
