// zd::VanethAppUtils: turning an open local project (or an unsaved document) into a new cloud
// project. The documents are copied into a fresh folder of their own under the temporary
// folder's "zendri-vaneth-temporary-imports", the web client imports that copy as a new project
// and, once every resulting change has reached the web service, the new project opens in place
// of the local one (an unsaved document's window stays open).
//
// What the import needs of the open project and of the application comes through two small
// interfaces: zd::VanethImportWorkspace (the project's documents, saving, closing and the
// window's blocking message) and zd::VanethImportHost (alerts, the confirmation, opening the new
// project, the import itself and the queue for window changes), which the workspace controller
// and the application controller implement.
//
// Threads: the import of the web client runs on a detached thread of its own; every change of
// the project window after the worker (hiding the message, closing, opening) is dispatched onto
// the host's queue. Waits have deadlines: a web service that never drains its queue ends the
// import with a failure instead of keeping the window blocked.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "core/filesystems/FileSystemItem.h"
#include "web/Project.h"

namespace zdw {
class Project;
}

namespace zd {

class VanethAccount;
class VanethFileSystem;

class VanethImportWorkspace {
public:
  virtual ~VanethImportWorkspace() = default;

  // The project's root item; null for an unsaved document.
  [[nodiscard]] virtual std::shared_ptr<FileSystemItem> rootItem() const = 0;
  // The root document's file on the local disk, and the text of an unsaved root document.
  [[nodiscard]] virtual hxc::String rootDocumentFilePath() const = 0;
  [[nodiscard]] virtual hxc::String rootDocumentText() const = 0;
  // Every document of the project's file set (their files on the local disk).
  [[nodiscard]] virtual std::vector<hxc::String> documentFilePaths() const = 0;
  // Saves every unsaved document, then calls the completion. A project still opening its
  // included files (its first parse not yet through) is waited for first: until then its
  // documents are only those opened so far, and an import made of them would leave the rest out.
  virtual void saveAllUnsaved(std::function<void()> completion) = 0;
  virtual void closeWorkspace(std::function<void()> completion) = 0;
  virtual void showBlockingMessage(hxc::String const& text) = 0;
  virtual void hideBlockingMessage() = 0;
};

class VanethImportHost {
public:
  virtual ~VanethImportHost() = default;

  virtual void alert(hxc::String const& title, hxc::String const& text) = 0;
  // Asks; yes runs only when the user accepts.
  virtual void confirm(hxc::String const& title, hxc::String const& text, hxc::String const& yesTitle,
                       hxc::String const& noTitle, std::function<void()> yes) = 0;
  virtual void navigateToVanethProject(hxc::String const& pubId) = 0;
  // Runs a window change where the window lives (the application queue).
  virtual void dispatchToWindow(std::function<void()> block) = 0;
  // The web client's import of the request, on the calling thread (the account's project cache
  // by default).
  virtual void importProject(std::shared_ptr<VanethAccount> const& account, zdw::Project::ImportRequest request);
};

class VanethAppUtils {
public:
  using Completion = std::function<void(hxc::String, std::shared_ptr<hxc::BaseError<>>)>;

  // How long the import waits for the web service to take every change.
  static constexpr double kSyncWaitSeconds = 300.0;

  // The cloud project holding the root item; exactly one of the two is set. Errors: "Workspace
  // is nil.", "Vaneth file system is nil (user may not be signed in).", "The file system item
  // does not belong to Vaneth project (1): " + cause, "... (2).".
  [[nodiscard]] static std::pair<std::shared_ptr<zdw::Project>, std::shared_ptr<hxc::BaseError<>>>
  vanethProjectForWorkspace(std::shared_ptr<VanethImportWorkspace> const& workspace,
                            std::shared_ptr<VanethFileSystem> const& fileSystem);

  // Refuses a project already in the cloud, else asks and imports.
  static void attemptToIimportWorkspaceToVaneth(std::shared_ptr<VanethImportWorkspace> const& workspace,
                                                std::shared_ptr<VanethImportHost> const& host,
                                                std::shared_ptr<VanethFileSystem> const& fileSystem,
                                                std::shared_ptr<VanethAccount> const& account, Completion completion);
  // Imports without asking. The completion gets the new project's published id, or the error
  // the user was shown; it runs once, on the host's window queue.
  static void importWorkspaceToVaneth(std::shared_ptr<VanethImportWorkspace> const& workspace,
                                      std::shared_ptr<VanethImportHost> const& host,
                                      std::shared_ptr<VanethFileSystem> const& fileSystem,
                                      std::shared_ptr<VanethAccount> const& account, Completion completion,
                                      double syncWaitSeconds = kSyncWaitSeconds);

  // The entries of the top-level items of the import folder: hidden ones and the root file
  // left out, the root file's PDF as typeset output, folders as folders, files as sync files or
  // assets by their extension.
  [[nodiscard]] static std::vector<std::shared_ptr<zdw::Project::PathImport>>
  importEntries(hxc::String const& importFolder, hxc::String const& rootFilePath, hxc::String const& rootFileName,
                std::shared_ptr<hxc::BaseError<>>* error);
  // A new, empty, uniquely named folder "import-XXXXXX" under the temporary folder's
  // "zendri-vaneth-temporary-imports".
  [[nodiscard]] static std::pair<hxc::String, std::shared_ptr<hxc::BaseError<>>> makeImportFolder();
};

} // namespace zd
