// Start-up warm-up: the expensive shared services built in the background, the check for a TeX
// distribution, and the one-time copy of a signed-in account's identity into the
// pseudo-credentials file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/core/JSONObject.h"
#include "common/core/Streams.h"
#include "common/platform/UserDefaults.h"
#include "common/system/AppFolders.h"
#include "common/system/FileUtilities.h"
#include "common/system/QueueManager.h"
#include "core/app/AppController.h"
#include "core/editor/AutocompleteItemContainer.h"
#include "core/libraries/BundleManager.h"
#include "core/libraries/SnippetManager.h"
#include "core/libraries/SymbolTable.h"
#include "core/parser/LatexParserConstCore.h"
#include "core/settings/PowerMonitor.h"
#include "core/settings/SandboxFlag.h"
#include "core/texdist/TexliveDistributionManager.h"
#include "web/AccountManager.h"
#include "web/Authenticator.h"
#include "web/Credentials.h"

namespace zd {

namespace {

// The pseudo-credentials file is readable by its owner only: made empty with mode 0600 (or an
// existing one narrowed) before the atomic replacement, which keeps those permissions.
void appWarmUpPrepareOwnerOnlyFile(hxc::String const& path) {
  // Holds the bytes for both calls below, since the pointer from c_str() is valid only while this
  // string lives.
  std::string const bytes = path.getStdString();
  // O_EXCL makes the open fail when the file already exists, so its content is left alone and only
  // the chmod below applies. For a new file the mode is 0600 from the moment it exists, leaving no
  // interval in which others could open it.
  int const descriptor = ::open(bytes.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor >= 0) {
    ::close(descriptor);
  }
  ::chmod(bytes.c_str(), 0600);
}

} // namespace

// Queues the work and returns without waiting. No task may rely on another having finished, and
// code that needs one of these services must still ask for it through its own accessor.
void AppController::startBackgroundInitialisationTasks() {
  // Each task only makes a process-wide service (once, under its own flag) and lets go of it.
  hxc::runBlockInBackground([] { startPlatformSpecificBackgroundInitialisationTasks(); });
  hxc::runBlockInBackground([] { (void)PowerMonitor::powerMonitor(); });
  hxc::runBlockInBackground([] { (void)SymbolTable::sharedTable(); });
  hxc::runBlockInBackground([] { (void)SnippetManager::sharedManager(); });
  hxc::runBlockInBackground([] { (void)BaseAutocompleteDatabase::sharedDatabase(); });
  hxc::runBlockInBackground([] { (void)BundleManager::sharedManager(); });
  hxc::runBlockInBackground([] { (void)LatexParser::ConstCore::singleton(); });
  hxc::runBlockInBackground([] { (void)zdw::AccountManager::defaultManager(); });
  // The TeX check is left out altogether under the macOS sandbox, so no message about a missing
  // distribution is logged there.
  if (!macOSSandboxEnabled()) {
    // The stored folder is read in a statement of its own because C++ does not fix the order in
    // which call arguments are evaluated. Written inline, defaultManager() could run first.
    hxc::runBlockInBackground([] {
      // Read before the manager starts: it forgets a stored folder that is not usable.
      hxc::String const stored =
          hxc::UserDefaults::standard().stringForKey(TexliveDistributionManager::texBaseDirectoryUserDefaultsKey());
      (void)checkTexDistribution(TexliveDistributionManager::defaultManager(), stored);
    });
  }
}

// Returns whether a distribution is active; a null manager counts as none. The folder does not
// affect the result and serves only to make the log message useful.
bool AppController::checkTexDistribution(std::shared_ptr<TexliveDistributionManager> const& manager,
                                         hxc::String const& storedFolder) {
  if (manager && manager->activeDistribution()) {
    return true;
  }
  hxc::cerr << "AppController: no usable TeX distribution was found; the stored TeX folder (texbin) is '"
            << storedFolder << "'" << std::endl;
  return false;
}

void AppController::startPlatformSpecificBackgroundInitialisationTasks() {
  hxc::UserDefaults& defaults = hxc::UserDefaults::standard();
  // migratePseudoCredentials() makes the same test, but doing it here as well spares every later
  // start from setting up an authenticator.
  if (defaults.stringForKey(kPseudoCacheMigrationKey).length() > 0) {
    return;
  }
  auto authenticator = std::make_shared<zdw::Authenticator>();
  if (auto const error = authenticator->init(zdw::Authenticator::defaultServiceName(), hxc::baseWebappCacheDirectory())) {
    hxc::cerr << "Error setting up authenticator in startPlatformSpecificBackgroundInitialisationTasks(): "
              << error->message << std::endl;
    // A failed authenticator is dropped rather than passed on half set up; the migration accepts
    // null and then skips the copy.
    authenticator = nullptr;
  }
  migratePseudoCredentials(defaults, authenticator);
}

// Copies the pseudo representation of the current credentials to the authenticator's cache path,
// then records that this was done. Both dependencies come in as arguments, and the marker is
// tested here too, so a direct call keeps the once-only rule.
void AppController::migratePseudoCredentials(hxc::UserDefaults& defaults,
                                             std::shared_ptr<zdw::Authenticator> const& authenticator) {
  if (defaults.stringForKey(kPseudoCacheMigrationKey).length() > 0) {
    return;
  }
  if (authenticator) {
    auto const [credentials, readError] = authenticator->currentCredentials();
    // Having no credentials is an ordinary case: nothing is written and nothing is logged.
    if (credentials) {
      auto const representation = credentials->pseudoJSONRepresentation();
      // A missing representation is turned into an error pair, so the single test of textError
      // covers it as well as a failed conversion. The pair type is written out because both
      // branches of the conditional must agree.
      auto const [text, textError] =
          representation ? hxc::jsonObjectToString(representation)
                         : std::pair<hxc::String, std::shared_ptr<hxc::BaseError<>>>{
                               hxc::String(), hxc::makeError("no representation")};
      if (textError) {
        hxc::cerr << "Failed to create a pseudo representation of the credentials for migration: "
                  << textError->message << std::endl;
      } else {
        hxc::String const path = authenticator->pseudoJSONCachePath();
        // Has to come before the write: the permissions must already be narrow when the content
        // arrives.
        appWarmUpPrepareOwnerOnlyFile(path);
        if (hxc::writeStringAtomicallyToPath(text, path)) {
          hxc::cerr << "Failed to write the pseudo representation of the credentials during migration." << std::endl;
        }
      }
    }
  }
  // Reached with or without a copy, so the marker means that the migration has been attempted, not
  // that a file exists. Any non-empty value counts as set.
  defaults.setString(kPseudoCacheMigrationKey, "DONE");
  // The marker has to outlive the process. If it cannot be stored, a later start may go through
  // the migration again, which replaces the same file.
  if (auto const error = defaults.synchronize()) {
    hxc::cerr << "Could not record the credentials migration: " << error->message << std::endl;
  }
}

} // namespace zd
