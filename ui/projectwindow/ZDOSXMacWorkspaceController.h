// zd::MacWorkspaceController: the application's workspace controller, the one the application
// controller makes for every opened project. It supplies what only the interface can: the root
// document opened through the document controller as a platform document (so that saving,
// autosaving and closing go through the document layer, and the project enters the recent
// documents), the folders in which included files are looked for (the user's configured
// folders; the project folder and the active TeX distribution's folders), no offer to create a
// missing file inside the document-revisions store, and the link to the project window
// controller that shows the workspace.
//
// It is also the project's side of an import into a cloud project (zd::VanethImportWorkspace,
// ZDOSXMacWorkspaceControllerVaneth.cpp): its documents' files, saving, closing and the window's
// blocking message.
//
// The window controller holds this controller by shared pointer and this controller holds the
// window controller strongly, so the two keep each other alive while the project is open;
// platformHandleClose breaks the cycle.
//
// Threads: the application queue (the main thread), like every workspace controller operation.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "core/settings/SandboxFlag.h"
#include "core/vanethfs/VanethAppUtils.h"
#include "core/workspace/WorkspaceController.h"

class ZDOSXDocument;
class ZDOSXDocumentController;
class ZDOSXProjectWindowController;
struct ZDProjectWindowContext;

namespace zd {

class TexliveDistributionManager;

class MacWorkspaceController : public WorkspaceController, public VanethImportWorkspace {
public:
  MacWorkspaceController() = default;

  // ---- The import into a cloud project ----
  [[nodiscard]] std::shared_ptr<FileSystemItem> rootItem() const override;
  [[nodiscard]] hxc::String rootDocumentFilePath() const override;
  [[nodiscard]] hxc::String rootDocumentText() const override;
  [[nodiscard]] std::vector<hxc::String> documentFilePaths() const override;
  void saveAllUnsaved(std::function<void()> completion) override;
  void closeWorkspace(std::function<void()> completion) override;
  void showBlockingMessage(hxc::String const& text) override;
  void hideBlockingMessage() override;

  // ---- The project window ----
  void setAssociatedWindowController(std::shared_ptr<ZDOSXProjectWindowController> controller) {
    _associatedWindowController = std::move(controller);
  }
  [[nodiscard]] std::shared_ptr<ZDOSXProjectWindowController> associatedWindowController() const {
    return _associatedWindowController;
  }

  // The application's context: its document layer opens the root document (the shared context
  // unless set).
  void setContext(std::shared_ptr<ZDProjectWindowContext const> context) { _context = std::move(context); }
  [[nodiscard]] std::shared_ptr<ZDProjectWindowContext const> context() const;

  // ---- Opening ----
  // Opens the record's item through the context's document controller (0 opened, 1 the text does
  // not decode in the encoding tried, 2 any other failure); an untitled workspace gets a new
  // untitled document. Without a document controller (no interface) the open fails.
  void implementOpenFromRootDocument(OpenHandler handler) override;
  // The base's registration of the root document, then the project among the recent documents.
  // Hides the base's function: only calls made on this class reach it.
  void setRootDocument(std::shared_ptr<DocumentCommon> const& document);
  [[nodiscard]] std::shared_ptr<ZDOSXDocument> rootPlatformDocument() const { return _rootDocument; }

  // ---- Search paths ----
  // Made anew on every call from the "bibinputs_path", "bstinputs_path" and "texinputs_path"
  // settings, on the local file system (the shared-locations one in the sandbox); null without
  // such a file system.
  [[nodiscard]] std::shared_ptr<SearchPaths> userSearchPaths() override;
  // Made on the first call and kept: the base's folders, the root file's folder for every kind,
  // then (outside the sandbox) the active TeX distribution's folders. Safe from any thread: the
  // parser asks through searchPaths() on its own queue while the window may ask too, and no caller
  // sees the list before it is whole.
  [[nodiscard]] std::shared_ptr<SearchPaths> platformSearchPaths() override;
  // The distribution manager asked for folders (the process-wide one unless set).
  void setDistributionManager(std::shared_ptr<TexliveDistributionManager> manager) {
    _distributionManager = std::move(manager);
  }

  // Whether the application runs in the sandbox (the process's answer unless set).
  void setSandboxEnabled(std::function<bool()> predicate) { _sandboxEnabled = std::move(predicate); }

  // A missing file inside "/.DocumentRevisions" is never offered for creation.
  void handleAutocreateMissingParserFile(MissingParserFile const& file) override;
  // Drops the window controller, and closes the root's platform document (written first when
  // edited).
  void platformHandleClose() override;

private:
  [[nodiscard]] bool _inSandbox() const { return _sandboxEnabled ? _sandboxEnabled() : macOSSandboxEnabled(); }

  [[nodiscard]] std::shared_ptr<SearchPaths> _makePlatformSearchPaths();
  [[nodiscard]] std::shared_ptr<ZDOSXDocumentController> _documentController() const;

  std::mutex _platformSearchPathsMutex;
  std::shared_ptr<SearchPaths> _platformSearchPaths;
  std::shared_ptr<ZDOSXProjectWindowController> _associatedWindowController;
  std::shared_ptr<ZDOSXDocument> _rootDocument;
  std::shared_ptr<TexliveDistributionManager> _distributionManager;
  std::function<bool()> _sandboxEnabled;
  std::shared_ptr<ZDProjectWindowContext const> _context;
};

} // namespace zd
