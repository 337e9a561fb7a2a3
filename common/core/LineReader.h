// hxc::BufferedReader and hxc::LineReader: split any byte source into lines of UTF-8 text.
//
// Neither owns the reader it reads: the caller keeps it alive for as long as the line reader
// is used. Not synchronised: one thread at a time.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "common/core/Reader.h"
#include "common/core/String.h"

namespace hxc {

// A reader with a stack of pushed-back bytes in front of another reader: the most recently
// pushed byte is read first; with the stack empty it reads what the underlying reader gives.
class BufferedReader : public Reader {
public:
  explicit BufferedReader(Reader& underlying) : _underlying(underlying) {}

  [[nodiscard]] bool eof() override;
  uint8_t readByte() override;

  // Puts a byte back so that the next readByte gives it. Only the line reader pushes back.
  void pushBack(uint8_t byte) { _pushedBack.push_back(byte); }

private:
  Reader& _underlying;
  std::vector<uint8_t> _pushedBack;
};

// Lines end at LF, CR LF or a lone CR; the line end is not part of the line. A final line
// without a line end is returned like any other, and input that ends right after a line end
// yields no further empty line.
class LineReader {
public:
  explicit LineReader(Reader& underlying) : _reader(underlying) {}

  // The next line decoded as UTF-8, with true; with false when its bytes are not valid UTF-8
  // (the text is then empty) or when the input has ended (empty text).
  [[nodiscard]] std::pair<String, bool> readLine();
  // readLine with white space and newlines trimmed from both ends of the line.
  [[nodiscard]] std::pair<String, bool> readCleanLine();

private:
  BufferedReader _reader;
};

} // namespace hxc
