#include "ui/organiser/ZDOSXSSBManagementView.h"

#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

ZDOSXSSBManagementView::ZDOSXSSBManagementView(hxc::Rect const& frame, ZDOSXOrganiserContext context)
    : ZDOSXView(frame), _context(std::move(context)) {
  setAutoresizesSubviews(true);
  _placeholderView = new ZDOSXPlaceholderView(bounds());
  _placeholderView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  auto const appearance = zd::PlaceholderMessageAppearance::defaultAppearance();
  auto small = appearance;
  small.scale = 0;
  _placeholderView->setMessages({ZDPlaceholderMessage::withTitle(QStringLiteral("No Granted Files or Folders"), appearance),
                                 ZDPlaceholderMessage::withTitle(QStringLiteral("Files and folders you open in Zendri are listed here."), small)});
  addSubview(_placeholderView);
}
