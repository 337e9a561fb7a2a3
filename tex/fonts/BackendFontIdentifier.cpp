// hxt::BackendFontIdentifier: ordering and binary form.
#include "tex/fonts/BackendFontIdentifier.h"

#include <cmath>

#include "common/core/Data.h"
#include "common/core/Serialise.h"

namespace hxt {

namespace {

// Plain < on doubles, except that NaN sorts after every number and level with another NaN.
bool sizeLess(double a, double b) {
  // This test comes first so that two NaNs give false both ways: NaN against 12 is false, 12
  // against NaN is true.
  if (std::isnan(a)) {
    return false;
  }
  if (std::isnan(b)) {
    return true;
  }
  return a < b;
}

} // namespace

bool BackendFontIdentifier::operator<(BackendFontIdentifier const& other) const {
  if (fontName < other.fontName) {
    return true;
  }
  // Neither name being less means they are equal, and only then does the next field decide.
  if (other.fontName < fontName) {
    return false;
  }
  if (variant != other.variant) {
    return variant < other.variant;
  }
  if (fontPath < other.fontPath) {
    return true;
  }
  if (other.fontPath < fontPath) {
    return false;
  }
  return sizeLess(pointSize, other.pointSize);
}

// Field by field, which is what "neither is less" comes to, without ordering the texts: names
// that share their storage (copies of one identifier) compare at once.
bool BackendFontIdentifier::operator==(BackendFontIdentifier const& other) const {
  // NaN must equal NaN here, though == on doubles denies it; otherwise two identifiers could
  // differ while neither sorts before the other.
  bool const sameSize = std::isnan(pointSize) ? std::isnan(other.pointSize)
                                              : !std::isnan(other.pointSize) && pointSize == other.pointSize;
  // The cheap number comparisons run first, so the texts are compared only when size and variant
  // agree.
  return sameSize && variant == other.variant && fontName == other.fontName &&
         fontPath == other.fontPath;
}

std::shared_ptr<hxc::BaseError<>> BackendFontIdentifier::serialiseTo(hxc::Writer& writer) const {
  // A true result from writeBinary means failure. The order of the writes is the stored format,
  // and restoreFrom must read the fields in the same order.
  if (hxc::writeBinary(pointSize, writer)) {
    return hxc::makeError("BackendFontIdentifier::serialiseTo: unable to write pointSize");
  }
  if (auto error = fontName.utf8Data()->serialiseTo(writer)) {
    return hxc::makeError("BackendFontIdentifier::serialiseTo: unable to write font name", error);
  }
  if (auto error = fontPath.utf8Data()->serialiseTo(writer)) {
    return hxc::makeError("BackendFontIdentifier::serialiseTo: unable to write font path", error);
  }
  // Widening from a signed 32-bit value keeps the sign: -1 is stored as a 64-bit -1.
  if (hxc::writeBinary(static_cast<int64_t>(variant), writer)) {
    return hxc::makeError(
        "BackendFontIdentifier::serialiseTo: unable to serialise the font variant");
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> BackendFontIdentifier::restoreFrom(hxc::Reader& reader) {
  auto [size, sizeError] = hxc::readBinary<double>(reader);
  if (sizeError) {
    return hxc::makeError("BackendFontIdentifier::restoreFrom: unable to read pointSize");
  }
  // Each field is assigned as soon as it is read, so after a later failure the object mixes new
  // and former values; callers should not use it as a key then.
  pointSize = size;
  hxc::Data name;
  if (auto error = name.initWithReader(reader)) {
    return hxc::makeError("BackendFontIdentifier::restoreFrom: unable to read font name", error);
  }
  fontName = hxc::String(name);
  hxc::Data path;
  if (auto error = path.initWithReader(reader)) {
    return hxc::makeError("BackendFontIdentifier::restoreFrom: unable to read font path", error);
  }
  fontPath = hxc::String(path);
  auto [storedVariant, variantError] = hxc::readBinary<int64_t>(reader);
  if (variantError) {
    return hxc::makeError(
        "BackendFontIdentifier::restoreFrom: unable to sdeerialise the font variant");
  }
  // Only the low 32 bits are kept and checked: a stored 2 gives 2, and a stored -1 gives -1, which
  // is refused.
  auto const low = static_cast<int32_t>(static_cast<uint32_t>(storedVariant));
  if (!isValidFontVariant(low)) {
    return hxc::makeError("BackendFontIdentifier::restoreFrom: read bad font variant");
  }
  // Reached only with a valid number, so a refused variant leaves the former one in place.
  variant = low;
  return nullptr;
}

} // namespace hxt
