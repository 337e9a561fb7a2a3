// zdui::appkit atomic file writes.
#include "platform/appkit/AtomicFileWriter.h"

#include "common/system/FileUtilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "common/core/String.h"
#include "common/system/FileUtilities.h"
#include "platform/appkit/FileVersion.h"

namespace zdui::appkit {

namespace {

std::shared_ptr<hxc::BaseError<>> atomicWriterError(QString const& what, QString const& path, int code) {
  return hxc::makeError(hxc::String((what + " \"" + path + "\": " + QString::fromLocal8Bit(std::strerror(code)))
                                        .toUtf8()
                                        .toStdString()));
}

int atomicWriterWriteAll(int descriptor, char const* bytes, size_t length) {
  while (length > 0) {
    ssize_t const written = ::write(descriptor, bytes, length);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    bytes += written;
    length -= static_cast<size_t>(written);
  }
  return 0;
}

int atomicWriterSyncFolder(char const* folder) {
  int const descriptor = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    return errno;
  }
  ::fsync(descriptor);
  ::close(descriptor);
  return 0;
}

QString atomicWriterTempPath(QString const& resolved) {
  QFileInfo const info(resolved);
  return info.absolutePath() + "/." + info.fileName() + QLatin1String(hxc::kSaveTemporaryInfix) +
         QString::number(::getpid()) + "-" +
         QString::number(reinterpret_cast<quintptr>(&info), 16);
}

} // namespace

QString resolvedWritePath(QString const& path) {
  QByteArray const native = QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
  char buffer[PATH_MAX];
  if (::realpath(native.constData(), buffer) != nullptr) {
    return QFile::decodeName(buffer);
  }
  // A file not there yet: a dangling link points where it will be made, else its folder resolves.
  QFileInfo const info(QFile::decodeName(native));
  if (info.isSymLink()) {
    QString const target = info.symLinkTarget();
    if (!target.isEmpty() && target != info.absoluteFilePath()) {
      return resolvedWritePath(target);
    }
  }
  QByteArray const folder = QFile::encodeName(info.absolutePath());
  if (::realpath(folder.constData(), buffer) != nullptr) {
    return QFile::decodeName(buffer) + "/" + info.fileName();
  }
  return info.absoluteFilePath();
}

