// hxc::Data (editing, zlib, Base64, hex, digests, binary form), hxc::DataReader, hxc::DataWriter.
#include "common/core/Data.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <climits>
#include <cstdio>
#include <cstring>

#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "common/core/HexDigit.h"
#include "common/core/RegularFile.h"
#include "common/core/SHA2Stream.h"

namespace hxc {

namespace {

// The UTF-8 bytes of a String without copying them when it already holds UTF-8.
struct UTF8Bytes {
  std::shared_ptr<UTF8StringStorage> storage;
  uint8_t const* bytes = nullptr;
  uint64_t size = 0;

  explicit UTF8Bytes(String const& text) : storage(text.getU8Storage()) {
    if (storage && storage->ptr()) {
      bytes = reinterpret_cast<uint8_t const*>(storage->ptr());
      size = storage->storageSize();
    }
  }
};

// Files from this size on are read into a block of their own (readFile).
constexpr uint64_t kDataBlockThreshold = uint64_t(1) << 20;
constexpr uint64_t kDataLargePage = uint64_t(2) << 20;

// Reads exactly count bytes from the descriptor, then makes sure the file ends there.
bool dataReadExactly(int descriptor, uint8_t* into, uint64_t count) {
  uint64_t done = 0;
  while (done < count) {
    ssize_t const got = ::read(descriptor, into + done, count - done);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    done += static_cast<uint64_t>(got);
  }
  uint8_t extra = 0;
  ssize_t after = 0;
  do {
    after = ::read(descriptor, &extra, 1);
  } while (after < 0 && errno == EINTR);
  return after == 0;
}

// Deflate's input piece and output step, so that memory beyond the result stays constant.
constexpr uint64_t kDeflatePiece = 16384;
// Untrusted byte counts are honoured only as fast as bytes arrive: the buffer starts at this size
// and at most doubles per read.
constexpr uint64_t kReadChunk = 64 * 1024;

void putLittleEndian64(uint64_t value, uint8_t (&bytes)[8]) {
  for (uint8_t& byte : bytes) {
    byte = static_cast<uint8_t>(value);
    value >>= 8;
  }
}

uint64_t getLittleEndian64(uint8_t const (&bytes)[8]) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) {
    value = (value << 8) | bytes[i];
  }
  return value;
}

} // namespace

// ---- Construction, access and editing ----

Data::Data(void const* bytes, uint64_t count) {
  if (bytes) {
    auto const* first = static_cast<uint8_t const*>(bytes);
    _bytes.assign(first, first + count);
  } else {
    _bytes.resize(count);
  }
}

Data::Data(Reader& reader) {
  while (!reader.eof()) {
    _bytes.push_back(reader.readByte());
  }
}

std::shared_ptr<Data> Data::readFile(String const& path, std::string* problem) {
  std::string const name = path.getStdString();
  auto fail = [&](char const* what) -> std::shared_ptr<Data> {
    if (problem) {
      *problem = std::string(what) + " " + name;
    }
    return nullptr;
  };
  std::string refused;
  int const descriptor = openRegularFileForReading(name.c_str(), &refused);
  if (descriptor < 0) {
    return fail(refused.c_str());
  }
  struct Closer {
    int descriptor;
    ~Closer() { ::close(descriptor); }
  } const closer{descriptor};
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    return fail("cannot read");
  }
  auto const count = static_cast<uint64_t>(status.st_size);
  auto data = std::make_shared<Data>();
  if (count < kDataBlockThreshold) {
    data->_bytes.resize(count);
    return dataReadExactly(descriptor, data->_bytes.data(), count) ? data : fail("cannot read");
  }
  // A private anonymous mapping, which the system may back with large pages when asked: a file
  // of tens of megabytes is then a handful of page faults rather than thousands, and its pages
  // are not zeroed first only to be overwritten.
  // The length is a whole number of large pages, which the system then also aligns to them.
  uint64_t const mapped = (count + kDataLargePage - 1) / kDataLargePage * kDataLargePage;
  void* const block = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) {
    return fail("no memory to read");
  }
#ifdef MADV_HUGEPAGE
  (void)::madvise(block, mapped, MADV_HUGEPAGE); // only advice: without it the pages are small
