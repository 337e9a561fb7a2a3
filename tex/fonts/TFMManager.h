// hxt::TFMManager: finds TFM files by font name through the search paths and keeps every file it
// has loaded.
//
// Owned by the typeset font manager through a shared pointer. Thread-safe: tfmNamed and
// resetCache hold the manager's mutex for their whole duration (resolving, reading and parsing
// included), so loads through one manager are serialised. Files handed out stay valid after a
// reset since they are shared.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "common/core/String.h"

namespace hxt {

class SearchPaths;
class TFMFile;

class TFMManager {
public:
  void safeInit(std::shared_ptr<SearchPaths> searchPaths);

  // The loaded file for the font name (without extension), or null when it cannot be found,
  // read or accepted. Failures are not remembered: a later call searches again.
  [[nodiscard]] std::shared_ptr<TFMFile> tfmNamed(hxc::String const& fontName);
  // Forgets every loaded file.
  void resetCache();

private:
  [[nodiscard]] std::shared_ptr<TFMFile> _load(hxc::String const& fontName);

  std::mutex _mutex;
  std::map<hxc::String, std::shared_ptr<TFMFile>> _cache; // by the name as asked
  std::shared_ptr<SearchPaths> _searchPaths;
};

} // namespace hxt
