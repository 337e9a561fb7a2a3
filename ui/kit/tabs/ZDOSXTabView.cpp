/*
 * Keeps tabs side by side in one content view, so that the current tab fills it and the others lie
 * whole widths to its left or right; changing the index slides them all. Each tab wraps a content
 * view and makes its own header button, which the tab view places in a separate header. A click on
 * that button goes through the tab's click handler to setCurrentTabIndex() and then to the change
 * handler. Changes of size, spacing or tabs lead to relayoutHeaderBar(), which places the buttons
 * and then the tabs without animation.
 */
#include "ui/kit/tabs/ZDOSXTabView.h"

#include <QVariantAnimation>

#include "common/system/Log.h"
#include "ui/kit/appearance/KitFont.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewMaxXMargin;
using zdui::appkit::kViewMinXMargin;
using zdui::appkit::kViewWidthSizable;

// ---- Tab ----

ZDOSXTabViewTab::ZDOSXTabViewTab(zdui::appkit::View* view, QString const& title, QImage const& icon, QString const& tooltip)
    : ZDOSXView(view ? view->frame() : hxc::Rect(0, 0, 0, 0)), _title(title), _icon(icon),
      _titleFont(zd::ui::AppAppearance::defaultAppearance().normalFont()), _underlyingView(view),
      _colourScheme(std::make_shared<zd::TabViewColourScheme>(zd::TabViewColourScheme{zd::ZDColour::redColour()})) {
  setAutoresizesSubviews(true);
  // A null view is allowed: the tab then has an empty frame and only its header.
  if (view) {
    view->setAutoresizesSubviews(true);
    view->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
    // The tab has taken over the view's frame, so the view moves to the tab's own origin;
    // otherwise its offset would count twice.
    view->setFrameOrigin(hxc::Point(0, 0));
    addSubview(view);
  }
  // A tab has either an icon or a title as its header, the icon taking precedence, so one of
  // _iconView and _titleField stays null and later code checks both.
  if (!icon.isNull()) {
    _iconView = new ZDOSXClickableImageView(hxc::Rect(0, 0, 10, 10));
    _iconView->setImage(icon);
    _iconView->setToolTip(tooltip);
    _iconView->setVerticalAlignment(1);
    _iconView->setHorizontalAlignment(2);
    _iconView->setOutlineShape(kOutlineShapeRoundedRectangle);
    _iconView->setAutoresizingMask(kViewMinXMargin | kViewMaxXMargin);
    // The plain pointer to the tab is enough here because the tab's destructor deletes the button.
    _iconView->setClickHandler([this](QMouseEvent*) { headerClicked(); });
  } else {
    _titleField = new ZDOSXClickableLabel(hxc::Rect(0, 0, 10, 10));
    _titleField->setToolTip(tooltip);
    _titleField->setFont(_titleFont);
    _titleField->setText(title);
    _titleField->setHorizontalAlignment(2);
    _titleField->setOutlineShape(kOutlineShapeRoundedRectangle);
    _titleField->setAutoresizingMask(kViewMinXMargin | kViewMaxXMargin);
    _titleField->setClickHandler([this](QMouseEvent*) { headerClicked(); });
    // A screen reader reads the header by the tab's title, as it reads the tab.
    _titleField->setAccessibleName(title);
    setAccessibleName(title);
  }
}

ZDOSXTabViewTab::~ZDOSXTabViewTab() {
  // The header button lives in the tab view's header, not in the tab.
  delete headerThumbnail();
}

void ZDOSXTabViewTab::headerClicked() {
  if (_clickHandler) _clickHandler(this);
}

void ZDOSXTabViewTab::setSelected(bool selected) {
  // There is no early return for an unchanged state: setTabs() relies on the colours being applied
  // again after it hands out the colour scheme.
  _selected = selected;
  updateBgColour();
}

// A selected tab is white on the highlight colour; any other takes the scheme's foreground and no
// background. The state is also written as "1" or "0" into the accessible description of both the
// tab and its button, so the two must change together.
void ZDOSXTabViewTab::updateBgColour() {
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  zd::ui::ColourPtr const foreground = _selected ? zd::ZDColour::whiteColour() : (_colourScheme ? _colourScheme->foregroundColour : nullptr);
  zd::ui::ColourPtr const background = _selected ? appearance.standardHighlightColour() : nullptr;
  if (_titleField) {
    _titleField->setTextColour(foreground);
    _titleField->setBackgroundColour(background);
    _titleField->setAccessibleDescription(QString::number(_selected ? 1 : 0));
  }
  if (_iconView) {
    _iconView->setTintColour(foreground);
    _iconView->setBackgroundColour(background);
    _iconView->setAccessibleDescription(QString::number(_selected ? 1 : 0));
  }
  setAccessibleDescription(QString::number(_selected ? 1 : 0));
}

