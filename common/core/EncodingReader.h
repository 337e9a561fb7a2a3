// hxc::EncodingReader: reads Unicode scalar values from bytes in a text encoding.
//
// A reader keeps its byte source alive and is used by one thread at a time; its only state is
// the current encoding, which may change between reads. The static UTF-8 step is stateless and
// thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/core/BaseError.h"
#include "common/core/Encoding.h"

namespace hxc {

class Reader;
class String;

class EncodingReader {
public:
  // Result codes of the decoding steps.
  static constexpr int kDecoded = 0;
  static constexpr int kNoInput = 1;
  static constexpr int kIncomplete = 2;
  // Invalid input shares the code of input that ends inside a value: callers only need to know
  // that nothing more can be decoded.
  static constexpr int kInvalid = kIncomplete;

  // Decodes one UTF-8 sequence arithmetically: the lead byte announces the continuation count
  // (up to 5) and the continuation bytes are not checked, so overlong and surrogate forms decode
  // to their arithmetic value. Never reads beyond available bytes. consumed is the announced
  // sequence length, also when the result is kIncomplete.
  static int readUTF8UsvFromBuf(uint8_t const* buffer, std::size_t available, char32_t& usv,
                                std::size_t& consumed);

  // Takes the byte source and resets the encoding to UTF8, so an encoding chosen before is lost.
  // A null source is refused ("EncodingReader::safeInit: no byte source"); a reader left without
  // a source reads as if its input had ended.
  [[nodiscard]] std::shared_ptr<BaseError<>> safeInit(std::shared_ptr<Reader> source);

  void setCurrentEncoding(Encoding encoding) { _encoding = encoding; }
  [[nodiscard]] Encoding currentEncoding() const { return _encoding; }

  // Decodes one value in the current encoding: kDecoded, kNoInput at the end of the input, or
  // kInvalid for bytes the encoding does not allow, input that ends inside a value and an
  // encoding outside the enumeration. usv is 0 unless a value was decoded. No byte-order mark
  // is detected: U+FEFF decodes like any other character.
  [[nodiscard]] int readUsv(char32_t& usv);
  // The UTF-16 and UTF-32 steps of readUsv, in the given byte order.
  [[nodiscard]] int readUTF16Usv(bool littleEndian, char32_t& usv);
  [[nodiscard]] int readUTF32Usv(bool littleEndian, char32_t& usv);

  // Decodes everything that remains into out: kDecoded when the input ended cleanly, kInvalid
  // (and out empty) otherwise.
  [[nodiscard]] int readAllToString(String& out);

private:
  [[nodiscard]] bool _nextByte(uint8_t& byte);
  [[nodiscard]] int _readUTF8Usv(char32_t& usv);
  [[nodiscard]] int _readSingleByteUsv(char32_t& usv);

  Encoding _encoding = Encoding::UTF8;
  std::shared_ptr<Reader> _source;
};

} // namespace hxc
