// ZDOSXLabelWithIcon and ZDOSXBadge.
#include "ui/kit/labels/ZDOSXLabelWithIcon.h"

#include <QGraphicsDropShadowEffect>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include "platform/appkit/ImageSupport.h"
#include "platform/appkit/Responder.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/utilities/ZDImageUtilities.h"

ZDOSXLabelWithIcon::ZDOSXLabelWithIcon(hxc::Rect const& frame, QString const& title, QImage const& icon) : ZDOSXView(frame) {
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  _imageView = new ZDOSXImageView(hxc::Rect(0, 0, 10, 10));
  _imageView->setVerticalAlignment(1);
  _label = new ZDOSXLabel(hxc::Rect(0, 0, 10, 10));
  _label->setBackgroundColour(zd::ZDColour::colourWithWhite(0.85, 1));
  _label->setFont(appearance.smallFont());
  _label->setHorizontalPadding(2);
  _label->setTextColour(zd::ZDColour::colourWithWhite(0.25, 1));
  _label->setHorizontalAlignment(1);
  _label->setVerticalAlignment(1);
  _label->setText(title);
  addSubview(_imageView);
  addSubview(_label);
  _baseForegroundColour = appearance.mediumForegroundColour();
  _hoverForegroundColour = zd::ZDColour::zendriBlue();
  setRespondToMouseOver(true);
  setCursorKind(zdui::appkit::CursorKind::pointingHand);
  // This call comes last because it needs both subviews and the base colour: it tints icon and
  // title with that colour and runs the first layout.
  setIcon(icon);
}

// Raises the index so that it no longer matches the one captured by fade steps still queued.
ZDOSXLabelWithIcon::~ZDOSXLabelWithIcon() { ++_animationIndex; }

QString ZDOSXLabelWithIcon::title() const { return _label->text(); }

void ZDOSXLabelWithIcon::setTitle(QString const& title) {
  _label->setText(title);
  redoLayout();
}

QImage ZDOSXLabelWithIcon::icon() const { return _imageView->image(); }

// Keeps the untinted icon as the source for later tints, shows it in the base colour and lays out
// again, because the title starts where the icon ends. A fade already running is not cancelled:
// its next step tints the new icon.
void ZDOSXLabelWithIcon::setIcon(QImage const& icon) {
  _originalButtonIcon = icon;
  setDisplayForegroundColour(_baseForegroundColour);
  redoLayout();
}

zd::ui::FontPtr ZDOSXLabelWithIcon::font() const { return _label->font(); }

void ZDOSXLabelWithIcon::setFont(zd::ui::FontPtr font) {
  _label->setFont(std::move(font));
  redoLayout();
}

// Stores the colour without applying it, since redoLayout places the subviews and tints nothing.
// The next setIcon or the next fade back from hover brings it on display.
void ZDOSXLabelWithIcon::setBaseForegroundColour(zd::ui::ColourPtr colour) {
  _baseForegroundColour = std::move(colour);
  redoLayout();
}

void ZDOSXLabelWithIcon::setHoverForegroundColour(zd::ui::ColourPtr colour) {
  _hoverForegroundColour = std::move(colour);
  redoLayout();
}

// Tints from _originalButtonIcon, not from the image on show, so the steps of a fade do not build
// on one another's result. A null colour shows the icon untinted.
void ZDOSXLabelWithIcon::setDisplayForegroundColour(zd::ui::ColourPtr colour) {
  _displayForegroundColour = colour;
  _label->setTextColour(colour);
  _imageView->setImage(_originalButtonIcon.isNull() || !colour ? _originalButtonIcon
                                                               : zd::ui::imageRecolouredWithColour(_originalButtonIcon, colour));
}

// The start colour is read once, before any step runs, so a fade begun halfway through another
// continues from the colour then on display. The captured index tells each step whether its fade
// is still the latest.
void ZDOSXLabelWithIcon::animateToColour(zd::ui::ColourPtr colour) {
  int64_t const index = ++_animationIndex;
  zd::ui::ColourPtr const start = _displayForegroundColour;
  QPointer<ZDOSXLabelWithIcon> const guard(this);
  for (int step = 0; step <= 10; ++step) {
    ++_pendingFadeSteps;
    QTimer::singleShot(step * 20, this, [guard, index, start, colour, step] {
      if (guard) {
        // Counted down before the check below, so steps of a superseded fade leave the count as
        // well and it returns to 0.
        --guard->_pendingFadeSteps;
      }
      if (!guard || guard->_animationIndex != index) {
        return; // a later fade took over, or the view is gone
      }
      // Steps are 20 ms apart, so step 5 runs at about 100 ms with fraction 0.5: a red going from
      // 0.2 to 0.6 is then 0.4. Step 10 gives fraction 1, the target itself.
      double const fraction = step / 10.0;
      // With a null colour at either end there is nothing to interpolate: the start is held
      // through step 9 and step 10 switches to the target.
      if (!start || !colour) {
        guard->setDisplayForegroundColour(step == 10 ? colour : start);
        return;
      }
      hxc::Colour const a = start->hxcColour();
      hxc::Colour const b = colour->hxcColour();
      guard->setDisplayForegroundColour(zd::ZDColour::colourWithComponents(
          a.red() + (b.red() - a.red()) * fraction, a.green() + (b.green() - a.green()) * fraction,
          a.blue() + (b.blue() - a.blue()) * fraction, a.alpha() + (b.alpha() - a.alpha()) * fraction));
    });
  }
}

