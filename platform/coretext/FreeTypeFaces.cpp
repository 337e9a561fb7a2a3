// hxt::coretext::freetype: the shared FreeType library and the shelf of faces just read.
#include "platform/coretext/FreeTypeFaces.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <deque>
#include <limits>
#include <mutex>

namespace hxt::coretext::freetype {

namespace {

// Enough for the fonts of a page being set up one after the other; a face not taken by then is
// closed.
constexpr std::size_t kShelfSize = 8;

struct ShelfEntry {
  ShelvedFace shelved;
  uint32_t faceIndex = 0;
};

struct Library {
  std::mutex mutex;
  FT_Library library = nullptr;
  std::deque<ShelfEntry> shelf;
};

Library& library() {
  // Never destroyed: faces may be closed by threads that outlive static destruction.
  static Library* const shared = [] {
    auto* created = new Library;
    if (FT_Init_FreeType(&created->library) != 0) {
      created->library = nullptr;
    }
    return created;
  }();
  return *shared;
}

bool sameBytes(hxc::Data const& a, hxc::Data const& b) {
  return &a == &b || (a.size() == b.size() && std::memcmp(a.ptr(), b.ptr(), a.size()) == 0);
}

} // namespace

Face openFace(hxc::Data const& bytes, uint32_t faceIndex) {
  Library& shared = library();
  std::lock_guard lock(shared.mutex);
  if (shared.library == nullptr || bytes.size() == 0 ||
      bytes.size() > static_cast<uint64_t>(std::numeric_limits<FT_Long>::max())) {
    return nullptr;
  }
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(shared.library, bytes.ptr(), static_cast<FT_Long>(bytes.size()),
                         static_cast<FT_Long>(faceIndex), &face) != 0) {
    return nullptr;
  }
  return face;
}

void closeFace(Face face) {
  if (face == nullptr) {
    return;
  }
  Library& shared = library();
  std::lock_guard lock(shared.mutex);
  FT_Done_Face(face);
}

void shelveFace(ShelvedFace shelved, uint32_t faceIndex) {
  if (shelved.face == nullptr) {
    return;
  }
  if (!shelved.bytes) {
    closeFace(shelved.face);
    return;
  }
  Library& shared = library();
  std::lock_guard lock(shared.mutex);
  if (shared.shelf.size() >= kShelfSize) {
    FT_Done_Face(shared.shelf.front().shelved.face);
    shared.shelf.pop_front();
  }
  shared.shelf.push_back({std::move(shelved), faceIndex});
}

ShelvedFace takeShelvedFace(std::shared_ptr<hxc::Data const> const& bytes, uint32_t faceIndex) {
  if (!bytes) {
    return {};
  }
  Library& shared = library();
  std::lock_guard lock(shared.mutex);
  // The newest first: the font just read is the one asked for next.
  for (auto entry = shared.shelf.rbegin(); entry != shared.shelf.rend(); ++entry) {
    if (entry->faceIndex == faceIndex && sameBytes(*entry->shelved.bytes, *bytes)) {
      ShelvedFace taken = std::move(entry->shelved);
      shared.shelf.erase(std::next(entry).base());
      return taken;
    }
  }
  return {};
}

} // namespace hxt::coretext::freetype
