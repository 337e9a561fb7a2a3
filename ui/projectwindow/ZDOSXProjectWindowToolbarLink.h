// ZDOSXProjectWindowToolbarLink: what the project window asks of its toolbar, and nothing more:
// the outline button's state, the pane-layout control's value, the new-tab button, the share
// button's typeset mode, the toolbar mode, and the two user-change handlers the window installs.
// The window reads the outline's visibility from the toolbar (the outline button is the truth),
// so a full window always has a link: until the real toolbar is installed it keeps a
// ZDOSXProjectWindowToolbarState, which only remembers the values.
//
// Threads: the main thread only.
#pragma once

#include <cstdint>
#include <functional>

class ZDOSXProjectWindowToolbarLink {
public:
  virtual ~ZDOSXProjectWindowToolbarLink() = default;

  [[nodiscard]] virtual bool sidebarOn() const = 0;
  virtual void setSidebarOn(bool on) = 0;
  // 0 editor only, 1 editor and output side by side, 2 output only.
  [[nodiscard]] virtual int32_t paneLayout() const = 0;
  virtual void setPaneLayout(int32_t layout) = 0;
  virtual void setNewTabButtonEnabled(bool enabled) = 0;
  // 0, 1 or 2: which export actions the share button offers.
  virtual void setShareButtonTypesetMode(int32_t mode) = 0;
  virtual void updateToolbarModeFromSettings() = 0;
  // Called after the user changed the pane-layout control or pressed the outline button.
  virtual void setPaneLayoutUserChangeHandler(std::function<void()> handler) = 0;
  virtual void setOutlineUserChangeHandler(std::function<void()> handler) = 0;
};

// The values a toolbar would show, kept without a toolbar; the user-change handlers can be run
// by hand (simulateUser...), as a toolbar would after a click.
class ZDOSXProjectWindowToolbarState : public ZDOSXProjectWindowToolbarLink {
public:
  [[nodiscard]] bool sidebarOn() const override { return _sidebarOn; }
  void setSidebarOn(bool on) override { _sidebarOn = on; }
  [[nodiscard]] int32_t paneLayout() const override { return _paneLayout; }
  void setPaneLayout(int32_t layout) override { _paneLayout = layout; }
  void setNewTabButtonEnabled(bool enabled) override { _newTabButtonEnabled = enabled; }
  [[nodiscard]] bool newTabButtonEnabled() const { return _newTabButtonEnabled; }
  void setShareButtonTypesetMode(int32_t mode) override { _typesetMode = mode; }
  [[nodiscard]] int32_t shareButtonTypesetMode() const { return _typesetMode; }
  void updateToolbarModeFromSettings() override { ++_toolbarModeUpdates; }
  [[nodiscard]] int toolbarModeUpdates() const { return _toolbarModeUpdates; }
  void setPaneLayoutUserChangeHandler(std::function<void()> handler) override { _paneHandler = std::move(handler); }
  void setOutlineUserChangeHandler(std::function<void()> handler) override { _outlineHandler = std::move(handler); }

  // The user picked a pane layout / pressed the outline button.
  void simulateUserPaneLayout(int32_t layout) {
    _paneLayout = layout;
    if (_paneHandler) _paneHandler();
  }
  void simulateUserOutlineButton() {
    _sidebarOn = !_sidebarOn;
    if (_outlineHandler) _outlineHandler();
  }

private:
  bool _sidebarOn = false;
  int32_t _paneLayout = 0;
  bool _newTabButtonEnabled = false;
  int32_t _typesetMode = -1; // none sent yet
  int _toolbarModeUpdates = 0;
  std::function<void()> _paneHandler;
  std::function<void()> _outlineHandler;
};
