// ZDOSXOrganiserContext: what the Organiser and its panes work on, handed to every pane: the
// application state with the recent items, the settings, the template library, the web account,
// the alert queue, and the two openers that the rest of the interface implements:
//   ZDOSXDocumentOpener: the shell's document controller (opening an item, the open panel,
//     making an untitled document from a template).
//   ZDOSXCloudProjectOpener: the cloud-project file system's way of opening a cloud project by
//     its published id; null while none is available (nobody signed in). The application's is
//     ZDOSXStandardCloudProjectOpener.
// The standard context is the process's own; tests make one over private stores and answer the
// openers and alerts themselves.
//
// Threads: the main thread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace zd {
class AppState;
class LocalSharedFileSystemCache;
class FileSystemItem;
class Settings;
class Template;
} // namespace zd
namespace zdw {
class AccountManager;
}

class ZDOSXDocumentOpener {
public:
  virtual ~ZDOSXDocumentOpener() = default;
  // Brings forward the window that shows the item, or opens a workspace for it.
  virtual void openItem(std::shared_ptr<zd::FileSystemItem> const& item) = 0;
  // The platform's open panel; a chosen file or project opens in a project window.
  virtual void openDocumentWithPanel() = 0;
  // Makes an untitled document from the template; the completion gets the outcome.
  virtual void createUntitledDocumentFromTemplate(std::shared_ptr<zd::Template> const& templ,
                                                  std::function<void(std::shared_ptr<hxc::BaseError<>>)> completion) = 0;
};

class ZDOSXCloudProjectOpener {
public:
  virtual ~ZDOSXCloudProjectOpener() = default;
  // Opens the cloud project in a project window; an error when it cannot start.
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<>> openProject(hxc::String const& pubId) = 0;
  // Whether a cloud-project window is open (signing out and deleting it are then refused).
  [[nodiscard]] virtual bool isProjectOpen(hxc::String const& pubId) = 0;
  [[nodiscard]] virtual uint64_t numberOfOpenProjects() = 0;
};

struct ZDOSXOrganiserContext {
  std::shared_ptr<zd::AppState> appState;
  std::shared_ptr<zd::Settings> settings;
  std::vector<std::shared_ptr<zd::Template>> templates;
  // Null: no web account (the account pane shows the signed-out state and does not observe).
  std::shared_ptr<zdw::AccountManager> accountManager;
  std::shared_ptr<ZDOSXDocumentOpener> documentOpener;
  // Asked for the opener each time: the cloud-project file system comes and goes with the
  // account. Null answer: no cloud project can be opened now.
  std::function<std::shared_ptr<ZDOSXCloudProjectOpener>()> cloudProjectOpener;
  // Whether a cloud project is open anywhere in the application (the core's answer in the
  // standard context); signing out is refused meanwhile.
  std::function<bool()> cloudProjectsOpen;
  // The titles of the cloud projects that were open when the application last ended and reopen
  // once the user signs in (the application delegate's); unset or empty: none.
  std::function<QStringList()> cloudProjectsAwaitingSignIn;
  // The titles of the cloud projects asked for (a recent document's working copy) while nobody
  // was signed in, which open once the user signs in; unset or empty: none.
  std::function<QStringList()> cloudProjectsAskedForBeforeSignIn;
  // Queues a user alert (title, text); the standard context uses the core's alert queue.
  std::function<void(QString const& title, QString const& text)> queueAlert;
  // Asks a question with the given buttons; answers the index of the button chosen (0 the first).
  std::function<int(QString const& title, QString const& text, std::vector<QString> const& buttons)> askQuestion;
  // Reveals a path in the file browser.
  std::function<void(QString const& path)> revealPath;
  // Opens a web address in the browser.
  std::function<void(QString const& url)> openURL;
  // Installs the pending software update (the shell's updater); unset: the install button does
  // nothing.
  std::function<void()> installUpdate;
  // Closes the Organiser (set by the one that keeps it); panes call it once they start opening a
  // document.
  std::function<void()> closeOrganiser;
  // The granted files and folders (null: the process's own list).
  std::shared_ptr<zd::LocalSharedFileSystemCache> sharedLocationsCache;
  // An open panel for files and folders that does not block: the completion gets the chosen
  // path, or an empty text when the panel was cancelled.
  std::function<void(std::function<void(QString const&)> completion)> beginOpenPanel;
  // Whether the File Accessibility tab is shown.
  bool sandboxed = false;
  // Whether the deployment set a web service for the account (the standard context's answer:
  // its endpoints); without one the account pane says so and offers no sign-in.
  bool webServiceConfigured = true;

  [[nodiscard]] std::shared_ptr<ZDOSXCloudProjectOpener> currentCloudProjectOpener() const {
    return cloudProjectOpener ? cloudProjectOpener() : nullptr;
  }
  void alert(QString const& title, QString const& text) const {
    if (queueAlert) queueAlert(title, text);
  }

  // The process's own stores and services.
  [[nodiscard]] static ZDOSXOrganiserContext standard();
};

// The localised text of a key, and a text with its first letter upper-case.
[[nodiscard]] QString zdOrgLocalised(char const* key);
[[nodiscard]] QString zdOrgCapitalised(QString text);

// Runs the block on the main thread later, unless the guarded object is gone by then.
void zdOrganiserOnMainQueue(QObject* guard, std::function<void()> block);
