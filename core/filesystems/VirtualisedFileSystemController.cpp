/*
 * Answers existence and metadata queries by listing the item's parent folder afresh, so a query
 * costs at most one listFolder call and keeps no state.
 */
#include "core/filesystems/VirtualisedFileSystemController.h"

namespace zd {

bool VirtualisedFileSystemController::isPlainEntryName(hxc::String const& name) {
  return name.length() > 0 && name != "." && name != ".." && name.findCharacter(U'/') < 0 &&
         name.findCharacter(U'\0') < 0;
}

std::optional<VirtualisedFileSystemController::EntryMetadata>
VirtualisedFileSystemController::metadataAtPath(hxc::String path) {
  if (path.length() == 0) {
    return EntryMetadata{0, 0, folder};
  }
  hxc::String const simplified = path.stringBySimplifyingPath();
  hxc::String const name = simplified.lastPathComponent();
  // Refused before any listing; as the match below is exact, a listed entry with such a name can
  // never be returned either.
  if (!isPlainEntryName(name)) {
    return std::nullopt;
  }
  auto const [error, entries] = listFolder(simplified.stringByDeletingLastPathComponent());
  // Callers can't tell a failed listing from a missing item.
  if (error) {
    return std::nullopt;
  }
  for (auto const& entry : entries) {
    if (entry.name == name) {
      return EntryMetadata{entry.size, entry.modificationDate, entry.kind};
    }
  }
  return std::nullopt;
}

bool VirtualisedFileSystemController::folderExistsAtPath(hxc::String const& path) {
  if (path.length() == 0) {
    return true;
  }
  auto const metadata = metadataAtPath(path);
  return metadata && metadata->kind == folder;
}

// Not the opposite of folderExistsAtPath: both are false when the item is missing or its parent
// can't be listed.
bool VirtualisedFileSystemController::fileExistsAtPath(hxc::String const& path) {
  if (path.length() == 0) {
    return false;
  }
  auto const metadata = metadataAtPath(path);
  return metadata && metadata->kind == file;
}

} // namespace zd
