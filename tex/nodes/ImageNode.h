// hxt::ImageNode: an included image (PDF, PNG, JPEG ...) carried as its file's bytes.
//
// Built on the engine's run thread by the box creator, read-only afterwards (see Node.h). The
// image bytes are shared, never copied, between the node and its maker.
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/Data.h"
#include "common/core/Geometry.h"
#include "common/core/String.h"
#include "tex/nodes/Node.h"

namespace hxt {

// Advance (0, 0).
class ImageNode : public Node {
public:
  ImageNode() : Node(NodeSerialisationId::Image) {}
  // Keeps the data (shared) and copies the rest, the extension lower-cased so that it names the
  // format whatever the file name's case. Never fails: always null.
  std::shared_ptr<hxc::BaseError<>> safeInit(std::shared_ptr<hxc::Data> data,
                                             hxc::Size const& naturalSize,
                                             hxc::String const& extension,
                                             hxc::Rect const& sourcePortion, uint64_t pageIndex);

  // The image file's bytes; null on a default-made node.
  [[nodiscard]] std::shared_ptr<hxc::Data> const& data() const { return _data; }
  [[nodiscard]] hxc::Size const& naturalSize() const { return _naturalSize; }
  // The part of the source image to show, from the image's bounding box.
  [[nodiscard]] hxc::Rect const& sourcePortion() const { return _sourcePortion; }
  // The page of a multi-page source such as a PDF.
  [[nodiscard]] uint64_t pageIndex() const { return _pageIndex; }
  // The file extension in lower case, telling the data's format.
  [[nodiscard]] hxc::String const& extension() const { return _extension; }

  // outputImage (extension, natural size, data, source portion, page index).
  void callWithContext(NodeContext& context) const override;
  // Natural size, source portion, data, extension (as UTF-8 data), page index. A node without
  // data writes it as empty data.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseNodeTo(hxc::Writer& writer) const override;
  // Reads into a new Data of the node's own; the extension is taken as read.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader) override;

private:
  std::shared_ptr<hxc::Data> _data;
  hxc::Size _naturalSize;
  hxc::Rect _sourcePortion;
  uint64_t _pageIndex = 0;
  hxc::String _extension;
};

} // namespace hxt
