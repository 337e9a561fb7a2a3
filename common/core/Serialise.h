// The binary serialisation format: hxc::BinarySerialisable, the little-endian primitives
// hxc::writeBinary and hxc::readBinary, prefixed strings and hxc::copyReader.
//
// The format has no header, tag, alignment or padding: each class writes its fields one after
// another in an order its reader knows. Primitives are little-endian at their natural width
// (1 byte for booleans and 8-bit integers, 4 for 32-bit integers and code points, 8 for 64-bit
// integers and doubles); byte data is an unsigned 64-bit byte count followed by the bytes, and a
// string's byte form is the byte-data form of its UTF-8 bytes. Only the live-collaboration
// protocol uses the prefixed string form (writePrefixedString). Free functions, no state.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/Reader.h"
#include "common/core/String.h"
#include "common/core/Writer.h"

namespace hxc {

// A value with a binary form. Messages of failures begin with the class and operation name and
// name the failed field ("Data::initWithReader: unable to read length"); a failing nested value
// becomes the cause of the outer message.
class BinarySerialisable {
public:
  virtual ~BinarySerialisable() = default;

  [[nodiscard]] virtual std::shared_ptr<BaseError<>> serialiseTo(Writer& writer) const = 0;
  // Replaces the receiver's state with what it reads; on failure it may be left partly filled.
  [[nodiscard]] virtual std::shared_ptr<BaseError<>> initWithReader(Reader& reader) = 0;
};

namespace detail {
// "Unable to write to writer"
std::shared_ptr<BaseError<>> makeWriteBinaryError();
// "Insufficient bytes left to read"
std::shared_ptr<BaseError<>> makeReadBinaryError();

template <typename T>
constexpr void checkBinaryType() {
  static_assert(std::is_trivially_copyable_v<T>, "binary primitives copy the value's bytes");
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8,
                "binary primitives are 1, 2, 4 or 8 bytes wide");
}
} // namespace detail

// Writes the value's bytes little-endian, one writeByte per byte; stops at the first refused
// byte with "Unable to write to writer". A bool is written as one byte, 0 or 1.
template <typename T>
[[nodiscard]] std::shared_ptr<BaseError<>> writeBinary(T value, Writer& writer) {
  detail::checkBinaryType<T>();
  uint8_t bytes[sizeof(T)];
  if constexpr (std::is_same_v<T, bool>) {
    bytes[0] = value ? 1 : 0;
  } else {
    std::memcpy(bytes, &value, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) {
      std::reverse(bytes, bytes + sizeof(T));
    }
  }
  for (uint8_t byte : bytes) {
    if (!writer.writeByte(byte)) {
      return detail::makeWriteBinaryError();
    }
  }
  return nullptr;
}

// Reads a little-endian value byte by byte; "Insufficient bytes left to read" (and a zero value)
// when the reader ends first. Any non-zero byte reads as the bool true.
template <typename T>
[[nodiscard]] std::pair<T, std::shared_ptr<BaseError<>>> readBinary(Reader& reader) {
  detail::checkBinaryType<T>();
  uint8_t bytes[sizeof(T)];
  for (uint8_t& byte : bytes) {
    if (reader.eof()) {
      return {T{}, detail::makeReadBinaryError()};
    }
    byte = reader.readByte();
  }
  T value{};
  if constexpr (std::is_same_v<T, bool>) {
    value = bytes[0] != 0;
  } else {
    if constexpr (std::endian::native == std::endian::big) {
      std::reverse(bytes, bytes + sizeof(T));
    }
    std::memcpy(&value, bytes, sizeof(T));
  }
  return {value, nullptr};
}

// Writes the string as an unsigned 64-bit code-point count followed by each code point as an
// unsigned 32-bit value, all little-endian.
[[nodiscard]] std::shared_ptr<BaseError<>> writePrefixedString(String const& string, Writer& writer);

// Reads what writePrefixedString wrote. On failure: the code points read so far and
// "Error reading prefix for string" with the primitive's error as cause. Nothing is reserved
// from the count, so a corrupt count fails when the input runs out, not by allocation.
[[nodiscard]] std::pair<String, std::shared_ptr<BaseError<>>> readPrefixedString(Reader& reader);

// Copies every byte the reader yields into the writer. False at the first refused byte.
[[nodiscard]] bool copyReader(Reader& reader, Writer& writer);

} // namespace hxc
