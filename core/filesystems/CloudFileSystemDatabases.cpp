/*
 * Settles the path of the internal databases, bringing an older folder over to it first. The
 * cached function passes the application-support folder to the preparing function and keeps the
 * path it returns. Trouble on disk goes to the error stream only, so a caller gets a path whether
 * or not the folder is there.
 */
#include "core/filesystems/CloudFileSystemDatabases.h"

#include <mutex>

#include "common/core/Streams.h"
#include "common/system/AppFolders.h"
#include "common/system/FileUtilities.h"

namespace zd {

hxc::String prepareCloudFileSystemInternalDatabaseDirectory(hxc::String const& applicationSupportFolder) {
  hxc::String const oldFolder = applicationSupportFolder.stringByAppendingPathComponent(hxc::String("LocalCloudReplicas"));
  hxc::String const newFolder =
      applicationSupportFolder.stringByAppendingPathComponent(hxc::String("CloudFileSystemDatabases"));
  if (hxc::folderExistsAtPath(oldFolder)) {
    if (hxc::folderExistsAtPath(newFolder)) {
      // Only an empty old folder goes: anything in it may be the only copy of its databases.
      auto [entries, error] = hxc::contentsOfDirectoryAtPath(oldFolder);
      // A failed listing counts as not empty, so a folder that could not be read is kept.
      bool empty = !error;
      for (auto const& entry : entries) {
        hxc::String const name = entry.lastPathComponent();
        if (name != hxc::String(".") && name != hxc::String("..")) {
          empty = false;
        }
      }
      if (empty) {
        (void)hxc::deletePath(oldFolder);
      } else {
        hxc::cerr << "cloudFileSystemInternalDatabaseDirectory(): Keeping '" << oldFolder.getStdString()
                  << "': it is not empty and '" << newFolder.getStdString() << "' exists already." << std::endl;
      }
    } else if (auto error = hxc::movePath(oldFolder, newFolder, false)) {
      hxc::cerr << "cloudFileSystemInternalDatabaseDirectory(): Failed to move '" << oldFolder.getStdString()
                << "' to '" << newFolder.getStdString() << "': " << error->message.getStdString() << std::endl;
    }
  }
  // Has to follow the migration: made earlier, the new folder would already exist and the old one
  // could no longer be moved to its name.
  if (auto error = hxc::ensureFolderExists(newFolder)) {
    hxc::cerr << "cloudFileSystemInternalDatabaseDirectory(): Failed to create '" << newFolder.getStdString()
              << "' directory: " << error->message.getStdString() << std::endl;
  }
  return newFolder;
}

hxc::String cloudFileSystemInternalDatabaseDirectory() {
  static std::once_flag once;
  static hxc::String folder;
  // Threads arriving during the first run wait here until it ends, so the string is complete
  // before it is copied out.
  std::call_once(once, [] { folder = prepareCloudFileSystemInternalDatabaseDirectory(hxc::applicationSupportDirectory()); });
  return folder;
}

} // namespace zd
