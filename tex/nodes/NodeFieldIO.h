// Field helpers of the node binary form: each writes or reads one field and turns a failure into
// the field's own error, plain (the text alone) or chained (the text over the nested error).
//
// Free inline functions without state; shared by the node classes and the page records.
#pragma once

#include <memory>

#include "common/core/BaseError.h"
#include "common/core/Data.h"
#include "common/core/Reader.h"
#include "common/core/Serialise.h"
#include "common/core/String.h"
#include "common/core/Writer.h"

namespace hxt::nodeio {

// A little-endian primitive; a refused byte gives the plain error.
template <typename T>
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> writePlain(T value, hxc::Writer& writer,
                                                           char const* failure) {
  return hxc::writeBinary(value, writer) ? hxc::makeError(failure) : nullptr;
}

// A little-endian primitive into value (left unchanged on failure); the plain error when the
// input ends first.
template <typename T>
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> readPlain(T& value, hxc::Reader& reader,
                                                          char const* failure) {
  auto [read, error] = hxc::readBinary<T>(reader);
  if (error) {
    return hxc::makeError(failure);
  }
  value = read;
  return nullptr;
}

// A value with its own serialiseTo; the failure over the value's error.
template <typename V>
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> writeChained(V const& value, hxc::Writer& writer,
                                                             char const* failure) {
  auto error = value.serialiseTo(writer);
  return error ? hxc::makeError(failure, error) : nullptr;
}

// A value with its own serialiseTo; the failure alone, the value's error dropped (where the
// stored format's texts say so).
template <typename V>
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> writeDroppingCause(V const& value,
                                                                   hxc::Writer& writer,
                                                                   char const* failure) {
  auto error = value.serialiseTo(writer);
  return error ? hxc::makeError(failure) : nullptr;
}

// A value with its own initWithReader; the failure over the value's error.
template <typename V>
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> readChained(V& value, hxc::Reader& reader,
                                                            char const* failure) {
  auto error = value.initWithReader(reader);
  return error ? hxc::makeError(failure, error) : nullptr;
}

// Text as the Data form of its UTF-8 bytes (u64 byte count, bytes); the failure over the data's
// error.
[[nodiscard]] inline std::shared_ptr<hxc::BaseError<>> writeText(hxc::String const& text,
                                                                 hxc::Writer& writer,
                                                                 char const* failure) {
  return writeChained(*text.utf8Data(), writer, failure);
}

// Text written by writeText; text is replaced only when the whole field was read.
[[nodiscard]] inline std::shared_ptr<hxc::BaseError<>> readText(hxc::String& text,
                                                                hxc::Reader& reader,
                                                                char const* failure) {
  hxc::Data bytes;
  if (auto error = readChained(bytes, reader, failure)) {
    return error;
  }
  text = hxc::String(bytes);
  return nullptr;
}

} // namespace hxt::nodeio
