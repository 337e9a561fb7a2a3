// hxt::TFMManager: name -> search paths -> proxy reader -> TFMFile, cached by name.
#include "tex/fonts/TFMManager.h"

#include "common/core/Data.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/fonts/TFMFile.h"

namespace hxt {

void TFMManager::safeInit(std::shared_ptr<SearchPaths> searchPaths) {
  std::lock_guard<std::mutex> lock(_mutex);
  _searchPaths = std::move(searchPaths);
}

std::shared_ptr<TFMFile> TFMManager::tfmNamed(hxc::String const& fontName) {
  std::lock_guard<std::mutex> lock(_mutex);
  auto const cached = _cache.find(fontName);
  if (cached != _cache.end()) {
    return cached->second;
  }
  std::shared_ptr<TFMFile> file = _load(fontName);
  if (file) {
    _cache[fontName] = file;
  }
  return file;
}

std::shared_ptr<TFMFile> TFMManager::_load(hxc::String const& fontName) {
  if (!_searchPaths || !_searchPaths->fsProxy()) {
    return nullptr;
  }
  auto const [path, found] =
      _searchPaths->resolvePath(fontName.stringByAppendingPathExtension("tfm"), ESearchPathSet::Fonts);
  if (!found) {
    return nullptr;
  }
  // The same file for every engine of the process that reads the same bytes.
  return TFMFile::sharedForBytes(_searchPaths->fsProxy()->contentsAtPath(path));
}

void TFMManager::resetCache() {
  std::lock_guard<std::mutex> lock(_mutex);
  _cache.clear();
}

} // namespace hxt
