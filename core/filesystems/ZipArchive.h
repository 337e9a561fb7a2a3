// zd::ZipArchive: writes a zip archive of files on the local disk over minizip: create, add
// files one by one under names of the caller's choosing, close.
//
// The archive is written to a temporary file beside the destination and renamed over it only
// after a good close, so a failed export leaves no half-written archive and an existing file at
// the destination stays until the new archive is complete. Entry names are stored as UTF-8 with
// the UTF-8 flag, with the source file's Unix mode and its modification time (local time);
// names that are empty, absolute or climb out with ".." are refused. A file is read whole
// before its entry is opened, so a failed read leaves no empty entry behind.
//
// States: closed -> open (CreateZipFile2) -> closed (CloseZipFile2). An object destroyed while
// open discards its unfinished archive. One thread at a time.
#pragma once

#include <memory>

#include "common/core/String.h"

namespace zd {

class ZipArchive {
public:
  ZipArchive() = default;
  ~ZipArchive();
  ZipArchive(ZipArchive const&) = delete;
  ZipArchive& operator=(ZipArchive const&) = delete;

  void safeInit();

  // False when an archive is already open on the object (that one stays open) or the
  // temporary file cannot be made beside the path.
  [[nodiscard]] bool CreateZipFile2(hxc::String const& path);
  [[nodiscard]] bool addFileToZipNewname(hxc::String const& sourcePath, hxc::String const& nameInArchive);
  // Finishes the archive and moves it into place; false when none is open or any step failed
  // (the destination is then left as it was).
  [[nodiscard]] bool CloseZipFile2();

  [[nodiscard]] bool isOpen() const { return _archive != nullptr; }

private:
  void _discard();

  void* _archive = nullptr; // minizip's zipFile
  hxc::String _destination;
  hxc::String _temporaryPath;
};

} // namespace zd
