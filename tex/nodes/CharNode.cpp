// hxt::CharNode: drawing, text and the character node body.
#include "tex/nodes/CharNode.h"

#include "common/core/String.h"
#include "tex/nodes/NodeFieldIO.h"
#include "tex/output/NodeContext.h"

namespace hxt {

// Holds one character with its font, colour and size, and hands them to a drawing context, a text
// buffer or a writer. safeInit and initWithReader are the two ways the fields get filled. The
// reader must take the fields in the order serialiseNodeTo writes them, since nothing in the shown
// form marks where one ends.
std::shared_ptr<hxc::BaseError<>> CharNode::safeInit(char32_t character, OutputFontId const& fontId,
                                                     hxc::Colour const& colour,
                                                     hxc::Size const& typesetFacingSize) {
  _character = character;
  _fontId = fontId;
  _colour = colour;
  _typesetFacingSize = typesetFacingSize;
  return nullptr;
}

void CharNode::appendCharactersTo(hxc::String& text) const { text.appendCharacter(_character); }

void CharNode::callWithContext(NodeContext& context) const {
  // The address of the member serves as a run of length 1, so the context must not use the pointer
  // beyond the node's lifetime.
  context.outputCharacters(&_character, 1, _fontId, _colour, _typesetFacingSize);
}

std::shared_ptr<hxc::BaseError<>> CharNode::serialiseNodeTo(hxc::Writer& writer) const {
  // Widened to a fixed 32-bit integer so that the stored form matches the uint32_t read back in
  // initWithReader.
  if (auto error = nodeio::writePlain(static_cast<uint32_t>(_character), writer,
                                      "CharNode::serialiseNodeTo: Unable to write _character")) {
    return error;
  }
  if (auto error = nodeio::writeChained(_colour, writer,
                                        "CharNode::serialiseNodeTo: Unable to write _colour")) {
    return error;
  }
  if (auto error = nodeio::writeDroppingCause(
          _typesetFacingSize, writer, "CharNode::serialiseNodeTo: Unable to write _typesetFacingSize")) {
    return error;
  }
  return nodeio::writeDroppingCause(_fontId, writer,
                                    "CharNode::serialiseNodeTo: Unable to write _fontId");
}

// Fields are stored as they arrive, so a failed read leaves a mix: if the size cannot be read, the
// character and colour are already replaced.
std::shared_ptr<hxc::BaseError<>> CharNode::initWithReader(hxc::Reader& reader) {
  uint32_t character = 0;
  if (auto error =
          nodeio::readPlain(character, reader, "CharNode::initWithReader: Unable to read _character")) {
    return error;
  }
  _character = static_cast<char32_t>(character);
  if (auto error = nodeio::readChained(_colour, reader,
                                       "CharNode::initWithReader: Unable to read _colour")) {
    return error;
  }
  if (auto error = nodeio::readChained(_typesetFacingSize, reader,
                                       "CharNode::initWithReader: Unable to read _typesetFacingSize")) {
    return error;
  }
  return nodeio::readChained(_fontId, reader, "CharNode::initWithReader: Unable to read _fontId");
}

} // namespace hxt
