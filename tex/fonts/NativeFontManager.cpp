// hxt::NativeFontManager: cached creation of native typeset fonts over the platform back end.
#include "tex/fonts/NativeFontManager.h"

#include "common/core/Streams.h"
#include "tex/fonts/BackendFontIdentifier.h"
#include "tex/fonts/NativeTypesetFont.h"
#include "tex/output/NativeFontManagerPlatformBackend.h"

namespace hxt {

std::shared_ptr<hxc::BaseError<>> NativeFontManager::safeInit(
    std::shared_ptr<NativeFontManagerPlatformBackend> backend) {
  if (!backend) {
    return hxc::makeError("NativeFontManager::safeInit: no platform back end");
  }
  std::lock_guard lock(_mutex);
  _backend = std::move(backend);
  return nullptr;
}

std::shared_ptr<NativeTypesetFont> NativeFontManager::fontNamed(TypesetFontIdentifier const& identifier) {
  std::lock_guard lock(_mutex);
  if (auto cached = _cache.find(identifier); cached != _cache.end()) {
    return cached->second;
  }
  std::shared_ptr<NativeTypesetFont> font;
  // The platform font is made at the size the font is loaded at, not at the size asked for.
  TypesetFontIdentifier loaded = identifier;
  loaded.size = NativeTypesetFont::effectiveSize(identifier.size);
  if (auto representation = _createRepresentation(loaded)) {
    font = _createFontNamed(identifier, std::move(representation));
  }
  // A failure is kept too, so a missing font reaches the platform once per cache generation.
  _cache.emplace(identifier, font);
  return font;
}

void NativeFontManager::resetCache() {
  std::map<TypesetFontIdentifier, std::shared_ptr<NativeTypesetFont>> released;
  {
    std::lock_guard lock(_mutex);
    released.swap(_cache);
  }
}

std::shared_ptr<NativeTypesetFont> NativeFontManager::_createFontNamed(
    TypesetFontIdentifier const& identifier, std::shared_ptr<NativeFontRepresentation> representation) {
  auto font = std::make_shared<NativeTypesetFont>();
  if (auto error = font->init(identifier, std::move(representation))) {
    hxc::cerr << "NativeFontManager::_createFontNamed: errorwhen creating typeset font" << error << std::endl;
    return nullptr;
  }
  return font;
}

std::shared_ptr<NativeFontRepresentation> NativeFontManager::_createRepresentation(
    TypesetFontIdentifier const& identifier) {
  if (!_backend) {
    return nullptr;
  }
  BackendFontIdentifier const backendIdentifier(identifier.fontName, identifier.fontPath, identifier.pointSize(),
                                                identifier.variant);
  return _backend->getFontWithId(backendIdentifier);
}

} // namespace hxt
