// The per-user folders the desktop designates, as freedesktop.org lays them out: home, data
// (our application-support root), caches and temporary folder, and the running executable's
// folder. These stand in for the platform file manager's folder look-ups.
//
// Stateless: every call reads the environment afresh, so a test that points HOME, XDG_* or
// TMPDIR elsewhere sees its own folders. Any thread (the environment must not be changed by
// another thread at the same time, as for getenv itself). Nothing here creates a folder.
#pragma once

#include <vector>

#include "common/core/String.h"

namespace hxc {

// HOME when it holds an absolute path (this is what the desktop's own folder look-ups use, and
// what a sandboxed test points elsewhere); otherwise the password-database entry
// (homeFolderPath, StringPath.h). Empty when neither knows a home.
[[nodiscard]] String platformHomeFolder();

// The user's data folders, most important first: XDG_DATA_HOME when it holds an absolute path,
// else the home folder's ".local/share". Empty when there is no home folder either. (XDG
// ignores relative values of its variables, and so do we.)
[[nodiscard]] std::vector<String> platformUserDataFolders();

// XDG_CACHE_HOME when absolute, else the home folder's ".cache"; empty without a home folder.
[[nodiscard]] String platformUserCachesFolder();

// TMPDIR when it holds an absolute path, else "/tmp"; never ends in "/" (unless it is "/").
[[nodiscard]] String platformTemporaryFolder();

// The absolute path of the running executable (/proc/self/exe); empty when the kernel does not
// say.
[[nodiscard]] String platformExecutablePath();

} // namespace hxc
