// hxt::WrittenFileStream: the stream behind a write-layer file opened through the proxy, for
// reading from a position or for appending. A reader sees the bytes appended after it was
// opened; bytes the file holds on the disk are read ahead a block at a time, so that reading a
// large file back line by line costs a system call per block, not per byte (the bytes of a
// write-layer file never change once written, so what was read ahead stays true).
//
// Ownership: holds a share of the file's bytes. A stream tells the bytes that it is done with them
// (WrittenBytes::settle) when it goes, that is when its file is closed: the writer's stream above
// all, and also a writer's stream found again from a snapshot, which the proxy opens as any other.
// Threads: not synchronised; the proxy uses it under its mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tex/files/ProxyFile.h"

namespace hxt {

class WrittenBytes;

class WrittenFileStream final : public ProxyCallbackFileProvider {
public:
  // Reads from the position (clamped to the bytes' size).
  WrittenFileStream(std::shared_ptr<WrittenBytes> bytes, uint64_t position);
  ~WrittenFileStream();
  WrittenFileStream(WrittenFileStream const&) = delete;
  WrittenFileStream& operator=(WrittenFileStream const&) = delete;

  [[nodiscard]] bool eof() override;
  // All length bytes, or none read (false) when fewer remain.
  [[nodiscard]] bool readData(void* buffer, uint64_t length) override;
  // Appends at the end whatever the position; always true.
  [[nodiscard]] bool writeData(void const* buffer, uint64_t length) override;
  [[nodiscard]] uint64_t currentPosition() override { return _position; }
  uint64_t readLine(uint8_t* buffer, uint64_t capacity) override;
  [[nodiscard]] std::shared_ptr<hxc::Data> readRest() override;

  [[nodiscard]] std::shared_ptr<WrittenBytes> const& bytes() const { return _bytes; }

private:
  // Makes the read-ahead block hold the byte at the position; false at the end (or when the
  // disk does not give it back).
  bool _fill();

  std::shared_ptr<WrittenBytes> _bytes;
  uint64_t _position = 0;
  std::vector<uint8_t> _ahead; // bytes read ahead from _aheadStart on
  uint64_t _aheadStart = 0;
};

} // namespace hxt
