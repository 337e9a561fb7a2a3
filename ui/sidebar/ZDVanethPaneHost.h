// ZDVanethPaneHost: what the sidebar's cloud-project pane needs of the application: the account
// manager of the signed-in user, the cloud-project file system and account for importing a local
// project, and (through zd::VanethImportHost) alerts, questions and the import itself. The
// application's host (ZDVanethApplicationPaneHost, installed at start-up) implements it over the
// process's services; tests give one over a loopback web service.
//
// Threads: the main thread, except accountManager, which the pane also reads on the project
// cache's thread (an account manager may be read from any thread).
#pragma once

#include <memory>

#include "core/vanethfs/VanethAppUtils.h"

namespace zdw {
class AccountManager;
}

namespace zd {
class VanethAccount;
class VanethFileSystem;
} // namespace zd

class ZDVanethPaneHost : public zd::VanethImportHost {
public:
  // The process's account manager (null when there is none).
  [[nodiscard]] virtual std::shared_ptr<zdw::AccountManager> accountManager();
  // Null while nobody is signed in.
  [[nodiscard]] virtual std::shared_ptr<zd::VanethFileSystem> vanethFileSystem() = 0;
  // The cloud account over accountManager(); null without an account manager.
  [[nodiscard]] virtual std::shared_ptr<zd::VanethAccount> vanethAccount();
};
