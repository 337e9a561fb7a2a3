// hxt::SkipNode: blank space; every movement of the drawing position is one of these.
//
// Built on the engine's run thread by the box creator, read-only afterwards (see Node.h).
#pragma once

#include "tex/nodes/Node.h"

namespace hxt {

// Draws nothing; advances by (width, height), either of which may be negative. Never
// unnecessary: its advance matters to the nodes after it.
class SkipNode : public Node {
public:
  SkipNode() : Node(NodeSerialisationId::Skip) {}
  SkipNode(double width, double height) : Node(NodeSerialisationId::Skip), _width(width), _height(height) {}

  [[nodiscard]] double width() const { return _width; }
  [[nodiscard]] double height() const { return _height; }

  [[nodiscard]] double nodeHeight() const override { return _height; }
  [[nodiscard]] double nodeWidth() const override { return _width; }
  // Width, height (doubles).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseNodeTo(hxc::Writer& writer) const override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader) override;

private:
  double _width = 0.0;
  double _height = 0.0;
};

} // namespace hxt
