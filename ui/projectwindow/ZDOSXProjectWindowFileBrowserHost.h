// ZDOSXProjectWindowFileBrowserHost: the project window as the host of its sidebar's file
// browser. The project's files come from the workspace controller (the root document's item, the
// files of every open document), the file systems from the global file-system manager; jumps,
// tabs and inserts go to the workspace controller, a new window to the shell's document
// controller, folder-access requests to the window controller's request sheet (outside the
// sandbox nothing is inaccessible), and alerts and questions show as sheets of the window.
//
// When the browser moves or renames an item, every open document whose file is the item (or lies
// below it, for a folder) is told its new path, so that later edits save to the moved file.
//
// Threads: the main thread. Ownership: the window controller holds it; the browser holds it
// weakly, and it holds the window controller and the workspace controller weakly.
#pragma once

#include <memory>
#include <optional>

#include "ui/sidebar/ZDFileBrowserHost.h"

class ZDOSXDocumentController;
class ZDOSXProjectWindowController;

namespace zd {
class WorkspaceController;
}

class ZDOSXProjectWindowFileBrowserHost final : public ZDFileBrowserHost {
public:
  ZDOSXProjectWindowFileBrowserHost(std::weak_ptr<ZDOSXProjectWindowController> windowController,
                                    std::weak_ptr<zd::WorkspaceController> workspaceController);

  [[nodiscard]] Item rootItem() override;
  [[nodiscard]] std::vector<hxc::String> documentFilePaths() override;
  [[nodiscard]] std::shared_ptr<zd::FileSystem> fileSystemByIdentifier(hxc::String const& identifier) override;
  [[nodiscard]] std::shared_ptr<zd::FileSystem> localFileSystem() override;
  [[nodiscard]] bool parentFolderIsInaccessible() override;
  void requestFolderAccess(hxc::String const& folderPath, std::function<void(bool granted)> completion) override;
  void jumpToItem(Item const& item) override;
  void createNewTabForItem(Item const& item) override;
  void openItemInNewWindow(Item const& item) override;
  void insertItemIntoEditor(Item const& item) override;
  void itemDidMove(Item const& from, Item const& to) override;
  void alert(hxc::String const& title, hxc::String const& text) override;
  void confirm(hxc::String const& title, hxc::String const& text, hxc::String const& confirmTitle,
               std::function<void(bool confirmed)> answer) override;

  // The new path of a document at `path` once the item at `from` moved to `to` (local disk
  // paths), or nothing when the document is neither the item nor below it.
  [[nodiscard]] static std::optional<hxc::String> movedDocumentPath(hxc::String const& path, hxc::String const& from,
                                                                    hxc::String const& to);

private:
  // The document layer of the window's context.
  [[nodiscard]] std::shared_ptr<ZDOSXDocumentController> _documentController() const;
  std::weak_ptr<ZDOSXProjectWindowController> _windowController;
  std::weak_ptr<zd::WorkspaceController> _workspaceController;
};
