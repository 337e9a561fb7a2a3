// hxt::coregraphics::FontFace: a font face (one FreeType face of a font file) as the drawing
// contexts draw glyphs with it, through cairo-ft. Made from a file path or from the file's
// bytes held in memory (fonts of the packed TeX tree are not files on disk).
//
// Ownership: shared pointers. The drawing library may keep the face beyond the last
// FontFace (a PDF context holds its fonts until it is finished); the FreeType face and its
// bytes live until the drawing library lets go.
//
// Threads: FreeType faces are not thread-safe, so
//  1. faces are created and destroyed under one process-wide mutex (one FreeType library
//     serves them all);
//  2. after creation only the drawing library touches a face, and it locks the face around
//     every use;
//  3. the caches of faces (by path and index; by bytes object and index) have their own mutex.
// Any number of contexts on any threads may draw with one FontFace at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/Data.h"

namespace hxt::coregraphics {

class FontFace {
public:
  // The face `faceIndex` of the font file at the path. Faces are kept for the life of the
  // process, one per path and index: a font drawn on many pages of a PDF is embedded once.
  // Error: "FontFace::createWithFile: cannot load face <index> of <path>".
  [[nodiscard]] static std::pair<std::shared_ptr<FontFace>, std::shared_ptr<hxc::BaseError<>>>
  createWithFile(std::string const& path, uint32_t faceIndex = 0);

  // The face of a font file held in memory; the bytes are shared, not copied. While a
  // FontFace made from the same bytes object and index is alive, that one is answered.
  // Error: "FontFace::createWithData: cannot load face <index> of the bytes".
  [[nodiscard]] static std::pair<std::shared_ptr<FontFace>, std::shared_ptr<hxc::BaseError<>>>
  createWithData(std::shared_ptr<hxc::Data const> bytes, uint32_t faceIndex = 0);

  FontFace(FontFace const&) = delete;
  FontFace& operator=(FontFace const&) = delete;
  ~FontFace();

  // Glyph ids from 0 to glyphCount - 1 exist; the contexts draw any other id as glyph 0.
  [[nodiscard]] uint32_t glyphCount() const;
  [[nodiscard]] uint32_t unitsPerEm() const;
  [[nodiscard]] std::string const& postScriptName() const;

  struct Impl;
  explicit FontFace(std::unique_ptr<Impl> impl);
  [[nodiscard]] Impl const& impl() const { return *_impl; }

private:
  std::unique_ptr<Impl> _impl;
};

} // namespace hxt::coregraphics
