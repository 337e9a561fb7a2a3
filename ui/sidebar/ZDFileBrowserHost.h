// ZDFileBrowserHost: what the sidebar's file browser needs of the project window it lives in.
// The browser asks the host for the project's root file, the files of its open documents and
// the file systems by identifier, and hands it everything that leaves the browser: moving the
// editor, opening tabs and windows, inserting a reference, revealing an item in the file
// manager, alerts and confirmations, asking for folder access, and telling the open documents
// that their file moved (an open document follows its file, so edits never split over two).
//
// Threads: the main thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/core/String.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"

class ZDFileBrowserHost {
public:
  using Item = std::shared_ptr<zd::FileSystemItem>;
  virtual ~ZDFileBrowserHost() = default;

  // The project's root file; null for an unsaved project.
  [[nodiscard]] virtual Item rootItem() = 0;
  // The local disk paths of the project's documents.
  [[nodiscard]] virtual std::vector<hxc::String> documentFilePaths() = 0;
  // Null when no such file system is registered (for instance after signing out).
  [[nodiscard]] virtual std::shared_ptr<zd::FileSystem> fileSystemByIdentifier(hxc::String const& identifier) = 0;
  // The local file system, for items dragged in from outside.
  [[nodiscard]] virtual std::shared_ptr<zd::FileSystem> localFileSystem() = 0;
  // Whether the folder of the root file may not be read (a folder-access grant is missing).
  [[nodiscard]] virtual bool parentFolderIsInaccessible() { return false; }
  // Asks the user to grant access to the folder; the completion gets whether access was granted.
  virtual void requestFolderAccess(hxc::String const& /*folderPath*/, std::function<void(bool granted)> completion) {
    if (completion) completion(false);
  }

  virtual void jumpToItem(Item const& item) = 0;
  virtual void createNewTabForItem(Item const& item) = 0;
  virtual void openItemInNewWindow(Item const& item) = 0;
  virtual void insertItemIntoEditor(Item const& item) = 0;
  // Shows the item in the desktop's file manager (over D-Bus, else by opening its folder);
  // a failure is alerted.
  virtual void revealItem(hxc::String const& localDiskPath);
  // An item moved from one path to another on its file system: open documents of the item (or
  // of files below it, for a folder) now belong to the new path.
  virtual void itemDidMove(Item const& from, Item const& to) = 0;

  // A user alert with an OK button.
  virtual void alert(hxc::String const& title, hxc::String const& text) = 0;
  // A question with a confirming and a cancelling button; the answer arrives later or at once.
  virtual void confirm(hxc::String const& title, hxc::String const& text, hxc::String const& confirmTitle,
                       std::function<void(bool confirmed)> answer) = 0;
};
