// Page layouts.
#include "core/display/DisplayableLayout.h"

#include <algorithm>

#include "core/display/Displayable.h"

namespace zd {

namespace {

// Places numbered pages for three views: a grid of small pages, one continuous column, and a short
// run side by side. Each generator first measures the pages to find one scale for all of them,
// then walks them in order and records a rectangle per page number. A page that cannot be made is
// given a size of 100 by 100, so it still takes a place. A null document gives a layout without
// rectangles.
hxc::Size layoutPageSize(DisplayableDocument& document, uint64_t index) {
  std::shared_ptr<DisplayablePage> const page = document.pageAtIndex(index);
  return page ? page->pageRect().size : hxc::Size(100, 100);
}

} // namespace

bool limitedRangeViewerMode(EDisplayablePageMode mode) { return uint32_t(mode) > 3; }

hxc::Size displayableMaximumPageSize(std::shared_ptr<DisplayableDocument> const& document) {
  hxc::Size maximum;
  if (!document) {
    return maximum;
  }
  uint64_t const n = document->numberOfPages();
  for (uint64_t i = 1; i <= n; ++i) {
    std::shared_ptr<DisplayablePage> const page = document->pageAtIndex(i);
    if (!page) {
      continue;
    }
    hxc::Size const size = page->pageRect().size;
    maximum.width = std::max(maximum.width, size.width);
    maximum.height = std::max(maximum.height, size.height);
  }
  return maximum;
}

DisplayableLayout generateGridLayout(std::shared_ptr<DisplayableDocument> const& document,
                                     GridLayoutParameters const& p) {
  DisplayableLayout layout;
  layout.contentWidth = p.width;
  if (!document) {
    return layout;
  }
  hxc::Size const maximum = displayableMaximumPageSize(document);
  // Zero columns counts as one, which keeps the division below defined.
  uint64_t const columns = std::max<uint64_t>(p.columns, 1);
  // Two outer margins and a gap between neighbours come off the width first. With width 340,
  // spacing 10 and 3 columns, c is (340 - 20 - 20) / 3 = 100; a widest page of 500 then gives a
  // scale of 0.2.
  double const c = (p.width - 2 * p.spacing - double(columns - 1) * p.spacing) / double(columns);
  double const s = maximum.width > 0 ? c / maximum.width : 1.0;
  double const rh = maximum.height * s;
  double y = p.spacing;
  int64_t k = -1;
  bool cover = p.coverPage;
  uint64_t const n = document->numberOfPages();
  for (uint64_t i = 1; i <= n; ++i) {
    k += 1;
    if (k == int64_t(columns)) {
      y += rh + p.spacing;
      k = 0;
    }
    hxc::Size const size = layoutPageSize(*document, i);
    double const w = size.width * s;
    double const h = size.height * s;
    double x = 0;
    if (cover) {
      x = (p.width - w) / 2;
      // The cover fills its row: setting k to the last column makes the next page wrap to column 0
      // of a new row.
      k = int64_t(columns) - 1;
      cover = false;
    } else {
      x = p.spacing + double(k) * (c + p.spacing) + (c - w) / 2;
    }
    layout.pageRects[i] = hxc::Rect(x, y + (rh - h) / 2, w, h);
  }
  layout.contentHeight = y + p.spacing + rh;
  return layout;
}

DisplayableLayout generateFullpageLayout(std::shared_ptr<DisplayableDocument> const& document,
                                         FullpageLayoutParameters const& p) {
  DisplayableLayout layout;
  layout.contentWidth = p.width * p.scale;
  if (!document) {
    return layout;
  }
  double maxW = displayableMaximumPageSize(document).width;
  if (maxW < 0.001) {
    maxW = 1.0;
  }
  double const f = p.width / maxW;
  double y = 0;
  uint64_t const n = document->numberOfPages();
  for (uint64_t i = 1; i <= n; ++i) {
    if (i > 1) {
      y += p.spacing;
    }
    hxc::Size const size = layoutPageSize(*document, i);
    double const w = size.width * f;
    double const h = size.height * f;
    // The fit to width comes first and scale multiplies the result, gaps included. With width 600,
    // widest page 300 and scale 1.5, a page 200 wide has w = 400, and its rectangle starts at 150
    // and is 600 wide.
    layout.pageRects[i] = hxc::Rect((p.width - w) / 2 * p.scale, y * p.scale, w * p.scale, h * p.scale);
    y += h;
  }
  layout.contentHeight = y * p.scale;
  return layout;
}

DisplayableLayout generateSinglePageLayout(std::shared_ptr<DisplayableDocument> const& document,
                                           SinglepageLayoutParameters const& p) {
  DisplayableLayout layout;
  if (!document) {
    return layout;
  }
  uint64_t const n = document->numberOfPages();
  uint64_t const first = p.basePage + 1;
  uint64_t const last = std::min(p.basePage + p.pageCount, n);
  // A base page at or past the end, or a page count of zero, leaves nothing to place.
  if (first > last) {
    return layout;
  }
  double sumW = 0;
  double maxW = 0;
  for (uint64_t j = first; j <= last; ++j) {
    double const w = layoutPageSize(*document, j).width;
    sumW += w + (j > first ? p.spacing : 0);
    maxW = std::max(maxW, w);
  }
  // Slots past the end still take room, each as wide as the widest page shown: with 5 pages,
  // basePage 4 and pageCount 2, last is 5 and missing is 1, so the lone page is not stretched over
  // the row.
  uint64_t const missing = p.basePage + p.pageCount - last;
  double const denominator = sumW + p.spacing * double(p.pageCount > 0 ? p.pageCount - 1 : 0) + maxW * double(missing);
  double const s = denominator > 0 ? p.width / denominator : 1.0;
  double x = 0;
  for (uint64_t j = first; j <= last; ++j) {
    std::shared_ptr<DisplayablePage> const page = document->pageAtIndex(j);
    hxc::Size const size = page ? page->pageRect().size : hxc::Size(100, 100);
    double const w = size.width * s;
    double const h = size.height * s;
    layout.pageRects[page ? page->pageNumber() : j] = hxc::Rect(x, 0, w, h);
    layout.contentWidth = w;
    layout.contentHeight = h;
    x += w + p.spacing;
  }
  return layout;
}

} // namespace zd
