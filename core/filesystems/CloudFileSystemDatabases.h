// zd::cloudFileSystemInternalDatabaseDirectory: the folder of the file systems' internal
// databases ("CloudFileSystemDatabases" in the application-support folder; the bookmark cache's
// file lies there). Computed once per process (std::call_once, any thread): an older folder
// "LocalCloudReplicas" is moved to the new name when there is no new folder yet; when both
// exist the old one is deleted only when it is empty (anything in it stays, with a line on the
// error stream). The folder is then made when missing; a failure is written to the error stream
// and the path returned all the same.
//
// The one definition of both functions: the file-system manager and the bookmark cache include
// this header.
#pragma once

#include "common/core/String.h"

namespace zd {

[[nodiscard]] hxc::String cloudFileSystemInternalDatabaseDirectory();

// The migration and creation above for the given application-support folder (no caching).
[[nodiscard]] hxc::String prepareCloudFileSystemInternalDatabaseDirectory(hxc::String const& applicationSupportFolder);

} // namespace zd
