// ZDOSXProjectWindowToolbar: the toolbar of a project window, and its delegate. It makes the
// seven items (the typeset button, the typeset bar, the share button, the outline toggle, the
// pane-layout control, the back and forward arrows and the new-tab button) with their views,
// labels, tool tips and the menu items that stand for them in the overflow menu, and reports
// every user action to handlers that the window and its controller install. It holds no project
// logic: the typeset button, the typeset bar and the share button are fed by the controller.
//
// The order is fixed (no customisation, nothing saved). When the window is narrow the typeset
// bar goes to the overflow menu first, then the share, outline, pane-layout, arrows and new-tab
// items; the typeset button goes last.
//
// Binding: the window installs managedToolbar on itself, applies updateToolbarModeFromSettings at
// creation and on settings changes, sets the pane-layout and outline handlers and pushes
// setPaneLayout, setSidebarOn and setNewTabButtonEnabled; the window controller sets the back,
// forward and create-tab handlers, feeds typesetBar and typesetButton (and shareButton's mode)
// and pushes setBackwardEnabled and setForwardEnabled. Handlers are closures held by copy: those
// that reach the window or its controller must hold it weakly (a QPointer or weak_ptr) and do
// nothing once it is gone. An unset handler is skipped.
//
// Threads: the main thread only. Ownership: the window holds the toolbar; the toolbar owns its
// items, their views and its overflow menus; the platform toolbar belongs to the window once
// installed.
#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QToolButton>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "common/core/Deferred.h"
#include "platform/appkit/Toolbar.h"

namespace zd {
class TypesetSettings;
}

class ZDOSXShareButton;
class ZDOSXTypesetBar;
class ZDOSXTypesetButton;

// The pane-layout control: three segments of which at most one is selected.
class ZDOSXPaneSegmentedControl : public QWidget {
public:
  explicit ZDOSXPaneSegmentedControl(QWidget* parent = nullptr);
  // -1: none selected.
  [[nodiscard]] int selectedSegment() const;
  void setSelectedSegment(int segment);
  [[nodiscard]] QToolButton* segmentButton(int segment) const { return _segments.at(static_cast<size_t>(segment)); }
  // Called after the user clicks a segment.
  void setClickHandler(std::function<void()> handler) { _clickHandler = std::move(handler); }

private:
  std::array<QToolButton*, 3> _segments{};
  std::function<void()> _clickHandler;
};

class ZDOSXProjectWindowToolbar : public QObject, public zdui::appkit::ToolbarDelegate {
public:
  using Handler = std::function<void()>;
  static constexpr double kItemHeight = 24;

  // sandboxed: whether the typeset bar shows its padlock (empty: the process's flag).
  explicit ZDOSXProjectWindowToolbar(std::shared_ptr<zd::TypesetSettings> const& settings,
                                     std::optional<bool> sandboxed = std::nullopt);
  ~ZDOSXProjectWindowToolbar() override;

  [[nodiscard]] zdui::appkit::Toolbar* managedToolbar() const { return _underlyingToolbar.data(); }
  [[nodiscard]] ZDOSXTypesetBar* typesetBar() const { return _typesetBar; }
  [[nodiscard]] ZDOSXTypesetButton* typesetButton() const { return _typesetButton; }
  [[nodiscard]] ZDOSXShareButton* shareButton() const { return _shareButton; }
  [[nodiscard]] static double itemHeight() { return kItemHeight; }

  // Icons and labels (mode 0) or icons only (mode 1), from the settings.
  void updateToolbarModeFromSettings();
  // The typeset-configuration item takes the bar's width.
  void updateControlDimensions();

  // ---- Delegate ----
  [[nodiscard]] zdui::appkit::ToolbarItem* toolbarItemForIdentifier(QString const& identifier, bool willBeInserted) override;
  [[nodiscard]] QStringList toolbarDefaultItemIdentifiers() override;
  [[nodiscard]] QStringList toolbarAllowedItemIdentifiers() override { return toolbarDefaultItemIdentifiers(); }
  [[nodiscard]] QStringList toolbarSelectableItemIdentifiers() override { return {}; }
  // The prefix of every identifier, followed by the item's suffix.
  [[nodiscard]] static QString identifierWithSuffix(char const* suffix);

  // ---- State pushed by the window and its controller ----
  [[nodiscard]] bool sidebarOn() const { return _sidebarOn; }
  void setSidebarOn(bool on);
  [[nodiscard]] int paneLayout() const { return _paneLayout; }
  void setPaneLayout(int layout);
  [[nodiscard]] bool forwardEnabled() const;
  void setForwardEnabled(bool enabled);
  [[nodiscard]] bool backwardEnabled() const;
  void setBackwardEnabled(bool enabled);
  [[nodiscard]] bool newTabButtonEnabled() const;
  void setNewTabButtonEnabled(bool enabled);
  // The typeset button and its overflow item (off for a document that is never typeset).
  [[nodiscard]] bool typesetButtonEnabled() const;
  void setTypesetButtonEnabled(bool enabled);

