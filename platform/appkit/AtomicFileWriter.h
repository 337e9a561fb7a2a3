// zdui::appkit atomic file writes: the bytes of a document replace its file so that a crash or a
// kill at any moment leaves either the old file or the new one, never a truncated one.
//
// The write goes to the file a symbolic link resolves to (the link stays a link); the new file
// takes the old one's mode and, where permitted, its owner and group. A file with several hard
// links cannot be replaced by a rename without cutting it off from its other names, so it is
// rewritten in place; the old bytes are first saved atomically beside it as
// "<name>.zendri-recovery" and that copy is removed once the new bytes are on disk, so a kill
// during the rewrite leaves the old text recoverable.
//
// Threads: any; no shared state. rawReplaceFile uses system calls only (no allocation), so that a
// forked child may run it.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <sys/types.h>

#include "common/core/BaseError.h"

namespace zdui::appkit {

// The path a write to the path lands on: symbolic links resolved (also for a file that does not
// exist yet, through its folder); the path itself when nothing resolves.
[[nodiscard]] QString resolvedWritePath(QString const& path);

// Replaces (or creates) the file with the bytes, atomically, keeping links and mode as above.
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> writeFileAtomically(QString const& path, QByteArray const& bytes);

// The core step for a resolved path of a file with one link: writes the bytes to tempPath
// (created exclusively, with the mode), syncs it, renames it over the path and syncs the folder.
// Answers 0 or an errno value; the temporary file is removed on failure.
[[nodiscard]] int rawReplaceFile(char const* path, char const* tempPath, char const* folder, char const* bytes,
                                 size_t length, mode_t mode);

} // namespace zdui::appkit
