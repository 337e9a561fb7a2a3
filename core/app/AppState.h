// zd::AppState: the application's own small persistent state ("appstate.json"): the recent
// items, most recent first, and the lower-cased paths never to ask about again when an included
// file is missing. zd::RecentFileSystemItem: one recent item as the recent-documents list shows
// it, with a display path made unique within the list.
//
// AppState may be used from any thread: each public operation holds the mutex while it touches
// the collections and fires the observable (the serialiser writes the file there) after
// unlocking. RecentFileSystemItem records carry no lock; they are built and used on one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/Observable.h"
#include "common/core/String.h"
#include "core/filesystems/FileSystemItem.h"

namespace zd {

class AppState : public hxc::JSONSerialisable, public hxc::BaseObservable<> {
public:
  using Items = std::vector<std::shared_ptr<FileSystemItem>>;

  void safeInit() {}

  // {"queried_create_paths": [...], "recent_items": [...]}.
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  // Reads "recent_items" and "queried_create_paths" (or the older "queriedCreatePaths"), then
  // drops the items known to be gone.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;

  void promoteRecentItem(std::shared_ptr<FileSystemItem> const& item);
  void clearRecentItem(std::shared_ptr<FileSystemItem> const& item);
  void clearRecentItemsList();
  // Drops items whose registered file system reports them missing, and duplicates. Items on a
  // file system that is not registered (yet) are kept: shared locations and the cloud-project
  // file system register after start-up.
  void flushStaleRecentItems();
  [[nodiscard]] uint64_t numberOfRecentItems();
  [[nodiscard]] std::shared_ptr<FileSystemItem> recentItemAtIndex(uint64_t index);
  [[nodiscard]] Items recentItems();

  void neverAskAboutPath(hxc::String const& path);
  [[nodiscard]] bool canAskAboutPath(hxc::String const& path);

private:
  void _promoteRecentItem(std::shared_ptr<FileSystemItem> const& item);
  void _clearRecentItem(std::shared_ptr<FileSystemItem> const& item);
  void _flushStaleRecentItems();

  Items _recentItems;
  std::set<hxc::String> _queriedCreatePaths;
  std::mutex _mutex;
};

class RecentFileSystemItem {
public:
  // Records of the items (those with an empty path are skipped and logged), with display paths
  // lengthened pass by pass until they differ or show the whole path.
  [[nodiscard]] static std::vector<std::shared_ptr<RecentFileSystemItem>> recentFileSystemItemsFromItemList(
      std::vector<std::shared_ptr<FileSystemItem>> const& items);

  // True when the item lies on the signed-in account's cloud-project file system.
  [[nodiscard]] bool isVaneth() const;
  void _updateDisplayPath();

  std::shared_ptr<FileSystemItem> item;
  hxc::String displayPath;
  bool usesFileSystemTitle = false;
  std::vector<hxc::String> pathComponents;
  int32_t shownComponentCount = 0;
};

} // namespace zd
