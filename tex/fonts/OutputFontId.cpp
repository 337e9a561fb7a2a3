// hxt::OutputFontId: ordering, text form and binary form.
#include "tex/fonts/OutputFontId.h"

#include <ostream>

#include "common/core/Reader.h"
#include "common/core/Serialise.h"
#include "common/core/Writer.h"

namespace hxt {

bool OutputFontId::operator<(OutputFontId const& other) const {
  if (fontNamespace != other.fontNamespace) {
    // The values compare as unsigned numbers, so Native (0) sorts before TeX (1) whatever the
    // identifiers hold, and an unknown 7 sorts after both.
    return static_cast<uint32_t>(fontNamespace) < static_cast<uint32_t>(other.fontNamespace);
  }
  return fontId < other.fontId;
}

// The font manager tests its last font with this operator and searches its map with operator<, so
// both must look at the same fields.
bool OutputFontId::operator==(OutputFontId const& other) const {
  return fontNamespace == other.fontNamespace && fontId == other.fontId;
}

std::shared_ptr<hxc::BaseError<>> OutputFontId::serialiseTo(hxc::Writer& writer) const {
  // A non-null result means failure. The namespace goes first because initWithReader reads it
  // first.
  if (hxc::writeBinary(static_cast<uint32_t>(fontNamespace), writer)) {
    return hxc::makeError("OutputFontId::serialiseTo: unable to write font namespace");
  }
  if (auto error = fontId.serialiseTo(writer)) {
    return hxc::makeError("OutputFontId::serialiseTo: unable to write the font id", error);
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> OutputFontId::initWithReader(hxc::Reader& reader) {
  auto [value, error] = hxc::readBinary<uint32_t>(reader);
  if (error) {
    return hxc::makeError("OutputFontId::initWithReader: unable to read font namespace");
  }
  fontNamespace = static_cast<OutputFontNamespace>(value);
  // The new namespace is already stored here, so after this error the object may pair it with an
  // incomplete identifier.
  if (auto fontError = fontId.restoreFrom(reader)) {
    return hxc::makeError("OutputFontId::restoreFrom: unable to read the font id", fontError);
  }
  return nullptr;
}

std::ostream& operator<<(std::ostream& stream, OutputFontId const& id) {
  stream << "OutputFontId(";
  switch (id.fontNamespace) {
  case OutputFontNamespace::TeX:
    stream << "TeX, ";
    break;
  case OutputFontNamespace::Native:
    stream << "Native, ";
    break;
  }
  return stream << ")";
}

} // namespace hxt
