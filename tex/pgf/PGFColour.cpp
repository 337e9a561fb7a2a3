// hxt::PGFColour and hxt::PGFColourStop: comparison and binary forms.
#include "tex/pgf/PGFColour.h"

#include "common/core/Reader.h"
#include "common/core/Writer.h"
#include "tex/nodes/NodeFieldIO.h"
#include "tex/pgf/PGFPattern.h"

namespace hxt {

// ---- PGFColour ----

bool PGFColour::operator==(PGFColour const& other) const {
  // Both sides must agree on having a pattern before the patterns are compared, since the last
  // step dereferences both pointers.
  if (_colour != other._colour || (_pattern == nullptr) != (other._pattern == nullptr)) {
    return false;
  }
  // Past the test above, the two pointers are both null or both set, so a set pattern here means
  // the other one is set too.
  return !_pattern || *_pattern == *other._pattern;
}

std::shared_ptr<hxc::BaseError<>> PGFColour::serialiseTo(hxc::Writer& writer) const {
  if (_pattern) {
    // The flag goes out as a uint8_t so that it takes one byte, which initWithReader reads back
    // into a bool.
    if (auto error = nodeio::writePlain(uint8_t{1}, writer,
                                        "PGFColour::serialiseTo: failed to serialise true")) {
      return error;
    }
    if (auto error = nodeio::writeChained(*_pattern, writer,
                                          "PGFColour::serialiseTo: failed to serialise pattern")) {
      return error;
    }
  } else if (auto error = nodeio::writePlain(uint8_t{0}, writer,
                                             "PGFColour::serialiseTo: failed to serialise false")) {
    return error;
  }
  // The colour follows in both cases, even behind a pattern, so the reader takes it without
  // looking at the flag again.
  return nodeio::writeChained(_colour, writer, "PGFColour::serialiseTo: failed to serialise colour");
}

std::shared_ptr<hxc::BaseError<>> PGFColour::initWithReader(hxc::Reader& reader) {
  bool hasPattern = false;
  if (auto error = nodeio::readPlain(hasPattern, reader,
                                     "PGFColour::initWithReader: failed to deserialise hasPattern")) {
    return error;
  }
  // Dropped before the flag is looked at, so an old pattern survives neither a 0 flag nor a
  // pattern that fails to read.
  _pattern.reset();
  if (hasPattern) {
    // Reading into a new object leaves the old one alone; other colours may still share it.
    auto pattern = std::make_shared<PGFPattern>();
    // A non-null result means failure. The pattern's own error is not passed on; this message
    // takes its place.
    if (pattern->initWithReader(reader)) {
      return hxc::makeError("PGFColour::initWithReader: failed to deserialise pattern");
    }
    _pattern = std::move(pattern);
  }
  return nodeio::readChained(_colour, reader,
                             "PGFColour::initWithReader: failed to deserialise colour");
}

// ---- PGFColourStop ----

std::shared_ptr<hxc::BaseError<>> PGFColourStop::serialiseTo(hxc::Writer& writer) const {
  // The coordinate goes first and the colour second; initWithReader reads them in the same order,
  // so the two change together.
  if (auto error = nodeio::writePlain(_coordinate, writer,
                                      "PGFColourStop::serialiseTo: unable to write coordinate")) {
    return error;
  }
  return nodeio::writeChained(_colour, writer,
                              "PGFColourStop::serialiseTo: unable to write from colour");
}

std::shared_ptr<hxc::BaseError<>> PGFColourStop::initWithReader(hxc::Reader& reader) {
  if (auto error = nodeio::readPlain(_coordinate, reader,
                                     "PGFColourStop::initWithReader: unable to read coordinate")) {
    return error;
  }
  return nodeio::readChained(_colour, reader,
                             "PGFColourStop::initWithReader: unable to read from colour");
}

} // namespace hxt
