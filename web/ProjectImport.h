// zdw::PathImport and zdw::ProjectImportRequest: what importing local files and folders into a
// new cloud project is asked to do (ProjectCache::importProject): one entry per local item, its
// place in the project and its kind, and the request around them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "web/OperationResults.h"

namespace zdw {

class PathImport {
public:
  enum EType : int32_t { kFolder = 0, kSyncFile = 1, kAsset = 2, kTypesetOutput = 3 };

  PathImport() = default;
  PathImport(hxc::String sourcePath, hxc::String destinationPath, EType type)
      : sourcePath(std::move(sourcePath)), destinationPath(std::move(destinationPath)), type(type) {}

  // The local item is there (a folder for a folder entry, a file otherwise).
  [[nodiscard]] bool exists() const;
  // A folder entry's items, hidden ones left out, sorted by name: folders as folders, files as
  // sync files or assets by their extension (typeForFile).
  [[nodiscard]] std::vector<std::shared_ptr<PathImport>> children() const;
  // Text sources edited together (".tex", ".bib", ".sty", ...) are sync files; anything else is
  // an asset.
  [[nodiscard]] static EType typeForFile(hxc::String const& path);

  hxc::String sourcePath;
  hxc::String destinationPath;
  EType type = kSyncFile;
};

struct ProjectImportRequest {
  using Completion = std::function<void(hxc::String, std::shared_ptr<hxc::BaseError<EImportResult>>)>;

  hxc::String title;
  hxc::String description;
  hxc::String rootFilePath;
  hxc::String rootFileName;
  std::vector<std::shared_ptr<PathImport>> entries;
  Completion completion;
};

} // namespace zdw
