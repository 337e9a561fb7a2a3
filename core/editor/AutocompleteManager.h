// zd::AutocompleteManager: the answerer of every completion question of one open project. It owns
// the project's copy of the built-in command container (made at the first question), keeps the items the last parse of each
// document found, and answers suggestions for a partial, argument completions, second-stage
// items, the merged container, items by citation key or label and the alias sets; it raises an
// item's usage priority when the user accepts it.
//
// zd::AutocompleteSuggestions pairs a partial with the items suggested for it.
//
// The manager has no lock: its callers run on the application queue. Answers never write into
// the items the containers share with other projects: an item whose title, stage or generator a
// query sets is a copy that shares the original's priority, so accepting it (bumpItemPriority)
// raises the original's priority too.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "common/core/String.h"
#include "core/editor/AutocompleteItem.h"
#include "core/editor/AutocompleteItemContainer.h"
#include "core/editor/AutocompletePartial.h"

namespace hxc {
class Queue;
}

namespace zd {

class AutocompleteLookup;
class FileSystem;
class FileSystemItem;

class AutocompleteManagerDelegate {
public:
  virtual ~AutocompleteManagerDelegate() = default;
  // The folder from which include paths are completed, or null.
  [[nodiscard]] virtual std::shared_ptr<FileSystemItem> rootSearchItem() = 0;
};

class AutocompleteSuggestions {
public:
  void safeInit(std::shared_ptr<AutocompletePartial> partial, std::vector<std::shared_ptr<AutocompleteItem>> items);
  [[nodiscard]] std::shared_ptr<AutocompletePartial> partial() const { return _partial; }
  [[nodiscard]] std::vector<std::shared_ptr<AutocompleteItem>> const& suggestions() const { return _suggestions; }

private:
  std::shared_ptr<AutocompletePartial> _partial;
  std::vector<std::shared_ptr<AutocompleteItem>> _suggestions;
};

class AutocompleteManager : public std::enable_shared_from_this<AutocompleteManager> {
public:
  using ItemList = std::vector<std::shared_ptr<AutocompleteItem>>;

  // The key of a document that has no file path yet.
  static hxc::String const kPlaceholderPath;

  // Copies the shared base database's commands and writes priorities to the shared store.
  void safeInit(std::shared_ptr<AutocompleteManagerDelegate> const& delegate);
  // The same over a given base container and priority store (null: priorities stay in memory).
  void safeInit(std::shared_ptr<AutocompleteManagerDelegate> const& delegate,
                std::shared_ptr<AutocompleteItemContainer> const& baseDatabaseContainer,
                std::shared_ptr<AutocompleteLookup> const& store);

  // Files the items of a document's last parse under its path (the placeholder key without one)
  // and remembers its graphics paths. A null container changes nothing.
  void absorbParseResultsGraphicsPathsForPath(std::shared_ptr<AutocompleteItemContainer> const& container,
                                              std::set<hxc::String> const& graphicsPaths,
                                              hxc::String const& filePath);

  // The items to offer for a partial: command names, or the first brace argument of a command.
  [[nodiscard]] ItemList suggestionsForPartialAtStage(std::shared_ptr<AutocompletePartial> const& partial,
                                                      AutocompleteItem::Stage stage);
  // The argument items of a command whose keys begin with the fragment, sorted by key.
  [[nodiscard]] ItemList autocompletesForFirstStagePartialSecondStage(hxc::String const& name,
                                                                      hxc::String const& fragment);
  // The files and folders under the delegate's root folder whose paths relative to it begin with
  // the fragment: TeX files, bibliographies or images by the command, and folders. Unsorted;
  // empty without a root or its file system.
  [[nodiscard]] ItemList autocompletesForIncludeFirstStagePartialSecondStage(hxc::String const& name,
                                                                             hxc::String const& fragment);
  // The one item (per manager) standing for a file or folder, never null; an image on the local
  // disk gets its thumbnail in the background.
  [[nodiscard]] std::shared_ptr<AutocompleteItem> includeItemForFileSystemItem(
      std::shared_ptr<FileSystemItem> const& fileItem);
  // Thumbnails asked for and not yet set (application queue).
  [[nodiscard]] int64_t thumbnailsPending() const { return _thumbnailsPending; }

  // The most recently used include items kept; images larger than the byte limit get no
  // thumbnail; thumbnails are decoded with their longer side at most this many pixels.
  static constexpr size_t kIncludeItemCacheLimit = 1000;
  static constexpr int64_t kThumbnailByteLimit = 32 * 1024 * 1024;
  static constexpr int64_t kThumbnailLongestSide = 128;
  [[nodiscard]] ItemList secondStageItemsForFirstStage(hxc::String const& name);
  [[nodiscard]] std::shared_ptr<AutocompleteItemContainer> fullContainer();
  [[nodiscard]] std::shared_ptr<AutocompleteItem> itemForCiteKey(hxc::String const& key);
  [[nodiscard]] std::shared_ptr<AutocompleteItem> itemForLabel(hxc::String const& key);
  [[nodiscard]] std::set<hxc::String> citeCommands();
  [[nodiscard]] std::set<hxc::String> refCommands();
  [[nodiscard]] std::set<hxc::String> imageIncludeCommands();
  [[nodiscard]] std::set<hxc::String> const& graphicsPaths() const { return _graphicsPaths; }

  // Raises the accepted item's priority by one and stores it under its lookup key (when it has one).
  void bumpItemPriority(std::shared_ptr<AutocompleteItem> const& item);

private:
  struct IncludeCacheEntry {
    std::shared_ptr<AutocompleteItem> item;
    std::list<hxc::String>::iterator use;
  };
  void _requestThumbnail(std::shared_ptr<AutocompleteItem> const& item, std::shared_ptr<FileSystem> const& fileSystem,
                         std::shared_ptr<FileSystemItem> const& fileItem);

  void _start(std::shared_ptr<AutocompleteManagerDelegate> const& delegate,
              std::function<std::shared_ptr<AutocompleteItemContainer>()> baseSource,
              std::shared_ptr<AutocompleteLookup> const& store);
  // The project's copy of the built-in container, made at the first question that needs it: a
  // project opened to be typeset (zendri-open) asks none, and the built-in database is then never
  // read (4 MB with its symbols' pictures).
  std::shared_ptr<AutocompleteItemContainer> const& _base();

  std::shared_ptr<AutocompleteItemContainer> _baseContainer;
  std::function<std::shared_ptr<AutocompleteItemContainer>()> _baseSource;
  std::map<hxc::String, std::shared_ptr<AutocompleteItemContainer>> _documentContainers;
  std::weak_ptr<AutocompleteManagerDelegate> _delegate;
  std::map<hxc::String, IncludeCacheEntry> _includeItemCache;
  std::list<hxc::String> _includeItemUse; // least recently used first
  std::shared_ptr<hxc::Queue> _thumbnailQueue;
  int64_t _thumbnailsPending = 0;
  std::set<hxc::String> _graphicsPaths;
  std::shared_ptr<AutocompleteLookup> _store;
};

} // namespace zd
