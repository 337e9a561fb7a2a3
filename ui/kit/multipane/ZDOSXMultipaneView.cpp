/*
 * Shows one pane at a time in a delegate's window and acts as the delegate of that window's
 * toolbar. The toolbar asks for items by identifier; each item belongs to its pane and, when
 * triggered, sends the pane's tag through changePanes to showPane, where programmatic switches
 * also end up. showPane replaces the content, resizes the window and then reports the shown pane
 * to the delegate. The panes themselves are looked up through the delegate at each request and not
 * stored here.
 */
#include "ui/kit/multipane/ZDOSXMultipaneView.h"

#include <algorithm>

#include "ui/kit/appearance/KitAppearance.h"

using zdui::appkit::Toolbar;
using zdui::appkit::ToolbarItem;

ZDOSXMultipaneViewPane::ZDOSXMultipaneViewPane(hxc::Rect const& frame) : ZDOSXView(frame) {
  setBackgroundColour(zd::ui::AppAppearance::defaultAppearance().basicBackgroundColour());
}

// The item copies the pane's properties when it is made, so identifier, name, icon, tooltip and
// tag must be set before the first call; later setters do not reach it. It is a child of the pane,
// and if it is destroyed earlier the QPointer turns null and the next call makes another.
ToolbarItem* ZDOSXMultipaneViewPane::toolbarItem() {
  if (!_toolbarItem) {
    auto* item = new ToolbarItem(_paneIdentifier);
    item->setParent(this);
    // The title stands in for a null name; an empty but non-null name is kept.
    item->paletteLabel = _name.isNull() ? _title : _name;
    item->label = _name;
    item->image = _paneIcon;
    item->toolTip = _tooltip;
    item->tag = _tag;
    item->minSize = hxc::Size(80, 1);
    _toolbarItem = item;
  }
  return _toolbarItem;
}

std::unique_ptr<ZDOSXMultipaneView> ZDOSXMultipaneView::create(ZDOSXMultipaneViewDelegate* delegate) {
  if (!delegate) return nullptr;
  return std::unique_ptr<ZDOSXMultipaneView>(new ZDOSXMultipaneView(delegate));
}

// Reuses the toolbar a window already has, in which case the identifier goes unused. The main pane
// is marked as selected and gives the window its title, but its content appears with a call to
// showPane.
void ZDOSXMultipaneView::setupToolbar(QString const& identifier) {
  auto* window = _delegate->window();
  if (!window) return;
  Toolbar* toolbar = Toolbar::toolbarOfWindow(window);
  if (!toolbar) {
    toolbar = new Toolbar(identifier);
    Toolbar::setToolbarOfWindow(window, toolbar);
  }
  toolbar->allowsUserCustomization = false;
  toolbar->autosavesConfiguration = false;
  toolbar->displayMode = _toolbarDisplayMode;
  toolbar->sizeMode = _toolbarSizeMode;
  toolbar->setDelegate(this);
  if (auto* main = _delegate->getMainPane()) {
    toolbar->setSelectedItemIdentifier(main->paneIdentifier());
    window->setWindowTitle(main->title());
  }
}

// Keeps the top edge fixed. With a window at y 100 and 500 high, a pane 300 high and a toolbar
// height of 78, the new height is 378 and y is 600 - 378 = 222. A pane 700 high would give -178,
// which becomes 0.
hxc::Rect ZDOSXMultipaneView::frameForPane(hxc::Rect const& windowFrame, hxc::Rect const& paneFrame, double toolbarHeight) {
  double const height = toolbarHeight + paneFrame.size.height;
  double y = windowFrame.origin.y + windowFrame.size.height - height;
  if (y < 0) y = 0;
  return hxc::Rect(windowFrame.origin.x, y, paneFrame.size.width, height);
}