#endif
  data->_block = std::shared_ptr<uint8_t>(static_cast<uint8_t*>(block),
                                          [mapped](uint8_t* bytes) { ::munmap(bytes, mapped); });
  data->_blockSize = count;
  return dataReadExactly(descriptor, data->_block.get(), count) ? data : fail("cannot read");
}

std::shared_ptr<Data> Data::mapFile(String const& path, std::string* problem) {
  std::string const name = path.getStdString();
  std::string refused;
  int const descriptor = openRegularFileForReading(name.c_str(), &refused);
  if (descriptor < 0) {
    if (problem) {
      *problem = refused + " " + name;
    }
    return nullptr;
  }
  struct Closer {
    int descriptor;
    ~Closer() { ::close(descriptor); }
  } const closer{descriptor};
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
    return readFile(path, problem); // its errors, or an empty Data
  }
  auto const count = static_cast<uint64_t>(status.st_size);
  // Writable and private: a write through ptr() copies the page for this Data alone.
  void* const block = ::mmap(nullptr, count, PROT_READ | PROT_WRITE, MAP_PRIVATE, descriptor, 0);
  if (block == MAP_FAILED) {
    return readFile(path, problem);
  }
  // No page is read in yet: a file read in part (a table looked up in place) takes memory only for
  // the pages it reads, and one read through takes them a span at a time (readAheadResidentBytes).
  auto data = std::make_shared<Data>();
  data->_block = std::shared_ptr<uint8_t>(static_cast<uint8_t*>(block),
                                          [count](uint8_t* bytes) { ::munmap(bytes, count); });
  data->_blockSize = count;
  data->_mapped = true;
  return data;
}

void Data::releaseResidentBytesBefore(uint64_t end) const {
  if (!_mapped || !_block) {
    return;
  }
  auto const page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  uint64_t const whole = page > 0 ? std::min(end, _blockSize) / page * page : 0;
  if (whole > 0) {
    (void)::madvise(_block.get(), whole, MADV_DONTNEED); // the mapping starts on a page
  }
}

void Data::readAheadResidentBytes(uint64_t begin, uint64_t end) const {
  if (!_mapped || !_block) {
    return;
  }
  auto const page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  uint64_t const last = std::min(end, _blockSize);
  uint64_t const first = page > 0 ? begin / page * page : 0;
  if (page == 0 || first >= last) {
    return;
  }
#ifdef MADV_POPULATE_READ
  (void)::madvise(_block.get() + first, last - first, MADV_POPULATE_READ);
#else
  (void)::madvise(_block.get() + first, last - first, MADV_WILLNEED);
#endif
}

// A block's bytes are copied into the new Data's own vector: two Data never share bytes that
// either could change through ptr().
Data::Data(Data const& other) : _bytes(other.ptr(), other.ptr() + other.size()) {}

Data::Data(Data&& other) noexcept
    : _bytes(std::move(other._bytes)), _block(std::move(other._block)), _blockSize(other._blockSize),
      _mapped(other._mapped) {
  other.clear();
}

Data& Data::operator=(Data const& other) {
  if (this != &other) {
    std::vector<uint8_t> bytes(other.ptr(), other.ptr() + other.size());
    clear();
    _bytes = std::move(bytes);
  }
  return *this;
}

Data& Data::operator=(Data&& other) noexcept {
  if (this != &other) {
    _bytes = std::move(other._bytes);
    _block = std::move(other._block);
    _blockSize = other._blockSize;
    _mapped = other._mapped;
    other.clear();
  }
  return *this;
}

void Data::_ownBytes() {
  if (_block) {
    _bytes.assign(_block.get(), _block.get() + _blockSize);
    _block.reset();
    _blockSize = 0;
    _mapped = false;
  }
}

uint8_t& Data::operator[](uint64_t index) {
  assert(index < size());
  return ptr()[index];
}

uint8_t const& Data::operator[](uint64_t index) const {
  assert(index < size());
  return ptr()[index];
}

bool Data::operator==(Data const& other) const {
  return size() == other.size() && (size() == 0 || std::memcmp(ptr(), other.ptr(), size()) == 0);
}

