// Tests of hxc::Keychain over in-memory stores: the messages of each failure, replacement of an
// older secret, and the session-only copy kept when the secret store cannot take a secret.
// The Secret Service backend itself is tested in LibsecretSecretStoreTest.cpp.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/core/Creation.h"
#include "common/platform/MemorySecretStore.h"
#include "common/system/Keychain.h"

namespace hxc {
namespace {

struct KeychainOverMemory {
  KeychainOverMemory() { (void)keychain.safeInit("org.zendri.test", store, session); }
  std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
  std::shared_ptr<MemorySecretStore> session = std::make_shared<MemorySecretStore>();
  Keychain keychain;
};

std::string keychainMessageOf(std::shared_ptr<BaseError<>> const& error) {
  return error ? error->message.getStdString() : "<no error>";
}

TEST(Keychain, BlankKeysAndSecretsAreRefusedWithTheirOwnMessages) {
  KeychainOverMemory k;
  EXPECT_EQ(keychainMessageOf(k.keychain.rememberSecretForKey("", "secret")), "Cannot set a secret for a blank key.");
  EXPECT_EQ(keychainMessageOf(k.keychain.rememberSecretForKey("key", "")), "Cannot set blank secrets.");
  EXPECT_EQ(keychainMessageOf(k.keychain.forgetSecretForKey("")), "Cannot clear secret for blank keys.");
  auto const [secret, error] = k.keychain.secretForKey("");
  EXPECT_EQ(secret, "");
  EXPECT_EQ(keychainMessageOf(error), "Cannot retrieve secrets for blank keys.");
  EXPECT_EQ(k.store->itemCount(), 0u);
}

TEST(Keychain, SecretIsStoredReplacedReadAndForgottenUnderItsService) {
  KeychainOverMemory k;
  EXPECT_EQ(k.keychain.service(), "org.zendri.test");
  auto const [missing, missingError] = k.keychain.secretForKey("user@exämple.org");
  EXPECT_EQ(missing, "");
  EXPECT_EQ(keychainMessageOf(missingError), "Secret not found in the keychain (-25300).");

  EXPECT_EQ(k.keychain.rememberSecretForKey("user@exämple.org", "first"), nullptr);
  EXPECT_EQ(k.keychain.rememberSecretForKey("user@exämple.org", "pässwörd ✓ 𝄞"), nullptr);
  EXPECT_EQ(k.store->retrieveSecret("org.zendri.test", "user@exämple.org").first, "pässwörd ✓ 𝄞");
  EXPECT_EQ(k.store->itemCount(), 1u);
  auto const [secret, error] = k.keychain.secretForKey("user@exämple.org");
  EXPECT_EQ(secret, "pässwörd ✓ 𝄞");
  EXPECT_EQ(error, nullptr);

  EXPECT_EQ(k.keychain.forgetSecretForKey("user@exämple.org"), nullptr);
  EXPECT_EQ(keychainMessageOf(k.keychain.forgetSecretForKey("user@exämple.org")),
            "Secret could not be cleared from the keychain (-25300).");
  EXPECT_EQ(k.store->itemCount(), 0u);
}

TEST(Keychain, StoreFailuresCarryTheStatusAndNeverTheSecret) {
  KeychainOverMemory k;
  ASSERT_EQ(k.keychain.rememberSecretForKey("key", "old secret"), nullptr);
  k.store->injectFailure(SecretStore::kStatusAuthorisationFailed);
  auto const [secret, error] = k.keychain.secretForKey("key");
  EXPECT_EQ(secret, "");
  EXPECT_EQ(keychainMessageOf(error), "Secret could not be retrieved from the keychain (-25293).");
  EXPECT_EQ(keychainMessageOf(k.keychain.forgetSecretForKey("key")), "Secret could not be cleared from the keychain (-25293).");
  auto const saveError = keychainMessageOf(k.keychain.rememberSecretForKey("key", "hunter2"));
  EXPECT_EQ(saveError.rfind("Secret could not be saved to keychain (-25293).", 0), 0u) << saveError;
  EXPECT_EQ(saveError.find("hunter2"), std::string::npos);
}

// Guards against the secret being lost (the user signed out) or written to a file when no
// Secret Service can be reached: it stays in memory for the session, and the failure is told.
TEST(Keychain, SecretTheStoreCannotTakeIsKeptForTheSessionAndReported) {
  KeychainOverMemory k;
  k.store->injectFailure(SecretStore::kStatusUnavailable);
  EXPECT_EQ(keychainMessageOf(k.keychain.rememberSecretForKey("key", "hunter2")),
            "Secret could not be saved to keychain (-25291). It is kept in memory until the application quits.");
  EXPECT_EQ(k.session->itemCount(), 1u);
  auto const [secret, error] = k.keychain.secretForKey("key");
  EXPECT_EQ(secret, "hunter2");
  EXPECT_EQ(error, nullptr);

  // Remembered again once the store is back: the store has it, the session copy is gone.
  k.store->injectFailure(SecretStore::kStatusSuccess);
  EXPECT_EQ(k.keychain.rememberSecretForKey("key", "newer"), nullptr);
  EXPECT_EQ(k.session->itemCount(), 0u);
  EXPECT_EQ(k.keychain.secretForKey("key").first, "newer");

  // Forgotten while the store is unreachable: the session copy goes, the failure is told.
  k.store->injectFailure(SecretStore::kStatusUnavailable);
  (void)k.keychain.rememberSecretForKey("other", "kept");
  EXPECT_EQ(keychainMessageOf(k.keychain.forgetSecretForKey("other")), "Secret could not be cleared from the keychain (-25291).");
  EXPECT_EQ(k.session->itemCount(), 0u);
  EXPECT_EQ(keychainMessageOf(k.keychain.secretForKey("other").second),
            "Secret could not be retrieved from the keychain (-25291).");
}

TEST(Keychain, SecretTheStoreRefusesAsMalformedIsNotKept) {
  KeychainOverMemory k;
  k.store->injectFailure(SecretStore::kStatusParameterError);
  EXPECT_EQ(keychainMessageOf(k.keychain.rememberSecretForKey("key", "secret")), "Secret could not be saved to keychain (-50).");
  EXPECT_EQ(k.session->itemCount(), 0u);
}

TEST(Keychain, PlainInitialiserUsesThePlatformStoreAndTheSharedSessionStore) {
  std::shared_ptr<BaseError<>> error;
  auto keychain = makeShared<Keychain>(String("org.zendri.test"), error);
  ASSERT_NE(keychain, nullptr);
  EXPECT_EQ(keychain->service(), "org.zendri.test");
  EXPECT_EQ(Keychain::sessionSecretStore(), Keychain::sessionSecretStore());
  EXPECT_NE(dynamic_cast<MemorySecretStore*>(Keychain::sessionSecretStore().get()), nullptr);
}

} // namespace
} // namespace hxc
