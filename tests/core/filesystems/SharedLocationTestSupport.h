// Helpers of the shared-location tests: granting a folder to a bookmark cache over a scratch
// file, and reading text back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/filesystems/LocalSharedFileSystem.h"
#include "tests/common/TestSupport.h"
#include "tests/core/CoreTestSupport.h"

namespace zd::test {

inline std::string text(FileSystem::Error const& error) { return error ? error->message.getStdString() : "(none)"; }

inline std::shared_ptr<LocalSharedFileSystemCache> openCache(std::string const& file) {
  auto cache = std::make_shared<LocalSharedFileSystemCache>();
  FileSystem::Error const error = cache->init(hxc::String(file));
  EXPECT_EQ(error, nullptr) << text(error);
  return cache;
}

inline sandbox::URLRef urlOf(std::string const& path) { return sandbox::URL::fileURLWithPath(hxc::String(path)); }

// Grants the item at the path through its bookmark data, as the grant panel does.
inline std::pair<hxc::String, FileSystem::Error> grant(std::shared_ptr<LocalSharedFileSystemCache> const& cache,
                                                       std::string const& path) {
  auto [data, error] = LocalSharedFileSystem::createBookmarkDataForURL(urlOf(path));
  if (error) {
    return {hxc::String(""), error};
  }
  return LocalSharedFileSystem::registerSecurityScopedURLData(data, cache);
}

} // namespace zd::test
