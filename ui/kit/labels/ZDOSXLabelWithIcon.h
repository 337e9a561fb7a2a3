// ZDOSXLabelWithIcon: an icon followed by a title that acts as a borderless button: it shows the
// pointing hand, fades icon and title from a base to a hover colour while the pointer is over
// it, and on a click pops up a menu, then calls its handler, or else sends its action.
// ZDOSXBadge: a small red capsule with short, bold, white, centred text, cut with "..." when
// too narrow.
//
// Threads: the main thread only; fade steps run on the main loop and skip a view that is gone.
#pragma once

#include <QImage>
#include <QPointer>
#include <functional>
#include <string>

#include "ui/kit/labels/ZDOSXLabel.h"

#include <QMenu>
class ZDOSXImageView;

class ZDOSXLabelWithIcon : public ZDOSXView {
public:
  using MouseDownHandler = std::function<void(hxc::Rect const& locationInWindow)>;

  ZDOSXLabelWithIcon(hxc::Rect const& frame, QString const& title, QImage const& icon);
  explicit ZDOSXLabelWithIcon(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 10)) : ZDOSXLabelWithIcon(frame, QString(), QImage()) {}
  ~ZDOSXLabelWithIcon() override;

  [[nodiscard]] QString title() const;
  void setTitle(QString const& title);
  // The recoloured icon shown.
  [[nodiscard]] QImage icon() const;
  void setIcon(QImage const& icon);
  [[nodiscard]] zd::ui::FontPtr font() const;
  void setFont(zd::ui::FontPtr font);
  [[nodiscard]] zd::ui::ColourPtr baseForegroundColour() const { return _baseForegroundColour; }
  void setBaseForegroundColour(zd::ui::ColourPtr colour);
  [[nodiscard]] zd::ui::ColourPtr hoverForegroundColour() const { return _hoverForegroundColour; }
  void setHoverForegroundColour(zd::ui::ColourPtr colour);
  [[nodiscard]] zd::ui::ColourPtr displayForegroundColour() const { return _displayForegroundColour; }
  void setDisplayForegroundColour(zd::ui::ColourPtr colour);
  // Fades the display colour to the colour in 11 steps over 0.2 seconds; a later fade supersedes it.
  void animateToColour(zd::ui::ColourPtr colour);
  // Fade steps scheduled and not yet run.
  [[nodiscard]] int pendingFadeSteps() const { return _pendingFadeSteps; }

  [[nodiscard]] int64_t tag() const { return _tag; }
  void setTag(int64_t tag) { _tag = tag; }
  [[nodiscard]] QMenu* popupMenu() const { return _popupMenu.data(); }
  void setPopupMenu(QMenu* menu) { _popupMenu = menu; }
  [[nodiscard]] std::string const& action() const { return _action; }
  void setAction(std::string action) { _action = std::move(action); }
  // A QObject that is also a Responder; null once destroyed (null: the responder chain).
  [[nodiscard]] QObject* target() const { return _target.data(); }
  void setTarget(QObject* target) { _target = target; }
  void setMouseDownEventHandler(MouseDownHandler handler) { _mouseDownEventHandler = std::move(handler); }

  [[nodiscard]] ZDOSXLabel* titleLabel() const { return _label; }
  [[nodiscard]] ZDOSXImageView* imageView() const { return _imageView; }
  [[nodiscard]] QString description() const;
  void redoLayout();
  // Runs a click as the mouse would (tests, keyboard activation).
  void performClick(hxc::Point locationInWindow);

protected:
  void mouseOccupancyChanged() override;
  void mousePressEvent(QMouseEvent* event) override;
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  ZDOSXLabel* _label;
  ZDOSXImageView* _imageView;
  zd::ui::ColourPtr _baseForegroundColour;
  zd::ui::ColourPtr _hoverForegroundColour;
  zd::ui::ColourPtr _displayForegroundColour;
  QImage _originalButtonIcon;
  int64_t _tag = 0;
  QPointer<QMenu> _popupMenu;
  std::string _action;
  QPointer<QObject> _target;
  MouseDownHandler _mouseDownEventHandler;
  int64_t _animationIndex = 0;
  int _pendingFadeSteps = 0;
};

class ZDOSXBadge : public ZDOSXLabel {
public:
  ZDOSXBadge(hxc::Rect const& frame, QString const& text);
  using QWidget::update;
  void update(QString const& text) { setText(text); }
};
