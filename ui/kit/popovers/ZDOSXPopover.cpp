/*
 * Wraps a message for display in a popover, covers a window with a sheet while work goes on, and
 * adapts a Qt check box and a thin line to the kit. The message content measures its text once per
 * request, and both the recommended size and the label's frame come from that same measurement.
 * Its view is built on the first request or the first show, whichever comes earlier, and then
 * follows the widget's size.
 */
#include "ui/kit/popovers/ZDOSXPopover.h"

#include "ui/kit/appearance/KitFont.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

// Null when no popover is open, and also when the open one is a platform popover of another class.
ZDOSXPopover* ZDOSXPopover::currentPopover() { return dynamic_cast<ZDOSXPopover*>(zdui::appkit::Popover::currentPopover()); }

// ---- Message content ----

ZDOSXMessageViewController::ZDOSXMessageViewController(QString const& message, double width)
    : _message(message), _width(width), _font(zd::ui::AppAppearance::defaultAppearance().largeFont()) {}

hxc::Size ZDOSXMessageViewController::requiredTextSize() const {
  // The width is always the full wrap width, even for a short message; only the height depends on
  // the text. The label must use this same font and wrap its lines, or the measured height no
  // longer fits.
  return hxc::Size(_width, _font->heightOfTextWithWidth(_message, _width));
}

hxc::Size ZDOSXMessageViewController::recommendedSize() const {
  hxc::Size const text = requiredTextSize();
  // The 15 points are the label's left and bottom inset: text of 200 by 40 asks for 215 by 55.
  return hxc::Size(text.width + 15, text.height + 15);
}

zdui::appkit::View* ZDOSXMessageViewController::view() {
  if (!_view) {
    hxc::Size const size = requiredTextSize();
    _view = new zdui::appkit::View(hxc::Rect(0, 0, size.width + 30, size.height + 30));
    _view->setParent(this);
    _label = new ZDOSXLabel(hxc::Rect(15, 15, size.width, size.height));
    _label->setFont(_font);
    _label->setTextColour(zd::ui::AppAppearance::defaultAppearance().primaryForegroundColour());
    _label->setMultiline(true);
    _label->setText(_message);
    _view->addSubview(_label);
    // Without a parent the widget sizes itself, with 15 points on every side of the label: text of
    // 200 by 40 gives 230 by 70.
    if (parentWidget() == nullptr) {
      resize(static_cast<int>(size.width + 30), static_cast<int>(size.height + 30));
    } else {
      // Already placed (in a popover, which sized it): the view takes the size it was given.
      _view->setFrame(hxc::Rect(0, 0, width(), height()));
    }
    // Qt does not show a child added to a parent that is already visible, so this call is needed
    // when the view is built from showEvent.
    _view->show();
  }
  return _view;
}

void ZDOSXMessageViewController::showEvent(QShowEvent* event) {
  // Shown without anyone asking for the view (a popover only shows its content): build it now,
  // else the popover is an empty box.
  (void)view();
  QWidget::showEvent(event);
}

void ZDOSXMessageViewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (_view) {
    _view->setFrame(hxc::Rect(0, 0, width(), height()));
  }
}

// ---- Blocking sheet ----

ZDOSXBlockingMessageSheet::ZDOSXBlockingMessageSheet(QWidget* owner) : Sheet(hxc::Size(400, 200)), _owningWindow(owner) {
  setStyleMask(zdui::appkit::kWindowStyleMaskBorderless);
  _placeholderView = new ZDOSXPlaceholderView(contentView()->bounds());
  _placeholderView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  contentView()->addSubview(_placeholderView);
}

ZDOSXBlockingMessageSheet::~ZDOSXBlockingMessageSheet() = default;

void ZDOSXBlockingMessageSheet::setMessage(QString const& text) {
  auto appearance = zd::PlaceholderMessageAppearance::defaultAppearance();
  appearance.arrangement = 1;
  appearance.scale = 1;
  appearance.auxiliaryViewEdgeInsets = ZDEdgeInsets{0, 0, 30, 0};
  // Each call makes a new message that replaces the previous one, so a pointer taken earlier from
  // message() no longer belongs to what the sheet shows.
  _placeholderViewMessage = ZDPlaceholderMessage::withProgressIndicatorAndTitle(text, appearance);
  _placeholderView->setMessages({_placeholderViewMessage});
}

void ZDOSXBlockingMessageSheet::show() {
  if (_currentlyVisible) return;
  _currentlyVisible = true;
  // The owner is a guarded pointer: once destroyed it reads as null and no sheet begins. The
  // sheet's result is ignored.
  if (_owningWindow) (void)beginOn(_owningWindow, [](int64_t) {});
}

void ZDOSXBlockingMessageSheet::hide() {
  if (!_currentlyVisible) return;
  _currentlyVisible = false;
  closeSheetAsDone();
}

// ---- Check box ----

ZDOSXCheckbox::ZDOSXCheckbox(hxc::Rect const& frame) : ZDOSXControl(frame) {
  _checkbox = new QCheckBox(QString(), this);
  _checkbox->setGeometry(0, 0, static_cast<int>(frame.size.width), static_cast<int>(frame.size.height));
  // A click by the user fires the action; setting the state from code does not.
  QObject::connect(_checkbox, &QCheckBox::clicked, this, [this](bool) { invokeTargetAction(nullptr); });
}

void ZDOSXCheckbox::setChecked(bool checked) { _checkbox->setChecked(checked); }

void ZDOSXCheckbox::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXControl::frameSizeChanged(oldSize);
  // No Qt layout manages the check box, so it must be resized by hand; fractions of a point are
  // cut off.
  _checkbox->setGeometry(0, 0, static_cast<int>(bounds().size.width), static_cast<int>(bounds().size.height));
}

// ---- Separator ----

ZDOSXMiniToolbarSeparator::ZDOSXMiniToolbarSeparator()
    : ZDOSXTile(hxc::Size(10, 20), ZDEdgeInsets{4, 4.5, 4, 4.5}, new ZDOSXView(hxc::Rect(0, 0, 1, 12)), ZDOSXTilePayloadPlacementFill) {
  // The insets leave exactly the view's size: 10 - 4.5 - 4.5 = 1 wide and 20 - 4 - 4 = 12 high.
  // The visible line is the border on one edge of that view, not a fill.
  auto* line = static_cast<ZDOSXView*>(payload());
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  line->setBorderWidth(appearance.standardBorderWidth());
  line->setBorderColour(appearance.borderColour());
  line->setBorderComponents(hxc::EBorderComponents::MaxXEdge);
}
