// hxt::FrozenDocument: the flat record of what one page draws (runs of characters, rules, images
// and PGF pictures, each with the transformation in force when it was drawn), and its records.
// The viewer builds a page's selectable text and character rectangles from its words.
//
// Made, filled by hxt::FrozenDocumentContext and read on one thread, for one page; held by
// shared pointer between the context that fills it and the reader. The records are plain values
// and are read directly. No locks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/core/Colour.h"
#include "common/core/Geometry.h"
#include "common/core/String.h"
#include "tex/nodes/Transform.h"

namespace hxt {

// The part every record shares: where it was drawn.
struct FrozenDocumentElement {
  // The context's current transformation when the item was drawn.
  Transform transform;

  // The page point the item's origin (0, 0) was drawn at: the transformation's translation.
  [[nodiscard]] double estimateX() const;
  [[nodiscard]] double estimateY() const;
};

// What one character or word node drew: not a linguistic word.
struct FrozenDocumentWord : FrozenDocumentElement {
  // The code points the font draws (a TeX font's codes already mapped), in order.
  std::vector<char32_t> characters;
  // What the run reads as in copied text and search, where that is not its code points (a TeX
  // font's glyph drawn at a private code point, see Type1SurrogateOutputFont::textOfCodePoint);
  // unset when the code points are the text.
  std::optional<std::u32string> text;
  // The drawing font's name and size in points (from its back-end identifier); empty and 0
  // when the context had no back-end font for the run.
  hxc::String fontName;
  hxc::Colour colour;
  // The size the node gave for the run; its width is the run's extent.
  hxc::Size size;
  double pointSize = 0.0;
};

struct FrozenDocumentRule : FrozenDocumentElement {
  double width = 0.0;
  double height = 0.0;
  hxc::Colour colour;
};

struct FrozenDocumentImage : FrozenDocumentElement {
  hxc::Size naturalSize;
  hxc::Rect sourcePortion;
  // "<extension>_<SHA-512 of the image bytes in upper-case hex>": equal for the same bytes and
  // extension wherever the image is placed (see FrozenDocumentContext::imageKey).
  hxc::String imageKey;
  std::uint64_t pageIndex = 0;
};

struct FrozenDocumentPicture : FrozenDocumentElement {
  // The picture's drawing operations as text, each item followed by "-"; no reader parses it.
  std::string signature;
};

class FrozenDocument {
public:
  // Each appends a copy to its list.
  void addWord(FrozenDocumentWord const& word) { _words.push_back(word); }
  void addRule(FrozenDocumentRule const& rule) { _rules.push_back(rule); }
  void addImage(FrozenDocumentImage const& image) { _images.push_back(image); }
  void addPicture(FrozenDocumentPicture const& picture) { _pictures.push_back(picture); }

  // Each list is in drawing order; the lists are not related to each other by position.
  [[nodiscard]] std::vector<FrozenDocumentWord> const& words() const { return _words; }
  [[nodiscard]] std::vector<FrozenDocumentRule> const& rules() const { return _rules; }
  [[nodiscard]] std::vector<FrozenDocumentImage> const& images() const { return _images; }
  [[nodiscard]] std::vector<FrozenDocumentPicture> const& pictures() const { return _pictures; }

private:
  std::vector<FrozenDocumentWord> _words;
  std::vector<FrozenDocumentRule> _rules;
  std::vector<FrozenDocumentImage> _images;
  std::vector<FrozenDocumentPicture> _pictures;
};

} // namespace hxt