void Data::appendBytes(void const* bytes, uint64_t count) {
  if (count == 0) {
    return;
  }
  auto const* first = static_cast<uint8_t const*>(bytes);
  if (first >= ptr() && first < ptr() + size()) {
    // Appending from this very buffer: growth (or leaving a block) could move the bytes being
    // read.
    std::vector<uint8_t> const copy(first, first + count);
    _ownBytes();
    _bytes.insert(_bytes.end(), copy.begin(), copy.end());
    return;
  }
  _ownBytes();
  _bytes.insert(_bytes.end(), first, first + count);
}

void Data::reserve(uint64_t capacity) {
  _ownBytes();
  if (capacity <= _bytes.capacity()) {
    return;
  }
  _bytes.reserve(capacity);
#ifdef MADV_HUGEPAGE
  if (capacity >= 2 * kDataLargePage) {
    // The whole large pages inside the new room that nothing has written yet.
    auto const first = reinterpret_cast<uintptr_t>(_bytes.data() + _bytes.size());
    auto const end = reinterpret_cast<uintptr_t>(_bytes.data() + _bytes.capacity());
    uintptr_t const start = (first + kDataLargePage - 1) / kDataLargePage * kDataLargePage;
    uintptr_t const stop = end / kDataLargePage * kDataLargePage;
    if (stop > start) {
      (void)::madvise(reinterpret_cast<void*>(start), stop - start, MADV_HUGEPAGE);
    }
  }
#endif
}

void Data::eraseRange(uint64_t start, uint64_t length) {
  if (length == 0 || start >= size()) {
    return;
  }
  _ownBytes();
  uint64_t const erased = std::min<uint64_t>(length, _bytes.size() - start);
  _bytes.erase(_bytes.begin() + start, _bytes.begin() + start + erased);
}

void Data::replaceDataInRange(Range const& range, Data const& replacement) {
  uint64_t const location = std::min<uint64_t>(range.location < 0 ? 0 : range.location, size());
  // Copy first: the replacement may be this very Data.
  std::vector<uint8_t> const inserted(replacement.ptr(), replacement.ptr() + replacement.size());
  eraseRange(location, range.length);
  _ownBytes();
  _bytes.insert(_bytes.begin() + location, inserted.begin(), inserted.end());
}

std::pair<uint64_t, bool> Data::findData(Data const& needle) const {
  if (needle.size() > size()) {
    return {0, false};
  }
  uint8_t const* const begin = ptr();
  uint8_t const* const end = begin + size();
  uint8_t const* const found = std::search(begin, end, needle.ptr(), needle.ptr() + needle.size());
  if (found == end && needle.size() != 0) {
    return {0, false};
  }
  return {static_cast<uint64_t>(found - begin), true};
}

bool Data::writeToPath(String const& path) const {
  std::FILE* file = std::fopen(path.getStdString().c_str(), "wb");
  if (!file) {
    return false;
  }
  bool const written = size() == 0 || std::fwrite(ptr(), 1, size(), file) == size();
  bool const closed = std::fclose(file) == 0;
  return written && closed;
}

// ---- Compression ----

std::shared_ptr<Data> Data::zlibDeflate() const {
  auto result = std::make_shared<Data>();
  if (size() == 0) {
    return result;
  }
  z_stream stream{};
  if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
    return nullptr;
  }
  std::vector<uint8_t>& out = result->_bytes;
  uint64_t position = 0;
  bool ok = true;
  for (bool last = false; ok && !last; ) {
    uint64_t const remaining = size() - position;
    last = remaining <= kDeflatePiece;
    uint64_t const piece = last ? remaining : kDeflatePiece;
    stream.next_in = const_cast<Bytef*>(ptr() + position);
    stream.avail_in = static_cast<uInt>(piece);
    int status = Z_OK;
    do { // deflate straight into the result's tail, one 16 KiB step at a time
      uint64_t const produced = out.size();
      out.resize(produced + kDeflatePiece);
      stream.next_out = out.data() + produced;
      stream.avail_out = static_cast<uInt>(kDeflatePiece);
      status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      out.resize(produced + kDeflatePiece - stream.avail_out);
    } while (status != Z_STREAM_ERROR && stream.avail_out == 0);
    ok = status != Z_STREAM_ERROR && stream.avail_in == 0 && (!last || status == Z_STREAM_END);
    position += piece;
  }
  deflateEnd(&stream);
  return ok ? result : nullptr;
}

