/*
 * Keeps a checkable tool button in step with a popover that can also close by itself.
 * setShowingDropdown() is the centre: a press toggles it, and it builds the popover, redraws the
 * icon and sets the checked state. When the popover hides, hideEvent() calls popoverDidClose(),
 * which leads back to setShowingDropdown(false) unless the closing began there. A closed popover
 * stays in _currentPopover until the next opening or the destructor releases it.
 */
#include "ui/shared/ZDOSXToolbarPopoverButton.h"

#include <QIcon>
#include <cmath>

#include "ui/kit/utilities/ZDImageUtilities.h"

void ZDOSXToolbarButtonPopover::hideEvent(QHideEvent* event) {
  ZDOSXPopover::hideEvent(event);
  if (_didClose) {
    auto const didClose = _didClose; // may release this popover
    didClose();
  }
}

ZDOSXToolbarPopoverButton::ZDOSXToolbarPopoverButton(hxc::Rect const& frame, bool bordered) : ZDOSXView(frame) {
  setBorderComponents(hxc::EBorderComponents::None);
  _button = new QToolButton(this);
  _button->setGeometry(0, 0, static_cast<int>(std::lround(frame.size.width)), static_cast<int>(std::lround(frame.size.height)));
  _button->setAutoRaise(!bordered);
  _button->setCheckable(true);
  _button->setFocusPolicy(Qt::NoFocus);
  QObject::connect(_button, &QToolButton::clicked, this, [this] {
    // Qt has already flipped the checked state when clicked arrives, so the real state is put back
    // before the toggle decides on the new one.
    _button->setChecked(_showingDropdown && _currentPopover && _currentPopover->isShown()); // the state is ours
    didPushToolbarButton();
  });
}

// Members are destroyed in reverse order, the controller before the popover, so the content must
// be handed back while both still exist.
ZDOSXToolbarPopoverButton::~ZDOSXToolbarPopoverButton() { releasePopover(); }

void ZDOSXToolbarPopoverButton::setupIcon() {
  _originalImage = iconImage();
  // The base size is in logical units: an image 36 pixels wide at a device ratio of 2 counts as
  // 18.
  double const ratio = _originalImage.isNull() ? 1 : std::max(1.0, _originalImage.devicePixelRatio());
  _baseImageSize = _originalImage.isNull() ? hxc::Size() : hxc::Size(_originalImage.width() / ratio, _originalImage.height() / ratio);
  _imageScale = 1;
  updateImageTint();
}

void ZDOSXToolbarPopoverButton::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  _button->setGeometry(0, 0, static_cast<int>(std::lround(bounds().size.width)), static_cast<int>(std::lround(bounds().size.height)));
}

ZDOSXToolbarPopoverButtonContentController* ZDOSXToolbarPopoverButton::containedController() {
  // When createViewController() returns null nothing is kept, and the next call asks again.
  if (!_lazyContainedController) _lazyContainedController = createViewController();
  return _lazyContainedController.get();
}

QAction* ZDOSXToolbarPopoverButton::overFlowItem() {
  auto* controller = containedController();
  return controller ? controller->overFlowMenuItem() : nullptr;
}

hxc::Size ZDOSXToolbarPopoverButton::currentImageSize() const {
  return hxc::Size(_baseImageSize.width * _imageScale, _baseImageSize.height * _imageScale);
}

void ZDOSXToolbarPopoverButton::setImageScale(double scale) {
  if (scale == _imageScale) return;
  _imageScale = scale;
  updateImageTint();
}

void ZDOSXToolbarPopoverButton::setImageTintColour(zd::ui::ColourPtr colour) {
  _imageTintColour = std::move(colour);
  updateImageTint();
}

void ZDOSXToolbarPopoverButton::updateImageTint() {
  if (_originalImage.isNull()) return;
  // Each redraw starts from the original, so repeated tints and scales do not add up. While the
  // dropdown is showing, the icon appears untinted and at its original size.
  QImage image = _originalImage;
  if (_imageTintColour && !_showingDropdown) image = zd::ui::imageRecolouredWithColour(image, _imageTintColour);
  if (_imageScale != 1 && !_showingDropdown) image = zd::ui::imageRescaledToSize(image, currentImageSize());
  _shownImage = image;
  _button->setIcon(QIcon(QPixmap::fromImage(image)));
  _button->setIconSize(QSize(static_cast<int>(std::lround(image.width() / std::max(1.0, image.devicePixelRatio()))),
                             static_cast<int>(std::lround(image.height() / std::max(1.0, image.devicePixelRatio())))));
}

void ZDOSXToolbarPopoverButton::releasePopover() {
  if (!_currentPopover) return;
  // The member is emptied first, so a nested call finds nothing to release. Disarming comes before
  // the destruction, which could otherwise hide the popover and report a closing to the button.
  std::unique_ptr<ZDOSXToolbarButtonPopover> popover = std::move(_currentPopover);
  popover->disarm();
  // The content goes back to its controller, which keeps it for the next popover.
  (void)popover->takeContentWidget();
  popover.reset();
}

void ZDOSXToolbarPopoverButton::setShowingDropdown(bool showing) {
  if (showing == _showingDropdown) return;
  // Set before dismiss(): if that hides this button's popover, popoverDidClose() already sees the
  // new value and does not start a second change.
  _showingDropdown = showing;
  ZDOSXPopover::dismiss();
  bool shown = false;
  if (showing) {
    shown = true;
    if (!_currentPopover || !_currentPopover->isShown()) {
      aboutToShowPopup();
      releasePopover();
      QPointer<ZDOSXToolbarPopoverButton> self(this);
      // The closure holds a guarded pointer, so a popover that closes after the button is gone
      // calls nothing.
      _currentPopover = std::make_unique<ZDOSXToolbarButtonPopover>([self] {
        if (self) self->popoverDidClose();
      });
      if (auto* controller = containedController()) _currentPopover->setContentWidget(controller->view());
      shown = _currentPopover->tryShowRelativeToRect(bounds(), this, zdui::appkit::PopoverEdge::minY);
    }
  }
  updateImageTint();
  _button->setChecked(shown);
}

void ZDOSXToolbarPopoverButton::didPushToolbarButton() { setShowingDropdown(!_showingDropdown); }

void ZDOSXToolbarPopoverButton::popoverDidClose() {
  // The closing was started by setShowingDropdown(false), which has done the rest; only the button
  // needs to be switched off.
  if (!_showingDropdown) {
    _button->setChecked(false);
    return;
  }
  setShowingDropdown(false);
}

void ZDOSXToolbarPopoverButton::closePopover() {
  // The flag is not touched here; it follows through the popover's hide event.
  if (_currentPopover && _currentPopover->isShown()) _currentPopover->close();
}
