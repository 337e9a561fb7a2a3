// hxt::NativeFontManager: makes and caches the native typeset fonts of one file-access set,
// getting their font representations from the platform back end.
//
// Ownership: one per output font manager (which makes it and empties it on cache resets); the
// typeset font manager reaches it through OutputFontManager::nativeManager, so measuring and
// drawing share the loaded fonts. Holds the back end and every font it made.
// Threads: fontNamed and resetCache hold the mutex for the whole call (back-end loading
// included), so two threads asking for the same new identifier make one font. Lock order: the
// typeset font manager's mutex, then the output font manager's, then this one; this manager
// never calls either of them.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "common/core/BaseError.h"
#include "tex/fonts/TypesetFontIdentifier.h"

namespace hxt {

class NativeFontManagerPlatformBackend;
class NativeFontRepresentation;
class NativeTypesetFont;

class NativeFontManager {
public:
  // Keeps the back end. Error "NativeFontManager::safeInit: no platform back end" without one.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(
      std::shared_ptr<NativeFontManagerPlatformBackend> backend);

  // The native typeset font for the identifier (override colour included in the key), made on
  // first request; null when the back end has no such font. Failures are cached as null until
  // the next resetCache, so each distinct identifier reaches the platform once per generation.
  [[nodiscard]] std::shared_ptr<NativeTypesetFont> fontNamed(TypesetFontIdentifier const& identifier);

  // Empties the cache. Fonts already handed out stay valid.
  void resetCache();

  // ---- Uncached steps; the caller holds the mutex ----
  [[nodiscard]] std::shared_ptr<NativeTypesetFont> _createFontNamed(
      TypesetFontIdentifier const& identifier, std::shared_ptr<NativeFontRepresentation> representation);
  [[nodiscard]] std::shared_ptr<NativeFontRepresentation> _createRepresentation(
      TypesetFontIdentifier const& identifier);

private:
  std::mutex _mutex;
  std::map<TypesetFontIdentifier, std::shared_ptr<NativeTypesetFont>> _cache;
  std::shared_ptr<NativeFontManagerPlatformBackend> _backend;
};

} // namespace hxt
