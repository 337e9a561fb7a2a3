// hxt::PageNode, one typeset page (a box of content plus size, background and the records the
// viewer and the PDF writer need besides drawing), and those records: hxt::SyncRect (which
// source line produced an area), hxt::GotoRect (a link area) and hxt::NamedDestination (a link
// target).
//
// A page is filled by the box creator on the engine's run thread and not changed once handed
// over in a partial; afterwards any number of threads may read, draw and serialise it.
//
// Page coordinates: points, origin at the page's top-left corner, y downward. The two convert
// functions are the only place where they become PDF coordinates (origin bottom-left, y up).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Colour.h"
#include "common/core/Geometry.h"
#include "common/core/String.h"
#include "tex/nodes/VBox.h"

namespace hxc {
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

// One area of a page typeset from one source line. Binary form: left, base, width, height as
// doubles, then fileId and lineNumber as u32, 40 bytes.
struct SyncRect {
  double left = 0.0;
  double base = 0.0;   // y of the top edge: the area's smallest page y
  double width = 0.0;
  double height = 0.0; // downward from base
  std::uint32_t fileId = 0; // key into the document's file table; 0 names no file
  std::uint32_t lineNumber = 0;

  bool operator==(SyncRect const&) const = default;

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader);
};

// Stored in snapshots widened to a signed 64-bit integer: never renumber.
enum class GotoRectType : std::int32_t {
  GotoDestination = 0, // target names a destination of the document
  GotoHref = 1,        // target is a URL
};

// A link area. Binary form: the page rect (width, height, x, y), the target as the byte form of
// its UTF-8 text, the type as a signed 64-bit integer (only 0 and 1 are read back).
struct GotoRect {
  hxc::Rect pageRect;
  hxc::String target;
  GotoRectType type = GotoRectType::GotoDestination;
  // How a PDF viewer outlines the link, as the document asked (hyperref's pdfborder, the link
  // kind's border colour and pdfhighlight): the numbers of the border array ("0 0 1"), of the
  // colour ("1 0 0") and the highlighting mode's name ("I"); empty for no border. Only the PDF
  // written as the page is shipped out draws it: it is not part of the stored form or of ==.
  hxc::String borderArray{};
  hxc::String borderColour{};
  hxc::String highlight{};

  bool operator==(GotoRect const& other) const;

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader);
};

// A link target. Binary form: the location (x, y), the name as the byte form of its UTF-8 text.
struct NamedDestination {
  hxc::Point location;
  hxc::String name;

  bool operator==(NamedDestination const& other) const;

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader);
};

class PageNode : public VBox {
public:
  // Size 0 × 0, opaque white background, no records, no content.
  PageNode();

  [[nodiscard]] hxc::Size const& pageSize() const { return _pageSize; }
  void setPageSize(hxc::Size const& size) { _pageSize = size; }
  // How far a PDF viewer turns the page clockwise, in degrees (a landscape page's 90). Only the
  // PDF written as the page is shipped out turns it: it is not part of the stored form.
  [[nodiscard]] int32_t rotation() const { return _rotation; }
  void setRotation(int32_t degrees) { _rotation = degrees; }
  [[nodiscard]] hxc::Colour const& backgroundColour() const { return _backgroundColour; }
  void setBackgroundColour(hxc::Colour const& colour) { _backgroundColour = colour; }

  void addSyncRect(SyncRect const& rect) { _syncRects.push_back(rect); }
  // The sync areas from index first up to end grow to take in their copies moved by (dx, dy)
  // (the repeated copies of a leader box): each becomes the area covering it and its moved copy.
  void widenSyncRects(std::size_t first, std::size_t end, double dx, double dy);
  void addGotoRect(GotoRect const& rect) { _gotoRects.push_back(rect); }
  void addDestination(NamedDestination const& destination) { _destinationPoints.push_back(destination); }
  [[nodiscard]] std::vector<SyncRect> const& syncRects() const { return _syncRects; }
  [[nodiscard]] std::vector<GotoRect> const& gotoRects() const { return _gotoRects; }
  [[nodiscard]] std::vector<NamedDestination> const& destinationPoints() const {
    return _destinationPoints;
  }

  // Page point to PDF point: (x, pageHeight - y).
  [[nodiscard]] hxc::Point convertPagePointToPDF(hxc::Point const& point) const;
  // Page rect to the same area in PDF coordinates, origin at its bottom-left corner:
  // (x, pageHeight - (y + height), width, height). Widths and heights pass unchanged.
  [[nodiscard]] hxc::Rect convertPageRectToPDF(hxc::Rect const& rect) const;

  // True when drawing the page leaves saves and restores of the drawing state unbalanced (a
  // Push transform node without its Pop, or a Pop without a Push).
  [[nodiscard]] bool pageInconsistent() const;

  // outputPagePreamble with this page, then the content as a VBox draws it, then
  // outputPageEnd with this page.
  void callWithContext(NodeContext& context) const override;
  // Background colour, page size, the three record lists (each a u64 count and its entries),
  // then the content in the box form.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseNodeTo(hxc::Writer& writer) const override;
  // Reads the form above into this page; each list is emptied just before its entries are read.
  // Counts are not trusted: nothing is reserved from them.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader) override;

private:
  hxc::Size _pageSize;
  int32_t _rotation = 0;
  hxc::Colour _backgroundColour;
  std::vector<SyncRect> _syncRects;
  std::vector<GotoRect> _gotoRects;
  std::vector<NamedDestination> _destinationPoints;
};

} // namespace hxt
