// hxt::coretext::freetype: the shared FreeType library and the cache of parsed faces.
#include "platform/coretext/FreeTypeFaces.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace hxt::coretext::freetype {

namespace {

// The faces asked for last, kept alive by the cache: the fonts of a document (a paper uses a
// dozen or two), so that the next run of a live session finds them parsed; but not more bytes of
// font files than this besides the newest face (one CJK font file alone may take 20 MB).
constexpr std::size_t kKeptFaces = 32;
constexpr uint64_t kKeptBytes = uint64_t(64) << 20;

struct Library {
  std::mutex mutex;
  FT_Library library = nullptr;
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

// A face being parsed, outside the cache's mutex: a second reader of equal bytes waits for it
// instead of parsing them again, and readers of other fonts do not wait at all.
struct Parse {
  std::shared_ptr<hxc::Data const> bytes;
  uint32_t faceIndex;
  bool done = false;
  std::shared_ptr<SharedFace> face; // once done; null when FreeType could not read the bytes
};

struct Cache {
  std::mutex mutex;
  std::condition_variable parseDone; // with the mutex: some parse is done
  // By the bytes' size and the face index; equal bytes are then found by comparing them.
  std::map<std::pair<uint64_t, uint32_t>, std::vector<std::weak_ptr<SharedFace>>> faces;
  std::vector<std::shared_ptr<Parse>> parsing;
  std::deque<std::shared_ptr<SharedFace>> kept; // the newest last
  uint64_t keptBytes = 0;                         // the sizes of their font files
  uint64_t parsed = 0;
};

Cache& cache() {
  static Cache* const shared = new Cache; // never destroyed, as the library
  return *shared;
}

bool sameBytes(hxc::Data const& a, hxc::Data const& b) {
  return &a == &b || (a.size() == b.size() && std::memcmp(a.ptr(), b.ptr(), a.size()) == 0);
}

// Moves the face to the newest end of the kept list (under the cache mutex).
void keep(Cache& shared, std::shared_ptr<SharedFace> const& face) {
  auto const found = std::find(shared.kept.begin(), shared.kept.end(), face);
  if (found != shared.kept.end()) {
    shared.kept.erase(found);
  } else {
    shared.keptBytes += face->bytes()->size();
  }
  shared.kept.push_back(face);
  while (shared.kept.size() > kKeptFaces || (shared.kept.size() > 1 && shared.keptBytes > kKeptBytes)) {
    shared.keptBytes -= shared.kept.front()->bytes()->size();
    shared.kept.pop_front();
  }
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

// ---- FaceLock ----

FaceLock::FaceLock(SharedFace const& shared)
    : _lock(shared._mutex), _face(shared._face), _charmap(shared._openedCharmap) {}

FaceLock::~FaceLock() {
  if (_face->charmap != _charmap) {
    FT_Set_Charmap(_face, _charmap);
  }
}

// ---- SharedFace ----

struct SharedFace::Token {};

SharedFace::SharedFace(Token const&, Face face, std::shared_ptr<hxc::Data const> bytes, uint32_t faceIndex)
    : _face(face), _openedCharmap(face->charmap), _bytes(std::move(bytes)), _faceIndex(faceIndex) {
  _glyphCount = face->num_glyphs > 0 ? uint32_t(face->num_glyphs) : 0;
  _unitsPerEm = face->units_per_EM;
  char const* name = FT_Get_Postscript_Name(face);
  _postScriptName = name != nullptr ? name : "";
  char const* format = FT_Get_Font_Format(face);
  _format = format != nullptr ? format : "";
  _sfnt = FT_IS_SFNT(face);
}

SharedFace::~SharedFace() { closeFace(_face); }

std::shared_ptr<SharedFace> SharedFace::of(std::shared_ptr<hxc::Data const> const& bytes, uint32_t faceIndex) {
  if (!bytes || bytes->size() == 0) {
    return nullptr;
  }
  Cache& shared = cache();
  std::pair<uint64_t, uint32_t> const key{bytes->size(), faceIndex};
  std::unique_lock lock(shared.mutex);
  std::vector<std::weak_ptr<SharedFace>>& entries = shared.faces[key];
  std::erase_if(entries, [](std::weak_ptr<SharedFace> const& entry) { return entry.expired(); });
  // The same bytes object first: comparing the bytes is then not needed.
  std::shared_ptr<SharedFace> found;
  for (std::weak_ptr<SharedFace> const& entry : entries) {
    std::shared_ptr<SharedFace> face = entry.lock();
    if (face && face->_bytes == bytes) {
      found = std::move(face);
      break;
    }
  }
  for (std::size_t i = 0; !found && i < entries.size(); ++i) {
    std::shared_ptr<SharedFace> face = entries[i].lock();
    if (face && sameBytes(*face->_bytes, *bytes)) {
      found = std::move(face);
    }
  }
  if (found) {
    keep(shared, found);
    return found;
  }
  // Equal bytes another thread is parsing: its face, once it has it.
  for (std::shared_ptr<Parse> const& parse : shared.parsing) {
    if (parse->faceIndex == faceIndex && sameBytes(*parse->bytes, *bytes)) {
      std::shared_ptr<Parse> const waited = parse;
      shared.parseDone.wait(lock, [&waited]() { return waited->done; });
      if (waited->face) {
        keep(shared, waited->face);
      }
      return waited->face;
    }
  }
  auto const parse = std::make_shared<Parse>(Parse{bytes, faceIndex, false, nullptr});
  shared.parsing.push_back(parse);
  // Parsed without the cache's mutex, so that the faces of other files are found meanwhile.
  lock.unlock();
  std::shared_ptr<SharedFace> made;
  {
    struct Finish { // also when making the face throws: no reader waits for ever
      Cache& shared;
      std::shared_ptr<Parse> const& parse;
      std::shared_ptr<SharedFace>& made;
      ~Finish() {
        std::lock_guard relock(shared.mutex);
        std::erase(shared.parsing, parse);
        parse->done = true;
        parse->face = made;
        if (made) {
          ++shared.parsed;
          shared.faces[{made->_bytes->size(), made->_faceIndex}].push_back(made);
          keep(shared, made);
        }
        shared.parseDone.notify_all();
      }
    } const finish{shared, parse, made};
    if (Face const face = openFace(*bytes, faceIndex)) {
      try {
        made = std::make_shared<SharedFace>(Token{}, face, bytes, faceIndex);
      } catch (...) {
        closeFace(face);
        throw;
      }
    }
  }
  return made;
}

uint64_t SharedFace::parsedCount() {
  Cache& shared = cache();
  std::lock_guard lock(shared.mutex);
  return shared.parsed;
}

} // namespace hxt::coretext::freetype
