// The multipane view: a window whose content is one of several panes, picked with the buttons of
// the window's toolbar (one per pane). Showing a pane swaps it into the owner's content view and
// resizes the window to the pane plus 78 points for title bar and toolbar, keeping the window's
// top edge in place (the bottom never goes below 0).
//   ZDOSXMultipaneViewPane: a pane; its toolbar item is made once, on first request.
//   ZDOSXMultipaneViewDelegate: what the owner supplies.
//
// Threads: the main thread.
#pragma once

#include <QPointer>
#include <memory>

#include "platform/appkit/Toolbar.h"
#include "platform/appkit/Window.h"
#include "ui/kit/base/ZDOSXView.h"

class ZDOSXMultipaneViewPane : public ZDOSXView {
public:
  explicit ZDOSXMultipaneViewPane(hxc::Rect const& frame);
  [[nodiscard]] zdui::appkit::ToolbarItem* toolbarItem();
  [[nodiscard]] int64_t tag() const { return _tag; }
  void setTag(int64_t tag) { _tag = tag; }
  [[nodiscard]] QString const& title() const { return _title; }
  void setTitle(QString const& title) { _title = title; }
  [[nodiscard]] QString const& name() const { return _name; }
  void setName(QString const& name) { _name = name; }
  [[nodiscard]] QString const& tooltip() const { return _tooltip; }
  void setTooltip(QString const& tooltip) { _tooltip = tooltip; }
  [[nodiscard]] QString const& paneIdentifier() const { return _paneIdentifier; }
  void setPaneIdentifier(QString const& identifier) { _paneIdentifier = identifier; }
  [[nodiscard]] QImage const& paneIcon() const { return _paneIcon; }
  void setPaneIcon(QImage const& icon) { _paneIcon = icon; }

private:
  int64_t _tag = 0;
  QPointer<zdui::appkit::ToolbarItem> _toolbarItem;
  QString _title = QStringLiteral("default");
  QString _name = QStringLiteral("default");
  QString _tooltip = QStringLiteral("default");
  QString _paneIdentifier = QStringLiteral("default");
  QImage _paneIcon;
};

class ZDOSXMultipaneViewDelegate {
public:
  virtual ~ZDOSXMultipaneViewDelegate() = default;
  [[nodiscard]] virtual zdui::appkit::Window* window() = 0;
  [[nodiscard]] virtual zdui::appkit::View* contentView() = 0;
  [[nodiscard]] virtual QStringList paneIdentifiers() = 0;
  [[nodiscard]] virtual ZDOSXMultipaneViewPane* getPaneByTag(int64_t tag) = 0;
  [[nodiscard]] virtual ZDOSXMultipaneViewPane* getPaneByIdentifier(QString const& identifier) = 0;
  [[nodiscard]] virtual ZDOSXMultipaneViewPane* getMainPane() = 0;
  virtual void selectedPaneWithIdentifier(QString const& identifier) = 0;
};

class ZDOSXMultipaneView : public zdui::appkit::ToolbarDelegate {
public:
  // Null without a delegate.
  [[nodiscard]] static std::unique_ptr<ZDOSXMultipaneView> create(ZDOSXMultipaneViewDelegate* delegate);

  void setupToolbar(QString const& identifier);
  bool showPane(ZDOSXMultipaneViewPane* pane);
  void showMainPane() { (void)showPane(nullptr); }
  bool selectPaneInToolbar(ZDOSXMultipaneViewPane* pane);
  void changePanes(int64_t senderTag);
  [[nodiscard]] double calcToolbarHeight() const;

  zdui::appkit::ToolbarItem* toolbarItemForIdentifier(QString const& identifier, bool willBeInserted) override;
  QStringList toolbarDefaultItemIdentifiers() override;
  QStringList toolbarAllowedItemIdentifiers() override;
  QStringList toolbarSelectableItemIdentifiers() override;

  [[nodiscard]] ZDOSXMultipaneViewDelegate* delegate() const { return _delegate; }
  void setDelegate(ZDOSXMultipaneViewDelegate* delegate) { _delegate = delegate; }
  [[nodiscard]] uint64_t toolbarDisplayMode() const { return _toolbarDisplayMode; }
  void setToolbarDisplayMode(uint64_t mode) { _toolbarDisplayMode = mode; }
  [[nodiscard]] uint64_t toolbarSizeMode() const { return _toolbarSizeMode; }
  void setToolbarSizeMode(uint64_t mode) { _toolbarSizeMode = mode; }
  [[nodiscard]] bool isAnimated() const { return _isAnimated; }
  void setIsAnimated(bool animated) { _isAnimated = animated; }
  [[nodiscard]] int64_t toolbarHeight() const { return _toolbarHeight; }
  // The window frame (bottom-left origin) that showing a pane of that frame gives from a window frame.
  [[nodiscard]] static hxc::Rect frameForPane(hxc::Rect const& windowFrame, hxc::Rect const& paneFrame, double toolbarHeight);

private:
  explicit ZDOSXMultipaneView(ZDOSXMultipaneViewDelegate* delegate) : _delegate(delegate) {}

  int64_t _toolbarHeight = 78;
  bool _isAnimated = true;
  ZDOSXMultipaneViewDelegate* _delegate;
  uint64_t _toolbarDisplayMode = 1;
  uint64_t _toolbarSizeMode = 0;
};
