/*
 * Keeps the ordered folder lists in which included files are looked up: one for every type, one
 * per include type, and suffixes that widen the image search. Adding appends without a duplicate
 * check; merging another object in skips folders already held. A lookup builds a fresh list, so
 * the order of additions sets the order of search.
 */
#include "core/workspace/SearchPaths.h"

#include <algorithm>

namespace zd {

void SearchPaths::safeInit() {
  _foldersForAllTypes.clear();
  _graphicsPathSuffixes.clear();
  _foldersByType.clear();
}

void SearchPaths::addSearchPathForAllTypes(std::shared_ptr<FileSystemItem> const& folder) {
  _foldersForAllTypes.push_back(folder);
}

void SearchPaths::addSearchPathForType(std::shared_ptr<FileSystemItem> const& folder, EZDDocumentIncludeFileType type) {
  _foldersByType[type].push_back(folder);
}

void SearchPaths::addSearchPathForAllTexTypes(std::shared_ptr<FileSystemItem> const& folder) {
  for (auto const type : {EZDDocumentIncludeFileTypeTex, EZDDocumentIncludeFileTypeImage,
                          EZDDocumentIncludeFileTypeGlossaryEntries, EZDDocumentIncludeFileTypePackage,
                          EZDDocumentIncludeFileTypeLetterOption, EZDDocumentIncludeFileTypeDocumentClass,
                          EZDDocumentIncludeFileTypeOther}) {
    addSearchPathForType(folder, type);
  }
}

void SearchPaths::setGraphicsPathSuffixes(std::vector<hxc::String> suffixes) {
  _graphicsPathSuffixes = std::move(suffixes);
}

// Merging into itself must stop here, since a null entry never counts as held and would be
// appended to the vector being walked.
void SearchPaths::addSearchPaths(std::shared_ptr<SearchPaths> const& other) {
  if (!other || other.get() == this) {
    return;
  }
  for (auto const& folder : other->_foldersForAllTypes) {
    // Compares by path alone, against a list that grows during the loop, so a path repeated in the
    // other object is added once.
    bool const held = std::any_of(_foldersForAllTypes.begin(), _foldersForAllTypes.end(), [&folder](auto const& mine) {
      return mine && folder && mine->path == folder->path;
    });
    if (!held) {
      _foldersForAllTypes.push_back(folder);
    }
  }
  for (auto const& suffix : other->_graphicsPathSuffixes) {
    if (std::find(_graphicsPathSuffixes.begin(), _graphicsPathSuffixes.end(), suffix) == _graphicsPathSuffixes.end()) {
      _graphicsPathSuffixes.push_back(suffix);
    }
  }
  for (auto const& [type, folders] : other->_foldersByType) {
    auto& mine = _foldersByType[type];
    // Compares with the list as it stood before the merge, so repeats within the other object's
    // list are kept.
    auto const before = mine;
    for (auto const& folder : folders) {
      bool const held = std::any_of(before.begin(), before.end(), [&folder](auto const& existing) {
        return existing && folder && existing->identifier() == folder->identifier();
      });
      if (!held) {
        mine.push_back(folder);
      }
    }
  }
}

SearchPaths::Folders SearchPaths::searchPathsForType(EZDDocumentIncludeFileType type) const {
  Folders sequence = _foldersForAllTypes;
  if (auto const found = _foldersByType.find(type); found != _foldersByType.end()) {
    sequence.insert(sequence.end(), found->second.begin(), found->second.end());
  }
  if (type != EZDDocumentIncludeFileTypeImage) {
    return sequence;
  }
  Folders result;
  for (auto const& folder : sequence) {
    // Each folder precedes its own suffixed forms: /a and /b with suffix img give /a, /a/img, /b,
    // /b/img. A null entry is passed on unexpanded.
    result.push_back(folder);
    if (!folder) {
      continue;
    }
    for (auto const& suffix : _graphicsPathSuffixes) {
      auto const base = folder->path.getStdString();
      auto const tail = suffix.getStdString();
      bool const joined = (!base.empty() && base.back() == '/') || (!tail.empty() && tail.front() == '/');
      result.push_back(makeFileSystemItem(hxc::String(joined ? base + tail : base + "/" + tail),
                                          folder->fileSystemIdentifier));
    }
  }
  return result;
}

} // namespace zd
