// zd::PlatformAppControllerCocoaAdaptor: the application display the core's application
// controller talks to. Every call goes to the application delegate through a weak reference:
// once the delegate is gone, calls without a result do nothing, a link is reported as not
// opened, message calls answer a callable that does nothing, and a completion is called with
// its failure (a null display), never left waiting.
//
// Threads: the application queue (the main thread). Ownership: shared (the delegate and the
// application controller).
#pragma once

#include <functional>
#include <memory>

#include "core/app/AppWorkspaceController.h"

class ZDOSXAppDelegate;

namespace zd {

class PlatformAppControllerCocoaAdaptor : public PlatformAppController {
public:
  explicit PlatformAppControllerCocoaAdaptor(std::weak_ptr<ZDOSXAppDelegate> target) : _target(std::move(target)) {}
  ~PlatformAppControllerCocoaAdaptor() override = default;
  void setTarget(std::weak_ptr<ZDOSXAppDelegate> target) { _target = std::move(target); }

  void showNetworkStatusDisplay() override {}
  void hideNetworkStatusDisplay() override {}
  void updateLoadProgress(int32_t stage, std::shared_ptr<FileSystemItem> const& item) override;
  void navigateToItem(std::shared_ptr<FileSystemItem> const& item) override;
  void openLinkInBrowser(hxc::String const& url) override;
  void navigateToBundleManagerBundle(std::shared_ptr<BundleListBundle> const& bundle) override;
  void revealWorkspaceControllerDisplay(std::shared_ptr<WorkspaceControllerDisplay> const& display) override;
  std::function<void()> showUserAndAutoCancellableMessage(UserAlertMessage const& message,
                                                          hxc::String const& buttonTitle,
                                                          std::function<void()> dismiss) override;

  void navigateToVanethSignin(int32_t reason) override;
  void cloudProjectAwaitsSignIn(CloudProjectReference const& project, bool anotherAccountSignedIn) override;
  void navigateToHelpPage(hxc::String const& identifier, int32_t mode) override;
  // The error of a link that was not opened (null when it was).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> openLinkReportingError(hxc::String const& url) override;
  // Project windows come from the load callbacks: the completion gets a null display at once.
  void createWorkspaceDisplayForController(std::shared_ptr<AppWorkspaceController> const& controller,
                                           std::function<void(std::shared_ptr<WorkspaceControllerDisplay>)> const& completion) override;
  [[nodiscard]] std::function<void()> showBlockingMessageAndReturnDismissingBlock(UserAlertMessage const& message) override;

private:
  std::weak_ptr<ZDOSXAppDelegate> _target;
};

} // namespace zd
