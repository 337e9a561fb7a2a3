// hxc::EncodingWriter: writes Unicode scalar values as bytes in a text encoding.
//
// A writer keeps its byte sink alive and is used by one thread at a time; its only state is the
// current encoding. The static steps are stateless and thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/core/BaseError.h"
#include "common/core/Encoding.h"

namespace hxc {

class String;
class Writer;

class EncodingWriter {
public:
  // Result codes of the encoding steps.
  static constexpr int kWritten = 0;
  // The value cannot be encoded in the encoding, or the sink refused a byte.
  static constexpr int kRefused = 1;

  // Writes the standard UTF-8 form (1 to 4 bytes) of codepoint at output; the buffer needs 4
  // bytes. Returns 0, or 1 (nothing written) for a surrogate or a value of 0x110000 or more.
  static int writeUTF8ToBuffer(uint8_t* output, char32_t codepoint, std::size_t& written);

  // Encodes one value into output (at least 4 bytes) and sets written to the byte count (0 on
  // refusal). Surrogates and values above U+10FFFF are refused in every encoding; a single-byte
  // encoding refuses what its table lacks. An encoding outside the enumeration encodes with the
  // ISOLatin1 table.
  [[nodiscard]] static int writeUsvToBuffer(Encoding encoding, uint8_t* output, char32_t usv,
                                            std::size_t& written);
  // Lays one value out in UTF-16: 2 bytes below 0x10000, else a surrogate pair of 4 bytes, with
  // no range check (a value above U+10FFFF gives a meaningless pair). Always kWritten.
  static int writeUTF16UsvToBuffer(uint8_t* output, char32_t usv, bool littleEndian,
                                   std::size_t& written);

  // Takes the sink and resets the encoding to UTF8. A null sink is refused
  // ("EncodingWriter::safeInit: no byte sink"); a writer left without one refuses every value.
  [[nodiscard]] std::shared_ptr<BaseError<>> safeInit(std::shared_ptr<Writer> sink);

  void setCurrentEncoding(Encoding encoding) { _encoding = encoding; }
  [[nodiscard]] Encoding currentEncoding() const { return _encoding; }

  // Encodes one value and hands its bytes to the sink one by one. kRefused when the value
  // cannot be encoded (nothing written) or the sink refuses a byte (the bytes before it stay).
  [[nodiscard]] int writeUsv(char32_t usv);
  // Writes every code point in order and stops at the first refusal, leaving what was written.
  [[nodiscard]] int writeString(String const& text);

private:
  Encoding _encoding = Encoding::UTF8;
  std::shared_ptr<Writer> _sink;
};

} // namespace hxc
