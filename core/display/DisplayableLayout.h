// Page layouts: where each page of a displayable document goes on the viewer's scrolling
// surface for its page modes (one page or two per row, continuous or a few at a time) and its
// grid of small pages. Pure computations over the pages' sizes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "common/core/Geometry.h"

namespace zd {

class DisplayableDocument;

enum EDisplayablePageMode : int32_t {
  kDisplayablePageModeSingleContinuous = 0,
  kDisplayablePageModeTwoContinuous = 1,
  kDisplayablePageModeTwoContinuousCover = 2,
  kDisplayablePageModeSingleContinuousSeparated = 3,
  kDisplayablePageModeSingle = 4,
  kDisplayablePageModeTwo = 5,
};

struct DisplayableLayout {
  std::map<uint64_t, hxc::Rect> pageRects; // by 1-based page number, in layout units
  double contentWidth = 0;
  double contentHeight = 0;
};

struct GridLayoutParameters {
  uint64_t columns = 1;
  double spacing = 0;
  double width = 0;
  bool coverPage = false;
};

struct FullpageLayoutParameters {
  double spacing = 0;
  double width = 0;
  double scale = 1;
};

struct SinglepageLayoutParameters {
  double width = 0;
  double spacing = 0;
  uint64_t basePage = 0;
  uint64_t pageCount = 1;
};

// True for the modes that show only part of the document (4 and 5).
[[nodiscard]] bool limitedRangeViewerMode(EDisplayablePageMode mode);
[[nodiscard]] hxc::Size displayableMaximumPageSize(std::shared_ptr<DisplayableDocument> const& document);
[[nodiscard]] DisplayableLayout generateGridLayout(std::shared_ptr<DisplayableDocument> const& document,
                                                   GridLayoutParameters const& parameters);
[[nodiscard]] DisplayableLayout generateFullpageLayout(std::shared_ptr<DisplayableDocument> const& document,
                                                       FullpageLayoutParameters const& parameters);
[[nodiscard]] DisplayableLayout generateSinglePageLayout(std::shared_ptr<DisplayableDocument> const& document,
                                                         SinglepageLayoutParameters const& parameters);

} // namespace zd
