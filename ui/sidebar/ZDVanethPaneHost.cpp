/*
 * Supplies the default account manager and builds a fresh cloud account over it on each call that
 * finds one.
 */
#include "ui/sidebar/ZDVanethPaneHost.h"

#include "core/vanethfs/VanethAccount.h"
#include "web/AccountManager.h"

std::shared_ptr<zdw::AccountManager> ZDVanethPaneHost::accountManager() { return zdw::AccountManager::defaultManager(); }

std::shared_ptr<zd::VanethAccount> ZDVanethPaneHost::vanethAccount() {
  auto manager = accountManager();
  if (!manager) return nullptr;
  auto account = std::make_shared<zd::AccountManagerVanethAccount>();
  // A true result from init is a failure, so the half-made account is dropped.
  if (account->init(manager)) return nullptr;
  return account;
}
