// hxc::Writer, the byte sink, and hxc::FileWriter, the sink into a file it owns.
//
// Ownership: a FileWriter owns its file from a successful init until close or destruction.
// Not synchronised: a writer is used by one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "common/core/BaseError.h"

namespace hxc {

class String;

// A byte sink.
class Writer {
public:
  virtual ~Writer() = default;

  // False when the byte cannot be written.
  [[nodiscard]] virtual bool writeByte(uint8_t byte) = 0;
  // Writes count bytes; false at the first byte refused (the bytes before it stay written).
  // A count of 0 succeeds.
  [[nodiscard]] virtual bool writeData(void const* bytes, uint64_t count);
};

// Writes a file through a buffered standard I/O stream. Writes before init or after close fail.
class FileWriter : public Writer {
public:
  FileWriter() = default;
  ~FileWriter() override;
  FileWriter(FileWriter const&) = delete;
  FileWriter& operator=(FileWriter const&) = delete;

  // Creates or truncates the file for reading and writing (closing any file opened before).
  // On failure: "Fopen failed for path: " followed by the path.
  [[nodiscard]] std::shared_ptr<BaseError<>> init(String const& path);
  // Flushes and closes the file; a second call does nothing and returns true. False when the
  // buffered bytes could not be flushed or the file could not be closed, so that a write that
  // only fails at the flush is not taken for success.
  [[nodiscard]] bool close();

  [[nodiscard]] bool writeByte(uint8_t byte) override;
  [[nodiscard]] bool writeData(void const* bytes, uint64_t count) override;

private:
  std::FILE* _file = nullptr; // owned; null before init and after close
};

} // namespace hxc
