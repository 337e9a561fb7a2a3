/*
 * Gives the window bases their placing, closing and dragging behaviour. Escape and the borderless
 * window's corner button both go through the virtual performClose, while other ways of closing
 * reach closeEvent directly. The borderless window starts its will-close work from whichever of
 * the two comes first, and a shared flag stops the second from repeating it. Showing the window
 * again clears that flag, so the same object can be closed and reopened.
 */
#include "ui/kit/windows/ZDOSXWindows.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

#include "ui/kit/labels/ZDOSXLabelWithIcon.h"

using zdui::appkit::kViewMaxXMargin;
using zdui::appkit::kViewMinYMargin;

// ---- Utility window ----

ZDOSXUtilityWindow::ZDOSXUtilityWindow(hxc::Rect const& contentRect, uint64_t styleMask) : Window(contentRect, styleMask) {}

void ZDOSXUtilityWindow::centreWindowWithXOffset(double xOffset, double yOffset) {
  auto const screen = zdui::appkit::mainScreen();
  hxc::Rect const area = screen ? screen->frame : hxc::Rect();
  setFrameOrigin(zdui::appkit::centredWindowOrigin(frame().size, area, xOffset, yOffset));
}

void ZDOSXUtilityWindow::performClose() { close(); }

void ZDOSXUtilityWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    performClose();
    event->accept();
    return;
  }
  Window::keyPressEvent(event);
}

// ---- Borderless window ----

namespace {
QImage zdBorderlessCloseIcon() {
  // A small grey cross in a 12-point square.
  QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
  // Set before the painter is created, so that drawing is in points: 24 pixels at ratio 2 make 12
  // points, and the cross runs from 3 to 9.
  image.setDevicePixelRatio(2);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(120, 120, 120), 1.5));
  painter.drawLine(QPointF(3, 3), QPointF(9, 9));
  painter.drawLine(QPointF(9, 3), QPointF(3, 9));
  return image;
}
} // namespace

ZDOSXBorderlessWindow::ZDOSXBorderlessWindow(hxc::Rect const& contentRect)
    : ZDOSXUtilityWindow(contentRect, zdui::appkit::kWindowStyleMaskBorderless),
      _backgroundColour(zd::ZDColour::colourWithWhite(1.0, 1.0)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowFlag(Qt::NoDropShadowWindowHint, false);
}

void ZDOSXBorderlessWindow::setBackingView(zdui::appkit::View* view) {
  _backingView = view;
  if (auto* kitView = dynamic_cast<ZDOSXView*>(view)) {
    kitView->setBackgroundColour(_backgroundColour);
    kitView->setOutlineShape(ZDOSXView::kOutlineShapeRoundedRectangle);
    kitView->setCornerRadius(10.0);
  }
  QImage const icon = zdBorderlessCloseIcon();
  double const side = icon.width() / icon.devicePixelRatio();
  double const height = view ? view->bounds().size.height : 0;
  // With y pointing up, a view 300 high puts the button at y 278 and its top edge at 290, 10 below
  // the view's top.
  auto* button = new ZDOSXLabelWithIcon(hxc::Rect(10.0, height - 22.0, side, side));
  button->setIcon(icon);
  button->setAutoresizingMask(kViewMaxXMargin | kViewMinYMargin);
  QPointer<ZDOSXBorderlessWindow> weakSelf(this);
  button->setMouseDownEventHandler([weakSelf](hxc::Rect const&) {
    if (weakSelf) weakSelf->performClose();
  });
  _closeButton = button;
  if (view) {
    view->addSubview(button);
  } else {
    button->setParent(this); // kept with the window, shown nowhere
    button->hide();
  }
}

void ZDOSXBorderlessWindow::runWillCloseOnce() {
  if (_willCloseRan) return;
  // Set before the handler runs, so a handler that itself closes the window does not start the
  // work again.
  _willCloseRan = true;
  if (_willCloseHandler) _willCloseHandler();
}

void ZDOSXBorderlessWindow::performClose() {
  runWillCloseOnce();
  close();
}

void ZDOSXBorderlessWindow::closeEvent(QCloseEvent* event) {
  // However the window closes, the will-close work runs, and only once.
  runWillCloseOnce();
  ZDOSXUtilityWindow::closeEvent(event);
}

void ZDOSXBorderlessWindow::showEvent(QShowEvent* event) {
  _willCloseRan = false;
  ZDOSXUtilityWindow::showEvent(event);
}

void ZDOSXBorderlessWindow::mousePressEvent(QMouseEvent* event) {
  // Remembers where in the window the press fell. Window at (100, 100) and press at (130, 110)
  // give (30, 10); a move to (200, 150) then puts the window at (170, 140), so it does not jump to
  // the pointer.
  _dragOffset = event->globalPosition().toPoint() - pos();
  event->accept();
}

void ZDOSXBorderlessWindow::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - _dragOffset);
}
