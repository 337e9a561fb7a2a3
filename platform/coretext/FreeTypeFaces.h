// hxt::coretext::freetype: the process's one FreeType library, the opening and closing of faces
// over it, and a small shelf of faces just read, so that the next reader of the same font file
// takes the parsed face over instead of parsing the file again: a TeX font drawn with its Type 1
// outlines has its glyph table read, then its graphics font made from the same file.
//
// Threads: the library, face creation and destruction, and the shelf are used under one mutex.
// A face on the shelf belongs to nobody; a face taken from it belongs to its taker alone, who
// uses it under its own lock as any face it opened itself.
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/Data.h"

struct FT_FaceRec_;

namespace hxt::coretext::freetype {

using Face = FT_FaceRec_*;

// A face of the bytes, which the caller keeps alive as long as the face; null when FreeType
// cannot read them (or the library could not be made).
[[nodiscard]] Face openFace(hxc::Data const& bytes, uint32_t faceIndex);
void closeFace(Face face);

// A face and the bytes it reads.
struct ShelvedFace {
  Face face = nullptr;
  std::shared_ptr<hxc::Data const> bytes;
};

// Puts a face, fresh as openFace made it (the same character map selected, no size set), on the
// shelf with its bytes; the oldest face is closed when the shelf is full.
void shelveFace(ShelvedFace shelved, uint32_t faceIndex);

// Takes the shelved face of these bytes: the very same bytes object, or equal bytes (the file read
// twice); then the face reads the returned bytes, which the taker keeps instead of its own. An
// empty result when no face of the bytes is shelved.
[[nodiscard]] ShelvedFace takeShelvedFace(std::shared_ptr<hxc::Data const> const& bytes, uint32_t faceIndex);

} // namespace hxt::coretext::freetype
