// zd::DisplayableDocument's page cache and the placeholder page.
#include "core/display/Displayable.h"

#include "platform/coregraphics/GraphicsContext.h"

namespace zd {

std::shared_ptr<DisplayablePage> DisplayableDocument::pageAtIndex(uint64_t index) {
  auto const found = _pageCache.find(index);
  if (found != _pageCache.end()) {
    return found->second;
  }
  std::shared_ptr<DisplayablePage> page = createPageAtIndex(index);
  _pageCache.emplace(index, page);
  return page;
}

std::shared_ptr<DisplayablePage> DisplayableDocument::placeholderUnlessShowable(
    std::shared_ptr<DisplayablePage> page, uint64_t index) {
  if (!page) {
    return page;
  }
  hxc::Rect const rect = page->pageRect();
  // The negated comparisons also catch a NaN width or height, which a plain less-than test would
  // let through.
  if (!(rect.size.width >= 0.0001) || !(rect.size.height >= 0.0001)) {
    auto placeholder = std::make_shared<DisplayableTrivialPage>();
    placeholder->safeInit(index);
    return placeholder;
  }
  return page;
}

void DisplayableTrivialPage::drawInContext(hxt::coregraphics::GraphicsContext& context, hxc::Rect const& rect) {
  context.saveGState();
  context.translateCTM(rect.origin.x, rect.origin.y);
  // From here the rectangle is the unit square: in one of 200 by 100, the circle spans 20 to 180
  // across, and the 0.05 line is 10 thick horizontally and 5 vertically.
  context.scaleCTM(rect.size.width, rect.size.height);
  context.setFillColour(hxc::Colour(0.9, 0.9, 0.9, 1.0));
  context.setStrokeColour(hxc::Colour(0.7, 0.7, 0.7, 1.0));
  context.fillRect(hxc::Rect(0, 0, 1, 1));
  context.setLineCap(hxt::coregraphics::LineCap::round);
  context.setLineWidth(0.05);
  context.beginPath();
  context.addEllipseInRect(hxc::Rect(0.1, 0.1, 0.8, 0.8));
  context.strokePath();
  context.beginPath();
  context.moveTo(0.1, 0.1);
  context.lineTo(0.9, 0.9);
  context.strokePath();
  context.restoreGState();
}

} // namespace zd
