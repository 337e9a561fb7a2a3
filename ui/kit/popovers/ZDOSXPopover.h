// Popovers and small controls of the kit:
//   ZDOSXPopover: the platform popover (one on screen at a time; content with a recommended size
//     sizes it) that may refuse first responder. The current popover is not held by the kit: once
//     its owner releases a closed popover, there is no current popover.
//   ZDOSXMessageViewController: popover content showing one message wrapped to a width.
//   ZDOSXBlockingMessageSheet: a borderless sheet covering a window with a message above a
//     spinning progress indicator while the core works.
//   ZDOSXCheckbox: a check box as a kit control.
//   ZDOSXMiniToolbarSeparator: a 10-point tile drawing a thin vertical line.
//
// Threads: the main thread.
#pragma once

#include <QCheckBox>
#include <QPointer>
#include <memory>

#include "platform/appkit/Popover.h"
#include "platform/appkit/Sheet.h"
#include "ui/kit/base/ZDOSXControl.h"
#include "ui/kit/tiles/ZDOSXTile.h"

class ZDOSXPlaceholderView;
class ZDPlaceholderMessage;
class ZDOSXLabel;

class ZDOSXPopover : public zdui::appkit::Popover {
public:
  [[nodiscard]] static ZDOSXPopover* currentPopover();
  static void dismiss() { zdui::appkit::Popover::dismiss(); }
};

// Views shown in popovers that must not take the keyboard when their popover shows.
class ZDOSXPopoverViewProtocol {
public:
  virtual ~ZDOSXPopoverViewProtocol() = default;
  [[nodiscard]] virtual bool suppressFirstResponderWhenPopoverShows() const = 0;
};

class ZDOSXMessageViewController : public QWidget, public zdui::appkit::PopoverContent {
public:
  ZDOSXMessageViewController(QString const& message, double width);
  [[nodiscard]] hxc::Size requiredTextSize() const;
  [[nodiscard]] hxc::Size recommendedSize() const override;
  // The view, built on first use: the label 15 points in from the left and bottom.
  [[nodiscard]] zdui::appkit::View* view();
  [[nodiscard]] ZDOSXLabel* label() const { return _label; }

protected:
  // Builds the view when it has not been asked for yet.
  void showEvent(QShowEvent* event) override;
  // The view follows the size the popover gives, keeping the label at its bottom-left corner.
  void resizeEvent(QResizeEvent* event) override;

private:
  QString _message;
  double _width;
  zd::ui::FontPtr _font;
  zdui::appkit::View* _view = nullptr;
  ZDOSXLabel* _label = nullptr;
};

class ZDOSXBlockingMessageSheet : public zdui::appkit::Sheet {
public:
  explicit ZDOSXBlockingMessageSheet(QWidget* owner);
  ~ZDOSXBlockingMessageSheet() override;
  // Shows the text (the record's second string) above a spinning indicator.
  void setMessage(QString const& text);
  void show();
  void hide();
  [[nodiscard]] bool currentlyShown() const { return _currentlyVisible; }
  [[nodiscard]] ZDOSXPlaceholderView* placeholderView() const { return _placeholderView; }
  [[nodiscard]] std::shared_ptr<ZDPlaceholderMessage> const& message() const { return _placeholderViewMessage; }

private:
  ZDOSXPlaceholderView* _placeholderView;
  std::shared_ptr<ZDPlaceholderMessage> _placeholderViewMessage;
  QPointer<QWidget> _owningWindow;
  bool _currentlyVisible = false;
};

class ZDOSXCheckbox : public ZDOSXControl {
public:
  explicit ZDOSXCheckbox(hxc::Rect const& frame = hxc::Rect(0, 0, 18, 18));
  [[nodiscard]] bool checked() const { return _checkbox->isChecked(); }
  // Sets the state only; no action fires.
  void setChecked(bool checked);
  [[nodiscard]] bool enabled() const { return _checkbox->isEnabled(); }
  void setEnabled(bool enabled) { _checkbox->setEnabled(enabled); }
  [[nodiscard]] QString accessibilityTitle() const { return _checkbox->accessibleName(); }
  void setAccessibilityTitle(QString const& title) { _checkbox->setAccessibleName(title); }
  [[nodiscard]] QCheckBox* button() const { return _checkbox; }

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  QCheckBox* _checkbox;
};

class ZDOSXMiniToolbarSeparator : public ZDOSXTile {
public:
  ZDOSXMiniToolbarSeparator();
};
