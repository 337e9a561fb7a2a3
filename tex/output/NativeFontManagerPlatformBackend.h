// hxt::NativeFontManagerPlatformBackend: the platform's loader of native fonts, turning a
// BackendFontIdentifier into a loaded NativeFontRepresentation (from a font file found through
// the search paths, or from an installed font by name).
//
// Ownership: made once per file-access set by create and held through shared pointers.
// Threads: shared by the engine's thread and drawing threads; implementations lock their own
// caches and loads.
#pragma once

#include <memory>

#include "common/core/BaseError.h"
#include "tex/fonts/BackendFontIdentifier.h"

namespace hxt {

class NativeFontRepresentation;
class SearchPaths;

class NativeFontManagerPlatformBackend {
public:
  virtual ~NativeFontManagerPlatformBackend() = default;

  // Makes the platform's back end and runs its safeInit with the search paths.
  [[nodiscard]] static std::shared_ptr<NativeFontManagerPlatformBackend> create(
      std::shared_ptr<SearchPaths> searchPaths);

  // Keeps the search paths for finding font files; called once, right after creation.
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<>> safeInit(
      std::shared_ptr<SearchPaths> searchPaths) = 0;
  // The font at the identifier's point size and variant, loaded from its font path when that
  // is not empty and found by name otherwise; null when there is no such font. Equal
  // identifiers may be answered with the same representation.
  [[nodiscard]] virtual std::shared_ptr<NativeFontRepresentation> getFontWithId(
      BackendFontIdentifier const& identifier) = 0;
};

} // namespace hxt
