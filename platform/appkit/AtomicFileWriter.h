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
#include "common/system/FileStamp.h"

namespace zdui::appkit {

// The path a write to the path lands on: symbolic links resolved (also for a file that does not
// exist yet, through its folder); the path itself when nothing resolves.
[[nodiscard]] QString resolvedWritePath(QString const& path);

// Replaces (or creates) the file with the bytes, atomically, keeping links and mode as above.
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> writeFileAtomically(QString const& path, QByteArray const& bytes);

class FileVersion;

// How a guarded write ended: the error of a failed one; whether it was refused because another
// program had put another version there; the stamp of the file it wrote.
struct AtomicWriteOutcome {
  std::shared_ptr<hxc::BaseError<>> error;
  bool changedElsewhere = false;
  hxc::FileStamp written;
};
// writeFileAtomically, and when guarded only over the version (FileVersion.h) once it is known:
// the file must still be that version (its stamp, or failing that its bytes; a missing file
// counts as still held, nothing of anyone's is lost by writing it again). The file is compared
// once the new bytes are on disk beside it, just before they replace it, and the replacement
// itself is an exchange where the file system has one: when the file swapped out is not the one
// compared (another program replaced it in between), it is swapped back, so another version is
// never lost however the two writes interleave. A write that lands becomes the version (when one
// is given), guarded or not.
[[nodiscard]] AtomicWriteOutcome writeFileAtomicallyOver(QString const& path, QByteArray const& bytes,
                                                         FileVersion* version, bool guarded);

// The core step for a resolved path of a file with one link: writes the bytes to tempPath
// (created exclusively, with the mode), syncs it, renames it over the path and syncs the folder.
// Answers 0 or an errno value; the temporary file is removed on failure.
[[nodiscard]] int rawReplaceFile(char const* path, char const* tempPath, char const* folder, char const* bytes,
                                 size_t length, mode_t mode);

} // namespace zdui::appkit
