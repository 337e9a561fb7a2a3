/*
 * Keeps the list of recently opened items, newest first, and the set of paths the user is not to
 * be asked about again, and turns both into JSON and back. One mutex guards the two collections:
 * public methods take it, while those with a leading underscore expect it to be held already.
 * Changes other than loading are followed by notify() once the lock is released. The second half
 * turns a list of items into display records, giving each a title from its file system or just
 * enough of its path to tell it from the others. It works on the list it is given and touches none
 * of the guarded state.
 */
#include "core/app/AppState.h"

#include <algorithm>
#include <map>

#include "common/core/JSONObject.h"
#include "common/core/Streams.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemManager.h"
#include "web/WorkingCopyPaths.h"

namespace zd {

namespace {

// Null means that the file system cannot be reached at present, not that the item is gone. The
// title then comes from the cache, and _flushStaleRecentItems() keeps the item.
std::shared_ptr<FileSystem> appStateFileSystemOf(std::shared_ptr<FileSystemItem> const& item) {
  auto const manager = FileSystemManager::globalManager();
  return manager && item ? manager->fileSystemByIdentifier(item->fileSystemIdentifier) : nullptr;
}

// The project a cloud item belongs to: the first component of its path.
hxc::String appStateProjectOf(std::shared_ptr<FileSystemItem> const& item) {
  // For "/abc/main.tex" this gives "abc", whether or not the root is listed as a component. The
  // item must not be null; an item with no usable component gives an empty string.
  for (auto const& component : item->path.pathComponents()) {
    if (component.length() != 0 && component != "/") {
      return component;
    }
  }
  return hxc::String();
}

// The title a recent item goes by: the one its file system gives it. A cloud project is kept by
// its root file and goes by the project's name, the title of the project's folder; while its file
// system is not there (nobody signed in) the name is the one the account's project cache last
// listed.
hxc::String appStateRecentTitle(std::shared_ptr<FileSystemItem> const& item) {
  auto const fileSystem = appStateFileSystemOf(item);
  auto const manager = FileSystemManager::globalManager();
  auto const cloud = manager ? manager->vanethFileSystem() : nullptr;
  hxc::String const project = appStateProjectOf(item);
  if (fileSystem && cloud && fileSystem->identifier() == cloud->identifier() && project.length() != 0) {
    hxc::String const title = fileSystem->displayTitleForItem(makeFileSystemItem(project, fileSystem->identifier()));
    // A title that merely repeats the folder's name in the path tells the user nothing, so the
    // item's own title is used instead.
    if (title.length() != 0 && title != project) {
      return title;
    }
  }
  if (!fileSystem) {
    hxc::String const cached = zdw::cachedProjectTitle(item->fileSystemIdentifier, project);
    // The last path component is the final resort, and the caller recognises it as a plain file
    // name rather than a title.
    return cached.length() != 0 ? cached : item->path.lastPathComponent();
  }
  return fileSystem->displayTitleForItem(item);
}

} // namespace

// Items are written in list order, so newest first survives a save and a load.
std::shared_ptr<hxc::JSONObject> AppState::jsonRepresentation() {
  std::lock_guard lock(_mutex);
  auto paths = std::make_shared<hxc::JSONArray>();
  for (auto const& path : _queriedCreatePaths) {
    paths->elements.push_back(std::make_shared<hxc::JSONString>(path));
  }
  auto items = std::make_shared<hxc::JSONArray>();
  for (auto const& item : _recentItems) {
    items->elements.push_back(item->jsonRepresentation());
  }
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  dictionary->members["queried_create_paths"] = paths;
  dictionary->members["recent_items"] = items;
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>> AppState::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  std::lock_guard lock(_mutex);
  // Both collections are emptied before anything is checked, so a failed load never leaves the
  // previous state behind. A missing key is not an error and leaves its collection empty.
  _recentItems.clear();
  _queriedCreatePaths.clear();
  if (!json || json->type() != hxc::JSONObject::Type::Dictionary) {
    return hxc::makeError("JSON data does not contain a valid dictionary.");
  }
  auto const& members = static_cast<hxc::JSONDictionary const&>(*json).members;
  if (auto const found = members.find("recent_items"); found != members.end()) {
    auto const& value = found->second;
    // A null value is given the Null type, so it is refused by the type test instead of being
    // dereferenced.
    auto const type = value ? value->type() : hxc::JSONObject::Type::Null;
    if (type != hxc::JSONObject::Type::Array) {
      return hxc::makeError(hxc::String("Recent items data data is of bad type (expected array) [1]: ") +
                            hxc::String(static_cast<int>(type)));
    }
    auto const* array = dynamic_cast<hxc::JSONArray const*>(value.get());
    if (!array) {
      return hxc::makeError("Failed to parse recent items data [1].");
    }
    for (auto const& element : array->elements) {
      auto item = std::make_shared<FileSystemItem>();
      if (auto const error = item->initWithJSONRepresentation(element)) {
        return hxc::makeError(hxc::String("Failed to retrieve a valid recent item object from its data: ") +
                              error->message);
      }
      _recentItems.push_back(item);
    }
  }
  // Either spelling of the key is read and the first wins if both are present;
  // jsonRepresentation() writes only the first.
  auto paths = members.find("queried_create_paths");
  if (paths == members.end()) {
    paths = members.find("queriedCreatePaths");
  }
  if (paths != members.end()) {
    if (!paths->second || paths->second->type() != hxc::JSONObject::Type::Array) {
      return hxc::makeError("Queriee create paths is not a valid array.");
    }
    for (auto const& element : static_cast<hxc::JSONArray const&>(*paths->second).elements) {
      if (!element || element->type() != hxc::JSONObject::Type::String) {
        return hxc::makeError("Path is not a valid string.");
      }
      // Lowercased as in neverAskAboutPath(), since canAskAboutPath() looks up lowercase text and
      // would miss an entry stored with capitals.
      _queriedCreatePaths.insert(static_cast<hxc::JSONString const&>(*element).value.lowercase());
    }
  }
  // The underscore form is called because the lock is already held. It also removes duplicates
  // that the stored list may contain.
  _flushStaleRecentItems();
  return nullptr;
}

// Moves or adds an item to the front: promoting C in A, B, C gives C, A, B. Equality goes by
// identifier, so a different object for the same item replaces the old one.
void AppState::_promoteRecentItem(std::shared_ptr<FileSystemItem> const& item) {
  if (!item) {
    return;
  }
  auto const identifier = item->identifier();
  std::erase_if(_recentItems, [&identifier](auto const& entry) { return entry->identifier() == identifier; });
  _recentItems.insert(_recentItems.begin(), item);
}

void AppState::_clearRecentItem(std::shared_ptr<FileSystemItem> const& item) {
  if (!item) {
    return;
  }
  auto const identifier = item->identifier();
  for (auto entry = _recentItems.begin(); entry != _recentItems.end(); ++entry) {
    if ((*entry)->identifier() == identifier) {
      _recentItems.erase(entry);
      // Returns at once because erasing invalidates the iterator. One removal is enough, as
      // promoting and flushing keep identifiers unique.
      return;
    }
  }
}

// Drops items whose file system says they no longer exist, then repeated identifiers. The first
// occurrence stays, so A, B, A becomes A, B and the most recent position is kept.
void AppState::_flushStaleRecentItems() {
  Items kept;
  std::set<hxc::String> seen;
  for (auto const& item : _recentItems) {
    auto const fileSystem = appStateFileSystemOf(item);
    // An item is dropped only when its file system is there to answer. Otherwise signing out would
    // empty the list of cloud projects.
    if (fileSystem && !fileSystem->itemExists(item)) {
      continue;
    }
    if (seen.insert(item->identifier()).second) {
      kept.push_back(item);
    }
  }
  _recentItems = std::move(kept);
}

void AppState::promoteRecentItem(std::shared_ptr<FileSystemItem> const& item) {
  {
    // The inner block releases the lock before notify(), so an observer can read the list back
    // without meeting a lock held by this call. The other changing methods follow the same
    // pattern, and they notify even when nothing changed.
    std::lock_guard lock(_mutex);
    _promoteRecentItem(item);
  }
  notify();
}

void AppState::clearRecentItem(std::shared_ptr<FileSystemItem> const& item) {
  {
    std::lock_guard lock(_mutex);
    _clearRecentItem(item);
  }
  notify();
}

void AppState::clearRecentItemsList() {
  {
    std::lock_guard lock(_mutex);
    _recentItems.clear();
  }
  notify();
}

void AppState::flushStaleRecentItems() {
  {
    std::lock_guard lock(_mutex);
    _flushStaleRecentItems();
  }
  notify();
}

uint64_t AppState::numberOfRecentItems() {
  std::lock_guard lock(_mutex);
  return _recentItems.size();
}

std::shared_ptr<FileSystemItem> AppState::recentItemAtIndex(uint64_t index) {
  std::lock_guard lock(_mutex);
  // The list may shrink between a call to numberOfRecentItems() and this one, so callers must be
  // ready for null even with an index that was valid a moment ago.
  return index < _recentItems.size() ? _recentItems[index] : nullptr;
}

AppState::Items AppState::recentItems() {
  std::lock_guard lock(_mutex);
  // Returns a copy of the list, which can be walked without the lock; the items themselves are
  // shared.
  return _recentItems;
}

void AppState::neverAskAboutPath(hxc::String const& path) {
  {
    std::lock_guard lock(_mutex);
    _queriedCreatePaths.insert(path.lowercase());
  }
  notify();
}

bool AppState::canAskAboutPath(hxc::String const& path) {
  std::lock_guard lock(_mutex);
  // Case is ignored: after neverAskAboutPath("/Docs/Thesis.tex"), asking about "/docs/thesis.tex"
  // gives false.
  return _queriedCreatePaths.count(path.lowercase()) == 0;
}

bool RecentFileSystemItem::isVaneth() const {
  auto const manager = FileSystemManager::globalManager();
  if (!manager || !item) {
    return false;
  }
  auto const cloud = manager->vanethFileSystem();
  auto const own = manager->fileSystemByIdentifier(item->fileSystemIdentifier);
  return cloud && own && own->identifier() == cloud->identifier();
}

void RecentFileSystemItem::_updateDisplayPath() {
  auto const count = static_cast<int32_t>(pathComponents.size());
  // Handled first because std::clamp below needs its lower bound of 1 not to exceed count.
  if (count == 0) {
    displayPath = hxc::String();
    return;
  }
  shownComponentCount = std::clamp(shownComponentCount, 1, count);
  std::string joined;
  // Joins the last shownComponentCount components. With home, papers, main.tex and a count of 2,
  // the index runs from 1 to 2 and gives "papers/main.tex".
  for (auto index = count - shownComponentCount; index < count; ++index) {
    if (!joined.empty() && joined.back() != '/') {
      joined += '/';
    }
    joined += pathComponents[static_cast<std::size_t>(index)].getStdString();
  }
  displayPath = hxc::String(joined);
}

std::vector<std::shared_ptr<RecentFileSystemItem>> RecentFileSystemItem::recentFileSystemItemsFromItemList(
    std::vector<std::shared_ptr<FileSystemItem>> const& items) {
  std::vector<std::shared_ptr<RecentFileSystemItem>> records;
  for (auto const& item : items) {
    if (!item || item->path.length() == 0) {
      hxc::cerr << "recentFileSystemItemsFromItemList(): got item with blank path" << std::endl;
      continue;
    }
    auto record = std::make_shared<RecentFileSystemItem>();
    record->item = item;
    // A title that differs from the file name is taken as it is. Such a record keeps no path
    // components and stays out of the lengthening below, even if two titles are equal.
    if (auto const title = appStateRecentTitle(item); title != item->path.lastPathComponent()) {
      record->usesFileSystemTitle = true;
      record->displayPath = title;
    }
    if (!record->usesFileSystemTitle) {
      for (auto const& component : item->path.pathComponents()) {
        if (component.length() != 0 && component != "/") {
          record->pathComponents.push_back(component);
        }
      }
      record->shownComponentCount = 1;
      record->_updateDisplayPath();
    }
    records.push_back(record);
  }
  // Lengthens equal paths by one leading component per round until they differ. For /a/x/main.tex
  // and /b/x/main.tex the rounds give main.tex, x/main.tex, then a/x/main.tex and b/x/main.tex. It
  // ends because a further round needs a count that grew, and no count can pass the number of
  // components.
  for (bool grew = true; grew;) {
    grew = false;
    // Rebuilt each round, since the display paths have changed. The raw pointers stay valid
    // because records owns the objects and is not altered here.
    std::map<hxc::String, std::vector<RecentFileSystemItem*>> groups;
    for (auto const& record : records) {
      if (!record->usesFileSystemTitle) {
        groups[record->displayPath].push_back(record.get());
      }
    }
    for (auto& [path, group] : groups) {
      if (group.size() < 2) {
        continue;
      }
      for (auto* record : group) {
        // A record already showing its whole path stays as it is while the others grow: /main.tex
        // remains main.tex beside a/main.tex. Records with identical full paths therefore end up
        // looking the same.
        if (record->shownComponentCount < static_cast<int32_t>(record->pathComponents.size())) {
          ++record->shownComponentCount;
          record->_updateDisplayPath();
          grew = true;
        }
      }
    }
  }
  return records;
}

} // namespace zd
