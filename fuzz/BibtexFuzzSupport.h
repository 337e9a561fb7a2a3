// What the BibTeX fuzz targets share: our BibTeX reading through the disk with the scratch
// folder as its only search folder, made once per process.
#pragma once

#include <memory>

#include "common/core/String.h"
#include "tex/bibtex/Bibtex.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"

namespace zendri::fuzz {

// A BibTeX over the current folder (the scratch folder the fuzz targets work in).
inline std::shared_ptr<hxt::Bibtex> bibtexOverScratchFolder() {
  auto disk = std::make_shared<hxt::FileSystemFSProxy>();
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  auto paths = std::make_shared<hxt::SearchPaths>();
  (void)disk->safeInit(hxc::String());
  (void)proxy->init({disk});
  (void)paths->safeInit(proxy, nullptr, {}, {"."}, {"."}, hxt::PathRewrites{});
  return hxt::Bibtex::create(paths);
}

} // namespace zendri::fuzz
