// zd::AppWorkspaceController: what the application controller asks of a live workspace
// controller: opening its root document, stopping its typesetting, closing the project, its
// workspace record and documents, and its window's display; zd::PlatformAppController: what it
// asks of the interface layer's application display. The workspace controller and the
// application shell implement these; the application controller makes workspace controllers
// only through the factory the platform hands it (AppController::setWorkspaceControllerFactory).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Encoding.h"
#include "common/core/String.h"
#include "core/parser/SubfileDocumentOpener.h"

namespace zd {

class BundleListBundle;
class DocumentCommon;
class FileSystemItem;
class Workspace;
class WorkspaceControllerDisplay;

class AppWorkspaceController {
public:
  virtual ~AppWorkspaceController() = default;

  // ---- Opening ----

  // Decode the root document in this encoding instead of the user's (an offer the user accepted
  // for this document); called before initiateOpenFromRootDocumentFullLoadHandler, at most once.
  virtual void setRootDocumentEncoding(hxc::PlatformEncoding encoding) = 0;
  // The project is opened on a retry with another encoding: its further documents are linked
  // with care.
  virtual void markWorkspaceControllerAsOperatingInUnsafeMode() = 0;
  // Opens the root document. The open handler is called once with the outcome (opened, not
  // decodable in the encoding tried, failed; any other number counts as a failure); after success
  // the full-load handler is called once the workspace has fully loaded. Either may run on any
  // thread.
  // The open handler holds the controller until it has been called: the controller lets go of
  // each handler once it has called it.
  virtual void initiateOpenFromRootDocumentFullLoadHandler(std::function<void(EZDDocumentOpenCode)> openHandler,
                                                           std::function<void()> fullLoadHandler) = 0;
  // The root document, null before it is open.
  [[nodiscard]] virtual std::shared_ptr<DocumentCommon> rootDocumentCommon() = 0;
  // The root document first, then every loaded document of the project (not de-duplicated).
  [[nodiscard]] virtual std::vector<std::shared_ptr<DocumentCommon>> allDocumentCommons() = 0;
  // The project window's display; null while there is none.
  [[nodiscard]] virtual std::shared_ptr<WorkspaceControllerDisplay> workspaceDisplay() const = 0;

  // ---- Living and closing ----

  // Stops the project's typesetting, then calls the function (on any thread).
  virtual void killAndCall(std::function<void()> function) = 0;
  // Closes the project; the function, when not empty, runs once the close is complete.
  virtual void closeWorkspaceWithCompletion(std::function<void()> function) = 0;
  [[nodiscard]] virtual std::shared_ptr<Workspace> workspace() const = 0;
  // A short name for log lines (the project's title).
  [[nodiscard]] virtual hxc::String logName() const = 0;
};

// The cloud project a file belongs to: the account that holds it (the user's published id, which
// is also the identifier of that account's cloud-project file system), the project and the
// file's path in it (empty for the project itself), and its title as last known here.
struct CloudProjectReference {
  hxc::String accountIdentifier;
  hxc::String projectPubId;
  hxc::String pathInProject;
  hxc::String title;
};

// A message the user must see, with one button.
struct UserAlertMessage {
  hxc::String title;
  hxc::String text;
};

// Every operation has a default that does nothing, so a display implements what it shows.
class PlatformAppController {
public:
  virtual ~PlatformAppController() = default;
  virtual void showNetworkStatusDisplay() {}
  virtual void hideNetworkStatusDisplay() {}
  // Stages of opening a project: 0 and 1 when an attempt starts, 2 when the project has fully
  // loaded or the attempt failed before a workspace controller existed. The item may be null.
  virtual void updateLoadProgress(int32_t stage, std::shared_ptr<FileSystemItem> const& item) {
    (void)stage;
    (void)item;
  }
  // Shows the item selected in the file manager.
  virtual void navigateToItem(std::shared_ptr<FileSystemItem> const& item) { (void)item; }
  virtual void openLinkInBrowser(hxc::String const& url) { (void)url; }
  // The same, answering why the link was not opened (null when it was).
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<>> openLinkReportingError(hxc::String const& url) {
    openLinkInBrowser(url);
    return nullptr;
  }
  // Shows the web account's sign-in (reason 0; other reasons are not shown).
  virtual void navigateToVanethSignin(int32_t reason) { (void)reason; }
  // A cloud project was asked to open while its account is not signed in (another one may be):
  // nothing opened. The display says so, and may open it once that account has signed in.
  virtual void cloudProjectAwaitsSignIn(CloudProjectReference const& project, bool anotherAccountSignedIn) {
    (void)project;
    (void)anotherAccountSignedIn;
  }
  // Shows a help article; the mode is not used.
  virtual void navigateToHelpPage(hxc::String const& identifier, int32_t mode) {
    (void)identifier;
    (void)mode;
  }
  // Project windows come from the load callbacks: the completion is called at once with null.
  virtual void createWorkspaceDisplayForController(std::shared_ptr<AppWorkspaceController> const& controller,
                                                   std::function<void(std::shared_ptr<WorkspaceControllerDisplay>)> const& completion) {
    (void)controller;
    if (completion) {
      completion(nullptr);
    }
  }
  // Shows a message until the returned function (never empty) is called.
  [[nodiscard]] virtual std::function<void()> showBlockingMessageAndReturnDismissingBlock(UserAlertMessage const& message) {
    (void)message;
    return [] {};
  }
  virtual void navigateToBundleManagerBundle(std::shared_ptr<BundleListBundle> const& bundle) { (void)bundle; }
  // Brings that project window to the front.
  virtual void revealWorkspaceControllerDisplay(std::shared_ptr<WorkspaceControllerDisplay> const& display) {
    (void)display;
  }
  // Shows the message with one button; pressing it calls dismiss. Returns a function that closes
  // the message without calling dismiss (may be empty).
  virtual std::function<void()> showUserAndAutoCancellableMessage(UserAlertMessage const& message,
                                                                  hxc::String const& buttonTitle,
                                                                  std::function<void()> dismiss) {
    (void)message;
    (void)buttonTitle;
    (void)dismiss;
    return {};
  }
};

} // namespace zd
