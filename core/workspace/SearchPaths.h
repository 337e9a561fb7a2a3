// zd::SearchPaths: the folders in which a project's included files are looked for, by kind of
// inclusion: folders for every kind, folders for one kind, and the graphics path suffixes tried
// below every image folder. Built once (under the workspace controller's lock) and then only
// read; no lock of its own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "common/core/String.h"
#include "core/filesystems/FileSystemItem.h"

// The kind of an inclusion; the parser and the subfile cache give each its commands and
// extensions.
enum EZDDocumentIncludeFileType : int32_t {
  EZDDocumentIncludeFileTypeTex = 0,
  EZDDocumentIncludeFileTypeBibliography = 1,
  EZDDocumentIncludeFileTypeBibliographySecondary = 2,
  EZDDocumentIncludeFileTypePackage = 3,
  EZDDocumentIncludeFileTypeDocumentClass = 4,
  EZDDocumentIncludeFileTypeBibliographyStyle = 5,
  EZDDocumentIncludeFileTypeLetterOption = 6,
  EZDDocumentIncludeFileTypeGlossaryEntries = 7,
  EZDDocumentIncludeFileTypeImage = 8,
  EZDDocumentIncludeFileTypeOther = 9,
};

namespace zd {

class SearchPaths : public std::enable_shared_from_this<SearchPaths> {
public:
  using Folders = std::vector<std::shared_ptr<FileSystemItem>>;

  void safeInit();

  // No duplicate checks: only merging removes duplicates.
  void addSearchPathForAllTypes(std::shared_ptr<FileSystemItem> const& folder);
  void addSearchPathForType(std::shared_ptr<FileSystemItem> const& folder, EZDDocumentIncludeFileType type);
  // The TeX-like kinds 0, 8, 7, 3, 6, 4 and 9, in this order.
  void addSearchPathForAllTexTypes(std::shared_ptr<FileSystemItem> const& folder);
  void setGraphicsPathSuffixes(std::vector<hxc::String> suffixes);
  // Merges another set: folders for every kind by path, suffixes by text, per-kind folders by
  // identifier against what this set held before. A null set, or this set, changes nothing.
  void addSearchPaths(std::shared_ptr<SearchPaths> const& other);

  // The folders for every kind, then the kind's own; for images each folder is followed by
  // one folder per graphics path suffix below it.
  [[nodiscard]] Folders searchPathsForType(EZDDocumentIncludeFileType type) const;

private:
  Folders _foldersForAllTypes;
  std::vector<hxc::String> _graphicsPathSuffixes;
  std::map<EZDDocumentIncludeFileType, Folders> _foldersByType;
};

} // namespace zd
