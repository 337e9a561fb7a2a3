// ZDVanethApplicationPaneHost: the application's host of the sidebar's cloud-project pane: the
// process's account manager, the cloud-project file system of the signed-in user (the file-system
// manager's), the one cloud account the file system and the documents share, alerts and
// questions through the core's alert queue, the opening of a cloud project through the
// application controller, and the main queue for the window's changes.
//
// Threads: as ZDVanethPaneHost; alerts and questions may be queued from any thread.
#pragma once

#include <memory>

#include "ui/sidebar/ZDVanethPaneHost.h"

class ZDVanethApplicationPaneHost final : public ZDVanethPaneHost {
public:
  // account: the process's cloud account (null: one made over the account manager per call).
  explicit ZDVanethApplicationPaneHost(std::shared_ptr<zd::VanethAccount> account) : _account(std::move(account)) {}

  std::shared_ptr<zd::VanethFileSystem> vanethFileSystem() override;
  std::shared_ptr<zd::VanethAccount> vanethAccount() override;
  void alert(hxc::String const& title, hxc::String const& text) override;
  void confirm(hxc::String const& title, hxc::String const& text, hxc::String const& yesTitle,
               hxc::String const& noTitle, std::function<void()> yes) override;
  void navigateToVanethProject(hxc::String const& pubId) override;
  void dispatchToWindow(std::function<void()> block) override;

  // The host the project windows' sidebars get (null until the start-up installed one).
  static void setShared(std::shared_ptr<ZDVanethPaneHost> host);
  [[nodiscard]] static std::shared_ptr<ZDVanethPaneHost> shared();

private:
  std::shared_ptr<zd::VanethAccount> _account;
};
