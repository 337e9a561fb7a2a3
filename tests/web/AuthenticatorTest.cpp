// Tests of zdw::Credentials and zdw::Authenticator: the two stored forms, the keychain item and
// the pseudo-credentials file (which must hold no secret and be readable by its owner only),
// over an in-memory secret store.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "common/core/Data.h"
#include "common/core/JSONObject.h"
#include "common/platform/MemorySecretStore.h"
#include "common/system/FileUtilities.h"
#include "tests/web/WebTestSupport.h"
#include "web/Authenticator.h"
#include "web/Credentials.h"

namespace zdw {
namespace {

// A null error becomes "", so one EXPECT_EQ against a table's error text covers both success
// (expected "") and failure, and a mismatch prints the message itself.
std::string authenticatorMessageOf(std::shared_ptr<hxc::BaseError<>> const& error) {
  return error ? error->message.getStdString() : std::string();
}

// A file that can't be read gives the same "" as an empty one. A test for absent text would pass
// on either, so it must also look for some text that has to be there.
std::string readText(hxc::String const& path) {
  auto data = hxc::readFromPath(path);
  return data ? std::string(reinterpret_cast<char const*>(data->ptr()), data->size()) : std::string();
}

// Later tests search for these exact values, so changing one here means changing them there too.
// The check is EXPECT rather than ASSERT because a fatal assertion can't be used in a function
// that returns a value.
std::shared_ptr<Credentials> fullCredentials() {
  auto credentials = std::make_shared<Credentials>();
  EXPECT_EQ(credentials->init(hxc::String("ada"), hxc::String("ada@example.org"), hxc::String("user_ada"),
                              hxc::String("pa55word"), 12, hxc::String("sk-secret")),
            nullptr);
  return credentials;
}

TEST(Credentials, FormsAndReadingRules) {
  auto credentials = fullCredentials();
  // The cast is unchecked, so the pseudo form has to be a dictionary for the lines below to be
  // valid.
  auto const pseudo = std::static_pointer_cast<hxc::JSONDictionary>(credentials->pseudoJSONRepresentation());
  // The exact count is what keeps secrets out: init was given six values, and a password or
  // session key added to this form would make a fourth member.
  EXPECT_EQ(pseudo->members.size(), 3u);
  EXPECT_EQ(pseudo->members.count(hxc::String("pub_id")), 1u);

  struct Case {
    std::string text;
    std::string error;
    int64_t sessionId;
    std::string sessionKey;
  };
  // Row by row: a session_key is taken as it is; without one, a textual session_id lands in
  // sessionKey and sessionId stays 0; a numeric session_id is refused; a session_key does not make
  // up for a missing password; and with both username and password absent, username is the one
  // reported.
  Case const cases[] = {
      {R"({"username": "u", "email": "", "pub_id": "p", "password": "x", "session_key": "k"})", "", 0, "k"},
      {R"({"username": "u", "email": "", "pub_id": "p", "password": "x", "session_id": "k2"})", "", 0, "k2"},
      {R"({"username": "u", "email": "", "pub_id": "p", "password": "x", "session_id": 5})",
       "Could not parse value for session_id into a string.", 0, ""},
      {R"({"username": "u", "email": "", "pub_id": "p", "session_key": "k"})",
       "JSON data does not contain key 'password'.", 0, ""},
      {R"({"email": "", "pub_id": "p"})", "JSON data does not contain key 'username'.", 0, ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    Credentials read;
    EXPECT_EQ(authenticatorMessageOf(read.initWithJSONRepresentation(hxc::parseJSONObjectFromString(hxc::String(c.text)))), c.error);
    // Rows that expect an error carry 0 and "" only as fillers, so the fields are compared only
    // after a successful read.
    if (c.error.empty()) {
      EXPECT_EQ(read.sessionId, c.sessionId);
      EXPECT_EQ(read.sessionKey.getStdString(), c.sessionKey);
    }
  }

  struct PseudoCase {
    char const* password;
    char const* sessionKey;
    bool pseudo;
  };
  // Either a password or a session key alone is enough to make credentials full. Each row also
  // shows that a blank username is accepted as long as an email is given.
  for (PseudoCase const& c : {PseudoCase{"", "", true}, PseudoCase{"p", "", false}, PseudoCase{"", "k", false}}) {
    Credentials made;
    ASSERT_EQ(made.init(hxc::String(""), hxc::String("e@x"), hxc::String(""), hxc::String(c.password), 0,
                        hxc::String(c.sessionKey)),
              nullptr);
    EXPECT_EQ(made.arePseudo(), c.pseudo);
  }
  Credentials blank;
  // A pub id and a password are present here, so the refusal comes from the two blank names alone.
  EXPECT_EQ(authenticatorMessageOf(blank.init(hxc::String(""), hxc::String(""), hxc::String("p"), hxc::String("x"), 0, hxc::String())),
            "Username and email may not be blank.");
}

// GoogleTest builds a new fixture object for each test, so every test starts with an empty store
// and an authenticator of its own.
class AuthenticatorTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The running test's name is part of the path, which keeps tests of this fixture from finding
    // each other's pseudo file.
    folder = hxc::String(test::WebTestEnvironment::home() + "/authenticator-" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // If this fails, GoogleTest skips the test body but still runs TearDown.
    ASSERT_EQ(authenticator.init(Authenticator::defaultServiceName(), folder, store), nullptr);
  }
  void TearDown() override { (void)hxc::deletePath(folder); }

  hxc::String folder;
  // Shared with the authenticator, so a test can plant a secret behind its back.
  std::shared_ptr<hxc::MemorySecretStore> store = std::make_shared<hxc::MemorySecretStore>();
  Authenticator authenticator;
};

// Fault guarded: the pseudo file must never carry a secret, and others may not read it.
TEST_F(AuthenticatorTest, StoresBothFormsAndThePseudoFileHoldsNoSecret) {
  ASSERT_EQ(authenticator.overrideCredentials(fullCredentials(), true), nullptr);
  hxc::String const path = authenticator.pseudoJSONCachePath();
  EXPECT_EQ(path.getStdString(),
            folder.getStdString() + "/." + Authenticator::defaultServiceName().getStdString() + ".credentials.json");
  std::string const text = readText(path);
  // Shows that the file was really read; without it the two searches for secrets below would also
  // pass on an empty string.
  EXPECT_NE(text.find("user_ada"), std::string::npos);
  EXPECT_EQ(text.find("pa55word"), std::string::npos);
  EXPECT_EQ(text.find("sk-secret"), std::string::npos);
  struct stat status {};
  ASSERT_EQ(::stat(path.getStdString().c_str(), &status), 0);
  // The mask drops the file type bits that st_mode also holds, leaving the permissions: read and
  // write for the owner, nothing for group and others.
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  auto [full, fullError] = authenticator.currentCredentials();
  ASSERT_EQ(fullError, nullptr);
  EXPECT_EQ(full->sessionKey.getStdString(), "sk-secret");
  EXPECT_EQ(full->sessionId, 12);
  auto [pseudo, pseudoError] = authenticator.currentPseudoCredentials();
  ASSERT_EQ(pseudoError, nullptr);
  EXPECT_TRUE(pseudo->arePseudo());
  EXPECT_EQ(pseudo->pubId.getStdString(), "user_ada");

  // Unregistering has to remove both forms: the file disappears, and each of the two lookups then
  // fails with its own message.
  ASSERT_EQ(authenticator.unregisterCurrentCredentials(), nullptr);
  EXPECT_FALSE(hxc::fileExistsAtPath(path));
  EXPECT_EQ(authenticatorMessageOf(authenticator.currentCredentials().second), "Secret not found in the keychain (-25300).");
  EXPECT_EQ(authenticatorMessageOf(authenticator.currentPseudoCredentials().second), "Pseudo credentials not found.");
}

// A pseudo file left readable by others by an earlier version is narrowed when rewritten.
TEST_F(AuthenticatorTest, RewritingThePseudoFileNarrowsItsPermissions) {
  hxc::String const path = authenticator.pseudoJSONCachePath();
  ASSERT_EQ(hxc::writeStringAtomicallyToPath(hxc::String("{}"), path), nullptr);
  // Set explicitly, so that the starting mode depends neither on the umask nor on the mode the
  // writer chose.
  ASSERT_EQ(::chmod(path.getStdString().c_str(), 0644), 0);
  ASSERT_EQ(authenticator.overrideCredentials(fullCredentials(), true), nullptr);
  struct stat status {};
  ASSERT_EQ(::stat(path.getStdString().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(AuthenticatorTest, DamagedStoresGiveTheirErrors) {
  hxc::String const service = Authenticator::defaultServiceName();
  struct Case {
    std::string secret;
    std::string error;
  };
  // The first secret is not JSON at all; the second parses but is an array, so it gets past the
  // first check and fails as a non-dictionary with a different message.
  Case const cases[] = {
      {"not json", "User credentials may have been tampered with (data type is invalid)"},
      {"[1]", "Failed to read user credentials from the keychain: Failed to parse object as a dictionary."},
  };
  for (Case const& c : cases) {
    // Writes under the service and account the authenticator reads, bypassing overrideCredentials.
    // The second round relies on the save replacing the first secret.
    ASSERT_EQ(store->saveSecret(service, hxc::String(Authenticator::kKeychainAccount), hxc::String(c.secret)), 0);
    EXPECT_EQ(authenticatorMessageOf(authenticator.currentCredentials().second), c.error);
  }
  // Both email and pub_id are missing; the error names email, the first of the two to be read.
  ASSERT_EQ(hxc::writeStringAtomicallyToPath(hxc::String(R"({"username": "u"})"), authenticator.pseudoJSONCachePath()),
            nullptr);
  EXPECT_EQ(authenticatorMessageOf(authenticator.currentPseudoCredentials().second),
            "Pseudo credentials not valid (2):JSON data does not contain key 'email'.");
}

// The store starts empty, so unregistering fails on the keychain item and must leave the valid
// pseudo file where it is.
TEST_F(AuthenticatorTest, UnregisteringWithoutAKeychainItemKeepsThePseudoFile) {
  ASSERT_EQ(hxc::writeStringAtomicallyToPath(hxc::String(R"({"username": "u", "email": "", "pub_id": "p"})"),
                                             authenticator.pseudoJSONCachePath()),
            nullptr);
  EXPECT_EQ(authenticatorMessageOf(authenticator.unregisterCurrentCredentials()), "No credentials found in the keychain.");
  EXPECT_TRUE(hxc::fileExistsAtPath(authenticator.pseudoJSONCachePath()));
}

// A store that no Secret Service stands behind: every save and lookup is refused.
class AuthenticatorUnavailableStore final : public hxc::SecretStore {
public:
  int32_t saveSecret(hxc::String const&, hxc::String const&, hxc::String const&) override { return kStatusUnavailable; }
  std::pair<hxc::String, int32_t> retrieveSecret(hxc::String const&, hxc::String const&) override {
    return {hxc::String(), kStatusUnavailable};
  }
  // Forgetting is refused as well, so an unregistering that succeeds over this store can't owe its
  // success to the store.
  int32_t forgetSecret(hxc::String const&, hxc::String const&) override { return kStatusUnavailable; }
};

// Guards against a desktop without a Secret Service refusing every sign-in: the credentials are
// kept in memory for the session, and the sign-in stands.
TEST(Authenticator, WithoutASecretStoreTheCredentialsAreKeptForTheSession) {
  hxc::String const folder(test::WebTestEnvironment::home() + "/authenticator-unavailable");
  Authenticator authenticator;
  ASSERT_EQ(authenticator.init(Authenticator::defaultServiceName(), folder,
                               std::make_shared<AuthenticatorUnavailableStore>()),
            nullptr);
  EXPECT_EQ(authenticatorMessageOf(authenticator.overrideCredentials(fullCredentials(), true)), "");
  // The store returns no secret, so the session key found here can only come from what this same
  // authenticator object kept.
  auto [full, error] = authenticator.currentCredentials();
  ASSERT_EQ(error, nullptr);
  EXPECT_EQ(full->sessionKey.getStdString(), "sk-secret");
  EXPECT_EQ(authenticator.unregisterCurrentCredentials(), nullptr);
  (void)hxc::deletePath(folder);
}

TEST(Authenticator, InitChecksTheIdentifierBeforeTheFolder) {
  struct Case {
    std::string identifier;
    std::string folder;
    std::string error;
  };
  std::string const prefix = Authenticator::serviceNamePrefix().getStdString();
  // The first row is wrong in both arguments, and the identifier's error coming back is what
  // proves the order. The second has a valid identifier, so the blank folder is reached.
  Case const cases[] = {
      {"org.other.app", "", "Keychain identifier must start with '" + prefix + "'; given 'org.other.app'"},
      {Authenticator::defaultServiceName().getStdString(), "", "Authenticator's cache directory is blank."},
  };
  for (Case const& c : cases) {
    Authenticator authenticator;
    EXPECT_EQ(authenticatorMessageOf(authenticator.init(hxc::String(c.identifier), hxc::String(c.folder))), c.error);
  }
  // Of "zendri.test" only the last part follows the prefix, and ".webapp.app" is appended: prefix
  // + "test" + ".webapp.app".
  hxc::AppNamespace const test{hxc::String("ZendriTest"), hxc::String("zendri.test")};
  EXPECT_EQ(Authenticator::serviceNameForAppNamespace(test).getStdString(), prefix + "test.webapp.app");
}

} // namespace
} // namespace zdw
