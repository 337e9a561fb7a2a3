// hxt::coretext::unicodeOfTexGlyphName: the TeX fonts' glyph names and their characters.
#include "platform/coretext/TexGlyphNames.h"

#include <map>

namespace hxt::coretext {

namespace {

// Glyph names of the Computer Modern and AMS Type 1 fonts that the standard glyph list lacks,
// and the base names left by cmex-style size suffixes, with the character each stands for.
// Written from the Unicode character names; only names with an unambiguous character are here.
std::map<std::string_view, char32_t> const& texFontGlyphNames() {
  static std::map<std::string_view, char32_t> const names = {
      // Text fonts.
      {"suppress", 0x0337}, {"visiblespace", 0x2423}, {"dotlessj", 0x0237},
      // Math italic.
      {"epsilon1", 0x03F5}, {"theta1", 0x03D1}, {"pi1", 0x03D6}, {"rho1", 0x03F1}, {"sigma1", 0x03C2},
      {"phi1", 0x03D5}, {"star", 0x22C6}, {"flat", 0x266D}, {"natural", 0x266E},
      {"sharp", 0x266F}, {"lscript", 0x2113}, {"triangleright", 0x25B7}, {"triangleleft", 0x25C1},
      {"vector", 0x20D7}, {"tie", 0x2040}, {"slurbelow", 0x2323}, {"slurabove", 0x2322},
      // Math symbols.
      {"diamondmath", 0x22C4}, {"circleminus", 0x2296}, {"circledivide", 0x2298}, {"circledot", 0x2299},
      {"circlecopyrt", 0x25EF}, {"equivasymptotic", 0x224D}, {"precedesequal", 0x2AAF},
      {"followsequal", 0x2AB0}, {"lessmuch", 0x226A}, {"greatermuch", 0x226B}, {"follows", 0x227B},
      {"arrownortheast", 0x2197}, {"arrowsoutheast", 0x2198}, {"arrownorthwest", 0x2196},
      {"arrowsouthwest", 0x2199}, {"similarequal", 0x2243}, {"prime", 0x2032}, {"owner", 0x220B},
      {"triangle", 0x25B3}, {"triangleinv", 0x25BD}, {"negationslash", 0x0338}, {"mapsto", 0x21A6},
      {"Rfractur", 0x211C}, {"Ifractur", 0x2111}, {"latticetop", 0x22A4}, {"unionmulti", 0x228E},
      {"turnstileleft", 0x22A2}, {"turnstileright", 0x22A3}, {"floorleft", 0x230A}, {"floorright", 0x230B},
      {"ceilingleft", 0x2308}, {"ceilingright", 0x2309}, {"angbracketleft", 0x27E8},
      {"angbracketright", 0x27E9}, {"bardbl", 0x2016}, {"arrowbothv", 0x2195}, {"arrowdblbothv", 0x21D5},
      {"wreathproduct", 0x2240}, {"coproduct", 0x2210}, {"unionsq", 0x2294}, {"intersectionsq", 0x2293},
      {"subsetsqequal", 0x2291}, {"supersetsqequal", 0x2292},
      // Bases of the extensible and sized symbols.
      {"parenleft", 0x0028}, {"parenright", 0x0029}, {"bracketleft", 0x005B}, {"bracketright", 0x005D},
      {"braceleft", 0x007B}, {"braceright", 0x007D}, {"slash", 0x002F}, {"backslash", 0x005C},
      {"summation", 0x2211}, {"product", 0x220F}, {"integral", 0x222B}, {"contintegral", 0x222E},
      {"union", 0x222A}, {"intersection", 0x2229}, {"logicaland", 0x2227}, {"logicalor", 0x2228},
      {"circleplus", 0x2295}, {"circlemultiply", 0x2297}, {"radical", 0x221A}, {"hat", 0x0302},
      {"tilde", 0x0303},
  };
  return names;
}

// cmex names a symbol's sizes and display forms by suffixes of its base name.
constexpr std::string_view kSizeSuffixes[] = {"display", "widest", "wider", "wide", "text",
                                              "Bigg", "bigg", "Big", "big"};

char32_t lookUpTexGlyphName(std::string_view name) {
  auto const& names = texFontGlyphNames();
  auto const found = names.find(name);
  return found != names.end() ? found->second : 0;
}

} // namespace

char32_t unicodeOfTexGlyphName(std::string_view glyphName) {
  if (char32_t const direct = lookUpTexGlyphName(glyphName)) {
    return direct;
  }
  for (std::string_view const suffix : kSizeSuffixes) {
    if (glyphName.size() > suffix.size() && glyphName.substr(glyphName.size() - suffix.size()) == suffix) {
      return lookUpTexGlyphName(glyphName.substr(0, glyphName.size() - suffix.size()));
    }
  }
  return 0;
}

} // namespace hxt::coretext
