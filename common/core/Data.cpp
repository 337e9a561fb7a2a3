// hxc::Data (editing, zlib, Base64, hex, digests, binary form), hxc::DataReader, hxc::DataWriter.
#include "common/core/Data.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <climits>
#include <cstdio>
#include <cstring>

#include <openssl/evp.h>
#include <zlib.h>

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

uint8_t& Data::operator[](uint64_t index) {
  assert(index < _bytes.size());
  return _bytes[index];
}

uint8_t const& Data::operator[](uint64_t index) const {
  assert(index < _bytes.size());
  return _bytes[index];
}

void Data::appendBytes(void const* bytes, uint64_t count) {
  if (count == 0) {
    return;
  }
  auto const* first = static_cast<uint8_t const*>(bytes);
  if (first >= _bytes.data() && first < _bytes.data() + _bytes.size()) {
    // Appending from this very buffer: growth could move the bytes being read.
    std::vector<uint8_t> const copy(first, first + count);
    _bytes.insert(_bytes.end(), copy.begin(), copy.end());
    return;
  }
  _bytes.insert(_bytes.end(), first, first + count);
}

void Data::eraseRange(uint64_t start, uint64_t length) {
  if (length == 0 || start >= _bytes.size()) {
    return;
  }
  uint64_t const erased = std::min<uint64_t>(length, _bytes.size() - start);
  _bytes.erase(_bytes.begin() + start, _bytes.begin() + start + erased);
}

void Data::replaceDataInRange(Range const& range, Data const& replacement) {
  uint64_t const location = std::min<uint64_t>(range.location < 0 ? 0 : range.location, _bytes.size());
  eraseRange(location, range.length);
  // Copy first: the replacement may be this very Data.
  std::vector<uint8_t> const inserted = replacement._bytes;
  _bytes.insert(_bytes.begin() + location, inserted.begin(), inserted.end());
}

std::pair<uint64_t, bool> Data::findData(Data const& needle) const {
  if (needle._bytes.size() > _bytes.size()) {
    return {0, false};
  }
  auto const found = std::search(_bytes.begin(), _bytes.end(), needle._bytes.begin(), needle._bytes.end());
  if (found == _bytes.end() && !needle._bytes.empty()) {
    return {0, false};
  }
  return {static_cast<uint64_t>(found - _bytes.begin()), true};
}

bool Data::writeToPath(String const& path) const {
  std::FILE* file = std::fopen(path.getStdString().c_str(), "wb");
  if (!file) {
    return false;
  }
  bool const written = _bytes.empty() || std::fwrite(_bytes.data(), 1, _bytes.size(), file) == _bytes.size();
  bool const closed = std::fclose(file) == 0;
  return written && closed;
}

// ---- Compression ----

std::shared_ptr<Data> Data::zlibDeflate() const {
  auto result = std::make_shared<Data>();
  if (_bytes.empty()) {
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
    uint64_t const remaining = _bytes.size() - position;
    last = remaining <= kDeflatePiece;
    uint64_t const piece = last ? remaining : kDeflatePiece;
    stream.next_in = const_cast<Bytef*>(_bytes.data() + position);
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
  if (_bytes.empty()) {
    return result;
  }
  uint64_t const n = _bytes.size();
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
      stream.next_in = const_cast<Bytef*>(_bytes.data() + consumed);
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
  uint64_t const n = _bytes.size();
  if (n == 0) {
    return String();
  }
  std::string text((n + 2) / 3 * 4, '=');
  uint8_t const* in = _bytes.data();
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
  std::string text(_bytes.size() * 2, '0');
  for (uint64_t i = 0; i < _bytes.size(); ++i) {
    text[2 * i] = kDigits[_bytes[i] >> 4];
    text[2 * i + 1] = kDigits[_bytes[i] & 15];
  }
  return text;
}

namespace {

int hexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

} // namespace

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
    int const high = hexValue(input.bytes[i]);
    int const low = hexValue(input.bytes[i + 1]);
    if (high < 0 || low < 0) {
      return nullptr;
    }
    result->_bytes[i / 2] = static_cast<uint8_t>(high << 4 | low);
  }
  return result;
}

// ---- Digests ----

namespace {

// Sizes go to OpenSSL as size_t: buffers of any size are hashed whole. An internal failure of
// the digest library gives an empty Data, which no caller can take for a digest.
Data digest(std::vector<uint8_t> const& bytes, EVP_MD const* kind) {
  static uint8_t const kNothing = 0;
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  void const* in = bytes.empty() ? &kNothing : bytes.data();
  if (EVP_Digest(in, bytes.size(), out, &length, kind, nullptr) != 1) {
    return Data();
  }
  return Data(out, length);
}

} // namespace

Data Data::sha1() const { return digest(_bytes, EVP_sha1()); }
Data Data::sha256() const { return digest(_bytes, EVP_sha256()); }
Data Data::sha512() const { return digest(_bytes, EVP_sha512()); }

// ---- Binary form ----

std::shared_ptr<BaseError<>> Data::serialiseTo(Writer& writer) const {
  uint8_t count[8];
  putLittleEndian64(_bytes.size(), count);
  if (!writer.writeData(count, sizeof count)) {
    return makeError("Data::serialiseTo: unable to write length");
  }
  if (!_bytes.empty() && !writer.writeData(_bytes.data(), _bytes.size())) {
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
  _bytes.clear();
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
