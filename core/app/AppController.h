// zd::AppController: the process-wide root of the application core: the application state bound
// to "appstate.json", the live workspace controllers, the platform display and a serial queue
// for the preload; opening projects (with encoding recovery), application URLs, the emergency
// backup of a failed save, the start-up warm-up, orderly termination and closing of every project.
//
// The operations live in several files: AppController.cpp (state, observers, termination),
// AppControllerOpening.cpp (opening and encoding recovery), AppControllerURLs.cpp (URLs and
// navigation), AppControllerBackup.cpp (the emergency backup and mail) and
// AppControllerWarmUp.cpp (start-up warm-up and the credentials migration).
//
// One per process (thisApplication). workspaceControllers is guarded by the mutex, held only to
// read or change the list: calls into workspace controllers are made on a copy, without it.
// Termination and closing wait for the projects' answers with a time-out, log every project
// that did not answer, and go on: one stuck project never keeps the application from quitting.
//
// Threads. Opening, URLs and termination run on the caller's thread and in the completions of
// file systems, workspace controllers and alerts (the application queue); no callback, handler
// or display call is made while the mutex is held. The emergency backup and its message run on
// the application queue alone. An open passes: validation -> recorded as recent -> attempt 1
// (the user's encoding) -> [encoding failure: offer -> attempt 2 (inputenc's encoding) ->
// offer -> attempt 3 (ISO Latin 1)] -> listed and reported, or reported as failed.
#pragma once

#include <atomic>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Deferred.h"
#include "common/core/Serialiser.h"
#include "common/core/String.h"
#include "core/app/AppState.h"
#include "core/app/AppWorkspaceController.h"

namespace hxc {
class Queue;
class UserDefaults;
} // namespace hxc

namespace zdw {
class Authenticator;
}

namespace zd {

class Template;
class TexliveDistributionManager;

class AppController : public std::enable_shared_from_this<AppController> {
public:
  enum CloseStatusCode : int32_t {
    CloseStatusClosed = 0,
    CloseStatusCancelled = 1,
  };
  // Stops every queue of the process, then calls the function.
  using QueueStopper = std::function<void(std::function<void()>)>;

  // The outcome of an open: a controller and no error, or no controller and the error.
  using LoadCallback =
      std::function<void(std::shared_ptr<AppWorkspaceController>, std::shared_ptr<hxc::BaseError<>>)>;
  // The outcome of one attempt; the controller is null unless the code is success.
  using OpenResultHandler = std::function<void(EZDDocumentOpenCode, std::shared_ptr<AppWorkspaceController>)>;
  // A new (platform) workspace controller bound to the workspace and to this controller.
  using WorkspaceControllerFactory = std::function<std::shared_ptr<AppWorkspaceController>(
      std::shared_ptr<Workspace> const&, std::shared_ptr<AppController> const&)>;

  // One request to open a project; every asynchronous step keeps its own copy.
  struct OpenRequest {
    std::shared_ptr<Workspace> workspace;        // its item is the root item (null: a new document)
    std::shared_ptr<Template> documentTemplate;  // contents and extension of a new document
    bool unsafeMode = false;                     // true on the retries with another encoding
    std::optional<hxc::PlatformEncoding> encoding; // the root document's encoding; none: the user's
    LoadCallback partialLoadCallback;            // required: the root document is open or failed
    LoadCallback fullLoadCallback;               // may be empty: the project has fully loaded
  };

  // What the emergency backup wrote: the folder (null when none could be made, with the reason)
  // and the files written and not written, relative to the folder.
  struct PanicBackup {
    std::shared_ptr<FileSystemItem> folder;
    hxc::String folderPath;
    hxc::String failure;
    std::vector<hxc::String> written;
    std::vector<hxc::String> notWritten;
  };

  // The largest text a "newdocument" URL may carry (bytes, once decoded).
  static constexpr std::size_t kMaximumURLDocumentBytes = 256 * 1024;

