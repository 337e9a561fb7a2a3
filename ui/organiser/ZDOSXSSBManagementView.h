// The "File Accessibility" tab, shown only when the application runs confined to the files the
// user granted it. Outside such confinement every path is accessible and the tab is not shown;
// this view then lists nothing but says so.
//
// Threads: the main thread.
#pragma once

#include "ui/kit/base/ZDOSXView.h"
#include "ui/organiser/ZDOSXOrganiserContext.h"

class ZDOSXPlaceholderView;

class ZDOSXSSBManagementView : public ZDOSXView {
public:
  ZDOSXSSBManagementView(hxc::Rect const& frame, ZDOSXOrganiserContext context);
  [[nodiscard]] ZDOSXPlaceholderView* placeholderView() const { return _placeholderView; }

private:
  ZDOSXOrganiserContext _context;
  ZDOSXPlaceholderView* _placeholderView;
};
