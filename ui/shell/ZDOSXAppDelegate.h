// ZDOSXAppDelegate: the application's delegate, the spine of the interface: start-up in two steps
// (when made, and when launching has finished), the answer to the termination request, the
// application's URLs, the files handed over by the desktop or a second launch, the app guide,
// and the application-level requests of the core (through zd::PlatformAppControllerCocoaAdaptor).
//
// Start-up, step A (init): the error stream goes to the capped error log, the file-system
// manager is given the web account's services, the core's warm-up tasks start, the alert runner
// is installed and the TeX distribution is checked in the background; the document controller
// becomes the parsers' opener of included files. Step B (applicationDidFinishLaunching): the
// Organiser closes whenever a project window is made; the Organiser shows when the settings ask;
// the URL handler is registered; the application controller is made (with the platform's
// workspace controllers) and preloads; the adaptor is registered; the updater is set up; the app
// guide shows at the first launch. Each step is recorded in startupSteps, in order.
//
// Termination is answered later: first the user is asked about each edited untitled document
// (Save, Don't Save, Cancel; Cancel keeps everything open); then every edited titled document is
// saved and every edited untitled one autosaved, awaited up to a time-out; when some could not be
// written (or did not answer in time), every open document is copied into an emergency backup and
// the user, told why and where the copy is, may cancel the quit. Then the application controller
// stops every project and queue (itself bounded by a time-out) and the application ends.
//
// URLs: the host "projects" opens the cloud project whose id is the path without its leading
// "/" (an id that is not valid is refused); every other host goes to the application controller
// with the path unchanged, which asks before it makes a document of a "newdocument" URL and
// never typesets it on its own.
//
// Threads: the main thread. Ownership: shared, one for the process; the adaptor holds it weakly.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/core/BaseError.h"
#include "core/app/AppWorkspaceController.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/DesktopNotifier.h"
#include "platform/appkit/Responder.h"
#include "platform/appkit/SingleInstance.h"

namespace hxc {
class Deferred;
class UserDefaults;
} // namespace hxc
namespace zd {
class AppController;
class Workspace;
class BundleListBundle;
class FileSystemItem;
class PlatformAppControllerCocoaAdaptor;
class WorkspaceControllerDisplay;
} // namespace zd

class QTimer;
class ZDOSXAppGuide;
struct ZDProjectWindowContext;
class ZDOSXDocumentController;
class ZDOSXMainMenuManager;
class ZDOSXOrganiserManager;

