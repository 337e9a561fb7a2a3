// zdw::workingCopyOwner: which cloud project a path on the disk belongs to when it lies in the
// local working copy the account's cache keeps of its projects' files:
// <accounts root>/<user pub id>/projects/temporary_files/<project pub id>/<path in the project>
// (the account manager's folder of a user, the project manager's "projects", the project cache's
// working files). Such a file opened as a file of its own would be a copy that nothing sends:
// whoever meets its path (a session or a recent document kept by the application) opens the
// cloud project instead.
//
// Free function; any thread (it reads the project cache's index file, never writes).
#pragma once

#include <optional>

#include "common/core/String.h"

namespace zdw {

struct WorkingCopyOwner {
  hxc::String userPubId;     // the account's, which identifies its cloud file system
  hxc::String projectPubId;
  hxc::String pathInProject;
  // As the user's project cache last listed it; the project's pub id when it cannot be read.
  hxc::String title;
};

// The title of the user's project as the user's project cache last listed it (below the accounts'
// root, the standard webapp cache folder unless given); empty when the cache does not list it.
[[nodiscard]] hxc::String cachedProjectTitle(hxc::String const& userPubId, hxc::String const& projectPubId,
                                             hxc::String const& accountsRoot = hxc::String());

// Whether the accounts' root holds a user folder of that published id with its projects: an
// identifier of an item that no registered file system answers names an account signed out now.
[[nodiscard]] bool hasAccountFolder(hxc::String const& userPubId, hxc::String const& accountsRoot = hxc::String());

// Whether the path is a file of a cloud project's working copy (workingCopyOwner without reading
// the title).
[[nodiscard]] bool liesInWorkingCopy(hxc::String const& path, hxc::String const& accountsRoot = hxc::String());

// The owner of a path below the accounts' root (the standard webapp cache folder unless given);
// nothing for any other path.
[[nodiscard]] std::optional<WorkingCopyOwner> workingCopyOwner(hxc::String const& path,
                                                               hxc::String const& accountsRoot = hxc::String());

} // namespace zdw
