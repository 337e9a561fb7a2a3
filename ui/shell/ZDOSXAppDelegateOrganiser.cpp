// ZDOSXAppDelegate: the Organiser among the application's windows: closed when a project window
// is made, shown at launch when nothing opens, on a second launch with nothing to open, and when
// the last other window closes; closing it as the last window ends the application.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "common/core/Deferred.h"
#include "platform/appkit/NotificationCenter.h"
#include "ui/organiser/ZDOSXOrganiser.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/shell/ZDOSXMainMenuManager.h"

namespace {

// Whether a window other than the one given is on screen (menus and tool tips are not windows).
bool zdosxAnyVisibleWindowExcept(QWidget const* excluded) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget == excluded || !widget->isWindow() || !widget->isVisible()) continue;
    Qt::WindowType const type = widget->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop) continue;
    return true;
  }
  return false;
}

} // namespace

void ZDOSXAppDelegate::postWindowControllerCreation() {
  if (auto delegate = sharedAppDelegate()) {
    zdui::appkit::NotificationCenter::defaultCenter().postNotification(kWindowCreatedNotificationName, delegate.get());
  }
}

void ZDOSXAppDelegate::_connectOrganiserToWindows() {
  if (!_organiserManager) return;
  ZDOSXAppDelegate* self = this;
  _organiserManager->otherWindowVisible = [self] {
    if (self->otherWindowVisible) return self->otherWindowVisible();
    auto* organiser = self->_organiserManager ? self->_organiserManager->organiser() : nullptr;
    return zdosxAnyVisibleWindowExcept(organiser ? organiser->window() : nullptr);
  };
}

void ZDOSXAppDelegate::_observeProjectWindowCreation() {
  if (_windowCreatedToken) return;
  std::weak_ptr<ZDOSXAppDelegate> weak = weak_from_this();
  _windowCreatedToken = zdui::appkit::NotificationCenter::defaultCenter().addObserver(
      kWindowCreatedNotificationName, this, [weak](zdui::appkit::Notification const&) {
        if (auto self = weak.lock()) self->windowControllerCreated();
      });
}

void ZDOSXAppDelegate::_showOrganiserForEmptyLaunch() {
  if (_organiserManager) _organiserManager->handleForwardedLaunch({});
}

void ZDOSXAppDelegate::openLaunchRequest(zdui::appkit::SingleInstance::Request const& request) {
  bool const autosaved = _documentController && !_documentController->autosavedUntitledFiles().isEmpty();
  reopenAutosavedDocuments();
  int const reopened = reopenStoredProjects();
  if (!request.paths.isEmpty() || !request.urls.empty()) {
    handleForwardedLaunch(request);
  } else if (!autosaved && reopened == 0) {
    _showOrganiserForEmptyLaunch();
  }
  _launchRequestOpened = true;
}

void ZDOSXAppDelegate::applicationLastWindowClosed(zdui::appkit::Application& application) {
  (void)application;
  lastWindowClosed();
}

void ZDOSXAppDelegate::lastWindowClosed() {
  // Read now: the Organiser's own closing is only remembered until the loop comes round.
  bool const organiserClosedByUser = _organiserManager && _organiserManager->justClosedByUser();
  std::weak_ptr<ZDOSXAppDelegate> weak = weak_from_this();
  // Decided later: a window that replaces another (a project window made as the Organiser
  // closes) may not be on screen yet.
  QTimer::singleShot(0, qApp, [weak, organiserClosedByUser] {
    if (auto self = weak.lock()) self->_afterLastWindowClosed(organiserClosedByUser);
  });
}

void ZDOSXAppDelegate::_afterLastWindowClosed(bool organiserClosedByUser) {
  // Windows closing while the application ends bring nothing back.
  if (_application && _application->isAwaitingTerminateReply()) return;
  bool const organiserShown = _organiserManager && _organiserManager->organiser() && _organiserManager->organiser()->window()->isVisible();
  bool const othersShown = otherWindowVisible ? otherWindowVisible() : zdosxAnyVisibleWindowExcept(nullptr);
  if (organiserShown || othersShown) return;
  if (organiserClosedByUser) {
    if (_application) _application->terminate();
    return;
  }
  if (_mainMenuManager) _mainMenuManager->showOrganiser();
}
