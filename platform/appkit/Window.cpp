// zdui::appkit::Window: style masks as window flags, global coordinates flipped against the main
// screen, and the content view kept at the window's size.
#include "platform/appkit/Window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "platform/appkit/Toolbar.h"
#include "platform/appkit/View.h"

namespace zdui::appkit {

namespace {

// Escape out of a menu of the bar closes the menu and leaves the bar, giving the keys back to
// the widget that had them. (Qt keeps the bar in its keyboard mode after Escape, with the
// title highlighted and the keys held, where a second Escape would be needed.)
class MenuEscapeFilter : public QObject {
public:
  explicit MenuEscapeFilter(QMenuBar* bar) : QObject(bar), _bar(bar) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        qobject_cast<QMenu*>(watched) != nullptr) {
      // After the menu has handled its Escape and the bar has taken the keys.
      QPointer<QMenuBar> bar = _bar;
      QTimer::singleShot(0, bar, [bar] {
        if (bar && bar->window()->focusWidget() == bar && QApplication::activePopupWidget() == nullptr) {
          QKeyEvent leave(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
          QApplication::sendEvent(bar, &leave);
        }
      });
    }
    return false;
  }

private:
  QMenuBar* _bar;
};

double mainScreenHeight() {
  QScreen const* const screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().height() : 0.0;
}

} // namespace

Qt::WindowFlags windowFlagsForStyleMask(uint64_t mask) {
  Qt::WindowFlags flags = Qt::Window;
  if (mask & kWindowStyleMaskUtilityWindow) {
    flags = Qt::Tool;
  } else if (mask & kWindowStyleMaskDocModalWindow) {
    flags = Qt::Sheet;
  }
  if (!(mask & kWindowStyleMaskTitled)) {
    return flags | Qt::FramelessWindowHint;
  }
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
  if (mask & kWindowStyleMaskClosable) {
    flags |= Qt::WindowCloseButtonHint;
  }
  if (mask & kWindowStyleMaskMiniaturizable) {
    flags |= Qt::WindowMinimizeButtonHint;
  }
  if (mask & kWindowStyleMaskResizable) {
    flags |= Qt::WindowMaximizeButtonHint;
  }
  return flags;
}

ScreenGeometry screenGeometry(QScreen const& screen) {
  double const height = mainScreenHeight();
  return ScreenGeometry{globalRectFromQt(screen.geometry(), height), globalRectFromQt(screen.availableGeometry(), height),
                        screen.devicePixelRatio()};
}

std::optional<ScreenGeometry> mainScreen() {
  QScreen const* const screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    return std::nullopt;
  }
  return screenGeometry(*screen);
}

hxc::Rect globalRectFromQt(QRect const& rect, double mainScreenHeight) {
  return hxc::Rect(rect.x(), mainScreenHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

QRect globalRectToQt(hxc::Rect const& rect, double mainScreenHeight) {
  int const left = static_cast<int>(std::lround(rect.origin.x));
  int const top = static_cast<int>(std::lround(mainScreenHeight - rect.origin.y - rect.size.height));
  return QRect(left, top, static_cast<int>(std::lround(rect.size.width)), static_cast<int>(std::lround(rect.size.height)));
}

hxc::Point centredWindowOrigin(hxc::Size const& windowSize, hxc::Rect const& area, double xOffset, double yOffset) {
  return hxc::Point((area.size.width - windowSize.width) * 0.5 + xOffset,
                    (area.size.height - windowSize.height) * 0.5 + yOffset);
}

hxc::Point centredWindowOriginOnArea(hxc::Size const& windowSize, hxc::Rect const& area, double xOffset, double yOffset) {
  hxc::Point const origin = centredWindowOrigin(windowSize, area, xOffset, yOffset);
  return hxc::Point(origin.x + area.origin.x, origin.y + area.origin.y);
}

Window::Window(hxc::Rect const& contentRect, uint64_t styleMask)
    : QWidget(nullptr, windowFlagsForStyleMask(styleMask)), _styleMask(styleMask),
      _contentView(new View(hxc::Rect(0, 0, contentRect.size.width, contentRect.size.height))) {
  _contentView->setParent(this);
  _contentView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  setGeometry(globalRectToQt(contentRect, mainScreenHeight()));
  _contentView->show();
}

Window::~Window() = default;

void Window::setStyleMask(uint64_t mask) {
  _styleMask = mask;
  bool const visible = isVisible();
  setWindowFlags(windowFlagsForStyleMask(mask)); // hides the window, as Qt does
  if (visible) {
    show();
  }
}

hxc::Rect Window::frame() const { return globalRectFromQt(frameGeometry(), mainScreenHeight()); }

void Window::setFrameOrigin(hxc::Point const& origin) {
  hxc::Rect const current = frame();
  QRect const target = globalRectToQt(hxc::Rect(origin, current.size), mainScreenHeight());
  move(target.topLeft());
}

void Window::setContentSize(hxc::Size const& size) {
  resize(static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)) + toolbarStripHeight());
  // A hidden window gets its resize event only when shown: the content follows at once.
  _layoutContent();
}

int Window::toolbarStripHeight() const { return _toolbarStrip != nullptr ? ToolbarStrip::kHeight : 0; }