namespace {

// Writes the bytes to a new file at tempPath (created exclusively, with the mode) and syncs it;
// the written file's stamp goes to the out-parameter. 0 or an errno value; the temporary file is
// removed on failure.
int atomicWriterWriteTemp(char const* tempPath, char const* bytes, size_t length, mode_t mode, hxc::FileStamp* stamp) {
  int const descriptor = ::open(tempPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
  if (descriptor < 0) {
    return errno;
  }
  int result = atomicWriterWriteAll(descriptor, bytes, length);
  if (result == 0) {
    // The mode asked for at creation is narrowed by the umask; the old file's mode is kept whole.
    ::fchmod(descriptor, mode & 07777);
    if (::fsync(descriptor) != 0) {
      result = errno;
    }
  }
  if (result == 0 && stamp != nullptr) {
    *stamp = hxc::fileStampOfDescriptor(descriptor);
  }
  if (::close(descriptor) != 0 && result == 0) {
    result = errno;
  }
  if (result != 0) {
    ::unlink(tempPath);
  }
  return result;
}

// Whether the file at the path is the guarded version (or is missing).
bool atomicWriterHoldsGuardedVersion(QString const& path, FileVersion::Held const& guard) {
  hxc::FileStamp const now = hxc::fileStamp(hxc::String(path.toStdString()));
  if (!now.exists || now == guard.stamp) {
    return true;
  }
  // Another stamp with the same bytes is still our version (touched, or copied back).
  QFile file(path);
  return file.open(QIODevice::ReadOnly) && guard.holds(file.readAll());
}

std::shared_ptr<hxc::BaseError<>> atomicWriterChangedElsewhereError(QString const& path) {
  return hxc::makeError(hxc::String(
      ("\"" + path + "\" was changed by another program since Zendri last read or wrote it; it was not overwritten")
          .toStdString()));
}

} // namespace

int rawReplaceFile(char const* path, char const* tempPath, char const* folder, char const* bytes, size_t length,
                   mode_t mode) {
  int result = atomicWriterWriteTemp(tempPath, bytes, length, mode, nullptr);
  if (result == 0 && ::rename(tempPath, path) != 0) {
    result = errno;
    ::unlink(tempPath);
  }
  if (result != 0) {
    return result;
  }
  atomicWriterSyncFolder(folder);
  return 0;
}

std::shared_ptr<hxc::BaseError<>> writeFileAtomically(QString const& path, QByteArray const& bytes) {
  return writeFileAtomicallyOver(path, bytes, nullptr, false).error;
}

AtomicWriteOutcome writeFileAtomicallyOver(QString const& path, QByteArray const& bytes, FileVersion* version,
                                           bool guarded) {
  AtomicWriteOutcome outcome;
  // The version is read now, after every write queued before this one has landed.
  std::optional<FileVersion::Held> guard;
  if (guarded && version != nullptr) {
    if (FileVersion::Held held = version->held(); held.stamp.exists) {
      guard = std::move(held);
    }
  }
  if (path.isEmpty()) {
    outcome.error = hxc::makeError("writeFileAtomically: no path to write to");
    return outcome;
  }
  QString const resolved = resolvedWritePath(path);
  QByteArray const nativePath = QFile::encodeName(resolved);
  QByteArray const nativeFolder = QFile::encodeName(QFileInfo(resolved).absolutePath());
  struct stat existing {};
  bool const exists = ::stat(nativePath.constData(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    outcome.error =
        hxc::makeError(hxc::String(("Cannot save over \"" + resolved + "\": it is not a regular file").toStdString()));
    return outcome;
  }
  mode_t const mode = exists ? existing.st_mode : (0666 & ~[] {
    mode_t const mask = ::umask(022);
    ::umask(mask);
    return mask;
  }());
  auto const changedElsewhere = [&] {
    outcome.changedElsewhere = true;
    outcome.error = atomicWriterChangedElsewhereError(resolved);
    return outcome;
  };

  if (exists && existing.st_nlink > 1) {
    // Hard links: keep the old bytes beside the file, rewrite it in place, then drop the copy.
    if (guard && !atomicWriterHoldsGuardedVersion(resolved, *guard)) {
      return changedElsewhere();
    }
    QString const recovery = resolved + ".zendri-recovery";
    QFile old(resolved);
    if (!old.open(QIODevice::ReadOnly)) {
      outcome.error = atomicWriterError("Cannot read", resolved, EACCES);
      return outcome;
    }
    QByteArray const oldBytes = old.readAll();
    old.close();
    if (auto error = writeFileAtomically(recovery, oldBytes)) {
      outcome.error = error;
      return outcome;
    }
    int const descriptor = ::open(nativePath.constData(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) {
      outcome.error = atomicWriterError("Cannot write", resolved, errno);
      return outcome;
    }
    int result = atomicWriterWriteAll(descriptor, bytes.constData(), static_cast<size_t>(bytes.size()));
    if (result == 0 && ::ftruncate(descriptor, bytes.size()) != 0) {
      result = errno;
    }
    if (result == 0 && ::fsync(descriptor) != 0) {
      result = errno;
    }
    outcome.written = hxc::fileStampOfDescriptor(descriptor);
    ::close(descriptor);
    if (result != 0) {
      outcome.error = atomicWriterError("Cannot write (the old text is kept in \"" + recovery + "\")", resolved, result);
      return outcome;
    }
    QFile::remove(recovery);
    if (version != nullptr) {
      version->set(outcome.written, bytes);
    }
    return outcome;
  }

  QString const temp = atomicWriterTempPath(resolved);
  QByteArray const nativeTemp = QFile::encodeName(temp);
  if (int const result = atomicWriterWriteTemp(nativeTemp.constData(), bytes.constData(), static_cast<size_t>(bytes.size()),
                                               mode, &outcome.written)) {
    outcome.error = atomicWriterError("Cannot write", resolved, result);
    return outcome;
  }
  // Compared now, with the new bytes on disk, so that as little time as possible passes before
  // they replace the file.
  if (guard && !atomicWriterHoldsGuardedVersion(resolved, *guard)) {
    ::unlink(nativeTemp.constData());
    return changedElsewhere();
  }
  bool replaced = false;
  if (guard) {
    // The exchange leaves the file it replaced at the temporary path, where it is looked at: a
    // version another program put there after the comparison goes back.
    if (::renameat2(AT_FDCWD, nativeTemp.constData(), AT_FDCWD, nativePath.constData(), RENAME_EXCHANGE) == 0) {
      if (!atomicWriterHoldsGuardedVersion(temp, *guard)) {
        (void)::renameat2(AT_FDCWD, nativeTemp.constData(), AT_FDCWD, nativePath.constData(), RENAME_EXCHANGE);
        ::unlink(nativeTemp.constData());
        return changedElsewhere();
      }
      ::unlink(nativeTemp.constData());
      replaced = true;
    } else if (errno != EINVAL && errno != ENOSYS && errno != ENOENT && errno != ENOTSUP) {
      int const code = errno;
      ::unlink(nativeTemp.constData());
      outcome.error = atomicWriterError("Cannot write", resolved, code);
      return outcome;
    }
    // (A file system without the exchange, or a file gone since: a plain rename.)
  }
  if (!replaced && ::rename(nativeTemp.constData(), nativePath.constData()) != 0) {
    int const code = errno;
    ::unlink(nativeTemp.constData());
    outcome.error = atomicWriterError("Cannot write", resolved, code);
    return outcome;
  }
  atomicWriterSyncFolder(nativeFolder.constData());
  if (exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())) {
    // Keeps the owner and group where the system lets us (a group we belong to, mostly).
    [[maybe_unused]] int const ignored = ::chown(nativePath.constData(), existing.st_uid, existing.st_gid);
  }
  if (version != nullptr) {
    version->set(outcome.written, bytes);
  }
  return outcome;
}

} // namespace zdui::appkit
