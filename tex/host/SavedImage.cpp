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
  uint64_t lanes[4] = {kPrime1, kPrime2, kPrime1 ^ kPrime2, count};
  uint64_t offset = 0;
  for (; offset + 32 <= count; offset += 32) {
    for (int lane = 0; lane < 4; ++lane) {
      uint64_t word;
      std::memcpy(&word, bytes + offset + 8 * lane, 8);
      lanes[lane] = (lanes[lane] ^ word) * kPrime1;
      lanes[lane] ^= lanes[lane] >> 29;
    }
  }
  uint64_t hash = count * kPrime2;
  for (uint64_t lane : lanes) {
    hash = (hash ^ lane) * kPrime2;
    hash ^= hash >> 31;
  }
  for (; offset < count; ++offset) {
    hash = (hash ^ bytes[offset]) * kPrime1;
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

void SavedImageWriter::addChunk(uint8_t const* bytes, uint64_t count) {
  _image._chunks.push_back(internChunk(bytes, count));
  _image._size += count;
}

void SavedImageWriter::closeGathered() {
  if (!_gathered.empty()) {
    addChunk(_gathered.data(), _gathered.size());
    _gathered.clear();
  }
}

void SavedImageWriter::finish() { closeGathered(); }

bool SavedImageWriter::writeByte(uint8_t byte) {
  try {
    if (_gathered.capacity() == 0) {
      _gathered.reserve(SavedImage::kChunkBytes);
    }
    _gathered.push_back(byte);
    if (_gathered.size() == SavedImage::kChunkBytes) {
      closeGathered();
    }
  } catch (std::bad_alloc const&) {
    return false;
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
    if (_gathered.capacity() == 0) {
      _gathered.reserve(SavedImage::kChunkBytes);
    }
    while (count > 0) {
      uint64_t const room = SavedImage::kChunkBytes - _gathered.size();
      uint64_t const taken = std::min(room, count);
      _gathered.insert(_gathered.end(), next, next + taken);
      next += taken;
      count -= taken;
      if (_gathered.size() == SavedImage::kChunkBytes) {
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
  while (_chunk < chunks.size() && _offset >= chunks[_chunk]->bytes.size()) {
    ++_chunk;
    _offset = 0;
  }
  return _chunk < chunks.size();
}

bool SavedImageReader::eof() { return !settle(); }

uint8_t SavedImageReader::readByte() {
  if (!settle()) {
    return 0;
  }
  return _image._chunks[_chunk]->bytes[_offset++];
}

bool SavedImageReader::readData(void* destination, uint64_t count) {
  auto* out = static_cast<uint8_t*>(destination);
  while (count > 0) {
    if (!settle()) {
      return false;
    }
    std::vector<uint8_t> const& bytes = _image._chunks[_chunk]->bytes;
    uint64_t const taken = std::min<uint64_t>(count, bytes.size() - _offset);
    std::memcpy(out, bytes.data() + _offset, taken);
    out += taken;
    _offset += taken;
    count -= taken;
  }
  return true;
}

} // namespace hxt
