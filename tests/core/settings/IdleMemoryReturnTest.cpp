// The idle memory return: activity keeps postponing it, and once the quiet time has passed after
// the last activity the free memory goes back once (not once per activity, which would walk the
// allocator's arenas at every keystroke).
#include "core/settings/IdleMemoryReturn.h"

#include <gtest/gtest.h>

#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

using namespace std::chrono_literals;

// The return happens on a background queue, which does not wake the main loop: looked at every
// 20 ms while the loop serves the timer's expiries.
bool returnCountReaches(IdleMemoryReturn const& returner, uint64_t count) {
  auto const deadline = std::chrono::steady_clock::now() + 10s;
  while (returner.returnCount() < count && std::chrono::steady_clock::now() < deadline) {
    test::runMainLoopFor(20ms);
  }
  return returner.returnCount() >= count;
}

TEST(IdleMemoryReturn, ReturnsOnceAfterTheQuietTimeFollowingABurstOfActivity) {
  auto returner = std::make_shared<IdleMemoryReturn>();
  returner->safeInit(0.5);
  auto const began = std::chrono::steady_clock::now();
  for (int index = 0; index < 5; ++index) {
    returner->noteActivity();
    test::runMainLoopFor(60ms);
  }
  EXPECT_EQ(returner->returnCount(), 0u);
  ASSERT_TRUE(returnCountReaches(*returner, 1));
  // The last activity came at least four pauses after the first.
  EXPECT_GE(std::chrono::steady_clock::now() - began, 700ms);
  test::runMainLoopFor(800ms); // nothing more follows the burst
  EXPECT_EQ(returner->returnCount(), 1u);
}

TEST(IdleMemoryReturn, ActivityAfterAReturnLeadsToAnother) {
  auto returner = std::make_shared<IdleMemoryReturn>();
  returner->safeInit(0.05);
  returner->noteActivity();
  ASSERT_TRUE(returnCountReaches(*returner, 1));
  returner->noteActivity();
  ASSERT_TRUE(returnCountReaches(*returner, 2));
  EXPECT_EQ(returner->returnCount(), 2u);
}

} // namespace
} // namespace zd
