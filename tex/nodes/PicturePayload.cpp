// The picture calls of picture nodes, over the PGF picture model's own binary form.
#include "tex/nodes/PicturePayload.h"

#include "tex/pgf/PGFPicture.h"

namespace hxt {

std::shared_ptr<hxc::BaseError<>> serialisePicturePayload(PGFPicture const& picture,
                                                         hxc::Writer& writer) {
  return picture.serialiseTo(writer);
}

std::pair<std::shared_ptr<PGFPicture>, std::shared_ptr<hxc::BaseError<>>>
readPicturePayload(hxc::Reader& reader) {
  auto picture = std::make_shared<PGFPicture>();
  if (auto error = picture->initWithReader(reader)) {
    return {nullptr, error};
  }
  return {picture, nullptr};
}

} // namespace hxt