double ZDOSXTabViewTab::widthOfText() const { return _titleFont->widthOfText(_title); }

ZDOSXView* ZDOSXTabViewTab::headerThumbnail() const {
  if (_iconView) return _iconView.data();
  return _titleField.data();
}

// For a tab with an icon this is where the header gets its accessible name, since the constructor
// names only title headers.
void ZDOSXTabViewTab::setTabAccessibilityLabel(QString const& label) {
  setAccessibleName(label);
  if (_titleField) _titleField->setAccessibleName(label);
  if (_iconView) _iconView->setAccessibleName(label);
}

void ZDOSXTabViewTab::moveToFrame(hxc::Rect const& frame, bool animated) {
  // A running slide is stopped and removed first, or its next steps would pull the tab towards the
  // old target. The new move then starts from wherever the tab is at that moment.
  if (_slide) {
    _slide->stop();
    delete _slide;
    _slide = nullptr;
  }
  if (!animated || frame == this->frame()) {
    setFrame(frame);
    return;
  }
  hxc::Rect const start = this->frame();
  _slide = new QVariantAnimation(this); // the tab owns it, so a tab that goes mid-slide takes it along
  // The appearance gives seconds and Qt wants whole milliseconds: 0.25 becomes 250.
  _slide->setDuration(static_cast<int>(zd::ui::AppAppearance::defaultAppearance().animationDuration() * 1000));
  _slide->setStartValue(0.0);
  _slide->setEndValue(1.0);
  QObject::connect(_slide, &QVariantAnimation::valueChanged, this, [this, start, frame](QVariant const& value) {
    double const t = value.toDouble();
    // Each component moves linearly from start to target. Going from x 0 to 400, t = 0.25 puts the
    // tab at 100.
    setFrame(hxc::Rect(start.origin.x + (frame.origin.x - start.origin.x) * t, start.origin.y + (frame.origin.y - start.origin.y) * t,
                       start.size.width + (frame.size.width - start.size.width) * t,
                       start.size.height + (frame.size.height - start.size.height) * t));
  });
  // Sets the exact target at the end, so no rounding from the interpolation remains.
  QObject::connect(_slide, &QVariantAnimation::finished, this, [this, frame] { setFrame(frame); });
  _slide->start();
}

// The animation object is kept after it finishes, so its existence alone does not mean the tab is
// moving.
bool ZDOSXTabViewTab::isSliding() const { return _slide && _slide->state() == QAbstractAnimation::Running; }

// ---- Tab view ----

ZDOSXTabView::ZDOSXTabView(hxc::Rect const& frame, bool headerUsesBottomBorder, uint64_t headerType)
    : ZDOSXView(frame), _headerType(headerType),
      _colourScheme(std::make_shared<zd::TabViewColourScheme>(
          zd::TabViewColourScheme{zd::ui::AppAppearance::defaultAppearance().primaryForegroundColour()})) {
  setAutoresizesSubviews(true);
  _tabHeaderView = new ZDOSXView(hxc::Rect(0, 0, 100, _headerBarHeight));
  _tabHeaderView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  _currentTabContentView = new ZDOSXView(hxc::Rect(0, 0, 100, 100));
  _tessellation = new ZDOSXTessellation(bounds(), 2);
  _tessellation->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  addSubview(_tessellation);
  if (headerUsesBottomBorder) {
    auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
    _tabHeaderView->setBorderComponents(hxc::EBorderComponents::MinYEdge);
    _tabHeaderView->setBorderColour(appearance.borderColour());
    _tabHeaderView->setBorderWidth(appearance.standardBorderWidth());
  }
  // Comes last because it puts the header, the content view and the tessellation together, and all
  // three must exist.
  headerBarHeightChanged();
}

ZDOSXTabView::~ZDOSXTabView() {
  // Once the tiles exist they own both views, and deleting them here as well would destroy them
  // twice.
  if (!_headerTile) {
    // Never laid out: the header and the content belong to no tile yet.
    delete _tabHeaderView;
    delete _currentTabContentView;
  }
}

