// hxt::RuleNode: drawing and the rule node body.
#include "tex/nodes/RuleNode.h"

#include "tex/nodes/NodeFieldIO.h"
#include "tex/output/NodeContext.h"

namespace hxt {

// Draws a filled rectangle with one context call and stores it as width, height and colour.
// Reading takes the fields in the order writing puts them out, since the body has no marks to tell
// one from another. Both directions stop at the first error.
RuleNode::RuleNode() : Node(NodeSerialisationId::Rule), _colour(hxc::Colour::black()) {}

RuleNode::RuleNode(double width, double height, hxc::Colour const& colour)
    : Node(NodeSerialisationId::Rule), _width(width), _height(height), _colour(colour) {}

void RuleNode::callWithContext(NodeContext& context) const {
  context.outputRule(_width, _height, _colour);
}

std::shared_ptr<hxc::BaseError<>> RuleNode::serialiseNodeTo(hxc::Writer& writer) const {
  if (auto error =
          nodeio::writePlain(_width, writer, "RuleNode::serialiseNodeTo: failed to write width")) {
    return error;
  }
  if (auto error =
          nodeio::writePlain(_height, writer, "RuleNode::serialiseNodeTo: failed to write height")) {
    return error;
  }
  return nodeio::writeChained(_colour, writer, "RuleNode::serialiseNodeTo: failed to write colour");
}

// Values go straight into the members, so a failure is not rolled back: when the height cannot be
// read, the node already holds the new width beside its earlier colour.
std::shared_ptr<hxc::BaseError<>> RuleNode::initWithReader(hxc::Reader& reader) {
  if (auto error =
          nodeio::readPlain(_width, reader, "RuleNode::initWithReader: failed to read width")) {
    return error;
  }
  if (auto error =
          nodeio::readPlain(_height, reader, "RuleNode::initWithReader: failed to read height")) {
    return error;
  }
  // "reda" is the stored text that callers and logs already know; keep it.
  return nodeio::readChained(_colour, reader, "RuleNode::initWithReader: failed to reda colour");
}

} // namespace hxt
