// hxt::TransformNode: pushes or pops a transformation of the drawing context, or composes an
// out-of-line transformation that lasts for the rest of the page.
//
// Built on the engine's run thread by the box creator, read-only afterwards (see Node.h).
#pragma once

#include <cstdint>

#include "tex/nodes/Node.h"
#include "tex/nodes/Transform.h"

namespace hxt {

// Stored in snapshots as a u32; a value read that is none of these makes a node that draws
// nothing.
enum class TransformNodeType : uint32_t {
  Push = 0,
  Pop = 1,
  OutOfLine = 2,
};

class TransformNode : public Node {
public:
  // Push of the identity: the state before reading.
  TransformNode() : Node(NodeSerialisationId::Transform) {}

  // Each sets the type (and copies the transform) and answers true.
  bool initPush(Transform const& transform);
  // The transform is left as it was; drawing ignores it and serialisation writes it.
  bool initPop();
  bool initOutOfLineTransform(Transform const& transform);

  [[nodiscard]] TransformNodeType type() const { return _type; }
  [[nodiscard]] Transform const& transform() const { return _transform; }

  // Push: pushTransform; Pop: popTransform; OutOfLine: concatOutOfLineTransform; else nothing.
  void callWithContext(NodeContext& context) const override;
  // Type (u32), transform (nine doubles).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseNodeTo(hxc::Writer& writer) const override;
  // The type is taken as read, unchecked.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader) override;

private:
  TransformNodeType _type = TransformNodeType::Push;
  Transform _transform;
};

} // namespace hxt