void Window::toolbarDidChange() {
  Toolbar* const toolbar = Toolbar::toolbarOfWindow(this);
  bool const wanted = toolbar != nullptr && toolbar->isVisible();
  int const before = toolbarStripHeight();
  if (wanted && _toolbarStrip == nullptr) {
    _toolbarStrip = new ToolbarStrip(this);
    _toolbarStrip->show();
  } else if (!wanted && _toolbarStrip != nullptr) {
    delete _toolbarStrip;
    _toolbarStrip = nullptr;
  }
  if (_toolbarStrip != nullptr) _toolbarStrip->setToolbar(toolbar);
  // The content keeps its size: the window grows or shrinks by the strip.
  int const change = toolbarStripHeight() - before;
  if (change != 0) resize(width(), height() + change);
  _layoutContent();
}

void Window::setMenuBar(QMenuBar* menuBar) {
  if (menuBar == _menuBar) {
    return;
  }
  int const before = _menuBar != nullptr ? _menuBar->sizeHint().height() : 0;
  delete _menuBar;
  _menuBar = menuBar;
  if (_menuBar != nullptr) {
    _menuBar->setParent(this);
    _menuBar->show();
    // The menus are the application's, shared by every window's bar; the filter dies with the bar.
    auto* filter = new MenuEscapeFilter(_menuBar);
    for (QAction* action : _menuBar->actions()) {
      if (QMenu* menu = action->menu()) {
        menu->installEventFilter(filter);
      }
    }
  }
  // The content keeps its size: the window grows or shrinks by the bar.
  int const change = (_menuBar != nullptr ? _menuBar->sizeHint().height() : 0) - before;
  if (change != 0) resize(width(), height() + change);
  _layoutContent();
}

void Window::_layoutContent() {
  int const bar = _menuBar != nullptr ? _menuBar->sizeHint().height() : 0;
  if (_menuBar != nullptr) _menuBar->setGeometry(0, 0, width(), bar);
  int const strip = toolbarStripHeight();
  if (_toolbarStrip != nullptr) _toolbarStrip->setGeometry(0, bar, width(), strip);
  _contentView->setFrame(hxc::Rect(0, 0, width(), std::max(0, height() - strip - bar)));
}

void Window::centreWithOffsets(double xOffset, double yOffset) {
  // The area left by panels and docks, at its own place among the screens: a window centred on
  // the bare frame could sit under a panel, or on another screen when the main one is not at
  // the origin.
  auto const screen = mainScreen();
  hxc::Rect const area = screen ? screen->visibleFrame : hxc::Rect();
  setFrameOrigin(centredWindowOriginOnArea(frame().size, area, xOffset, yOffset));
}

void Window::centre() {
  auto const screen = mainScreen();
  if (!screen) {
    return;
  }
  hxc::Point const origin = centredWindowOrigin(frame().size, screen->visibleFrame, 0, 0);
  setFrameOrigin(hxc::Point(origin.x + screen->visibleFrame.origin.x, origin.y + screen->visibleFrame.origin.y));
}

void Window::toggleFullScreen() {
  if (!_fullScreenAllowed) {
    return;
  }
  if (_styleMask & kWindowStyleMaskFullScreen) {
    setStyleMask(_styleMask & ~uint64_t(kWindowStyleMaskFullScreen));
    showNormal();
  } else {
    setStyleMask(_styleMask | kWindowStyleMaskFullScreen);
    showFullScreen();
  }
}

double Window::backingScaleFactor() const { return devicePixelRatio(); }

void Window::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _layoutContent();
}

void Window::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) {
    _awaitingDecorations = true;
    keepWithinScreen();
  }
}

bool Window::event(QEvent* event) {
  bool const handled = QWidget::event(event);
  if (_awaitingDecorations && isVisible() && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
      frameGeometry() != geometry()) {
    // The decorations are there: the frame with them goes within the screen too.
    _awaitingDecorations = false;
    keepWithinScreen();
  }
  return handled;
}

void Window::keepWithinScreen() {
  if (isFullScreen() || isMaximized() || (windowFlags() & Qt::WindowType_Mask) == Qt::Sheet) {
    return;
  }
  QRect const frame = frameGeometry();
  QScreen* home = nullptr;
  qint64 best = -1;
  for (QScreen* screen : QGuiApplication::screens()) {
    QRect const common = screen->availableGeometry() & frame;
    qint64 const area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
    if (area > best) {
      best = area;
      home = screen;
    }
  }
  if (best <= 0) {
    home = QGuiApplication::screenAt(frame.center());
    if (home == nullptr) home = QGuiApplication::primaryScreen();
  }
  if (home == nullptr) {
    return;
  }
  QRect const area = home->availableGeometry();
  // The decorations' share: what the frame holds beyond the window's own geometry.
  int const extraWidth = frame.width() - width();
  int const extraHeight = frame.height() - height();
  int const widest = std::max(1, area.width() - extraWidth);
  int const tallest = std::max(1, area.height() - extraHeight);
  if (width() > widest || height() > tallest) {
    setMinimumSize(std::min(minimumWidth(), widest), std::min(minimumHeight(), tallest));
    resize(std::min(width(), widest), std::min(height(), tallest));
  }
  QRect const now = frameGeometry();
  int const x = std::clamp(now.x(), area.left(), std::max(area.left(), area.left() + area.width() - now.width()));
  int const y = std::clamp(now.y(), area.top(), std::max(area.top(), area.top() + area.height() - now.height()));
  if (x != now.x() || y != now.y()) {
    move(x, y);
  }
}

} // namespace zdui::appkit
