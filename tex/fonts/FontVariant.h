// hxt::FontVariant: the style a font specification asks for ("/I", "/B", "/BI" suffixes).
//
// Plain constants; the identifiers store the value as a signed 32-bit integer so that snapshots
// keep whatever number they were given and can refuse the ones outside this list.
#pragma once

#include <cstdint>

namespace hxt {

enum FontVariant : int32_t {
  kFontVariantRegular = 0,
  kFontVariantItalic = 1,
  kFontVariantBold = 2,
  kFontVariantBoldItalic = 3,
};

// Whether a stored variant number is one of the four above; compared unsigned, so negative
// numbers are refused as well.
[[nodiscard]] inline bool isValidFontVariant(int32_t variant) {
  return static_cast<uint32_t>(variant) <= static_cast<uint32_t>(kFontVariantBoldItalic);
}

} // namespace hxt
