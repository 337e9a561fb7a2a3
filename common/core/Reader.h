// hxc::Reader, the forward-only byte source, and its readers over raw bytes, C streams and files.
//
// Ownership: a BytesReader or CStreamReader owns nothing (the bytes or the stream must outlive
// it); a FileReader owns the file it opened and closes it when destroyed. Not synchronised:
// a reader is used by one thread at a time. Readers never seek or rewind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "common/core/BaseError.h"

namespace hxc {

class String;

// A byte source. Reading past the end is never an error of the reader itself: eof tells it,
// readData returns false and readByte returns the implementation's filler value.
class Reader {
public:
  virtual ~Reader() = default;

  // True when no byte is left.
  [[nodiscard]] virtual bool eof() = 0;
  // The next byte; at the end, the implementation's filler value, and the reader does not move.
  virtual uint8_t readByte() = 0;
  // Fills destination with the next count bytes. False when the reader ends first; the bytes
  // read until then are consumed and stay in destination. A count of 0 succeeds.
  [[nodiscard]] virtual bool readData(void* destination, uint64_t count);
};

// Reads a caller-owned byte array. Filler at the end: 0xFF.
class BytesReader : public Reader {
public:
  // The bytes must outlive the reader. Cannot fail: the result is always null and exists only
  // so that the reader follows the library's two-phase creation.
  std::shared_ptr<BaseError<>> safeInit(void const* bytes, uint64_t count);

  [[nodiscard]] bool eof() override;
  uint8_t readByte() override;
  // Same contract as the base; a block copy instead of a byte loop.
  [[nodiscard]] bool readData(void* destination, uint64_t count) override;

private:
  uint8_t const* _next = nullptr;
  uint64_t _left = 0;
};

// Reads a caller-owned standard I/O stream with one character of look-ahead, so that eof is
// known before a read. Filler at the end: 0.
class CStreamReader : public Reader {
public:
  // Without a stream the reader is at its end.
  CStreamReader() = default;
  explicit CStreamReader(std::FILE* stream);

  // Takes the stream (null means none) and reads its first character ahead.
  void initWithStream(std::FILE* stream);

  [[nodiscard]] bool eof() override;
  uint8_t readByte() override;
  // Same contract as the base; reads the stream in blocks.
  [[nodiscard]] bool readData(void* destination, uint64_t count) override;

private:
  std::FILE* _stream = nullptr;
  int _lookAhead = EOF; // the next byte already taken from the stream, or EOF at the end
};

// Reads a file it opens and owns. Before a successful initWithPath it is at its end. Filler: 0.
class FileReader : public Reader {
public:
  FileReader() = default;
  ~FileReader() override;
  FileReader(FileReader const&) = delete;
  FileReader& operator=(FileReader const&) = delete;

  // Opens the file for binary reading (closing any file opened before) and reads the first
  // byte ahead. False when the file cannot be opened; the reader is then at its end.
  [[nodiscard]] bool initWithPath(String const& path);

  [[nodiscard]] bool eof() override;
  uint8_t readByte() override;
  [[nodiscard]] bool readData(void* destination, uint64_t count) override;

private:
  void _close();

  CStreamReader _stream;
  std::FILE* _file = nullptr; // owned; null until opened
};

} // namespace hxc
