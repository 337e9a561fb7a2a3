/*
 * Implements a value-like item, a path plus the identifier of its file system, with its stored
 * form, its display identifier and its ordering. Two items are equal when both strings match,
 * whatever their cached identifier. The first request for the identifier fixes its text, so the
 * path should have its final form by then. Sorting works on pointers and leaves the items
 * themselves untouched.
 */
#include "core/filesystems/FileSystemItem.h"

#include <algorithm>
#include <map>
#include <string>

#include "common/core/JSONObject.h"

namespace zd {

void FileSystemItem::safeInit(hxc::String const& newPath, hxc::String const& newFileSystemIdentifier) {
  path = newPath;
  fileSystemIdentifier = newFileSystemIdentifier;
}

std::shared_ptr<FileSystemItem> makeFileSystemItem(hxc::String const& path,
                                                   hxc::String const& fileSystemIdentifier) {
  auto item = std::make_shared<FileSystemItem>();
  item->safeInit(path, fileSystemIdentifier);
  return item;
}

std::shared_ptr<hxc::JSONObject> FileSystemItem::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  dictionary->members[hxc::String("path")] = std::make_shared<hxc::JSONString>(path);
  dictionary->members[hxc::String("file_system")] = std::make_shared<hxc::JSONString>(fileSystemIdentifier);
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>> FileSystemItem::initWithJSONRepresentation(
    std::shared_ptr<hxc::JSONObject> const& json) {
  std::shared_ptr<hxc::BaseError<>> error;
  // A failure here returns before "file_system" is read, so fileSystemIdentifier keeps its earlier
  // value.
  path = stringForKey(json, hxc::String("path"), error);
  if (error) {
    return error;
  }
  fileSystemIdentifier = stringForKey(json, hxc::String("file_system"), error);
  return error;
}

void FileSystemItem::ensurePathDoesNotContainMountLocation(hxc::String const& mountLocation) {
  // With mount location "/mnt", the path "/mnt/a/b" becomes "/a/b": the separator after the prefix
  // stays. An empty mount location changes nothing.
  if (path.length() > 0 && mountLocation.length() > 0 && path.hasPrefix(mountLocation)) {
    path = path.substringFromIndex(mountLocation.length());
  }
}

hxc::String FileSystemItem::identifier() {
  // Concurrent first callers wait here until one of them has built the text, so the read below
  // needs no lock.
  std::call_once(_identifierOnce, [this] {
    hxc::String text = hxc::String("[") + fileSystemIdentifier + hxc::String("]");
    _cachedIdentifier = text.stringByAppendingPathComponent(path);
  });
  return _cachedIdentifier;
}

std::shared_ptr<FileSystemItem> FileSystemItem::parent() const {
  if (path.length() == 0) {
    return nullptr;
  }
  return makeFileSystemItem(path.stringByDeletingLastPathComponent(), fileSystemIdentifier);
}

bool FileSystemItem::operator==(FileSystemItem const& other) const {
  return path == other.path && fileSystemIdentifier == other.fileSystemIdentifier;
}

// Collects items under their key, sorts the distinct keys and joins the groups. By ascending name,
// "b.txt", "A.txt", "a.txt" gives the keys "b.txt" and "a.txt", and the result "A.txt", "a.txt",
// "b.txt". Descending reverses the keys but not the order inside a group.
std::vector<std::shared_ptr<FileSystemItem>> FileSystemItem::sort(
    std::vector<std::shared_ptr<FileSystemItem>> const& items, ESortCriterion criterion) {
  bool const byName = criterion == nameAscending || criterion == nameDescending;
  bool const byPath = criterion == pathAscending || criterion == pathDescending;
  std::vector<std::string> keys;
  std::map<std::string, std::vector<std::shared_ptr<FileSystemItem>>> groups;
  for (auto const& item : items) {
    std::string key;
    // Null items get the empty key, so they come first in ascending order. With any other
    // criterion every item shares that key and the input order survives.
    if (item && (byName || byPath)) {
      key = (byName ? item->path.lastPathComponent() : item->path).lowercase().getStdString();
    }
    auto [it, added] = groups.try_emplace(key);
    // Records keys in order of first appearance, because the map's own order is always ascending.
    if (added) {
      keys.push_back(key);
    }
    it->second.push_back(item);
  }
  // std::string compares its bytes as unsigned char, a prefix counting as smaller.
  if (criterion == pathAscending || criterion == nameAscending) {
    std::sort(keys.begin(), keys.end());
  } else if (criterion == pathDescending || criterion == nameDescending) {
    std::sort(keys.begin(), keys.end(), std::greater<>());
  }
  std::vector<std::shared_ptr<FileSystemItem>> sorted;
  sorted.reserve(items.size());
  for (auto const& key : keys) {
    auto const& group = groups[key];
    sorted.insert(sorted.end(), group.begin(), group.end());
  }
  return sorted;
}

// Printing calls identifier, so it can be the call that fixes the cached text.
std::ostream& operator<<(std::ostream& stream, std::shared_ptr<FileSystemItem> const& item) {
  if (!item) {
    return stream << "(nullptr)";
  }
  return stream << item->identifier().getStdString();
}

void FileSystemItemMetadata::safeInit(bool directory, int64_t modified, int64_t bytes) {
  isDirectory = directory;
  modificationDate = modified;
  size = bytes;
}

} // namespace zd
