// hxt::TypesetFontIdentifier: ordering, text and binary forms, and the font specification parser.
#include "tex/fonts/TypesetFontIdentifier.h"

#include <ostream>

#include "common/core/CharacterSet.h"
#include "common/core/Data.h"
#include "common/core/Serialise.h"
#include "common/core/Streams.h"
#include "tex/host/TexUnits.h"

namespace hxt {

// Each step returns only when its field differs, which gives the strict ordering std::map needs.
// For example, size 655360 sorts before 786432 whatever the names are; the font name decides only
// when everything before it ties.
bool TypesetFontIdentifier::operator<(TypesetFontIdentifier const& other) const {
  if (size != other.size) {
    return size < other.size;
  }
  if (fontPath < other.fontPath) {
    return true;
  }
  if (other.fontPath < fontPath) {
    return false;
  }
  if (variant != other.variant) {
    return variant < other.variant;
  }
  if (hasOverrideColour != other.hasOverrideColour) {
    return !hasOverrideColour;
  }
  // Both flags are equal here. With both false the colours are skipped, so a leftover
  // overrideColour cannot split one font into two cache keys.
  if (hasOverrideColour) {
    if (overrideColour < other.overrideColour) {
      return true;
    }
    if (other.overrideColour < overrideColour) {
      return false;
    }
  }
  return fontName < other.fontName;
}

// Derived from operator<, so that equality agrees with what a std::map keyed by identifiers treats
// as the same key.
bool TypesetFontIdentifier::operator==(TypesetFontIdentifier const& other) const {
  return !(*this < other) && !(other < *this);
}

// Converts the size as it stands: a negative size is not resolved against a design size first.
double TypesetFontIdentifier::pointSize() const { return pdfFromDvi(static_cast<double>(size)); }

// initWithReader reads the fields back in exactly this order, so the two must change together. A
// caller that needs the path has to store it separately.
std::shared_ptr<hxc::BaseError<>> TypesetFontIdentifier::serialiseTo(hxc::Writer& writer) const {
  if (auto error = fontName.utf8Data()->serialiseTo(writer)) {
    return hxc::makeError("TypesetFontIdentifier::serialiseTo: unable to serialise the font name",
                          error);
  }
  // writeBinary answers true on failure. The flag goes ahead of the colour because it tells the
  // reader whether one follows.
  if (hxc::writeBinary(hasOverrideColour, writer)) {
    return hxc::makeError(
        "TypesetFontIdentifier::serialiseTo: unable to serialise the override colour flag");
  }
  if (hasOverrideColour) {
    if (auto error = overrideColour.serialiseTo(writer)) {
      return hxc::makeError(
          "TypesetFontIdentifier::serialiseTo: unable to serialise the override colour", error);
    }
  }
  if (hxc::writeBinary(size, writer)) {
    return hxc::makeError("TypesetFontIdentifier::serialiseTo: unable to serialise the font size");
  }
  if (hxc::writeBinary(static_cast<int64_t>(variant), writer)) {
    return hxc::makeError(
        "TypesetFontIdentifier::serialiseTo: unable to serialise the font variant");
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> TypesetFontIdentifier::initWithReader(hxc::Reader& reader) {
  fontPath = hxc::String();
  hxc::Data name;
  if (auto error = name.initWithReader(reader)) {
    return hxc::makeError(
        "TypesetFontIdentifier::initWithReader: unable to deserialise the font name", error);
  }
  fontName = hxc::String(name);
  auto [flag, flagError] = hxc::readBinary<bool>(reader);
  if (flagError) {
    return hxc::makeError(
        "TypesetFontIdentifier::initWithReader: unable to deserialise the override colour flag");
  }
  hasOverrideColour = flag;
  // Reset even when no colour follows, so that an identifier being reused does not keep its
  // earlier colour.
  overrideColour = hxc::Colour();
  if (hasOverrideColour) {
    if (auto error = overrideColour.initWithReader(reader)) {
      return hxc::makeError(
          "TypesetFontIdentifier::initWithReader: unable to deserialise the override colour",
          error);
    }
  }
  auto [storedSize, sizeError] = hxc::readBinary<int64_t>(reader);
  if (sizeError) {
    return hxc::makeError(
        "TypesetFontIdentifier::initWithReader: unable to deserialise the font size");
  }
  size = storedSize;
  auto [storedVariant, variantError] = hxc::readBinary<int64_t>(reader);
  if (variantError) {
    return hxc::makeError(
        "TypesetFontIdentifier::initWithReader: unable to sdeerialise the font variant");
  }
  // Keeping the low 32 bits undoes the sign extension made when writing. The check comes before
  // the assignment, so a rejected number leaves variant as it was.
  auto const low = static_cast<int32_t>(static_cast<uint32_t>(storedVariant));
  if (!isValidFontVariant(low)) {
    return hxc::makeError("TypesetFontIdentifier::initWithReader: read bad font variant");
  }
  variant = low;
  return nullptr;
}

// Path, variant and colour are left out, so identifiers that differ only in those print alike.
std::ostream& operator<<(std::ostream& stream, TypesetFontIdentifier const& identifier) {
  return stream << identifier.fontName << " @ " << identifier.size << std::endl;
}

// ---- Font specifications ----

namespace {

constexpr unsigned long kToEnd = static_cast<unsigned long>(-1);

hxc::String trimmed(hxc::String const& text) {
  return text.stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
}

// Every piece between separators, empty pieces included (they are ignored by the callers).
std::vector<hxc::String> piecesBetween(hxc::String const& text, char32_t separator) {
  std::vector<hxc::String> pieces;
  uint64_t start = 0;
  // Runs one step past the last character so that the final piece is pushed too; the length test
  // comes first, so text[i] is not read there. "/B/I" split at slashes gives "", "B" and "I".
  for (uint64_t i = 0; i <= text.length(); ++i) {
    if (i == text.length() || text[i] == separator) {
      pieces.push_back(text.substring(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

// Splits at the first equals sign, so later ones stay in the value. The key must be lower case. A
// colour that parses replaces an earlier one; one that does not parse leaves the earlier one in
// place.
void applyOption(TypesetFontIdentifier& identifier, hxc::String const& item) {
  int64_t const equals = item.findCharacter(U'=');
  if (equals < 0) {
    return;
  }
  hxc::String const key = trimmed(item.substring(0, static_cast<unsigned long>(equals)));
  hxc::String const value = trimmed(item.substring(static_cast<unsigned long>(equals) + 1, kToEnd));
  if (key != "color" || value.length() == 0) {
    return;
  }
  auto [colour, error] = hxc::Colour::parseHexColour(value);
  if (error) {
    hxc::cerr << "NativeFontManager::parseFontSpecIdentifier: error parsing colour: "
              << error->message << std::endl;
    return;
  }
  identifier.overrideColour = colour;
  identifier.hasOverrideColour = true;
}

// A recognised suffix, in either case, replaces the current variant instead of adding to it: "/BI"
// gives bold italic, while "/B/I" ends as italic. Anything else, the empty piece included, keeps
// the current variant.
int32_t variantForSuffix(hxc::String const& suffix, int32_t current) {
  hxc::String const piece = trimmed(suffix).lowercase();
  if (piece == "i") {
    return kFontVariantItalic;
  }
  if (piece == "b") {
    return kFontVariantBold;
  }
  if (piece == "bi" || piece == "ib") {
    return kFontVariantBoldItalic;
  }
  return current;
}

} // namespace

TypesetFontIdentifier parseFontIdentifier(hxc::String const& specification) {
  TypesetFontIdentifier identifier;
  hxc::String remainder = trimmed(specification);

  // Options come off first, so that a slash or bracket inside them is not taken for a suffix or a
  // path.
  int64_t const colon = remainder.findCharacter(U':');
  if (colon >= 0) {
    hxc::String const options = trimmed(remainder.substring(static_cast<unsigned long>(colon) + 1, kToEnd));
    remainder = remainder.substring(0, static_cast<unsigned long>(colon));
    for (hxc::String const& item : piecesBetween(options, U';')) {
      applyOption(identifier, item);
    }
  }

  // The bracketed path has to go before slashes are looked for, or its folders would be read as
  // suffixes. In "[fonts/a.otf]/B" the bracket closes at 12, so the path is the 11 characters from
  // 1 and "/B" remains.
  int64_t const close = remainder.findCharacter(U']');
  if (remainder.length() > 0 && remainder[0] == U'[' && close > 0) {
    hxc::String const path = remainder.substring(1, static_cast<unsigned long>(close) - 1);
    identifier.fontName = path.lastPathComponent();
    // A bracketed name without an extension leaves the path empty, so the font is looked up by
    // name.
    identifier.fontPath = path.pathExtension().length() > 0 ? path : hxc::String();
    remainder = remainder.substring(static_cast<unsigned long>(close) + 1, kToEnd);
  }

  int64_t const slash = remainder.findCharacter(U'/');
  if (slash >= 0) {
    hxc::String const suffixes = remainder.substring(static_cast<unsigned long>(slash), kToEnd);
    remainder = remainder.substring(0, static_cast<unsigned long>(slash));
    for (hxc::String const& suffix : piecesBetween(suffixes, U'/')) {
      identifier.variant = variantForSuffix(suffix, identifier.variant);
    }
  }

  // Text left after a bracketed path is used as the name only when the path gave none.
  if (identifier.fontName.length() == 0) {
    identifier.fontName = remainder;
  }
  return identifier;
}

} // namespace hxt
