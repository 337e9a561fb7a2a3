// ZDOSXOrganiserFilterBar: the utility bar above the Organiser's lists: a filter field that
// stretches across the bar, and, for the cloud-projects list, controls on its right.
//
// Threads: the main thread.
#pragma once

#include "ui/kit/bars/ZDOSXUtilityBar.h"
#include "ui/kit/fields/ZDOSXFilterField.h"

class ZDOSXOrganiserFilterBar : public ZDOSXUtilityBar {
public:
  explicit ZDOSXOrganiserFilterBar(QImage const& icon) : ZDOSXUtilityBar(hxc::Rect(0, 0, 100, standardHeight()), true) {
    _filterField = standardFilterFieldWithIcon(icon);
    (void)addLeftItem(_filterField, minimumFilterFieldWidth(), ZDEdgeInsets{4, 3, 3, 3}, true);
  }
  [[nodiscard]] ZDOSXFilterField* filterField() const override { return _filterField; }

private:
  ZDOSXFilterField* _filterField;
};
