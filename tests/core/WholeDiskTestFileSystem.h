// A local file system mounted at the whole disk, for tests whose items name absolute paths.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"

namespace zd::test {

// Registers a local file system of the identifier mounted at "/". It stays registered until
// `retireWholeDiskTestFileSystem`, which the suite must call: while it is mounted at "/" it
// answers every lookup by disk path in the process, before the manager's own local disk.
inline void registerWholeDiskTestFileSystem(char const* identifier, char const* title) {
  auto fileSystem = std::make_shared<LocalFileSystem>();
  EXPECT_EQ(fileSystem->init(identifier, title, "/", ""), nullptr);
  EXPECT_EQ(FileSystemManager::globalManager()->registerFileSystem(fileSystem), nullptr);
}

// Replaces the file system of the identifier by one mounted where no path leads.
inline void retireWholeDiskTestFileSystem(char const* identifier) {
  auto fileSystem = std::make_shared<LocalFileSystem>();
  (void)fileSystem->init(identifier, "Retired", std::string("/nonexistent/zendri-retired-") + identifier, "");
  (void)FileSystemManager::globalManager()->registerFileSystem(fileSystem);
}

} // namespace zd::test
