// The two calls through which picture nodes reach the PGF picture model: writing a picture in
// its own binary form and reading a new one. The node format owns neither the picture class nor
// its form; only these calls cross from nodes to pictures.
//
// No state; called on the thread that serialises or reads the node.
#pragma once

#include <memory>
#include <utility>

#include "common/core/BaseError.h"

namespace hxc {
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

class PGFPicture;

// The picture's own binary form; null on success.
[[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialisePicturePayload(PGFPicture const& picture,
                                                                        hxc::Writer& writer);

// A new empty picture that read itself from the reader: exactly one of the two results is set.
[[nodiscard]] std::pair<std::shared_ptr<PGFPicture>, std::shared_ptr<hxc::BaseError<>>>
readPicturePayload(hxc::Reader& reader);

} // namespace hxt
