// hxt::VFManager: name -> "vf/<name>.vf" in the font folders -> VFFile, cached by name.
#include "tex/fonts/VFManager.h"

#include "common/core/Data.h"
#include "tex/files/SearchPaths.h"
#include "tex/fonts/VFFile.h"

namespace hxt {

void VFManager::safeInit(std::shared_ptr<SearchPaths> searchPaths) { _searchPaths = std::move(searchPaths); }

std::shared_ptr<VFFile> VFManager::vfForFontNamed(hxc::String const& fontName) {
  auto const cached = _cache.find(fontName);
  if (cached != _cache.end()) {
    return cached->second;
  }
  if (!_searchPaths) {
    return nullptr;
  }
  // A failure is remembered too (as null): ship-out asks for every character it draws, and
  // most fonts have no virtual font, so a search of the font folders each time would cost more
  // than the rest of drawing the page.
  std::shared_ptr<VFFile>& entry = _cache[fontName];
  std::shared_ptr<hxc::DataReader> reader = _searchPaths->readerForVirtualFontFile(hxc::String("vf/") + fontName);
  if (!reader) {
    return nullptr;
  }
  auto file = std::make_shared<VFFile>();
  if (!file->initWithReader(*reader)) {
    return nullptr;
  }
  entry = file;
  return file;
}

void VFManager::resetCache() { _cache.clear(); }

} // namespace hxt
