// hxt::BackendFontIdentifier: a native OpenType or TrueType font as the platform back end knows
// it (name, file, size in big points, variant). Keys the back end's font cache and, after the
// namespace, output font ids.
//
// A plain value, copied freely; no lock (one thread per object).
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "tex/fonts/FontVariant.h"

namespace hxc {
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

class BackendFontIdentifier {
public:
  BackendFontIdentifier() = default;
  BackendFontIdentifier(hxc::String fontName, hxc::String fontPath, double pointSize,
                        int32_t variant)
      : fontName(std::move(fontName)), fontPath(std::move(fontPath)), pointSize(pointSize),
        variant(variant) {}

  // The name the back end looks the font up by (PostScript, full or family name).
  hxc::String fontName;
  // The font file, or empty when the font is found by name.
  hxc::String fontPath;
  // Size in big points.
  double pointSize = 0.0;
  // FontVariant number.
  int32_t variant = kFontVariantRegular;

  // By font name, then variant (signed), then font path, then point size. A NaN size sorts after
  // every number, so the order stays strict even for a corrupt snapshot value.
  [[nodiscard]] bool operator<(BackendFontIdentifier const& other) const;
  // Neither is less than the other.
  [[nodiscard]] bool operator==(BackendFontIdentifier const& other) const;
  [[nodiscard]] bool operator!=(BackendFontIdentifier const& other) const {
    return !(*this == other);
  }

  // Point size (double), font name and font path (UTF-8 data: u64 byte count, bytes), variant
  // sign-extended to 64 bits.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  // Reads that form; stops at the first failure, keeping the fields read before it. A variant
  // outside 0..3 fails with "BackendFontIdentifier::restoreFrom: read bad font variant".
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> restoreFrom(hxc::Reader& reader);
};

} // namespace hxt
