// Tests of hxc::MemorySecretStore: items by service and key, replacement, the not-found status,
// and injected failures that change nothing.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/platform/MemorySecretStore.h"

namespace hxc {
namespace {

// Saves, reads and forgets secrets in a MemorySecretStore and checks the status of each step.
// Retrieval answers with a pair of secret and status, so a miss is checked for both halves. An
// injected status stands in for the result of every operation until success is injected again, and
// the last test shares one store among four threads.
TEST(MemorySecretStore, ItemsAreNamedByServiceAndKeyAndReplacedBySavingAgain) {
  MemorySecretStore store;
  EXPECT_EQ(store.retrieveSecret("svc", "kéy").second, SecretStore::kStatusItemNotFound);
  EXPECT_EQ(store.saveSecret("svc", "kéy", "first"), SecretStore::kStatusSuccess);
  // The text mixes characters of one, two, three and four UTF-8 bytes, so a loss in any conversion
  // would show.
  EXPECT_EQ(store.saveSecret("svc", "kéy", "sécret ✓ 𝄞"), SecretStore::kStatusSuccess);
  EXPECT_EQ(store.saveSecret("other", "kéy", "another"), SecretStore::kStatusSuccess);
  EXPECT_EQ(store.retrieveSecret("svc", "kéy"), (std::pair<String, int32_t>(String("sécret ✓ 𝄞"), 0)));
  EXPECT_EQ(store.retrieveSecret("other", "kéy").first, "another");
  // Three saves leave two items, because the second replaced the first under the same service and
  // key.
  EXPECT_EQ(store.itemCount(), 2u);

  EXPECT_EQ(store.forgetSecret("svc", "kéy"), SecretStore::kStatusSuccess);
  EXPECT_EQ(store.forgetSecret("svc", "kéy"), SecretStore::kStatusItemNotFound);
  EXPECT_EQ(store.retrieveSecret("svc", "kéy"), (std::pair<String, int32_t>(String(), SecretStore::kStatusItemNotFound)));
  EXPECT_EQ(store.retrieveSecret("other", "kéy").first, "another");
}

TEST(MemorySecretStore, InjectedFailureAnswersEveryOperationAndChangesNothing) {
  MemorySecretStore store;
  ASSERT_EQ(store.saveSecret("svc", "key", "kept"), SecretStore::kStatusSuccess);
  store.injectFailure(SecretStore::kStatusUnavailable);
  EXPECT_EQ(store.saveSecret("svc", "key", "new"), SecretStore::kStatusUnavailable);
  EXPECT_EQ(store.saveSecret("svc", "other", "new"), SecretStore::kStatusUnavailable);
  EXPECT_EQ(store.forgetSecret("svc", "key"), SecretStore::kStatusUnavailable);
  EXPECT_EQ(store.retrieveSecret("svc", "key"), (std::pair<String, int32_t>(String(), SecretStore::kStatusUnavailable)));
  store.injectFailure(SecretStore::kStatusSuccess);
  EXPECT_EQ(store.retrieveSecret("svc", "key").first, "kept");
  // Neither the refused overwrite nor the refused new key left a trace.
  EXPECT_EQ(store.itemCount(), 1u);
}

TEST(MemorySecretStore, ThreadsUsingItAtOnceKeepTheirOwnItems) {
  MemorySecretStore store;
  std::vector<std::thread> threads;
  // Sized before the threads start, and each thread writes its own element, so the counts need no
  // lock.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&store, &mismatches, t] {
      // The key comes from the thread's number, so no thread overwrites another's item and 800
      // saves end as four items.
      String const key(t);
      for (int i = 0; i < 200; ++i) {
        String const secret(i);
        (void)store.saveSecret("svc", key, secret);
        mismatches[t] += store.retrieveSecret("svc", key).first == secret ? 0 : 1;
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
  EXPECT_EQ(store.itemCount(), 4u);
}

} // namespace
} // namespace hxc