void ZDOSXTabView::setTabs(std::vector<ZDOSXTabViewTab*> tabs) {
  if (tabs == _tabs) return;
  // Null entries are removed before the test for emptiness, so a list of nothing but nulls is
  // refused like an empty one, with the present tabs untouched.
  std::erase(tabs, nullptr);
  if (tabs.empty()) {
    // A programming error: reported, and the tabs kept (raising would end the program).
    ZDErr("[ZDOSXTabView initWithFrame] must not be set to an empty array");
    return;
  }
  // A tab the new list leaves out is taken off the content and header views, not destroyed: its
  // owner may set it again later (the sidebar's tabs come and go). Until then it waits, hidden,
  // in a holder of this view's, and goes with the view.
  for (auto* old : _tabs) {
    if (std::find(tabs.begin(), tabs.end(), old) != tabs.end()) continue;
    if (!_detachedTabs) {
      _detachedTabs = new QWidget(this);
      _detachedTabs->hide();
    }
    old->setParent(_detachedTabs);
    // The button has a different parent from its tab, so it has to be moved separately or it would
    // stay visible in the header.
    if (auto* button = old->headerThumbnail()) button->setParent(_detachedTabs);
  }
  _tabs = std::move(tabs);
  QPointer<ZDOSXTabView> weakSelf(this);
  for (size_t i = 0; i < _tabs.size(); ++i) {
    auto* tab = _tabs[i];
    tab->setColourScheme(_colourScheme);
    // Only tabs that are not yet in the content view are added, so those kept from the old list
    // stay where they are.
    if (tab->parentWidget() != _currentTabContentView) _currentTabContentView->addSubview(tab);
    if (auto* button = tab->headerThumbnail(); button && button->parentWidget() != _tabHeaderView) _tabHeaderView->addSubview(button);
    auto const index = static_cast<int64_t>(i);
    // The index is fixed in the handler, which is why each call of setTabs() gives every tab a new
    // one: after a reorder the old index would select the wrong tab. The change handler runs on
    // each click, even on the current tab, and is not called when setCurrentTabIndex() is used
    // directly.
    tab->setClickHandler([weakSelf, index](ZDOSXTabViewTab*) {
      if (!weakSelf) return;
      weakSelf->setCurrentTabIndex(index);
      if (weakSelf->_changeHandler) weakSelf->_changeHandler(weakSelf.data());
    });
  }
  relayoutHeaderBar();
  // What is kept is the position, not the tab. With tabs A, B, C and index 1, the new list A, C
  // shows C.
  if (_currentTabIndex < static_cast<int64_t>(_tabs.size())) {
    setCurrentTabIndex(_currentTabIndex);
  } else {
    // The current tab is gone: the first one slides in.
    _currentTabIndex = 0;
    // relayoutHeaderBar() has just placed the tabs by the old index. If that was 3, the first tab
    // lies three widths to the left and slides in from there.
    relayoutTabsWithAnimation(true);
    makeCurrentTabFirstResponder();
  }
}

// One width serves all buttons. Header type 0 takes the widest title if it exceeds the minimum:
// with a minimum of 60 and titles of 80 and 95 the result is 95 plus the padding. Other types
// don't measure titles.
double ZDOSXTabView::maximumHeaderButtonWidth() const {
  double width = _minimumHeaderButtonWidth;
  if (_headerType == 0) {
    for (auto* tab : _tabs) width = std::max(width, tab->widthOfText());
  }
  return width + titleInnerHorizontalPadding;
}

void ZDOSXTabView::setMinimumHeaderButtonWidth(double width) {
  if (width == _minimumHeaderButtonWidth) return;
  _minimumHeaderButtonWidth = width;
  relayoutHeaderBar();
}

void ZDOSXTabView::setInterHeaderButtonSpacing(double spacing) {
  if (spacing == _interHeaderButtonSpacing) return;
  _interHeaderButtonSpacing = spacing;
  relayoutHeaderBar();
}

void ZDOSXTabView::setCurrentTabIndex(int64_t index) {
  // Indexes outside the list are ignored, as is the current one, so a repeated call neither
  // restarts the slide nor takes the focus.
  if (index < 0 || index >= static_cast<int64_t>(_tabs.size()) || index == _currentTabIndex) return;
  _currentTabIndex = index;
  relayoutTabsWithAnimation(true);
  makeCurrentTabFirstResponder();
}

