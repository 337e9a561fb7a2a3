// A test double of the document model's text for the highlighter and the completion partials: a
// code-point text that can be edited, read through the code-point text source interface.
#pragma once

#include <string>

#include "common/core/String.h"
#include "core/editor/CodepointTextSource.h"

namespace zd::test {

class EditableTextSource final : public CodepointTextSource {
public:
  EditableTextSource() = default;
  explicit EditableTextSource(std::u32string text) : _text(std::move(text)) {}
  explicit EditableTextSource(hxc::String const& text) {
    text.iterateOverCodepoints(hxc::Range(0, text.length()), [this](uint64_t, char32_t c) {
      _text.push_back(c);
      return true;
    });
  }

  [[nodiscard]] int64_t contentsLength() const override { return static_cast<int64_t>(_text.size()); }
  [[nodiscard]] char32_t characterAtIndex(int64_t index) const override {
    return index >= 0 && index < contentsLength() ? _text[static_cast<size_t>(index)] : 0;
  }
  [[nodiscard]] hxc::String substringWithRange(hxc::Range const& range) const override {
    hxc::String result;
    for (int64_t i = range.location; i < range.rangeEnd() && i < contentsLength(); ++i) {
      if (i >= 0) {
        result.appendCharacter(_text[static_cast<size_t>(i)]);
      }
    }
    return result;
  }

  void replace(int64_t location, int64_t length, std::u32string const& replacement) {
    _text.replace(static_cast<size_t>(location), static_cast<size_t>(length), replacement);
  }
  [[nodiscard]] std::u32string const& text() const { return _text; }

private:
  std::u32string _text;
};

} // namespace zd::test
