// hxc::Data, the library's byte buffer (compression, Base64 and hex text, digests, binary form),
// and hxc::DataReader and hxc::DataWriter, the byte streams over a shared Data.
//
// A Data owns its bytes and copies them when copied; it is normally passed as a shared pointer.
// A Data read whole from a file (readFile) keeps its bytes in a block of memory of their own
// until an edit changes its size; to everything else it is the same as any other Data. A Data
// mapped from a file (mapFile) reads the file's bytes where the system caches them, page by page
// as they are first read (or a span of them at once, readAheadResidentBytes), and can give back
// the pages it has read (releaseResidentBytesBefore).
// A DataReader or DataWriter shares ownership of its Data, so a reader and a writer over one
// Data see each other's changes. Not synchronised: one thread at a time per object; hand the
// shared pointer over to share across threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Range.h"
#include "common/core/Reader.h"
#include "common/core/Serialise.h"
#include "common/core/String.h"
#include "common/core/Writer.h"

namespace hxc {

// Binary form: the byte count as an unsigned 64-bit little-endian value, then the bytes.
class Data : public BinarySerialisable {
public:
  // Output cap of zlibInflate unless the caller gives one: larger than any file the system
  // stores compressed, small enough that a decompression bomb fails instead of exhausting memory.
  static constexpr uint64_t kDefaultInflateLimit = uint64_t(512) << 20;

  Data() = default;
  // A copy of count bytes; with a null pointer, count zero bytes.
  Data(void const* bytes, uint64_t count);
  // The vector's bytes, taken over without a copy (a text of megabytes encoded into a vector
  // becomes a Data without a second buffer of its size).
  explicit Data(std::vector<uint8_t>&& bytes) noexcept : _bytes(std::move(bytes)) {}
  // Every byte the reader yields until its end. This is not the binary form: no count is read.
  explicit Data(Reader& reader);
  Data(Data const& other);
  Data(Data&& other) noexcept;
  Data& operator=(Data const& other);
  Data& operator=(Data&& other) noexcept;
  ~Data() override = default;

  // The whole of a regular file, read in one go into memory of its own (for files of megabytes,
  // memory backed by large pages where the system offers them, so that reading a large file
  // costs a few page faults instead of one per 4 KiB). Null when the file cannot be opened, is
  // not a regular file, or cannot be read whole; the error text then goes to *problem if given.
  [[nodiscard]] static std::shared_ptr<Data> readFile(String const& path, std::string* problem = nullptr);
  // The whole of a regular file, mapped privately rather than read: no byte is copied until it
  // is read, and bytes written through ptr() stay this Data's own. For a file read once from
  // start to end by a short-lived process (a format at a tool's start): the file must not be cut
  // short while the Data lives (reading past its new end would stop the process). An empty file
  // is read as readFile reads it. Null as for readFile.
  [[nodiscard]] static std::shared_ptr<Data> mapFile(String const& path, std::string* problem = nullptr);

  // ---- Access and editing ----
  uint64_t size() const { return _block ? _blockSize : _bytes.size(); }
  uint8_t const* ptr() const { return _block ? _block.get() : _bytes.data(); }
  uint8_t* ptr() { return _block ? _block.get() : _bytes.data(); }
  // The index must lie below size (asserted in debug builds).
  uint8_t& operator[](uint64_t index);
  uint8_t const& operator[](uint64_t index) const;
  bool operator==(Data const& other) const;
  bool operator!=(Data const& other) const { return !(*this == other); }