  AppController() = default;
  AppController(AppController const&) = delete;
  AppController& operator=(AppController const&) = delete;

  // The one controller, made and initialised on first call; null when initialisation failed.
  [[nodiscard]] static std::shared_ptr<AppController> thisApplication();
  // "appstate.json" in the application-support folder.
  [[nodiscard]] static hxc::String defaultStatePath();

  // Binds a fresh state to the file at the path: a missing or unreadable file starts empty (an
  // unreadable one is moved aside by the serialiser); a file whose content the state rejects
  // is left untouched and the run keeps an unsaved blank state.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithStatePath(hxc::String const& path);
  // initWithStatePath of defaultStatePath, then the observers on the process's services: the
  // download status (network status display) and the settings (the cellular-data policy handed
  // to the download manager).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init();

  // The network-status observer: counts the reasons to show the network status display and
  // shows or hides it when the count leaves or reaches 0. Runs on the application queue.
  void downloadStatusDidChange(bool downloadsInProgress);
  // Re-examines the recent items whenever a shared location is registered or dropped.
  void platformSpecificInit();
  [[nodiscard]] int64_t networkStatusDisplayCount() const { return _networkStatusDisplayCount; }

  void registerDisplay(std::shared_ptr<PlatformAppController> const& display);
  [[nodiscard]] std::shared_ptr<AppState> state() const { return _appState; }
  [[nodiscard]] bool stateIsSaved() const { return _serialiser != nullptr; }
  // Queues the purge of old document backups on the controller's queue.
  void startPreload();

  // The list of live workspace controllers, in the order they opened.
  void addWorkspaceController(std::shared_ptr<AppWorkspaceController> const& controller);
  // Removes the first entry that is the controller; anything else changes nothing.
  void workspaceIsClosing(std::shared_ptr<AppWorkspaceController> const& controller);
  [[nodiscard]] std::vector<std::shared_ptr<AppWorkspaceController>> workspaceControllers();

  // ---- Opening projects (AppControllerOpening.cpp) ----

  // How the platform makes its workspace controllers, and the load callbacks of opens that come
  // from outside a window (URLs, cloud-project navigation): the first creates and shows the
  // project window, the second may be empty.
  void setWorkspaceControllerFactory(WorkspaceControllerFactory factory);
  void setDefaultLoadCallbacks(LoadCallback partial, LoadCallback full);
  [[nodiscard]] LoadCallback defaultPartialLoadCallback();
  [[nodiscard]] LoadCallback defaultFullLoadCallback();

  // The cloud project of an item: an item of a cloud-project file system (the signed-in
  // account's, or one an account not signed in now left, kept among the recent items), or a file
  // of a cloud project's working copy on the disk. Nothing for any other item. Every open asks
  // this: such a file opens as its cloud project, never as a copy of its own that nothing sends.
  [[nodiscard]] static std::optional<CloudProjectReference> cloudProjectOfItem(std::shared_ptr<FileSystemItem> const& item);
  // Opens the project of the root item (null: a new document from the template). A file of a
  // cloud project opens the project's root file, once its account is signed in; until then
  // nothing opens, the display is told (cloudProjectAwaitsSignIn) and the open fails. A missing file,
  // a folder or an item without a file system fails through the partial callback before anything
  // is recorded. A project that is open already is brought to the front (the display's
  // revealWorkspaceControllerDisplay) and neither callback runs: no second controller or record.
  void createControllerForRootItem(std::shared_ptr<FileSystemItem> item, std::shared_ptr<Template> documentTemplate,
                                   LoadCallback const& partial, LoadCallback const& full);
  // The saved record of the item, or a fresh one with the typeset behaviour of new projects.
  [[nodiscard]] std::shared_ptr<Workspace> workspaceForItem(std::shared_ptr<FileSystemItem> const& item);
  // Records the root item as the most recent item, then makes up to three attempts: the user's
  // encoding, the one the document's inputenc names, ISO Latin 1 (the last two after asking).
  void dispatchOpenRequest(OpenRequest request);
  // One attempt; the handler is called exactly once. A controller whose open fails is closed.
  void tryCreateControllerForOpenRequest(OpenRequest request, OpenResultHandler handler);
  // The live controller whose project's root item is the item, or null.
  [[nodiscard]] std::shared_ptr<AppWorkspaceController> workspaceControllerForItem(
      std::shared_ptr<FileSystemItem> const& item);
  void registerFreshlySavedItem(std::shared_ptr<FileSystemItem> const& item);
  void revealFolderInBrowser(std::shared_ptr<FileSystemItem> const& item, std::function<void(bool)> const& completion);

