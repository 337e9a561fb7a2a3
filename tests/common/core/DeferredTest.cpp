// Tests of hxc::Deferred: the closure runs exactly once, at the last release of a shared core.
#include "common/core/Deferred.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

TEST(Deferred, RunsClosureOnceWhenLastCopyIsDestroyed) {
  int runs = 0;
  std::optional<hxc::Deferred> original(hxc::Deferred([&runs]() { ++runs; }));
  std::optional<hxc::Deferred> copy(*original);
  auto shared = std::make_shared<hxc::Deferred>(*copy);
  original.reset();
  copy.reset();
  EXPECT_EQ(runs, 0);
  shared.reset();
  EXPECT_EQ(runs, 1);
}

TEST(Deferred, RunsNothingWhenClosureIsEmpty) {
  // Would throw std::bad_function_call from a destructor, ending the process, if called.
  { hxc::Deferred guard{std::function<void()>()}; }
  SUCCEED();
}

} // namespace
