// Start-up: the one-time credentials migration (already done, nobody signed in, a signed-in
// account) and the check for a TeX distribution.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "common/core/JSONObject.h"
#include "common/platform/MemorySecretStore.h"
#include "common/platform/UserDefaults.h"
#include "common/system/FileUtilities.h"
#include "core/app/AppController.h"
#include "core/texdist/TexliveDistributionManager.h"
#include "tests/common/TestSupport.h"
#include "tests/core/CoreTestSupport.h"
#include "web/Authenticator.h"
#include "web/Credentials.h"

namespace zd {
namespace {

// Runs two start-up steps of AppController, which receive everything they work on as arguments, so
// the tests can supply scratch files and an in-memory secret store. The migration tests vary the
// preferences file and the signed-in account, then look at the cache file on disk and at the
// recorded key. The distribution test varies the places that are searched and reads the log. The
// authenticators made by the fixture share one cache folder, so a single path serves to check them
// all, and the secret store passed in decides whether anybody is signed in.
class AppControllerWarmUp : public ::testing::Test {
protected:
  std::shared_ptr<zdw::Authenticator> authenticator(std::shared_ptr<hxc::MemorySecretStore> const& store) {
    auto made = std::make_shared<zdw::Authenticator>();
    // EXPECT is used because ASSERT returns without a value and would not compile in a function
    // that returns one.
    EXPECT_EQ(made->init(zdw::Authenticator::defaultServiceName(), hxc::String(scratch.path("cache")), store), nullptr);
    return made;
  }

  test::ScratchFolder scratch;
};

TEST_F(AppControllerWarmUp, CredentialsMigrationRunsOnce) {
  auto const store = std::make_shared<hxc::MemorySecretStore>();
  auto const signedIn = authenticator(store);
  auto credentials = std::make_shared<zdw::Credentials>();
  ASSERT_EQ(credentials->init("ada", "ada@example.org", "user_ada", "pa55word", 12, "sk-secret"), nullptr);
  ASSERT_EQ(signedIn->overrideCredentials(credentials, false), nullptr);
  hxc::String const pseudoPath = signedIn->pseudoJSONCachePath();
  // Signing in this way must not write the file itself, or the checks below could not tell whether
  // the migration did.
  ASSERT_FALSE(hxc::fileExistsAtPath(pseudoPath));

  // Already done (any value): nothing is read or written.
  {
    // Each block has a preferences file of its own, so that the record made in one does not decide
    // the outcome of the next.
    hxc::UserDefaults defaults(hxc::String(scratch.path("done.json")));
    defaults.setString(AppController::kPseudoCacheMigrationKey, "yes");
    AppController::migratePseudoCredentials(defaults, signedIn);
    EXPECT_FALSE(hxc::fileExistsAtPath(pseudoPath));
  }
  // Nobody signed in: nothing written, the migration recorded all the same.
  {
    hxc::UserDefaults defaults(hxc::String(scratch.path("nobody.json")));
    auto const empty = authenticator(std::make_shared<hxc::MemorySecretStore>());
    AppController::migratePseudoCredentials(defaults, empty);
    EXPECT_FALSE(hxc::fileExistsAtPath(pseudoPath));
    EXPECT_EQ(defaults.stringForKey(AppController::kPseudoCacheMigrationKey).getStdString(), "DONE");
    // The key is set by now, so the call must return without needing the authenticator, which is
    // null here.
    AppController::migratePseudoCredentials(defaults, nullptr);
  }
  // Signed in: exactly the identity, readable by its owner only; a second start does nothing.
  {
    hxc::UserDefaults defaults(hxc::String(scratch.path("signed-in.json")));
    AppController::migratePseudoCredentials(defaults, signedIn);
    EXPECT_EQ(defaults.stringForKey(AppController::kPseudoCacheMigrationKey).getStdString(), "DONE");
    auto const [pseudo, error] = signedIn->currentPseudoCredentials();
    ASSERT_EQ(error, nullptr);
    EXPECT_EQ(pseudo->username.getStdString(), "ada");
    // Reads the file itself and not the authenticator's view of it, as the point is what reaches
    // the disk.
    auto const json = std::dynamic_pointer_cast<hxc::JSONDictionary>(
        hxc::parseJSONObjectFromString(hxc::String(test::readFile(pseudoPath.getStdString()))));
    ASSERT_NE(json, nullptr);
    // The exact count guards against extra fields: a password written along with the identity
    // would make it four.
    EXPECT_EQ(json->members.size(), 3u);
    EXPECT_EQ(json->members.count("pub_id"), 1u);
    struct stat status {};
    ASSERT_EQ(::stat(pseudoPath.getStdString().c_str(), &status), 0);
    // st_mode also holds the file type, which the mask removes before the permission bits are
    // compared.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // With the file gone, a migration that ran a second time would give itself away by creating it
    // again.
    ASSERT_TRUE(std::filesystem::remove(pseudoPath.getStdString()));
    AppController::migratePseudoCredentials(defaults, signedIn);
    EXPECT_FALSE(hxc::fileExistsAtPath(pseudoPath));
  }
  // The record of the migration survives in the store's file.
  hxc::UserDefaults reread(hxc::String(scratch.path("signed-in.json")));
  EXPECT_EQ(reread.stringForKey(AppController::kPseudoCacheMigrationKey).getStdString(), "DONE");
}

TEST_F(AppControllerWarmUp, TexDistributionCheckLogsTheStoredFolderWhenNoneIsUsable) {
  hxc::UserDefaults defaults(hxc::String(scratch.path("defaults.json")));
  // Every source of the search is overridden, since a default left in place could find a
  // distribution installed on the machine.
  TexliveDistributionManager::Locations nowhere;
  nowhere.whichPath = hxc::String(scratch.path("no-which"));
  nowhere.fixedFolders = {hxc::String(scratch.path("no-tex"))};
  nowhere.texliveRoots = {};
  auto const none = TexliveDistributionManager::create(defaults, nowhere);
  none->safeInit();
  // Capturing starts after safeInit, so the message has to come from the check and not from the
  // search.
  hxc::test::CerrCapture log;
  EXPECT_FALSE(AppController::checkTexDistribution(none, "/opt/old-tex/bin"));
  EXPECT_NE(log.text().find("no usable TeX distribution was found; the stored TeX folder (texbin) is '/opt/old-tex/bin'"),
            std::string::npos);

  // The rest depends on the machine. Skipping returns from the test here, after the part that
  // needs no installation has run.
  if (!TexliveDistributionManager::isTexBaseDirectoryValid("/usr/bin")) {
    GTEST_SKIP() << "no TeX distribution installed in /usr/bin";
  }
  // fixedFolders keeps its default. With the other two sources closed off, those folders are what
  // the search has left to find the distribution in.
  TexliveDistributionManager::Locations debian;
  debian.whichPath = hxc::String(scratch.path("no-which"));
  debian.texliveRoots = {};
  hxc::UserDefaults other(hxc::String(scratch.path("other.json")));
  auto const found = TexliveDistributionManager::create(other, debian);
  found->safeInit();
  EXPECT_TRUE(AppController::checkTexDistribution(found, ""));
}

} // namespace
} // namespace zd
