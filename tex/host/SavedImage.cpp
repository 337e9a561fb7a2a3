// hxt::SavedImage: the process-wide table of interned chunks, the chunking writer and the reader.
#include "tex/host/SavedImage.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace hxt {
namespace {

// A quick hash of a chunk's bytes: four independent multiply-mix lanes over 64-bit words, so
// that hashing runs near memory speed. Collisions only cost a comparison: every hit is checked
// byte for byte before a chunk is shared.
uint64_t chunkHash(uint8_t const* bytes, uint64_t count) {
  constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
  constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
  // Plain locals and built-in loads: the loop stays in registers even in unoptimised builds.
  uint64_t lane0 = kPrime1;
  uint64_t lane1 = kPrime2;
  uint64_t lane2 = kPrime1 ^ kPrime2;
  uint64_t lane3 = count;
  uint8_t const* next = bytes;
  uint8_t const* const end = bytes + (count & ~uint64_t{31});
  for (; next != end; next += 32) {
    uint64_t w0;
    uint64_t w1;
    uint64_t w2;
    uint64_t w3;
    __builtin_memcpy(&w0, next, 8);
    __builtin_memcpy(&w1, next + 8, 8);
    __builtin_memcpy(&w2, next + 16, 8);
    __builtin_memcpy(&w3, next + 24, 8);
    lane0 = (lane0 ^ w0) * kPrime1;
    lane1 = (lane1 ^ w1) * kPrime1;
    lane2 = (lane2 ^ w2) * kPrime1;
    lane3 = (lane3 ^ w3) * kPrime1;
    lane0 ^= lane0 >> 29;
    lane1 ^= lane1 >> 29;
    lane2 ^= lane2 >> 29;
    lane3 ^= lane3 >> 29;
  }
  uint64_t hash = count * kPrime2;
  for (uint64_t lane : {lane0, lane1, lane2, lane3}) {
    hash = (hash ^ lane) * kPrime2;
    hash ^= hash >> 31;
  }
  for (; next != bytes + count; ++next) {
    hash = (hash ^ *next) * kPrime1;
  }
  return hash ^ (hash >> 33);
}

struct ChunkTable {
  std::mutex mutex;
  std::unordered_multimap<uint64_t, std::weak_ptr<SavedImage::Chunk const>> chunks;
};

// Never destroyed, so that an image dropped during static destruction finds its table.
ChunkTable& chunkTable() {
  static ChunkTable* const table = new ChunkTable();
  return *table;
}

// Takes the chunk's entry out of the table, then frees it. An entry is only erased once its
// chunk has expired: a chunk with the same bytes made meanwhile has an entry of its own.
void releaseChunk(SavedImage::Chunk const* chunk) {
  {
    ChunkTable& table = chunkTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto [first, last] = table.chunks.equal_range(chunk->hash);
    for (auto entry = first; entry != last;) {
      entry = entry->second.expired() ? table.chunks.erase(entry) : std::next(entry);
    }
  }
  delete chunk;
}

// The interned chunk holding these bytes: one already alive with the same bytes, else a new one.
std::shared_ptr<SavedImage::Chunk const> internChunk(uint8_t const* bytes, uint64_t count) {
  uint64_t const hash = chunkHash(bytes, count);
  ChunkTable& table = chunkTable();
  // Declared before the lock: a chunk whose other holders let go while it is examined here is
  // released (which takes the lock) only after the lock is given back.
  std::vector<std::shared_ptr<SavedImage::Chunk const>> examined;
  std::lock_guard<std::mutex> lock(table.mutex);
  auto [first, last] = table.chunks.equal_range(hash);
  for (auto entry = first; entry != last; ++entry) {
    std::shared_ptr<SavedImage::Chunk const> found = entry->second.lock();
    if (!found) {
      continue;
    }
    examined.push_back(std::move(found));
    SavedImage::Chunk const& chunk = *examined.back();
    if (chunk.bytes.size() == count && std::memcmp(chunk.bytes.data(), bytes, count) == 0) {
      return examined.back();
    }
  }
  auto* chunk = new SavedImage::Chunk();
  chunk->hash = hash;
  chunk->bytes.assign(bytes, bytes + count);
  std::shared_ptr<SavedImage::Chunk const> made(chunk, releaseChunk);
  table.chunks.emplace(hash, made);
  return made;
}

} // namespace

