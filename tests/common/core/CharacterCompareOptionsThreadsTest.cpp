// Tests of the equivalency tables' first use from several threads at once: each table is filled
// once, and every thread sees it whole.
#include "common/core/CharacterCompareOptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(CharacterCompareOptionsThreads, ConcurrentFirstUsesSeeWholeTables) {
  hxc::CharacterCompareOptions loose;
  loose.caseSensitive = false;
  loose.diacriticSensitive = false;
  loose.widthSensitive = false;
  std::atomic<int> ready{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      ready.fetch_add(1);
      while (ready.load() < 4) {
        std::this_thread::yield();
      }
      // Case (Greek), diacritic (e with acute), width (fullwidth A) and an unrelated pair.
      if (!loose.areEquivalent(U'\u03A3', U'\u03C3') || !loose.areEquivalent(U'\u00E9', U'e') ||
          !loose.areEquivalent(U'\uFF21', U'A') || loose.areEquivalent(U'\u00E9', U'x')) {
        wrong.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(hxc::kCharacterWidthEquivalencyTable.size(), 0u);
}

} // namespace
