// zd::PDFViewState: where the output viewer stands (page, point on it, zoom, page mode, grid
// view), saved with a tab's state as JSON and restored from it.
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/Geometry.h"
#include "common/core/JSONSerialisable.h"
#include "core/display/DisplayableLayout.h"

namespace zd {

class PDFViewState : public hxc::JSONSerialisable {
public:
  [[nodiscard]] static std::shared_ptr<PDFViewState> defaultViewState() { return std::make_shared<PDFViewState>(); }
  void safeInit(int64_t pageNumber, hxc::Point point, double scaleFactor, bool gridded, EDisplayablePageMode pageMode);

  [[nodiscard]] int64_t pageNumber() const { return _pageNumber; }
  [[nodiscard]] hxc::Point point() const { return _point; }
  [[nodiscard]] double scaleFactor() const { return _scaleFactor; }
  [[nodiscard]] bool gridded() const { return _gridded; }
  [[nodiscard]] EDisplayablePageMode pageMode() const { return _pageMode; }

  // {"page_number", "point", "scale_factor", "gridded", "page_mode"}.
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  // Stops at the first failing member (fields read before it keep their new values); a page
  // mode above 3 (taken as unsigned) loads as 0.
  std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) override;

private:
  int64_t _pageNumber = 0; // 0-based
  hxc::Point _point;
  double _scaleFactor = 1.0;
  bool _gridded = false;
  EDisplayablePageMode _pageMode = kDisplayablePageModeSingleContinuous;
};

} // namespace zd