  // Encoding recovery: offer the encoding of the document's inputenc option, or the fallback.
  // Accepting reopens this document alone in that encoding; the user's setting and the other
  // projects stay as they are. Declining reports a failure.
  // Opened unattended (a tool, no one to answer an alert), each offer is taken at once, as its
  // default button would, and logged.
  void trySniffingEncodingAndOpen(OpenRequest request, OpenResultHandler handler);
  void tryFallbackEncodingAndOpen(OpenRequest request, hxc::PlatformEncoding encoding, OpenResultHandler handler);
  // Whether opening runs with no one to answer its questions (command-line tools).
  void setOpensUnattended(bool unattended) { _opensUnattended = unattended; }
  [[nodiscard]] bool opensUnattended() const { return _opensUnattended; }
  // Where an unattended opening tells its user what it chose instead of asking (the encoding it
  // opened a root with), besides the error log; set before opening. Called on the opening's thread.
  void setUnattendedNoticeHandler(std::function<void(hxc::String const&)> handler);

  // ---- URLs and navigation (AppControllerURLs.cpp) ----

  // "newdocument" with the path "<extension>/hex/<UTF-8 in hexadecimal>": asks the user, then
  // opens a new untitled document holding the text, never typeset on its own. True when the
  // question was put.
  bool handleURL(hxc::String const& host, hxc::String const& path);
  // Whether a text can be the published id of a cloud project (letters, digits, "-", "_").
  [[nodiscard]] static bool isValidProjectPubId(hxc::String const& pubId);
  void navigateToVanethProject(hxc::String const& pubId);
  [[nodiscard]] bool vanethProjectsCurrentlyOpen();
  // Through the display (its refusal is answered); without one, http, https and mailto links go
  // to xdg-open.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> openLinkInBrowser(hxc::String const& url);
  void navigateToBundleManager(std::shared_ptr<BundleListBundle> const& bundle);
  void revealWorkspaceControllerDisplay(std::shared_ptr<WorkspaceControllerDisplay> const& display);

  // ---- Failed saves (AppControllerBackup.cpp) ----

  // Observers of the save-safety tracker: each dispatches its work to the application queue.
  void enterBadSaveState();
  void leaveBadSaveState();
  // Writes every open editable document into a new "Emergency-Backup_<date>" folder of the
  // application-support folder, each write checked.
  [[nodiscard]] PanicBackup createPanicBackup();
  // The message of a failed save, naming the folder and what was and was not written.
  [[nodiscard]] static UserAlertMessage emergencyMessageForBackup(PanicBackup const& backup);
  // "yyyy-MM-dd__HH-mm-ss" in the local time zone (calendar year).
  [[nodiscard]] static hxc::String formattedDateForBackup();
  [[nodiscard]] static hxc::String formattedDateForBackup(double secondsSince1970, char const* timeZone);
  // A new message of the mail program with the file attached (xdg-email).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> launchMailClientWithAttachment(hxc::String const& path) const;

  // ---- Start-up (AppControllerWarmUp.cpp) ----