std::shared_ptr<Data> Data::zlibInflate(uint64_t outputLimit) const {
  auto result = std::make_shared<Data>();
  if (size() == 0) {
    return result;
  }
  uint64_t const n = size();
  // One byte beyond the limit tells a stream that reaches the limit from one that exceeds it.
  uint64_t const ceiling = outputLimit == UINT64_MAX ? outputLimit : outputLimit + 1;
  std::vector<uint8_t>& out = result->_bytes;
  out.resize(std::min(n + n / 2, ceiling));

  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    return nullptr;
  }
  uint64_t consumed = 0;
  uint64_t produced = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    if (produced == out.size()) {
      // Growing by a fraction of the buffer rather than a fixed n/2 keeps highly compressible
      // input linear instead of quadratic.
      uint64_t const step = std::max<uint64_t>({n / 2, out.size() / 2, 1024});
      uint64_t const grown = std::min(out.size() + step, ceiling);
      if (grown == out.size()) {
        break; // the output would exceed the limit
      }
      out.resize(grown);
    }
    if (stream.avail_in == 0) { // zlib counts in 32 bits; feed larger inputs in pieces
      stream.next_in = const_cast<Bytef*>(ptr() + consumed);
      stream.avail_in = static_cast<uInt>(std::min<uint64_t>(n - consumed, UINT_MAX));
      consumed += stream.avail_in;
    }
    uInt const space = static_cast<uInt>(std::min<uint64_t>(out.size() - produced, UINT_MAX));
    stream.next_out = out.data() + produced;
    stream.avail_out = space;
    status = inflate(&stream, Z_SYNC_FLUSH);
    produced += space - stream.avail_out;
  }
  bool const ok = status == Z_STREAM_END && produced <= outputLimit;
  bool const closed = inflateEnd(&stream) == Z_OK;
  if (!ok || !closed) {
    return nullptr;
  }
  out.resize(produced);
  if (out.capacity() - produced > produced / 4) {
    out.shrink_to_fit();
  }
  return result;
}

// ---- Base64 ----

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Classes of input bytes for the decoder: a digit's value (0-63), or one of these.
constexpr uint8_t kSkip = 64;    // tab, LF, FF, CR, space
constexpr uint8_t kPad = 65;     // "="
constexpr uint8_t kInvalid = 255;

constexpr std::array<uint8_t, 256> makeBase64Classes() {
  std::array<uint8_t, 256> classes{};
  for (auto& c : classes) {
    c = kInvalid;
  }
  for (uint8_t value = 0; value < 64; ++value) {
    classes[static_cast<uint8_t>(kBase64Alphabet[value])] = value;
  }
  for (uint8_t skipped : {0x09, 0x0A, 0x0C, 0x0D, 0x20}) {
    classes[skipped] = kSkip;
  }
  classes['='] = kPad;
  return classes;
}

constexpr std::array<uint8_t, 256> kBase64Classes = makeBase64Classes();

// Decodes text into out (which has room for 3/4 of the text's length plus 3); returns the number
// of completed bytes, or -1 when a byte outside the accepted set occurs.
int64_t decodeBase64(uint8_t const* text, uint64_t length, uint8_t* out) {
  uint64_t digits = 0;
  uint64_t o = 0;
  uint64_t i = 0;
  while (i < length) {
    // Fast path: a whole group of four digits at a group boundary.
    if (digits % 4 == 0 && i + 4 <= length) {
      uint8_t const a = kBase64Classes[text[i]], b = kBase64Classes[text[i + 1]];
      uint8_t const c = kBase64Classes[text[i + 2]], d = kBase64Classes[text[i + 3]];
      if ((a | b | c | d) < 64) {
        uint32_t const group = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | d;
        out[o] = static_cast<uint8_t>(group >> 16);
        out[o + 1] = static_cast<uint8_t>(group >> 8);
        out[o + 2] = static_cast<uint8_t>(group);
        o += 3;
        digits += 4;
        i += 4;
        continue;
      }
    }
    uint8_t const value = kBase64Classes[text[i++]];
    if (value == kSkip) {
      continue;
    }
    if (value == kPad) {
      if (digits % 4 == 1) {
        return -1; // a lone digit cannot be padded into a byte
      }
      continue;
    }
    if (value == kInvalid) {
      return -1;
    }
    switch (digits % 4) {
    case 0: out[o] = static_cast<uint8_t>(value << 2); break;
    case 1: out[o++] |= value >> 4; out[o] = static_cast<uint8_t>(value << 4); break;
    case 2: out[o++] |= value >> 2; out[o] = static_cast<uint8_t>(value << 6); break;
    default: out[o++] |= value; break;
    }
    ++digits;
  }
  return static_cast<int64_t>(o);
}

} // namespace

