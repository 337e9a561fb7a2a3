// zd::PlatformAppControllerCocoaAdaptor: the core's requests, forwarded to the delegate.
#include "ui/shell/ZDOSXPlatformAppControllerAdaptor.h"

#include "platform/appkit/StringBridge.h"
#include "ui/shell/ZDOSXAppDelegate.h"

namespace zd {

// Forwards the core's requests to the application delegate, turning hxc strings into QString on
// the way. Each forwarding method locks the weak reference into a local shared pointer, so the
// delegate stays alive until that call returns. Methods that hand back a callable replace an empty
// one with a no-op, so the caller can invoke the result untested. Load progress is dropped and
// workspace displays are answered here, both without reaching the delegate.
void PlatformAppControllerCocoaAdaptor::updateLoadProgress(int32_t stage, std::shared_ptr<FileSystemItem> const& item) {
  (void)stage;
  (void)item;
}

void PlatformAppControllerCocoaAdaptor::navigateToItem(std::shared_ptr<FileSystemItem> const& item) {
  if (auto target = _target.lock()) {
    target->navigateToItem(item);
  }
}

// Shares the path of openLinkReportingError and drops the error, so a caller that needs the
// outcome must use that method instead.
void PlatformAppControllerCocoaAdaptor::openLinkInBrowser(hxc::String const& url) { (void)openLinkReportingError(url); }

std::shared_ptr<hxc::BaseError<>> PlatformAppControllerCocoaAdaptor::openLinkReportingError(hxc::String const& url) {
  auto target = _target.lock();
  if (!target) {
    // A null result means the link was opened, so a missing delegate has to produce an error
    // object here.
    return hxc::makeError("The link was not opened: the application is ending");
  }
  return target->openLinkInBrowser(zdui::appkit::toQString(url));
}

void PlatformAppControllerCocoaAdaptor::navigateToBundleManagerBundle(std::shared_ptr<BundleListBundle> const& bundle) {
  if (auto target = _target.lock()) {
    target->navigateToBundleManagerBundle(bundle);
  }
}

void PlatformAppControllerCocoaAdaptor::revealWorkspaceControllerDisplay(
    std::shared_ptr<WorkspaceControllerDisplay> const& display) {
  if (auto target = _target.lock()) {
    target->revealWorkspaceControllerDisplay(display);
  }
}

std::function<void()> PlatformAppControllerCocoaAdaptor::showUserAndAutoCancellableMessage(UserAlertMessage const& message,
                                                                                          hxc::String const& buttonTitle,
                                                                                          std::function<void()> dismiss) {
  auto target = _target.lock();
  if (!target) {
    // The dismiss callable is released without being called on this path.
    return [] {};
  }
  auto cancel = target->showUserAndAutoCancellableMessage(message, zdui::appkit::toQString(buttonTitle), std::move(dismiss));
  // Calling an empty std::function throws std::bad_function_call, hence the substitute.
  return cancel ? cancel : [] {};
}

void PlatformAppControllerCocoaAdaptor::navigateToVanethSignin(int32_t reason) {
  if (auto target = _target.lock()) {
    target->navigateToVanethSignin(reason);
  }
}

void PlatformAppControllerCocoaAdaptor::cloudProjectAwaitsSignIn(CloudProjectReference const& project,
                                                                 bool anotherAccountSignedIn) {
  if (auto target = _target.lock()) {
    target->cloudProjectAwaitsSignIn(project, anotherAccountSignedIn);
  }
}

void PlatformAppControllerCocoaAdaptor::navigateToHelpPage(hxc::String const& identifier, int32_t mode) {
  if (auto target = _target.lock()) {
    target->navigateToHelpPage(zdui::appkit::toQString(identifier), mode);
  }
}

void PlatformAppControllerCocoaAdaptor::createWorkspaceDisplayForController(
    std::shared_ptr<AppWorkspaceController> const& controller,
    std::function<void(std::shared_ptr<WorkspaceControllerDisplay>)> const& completion) {
  (void)controller;
  // The completion may be empty. Otherwise it runs before this method returns, so the caller's
  // state must be ready for it beforehand.
  if (completion) {
    completion(nullptr);
  }
}

std::function<void()> PlatformAppControllerCocoaAdaptor::showBlockingMessageAndReturnDismissingBlock(
    UserAlertMessage const& message) {
  auto target = _target.lock();
  if (!target) {
    return [] {};
  }
  auto dismiss = target->showBlockingMessageAndReturnDismissingBlock(message);
  // Same guarantee as for the cancellable message: the result is never an empty function.
  return dismiss ? dismiss : [] {};
}

} // namespace zd