  // ---- Handlers ----
  void setPaneLayoutUserChangeHandler(Handler handler) { _paneLayoutUserChangeHandler = std::move(handler); }
  void setOutlineUserChangeHandler(Handler handler) { _outlineUserChangeHandler = std::move(handler); }
  void setCreateTabHandler(Handler handler) { _createTabHandler = std::move(handler); }
  void setBackPressedHandler(Handler handler) { _backPressedHandler = std::move(handler); }
  void setForwardPressedHandler(Handler handler) { _forwardPressedHandler = std::move(handler); }

  // ---- Control actions ----
  void outlineButtonClicked();
  void outlineOverFlowItemClicked();
  void paneSegmentClicked();
  void simulateEditorOnlyClick();
  void simulateEditorPreviewClick();
  void simulatePreviewOnlyClick();
  void goBackwardPressed();
  void goForwardPressed();
  void createTabButtonPressed();

  // ---- Parts (tests) ----
  [[nodiscard]] QToolButton* outlineButton() const { return _outlineButton; }
  [[nodiscard]] ZDOSXPaneSegmentedControl* paneControl() const { return _paneControl; }
  [[nodiscard]] QToolButton* backButton() const { return _backButton; }
  [[nodiscard]] QToolButton* forwardButton() const { return _forwardButton; }
  [[nodiscard]] QToolButton* createTabButton() const { return _createTabButton; }
  [[nodiscard]] QAction* outlineMenuItem() const { return _outlineMenuItem; }
  [[nodiscard]] QAction* paneLayoutMenuItem() const { return _paneMenu->menuAction(); }
  [[nodiscard]] QAction* editorOnlyPaneLayoutMenuItem() const { return _editorOnlyPaneLayoutMenuItem; }
  [[nodiscard]] QAction* editorPreviewPaneLayoutMenuItem() const { return _editorPreviewPaneLayoutMenuItem; }
  [[nodiscard]] QAction* previewOnlyPaneLayoutMenuItem() const { return _previewOnlyPaneLayoutMenuItem; }
  [[nodiscard]] QAction* arrowsMenuItem() const { return _arrowsMenu->menuAction(); }
  [[nodiscard]] QAction* backArrowMenuItem() const { return _backArrowMenuItem; }
  [[nodiscard]] QAction* forwardArrowMenuItem() const { return _forwardArrowMenuItem; }
  [[nodiscard]] QAction* newTabMenuItem() const { return _newTabMenuItem; }
  [[nodiscard]] zdui::appkit::ToolbarItem* typesetConfigurationItem() const { return _typesetConfigurationItem; }
  [[nodiscard]] zdui::appkit::ToolbarItem* shareButtonItem() const { return _shareButtonItem; }
  [[nodiscard]] zdui::appkit::ToolbarItem* newTabItem() const { return _newTabItem; }

private:
  void performUserInitiatedOutlineToggle();
  void fireUserOutlineChangeHandler();
  void updateOutlineButtonDisplay();
  [[nodiscard]] zdui::appkit::ToolbarItem* makeItem(char const* suffix, QWidget* view, QString const& label, int64_t priority);

  QPointer<zdui::appkit::Toolbar> _underlyingToolbar;
  ZDOSXTypesetButton* _typesetButton = nullptr;
  ZDOSXTypesetBar* _typesetBar = nullptr;
  ZDOSXShareButton* _shareButton = nullptr;
  QToolButton* _outlineButton = nullptr;
  ZDOSXPaneSegmentedControl* _paneControl = nullptr;
  QToolButton* _backButton = nullptr;
  QToolButton* _forwardButton = nullptr;
  QWidget* _arrowsGroupView = nullptr;
  QToolButton* _createTabButton = nullptr;
  zdui::appkit::ToolbarItem* _typesetButtonItem = nullptr;
  zdui::appkit::ToolbarItem* _typesetConfigurationItem = nullptr;
  zdui::appkit::ToolbarItem* _shareButtonItem = nullptr;
  zdui::appkit::ToolbarItem* _outlineButtonItem = nullptr;
  zdui::appkit::ToolbarItem* _paneButtonItem = nullptr;
  zdui::appkit::ToolbarItem* _arrowsItem = nullptr;
  zdui::appkit::ToolbarItem* _newTabItem = nullptr;
  QAction* _outlineMenuItem = nullptr;
  std::unique_ptr<QMenu> _paneMenu;
  QAction* _editorOnlyPaneLayoutMenuItem = nullptr;
  QAction* _editorPreviewPaneLayoutMenuItem = nullptr;
  QAction* _previewOnlyPaneLayoutMenuItem = nullptr;
  std::unique_ptr<QMenu> _arrowsMenu;
  QAction* _backArrowMenuItem = nullptr;
  QAction* _forwardArrowMenuItem = nullptr;
  QAction* _newTabMenuItem = nullptr;
  int _paneLayout = 0;
  bool _sidebarOn = false;
  std::shared_ptr<hxc::Deferred> _typesetBarWidthObserverToken;
  Handler _paneLayoutUserChangeHandler, _outlineUserChangeHandler, _createTabHandler, _backPressedHandler, _forwardPressedHandler;
};
