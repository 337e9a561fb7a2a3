// hxt::SavedImage: an engine image kept as a list of shared, immutable chunks, so that the
// saved states of one document (which differ in a small part of their tens of megabytes) hold
// the bytes they have in common once; with its writer and reader.
//
// Ownership: an image holds its chunks by shared pointer; a chunk lives while any image holds
// it. Chunks are interned in a process-wide table keyed by a hash of their bytes (a hit is
// confirmed byte for byte, so sharing never changes what an image reads back); a chunk leaves
// the table when its last image lets go. The table has its own mutex: images may be written,
// read and dropped on any thread. One image is written by one thread, and read by any number of
// threads once written.
//
// Layout: small writes are gathered into chunks of up to kChunkBytes; a large write (a page of
// main memory, a table) first closes the gathered chunk and is then cut into chunks counted from
// its own start. Arrays therefore fall on the same chunks from one image to the next even when
// something written before them changed size, which is what lets neighbouring images share them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/Reader.h"
#include "common/core/Writer.h"

namespace hxt {

class SavedImage {
public:
  static constexpr uint64_t kChunkBytes = 32 * 1024;
  // A write of at least this many bytes is cut into chunks of its own.
  static constexpr uint64_t kLargeWriteBytes = 4 * 1024;

  struct Chunk {
    uint64_t hash = 0;
    std::vector<uint8_t> bytes;
  };

  // Bytes the image reads back.
  [[nodiscard]] uint64_t size() const { return _size; }
  [[nodiscard]] bool empty() const { return _chunks.empty(); }
  [[nodiscard]] std::vector<std::shared_ptr<Chunk const>> const& chunks() const { return _chunks; }
  void clear() {
    _chunks.clear();
    _size = 0;
  }

  // The bytes the chunks of these images hold, each chunk counted once however many images
  // (or places in one image) share it.
  [[nodiscard]] static uint64_t heldBytes(std::vector<SavedImage const*> const& images);
  // Chunks alive in the process and their bytes (for tests and benchmarks).
  [[nodiscard]] static uint64_t liveChunkCount();

private:
  friend class SavedImageWriter;
  friend class SavedImageReader;
  std::vector<std::shared_ptr<Chunk const>> _chunks;
  uint64_t _size = 0;
};

// Appends to an image (which should start empty). finish() must be called once at the end: it
// closes the last gathered chunk. Writes fail only when memory runs out.
class SavedImageWriter : public hxc::Writer {
public:
  explicit SavedImageWriter(SavedImage& image);
  ~SavedImageWriter() override = default;
  SavedImageWriter(SavedImageWriter const&) = delete;
  SavedImageWriter& operator=(SavedImageWriter const&) = delete;

  [[nodiscard]] bool writeByte(uint8_t byte) override;
  [[nodiscard]] bool writeData(void const* bytes, uint64_t count) override;
  void finish();

private:
  void closeGathered();
  void addChunk(uint8_t const* bytes, uint64_t count);

  SavedImage& _image;
  // The chunk being gathered: kChunkBytes, _used of them written.
  std::unique_ptr<uint8_t[]> _gathered;
  uint64_t _used = 0;
};

// Reads an image from its start. Filler of readByte at the end: 0. The image must outlive the
// reader and not change while it reads.
class SavedImageReader : public hxc::Reader {
public:
  explicit SavedImageReader(SavedImage const& image) : _image(image) {}

  [[nodiscard]] bool eof() override;
  uint8_t readByte() override;
  [[nodiscard]] bool readData(void* destination, uint64_t count) override;
  // Reads up to count bytes and answers how many it read: fewer only at the end of the image.
  [[nodiscard]] uint64_t readAvailable(void* destination, uint64_t count);

private:
  // Moves past exhausted chunks; false at the end of the image.
  bool settle();

  SavedImage const& _image;
  size_t _chunk = 0;
  uint64_t _offset = 0;
  // The bytes of the current chunk (null before the first settle) and their count.
  uint8_t const* _bytes = nullptr;
  uint64_t _count = 0;
};

} // namespace hxt
