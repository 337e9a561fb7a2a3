// hxt::SkipNode: the skip node body.
#include "tex/nodes/SkipNode.h"

#include "tex/nodes/NodeFieldIO.h"

namespace hxt {

// Stores a blank advance as two values, width then height, and reads them back in that order. The
// first error ends either call, so a failed height leaves the newly read width in the node.
std::shared_ptr<hxc::BaseError<>> SkipNode::serialiseNodeTo(hxc::Writer& writer) const {
  if (auto error =
          nodeio::writePlain(_width, writer, "SkipNode::serialiseNodeTo: failed to write width")) {
    return error;
  }
  return nodeio::writePlain(_height, writer, "SkipNode::serialiseNodeTo: failed to write height");
}

std::shared_ptr<hxc::BaseError<>> SkipNode::initWithReader(hxc::Reader& reader) {
  if (auto error =
          nodeio::readPlain(_width, reader, "SkipNode::initWithReader: failed to read width")) {
    return error;
  }
  return nodeio::readPlain(_height, reader, "SkipNode::initWithReader: failed to read height");
}

} // namespace hxt
