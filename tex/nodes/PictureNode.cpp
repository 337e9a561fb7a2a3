// hxt::PictureNode: drawing and the picture node body.
#include "tex/nodes/PictureNode.h"

#include "tex/nodes/PicturePayload.h"
#include "tex/output/NodeContext.h"

namespace hxt {

std::shared_ptr<hxc::BaseError<>> PictureNode::safeInit(std::shared_ptr<PGFPicture> picture) {
  _picture = std::move(picture);
  return nullptr;
}

void PictureNode::callWithContext(NodeContext& context) const {
  if (_picture) {
    context.outputPicture(_picture);
  }
}

std::shared_ptr<hxc::BaseError<>> PictureNode::serialiseNodeTo(hxc::Writer& writer) const {
  // A node without its picture would write nothing here, and its reader would then take the
  // next node's bytes for a picture: refuse it instead.
  if (!_picture || serialisePicturePayload(*_picture, writer)) {
    return hxc::makeError("PictureNode::serialiseNodeTo: failed to serialise picture");
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> PictureNode::initWithReader(hxc::Reader& reader) {
  _picture.reset();
  auto [picture, error] = readPicturePayload(reader);
  if (error || !picture) {
    return hxc::makeError("PictureNode::initWithReader: failed to deserialise picture");
  }
  _picture = std::move(picture);
  return nullptr;
}

} // namespace hxt