class ZDOSXAppDelegate : public zdui::appkit::ApplicationDelegate,
                         public zdui::appkit::Responder,
                         public std::enable_shared_from_this<ZDOSXAppDelegate> {
public:
  static constexpr char const* kAppGuideShownKey = "ZDOSXAppDelegateGuideHasBeenShown2";
  static constexpr char const* kURLScheme = "zendri";
  // Posted on the default notification centre, with the delegate as object, by every project
  // window controller once it is made; the Organiser closes on it.
  static constexpr char const* kWindowCreatedNotificationName = "ZDOSXWindowControllerCreation";
  // What a project window controller calls once it is made: posts that notification with the
  // shared delegate as object (nothing without a delegate).
  static void postWindowControllerCreation();
  // The workspace controller of a project the application controller opens, bound to the project
  // windows' context; null (logged) when it cannot be made whole, so that the project does not
  // open on a half-built controller.
  [[nodiscard]] static std::shared_ptr<zd::AppWorkspaceController> makeWorkspaceController(
      std::shared_ptr<ZDProjectWindowContext const> const& windows, std::shared_ptr<zd::Workspace> const& workspace,
      std::shared_ptr<zd::AppController> const& owner);

  struct Options {
    QString autosaveFolder;             // untitled documents' autosaves
    hxc::UserDefaults* defaults = nullptr; // null: the standard store
    bool redirectLogs = true;
    bool backgroundTasks = true;
    bool installAlertRunner = true;
    bool showOrganiser = true;           // step B.2 as the settings say (false: never, for tests)
    std::chrono::milliseconds saveTimeout{10000};
    std::chrono::milliseconds autosaveDelay{1000}; // the quiet time after an edit before it autosaves
  };

  explicit ZDOSXAppDelegate(Options options);
  ~ZDOSXAppDelegate() override;
  [[nodiscard]] static std::shared_ptr<ZDOSXAppDelegate> sharedAppDelegate();
  [[nodiscard]] static char const* appGuideShownUserDefaultsKey() { return kAppGuideShownKey; }

  // Start-up step A; call once right after making the delegate.
  void init();
  void applicationDidFinishLaunching(zdui::appkit::Application& application) override;
  zdui::appkit::TerminateReply applicationShouldTerminate(zdui::appkit::Application& application) override;
  void applicationWillTerminate(zdui::appkit::Application& application) override;
  // The application's last window went: as lastWindowClosed.
  void applicationLastWindowClosed(zdui::appkit::Application& application) override;
  [[nodiscard]] bool applicationShouldOpenUntitledFile() const { return false; }
  // The launcher clicked again: with no visible window the Organiser shows.
  bool applicationShouldHandleReopen(bool hasVisibleWindows);

  // Where an application URL (zendri://host/path) goes: nowhere, a cloud project (the id) or the
  // application controller (host and path).
  struct URLRoute {
    enum class Kind { none, project, host } kind = Kind::none;
    QString host;
    QString path;
  };
  [[nodiscard]] static URLRoute routeForURL(QString const& urlText);
  void handleURLEvent(QString const& urlText);
  // Files handed over (paths or file URLs); anything else is logged and skipped.
  void openURLs(std::vector<QUrl> const& urls);
  // What a second launch handed over.
  void handleForwardedLaunch(zdui::appkit::SingleInstance::Request const& request);
  // Untitled documents autosaved by an earlier run come back as new projects.
  void reopenAutosavedDocuments();

  void showAppGuideIfNotSeen();
  void showAppGuideWindow();
  void destroyAppGuide();
  [[nodiscard]] ZDOSXAppGuide* appGuide() const { return _appGuide.get(); }
  [[nodiscard]] bool allowStandalonePDFOpen() const { return false; }

  // ---- Responder ----
  [[nodiscard]] bool respondsToAction(std::string_view action) const override;
  [[nodiscard]] bool validateAction(std::string_view action) const override;
  void performAction(std::string_view action, QObject* sender) override;

  // ---- What the core asks (through the adaptor) ----
  void navigateToVanethSignin(int32_t reason);
  // A cloud project asked to open before its account signed in: it opens once signed in, and the
  // Organiser's account pane says so meanwhile; of another account than the one signed in, an
  // alert says so.
  void cloudProjectAwaitsSignIn(zd::CloudProjectReference const& project, bool anotherAccountSignedIn);
  void navigateToBundleManagerBundle(std::shared_ptr<zd::BundleListBundle> const& bundle);
  void navigateToHelpPage(QString const& identifier, int32_t mode);
  // The preferences on the TeX distribution settings (a project found no distribution).
  void navigateToTexlivePage();
  void revealWorkspaceControllerDisplay(std::shared_ptr<zd::WorkspaceControllerDisplay> const& display);
  void navigateToItem(std::shared_ptr<zd::FileSystemItem> const& item);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> openLinkInBrowser(QString const& link);
  [[nodiscard]] std::function<void()> showBlockingMessageAndReturnDismissingBlock(zd::UserAlertMessage const& message);
  [[nodiscard]] std::function<void()> showUserAndAutoCancellableMessage(zd::UserAlertMessage const& message,
                                                                        QString const& buttonTitle,
                                                                        std::function<void()> dismiss);

  [[nodiscard]] std::vector<std::string> const& startupSteps() const { return _startupSteps; }
  [[nodiscard]] ZDOSXMainMenuManager* mainMenuManager() const { return _mainMenuManager.get(); }
  [[nodiscard]] ZDOSXOrganiserManager* organiserManager() const { return _organiserManager.get(); }
  [[nodiscard]] std::shared_ptr<ZDOSXDocumentController> documentController() const { return _documentController; }
  [[nodiscard]] std::shared_ptr<zd::PlatformAppControllerCocoaAdaptor> platformAdaptor() const { return _platformAdaptor; }
  // The document controller's place in the responder chain (New Document, Open, Clear Menu).
  [[nodiscard]] std::shared_ptr<zdui::appkit::Responder> documentControllerResponder() const {
    return _documentControllerResponder;
  }
  // A project window was made (the Organiser closes).
  void windowControllerCreated();

  // The web account's services for the file-system manager and the rest of the cloud parts
  // (ZDOSXCloudServices.h); they count before the manager's first use.
  static void installFileSystemServices();

  // ---- User notifications ----
  // Delivers a desktop notification; one still shown under the same title is replaced. Errors
  // (no desktop notification service) go to the error log.
  static void postUserNotificationWithTitle(QString const& title, QString const& subtitle, QString const& text);
  // After a typeset ends: "Typeset completed." with the root document's name, when the user
  // started it, the application is not active and the setting
  // "osx_post_o_s_notification_when_typeset_completes" is on. True when one was posted.
  static bool postTypesetCompletedNotificationIfWanted(bool applicationActive, bool userStarted,
                                                        QString const& rootDocumentName);
  // Where notifications go (null: the session bus's notification service, made on first use).
  static void setUserNotificationCentre(std::shared_ptr<zdui::appkit::UserNotificationCentre> centre);

  // ---- The Organiser and the windows (a process without a window cannot be reached) ----
  // After launching: what an earlier run left unsaved and the projects it had open, then what
  // this launch was given; with nothing to open the Organiser shows.
  void openLaunchRequest(zdui::appkit::SingleInstance::Request const& request);

  // ---- The session (ZDOSXAppDelegateSession.cpp) ----
  // The projects open now (their root files), kept in the user's store within a second of a
  // change and once more as the application ends, so that the next launch opens them again,
  // also after the process was killed. Untitled projects come back through their autosaves.
  static constexpr char const* kOpenProjectsKey = "ZDOSXOpenProjects";
  [[nodiscard]] QStringList openProjectPaths() const;
  [[nodiscard]] QStringList storedOpenProjectPaths() const;
  void recordOpenProjects();
  // Each shown project window's frame, outline width and pane layout, and each project's caret,
  // selection and viewer page, put into its project's
  // record (written when they changed), kept with the session so that a project reopened after
  // quitting or a kill comes back where it was; a window closing keeps them by itself.
  void recordWindowStates();
  // Opens the stored projects that still exist; answers how many it asked to open.
  int reopenStoredProjects();
  // Cloud projects are kept apart, as their file system, published id and title: a cloud
  // project's root has a local working copy, which opened as a file of its own would be a copy
  // that nothing sends. One open at the last run reopens as the cloud project once the account
  // it belongs to is signed in (at once when the sign-in was remembered); until then the
  // Organiser's account pane says which projects wait for the sign-in, and the session keeps
  // them for the next launch. A session stored by an earlier version names such a project by its
  // working copy's root (a path in the account cache's working files, zdw::workingCopyOwner):
  // it is taken as the cloud project it belongs to, never opened as a local file.
  static constexpr char const* kOpenCloudProjectsKey = "ZDOSXOpenCloudProjects";
  struct CloudSessionProject {
    QString fileSystem;
    QString pubId;
    QString title;
    // Asked for while nobody was signed in (a recent document's working copy), not open at the
    // last run: it opens once signed in, and is not kept with the session.
    bool asked = false;
    bool operator==(CloudSessionProject const& other) const {
      return fileSystem == other.fileSystem && pubId == other.pubId;
    }
  };
  [[nodiscard]] std::vector<CloudSessionProject> openCloudProjects() const;
  [[nodiscard]] std::vector<CloudSessionProject> storedOpenCloudProjects() const;
  // The titles of the cloud projects open at the last run and waiting for the sign-in to reopen;
  // and of those asked for meanwhile.
  [[nodiscard]] QStringList cloudProjectsAwaitingSignIn() const;
  [[nodiscard]] QStringList cloudProjectsAskedForBeforeSignIn() const;
  // Opens the waiting cloud projects whose account's file system is there now.
  void reopenCloudProjectsAwaitingSignIn();
  // Whether the launch's request has been acted on (the start-up is over).
  [[nodiscard]] bool launchRequestOpened() const { return _launchRequestOpened; }
  // The last visible window closed. Once the loop comes round, and only when still no window is
  // visible: the application ends when that window was the Organiser closed by the user, and
  // otherwise the Organiser shows again.
  void lastWindowClosed();
  // Whether a window other than the Organiser is visible (tests replace the answer).
  std::function<bool()> otherWindowVisible;

  // Put to the user when documents could not be written before quitting: true quits anyway.
  std::function<bool(QStringList const& documents, bool timedOut)> quitWithUnsavedQuestion;
  // Where the sign-in and the bundle manager lead (tests observe them).
  std::function<void(QString const&)> logLine;

private:
  void _step(char const* name) { _startupSteps.emplace_back(name); }
  void _connectOrganiserToWindows();
  void _observeProjectWindowCreation();
  void _showOrganiserForEmptyLaunch();
  void _registerApplicationResponders();
  void _installProjectWindowContext();
  void _afterLastWindowClosed(bool organiserClosedByUser);
  void _askAboutUntitledDocuments(std::function<void(bool proceed)> completion);
  void _startRecordingSession();
  void _saveAllAndStop(zdui::appkit::Application* target);
  static void _stopEverythingAndReply(zdui::appkit::Application* target);
  std::shared_ptr<hxc::Deferred> _windowCreatedToken;
  Options _options;
  hxc::UserDefaults* _defaults;
  std::vector<std::string> _startupSteps;
  std::unique_ptr<ZDOSXMainMenuManager> _mainMenuManager;
  std::unique_ptr<ZDOSXOrganiserManager> _organiserManager;
  std::shared_ptr<ZDOSXDocumentController> _documentController;
  std::shared_ptr<zd::PlatformAppControllerCocoaAdaptor> _platformAdaptor;
  std::shared_ptr<zdui::appkit::ActionTableResponder> _documentControllerResponder;
  // What the project windows are handed of the application.
  std::shared_ptr<ZDProjectWindowContext const> _projectWindowContext;
  std::unique_ptr<ZDOSXAppGuide> _appGuide;
  zdui::appkit::Application* _application = nullptr;
  bool _initialised = false;
  bool _launchRequestOpened = false;
  std::unique_ptr<QTimer> _sessionTimer;
  std::vector<CloudSessionProject> _cloudProjectsAwaitingSignIn;
};
