// hxt::FileAccessSet: one typesetter's file and font access (search paths over one file-system
// proxy, the platform native-font back end, the output font manager and the node context core),
// shared by the engine, the page output and the viewer.
//
// Ownership: held through a shared pointer; shares the four objects with whoever asks for them.
// Threads: safeInit runs once before the set is shared; afterwards the four members never change,
// so any thread may read them (each object guards itself).
#pragma once

#include <memory>

#include "common/core/BaseError.h"

namespace hxt {

class NativeFontManagerPlatformBackend;
class NodeContextCore;
class OutputFontManager;
class SearchPaths;

class FileAccessSet {
public:
  // Keeps the search paths, then makes the native-font back end, the output font manager over
  // both, and the node context core over that manager, in that order. Errors:
  // "FileAccessSet::safeInit: no search paths", "FileAccessSet::safeInit: unable to create the
  // native font back end", and "FileAccessSet::safeInit: unable to create the output font
  // manager" / "... the node context core" over the cause. A failed set is never handed out.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(std::shared_ptr<SearchPaths> searchPaths);

  [[nodiscard]] std::shared_ptr<SearchPaths> const& searchPaths() const { return _searchPaths; }
  [[nodiscard]] std::shared_ptr<NativeFontManagerPlatformBackend> const& platformNativeManager() const {
    return _platformNativeManager;
  }
  [[nodiscard]] std::shared_ptr<OutputFontManager> const& outputFontManager() const { return _outputFontManager; }
  [[nodiscard]] std::shared_ptr<NodeContextCore> const& nodeContextCore() const { return _nodeContextCore; }

private:
  std::shared_ptr<SearchPaths> _searchPaths;
  std::shared_ptr<NativeFontManagerPlatformBackend> _platformNativeManager;
  std::shared_ptr<OutputFontManager> _outputFontManager;
  std::shared_ptr<NodeContextCore> _nodeContextCore;
};

} // namespace hxt