  // Builds the expensive shared services in the background, each on a queue of its own.
  static void startBackgroundInitialisationTasks();
  // The one-time copy of the signed-in account's identity into the pseudo-credentials file.
  static void startPlatformSpecificBackgroundInitialisationTasks();
  // The migration over the given store and authenticator (null: one could not be made).
  static void migratePseudoCredentials(hxc::UserDefaults& defaults, std::shared_ptr<zdw::Authenticator> const& authenticator);
  static constexpr char const* kPseudoCacheMigrationKey = "ZendriAccountManagerPseudoCacheMigrationKey-2020";
  // Whether the manager found a usable TeX distribution; when not, logs the stored folder.
  static bool checkTexDistribution(std::shared_ptr<TexliveDistributionManager> const& manager,
                                   hxc::String const& storedFolder);

  // How long termination and closing wait for the projects and the queues (10 s by default).
  void setAnswerTimeout(std::chrono::milliseconds timeout) { _answerTimeout = timeout; }
  // Replaces the stopping of the process's queues (the queue manager's); for tests.
  void setQueueStopper(QueueStopper stopper) { _queueStopper = std::move(stopper); }

  // Stops every project's typesetting and every queue; returns at once. The completion runs on
  // a thread of its own once all have answered or the time-out has passed (what did not answer
  // is logged). An empty completion: the stops go ahead and nobody waits.
  void prepareToTerminate(std::function<void()> const& completion);
  // Asks every project to close and waits (up to the time-out) until they have, logging those
  // that did not answer, then calls the completion with CloseStatusClosed on the caller's thread.
  void closeAllWorkspaces(std::function<void(CloseStatusCode)> const& completion);

private:
  void _reportFirstAttempt(OpenRequest const& request, EZDDocumentOpenCode code,
                           std::shared_ptr<AppWorkspaceController> const& controller);
  void _acceptEncoding(OpenRequest request, hxc::PlatformEncoding encoding, char const* origin,
                       OpenResultHandler handler);
  // Switches requirement sensing on and sets the typeset behaviour (0 manual, 1 automatic, 2
  // live) of the record's settings, keeping whatever else they hold.
  static void _setWorkspaceTypesetBehaviour(std::shared_ptr<Workspace> const& workspace, int64_t behaviour);
  void _openURLDocument(hxc::String const& extension, hxc::String const& text);
  void _showEmergencyMessage();
  void _dismissEmergencyMessage();
  [[nodiscard]] std::shared_ptr<PlatformAppController> _currentDisplay();

  std::shared_ptr<hxc::Serialiser> _serialiser;
  std::shared_ptr<AppState> _appState;
  std::shared_ptr<PlatformAppController> _display; // guarded by _mutex
  int64_t _networkStatusDisplayCount = 0;
  bool _downloadsInProgress = false;
  std::shared_ptr<hxc::Deferred> _settingsObserverToken;
  std::shared_ptr<hxc::Deferred> _downloadStatusObserverToken;
  std::shared_ptr<hxc::Deferred> _sharedLocationObserverToken;
  std::shared_ptr<hxc::Deferred> _saveSafetyObserverToken;
  std::function<void()> _emergencyMessageDismisser; // the application queue only
  WorkspaceControllerFactory _workspaceControllerFactory; // guarded by _mutex
  LoadCallback _defaultPartialLoadCallback;               // guarded by _mutex
  LoadCallback _defaultFullLoadCallback;                  // guarded by _mutex
  std::vector<std::shared_ptr<AppWorkspaceController>> _workspaceControllers; // guarded by _mutex
  std::shared_ptr<hxc::Queue> _queue;
  std::mutex _mutex;
  std::chrono::milliseconds _answerTimeout{10000};
  std::atomic<bool> _opensUnattended{false};
  std::function<void(hxc::String const&)> _unattendedNotice; // guarded by _mutex
  // Logs the choice and hands it to the notice handler.
  void _noteUnattendedChoice(hxc::String const& where, hxc::String const& text);
  QueueStopper _queueStopper;
};

} // namespace zd
