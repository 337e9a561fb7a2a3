// hxt::TransformNode: drawing and the transform node body.
#include "tex/nodes/TransformNode.h"

#include "tex/nodes/NodeFieldIO.h"
#include "tex/output/NodeContext.h"

namespace hxt {

// Carries one drawing operation and a matrix to the context. The init calls choose the type,
// drawing switches on it, and the stored form is type then transform for every type, so reading
// needs no branch.
bool TransformNode::initPush(Transform const& transform) {
  _type = TransformNodeType::Push;
  _transform = transform;
  return true;
}

bool TransformNode::initPop() {
  _type = TransformNodeType::Pop;
  return true;
}

bool TransformNode::initOutOfLineTransform(Transform const& transform) {
  _type = TransformNodeType::OutOfLine;
  _transform = transform;
  return true;
}

void TransformNode::callWithContext(NodeContext& context) const {
  switch (_type) {
  case TransformNodeType::Push:
    context.pushTransform(_transform);
    break;
  case TransformNodeType::Pop:
    context.popTransform();
    break;
  case TransformNodeType::OutOfLine:
    context.concatOutOfLineTransform(_transform);
    break;
  }
  // Any other type (only from a damaged snapshot) draws nothing.
}

std::shared_ptr<hxc::BaseError<>> TransformNode::serialiseNodeTo(hxc::Writer& writer) const {
  // The enum's numbers are the stored form: a Pop is written as 1, so renumbering would change
  // what existing snapshots mean.
  if (auto error = nodeio::writePlain(static_cast<uint32_t>(_type), writer,
                                      "TransformNode::serialiseNodeTo: unable to write type")) {
    return error;
  }
  return nodeio::writeChained(_transform, writer,
                              "TransformNode::serialiseNodeTo: unable to write transform");
}

std::shared_ptr<hxc::BaseError<>> TransformNode::initWithReader(hxc::Reader& reader) {
  uint32_t type = 0;
  if (auto error =
          nodeio::readPlain(type, reader, "TransformNode::initWithReader: unable to read type")) {
    return error;
  }
  // The enum's fixed underlying type makes this cast well defined for any u32: a 7 is kept,
  // matches no case when drawn and is written back as 7. The type stays replaced even if the
  // transform then fails to read.
  _type = static_cast<TransformNodeType>(type);
  return nodeio::readChained(_transform, reader,
                             "TransformNode::initWithReader: unable to read transform");
}

} // namespace hxt
