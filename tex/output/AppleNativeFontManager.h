// hxt::AppleNativeFontManager: the platform back end of native fonts. Loads fonts from files
// found through the search paths or installed fonts by exact name, applies bold and italic, and
// keeps every result (failures included) for its whole life.
//
// Ownership: one per file-access set, made by NativeFontManagerPlatformBackend::create and held
// through shared pointers; shares the search paths and the representations it hands out.
// Threads: any thread; one mutex guards the cache and is held across every load, so each
// distinct identifier is loaded once. Lock order: this mutex, then the file-system proxy's, then
// the representations' and platform fonts' own.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "tex/output/NativeFontManagerPlatformBackend.h"

namespace hxt {

class AppleNativeFontRepresentation;

class AppleNativeFontManager : public NativeFontManagerPlatformBackend {
public:
  // Keeps the search paths. Null search paths are accepted: fonts given by path are then never
  // found, fonts by name still are.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(
      std::shared_ptr<SearchPaths> searchPaths) override;
  // The cached answer for an equal identifier (null included), else a new load whose result,
  // null or not, is cached.
  [[nodiscard]] std::shared_ptr<NativeFontRepresentation> getFontWithId(
      BackendFontIdentifier const& identifier) override;
  // The same for a font by path whose file's bytes the caller holds (UnicodeOutputFont::
  // fontFileBytes): a load makes the font of them instead of finding and reading the file
  // again. Null bytes: as without them.
  [[nodiscard]] std::shared_ptr<NativeFontRepresentation> getFontWithId(
      BackendFontIdentifier const& identifier, std::shared_ptr<hxc::Data const> const& fileBytes);

  // The uncached load; the caller holds the mutex.
  //  - By path: the path resolved in the TeX-inputs search paths and read through the
  //    file-system proxy (or the file's bytes when given); an unresolved path gives null
  //    silently, unreadable bytes or bytes that are not a font give null with one diagnostic
  //    line.
  //  - By name: the installed font one of whose full, PostScript, family or unique names (any
  //    entry of its name table) equals the name exactly, case included; the stand-by font the
  //    platform offers for any other name gives null.
  //  - Variant 1, 2 or 3: the family member with the missing italic/bold traits when installed,
  //    else the font unchanged.
  [[nodiscard]] std::shared_ptr<AppleNativeFontRepresentation> _createFontWithIdentifier(
      BackendFontIdentifier const& identifier, std::shared_ptr<hxc::Data const> const& fileBytes = nullptr);

private:
  std::map<BackendFontIdentifier, std::shared_ptr<AppleNativeFontRepresentation>> _cache;
  std::mutex _mutex;
  std::shared_ptr<SearchPaths> _searchPaths;
};

} // namespace hxt