String Data::encodeAsBase64() const {
  uint64_t const n = size();
  if (n == 0) {
    return String();
  }
  std::string text((n + 2) / 3 * 4, '=');
  uint8_t const* in = ptr();
  char* out = text.data();
  uint64_t i = 0;
  for (; i + 3 <= n; i += 3, out += 4) {
    uint32_t const group = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
    out[0] = kBase64Alphabet[group >> 18];
    out[1] = kBase64Alphabet[(group >> 12) & 63];
    out[2] = kBase64Alphabet[(group >> 6) & 63];
    out[3] = kBase64Alphabet[group & 63];
  }
  if (i < n) { // one or two bytes left: two or three digits, then the "=" already there
    uint32_t const group = (uint32_t(in[i]) << 16) | (i + 1 < n ? uint32_t(in[i + 1]) << 8 : 0);
    out[0] = kBase64Alphabet[group >> 18];
    out[1] = kBase64Alphabet[(group >> 12) & 63];
    if (i + 1 < n) {
      out[2] = kBase64Alphabet[(group >> 6) & 63];
    }
  }
  return String(text);
}

std::shared_ptr<Data> Data::dataFromBase64(String const& text) {
  UTF8Bytes const input(text);
  // The input ends at the first NUL.
  auto const* nul = input.bytes ? static_cast<uint8_t const*>(std::memchr(input.bytes, 0, input.size)) : nullptr;
  uint64_t const length = nul ? static_cast<uint64_t>(nul - input.bytes) : input.size;
  auto result = std::make_shared<Data>();
  result->_bytes.resize(length / 4 * 3 + 3);
  int64_t const decoded = decodeBase64(input.bytes, length, result->ptr());
  if (decoded < 0) {
    return nullptr;
  }
  result->_bytes.resize(static_cast<uint64_t>(decoded));
  return result;
}

// ---- Hexadecimal ----

std::string Data::encodeAsHex() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  uint8_t const* const bytes = ptr();
  std::string text(size() * 2, '0');
  for (uint64_t i = 0; i < size(); ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return text;
}


std::shared_ptr<Data> Data::dataFromHex(String const& text) {
  // Hex digits are ASCII, so any byte of a multi-byte character already fails: reading the
  // UTF-8 bytes gives the same answer as reading code points.
  UTF8Bytes const input(text);
  if (input.size % 2 != 0) {
    return nullptr;
  }
  auto result = std::make_shared<Data>();
  result->_bytes.resize(input.size / 2);
  for (uint64_t i = 0; i < input.size; i += 2) {
    int const high = hexDigitValue(char(input.bytes[i]));
    int const low = hexDigitValue(char(input.bytes[i + 1]));
    if (high < 0 || low < 0) {
      return nullptr;
    }
    result->_bytes[i / 2] = static_cast<uint8_t>(high << 4 | low);
  }
  return result;
}

// ---- Digests ----

