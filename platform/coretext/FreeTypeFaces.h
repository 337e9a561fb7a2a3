// hxt::coretext::freetype: the process's one FreeType library and its cache of parsed faces, one
// per font file's bytes and face index, which every reader of a font shares: the glyph table of a
// TeX font's Type 1 outlines, the measuring fonts at every size, the drawing and the PDF
// embedding.
//
// Ownership: a SharedFace owns its FreeType face and the bytes the face reads. Faces are held
// through shared pointers; the cache keeps a weak reference to each face, and a strong one to the
// last faces asked for (32 at most, and no more than 64 MB of font files besides the newest), so
// that a font read, let go and read again (a glyph table, then the font made of the same file;
// the fonts of the next live run) is parsed once. A face lives while a reader or the cache's
// recent list holds it.
//
// Threads: a FreeType face must never be used by two threads at once, so
//  1. every use of a shared face's FT_Face is made while holding its FaceLock;
//  2. a FaceLock hands the face over with the character map FreeType chose when it read the
//     font, and puts that map back when it is released: a reader that selects another map (a
//     Type 1 font's built-in encoding) leaves the face as it found it. No reader depends on a
//     size or a transform set on a shared face (they load glyphs unscaled); a library that sets
//     them under locks of its own (cairo) gets a face of its own through openFace;
//  3. the library, face creation and destruction, and the cache have their own mutexes, taken
//     in the order cache, then library; a FaceLock takes neither. A face is parsed without the
//     cache's mutex: a reader of a file being parsed waits for that parse, readers of other
//     files find theirs meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/core/Data.h"

struct FT_FaceRec_;
struct FT_CharMapRec_;

namespace hxt::coretext::freetype {

using Face = FT_FaceRec_*;

// A face of the bytes, which the caller keeps alive as long as the face and owns alone; null
// when FreeType cannot read them (or the library could not be made).
[[nodiscard]] Face openFace(hxc::Data const& bytes, uint32_t faceIndex);
void closeFace(Face face);

class SharedFace;

// The right to use a shared face, held on one thread for one short use.
class FaceLock {
public:
  explicit FaceLock(SharedFace const& shared);
  ~FaceLock();
  FaceLock(FaceLock const&) = delete;
  FaceLock& operator=(FaceLock const&) = delete;

  [[nodiscard]] Face face() const { return _face; }

private:
  std::unique_lock<std::mutex> _lock;
  Face _face;
  FT_CharMapRec_* _charmap;
};

// One parsed face of a font file, shared by all its readers.
class SharedFace {
public:
  // The face `faceIndex` of the bytes: the one already parsed from these bytes, or from equal
  // bytes (the same file read twice), whose bytes it then reads; else a face parsed now. Null when
  // FreeType cannot read the bytes (null or empty bytes included).
  [[nodiscard]] static std::shared_ptr<SharedFace> of(std::shared_ptr<hxc::Data const> const& bytes,
                                                      uint32_t faceIndex = 0);

  ~SharedFace();
  SharedFace(SharedFace const&) = delete;
  SharedFace& operator=(SharedFace const&) = delete;

  [[nodiscard]] FaceLock lock() const { return FaceLock(*this); }

  // What the face says of itself, read once when it was parsed (no lock needed).
  [[nodiscard]] std::shared_ptr<hxc::Data const> const& bytes() const { return _bytes; }
  [[nodiscard]] uint32_t faceIndex() const { return _faceIndex; }
  [[nodiscard]] uint32_t glyphCount() const { return _glyphCount; }
  [[nodiscard]] uint32_t unitsPerEm() const { return _unitsPerEm; }
  [[nodiscard]] std::string const& postScriptName() const { return _postScriptName; }
  // FreeType's name of the font format: "Type 1", "TrueType", "CFF" ...
  [[nodiscard]] std::string const& format() const { return _format; }
  [[nodiscard]] bool isSfnt() const { return _sfnt; }

  // How many faces the process has parsed through the cache, for tests of the sharing.
  [[nodiscard]] static uint64_t parsedCount();

  struct Token; // only the cache makes faces
  SharedFace(Token const&, Face face, std::shared_ptr<hxc::Data const> bytes, uint32_t faceIndex);

private:
  friend class FaceLock;
  mutable std::mutex _mutex;
  Face _face;
  FT_CharMapRec_* _openedCharmap;
  std::shared_ptr<hxc::Data const> _bytes;
  uint32_t _faceIndex;
  uint32_t _glyphCount = 0;
  uint32_t _unitsPerEm = 0;
  std::string _postScriptName;
  std::string _format;
  bool _sfnt = false;
};

} // namespace hxt::coretext::freetype
