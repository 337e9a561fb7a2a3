// The kit's window bases:
//   ZDOSXUtilityWindow: always takes key and main status, closes itself on Escape and centres
//     itself on the main screen with an offset.
//   ZDOSXBorderlessWindow: a utility window without title bar: clear and shadowed, dragged by
//     its background; its visible body is a white backing view with curved corners carrying the
//     window's own close button at the top left. Its will-close work runs once per close.
//   ZDOSXSheet: the document-modal sheets' base (ends as done -1002 or cancelled -1001).
//
// Threads: the main thread.
#pragma once

#include <QPointer>
#include <functional>

#include "platform/appkit/Sheet.h"
#include "platform/appkit/Window.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/labels/ZDOSXLabelWithIcon.h"


class ZDOSXUtilityWindow : public zdui::appkit::Window {
public:
  ZDOSXUtilityWindow(hxc::Rect const& contentRect, uint64_t styleMask);
  [[nodiscard]] bool canBecomeKeyWindow() const { return true; }
  [[nodiscard]] bool canBecomeMainWindow() const { return true; }
  [[nodiscard]] bool acceptsFirstResponder() const { return true; }
  // Centres on the main screen's frame (its origin not added) moved by the offsets; without a
  // screen, on the zero rectangle.
  void centreWindowWithXOffset(double xOffset, double yOffset);
  virtual void performClose();

protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class ZDOSXBorderlessWindow : public ZDOSXUtilityWindow {
public:
  using WillCloseHandler = std::function<void()>;

  explicit ZDOSXBorderlessWindow(hxc::Rect const& contentRect);
  [[nodiscard]] zdui::appkit::View* backingView() const { return _backingView; }
  // Rounds and whitens the view and puts the close button in its top-left corner.
  void setBackingView(zdui::appkit::View* view);
  [[nodiscard]] zd::ui::ColourPtr backgroundColour() const { return _backgroundColour; }
  [[nodiscard]] ZDOSXLabelWithIcon* closeButton() const { return _closeButton; }
  // The delegate's will-close work.
  void setWillCloseHandler(WillCloseHandler handler) { _willCloseHandler = std::move(handler); }
  void performClose() override;

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  void runWillCloseOnce();

  zd::ui::ColourPtr _backgroundColour;
  QPointer<zdui::appkit::View> _backingView;
  QPointer<ZDOSXLabelWithIcon> _closeButton;
  WillCloseHandler _willCloseHandler;
  bool _willCloseRan = false;
  QPoint _dragOffset;
};

class ZDOSXSheet : public zdui::appkit::Sheet {
public:
  using Sheet::Sheet;
  [[nodiscard]] bool canBecomeKeyWindow() const { return true; }
  [[nodiscard]] bool acceptsFirstResponder() const { return true; }
  void cancelOperation() { closeSheetAsCancelled(); }
};
