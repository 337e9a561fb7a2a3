// hxc::Reader and its readers over raw bytes, C streams and files.
#include "common/core/Reader.h"

#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "common/core/RegularFile.h"
#include "common/core/String.h"

namespace hxc {

bool Reader::readData(void* destination, uint64_t count) {
  auto* out = static_cast<uint8_t*>(destination);
  for (uint64_t i = 0; i < count; ++i) {
    if (eof()) {
      return false;
    }
    out[i] = readByte();
  }
  return true;
}

// ---- BytesReader ----

std::shared_ptr<BaseError<>> BytesReader::safeInit(void const* bytes, uint64_t count) {
  _next = static_cast<uint8_t const*>(bytes);
  _left = bytes ? count : 0;
  return nullptr;
}

bool BytesReader::eof() { return _left == 0; }

uint8_t BytesReader::readByte() {
  if (_left == 0) {
    return 0xFF;
  }
  --_left;
  return *_next++;
}

bool BytesReader::readData(void* destination, uint64_t count) {
  // Like the base loop, a short read consumes what is left and leaves it in destination.
  uint64_t const taken = count < _left ? count : _left;
  if (taken > 0) {
    std::memcpy(destination, _next, taken);
    _next += taken;
    _left -= taken;
  }
  return taken == count;
}

// ---- CStreamReader ----

CStreamReader::CStreamReader(std::FILE* stream) { initWithStream(stream); }

void CStreamReader::initWithStream(std::FILE* stream) {
  _stream = stream;
  _lookAhead = stream ? std::fgetc(stream) : EOF;
}

bool CStreamReader::eof() { return _lookAhead == EOF; }

uint8_t CStreamReader::readByte() {
  if (_lookAhead == EOF) {
    return 0;
  }
  auto const byte = static_cast<uint8_t>(_lookAhead);
  _lookAhead = std::fgetc(_stream);
  return byte;
}

bool CStreamReader::readData(void* destination, uint64_t count) {
  if (count == 0) {
    return true;
  }
  if (_lookAhead == EOF) {
    return false;
  }
  // The look-ahead byte comes first, then a block read, then a new look-ahead; the bytes
  // consumed are exactly those a byte loop would have consumed.
  auto* out = static_cast<uint8_t*>(destination);
  out[0] = static_cast<uint8_t>(_lookAhead);
  uint64_t const wanted = count - 1;
  uint64_t const got = wanted > 0 ? std::fread(out + 1, 1, wanted, _stream) : 0;
  _lookAhead = got == wanted ? std::fgetc(_stream) : EOF;
  return got == wanted;
}

// ---- FileReader ----

FileReader::~FileReader() { _close(); }

void FileReader::_close() {
  _stream.initWithStream(nullptr);
  if (_file) {
    std::fclose(_file);
    _file = nullptr;
  }
}

bool FileReader::initWithPath(String const& path) {
  _close();
  int const descriptor = openRegularFileForReading(path.getStdString().c_str());
  if (descriptor < 0) {
    return false;
  }
  _file = ::fdopen(descriptor, "rb");
  if (!_file) {
    ::close(descriptor);
    return false;
  }
  _stream.initWithStream(_file);
  return true;
}

bool FileReader::eof() { return !_file || _stream.eof(); }

uint8_t FileReader::readByte() { return _file ? _stream.readByte() : 0; }

bool FileReader::readData(void* destination, uint64_t count) {
  if (!_file) {
    return false;
  }
  return _stream.readData(destination, count);
}

} // namespace hxc
