// hxt::VFManager: finds virtual fonts by font name through the search paths and keeps every file
// it has read, and every name it found none for, until the cache is reset.
//
// Owned by the typeset font manager through a shared pointer. Not synchronised: every call must
// be made under the typeset font manager's mutex (which is how that manager calls it). Files
// handed out are never changed and stay valid after a reset.
#pragma once

#include <map>
#include <memory>

#include "common/core/String.h"

namespace hxt {

class SearchPaths;
class VFFile;

class VFManager {
public:
  void safeInit(std::shared_ptr<SearchPaths> searchPaths);

  // The virtual font of that name, or null when there is none or it is not a virtual font.
  // Failures are remembered until resetCache.
  [[nodiscard]] std::shared_ptr<VFFile> vfForFontNamed(hxc::String const& fontName);
  void resetCache();

private:
  std::shared_ptr<SearchPaths> _searchPaths;
  std::map<hxc::String, std::shared_ptr<VFFile>> _cache; // by the name as asked; null: none
};

} // namespace hxt
