// hxt::AppleNativeFontManager: loading native fonts by path or by exact name, with bold and
// italic variants, cached per identifier.
#include "tex/output/AppleNativeFontManager.h"

#include <cmath>

#include "common/core/Streams.h"
#include "platform/coretext/CoreText.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/output/AppleNativeFontRepresentation.h"

namespace hxt {

namespace {

// The platform's rule for a size it cannot use: 12 points.
double usableSize(double pointSize) {
  // The finite test is needed for infinity, which would pass the comparison with zero. So 0, -3,
  // NaN and infinity all give 12, while 10 stays 10.
  return std::isfinite(pointSize) && pointSize > 0.0 ? pointSize : 12.0;
}

} // namespace

std::shared_ptr<NativeFontManagerPlatformBackend> NativeFontManagerPlatformBackend::create(
    std::shared_ptr<SearchPaths> searchPaths) {
  auto manager = std::make_shared<AppleNativeFontManager>();
  // A non-null error means failure. It is printed here and the caller only sees a null manager.
  if (auto error = manager->safeInit(std::move(searchPaths))) {
    hxc::cerr << "NativeFontManagerPlatformBackend::create: " << error << std::endl;
    return nullptr;
  }
  return manager;
}

std::shared_ptr<hxc::BaseError<>> AppleNativeFontManager::safeInit(
    std::shared_ptr<SearchPaths> searchPaths) {
  // Loads read _searchPaths under this same mutex.
  std::lock_guard lock(_mutex);
  _searchPaths = std::move(searchPaths);
  return nullptr;
}

std::shared_ptr<NativeFontRepresentation> AppleNativeFontManager::getFontWithId(
    BackendFontIdentifier const& identifier) {
  // Takes no lock here: the other overload locks the mutex, which is not recursive, so locking
  // twice on one thread would hang.
  return getFontWithId(identifier, nullptr);
}

std::shared_ptr<NativeFontRepresentation> AppleNativeFontManager::getFontWithId(
    BackendFontIdentifier const& identifier, std::shared_ptr<hxc::Data const> const& fileBytes) {
  std::lock_guard lock(_mutex);
  // The identifier alone is the key. On a hit the file bytes are not looked at, even when the
  // cached answer is null.
  if (auto cached = _cache.find(identifier); cached != _cache.end()) {
    return cached->second;
  }
  std::shared_ptr<AppleNativeFontRepresentation> font = _createFontWithIdentifier(identifier, fileBytes);
  // Stored under the identifier as requested, not the one rebuilt with the loaded font's name, so
  // that the same request finds it again. A null is stored too, which keeps a failed load from
  // being repeated.
  _cache.emplace(identifier, font);
  return font;
}

namespace {

std::shared_ptr<coretext::Font> fontFromBytes(std::shared_ptr<hxc::Data const> bytes, double pointSize) {
  std::shared_ptr<coretext::GraphicsFont> graphicsFont = coretext::GraphicsFont::createWithData(bytes);
  if (!graphicsFont) {
    hxc::cerr << "AppleNativeFontManager::_createFontNamed: Unable to create a CGFont from the data"
              << std::endl;
    return nullptr;
  }
  return coretext::Font::createWithGraphicsFont(std::move(graphicsFont), pointSize);
}

std::shared_ptr<coretext::Font> fontFromPath(SearchPaths const& searchPaths, hxc::String const& path,
                                             double pointSize) {
  auto [resolved, found] = searchPaths.resolvePath(path, ESearchPathSet::TexInputs);
  if (!found) {
    return nullptr;
  }
  // Reads the resolved path, not the one the caller gave.
  std::shared_ptr<hxc::Data> bytes = searchPaths.fsProxy()->contentsAtPath(resolved);
  if (!bytes) {
    hxc::cerr << "AppleNativeFontManager::_createFontNamed: Unable to fetch blob" << std::endl;
    return nullptr;
  }
  return fontFromBytes(std::move(bytes), pointSize);
}

std::shared_ptr<coretext::Font> fontFromName(hxc::String const& name, double pointSize) {
  std::shared_ptr<coretext::Font> font = coretext::Font::createWithName(name, pointSize);
  // The platform answers any name with some font; only the named one will do.
  if (!font || !font->names().includes(name)) {
    return nullptr;
  }
  return font;
}

// The variant number doubles as a trait mask: 1 is italic, 2 bold, 3 both. Any other value leaves
// the font as it is. The font must not be null, as its traits are read without a check.
std::shared_ptr<coretext::Font> applyVariant(std::shared_ptr<coretext::Font> font, int32_t variant) {
  if (variant < kFontVariantItalic || variant > kFontVariantBoldItalic) {
    return font;
  }
  uint32_t const wanted = static_cast<uint32_t>(variant);
  uint32_t const traits = font->symbolicTraits();
  // All wanted bits must be present. An italic font (1) asked for variant 3 gives 1 & 3 = 1, so a
  // font with traits 3 is requested. A bold italic font asked for variant 1 already has the bit
  // and is returned still bold.
  if ((traits & wanted) == wanted) {
    return font;
  }
  std::shared_ptr<coretext::Font> styled = font->copyWithSymbolicTraits(traits | wanted);
  return styled ? styled : font;
}

} // namespace

std::shared_ptr<AppleNativeFontRepresentation> AppleNativeFontManager::_createFontWithIdentifier(
    BackendFontIdentifier const& identifier, std::shared_ptr<hxc::Data const> const& fileBytes) {
  double const size = usableSize(identifier.pointSize);
  std::shared_ptr<coretext::Font> font;
  // A path takes precedence: when one is given, the name plays no part in finding the font.
  if (identifier.fontPath.length() > 0) {
    // Comes before the choice below because fontFromPath is given the dereferenced pointer. It
    // applies even when the file's bytes are supplied.
    if (!_searchPaths) {
      return nullptr;
    }
    font = fileBytes ? fontFromBytes(fileBytes, size) : fontFromPath(*_searchPaths, identifier.fontPath, size);
  } else {
    font = fontFromName(identifier.fontName, size);
  }
  if (!font) {
    return nullptr;
  }
  font = applyVariant(std::move(font), identifier.variant);

  // Read after the variant is applied, so the name is that of the styled font, and before the font
  // is moved away below.
  hxc::String const postScriptName = font->names().postScript;
  // Keeps the requested point size, not the usable one: a request for size 0 loads at 12 points
  // but its identifier still says 0. The requested name stands in when the font has no PostScript
  // name.
  BackendFontIdentifier loaded(postScriptName.length() > 0 ? postScriptName : identifier.fontName,
                               identifier.fontPath, identifier.pointSize, identifier.variant);
  auto representation = std::make_shared<AppleNativeFontRepresentation>();
  if (auto error = representation->safeInit(std::move(font), std::move(loaded))) {
    hxc::cerr << "AppleNativeFontManager::_createFontWithIdentifier: " << error << std::endl;
    return nullptr;
  }
  return representation;
}

} // namespace hxt
