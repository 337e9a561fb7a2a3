// ZDVanethApplicationPaneHost: the cloud pane's host over the application's own services.
#include "ui/sidebar/ZDVanethPaneHostApplication.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <mutex>

#include "core/app/AppController.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/settings/Action.h"
#include "core/settings/AlertInstanceManager.h"
#include "core/vanethfs/VanethFileSystem.h"

namespace {

// Guards the shared host pointer. As a function-local static it is made on first use, so callers
// do not depend on the order in which globals are set up.
std::mutex& zdVanethSharedHostMutex() {
  static std::mutex mutex;
  return mutex;
}

// Returns a reference to the slot itself, so a caller must hold the mutex for as long as it uses
// it.
std::shared_ptr<ZDVanethPaneHost>& zdVanethSharedHost() {
  static std::shared_ptr<ZDVanethPaneHost> host;
  return host;
}

} // namespace

std::shared_ptr<zd::VanethFileSystem> ZDVanethApplicationPaneHost::vanethFileSystem() {
  auto const manager = zd::FileSystemManager::globalManager();
  // The cast gives null when the manager's file system is of another type.
  return manager ? std::dynamic_pointer_cast<zd::VanethFileSystem>(manager->vanethFileSystem()) : nullptr;
}

std::shared_ptr<zd::VanethAccount> ZDVanethApplicationPaneHost::vanethAccount() {
  return _account ? _account : ZDVanethPaneHost::vanethAccount();
}

void ZDVanethApplicationPaneHost::alert(hxc::String const& title, hxc::String const& text) {
  (void)zd::UserAlert::alertWithTitleText(title, text);
}

void ZDVanethApplicationPaneHost::confirm(hxc::String const& title, hxc::String const& text,
                                          hxc::String const& yesTitle, hxc::String const& noTitle,
                                          std::function<void()> yes) {
  auto const accept = zd::Action::actionWithTitleIconBlock(yesTitle, hxc::String(), std::move(yes));
  // The declining action carries an empty block, so only the accepting one has work attached.
  auto const decline = zd::Action::actionWithTitleIconBlock(noTitle, hxc::String(), {});
  (void)zd::UserAlert::alertWithTitleTextYesButtonNoButton(title, text, accept, decline);
}

void ZDVanethApplicationPaneHost::navigateToVanethProject(hxc::String const& pubId) {
  if (auto const app = zd::AppController::thisApplication()) {
    app->navigateToVanethProject(pubId);
  }
}

void ZDVanethApplicationPaneHost::dispatchToWindow(std::function<void()> block) {
  if (!block) return;
  // Queued even when called on the application's own thread: the block runs from the event loop
  // after the current call has returned, so a caller cannot count on its effects at once.
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(block), Qt::QueuedConnection);
}

void ZDVanethApplicationPaneHost::setShared(std::shared_ptr<ZDVanethPaneHost> host) {
  std::lock_guard lock(zdVanethSharedHostMutex());
  zdVanethSharedHost() = std::move(host);
}

// Returns a copy of the pointer taken under the lock, so a caller's host stays alive if setShared
// replaces it meanwhile.
std::shared_ptr<ZDVanethPaneHost> ZDVanethApplicationPaneHost::shared() {
  std::lock_guard lock(zdVanethSharedHostMutex());
  return zdVanethSharedHost();
}