void ZDOSXLabelWithIcon::mouseOccupancyChanged() {
  animateToColour(mouseIsInside() ? _hoverForegroundColour : _baseForegroundColour);
  ZDOSXView::mouseOccupancyChanged();
}

// The menu does not replace the click: exec returns once the menu closes, and the handler or
// action runs after it. A handler takes precedence, so an action set beside it is not sent.
void ZDOSXLabelWithIcon::performClick(hxc::Point locationInWindow) {
  if (_popupMenu) {
    _popupMenu->setFont(_label->font() ? _label->font()->platformFont() : QFont());
    _popupMenu->exec(mapToGlobal(QPoint(0, height())));
  }
  if (_mouseDownEventHandler) {
    // Calls a copy, so a handler that sets another handler on this view does not destroy the
    // function being run.
    MouseDownHandler const handler = _mouseDownEventHandler;
    handler(hxc::Rect(locationInWindow.x, locationInWindow.y, 0, 0));
  } else if (!_action.empty()) {
    // The cast gives null for an unset or destroyed target and for an object that is not a
    // Responder; these cases, like a target that does not respond to the action, go to the
    // responder chain.
    auto* const receiver = dynamic_cast<zdui::appkit::Responder*>(_target.data());
    if (receiver != nullptr && receiver->respondsToAction(_action)) {
      receiver->performAction(_action, this);
    } else {
      (void)zdui::appkit::ResponderChain::shared().sendAction(_action, this, this);
    }
  }
}

void ZDOSXLabelWithIcon::mousePressEvent(QMouseEvent* event) {
  QPointF const inWindow = mapTo(window(), event->position());
  // Qt measures y from the top and performClick takes it from the bottom: in a window 400 high, a
  // press at y 30 is passed as 370.
  performClick(hxc::Point(inWindow.x(), window()->height() - inWindow.y()));
}

void ZDOSXLabelWithIcon::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  redoLayout();
}

// Must run after any change of icon, title, font or size. An empty part is hidden and gets an
// empty frame, so a title without an icon starts at 0.
void ZDOSXLabelWithIcon::redoLayout() {
  bool const imageHidden = _imageView->image().isNull();
  bool const labelHidden = _label->text().isEmpty();
  _imageView->setHidden(imageHidden);
  _label->setHidden(labelHidden);
  hxc::Rect const b = bounds();
  double titleStart = 0;
  if (imageHidden) {
    _imageView->setFrame(hxc::Rect());
  } else {
    double const imageWidth = zdui::appkit::pointSize(_imageView->image()).width;
    _imageView->setFrame(hxc::Rect(0, 0, imageWidth, b.size.height));
    // Leaves a gap of 3 after the icon: with an icon 16 wide in a view 100 wide, the title starts
    // at 19 and is 81 wide.
    titleStart = imageWidth + 3;
  }
  _label->setFrame(labelHidden ? hxc::Rect() : hxc::Rect(titleStart, 0, b.size.width - titleStart, b.size.height));
}

QString ZDOSXLabelWithIcon::description() const {
  return QStringLiteral("ZDOSXLabelWithIcon: %1 {%2}").arg(title(), QString::asprintf("%p", static_cast<void const*>(this)));
}

ZDOSXBadge::ZDOSXBadge(hxc::Rect const& frame, QString const& text) : ZDOSXLabel(frame) {
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  setFont(appearance.smallFont()->boldVersion());
  setTextColour(zd::ZDColour::whiteColour());
  setVerticalAlignment(1);
  setHorizontalAlignment(2);
  setMultiline(false);
  setTruncateWithEllipsis(true);
  setOutlineShape(kOutlineShapeRoundedRectangle);
  setCornerRadius(20);
  setBackgroundColour(zd::ZDColour::redColour()->lighterColour(0.1));
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(appearance.lightForegroundColour()->platformColour());
  shadow->setOffset(0, 1); // one point down
  shadow->setBlurRadius(1);
  setGraphicsEffect(shadow);
  // This is the overload taking a string, which sets the text; the inherited QWidget::update
  // overloads request a repaint.
  update(text);
}