namespace {

// SHA-1 (FIPS 180-4) computed here rather than through OpenSSL: the image caches of the
// command-line tools key images by it, and linking the whole of libcrypto for that one digest
// cost each start of those tools the loading and relocation of the library.
Data dataSha1(uint8_t const* bytes, uint64_t size) {
  uint32_t state[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  auto const rotate = [](uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); };
  auto const block = [&](uint8_t const* chunk) {
    uint32_t words[80];
    for (int i = 0; i < 16; ++i) {
      words[i] = (uint32_t(chunk[4 * i]) << 24) | (uint32_t(chunk[4 * i + 1]) << 16) |
                 (uint32_t(chunk[4 * i + 2]) << 8) | uint32_t(chunk[4 * i + 3]);
    }
    for (int i = 16; i < 80; ++i) {
      words[i] = rotate(words[i - 3] ^ words[i - 8] ^ words[i - 14] ^ words[i - 16], 1);
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f = 0;
      uint32_t k = 0;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999u;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1u;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDCu;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6u;
      }
      uint32_t const next = rotate(a, 5) + f + e + k + words[i];
      e = d;
      d = c;
      c = rotate(b, 30);
      b = a;
      a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  };
  uint64_t whole = size / 64 * 64;
  for (uint64_t at = 0; at < whole; at += 64) {
    block(bytes + at);
  }
  // The rest, a 1 bit, zeros, and the length in bits: one block or two.
  uint8_t tail[128] = {};
  uint64_t const rest = size - whole;
  if (rest > 0) {
    std::memcpy(tail, bytes + whole, rest);
  }
  tail[rest] = 0x80;
  uint64_t const tailSize = rest < 56 ? 64 : 128;
  uint64_t const bits = size * 8;
  for (int i = 0; i < 8; ++i) {
    tail[tailSize - 1 - i] = uint8_t(bits >> (8 * i));
  }
  block(tail);
  if (tailSize == 128) {
    block(tail + 64);
  }
  uint8_t out[20];
  for (int i = 0; i < 5; ++i) {
    out[4 * i] = uint8_t(state[i] >> 24);
    out[4 * i + 1] = uint8_t(state[i] >> 16);
    out[4 * i + 2] = uint8_t(state[i] >> 8);
    out[4 * i + 3] = uint8_t(state[i]);
  }
  return Data(out, sizeof out);
}

} // namespace

Data Data::sha1() const { return dataSha1(size() == 0 ? nullptr : static_cast<uint8_t const*>(ptr()), size()); }
Data Data::sha256() const { return Data(SHA2Stream::of(SHA2Stream::Kind::SHA256, ptr(), size())); }
Data Data::sha512() const { return Data(SHA2Stream::of(SHA2Stream::Kind::SHA512, ptr(), size())); }

// ---- Binary form ----

std::shared_ptr<BaseError<>> Data::serialiseTo(Writer& writer) const {
  uint8_t count[8];
  putLittleEndian64(size(), count);
  if (!writer.writeData(count, sizeof count)) {
    return makeError("Data::serialiseTo: unable to write length");
  }
  if (size() != 0 && !writer.writeData(ptr(), size())) {
    return makeError("Data::serialiseTo: unable to write data");
  }
  return nullptr;
}

std::shared_ptr<BaseError<>> Data::initWithReader(Reader& reader) {
  uint8_t countBytes[8];
  if (!reader.readData(countBytes, sizeof countBytes)) {
    return makeError("Data::initWithReader: unable to read length");
  }
  uint64_t const count = getLittleEndian64(countBytes);
  clear();
  uint64_t have = 0;
  while (have < count) {
    uint64_t const chunk = std::min(count - have, std::max(kReadChunk, have));
    _bytes.resize(have + chunk);
    if (!reader.readData(_bytes.data() + have, chunk)) {
      return makeError("Data::initWithReader: unable to read data");
    }
    have += chunk;
  }
  return nullptr;
}

// ---- DataReader ----

bool DataReader::initWithData(std::shared_ptr<Data> data) {
  _data = std::move(data);
  _position = 0;
  return true;
}

bool DataReader::eof() { return !_data || _position >= _data->size(); }

uint8_t DataReader::readByte() {
  if (eof()) {
    return 0;
  }
  return (*_data)[_position++];
}

bool DataReader::readData(void* destination, uint64_t count) {
  if (count == 0) {
    return true;
  }
  if (eof() || _data->size() - _position < count) {
    return false;
  }
  std::memcpy(destination, _data->ptr() + _position, count);
  _position += count;
  return true;
}

// ---- DataWriter ----

bool DataWriter::initWithData(std::shared_ptr<Data> data) {
  _data = std::move(data);
  return _data != nullptr;
}

bool DataWriter::writeByte(uint8_t byte) {
  if (!_data) {
    return false;
  }
  _data->append(byte);
  return true;
}

bool DataWriter::writeData(void const* bytes, uint64_t count) {
  if (!_data) {
    return false;
  }
  _data->appendBytes(bytes, count);
  return true;
}

} // namespace hxc
