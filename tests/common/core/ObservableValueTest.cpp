// Tests of hxc::ObservableValue: notification only on a real change, after the change.
#include "common/core/ObservableValue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/core/Creation.h"
#include "common/core/String.h"

namespace {

TEST(ObservableValue, StoresInitialValueWithoutNotifying) {
  // The error starts out set, so the check below shows that a successful creation clears it.
  std::shared_ptr<hxc::BaseError<>> error = hxc::makeError("stale");
  auto value = hxc::makeShared<hxc::ObservableValue<hxc::String>>(hxc::String("start"), error);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(value->value().getStdString(), "start");
  ASSERT_NE(value->observable(), nullptr);
  // An id of 0 means that no observer has been registered, so creating the value adds none of its
  // own.
  EXPECT_EQ(value->observable()->lastObserverId(), 0u);
}

TEST(ObservableValue, NotifiesOnceAfterChangeOnlyWhenValueDiffers) {
  auto value = hxc::make<hxc::ObservableValue<long long>>(5LL);
  std::vector<long long> seen;
  // The token must stay in scope, since the observer is registered only while it is held. The
  // block reads the value back during the call, so seen would hold the old number if the
  // notification came before the store.
  auto token = value->observable()->addObserverBlock([&]() { seen.push_back(value->value()); });
  value->setValue(5);
  EXPECT_TRUE(seen.empty());
  value->setValue(7);
  value->setValue(7);
  value->setValue(-1);
  EXPECT_EQ(seen, (std::vector<long long>{7, -1}));
}

} // namespace
