// The Organiser, the application's start window, and the one place that keeps it:
//   ZDOSXOrganiserWindow: the fixed-size window: on the left the logo, the version, a button
//     that installs a pending update (only while one is pending) and the left pane; on the right
//     the right pane. layoutContents (run by setPendingUpdateItem) rebuilds every view, so the
//     panes start afresh.
//   ZDOSXOrganiser: the window's controller; its close handler runs when the window closes.
//   ZDOSXOrganiserManager: keeps at most one Organiser: showOrganiser makes one when there is
//     none (an open one is left as it is), closeOrganiser closes it, and closing it by any road
//     drops it (released on the next turn of the event loop, never inside its own close). A
//     project window's creation closes it; so does a pane that starts opening a document.
//
// Threads: the main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/appkit/SingleInstance.h"
#include "ui/kit/windows/ZDOSXWindows.h"
#include "ui/shared/ZDOSXOrganiserContext.h"

class QPushButton;
class ZDOSXTessellation;
class ZDOSXOrganiserLeftPane;
class ZDOSXOrganiserRightPane;
class ZDOSXLabel;
class ZDOSXImageView;

// A software update waiting to be installed.
struct ZDOSXPendingUpdateItem {
  QString title;
};

class ZDOSXOrganiserWindow : public ZDOSXUtilityWindow {
public:
  explicit ZDOSXOrganiserWindow(ZDOSXOrganiserContext context);
  ~ZDOSXOrganiserWindow() override;
  [[nodiscard]] static hxc::Rect standardRect() { return hxc::Rect(150, 100, 780, 480); }

  void setPendingUpdateItem(std::shared_ptr<ZDOSXPendingUpdateItem> item);
  [[nodiscard]] std::shared_ptr<ZDOSXPendingUpdateItem> const& pendingUpdateItem() const { return _pendingUpdateItem; }
  void layoutContents();
  void installUpdatesIfAvailable();
  void showVanethAccountPane();

  [[nodiscard]] ZDOSXOrganiserLeftPane* leftPane() const { return _leftPane; }
  [[nodiscard]] ZDOSXOrganiserRightPane* rightPane() const { return _rightPane; }
  [[nodiscard]] QPushButton* installUpdateButton() const { return _installUpdateButton; }
  [[nodiscard]] ZDOSXImageView* logoView() const { return _logoView; }
  [[nodiscard]] ZDOSXLabel* versionLabel() const { return _versionLabel; }
  [[nodiscard]] ZDOSXOrganiserContext const& context() const { return _context; }

  // Runs when the window is about to close.
  std::function<void()> willClose;
  // Installs a pending update (the context's, the shell's updater, unless replaced).
  std::function<void()> installUpdate;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  ZDOSXOrganiserContext _context;
  std::shared_ptr<ZDOSXPendingUpdateItem> _pendingUpdateItem;
  zdui::appkit::View* _containerView = nullptr;
  QPointer<ZDOSXTessellation> _primaryRow;
  ZDOSXTessellation* _leftColumn = nullptr;
  ZDOSXOrganiserLeftPane* _leftPane = nullptr;
  ZDOSXOrganiserRightPane* _rightPane = nullptr;
  QPushButton* _installUpdateButton = nullptr;
  ZDOSXImageView* _logoView = nullptr;
  ZDOSXLabel* _versionLabel = nullptr;
};

class ZDOSXOrganiser {
public:
  explicit ZDOSXOrganiser(ZDOSXOrganiserContext context);
  ~ZDOSXOrganiser();
  ZDOSXOrganiser(ZDOSXOrganiser const&) = delete;
  ZDOSXOrganiser& operator=(ZDOSXOrganiser const&) = delete;

  void showWindow();
  void close();
  [[nodiscard]] ZDOSXOrganiserWindow* window() const { return _window.get(); }
  void setPendingUpdateItem(std::shared_ptr<ZDOSXPendingUpdateItem> item) { _window->setPendingUpdateItem(std::move(item)); }
  [[nodiscard]] std::shared_ptr<ZDOSXPendingUpdateItem> pendingUpdateItem() const { return _window->pendingUpdateItem(); }
  void showVanethAccountPane() { _window->showVanethAccountPane(); }
  void setCloseHandler(std::function<void()> handler) { _closeHandler = std::move(handler); }

private:
  std::unique_ptr<ZDOSXOrganiserWindow> _window;
  std::function<void()> _closeHandler;
};

class ZDOSXOrganiserManager {
public:
  explicit ZDOSXOrganiserManager(ZDOSXOrganiserContext context);
  ~ZDOSXOrganiserManager();

  void showOrganiser();
  // Shows the Organiser only when no window of the application is visible.
  void showOrganiserIfNecessary();
  void showOrganiserAndNavigateToVanethAccountPane();
  void closeOrganiser();
  void organiserDidClose();
  void setPendingUpdateItem(std::shared_ptr<ZDOSXPendingUpdateItem> item);
  // A project window was created.
  void projectWindowCreated() { closeOrganiser(); }
  // What a second launch handed over: its files open; with none, the Organiser shows (and comes
  // forward) when no other window is visible.
  void handleForwardedLaunch(zdui::appkit::SingleInstance::Request const& request);

  // Whether the Organiser was just closed by the user (its close button), not by a request: true
  // from its closing until the event loop comes round.
  [[nodiscard]] bool justClosedByUser() const { return _justClosedByUser; }

  [[nodiscard]] ZDOSXOrganiser* organiser() const { return _organiser.get(); }
  [[nodiscard]] ZDOSXOrganiserContext& context() { return _context; }
  // Whether a window other than the Organiser is visible (the shell's answer; tests set it).
  std::function<bool()> otherWindowVisible;

private:
  ZDOSXOrganiserContext _context;
  std::unique_ptr<ZDOSXOrganiser> _organiser;
  std::shared_ptr<ZDOSXPendingUpdateItem> _pendingUpdateItem;
  // Closed Organisers, released when the event loop comes round (or with the manager). The loop's
  // call holds none of them: a call still queued when the application ends must not destroy
  // windows from inside Qt's own teardown, where that deadlocks.
  std::vector<std::unique_ptr<ZDOSXOrganiser>> _closedOrganisers;
  QObject _releaseContext;
  bool _closingByRequest = false;
  bool _justClosedByUser = false;
};
