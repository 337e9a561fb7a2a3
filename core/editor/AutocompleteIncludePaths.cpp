// zd::AutocompleteManager: completion of include paths (files and folders under the project's
// root folder) and the items, with thumbnails, that stand for them.
//
// Thumbnails of images on the local disk are read and decoded on a background queue, downscaled
// as they decode, and set on the item on the application queue; until then (and for files too
// large to decode) the item shows the file's icon. The item cache keeps the most recently used
// items only.
#include <algorithm>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/analysis/DocumentModelExtensions.h"
#include "core/editor/AutocompleteManager.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/settings/Image.h"
#include "platform/images/PlatformImage.h"

namespace zd {

namespace {

std::set<hxc::String> const& includeBibResourceCommands() {
  static std::set<hxc::String> const names{hxc::String("addbibresource"), hxc::String("addglobalbib"),
                                           hxc::String("addsectionbib")};
  return names;
}

// The folder part joined with an entry's name, without doubling or inventing a slash.
hxc::String includeJoinRelative(hxc::String const& folderPart, hxc::String const& name) {
  if (folderPart.length() == 0) {
    return name;
  }
  if (folderPart.hasSuffix(hxc::String("/"))) {
    return folderPart + name;
  }
  return folderPart + hxc::String("/") + name;
}

std::shared_ptr<FileSystem> includeFileSystemFor(hxc::String const& identifier) {
  auto manager = FileSystemManager::globalManager();
  return manager ? manager->fileSystemByIdentifier(identifier) : nullptr;
}

} // namespace

AutocompleteManager::ItemList AutocompleteManager::autocompletesForIncludeFirstStagePartialSecondStage(
    hxc::String const& name, hxc::String const& fragment) {
  ItemList answer;
  auto delegate = _delegate.lock();
  if (!delegate) {
    return answer;
  }
  auto root = delegate->rootSearchItem();
  if (!root) {
    return answer;
  }
  auto fileSystem = includeFileSystemFor(root->fileSystemIdentifier);
  if (!fileSystem) {
    // The project's file system went away (an account signed out): nothing to offer.
    return answer;
  }

  std::set<hxc::String> allowed;
  bool texInclude = false;
  bool imageInclude = false;
  if (_base()->texIncludeAliases().count(name) > 0) {
    allowed.insert(hxc::String("tex"));
    texInclude = true;
  } else if (_base()->bibIncludeAliases().count(name) > 0) {
    allowed.insert(hxc::String("bib"));
  } else if (_base()->imageIncludeAliases().count(name) > 0) {
    allowed = imageExtensions();
    imageInclude = true;
  }
  bool const keepExtension = includeBibResourceCommands().count(name) > 0;

  hxc::String folderPart;
  if (fragment.hasSuffix(hxc::String("/"))) {
    folderPart = fragment;
  } else {
    int64_t slash = -1;
    for (uint64_t i = 0; i < fragment.length(); ++i) {
      if (fragment.at(i) == U'/') {
        slash = static_cast<int64_t>(i);
      }
    }
    folderPart = slash >= 0 ? fragment.substring(0, static_cast<uint64_t>(slash)) : hxc::String();
  }
  hxc::String const basePath = folderPart.length() > 0 ? root->path.stringByAppendingPathComponent(folderPart) : root->path;

  auto offer = [&](std::shared_ptr<FileSystemItem> const& entry, hxc::String const& relative) {
    auto [exists, isDirectory] = fileSystem->itemExistsAndIsDirectory(entry);
    if (!exists) {
      return;
    }
    hxc::String const entryName = entry->path.lastPathComponent();
    if (entryName.hasPrefix(hxc::String("."))) {
      return;
    }
    if (!isDirectory && allowed.count(entryName.pathExtension().lowercase()) == 0) {
      return;
    }
    if (fragment.length() > 0 && !relative.hasPrefix(fragment)) {
      return;
    }
    auto item = includeItemForFileSystemItem(entry);
    hxc::String const key = isDirectory ? relative + hxc::String("/") : relative;
    item->setKey(key);
    item->setTitle(key);
    if (isDirectory) {
      item->setUnfinishedSecondStage(true);
    } else {
      item->setReplacementOverrideText(keepExtension ? key : key.stringByDeletingPathExtension());
    }
    item->setStage(AutocompleteItem::SecondStage);
    answer.push_back(item);
  };
  auto list = [&](hxc::String const& folderPath, hxc::String const& offeredFolder) {
    auto [entries, error] = fileSystem->contentsOfDirectory(makeFileSystemItem(folderPath, fileSystem->identifier()));
    if (error) {
      return; // a folder that cannot be listed offers nothing
    }
    for (auto const& entry : entries) {
      offer(entry, includeJoinRelative(offeredFolder, entry->path.lastPathComponent()));
    }
  };

  if (imageInclude) {
    for (hxc::String const& graphicsPath : _graphicsPaths) {
      list(basePath.stringByAppendingPathComponent(graphicsPath), folderPart);
    }
  }
  if (folderPart.length() == 0) {
    if (imageInclude) {
      list(basePath.stringByAppendingPathComponent(FileSystemManager::imagesFolderName()),
           FileSystemManager::imagesFolderName());
    }
    if (texInclude) {
      list(basePath.stringByAppendingPathComponent(FileSystemManager::subfilesFolderName()),
           FileSystemManager::subfilesFolderName());
    }
  }
  list(basePath, folderPart);
  return answer;
}

std::shared_ptr<AutocompleteItem> AutocompleteManager::includeItemForFileSystemItem(
    std::shared_ptr<FileSystemItem> const& fileItem) {
  hxc::String const identifier = fileItem->identifier();
  auto cached = _includeItemCache.find(identifier);
  if (cached != _includeItemCache.end()) {
    _includeItemUse.splice(_includeItemUse.end(), _includeItemUse, cached->second.use);
    return cached->second.item;
  }

  auto item = std::make_shared<AutocompleteItem>();
  item->safeInit();
  auto fileSystem = includeFileSystemFor(fileItem->fileSystemIdentifier);
  if (fileSystem && fileSystem->identifier() == FileSystem::kIdentifierLocal) {
    auto [exists, isDirectory] = fileSystem->itemExistsAndIsDirectory(fileItem);
    bool const image = exists && !isDirectory && imageExtensions().count(fileItem->path.pathExtension().lowercase()) > 0;
    if (auto icon = iconForFileSystemItem(fileItem)) {
      item->setThumbnailImage(icon);
    }
    if (image) {
      _requestThumbnail(item, fileSystem, fileItem);
    }
  }

  _includeItemUse.push_back(identifier);
  _includeItemCache[identifier] = IncludeCacheEntry{item, std::prev(_includeItemUse.end())};
  while (_includeItemCache.size() > kIncludeItemCacheLimit) {
    _includeItemCache.erase(_includeItemUse.front());
    _includeItemUse.pop_front();
  }
  return item;
}

void AutocompleteManager::_requestThumbnail(std::shared_ptr<AutocompleteItem> const& item,
                                            std::shared_ptr<FileSystem> const& fileSystem,
                                            std::shared_ptr<FileSystemItem> const& fileItem) {
  if (!_thumbnailQueue) {
    _thumbnailQueue = hxc::QueueManager::createQueue();
  }
  if (!_thumbnailQueue) {
    return;
  }
  std::weak_ptr<AutocompleteItem> weakItem = item;
  ++_thumbnailsPending;
  std::weak_ptr<AutocompleteManager> weakSelf = weak_from_this();
  auto finish = [weakSelf, weakItem](std::shared_ptr<Image> image) {
    auto queue = hxc::QueueManager::applicationQueue();
    auto apply = [weakSelf, weakItem, image] {
      if (auto target = weakItem.lock(); target && image) {
        target->setThumbnailImage(image);
      }
      if (auto manager = weakSelf.lock()) {
        --manager->_thumbnailsPending;
      }
    };
    if (queue) {
      queue->dispatch(apply);
    }
  };
  _thumbnailQueue->dispatch([fileSystem, fileItem, finish] {
    auto [metadata, metadataError] = fileSystem->metadataForItem(fileItem);
    if (metadataError || !metadata || metadata->size > kThumbnailByteLimit) {
      finish(nullptr); // too large to decode for a thumbnail: the icon stays
      return;
    }
    std::shared_ptr<hxc::Data> bytes;
    fileSystem->readData(fileItem->path, [&bytes, fileItem](std::shared_ptr<hxc::Data> data, FileSystem::Error error) {
      if (error) {
        hxc::cerr << "Image at " << fileItem->identifier() << " could not be read: " << error->message << '\n';
        return;
      }
      bytes = std::move(data);
    });
    std::shared_ptr<Image> image;
    if (bytes && bytes->size() > 0) {
      if (auto decoded = images::PlatformImage::imageWithDataAtMostPixels(bytes->ptr(), bytes->size(),
                                                                          kThumbnailLongestSide)) {
        image = Image::imageWithPlatformImage(decoded);
      }
    }
    finish(image);
  });
}

} // namespace zd
