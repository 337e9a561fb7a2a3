// hxt::CharNode: one character of a TeX or native font, drawn as a one-character run.
//
// Built on the engine's run thread (by the typeset font manager and the box creator), read-only
// afterwards (see Node.h).
#pragma once

#include "common/core/Colour.h"
#include "common/core/Geometry.h"
#include "tex/fonts/OutputFontId.h"
#include "tex/nodes/Node.h"

namespace hxt {

// Advance (0, 0): the creators follow a character by a skip of its advance.
class CharNode : public Node {
public:
  CharNode() : Node(NodeSerialisationId::Char) {}
  // Sets every field. Never fails: always null (two-phase creation of the library).
  std::shared_ptr<hxc::BaseError<>> safeInit(char32_t character, OutputFontId const& fontId,
                                             hxc::Colour const& colour,
                                             hxc::Size const& typesetFacingSize);

  // The character code in its font (a TeX font's code, or a native font's code point), whole.
  [[nodiscard]] char32_t character() const { return _character; }
  [[nodiscard]] hxc::Colour const& colour() const { return _colour; }
  [[nodiscard]] OutputFontId const& fontId() const { return _fontId; }
  // The size the typeset font manager gave the character, handed unchanged to character output.
  [[nodiscard]] hxc::Size const& typesetFacingSize() const { return _typesetFacingSize; }

  void appendCharactersTo(hxc::String& text) const override;
  // outputCharacters with the one character, its font, colour and size.
  void callWithContext(NodeContext& context) const override;
  // The character (u32), the colour, the size, the font id.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseNodeTo(hxc::Writer& writer) const override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader) override;

private:
  char32_t _character = 0;
  hxc::Colour _colour;
  OutputFontId _fontId;
  hxc::Size _typesetFacingSize;
};

} // namespace hxt
