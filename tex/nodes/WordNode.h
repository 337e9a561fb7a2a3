// hxt::WordNode: a run of native-font text shaped and drawn as one, advancing by its width.
//
// Built on the engine's run thread by the box creator, read-only afterwards (see Node.h).
#pragma once

#include <vector>

#include "common/core/Colour.h"
#include "common/core/Geometry.h"
#include "tex/fonts/OutputFontId.h"
#include "tex/nodes/Node.h"

namespace hxt {

// Code points are kept whole, in memory and in the binary form (32 bits each): characters
// beyond the Basic Multilingual Plane (mathematical alphanumerics, emoji, CJK extensions) must
// come back as themselves from a snapshot.
class WordNode : public Node {
public:
  WordNode() : Node(NodeSerialisationId::Word) {}
  // Sets every field. Never fails: always null (two-phase creation of the library).
  std::shared_ptr<hxc::BaseError<>> safeInit(std::vector<char32_t> characters,
                                             hxc::Size const& size, OutputFontId const& fontId,
                                             hxc::Colour const& colour);

  // The code points in order; may be empty.
  [[nodiscard]] std::vector<char32_t> const& characters() const { return _characters; }
  [[nodiscard]] hxc::Colour const& colour() const { return _colour; }
  [[nodiscard]] OutputFontId const& fontId() const { return _fontId; }
  // The word's measured size; its width is the word's advance.
  [[nodiscard]] hxc::Size const& size() const { return _size; }

  [[nodiscard]] double nodeWidth() const override { return _size.width; }
  void appendCharactersTo(hxc::String& text) const override;
  // outputCharacters with every character (an empty word draws an empty run).
  void callWithContext(NodeContext& context) const override;
  // The character count (u64), each character (u32), the colour, the size, the font id.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseNodeTo(hxc::Writer& writer) const override;
  // Empties the characters first. The count is not trusted: characters are appended as they
  // arrive, so a damaged count fails when the input runs out instead of allocating.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader) override;

private:
  std::vector<char32_t> _characters;
  hxc::Colour _colour;
  OutputFontId _fontId;
  hxc::Size _size;
};

} // namespace hxt
