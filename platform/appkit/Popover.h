// zdui::appkit::Popover: a transient window shown next to a rectangle of a view, with one rule:
// at most one popover is on screen at a time. A popover asked to show while another one is
// shown closes the other and does not show itself; asked again, it shows. Content that states a
// recommended size (PopoverContent) sizes the popover when it shows.
//
// The current popover is the last one shown; closing it does not clear it, and dismiss closes
// it if it is still shown.
//
// A popover that refuses first responder leaves the keys where they are, so it grabs nothing:
// it is a window of its own above the others, and it minds its surroundings itself. It never
// stands over an open menu: a menu (any popup window that is not a popover) closes it, and one
// asked to show while a menu is open waits for the menu to close (a close or dismiss meanwhile
// forgets it). It follows its anchor's window when that moves or changes size, and closes with
// it. A transient one also closes at a mouse press outside it, which goes on to its target.
//
// Threads: the main thread only. Ownership: callers own their popovers (the current-popover
// reference is weak); the popover owns its content widget.
#pragma once

#include <QPointer>
#include <QWidget>

#include "common/core/Geometry.h"

namespace zdui::appkit {

class View;

// The edge of the rectangle the popover stands at, with the platform's values (y upwards).
enum class PopoverEdge : int { minX = 0, minY = 1, maxX = 2, maxY = 3 };

// Popover content that knows its size.
class PopoverContent {
public:
  virtual ~PopoverContent() = default;
  [[nodiscard]] virtual hxc::Size recommendedSize() const = 0;
};

// The popover's one-pixel outline, drawn over its content and blind to the mouse.
class PopoverOutline : public QWidget {
public:
  explicit PopoverOutline(QWidget* parent);

protected:
  void paintEvent(QPaintEvent* event) override;
};

class Popover : public QWidget {
public:
  Popover();
  ~Popover() override;

  // The content; the popover takes it over. Null removes it.
  void setContentWidget(QWidget* content);
  [[nodiscard]] QWidget* contentWidget() const { return _content; }
  // Gives the content back to the caller, who then owns it; the popover is left empty.
  [[nodiscard]] QWidget* takeContentWidget();
  void setContentSize(hxc::Size const& size);

  // Shows the popover at the edge of the rectangle (in the view's own coordinates, y upwards),
  // unless another popover is shown: that one is closed and the answer is false. As the
  // platform's popovers do, it keeps to the available area of the screen that holds the
  // rectangle: when the asked edge has no room for it there, it opens at the opposite edge; when
  // neither has room, at the one with more, pulled into the screen; and along the edge it is
  // shifted as far as it must be to stay on the screen.
  bool tryShowRelativeToRect(hxc::Rect const& rect, View* view, PopoverEdge edge);
  // The same beside a rectangle of any widget, in its Qt coordinates (y downwards).
  bool tryShowRelativeToWidgetRect(QRect const& rect, QWidget* widget, PopoverEdge edge);
  [[nodiscard]] bool isShown() const { return isVisible(); }
  // The edge it stood at when it last showed: the asked one, or its opposite for want of room.
  [[nodiscard]] PopoverEdge shownEdge() const { return _shownEdge; }

  void setRefuseFirstResponder(bool refuse);
  [[nodiscard]] bool refuseFirstResponder() const { return _refuseFirstResponder; }
  [[nodiscard]] bool acceptsFirstResponder() const { return !_refuseFirstResponder; }
  // Transient: a mouse press outside the popover closes it (see above).
  void setTransient(bool transient) { _transient = transient; }
  [[nodiscard]] bool transient() const { return _transient; }
  // Asked to show while a menu was open, and waiting for it to close.
  [[nodiscard]] bool waitsForMenu() const { return _waitsForMenu; }

  // Whether a menu (a popup window that is not a popover) is open.
  [[nodiscard]] static bool menuIsOpen();

  [[nodiscard]] static Popover* currentPopover();
  // Closes the current popover if there is one.
  static void dismiss();

  // Places the popover at its anchor again and shows it (the menu watch's call; not for callers).
  void showAtAnchor();

protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void _place();
  void _watchAnchorWindow(QWidget* window);

  QWidget* _content = nullptr;
  QWidget* _outline;
  bool _refuseFirstResponder = false;
  bool _transient = false;
  bool _waitsForMenu = false;
  PopoverEdge _shownEdge = PopoverEdge::minY;
  // Where it was last asked to stand: the rectangle of the widget (its Qt coordinates), the edge.
  QPointer<QWidget> _anchorWidget;
  QRect _anchorRect;
  PopoverEdge _askedEdge = PopoverEdge::minY;
  QPointer<QWidget> _anchorWindow;
};

} // namespace zdui::appkit
