// hxt::WordNode: drawing, text and the word node body.
#include "tex/nodes/WordNode.h"

#include "common/core/String.h"
#include "tex/nodes/NodeFieldIO.h"
#include "tex/output/NodeContext.h"

namespace hxt {

// Takes the characters by value and moves them in, so a caller that passes an rvalue hands over
// its buffer without a copy.
std::shared_ptr<hxc::BaseError<>> WordNode::safeInit(std::vector<char32_t> characters,
                                                     hxc::Size const& size,
                                                     OutputFontId const& fontId,
                                                     hxc::Colour const& colour) {
  _characters = std::move(characters);
  _size = size;
  _fontId = fontId;
  _colour = colour;
  return nullptr;
}

// Adds to what the string already holds and never clears it, so an empty word leaves the string
// unchanged.
void WordNode::appendCharactersTo(hxc::String& text) const {
  for (char32_t character : _characters) {
    text.appendCharacter(character);
  }
}

void WordNode::callWithContext(NodeContext& context) const {
  // Passes a pointer into this node's own vector, good only while the vector is unchanged. For an
  // empty word the pointer may be null, so the count of 0 is what tells the receiver there is
  // nothing to read.
  context.outputCharacters(_characters.data(), _characters.size(), _fontId, _colour, _size);
}

std::shared_ptr<hxc::BaseError<>> WordNode::serialiseNodeTo(hxc::Writer& writer) const {
  // The count goes first because no end mark follows the characters. It is widened to 64 bits so
  // that the stored form does not depend on the platform's size_t. The field order here must match
  // initWithReader, so change both together.
  if (auto error = nodeio::writePlain(static_cast<uint64_t>(_characters.size()), writer,
                                      "WordNode::serialiseNodeTo: Unable to write char count")) {
    return error;
  }
  // Whole 32-bit code points: a 16-bit field would turn U+1D400 into U+D400.
  for (char32_t character : _characters) {
    if (auto error = nodeio::writePlain(static_cast<uint32_t>(character), writer,
                                        "WordNode::serialiseNodeTo: Unable to write char")) {
      return error;
    }
  }
  if (auto error = nodeio::writeChained(_colour, writer,
                                        "WordNode::serialiseNodeTo: Unable to write _colour")) {
    return error;
  }
  if (auto error =
          nodeio::writeChained(_size, writer, "WordNode::serialiseNodeTo: Unable to write _size")) {
    return error;
  }
  return nodeio::writeDroppingCause(_fontId, writer,
                                    "WordNode::serialiseNodeTo: Unable to write _fontId");
}

// Fills the fields directly as they are read. After an error the node is part old and part new, so
// a caller must not use it unless the result is null.
std::shared_ptr<hxc::BaseError<>> WordNode::initWithReader(hxc::Reader& reader) {
  _characters.clear();
  uint64_t count = 0;
  if (auto error =
          nodeio::readPlain(count, reader, "WordNode::initWithReader: Unable to read char count")) {
    return error;
  }
  // Appended one by one, nothing reserved: the count is not trusted.
  for (uint64_t index = 0; index < count; ++index) {
    uint32_t character = 0;
    if (auto error =
            nodeio::readPlain(character, reader, "WordNode::initWithReader: Unable to read char")) {
      return error;
    }
    _characters.push_back(static_cast<char32_t>(character));
  }
  if (auto error =
          nodeio::readChained(_colour, reader, "WordNode::initWithReader: Unable to read _colour")) {
    return error;
  }
  if (auto error =
          nodeio::readChained(_size, reader, "WordNode::initWithReader: Unable to read _size")) {
    return error;
  }
  return nodeio::readChained(_fontId, reader, "WordNode::initWithReader: Unable to read _fontId");
}

} // namespace hxt
