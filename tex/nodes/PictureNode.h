// hxt::PictureNode: a finished PGF picture placed on the page.
//
// Built on the engine's run thread by the box creator, read-only afterwards (see Node.h). The
// picture is shared, never copied, with the interpreter that recorded it.
//
// The picture's own binary form and replay belong to the picture model; this node reaches them
// only through the two calls of PicturePayload.h.
#pragma once

#include <memory>

#include "tex/nodes/Node.h"

namespace hxt {

class PGFPicture;

// Advance (0, 0).
class PictureNode : public Node {
public:
  PictureNode() : Node(NodeSerialisationId::Picture) {}
  // Keeps the picture. Never fails: always null.
  std::shared_ptr<hxc::BaseError<>> safeInit(std::shared_ptr<PGFPicture> picture);

  // Null on a default-made node.
  [[nodiscard]] std::shared_ptr<PGFPicture> const& picture() const { return _picture; }

  // outputPicture (picture); a node without a picture draws nothing.
  void callWithContext(NodeContext& context) const override;
  // The picture's own form and nothing else. A node without a picture cannot be written:
  // "PictureNode::serialiseNodeTo: failed to serialise picture".
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseNodeTo(hxc::Writer& writer) const override;
  // Reads a new picture; on failure "PictureNode::initWithReader: failed to deserialise
  // picture" and the node keeps no picture.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader) override;

private:
  std::shared_ptr<PGFPicture> _picture;
};

} // namespace hxt
