// hxt::OrvaldFileReader, the big-endian byte reader shared by the TFM, VF and GF font readers.
//
// Wraps a caller-owned hxc::Reader (which must outlive it) and counts every byte it takes, so a
// parser can compare what it consumed with a length declared in the file. No buffering, no
// look-ahead, no error reporting: a byte past the end is the source's filler and still counts.
// One reader belongs to one parse on one thread.
#pragma once

#include <cstdint>
#include <string>

namespace hxc {
class Reader;
}

namespace hxt {

class OrvaldFileReader {
public:
  explicit OrvaldFileReader(hxc::Reader& source) : _source(source) {}

  uint32_t readUnsignedByte();
  int32_t readSignedByte();
  uint32_t readUnsignedTwo();
  int32_t readSignedTwo();
  uint32_t readUnsignedThree();
  int32_t readSignedThree();
  uint32_t readUnsignedFour();
  int32_t readSignedFour();
  // An unsigned value of 1 to 4 bytes, or a two's-complement one of the same width (DVI-style
  // commands choose the width from the opcode).
  uint32_t readUnsigned(unsigned byteCount);
  int32_t readSigned(unsigned byteCount);

  // A fix_word (20 fractional bits) in the engine's scaled units (16 fractional bits), shifted
  // with sign fill, so the low four bits are dropped toward minus infinity.
  int32_t readPure();
  // A fix_word as a double: the signed word times 2^-20.
  double readFixWordFloat();

  // One length byte n, then n bytes, returned as they are.
  std::string readPrefixedString();
  // count bytes as they are. Stops taking bytes once the source ends, so a huge count from a
  // corrupt file costs no memory; the missing bytes still count in totalBytesRead.
  std::string readString(uint64_t count);

  // Every byte requested so far, including those requested after the end of the source.
  uint64_t totalBytesRead() const { return _count; }
  // Whether the source has ended; takes no byte.
  [[nodiscard]] bool endOfData();

  // TeX points to PostScript points with the literal factor 0.99626401 (not 72 / 72.27).
  static double convertTexPointToPostscriptPoint(double texPoints) { return texPoints * 0.99626401; }

private:
  uint32_t _readBigEndian(unsigned byteCount);

  uint64_t _count = 0;
  hxc::Reader& _source;
};

} // namespace hxt
