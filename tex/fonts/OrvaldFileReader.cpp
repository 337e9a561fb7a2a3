// hxt::OrvaldFileReader: big-endian integers, fix_words and strings over a byte source.
#include "tex/fonts/OrvaldFileReader.h"

#include "common/core/Reader.h"

namespace hxt {

uint32_t OrvaldFileReader::_readBigEndian(unsigned byteCount) {
  uint32_t value = 0;
  for (unsigned i = 0; i < byteCount; ++i) {
    value = (value << 8) | _source.readByte();
    ++_count;
  }
  return value;
}

uint32_t OrvaldFileReader::readUnsignedByte() { return _readBigEndian(1); }
int32_t OrvaldFileReader::readSignedByte() { return readSigned(1); }
uint32_t OrvaldFileReader::readUnsignedTwo() { return _readBigEndian(2); }
int32_t OrvaldFileReader::readSignedTwo() { return readSigned(2); }
uint32_t OrvaldFileReader::readUnsignedThree() { return _readBigEndian(3); }
int32_t OrvaldFileReader::readSignedThree() { return readSigned(3); }
uint32_t OrvaldFileReader::readUnsignedFour() { return _readBigEndian(4); }
int32_t OrvaldFileReader::readSignedFour() { return readSigned(4); }

uint32_t OrvaldFileReader::readUnsigned(unsigned byteCount) { return _readBigEndian(byteCount); }

int32_t OrvaldFileReader::readSigned(unsigned byteCount) {
  uint32_t const value = _readBigEndian(byteCount);
  if (byteCount >= 4) {
    return static_cast<int32_t>(value);
  }
  uint32_t const signBit = uint32_t(1) << (8 * byteCount - 1);
  // Sign extension written without shifting negative values.
  return static_cast<int32_t>(value ^ signBit) - static_cast<int32_t>(signBit);
}

int32_t OrvaldFileReader::readPure() {
  // The arithmetic right shift of a negative value is defined in C++20.
  return readSignedFour() >> 4;
}

double OrvaldFileReader::readFixWordFloat() {
  return static_cast<double>(readSignedFour()) * 9.5367431640625e-07;
}

std::string OrvaldFileReader::readPrefixedString() { return readString(readUnsignedByte()); }

std::string OrvaldFileReader::readString(uint64_t count) {
  std::string text;
  uint64_t taken = 0;
  while (taken < count && !_source.eof()) {
    text.push_back(static_cast<char>(_source.readByte()));
    ++taken;
  }
  // The bytes past the end are the filler the source yields there; they are not stored, but
  // they count, as every other read past the end does.
  _count += count;
  return text;
}

bool OrvaldFileReader::endOfData() { return _source.eof(); }

} // namespace hxt
