// hxt::WrittenFileStream: reading and appending a write-layer file through the proxy.
#include "tex/files/WrittenFileStream.h"

#include <algorithm>
#include <cstring>

#include "common/core/Data.h"
#include "tex/files/WrittenBytes.h"

namespace hxt {

namespace {

// The block read ahead: a few dozen lines of a text file.
constexpr uint64_t kWrittenFileReadAhead = uint64_t(64) << 10;

} // namespace

// The size is asked of the member, not the parameter, which has been moved from by then; this
// works because _bytes is declared before _position. The pointer must not be null.
WrittenFileStream::WrittenFileStream(std::shared_ptr<WrittenBytes> bytes, uint64_t position)
    : _bytes(std::move(bytes)), _position(std::min(position, _bytes->size())) {}

WrittenFileStream::~WrittenFileStream() {
  _bytes->settle();
}

bool WrittenFileStream::eof() {
  return _position >= _bytes->size();
}

bool WrittenFileStream::_fill() {
  // A fresh stream has an empty block, so this test fails at position 0 and the first call reads.
  if (_position >= _aheadStart && _position < _aheadStart + _ahead.size()) {
    return true;
  }
  uint64_t const size = _bytes->size();
  if (_position >= size) {
    return false;
  }
  _ahead.resize(std::min(kWrittenFileReadAhead, size - _position));
  // The second resize cuts the block to the bytes really delivered, so a short read never exposes
  // filler zeros as file content.
  _ahead.resize(_bytes->read(_position, _ahead.data(), _ahead.size()));
  _aheadStart = _position;
  return !_ahead.empty();
}

bool WrittenFileStream::readData(void* buffer, uint64_t length) {
  uint64_t const size = _bytes->size();
  // Comparing by subtraction, after ruling out a position past the size, keeps a huge length from
  // wrapping around.
  if (_position > size || size - _position < length) {
    return false;
  }
  auto* into = static_cast<uint8_t*>(buffer);
  // Large reads go straight to the caller's buffer and leave the block as it was.
  if (length >= kWrittenFileReadAhead) {
    if (_bytes->read(_position, into, length) != length) {
      return false;
    }
    _position += length;
    return true;
  }
  // Through the block read ahead; a read that fails part way consumes nothing.
  uint64_t const start = _position;
  uint64_t done = 0;
  while (done < length) {
    if (!_fill()) {
      // Only the position is rewound; the buffer may already hold some bytes.
      _position = start;
      return false;
    }
    uint64_t const within = _position - _aheadStart;
    // With a block covering 0 to 65535, a read of 10 at 65530 takes 6 bytes here, then 4 from the
    // next block.
    uint64_t const take = std::min(length - done, _ahead.size() - within);
    std::memcpy(into + done, _ahead.data() + within, take);
    done += take;
    _position += take;
  }
  return true;
}

bool WrittenFileStream::writeData(void const* buffer, uint64_t length) {
  _bytes->append(buffer, length);
  return true;
}

uint64_t WrittenFileStream::readLine(uint8_t* buffer, uint64_t capacity) {
  uint64_t stored = 0;
  while (stored < capacity && _fill()) {
    uint8_t const* const from = _ahead.data() + (_position - _aheadStart);
    uint64_t const available = std::min(capacity - stored, _aheadStart + _ahead.size() - _position);
    uint64_t taken = 0;
    bool ended = false;
    while (taken < available && !ended) {
      uint8_t const byte = from[taken++];
      // The ending byte is stored and counted, so an empty line returns 1, not 0.
      ended = byte == '\n' || byte == '\r';
    }
    std::memcpy(buffer + stored, from, taken);
    stored += taken;
    _position += taken;
    if (ended) {
      break;
    }
  }
  return stored;
}

std::shared_ptr<hxc::Data> WrittenFileStream::readRest() {
  uint64_t const size = _bytes->size();
  uint64_t const left = size - std::min(_position, size);
  auto rest = std::make_shared<hxc::Data>(nullptr, left);
  uint64_t const read = _bytes->read(_position, rest->ptr(), left);
  // A short read shrinks the result to the bytes obtained, and the position advances by just
  // those.
  if (read < left) {
    rest->eraseRange(read, left - read);
  }
  _position += read;
  return rest;
}

} // namespace hxt
