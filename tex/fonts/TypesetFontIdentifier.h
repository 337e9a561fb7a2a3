// hxt::TypesetFontIdentifier: which font a TeX font specification resolves to (name, size,
// variant, optional file, optional override colour), the key of every font cache; and
// hxt::parseFontIdentifier, the parser of font specifications.
//
// A plain value, copied freely; no lock (one thread per object).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "common/core/BaseError.h"
#include "common/core/Colour.h"
#include "common/core/String.h"
#include "tex/fonts/FontVariant.h"

namespace hxc {
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

class TypesetFontIdentifier {
public:
  // A TFM font name, or a native font's PostScript, family or file name.
  hxc::String fontName;
  // Requested size in scaled points. Negative sizes follow the TFM rule (-1000 is the design
  // size, -s is s/1000 of it).
  int64_t size = 0;
  // FontVariant number.
  int32_t variant = kFontVariantRegular;
  // File of a native font given by path; empty when the font is found by name.
  hxc::String fontPath;
  bool hasOverrideColour = false;
  // Meaningful only with hasOverrideColour set.
  hxc::Colour overrideColour;

  // The key order of every font cache: size (signed), then path, then variant, then the colour
  // flag (false first), then the colours when both flags are set, then the font name. The
  // colour takes part only when both flags are set.
  [[nodiscard]] bool operator<(TypesetFontIdentifier const& other) const;
  // Neither is less than the other.
  [[nodiscard]] bool operator==(TypesetFontIdentifier const& other) const;
  [[nodiscard]] bool operator!=(TypesetFontIdentifier const& other) const {
    return !(*this == other);
  }

  // The size in big points.
  [[nodiscard]] double pointSize() const;

  // Font name (UTF-8 data), colour flag (one byte), colour (only with the flag), size (signed
  // 64-bit), variant (sign-extended to 64 bits). The font path is not written.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  // Reads that form into this identifier; the path is cleared first (it is not part of the
  // form). Stops at the first failure, keeping the fields read before it.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader);
};

// The font name, " @ ", the size in scaled points, a line break; then flushes. Diagnostics that
// name an identifier embed this form, line break included.
std::ostream& operator<<(std::ostream& stream, TypesetFontIdentifier const& identifier);

// Parses the file name of a TeX font command into an identifier with everything but the size
// (left 0):
//   [path/to/file.otf]name/B/I:color=RRGGBB[AA];other=ignored
// Never fails: unknown options and suffixes and unbalanced brackets are ignored; only a colour
// that does not parse is reported, as one line on hxc::cerr.
[[nodiscard]] TypesetFontIdentifier parseFontIdentifier(hxc::String const& specification);

} // namespace hxt