uint64_t SavedImage::heldBytes(std::vector<SavedImage const*> const& images) {
  std::unordered_set<Chunk const*> seen;
  uint64_t bytes = 0;
  for (SavedImage const* image : images) {
    if (!image) {
      continue;
    }
    for (auto const& chunk : image->_chunks) {
      if (seen.insert(chunk.get()).second) {
        bytes += chunk->bytes.size();
      }
    }
  }
  return bytes;
}

uint64_t SavedImage::liveChunkCount() {
  ChunkTable& table = chunkTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.chunks.size();
}

// ---- SavedImageWriter ----

SavedImageWriter::SavedImageWriter(SavedImage& image)
    : _image(image), _gathered(new uint8_t[SavedImage::kChunkBytes]) {}

void SavedImageWriter::addChunk(uint8_t const* bytes, uint64_t count) {
  _image._chunks.push_back(internChunk(bytes, count));
  _image._size += count;
}

void SavedImageWriter::closeGathered() {
  if (_used > 0) {
    addChunk(_gathered.get(), _used);
    _used = 0;
  }
}

void SavedImageWriter::finish() { closeGathered(); }

bool SavedImageWriter::writeByte(uint8_t byte) {
  _gathered[_used++] = byte;
  if (_used == SavedImage::kChunkBytes) {
    try {
      closeGathered();
    } catch (std::bad_alloc const&) {
      return false;
    }
  }
  return true;
}

bool SavedImageWriter::writeData(void const* bytes, uint64_t count) {
  auto const* next = static_cast<uint8_t const*>(bytes);
  try {
    if (count >= SavedImage::kLargeWriteBytes) {
      closeGathered();
      for (uint64_t offset = 0; offset < count; offset += SavedImage::kChunkBytes) {
        addChunk(next + offset, std::min(SavedImage::kChunkBytes, count - offset));
      }
      return true;
    }
    while (count > 0) {
      uint64_t const taken = std::min(SavedImage::kChunkBytes - _used, count);
      std::memcpy(_gathered.get() + _used, next, taken);
      _used += taken;
      next += taken;
      count -= taken;
      if (_used == SavedImage::kChunkBytes) {
        closeGathered();
      }
    }
  } catch (std::bad_alloc const&) {
    return false;
  }
  return true;
}

// ---- SavedImageReader ----

bool SavedImageReader::settle() {
  auto const& chunks = _image._chunks;
  while (_offset >= _count) {
    if (_bytes) {
      ++_chunk;
    }
    if (_chunk >= chunks.size()) {
      _bytes = nullptr;
      _count = 0;
      _chunk = chunks.size();
      return false;
    }
    _bytes = chunks[_chunk]->bytes.data();
    _count = chunks[_chunk]->bytes.size();
    _offset = 0;
  }
  return true;
}

bool SavedImageReader::eof() { return _offset >= _count && !settle(); }

uint8_t SavedImageReader::readByte() {
  if (_offset < _count || settle()) {
    return _bytes[_offset++];
  }
  return 0;
}

bool SavedImageReader::readData(void* destination, uint64_t count) {
  return readAvailable(destination, count) == count;
}

uint64_t SavedImageReader::readAvailable(void* destination, uint64_t count) {
  auto* out = static_cast<uint8_t*>(destination);
  uint64_t read = 0;
  while (read < count) {
    if (_offset >= _count && !settle()) {
      break;
    }
    uint64_t const taken = std::min(count - read, _count - _offset);
    std::memcpy(out + read, _bytes + _offset, taken);
    _offset += taken;
    read += taken;
  }
  return read;
}

} // namespace hxt
