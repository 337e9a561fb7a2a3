// zd::DisplayableDocument, zd::DisplayablePage, zd::DisplayableCharacterInformation: how the
// viewer sees typeset output (a PDF file or the engine's page-node document) as numbered pages
// that measure, draw, give their characters and their links; DisplayableHyperlink and
// DisplayableTarget, the link records; zd::DisplayableTrivialPage, the placeholder of a page
// that cannot be shown.
//
// Coordinates: page rectangles, link areas and character boxes are in points with the origin at
// the bottom-left corner of the displayed page, y upwards, rotation applied.
//
// Ownership: documents and pages are held by shared pointers; a document keeps every page it
// made until it is released. Threads: the page cache takes no lock and is used on the
// application queue; pages answering true to pageDrawCanRunSlowly may be drawn on several
// background threads at once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "common/core/Geometry.h"
#include "common/core/String.h"

namespace hxt::coregraphics {
class GraphicsContext;
}

namespace zd {

// What a link leads to. kind: 0 no action, 1 go to page and point in this document, 2 open url.
struct DisplayableTarget {
  int64_t page = -1;  // 1-based; -1 when the link gives no page of this document
  hxc::Point point;   // y upwards: page coordinates (node documents) or the PDF's user space
  double scale = 1.0;
  hxc::String url;
  int32_t kind = 0;

  bool operator==(DisplayableTarget const&) const = default;
};

struct DisplayableHyperlink {
  hxc::Rect rect; // clickable area in page coordinates
  DisplayableTarget target;
};

class DisplayableCharacterInformation {
public:
  virtual ~DisplayableCharacterInformation() = default;
  [[nodiscard]] virtual uint64_t numberOfCharacters() = 0;
  // Callers pass indices below numberOfCharacters.
  [[nodiscard]] virtual uint32_t characterAtIndex(uint64_t index) = 0;
  [[nodiscard]] virtual hxc::Rect rectForCharacterAtIndex(uint64_t index) = 0;
};

class DisplayablePage {
public:
  virtual ~DisplayablePage() = default;
  // The displayed box in points, rotation applied (width and height exchanged for quarter turns).
  [[nodiscard]] virtual hxc::Rect pageRect() = 0;
  [[nodiscard]] virtual double pageAngle() = 0;
  [[nodiscard]] virtual uint64_t pageNumber() = 0;
  [[nodiscard]] virtual bool pageDrawCanRunSlowly() = 0;
  // Draws the whole page scaled into the rectangle; the context's graphics state is kept.
  virtual void drawInContext(hxt::coregraphics::GraphicsContext& context, hxc::Rect const& rect) = 0;
  [[nodiscard]] virtual std::shared_ptr<DisplayableCharacterInformation> characterInformation() = 0;
  [[nodiscard]] virtual std::vector<DisplayableHyperlink> hyperlinks() = 0;
  // True when this page draws exactly as the other (the same page of a newer document that left
  // it as it was), so that what shows of the other stands for this one. False when unknown.
  [[nodiscard]] virtual bool drawsAs(DisplayablePage const& other) const {
    (void)other;
    return false;
  }
};

class DisplayableDocument {
public:
  virtual ~DisplayableDocument() = default;
  [[nodiscard]] virtual uint64_t numberOfPages() = 0;
  [[nodiscard]] virtual hxc::String displayName() = 0;

  // The page of a 1-based index, made on first request and kept (a null answer too).
  [[nodiscard]] std::shared_ptr<DisplayablePage> pageAtIndex(uint64_t index);

protected:
  // Called only through pageAtIndex.
  [[nodiscard]] virtual std::shared_ptr<DisplayablePage> createPageAtIndex(uint64_t index) = 0;
  // A page too small to show (under 0.0001 points in either direction) becomes a placeholder
  // with the same number.
  [[nodiscard]] static std::shared_ptr<DisplayablePage> placeholderUnlessShowable(
      std::shared_ptr<DisplayablePage> page, uint64_t index);

private:
  std::map<uint64_t, std::shared_ptr<DisplayablePage>> _pageCache;
};

class DisplayableTrivialPage final : public DisplayablePage {
public:
  void safeInit(uint64_t pageNumber) { _pageNumber = pageNumber; }

  hxc::Rect pageRect() override { return hxc::Rect(0, 0, 100, 100); }
  double pageAngle() override { return 0; }
  uint64_t pageNumber() override { return _pageNumber; }
  bool pageDrawCanRunSlowly() override { return false; }
  // A light grey square with a crossed circle.
  void drawInContext(hxt::coregraphics::GraphicsContext& context, hxc::Rect const& rect) override;
  std::shared_ptr<DisplayableCharacterInformation> characterInformation() override { return nullptr; }
  std::vector<DisplayableHyperlink> hyperlinks() override { return {}; }

private:
  uint64_t _pageNumber = 0;
};

} // namespace zd
