// The export ("share") button of the project window's toolbar and its popover. Pushing the
// button opens a popover headed "Export files" with one row per export action of the project;
// clicking a row sends the row's action down the responder chain from the button (where the
// project window controller performs it) and closes the popover. When the toolbar has no room for
// the button, its overflow entry is a "Share" item whose submenu offers the same actions.
//
// Which actions appear depends on the mode the project window sets: 0 in a lightweight window
// and for a LaTeX root without live typesetting, 1 for a LaTeX root typeset live (adds the zip
// with intermediate files), 2 when the root is not treated as LaTeX (adds the .tex translation).
// A change of mode rebuilds the rows of an already built popover at once (also while it shows)
// and tells the button's mode handler, so that the toolbar can take the new overflow entry.
//
//   ZDOSXShareButton: the toolbar popover button with the export icon.
//   ZDOSXShareViewController: the entries per mode, the overflow items and the popover's view.
//   ZDOSXShareActionsView: the popover's view: a header and one row per action, in order.
//   ZDOSXShareActionsViewTile: one row, highlighted under the pointer.
//
// Threads: the main thread only. Ownership: the controller owns its menus and actions; a row
// holds its action weakly and each action's function holds the controller weakly.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/appkit/Popover.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/shared/ZDOSXToolbarPopoverButton.h"

namespace zd {
class Action;
}

using ZDOSXShareButtonMode = int32_t;

class ZDOSXShareActionsViewTileBackingView : public ZDOSXView {
public:
  using OccupancyHandler = std::function<void(bool inside)>;
  using PressHandler = std::function<void(QMouseEvent* event)>;
  explicit ZDOSXShareActionsViewTileBackingView(hxc::Rect const& frame);
  void setMouseOccupancyChangeHandler(OccupancyHandler handler) { _occupancyHandler = std::move(handler); }
  // A press anywhere on the row (the label above lets the mouse through).
  void setPressHandler(PressHandler handler) { _pressHandler = std::move(handler); }

protected:
  void mouseOccupancyChanged() override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  OccupancyHandler _occupancyHandler;
  PressHandler _pressHandler;
};

class ZDOSXShareActionsViewTile : public ZDOSXTileWithBackingView {
public:
  explicit ZDOSXShareActionsViewTile(ZDOSXClickableLabel* label);
  [[nodiscard]] ZDOSXClickableLabel* label() const { return static_cast<ZDOSXClickableLabel*>(payload()); }
  [[nodiscard]] zd::ui::ColourPtr const& normalColour() const { return _normalColour; }
  [[nodiscard]] zd::ui::ColourPtr const& hoverColour() const { return _hoverColour; }
  [[nodiscard]] ZDOSXShareActionsViewTileBackingView* rowBackingView() const {
    return static_cast<ZDOSXShareActionsViewTileBackingView*>(backingView());
  }

private:
  zd::ui::ColourPtr _hoverColour;
  zd::ui::ColourPtr _normalColour;
};

class ZDOSXShareActionsView : public ZDOSXTessellation, public zdui::appkit::PopoverContent {
public:
  explicit ZDOSXShareActionsView(std::vector<std::shared_ptr<zd::Action>> const& actions);
  // Replaces the rows (and the height: 24 per row and 35 for the header).
  void setActions(std::vector<std::shared_ptr<zd::Action>> const& actions);
  [[nodiscard]] hxc::Size recommendedSize() const override { return frame().size; }
  // The rows from top to bottom.
  [[nodiscard]] std::vector<ZDOSXShareActionsViewTile*> rows() const;
  [[nodiscard]] ZDOSXLabel* header() const { return _header; }

private:
  ZDOSXLabel* _header;
};

class ZDOSXShareViewController : public QObject, public ZDOSXToolbarPopoverButtonContentController {
public:
  // anchor: where the actions start down the responder chain (the button).
  explicit ZDOSXShareViewController(QWidget* anchor);
  ~ZDOSXShareViewController() override;

  // Registers one entry: an empty set of modes stands for all three.
  void addItem(QString const& title, std::string const& action, std::set<ZDOSXShareButtonMode> const& modes);
  [[nodiscard]] QAction* overFlowMenuItem() override;
  [[nodiscard]] QWidget* view() override;
  [[nodiscard]] bool viewLoaded() const { return !_view.isNull(); }
  [[nodiscard]] ZDOSXShareActionsView* actionsView() const { return _view.data(); }
  [[nodiscard]] ZDOSXShareButtonMode typesetMode() const { return _mode; }
  // Stores the mode; a built view gets the mode's rows at once.
  void setTypesetMode(ZDOSXShareButtonMode mode);
  [[nodiscard]] std::vector<std::shared_ptr<zd::Action>> actionsForMode(ZDOSXShareButtonMode mode) const;
  // The action name of each entry of the mode, in order (tests).
  [[nodiscard]] std::vector<std::string> actionNamesForMode(ZDOSXShareButtonMode mode) const;

private:
  QPointer<QWidget> _anchor;
  ZDOSXShareButtonMode _mode = 0;
  std::map<ZDOSXShareButtonMode, std::unique_ptr<QMenu>> _modeMenus;
  std::map<ZDOSXShareButtonMode, std::vector<std::shared_ptr<zd::Action>>> _modeItems;
  std::map<ZDOSXShareButtonMode, std::vector<std::string>> _modeActionNames;
  QPointer<ZDOSXShareActionsView> _view;
};

class ZDOSXShareButton : public ZDOSXToolbarPopoverButton {
public:
  using ModeHandler = std::function<void(ZDOSXShareButtonMode)>;
  ZDOSXShareButton(hxc::Rect const& frame, bool bordered);
  ~ZDOSXShareButton() override;

  [[nodiscard]] ZDOSXShareButtonMode typesetMode() const { return _controller->typesetMode(); }
  // Passes the mode to the controller; a change calls the mode handler.
  void setTypesetMode(ZDOSXShareButtonMode mode);
  void setModeChangeHandler(ModeHandler handler) { _modeHandler = std::move(handler); }
  [[nodiscard]] ZDOSXShareViewController* controller() const { return _controller; }

protected:
  [[nodiscard]] QImage iconImage() const override;
  [[nodiscard]] std::unique_ptr<ZDOSXToolbarPopoverButtonContentController> createViewController() override;

private:
  // Made with the button; handed to the base on its first request, which then owns it.
  std::unique_ptr<ZDOSXShareViewController> _ownController;
  ZDOSXShareViewController* _controller;
  ModeHandler _modeHandler;
};