// A null pane means the main pane, yet the result is then false even though that pane is shown:
// true says that the requested pane itself was shown.
bool ZDOSXMultipaneView::showPane(ZDOSXMultipaneViewPane* pane) {
  bool const result = pane != nullptr;
  if (!pane) pane = _delegate->getMainPane();
  if (!pane) return false;
  auto* window = _delegate->window();
  hxc::Rect const windowFrame = window ? window->frame() : hxc::Rect();
  hxc::Rect const next = frameForPane(windowFrame, pane->frame(), static_cast<double>(_toolbarHeight));
  auto* content = _delegate->contentView();
  if (content && !content->subviews().empty()) {
    auto* first = content->subviews().front();
    // The pane already on show is left in place, so showing it again does not detach it.
    if (first != pane) first->removeFromSuperview();
  }
  if (window) {
    // The frame holds the title bar and toolbar: the content gets the rest. The top edge stays
    // where it was, measured on the frame the window really has once resized (the title bar's
    // height is the window manager's: a toolbar height taken before it decorated the window
    // moved the window a few pixels at every switch).
    double const top = windowFrame.origin.y + windowFrame.size.height;
    window->setContentSize(hxc::Size(next.size.width, next.size.height - static_cast<double>(_toolbarHeight)));
    double const height = window->frame().size.height;
    window->setFrameOrigin(hxc::Point(next.origin.x, std::max(0.0, top - height)));
  }
  if (content) {
    content->setFrame(pane->frame());
    // Qt hides a widget when its parent changes, so the explicit show after this is needed for a
    // pane just added.
    if (pane->parentWidget() != content) content->addSubview(pane);
    pane->show();
  }
  if (window) window->setWindowTitle(pane->title());
  // Told last, when content and title are in place, and with the main pane's identifier if that
  // one was substituted.
  _delegate->selectedPaneWithIdentifier(pane->paneIdentifier());
  return result;
}

bool ZDOSXMultipaneView::selectPaneInToolbar(ZDOSXMultipaneViewPane* pane) {
  if (auto* toolbar = Toolbar::toolbarOfWindow(_delegate->window()); toolbar && pane) {
    toolbar->setSelectedItemIdentifier(pane->paneIdentifier());
  }
  return showPane(pane);
}

// A negative tag, or one for which the delegate returns no pane, leads to the main pane.
void ZDOSXMultipaneView::changePanes(int64_t senderTag) {
  (void)showPane(senderTag < 0 ? nullptr : _delegate->getPaneByTag(senderTag));
}

// Measures what the window has beyond its content, title bar included: a frame 478 high around
// content 400 high gives 78. It does not feed showPane, which uses the fixed _toolbarHeight.
double ZDOSXMultipaneView::calcToolbarHeight() const {
  auto* window = _delegate->window();
  auto* toolbar = Toolbar::toolbarOfWindow(window);
  if (!toolbar || !toolbar->isVisible()) return 0;
  return window->frame().size.height - window->contentView()->frame().size.height;
}

ToolbarItem* ZDOSXMultipaneView::toolbarItemForIdentifier(QString const& identifier, bool /*willBeInserted*/) {
  auto* pane = _delegate->getPaneByIdentifier(identifier);
  if (!pane) return nullptr;
  ToolbarItem* item = pane->toolbarItem();
  // The pane keeps its item between requests, so the action is set again each time and leads to
  // the view that asked last. It captures this view by plain pointer, so the view must exist
  // whenever the item fires.
  item->action = [this](ToolbarItem* sender) { changePanes(sender->tag); };
  return item;
}

QStringList ZDOSXMultipaneView::toolbarDefaultItemIdentifiers() { return _delegate->paneIdentifiers(); }

QStringList ZDOSXMultipaneView::toolbarSelectableItemIdentifiers() { return _delegate->paneIdentifiers(); }

// The separator and spaces may be placed but are absent from the selectable list, as they have no
// pane to show.
QStringList ZDOSXMultipaneView::toolbarAllowedItemIdentifiers() {
  return _delegate->paneIdentifiers() << QString::fromLatin1(zdui::appkit::kToolbarSeparatorItemIdentifier)
                                      << QString::fromLatin1(zdui::appkit::kToolbarSpaceItemIdentifier)
                                      << QString::fromLatin1(zdui::appkit::kToolbarFlexibleSpaceItemIdentifier);
}