  void clear() {
    _block.reset();
    _blockSize = 0;
    _mapped = false;
    _bytes.clear();
  }
  // For a mapped Data (mapFile) that was never written through ptr(): the pages wholly before
  // offset end stop counting towards the process's memory; reading them again reads the file
  // again. Does nothing for any other Data.
  void releaseResidentBytesBefore(uint64_t end) const;
  // For a mapped Data: the pages of bytes [begin, end) are read in now, in one request, rather
  // than a fault per few of them as they are read (a file read from start to end asks for the
  // span ahead of its reading, and gives back what is behind it). Only advice; does nothing for
  // any other Data.
  void readAheadResidentBytes(uint64_t begin, uint64_t end) const;
  void append(uint8_t byte) {
    _ownBytes();
    _bytes.push_back(byte);
  }
  void appendBytes(void const* bytes, uint64_t count);
  // Makes room for capacity bytes in all, so that appending up to there never moves the bytes;
  // nothing is written. From 4 MiB on the room is asked to be backed by large pages (advice
  // only), so that filling it costs a few page faults instead of one per 4 KiB.
  void reserve(uint64_t capacity);
  // Removes length bytes from start on. The span should lie within the data; a span reaching
  // past the end is cut at the end rather than touching memory outside the buffer.
  void eraseRange(uint64_t start, uint64_t length);
  // Removes the range's bytes, then inserts the replacement's bytes at the range's location.
  // Out-of-bounds ranges are clamped to the data, as in eraseRange.
  void replaceDataInRange(Range const& range, Data const& replacement);
  // The first offset at which the needle occurs; an empty needle is found at 0; otherwise
  // (0, false).
  std::pair<uint64_t, bool> findData(Data const& needle) const;
  // Creates or truncates the file and writes every byte; false when the file cannot be opened,
  // a write fails or the file cannot be closed.
  [[nodiscard]] bool writeToPath(String const& path) const;

  // ---- Compression (zlib stream format, RFC 1950); null on failure ----
  // An empty buffer gives an empty Data.
  [[nodiscard]] std::shared_ptr<Data> zlibDeflate() const;
  // An empty buffer gives an empty Data. Corrupt or truncated streams give null, and so does a
  // stream whose output would exceed outputLimit bytes.
  [[nodiscard]] std::shared_ptr<Data> zlibInflate(uint64_t outputLimit = kDefaultInflateLimit) const;

  // ---- Text forms ----
  // RFC 4648 Base64, standard alphabet, "=" padding, no line breaks.
  String encodeAsBase64() const;
  // Lenient decoding: skips tab, LF, FF, CR, space and any "=" that does not follow the first
  // digit of a group; null on any other byte outside the alphabet.
  [[nodiscard]] static std::shared_ptr<Data> dataFromBase64(String const& text);
  // Two upper-case hexadecimal digits per byte, high nibble first.
  std::string encodeAsHex() const;
  // Pairs of hexadecimal digits in either case; null on any other character or an odd count.
  [[nodiscard]] static std::shared_ptr<Data> dataFromHex(String const& text);

  // ---- Digests (FIPS 180-4) of all bytes ----
  Data sha1() const;   // 20 bytes
  Data sha256() const; // 32 bytes
  Data sha512() const; // 64 bytes

  // ---- Binary form ----
  [[nodiscard]] std::shared_ptr<BaseError<>> serialiseTo(Writer& writer) const override;
  // The count comes from untrusted bytes, so the buffer grows as bytes actually arrive instead
  // of being sized from the count up front.
  [[nodiscard]] std::shared_ptr<BaseError<>> initWithReader(Reader& reader) override;

private:
  // Moves the bytes of a block into _bytes, ahead of an edit that changes the size.
  void _ownBytes();

  std::vector<uint8_t> _bytes;
  // When set, the bytes are the block's first _blockSize bytes and _bytes is empty.
  std::shared_ptr<uint8_t> _block;
  uint64_t _blockSize = 0;
  // Whether the block is a private mapping of a file (mapFile).
  bool _mapped = false;
};

// Reads a shared Data from position 0 on. Filler of readByte at the end: 0.
class DataReader : public Reader {
public:
  // Takes the data (null reads as empty) and starts at its first byte. Always true.
  bool initWithData(std::shared_ptr<Data> data);

  [[nodiscard]] bool eof() override;
  uint8_t readByte() override;
  // Copies count bytes when that many remain; otherwise false with nothing copied or consumed.
  [[nodiscard]] bool readData(void* destination, uint64_t count) override;

private:
  std::shared_ptr<Data> _data;
  uint64_t _position = 0;
};

// Appends to a shared Data.
class DataWriter : public Writer {
public:
  // Takes the data; false for a null pointer, after which every write fails.
  bool initWithData(std::shared_ptr<Data> data);

  [[nodiscard]] bool writeByte(uint8_t byte) override;
  [[nodiscard]] bool writeData(void const* bytes, uint64_t count) override;

private:
  std::shared_ptr<Data> _data;
};

} // namespace hxc
