/*
 * Writes a zip archive through minizip into a temporary file and puts it in place with a rename.
 * CreateZipFile2 makes the file and opens the minizip handle, addFileToZipNewname appends one
 * deflated entry per successful call, and CloseZipFile2 finishes, syncs and renames. _archive and
 * _temporaryPath record what is still to be undone: _discard closes and deletes whatever they
 * name, after a failure in creating or closing and on destruction.
 */
#include "core/filesystems/ZipArchive.h"

#include <fcntl.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <string>

#include "common/core/Data.h"
#include "common/system/FileUtilities.h"

namespace zd {

namespace {

bool nameIsSafe(hxc::String const& name) {
  if (name.length() == 0 || name.hasPrefix(hxc::String("/")) || name.hasPrefix(hxc::String("\\"))) {
    return false;
  }
  // Whole components are compared: "a/../b" is refused, while a name that merely contains two
  // dots, such as "a..b", passes.
  for (auto const& component : name.pathComponents()) {
    if (component == hxc::String("..")) {
      return false;
    }
  }
  return name.findCharacter(U'\\') < 0;
}

bool syncPath(std::string const& path, int flags) {
  int const descriptor = ::open(path.c_str(), flags | O_CLOEXEC);
  if (descriptor < 0) {
    return false;
  }
  bool const synced = ::fsync(descriptor) == 0;
  ::close(descriptor);
  return synced;
}

} // namespace

ZipArchive::~ZipArchive() { _discard(); }

void ZipArchive::safeInit() { _archive = nullptr; }

void ZipArchive::_discard() {
  if (_archive) {
    (void)zipClose(static_cast<zipFile>(_archive), nullptr);
    _archive = nullptr;
  }
  if (_temporaryPath.length() > 0) {
    ::unlink(_temporaryPath.getStdString().c_str());
    _temporaryPath = hxc::String("");
  }
}

bool ZipArchive::CreateZipFile2(hxc::String const& path) {
  if (_archive || path.length() == 0) {
    return false;
  }
  std::string pattern = path.getStdString() + ".zdtmp-XXXXXX";
  // Replaces the X characters in place, so pattern holds the real file name from here on.
  int const descriptor = ::mkstemp(pattern.data());
  if (descriptor < 0) {
    return false;
  }
  // mkstemp creates the file for its owner alone. The umask can only be read by setting it, hence
  // the two calls; a mask of 022 then gives the usual 0644.
  mode_t const mask = ::umask(0);
  ::umask(mask);
  (void)::fchmod(descriptor, 0666 & ~mask);
  ::close(descriptor);
  _temporaryPath = hxc::String(pattern.c_str());
  _destination = path;
  _archive = zipOpen(pattern.c_str(), APPEND_STATUS_CREATE);
  if (!_archive) {
    _discard();
    return false;
  }
  return true;
}

bool ZipArchive::addFileToZipNewname(hxc::String const& sourcePath, hxc::String const& nameInArchive) {
  if (!_archive || !nameIsSafe(nameInArchive)) {
    return false;
  }
  struct stat status {};
  if (::stat(sourcePath.getStdString().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return false;
  }
  std::shared_ptr<hxc::Data> data = hxc::readFromPath(sourcePath);
  // The limit keeps the cast to unsigned in the write call below from cutting the length short.
  if (!data || data->size() > std::numeric_limits<uint32_t>::max()) {
    return false;
  }
  zip_fileinfo information{};
  auto const [modified, known] = hxc::fileModificationDate(sourcePath);
  if (known) {
    time_t const seconds = static_cast<time_t>(modified);
    struct tm local {};
    if (::localtime_r(&seconds, &local)) {
      information.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
      information.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
      information.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
      information.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
      information.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
      information.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    }
  }
  // The Unix mode in the high half of the external attributes, read by unzip when the entry is
  // marked as made on Unix (the high byte of "version made by" is 3).
  information.external_fa = (static_cast<uLong>(status.st_mode) & 0xFFFFu) << 16;
  uLong const versionMadeBy = (3u << 8) | 20u;
  uLong const utf8Flag = 1u << 11;
  std::string const name = nameInArchive.getStdString();
  auto* archive = static_cast<zipFile>(_archive);
  // Negative window bits ask zlib for raw deflate data without its own header, as zip entries
  // require.
  if (zipOpenNewFileInZip4(archive, name.c_str(), &information, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                           Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                           versionMadeBy, utf8Flag) != ZIP_OK) {
    return false;
  }
  // An empty file skips the write but still gets its entry. A false answer leaves the archive
  // open.
  if (data->size() > 0 &&
      zipWriteInFileInZip(archive, data->ptr(), static_cast<unsigned>(data->size())) != ZIP_OK) {
    (void)zipCloseFileInZip(archive);
    return false;
  }
  return zipCloseFileInZip(archive) == ZIP_OK;
}

bool ZipArchive::CloseZipFile2() {
  if (!_archive) {
    return false;
  }
  int const result = zipClose(static_cast<zipFile>(_archive), nullptr);
  // zipClose has released the handle even when it reports an error, so it is cleared before
  // _discard could close it again.
  _archive = nullptr;
  std::string const temporary = _temporaryPath.getStdString();
  std::string const destination = _destination.getStdString();
  // Synced before the rename, so that after a crash the destination name does not point to data
  // that never reached the disk.
  if (result != ZIP_OK || !syncPath(temporary, O_RDONLY) || ::rename(temporary.c_str(), destination.c_str()) != 0) {
    _discard();
    return false;
  }
  _temporaryPath = hxc::String("");
  // "exports/book.zip" gives "exports", "/book.zip" gives "/" through the minimum length of 1, and
  // "book.zip" gives ".". Syncing the folder makes the rename itself durable; its failure is
  // ignored because the archive is already in place.
  std::string const folder = destination.find('/') == std::string::npos
                                 ? std::string(".")
                                 : destination.substr(0, std::max<size_t>(destination.find_last_of('/'), 1));
  (void)syncPath(folder, O_RDONLY | O_DIRECTORY);
  return true;
}

} // namespace zd
