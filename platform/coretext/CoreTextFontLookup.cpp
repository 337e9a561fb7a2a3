// hxt::coretext::Font's lookups of installed fonts through fontconfig: fonts by name and family
// members with other traits.
//
// fontconfig always answers a match with some font, so every answer here is loaded and its own
// names (or traits) are checked before it is preferred.
#include "platform/coretext/CoreText.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace hxt::coretext {

namespace {

// A font file and the face inside it.
struct FontLocation {
  std::string file;
  uint32_t index = 0;

  bool operator==(FontLocation const&) const = default;
};

// fontconfig's configuration is shared process-wide; its first load and its lookups are
// serialised here rather than relying on the library's own locking, whose guarantees vary by
// version.
std::mutex& fontconfigMutex() {
  static std::mutex mutex;
  return mutex;
}

bool locationOf(FcPattern* pattern, FontLocation& location) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
    return false;
  }
  int index = 0;
  FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
  location.file = reinterpret_cast<char const*>(file);
  // Variable instances carry their instance number in the high bits; the face itself is the
  // low 16.
  location.index = static_cast<uint32_t>(index) & 0xFFFF;
  return true;
}

// Every installed font whose property (compared fontconfig's way) equals the value.
std::vector<FontLocation> listFonts(char const* property, std::string const& value) {
  std::vector<FontLocation> found;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, property, reinterpret_cast<FcChar8 const*>(value.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  if (fonts != nullptr) {
    for (int i = 0; i < fonts->nfont; ++i) {
      FontLocation location;
      if (locationOf(fonts->fonts[i], location)) {
        found.push_back(location);
      }
    }
    FcFontSetDestroy(fonts);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  // fontconfig lists in no promised order; sorting makes the choice between equals stable.
  std::sort(found.begin(), found.end(), [](FontLocation const& a, FontLocation const& b) {
    return std::tie(a.file, a.index) < std::tie(b.file, b.index);
  });
  return found;
}

// fontconfig's best match for a family at a size with the given weight and slant (-1: leave to
// the defaults).
bool matchFamily(std::string const& family, double pointSize, int weight, int slant,
                 FontLocation& location) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<FcChar8 const*>(family.c_str()));
  if (pointSize > 0) {
    FcPatternAddDouble(pattern, FC_SIZE, pointSize);
  }
  if (weight >= 0) {
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  }
  if (slant >= 0) {
    FcPatternAddInteger(pattern, FC_SLANT, slant);
  }
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  bool const found = match != nullptr && locationOf(match, location);
  if (match != nullptr) {
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return found;
}

std::shared_ptr<Font> loadFont(FontLocation const& location, double pointSize) {
  return Font::createWithGraphicsFont(GraphicsFont::createWithFile(location.file, location.index),
                                      pointSize);
}

// The candidates for a name, most specific first: full name, PostScript name, family, and the
// family match's fallback (fontconfig's stand-by font) last.
std::vector<FontLocation> candidatesForName(std::string const& name, double pointSize) {
  std::lock_guard lock(fontconfigMutex());
  std::vector<FontLocation> candidates = listFonts(FC_FULLNAME, name);
  for (FontLocation const& location : listFonts(FC_POSTSCRIPT_NAME, name)) {
    candidates.push_back(location);
  }
  FontLocation match;
  if (matchFamily(name, pointSize, -1, -1, match)) {
    candidates.push_back(match);
  }
  std::vector<FontLocation> unique;
  for (FontLocation const& location : candidates) {
    if (std::find(unique.begin(), unique.end(), location) == unique.end()) {
      unique.push_back(location);
    }
  }
  return unique;
}

} // namespace

std::shared_ptr<Font> Font::createWithName(hxc::String const& name, double pointSize) {
  std::shared_ptr<Font> standBy;
  for (FontLocation const& location : candidatesForName(name.getStdString(), pointSize)) {
    std::shared_ptr<Font> font = loadFont(location, pointSize);
    if (!font) {
      continue;
    }
    if (font->names().includes(name)) {
      return font;
    }
    if (!standBy) {
      standBy = font;
    }
  }
  return standBy;
}

std::shared_ptr<Font> Font::copyWithSymbolicTraits(uint32_t traits) const {
  int const weight = (traits & kBoldTrait) != 0 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
  int const slant = (traits & kItalicTrait) != 0 ? FC_SLANT_ITALIC : FC_SLANT_ROMAN;
  uint32_t const wanted = traits & (kBoldTrait | kItalicTrait);
  for (hxc::String const& family : names().families) {
    FontLocation location;
    {
      std::lock_guard lock(fontconfigMutex());
      if (!matchFamily(family.getStdString(), _pointSize, weight, slant, location)) {
        continue;
      }
    }
    std::shared_ptr<Font> font = loadFont(location, _pointSize);
    if (!font) {
      continue;
    }
    FontNames const names = font->names();
    bool const sameFamily =
        std::find(names.families.begin(), names.families.end(), family) != names.families.end();
    if (sameFamily && (font->symbolicTraits() & wanted) == wanted) {
      return font;
    }
  }
  return nullptr;
}

std::vector<hxc::String> installedFontFamilies() {
  std::vector<std::string> names;
  {
    std::lock_guard lock(fontconfigMutex());
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    if (fonts != nullptr) {
      for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
          if (family != nullptr) {
            names.emplace_back(reinterpret_cast<char const*>(family));
          }
        }
      }
      FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<hxc::String> families;
  families.reserve(names.size());
  for (std::string const& name : names) {
    families.emplace_back(name);
  }
  return families;
}

} // namespace hxt::coretext