void ZDOSXTabView::makeCurrentTabFirstResponder() {
  if (_currentTabIndex < 0 || _currentTabIndex >= static_cast<int64_t>(_tabs.size())) return;
  if (auto* view = _tabs[static_cast<size_t>(_currentTabIndex)]->viewFocusedOnSelection()) view->setFocus(Qt::OtherFocusReason);
}

void ZDOSXTabView::setHeaderButtonHeight(double height, double verticalPadding) {
  // A header holds its title's line (the tabs' titles are in the normal font).
  height = zd::ui::AppAppearance::defaultAppearance().normalFont()->oneLineHeightAtLeast(height);
  // Compared after the height has been raised to the font's line, so asking again for the same too
  // small height counts as no change.
  if (height == _headerButtonHeight && verticalPadding == _verticalPaddingForHeaderButton) return;
  _headerButtonHeight = height;
  _verticalPaddingForHeaderButton = verticalPadding;
  // The padding counts above and below the button: a height of 24 with a padding of 4 makes a bar
  // of 32.
  _headerBarHeight = height + 2 * verticalPadding;
  headerBarHeightChanged();
}

void ZDOSXTabView::headerBarHeightChanged() {
  // Without an area nothing is built, but the heights already stored are used by the next call
  // that finds one.
  if (bounds().size.width == 0 || bounds().size.height == 0) return;
  ++_tileBuilds;
  // The tiles are made once and resized afterwards: a tile owns its payload, so the header and
  // content views must not pass from one tile to another.
  if (!_headerTile) {
    _headerTile = std::make_shared<ZDOSXTile>(hxc::Size(0, _headerBarHeight), ZDEdgeInsets{}, _tabHeaderView);
    _contentTile = std::make_shared<ZDOSXTile>(hxc::Size(0, _headerBarHeight), ZDEdgeInsets{}, _currentTabContentView);
    _tessellation->setHeadTiles({_headerTile});
    _tessellation->setTailTiles({_contentTile});
  }
  _headerTile->setSize(hxc::Size(0, _headerBarHeight));
  _contentTile->setSize(hxc::Size(0, _headerBarHeight));
  _tessellation->designateTileAsMainTile(_contentTile, hxc::Size(0, _headerBarHeight));
  // Retiling comes before the layout of the tabs, because their frames are taken from the content
  // view's bounds.
  _tessellation->retile();
  relayoutHeaderBar();
}

void ZDOSXTabView::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  // The tessellation is resized first for the same reason: the tabs must be measured against the
  // new content size.
  _tessellation->setFrame(bounds());
  relayoutHeaderBar();
}

void ZDOSXTabView::relayoutHeaderBar() {
  double const w = std::max(maximumHeaderButtonWidth(), _minimumHeaderButtonWidth);
  auto const n = static_cast<double>(_tabs.size());
  // Centres the row of buttons. With a width of 500, three buttons of 100 and a spacing of 10, the
  // row takes 320, so the buttons start at 90, 200 and 310. A row wider than the view gives a
  // negative start and sticks out equally on both sides.
  double x = (bounds().size.width - (n * w + (n - 1) * _interHeaderButtonSpacing)) / 2;
  for (auto* tab : _tabs) {
    if (auto* button = tab->headerThumbnail()) button->setFrame(hxc::Rect(x, _verticalPaddingForHeaderButton, w, _headerButtonHeight));
    x += _interHeaderButtonSpacing + w;
  }
  relayoutTabsWithAnimation(false);
}

void ZDOSXTabView::relayoutTabsWithAnimation(bool animated) {
  for (size_t i = 0; i < _tabs.size(); ++i) {
    _tabs[i]->setSelected(static_cast<int64_t>(i) == _currentTabIndex);
    _tabs[i]->moveToFrame(mainFrameDisplaced(static_cast<int64_t>(i) - _currentTabIndex), animated);
  }
}

// Bounds are used, not the frame, because the tabs are children of the content view. At a width of
// 400 with tab 1 current, tabs 0, 1 and 2 get x offsets of -400, 0 and 400.
hxc::Rect ZDOSXTabView::mainFrameDisplaced(int64_t displacement) const {
  hxc::Rect frame = _currentTabContentView->bounds();
  frame.origin.x += static_cast<double>(displacement) * frame.size.width;
  return frame;
}
