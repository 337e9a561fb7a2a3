/*
 * Gives the base behaviour that concrete file systems share and build on. Questions asked by path
 * are first turned into an item by the concrete makeItemFromPath and then answered by its
 * itemExistsAndIsDirectory, while listings come from its contentsOfDirectoryImpl and are sorted
 * here. The identity that these methods and the getters read is set by init, which has to run
 * first. The path comparison at the end works without a file system object.
 */
#include "core/filesystems/FileSystem.h"

#include <optional>

#include "common/core/Streams.h"

namespace zd {

hxc::String const FileSystem::kIdentifierLocal("local");
hxc::String const FileSystem::kIdentifierVaneth("vaneth");
hxc::String const FileSystem::kIdentifierICloud("icloud");
hxc::String const FileSystem::kIdentifierShared("shared");
hxc::String const FileSystem::kIdentifierDropbox("dropbox");

FileSystem::Error FileSystem::init(hxc::String const& identifier, hxc::String const& title,
                                   hxc::String const& mountLocation) {
  _identifier = identifier;
  _title = title;
  _mountLocation = mountLocation;
  _rootItem = makeFileSystemItem(hxc::String(""), identifier);
  return nullptr;
}

bool FileSystem::itemExists(Item const& item) { return itemExistsAndIsDirectory(item).first; }

std::pair<bool, bool> FileSystem::itemExistsAtPathAndIsDirectory(hxc::String const& path) {
  auto [item, error] = makeItemFromPath(path);
  // A null item is treated like an error, so the existence check below does not receive one from
  // here.
  if (error || !item) {
    hxc::cerr << "Item not created by the file system." << std::endl;
    return {false, false};
  }
  return itemExistsAndIsDirectory(item);
}

bool FileSystem::itemExistsAtPath(hxc::String const& path) { return itemExistsAtPathAndIsDirectory(path).first; }

std::pair<FileSystem::Items, FileSystem::Error> FileSystem::contentsOfDirectory(Item const& folderItem) {
  auto [items, error] = contentsOfDirectoryImpl(folderItem);
  if (error) {
    // Entries gathered before the error are dropped, so a caller cannot take a partial listing for
    // a whole one.
    return {Items(), error};
  }
  return {FileSystemItem::sort(items, FileSystemItem::nameAscending), nullptr};
}

void FileSystem::sanitisePathOnItem(Item const& item) const {
  if (item) {
    item->ensurePathDoesNotContainMountLocation(_mountLocation);
  }
}

// Case is ignored and the prefix alone is enough: "User_7" becomes "user_7" and matches.
bool FileSystem::isVanethIdentifier(hxc::String const& identifier) {
  hxc::String const lower = identifier.lowercase();
  return lower == hxc::String("vaneth") || lower.hasPrefix(hxc::String("user_"));
}

// Only the Vaneth test ignores case; the others compare the identifier as it stands, so "VANETH"
// gives "Vaneth" but "ICLOUD" gives "Unknown".
hxc::String FileSystem::titleFromIdentifier(hxc::String const& identifier) {
  if (identifier == kIdentifierLocal) {
    return titleOfLocalStorageDisk();
  }
  if (identifier == kIdentifierDropbox) {
    return "Dropbox";
  }
  if (isVanethIdentifier(identifier)) {
    return "Vaneth";
  }
  if (identifier == kIdentifierICloud) {
    return "iCloud";
  }
  if (identifier == kIdentifierShared) {
    return "Locally Shared Documents";
  }
  return "Unknown";
}

hxc::String FileSystem::titleOfLocalStorageDisk() { return "Local Disk"; }

hxc::String FileSystem::localDiskPathForItem(Item const& item) const {
  if (!item) {
    return hxc::String("");
  }
  return _mountLocation.stringByAppendingPathComponent(item->path);
}

hxc::String FileSystem::displayTitleForItem(Item const& item) {
  return item ? item->path.lastPathComponent() : hxc::String("");
}

// By default there is nothing to synchronise, so success is reported at once, on the calling
// thread, and a caller waiting for the completion is not left hanging.
void FileSystem::synchroniseSavedDocumentAtPath(hxc::String const&, std::shared_ptr<hxc::Data> const&,
                                                ErrorCompletion const& completion) {
  if (completion) {
    completion(nullptr);
  }
}

hxc::String FileSystem::folderIdentityForItem(Item const& item) { return item ? item->path : hxc::String(""); }

namespace {

// The components of the path with "." dropped and ".." applied; nothing when ".." climbs above
// the start.
std::optional<std::vector<hxc::String>> simplifiedComponents(hxc::String const& path) {
  // Works as a stack: "a/b/../c" pushes a and b, drops b and pushes c, leaving a and c.
  std::vector<hxc::String> components;
  for (auto const& component : path.pathComponents()) {
    if (component == hxc::String(".")) {
      continue;
    }
    if (component == hxc::String("..")) {
      // In "a/../../b" the first ".." removes a and the second finds nothing left. That differs
      // from "a/..", which yields an empty list, a valid result.
      if (components.empty()) {
        return std::nullopt;
      }
      components.pop_back();
      continue;
    }
    components.push_back(component);
  }
  return components;
}

} // namespace

// The length check keeps the index within the path's components in the loop. Equal paths count as
// below. With root "a/b", the path "a/b/../c" becomes a, c and fails at the second component,
// although its text starts with the root.
bool pathIsAtOrBelow(hxc::String const& path, hxc::String const& root) {
  auto const pathComponents = simplifiedComponents(path);
  auto const rootComponents = simplifiedComponents(root);
  if (!pathComponents || !rootComponents || pathComponents->size() < rootComponents->size()) {
    return false;
  }
  for (size_t i = 0; i < rootComponents->size(); ++i) {
    if ((*pathComponents)[i] != (*rootComponents)[i]) {
      return false;
    }
  }
  return true;
}

} // namespace zd
