// ZDOSXToolbarPopoverButton: the base of the toolbar buttons that open a popover (the share
// button, the symbol palette's button): a view holding an on/off button whose press opens or
// closes a transient popover below it, with a content controller made on first use and kept,
// and an icon that can be tinted and scaled.
//
// States: closed (showingDropdown false, button off) and open (showingDropdown true, button on
// while the popover shows). A press while closed opens; a press while open, a click outside the
// transient popover or the opening of any other popover closes. When showing is refused because
// another popover still showed (the attempt closes that one), the button stays off while
// showingDropdown stays true; the next press only resets it, and the press after that opens.
//
// The content controller keeps its view between popovers: each popover borrows it while it
// shows and gives it back when it closes.
//
// Threads: the main thread only.
#pragma once

#include <QAction>
#include <QImage>
#include <QPointer>
#include <QToolButton>
#include <memory>

#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/popovers/ZDOSXPopover.h"

namespace zd {
class Image;
}

// The content of a toolbar button's popover.
class ZDOSXToolbarPopoverButtonContentController {
public:
  virtual ~ZDOSXToolbarPopoverButtonContentController() = default;
  // The menu item standing for the button in an overflow menu (owned by the controller).
  [[nodiscard]] virtual QAction* overFlowMenuItem() = 0;
  // The popover's view, made on first use and owned by the controller while no popover shows it.
  [[nodiscard]] virtual QWidget* view() = 0;
};

// The popover of a toolbar button: tells the button when it closes.
class ZDOSXToolbarButtonPopover : public ZDOSXPopover {
public:
  explicit ZDOSXToolbarButtonPopover(std::function<void()> didClose) : _didClose(std::move(didClose)) {}
  // Closing no longer tells the button.
  void disarm() { _didClose = nullptr; }

protected:
  void hideEvent(QHideEvent* event) override;

private:
  std::function<void()> _didClose;
};

class ZDOSXToolbarPopoverButton : public ZDOSXView {
public:
  ZDOSXToolbarPopoverButton(hxc::Rect const& frame, bool bordered);
  ~ZDOSXToolbarPopoverButton() override;

  // The content controller, made by createViewController on the first call and kept.
  [[nodiscard]] ZDOSXToolbarPopoverButtonContentController* containedController();
  [[nodiscard]] QToolButton* embeddedButton() const { return _button; }
  // The content controller's overflow menu item.
  [[nodiscard]] QAction* overFlowItem();

  [[nodiscard]] double imageScale() const { return _imageScale; }
  void setImageScale(double scale);
  [[nodiscard]] hxc::Size currentImageSize() const;
  [[nodiscard]] zd::ui::ColourPtr imageTintColour() const { return _imageTintColour; }
  void setImageTintColour(zd::ui::ColourPtr colour);
  void updateImageTint();
  // The icon on the button now.
  [[nodiscard]] QImage const& shownImage() const { return _shownImage; }

  [[nodiscard]] bool enabled() const { return _button->isEnabled(); }
  void setEnabled(bool enabled) { _button->setEnabled(enabled); }
  [[nodiscard]] bool showingDropdown() const { return _showingDropdown; }
  void setShowingDropdown(bool showing);
  void closePopover();
  [[nodiscard]] ZDOSXToolbarButtonPopover* currentPopover() const { return _currentPopover.get(); }

  // The embedded button's action and the popover's closing.
  void didPushToolbarButton();
  void popoverDidClose();

protected:
  // For subclasses: the icon (none here), the content controller (none here) and a hook run
  // before a popover shows.
  [[nodiscard]] virtual QImage iconImage() const { return {}; }
  [[nodiscard]] virtual std::unique_ptr<ZDOSXToolbarPopoverButtonContentController> createViewController() { return nullptr; }
  virtual void aboutToShowPopup() {}
  // Subclasses call this at the end of their constructor (the icon is theirs).
  void setupIcon();
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  void releasePopover();

  QToolButton* _button;
  std::unique_ptr<ZDOSXToolbarButtonPopover> _currentPopover;
  std::unique_ptr<ZDOSXToolbarPopoverButtonContentController> _lazyContainedController;
  QImage _originalImage;
  hxc::Size _baseImageSize;
  double _imageScale = 1;
  zd::ui::ColourPtr _imageTintColour;
  bool _showingDropdown = false;
  QImage _shownImage;
};
