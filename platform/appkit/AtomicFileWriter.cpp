// zdui::appkit atomic file writes.
#include "platform/appkit/AtomicFileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  return info.absolutePath() + "/." + info.fileName() + ".zendri-save-" + QString::number(::getpid()) + "-" +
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

int rawReplaceFile(char const* path, char const* tempPath, char const* folder, char const* bytes, size_t length,
                   mode_t mode) {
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
  if (::close(descriptor) != 0 && result == 0) {
    result = errno;
  }
  if (result == 0 && ::rename(tempPath, path) != 0) {
    result = errno;
  }
  if (result != 0) {
    ::unlink(tempPath);
    return result;
  }
  atomicWriterSyncFolder(folder);
  return 0;
}

std::shared_ptr<hxc::BaseError<>> writeFileAtomically(QString const& path, QByteArray const& bytes) {
  if (path.isEmpty()) {
    return hxc::makeError("writeFileAtomically: no path to write to");
  }
  QString const resolved = resolvedWritePath(path);
  QByteArray const nativePath = QFile::encodeName(resolved);
  QByteArray const nativeFolder = QFile::encodeName(QFileInfo(resolved).absolutePath());
  struct stat existing {};
  bool const exists = ::stat(nativePath.constData(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    return hxc::makeError(hxc::String(("Cannot save over \"" + resolved + "\": it is not a regular file").toStdString()));
  }
  mode_t const mode = exists ? existing.st_mode : (0666 & ~[] {
    mode_t const mask = ::umask(022);
    ::umask(mask);
    return mask;
  }());

  if (exists && existing.st_nlink > 1) {
    // Hard links: keep the old bytes beside the file, rewrite it in place, then drop the copy.
    QString const recovery = resolved + ".zendri-recovery";
    QFile old(resolved);
    if (!old.open(QIODevice::ReadOnly)) {
      return atomicWriterError("Cannot read", resolved, EACCES);
    }
    QByteArray const oldBytes = old.readAll();
    old.close();
    if (auto error = writeFileAtomically(recovery, oldBytes)) {
      return error;
    }
    int const descriptor = ::open(nativePath.constData(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) {
      return atomicWriterError("Cannot write", resolved, errno);
    }
    int result = atomicWriterWriteAll(descriptor, bytes.constData(), static_cast<size_t>(bytes.size()));
    if (result == 0 && ::ftruncate(descriptor, bytes.size()) != 0) {
      result = errno;
    }
    if (result == 0 && ::fsync(descriptor) != 0) {
      result = errno;
    }
    ::close(descriptor);
    if (result != 0) {
      return atomicWriterError("Cannot write (the old text is kept in \"" + recovery + "\")", resolved, result);
    }
    QFile::remove(recovery);
    return nullptr;
  }

  QByteArray const nativeTemp = QFile::encodeName(atomicWriterTempPath(resolved));
  if (int const result = rawReplaceFile(nativePath.constData(), nativeTemp.constData(), nativeFolder.constData(),
                                        bytes.constData(), static_cast<size_t>(bytes.size()), mode)) {
    return atomicWriterError("Cannot write", resolved, result);
  }
  if (exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())) {
    // Keeps the owner and group where the system lets us (a group we belong to, mostly).
    [[maybe_unused]] int const ignored = ::chown(nativePath.constData(), existing.st_uid, existing.st_gid);
  }
  return nullptr;
}

} // namespace zdui::appkit
