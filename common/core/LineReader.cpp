// hxc::BufferedReader and hxc::LineReader.
#include "common/core/LineReader.h"

#include "common/core/CharacterSet.h"

namespace hxc {

// Checks the stack first: a last byte pushed back after a lone CR is still unread although the
// underlying reader has ended.
bool BufferedReader::eof() { return _pushedBack.empty() && _underlying.eof(); }

uint8_t BufferedReader::readByte() {
  if (_pushedBack.empty()) {
    return _underlying.readByte();
  }
  uint8_t const byte = _pushedBack.back();
  _pushedBack.pop_back();
  return byte;
}

std::pair<String, bool> LineReader::readLine() {
  if (_reader.eof()) {
    return {String(), false};
  }
  std::vector<uint8_t> line;
  while (!_reader.eof()) {
    uint8_t const byte = _reader.readByte();
    if (byte == '\n') {
      break;
    }
    if (byte == '\r') {
      // CR LF is one line end; any other byte after a CR starts the next line.
      if (!_reader.eof()) {
        uint8_t const next = _reader.readByte();
        if (next != '\n') {
          // For "a", CR, CR, "b" the second CR goes back and ends an empty line on the next call.
          _reader.pushBack(next);
        }
      }
      break;
    }
    line.push_back(byte);
  }
  // Decoded only once whole; splitting at CR or LF bytes never cuts a multi-byte UTF-8 sequence.
  return String::stringFromBytesWithEncoding(line.data(), line.size(), Encoding::UTF8);
}

std::pair<String, bool> LineReader::readCleanLine() {
  auto [line, ok] = readLine();
  // A line of only white space becomes empty text with the flag still true.
  return {line.stringByTrimming(CharacterSet::whitespaceNewlineSet()), ok};
}

} // namespace hxc
