// zd::CodepointTextSource: the smallest view of a text that the highlighter's stepping and the
// completion partials read: its length, one whole code point at an index, and a substring. The
// document model implements it over its text; zd::StringTextSource serves a plain string
// (standalone texts, tests).
//
// Characters are whole code points, never truncated to 16 bits: U+2005C is not a backslash.
// Implementations say which threads may read them; StringTextSource is immutable.
#pragma once

#include <cstdint>

#include "common/core/Range.h"
#include "common/core/String.h"

namespace zd {

class CodepointTextSource {
public:
  virtual ~CodepointTextSource() = default;

  // The text's length in code points.
  [[nodiscard]] virtual int64_t contentsLength() const = 0;
  // The code point at the index; 0 outside the text.
  [[nodiscard]] virtual char32_t characterAtIndex(int64_t index) const = 0;
  // The text of the range, cut to the text.
  [[nodiscard]] virtual hxc::String substringWithRange(hxc::Range const& range) const = 0;
  // The code points as an array, when the text is held as one (valid until it changes, on the
  // reading thread): a pass over megabytes reads it without a call a character. Otherwise, or
  // for an empty text, an empty array.
  [[nodiscard]] virtual hxc::CodepointArray heldCodepoints() const { return {}; }
};

class StringTextSource final : public CodepointTextSource {
public:
  // Keeps the text in its UTF-32 form, so every read is an array access.
  explicit StringTextSource(hxc::String text);

  [[nodiscard]] int64_t contentsLength() const override { return static_cast<int64_t>(_text.length()); }
  [[nodiscard]] char32_t characterAtIndex(int64_t index) const override {
    return index < 0 ? 0 : _text.at(static_cast<uint64_t>(index));
  }
  [[nodiscard]] hxc::String substringWithRange(hxc::Range const& range) const override;
  [[nodiscard]] hxc::CodepointArray heldCodepoints() const override { return _text.heldRandomAccessArray(); }
  [[nodiscard]] hxc::String const& text() const { return _text; }

private:
  hxc::String _text;
};

} // namespace zd
