// hxt::ImageNode: drawing and the image node body.
#include "tex/nodes/ImageNode.h"

#include "tex/nodes/NodeFieldIO.h"
#include "tex/output/NodeContext.h"

namespace hxt {

// Carries an image's bytes together with the geometry, page and format needed to show them, and
// hands all five to a context in one call. The fields come either from safeInit or, on a
// default-made node, from initWithReader; drawing and writing then only read them. Writer and
// reader go through the fields in the same order, so a change to one needs the same change in the
// other.
std::shared_ptr<hxc::BaseError<>> ImageNode::safeInit(std::shared_ptr<hxc::Data> data,
                                                      hxc::Size const& naturalSize,
                                                      hxc::String const& extension,
                                                      hxc::Rect const& sourcePortion,
                                                      uint64_t pageIndex) {
  _data = std::move(data);
  _naturalSize = naturalSize;
  _extension = extension.lowercase();
  _sourcePortion = sourcePortion;
  _pageIndex = pageIndex;
  return nullptr;
}

void ImageNode::callWithContext(NodeContext& context) const {
  // No test comes first: a default-made node passes a null data pointer, which the context has to
  // accept.
  context.outputImage(_extension, _naturalSize, _data, _sourcePortion, _pageIndex);
}

std::shared_ptr<hxc::BaseError<>> ImageNode::serialiseNodeTo(hxc::Writer& writer) const {
  if (auto error = nodeio::writeChained(_naturalSize, writer,
                                        "ImageNode::serialiseNodeTo: unable to write size")) {
    return error;
  }
  if (auto error = nodeio::writeChained(
          _sourcePortion, writer, "ImageNode::serialiseNodeTo: unable to write source portion")) {
    return error;
  }
  // A default-made node has no data; it is written as empty data, which reads back as such.
  static hxc::Data const kNoData;
  if (auto error = nodeio::writeChained(_data ? *_data : kNoData, writer,
                                        "ImageNode::serialiseNodeTo: unable to write data")) {
    return error;
  }
  if (auto error = nodeio::writeText(_extension, writer,
                                     "ImageNode::serialiseNodeTo: unable to write extension")) {
    return error;
  }
  return nodeio::writePlain(_pageIndex, writer,
                            "ImageNode::serialiseNodeTo: unable to write page index");
}

std::shared_ptr<hxc::BaseError<>> ImageNode::initWithReader(hxc::Reader& reader) {
  // Fields are read straight into the members, so a failure part way leaves the earlier ones
  // changed; Node::deserialiseFromReader drops such a node.
  if (auto error = nodeio::readChained(_naturalSize, reader,
                                       "ImageNode::initWithReader: unable to read size")) {
    return error;
  }
  if (auto error = nodeio::readChained(_sourcePortion, reader,
                                       "ImageNode::initWithReader: unable to read source portion")) {
    return error;
  }
  // A new object, so bytes shared through an earlier pointer are not overwritten. It is kept only
  // once filled, and is then non-null even if the written node had no data.
  auto data = std::make_shared<hxc::Data>();
  if (auto error =
          nodeio::readChained(*data, reader, "ImageNode::initWithReader: unable to read data")) {
    return error;
  }
  _data = std::move(data);
  if (auto error = nodeio::readText(_extension, reader,
                                    "ImageNode::initWithReader: unable to read extension")) {
    return error;
  }
  return nodeio::readPlain(_pageIndex, reader,
                           "ImageNode::initWithReader: unable to read page index");
}

} // namespace hxt
