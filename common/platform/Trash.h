// The user's Trash as freedesktop.org lays it out (the "home trash"): the item moves into
// <Trash>/files under a free name, and <Trash>/info/<name>.trashinfo records where it came
// from and when, so that a file manager can put it back. This stands in for the platform
// workspace's recycle request.
//
// Stateless; any thread. Two threads or processes trashing items of the same name at once get
// different names: a name is claimed by creating its info file exclusively.
#pragma once

#include <memory>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxc {

// The home trash: the first user data folder (PlatformFolders.h) with "Trash" appended; empty
// without one.
[[nodiscard]] String homeTrashFolder();

// Moves the item (a file, folder or link; a link is moved, not followed) into the home trash,
// making the trash's folders (0700) when missing. An item on another volume is copied into the
// trash and then removed. The error's message says why the item could not go (no such item,
// no trash folder, the system's description of a failed step).
[[nodiscard]] std::shared_ptr<BaseError<>> moveItemToTrash(String const& path);

} // namespace hxc
