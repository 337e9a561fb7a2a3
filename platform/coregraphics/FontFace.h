// hxt::coregraphics::FontFace: a font face as the drawing contexts draw glyphs with it: the
// font file's one parsed FreeType face (shared with the measuring fonts and the PDF embedding),
// and cairo's face, made through cairo-ft on the first drawing through cairo. Made from a file
// path or from the file's bytes held in memory (fonts of the packed TeX tree are not files on
// disk).
//
// Ownership: shared pointers. The drawing library may keep its face beyond the last FontFace (a
// PDF context holds its fonts until it is finished); cairo's FreeType face and its bytes live
// until the drawing library lets go.
//
// Threads: FreeType faces are not thread-safe, so
//  1. the shared face is used only under its lock (coretext/FreeTypeFaces.h);
//  2. cairo draws with a FreeType face of its own, which it locks around every use (cairo sets
//     sizes on it, which the shared face's readers must never see);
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
