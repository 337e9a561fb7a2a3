// Locations taken over and destroyed on other threads while the model is edited and the
// locations change model: no lost registration, no dangling address, no data race (this suite
// also runs under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/documents/DocumentModelKinds.h"
#include "core/documents/DocumentModelLocation.h"

namespace zd {
namespace {

std::shared_ptr<DocumentModel> makeThreadsTestModel() {
  auto model = std::make_shared<DocumentModelLatex>();
  model->safeInit();
  model->setContents(hxc::String(std::string(200, 'x')));
  return model;
}

TEST(DocumentModelLocationThreads, TakeoverAndDestructionRace) {
  auto first = makeThreadsTestModel();
  auto second = makeThreadsTestModel();
  constexpr int kRounds = 200;
  constexpr int kPerRound = 20;
  std::atomic<bool> done{false};

  // One thread keeps moving every location from one model to the other.
  std::thread mover([&] {
    for (int i = 0; !done.load(); ++i) {
      if (i % 2 == 0) {
        first->takeLocationsFrom(second);
      } else {
        second->takeLocationsFrom(first);
      }
    }
  });
  // Another keeps editing both models (under their locations mutexes).
  std::thread editor([&] {
    while (!done.load()) {
      first->postModelChangeNotificationRangeDeltaLength(hxc::Range(0, 0), 0);
      second->postModelChangeNotificationRangeDeltaLength(hxc::Range(0, 0), 0);
    }
  });
  // This thread makes locations and lets them go at once.
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::shared_ptr<DocumentModelLocation>> made;
    for (int i = 0; i < kPerRound; ++i) {
      auto location = std::make_shared<DocumentModelLocation>();
      location->safeInit(round % 2 == 0 ? first : second, hxc::Range(i, 1));
      made.push_back(location);
    }
    made.clear();
  }
  done.store(true);
  mover.join();
  editor.join();

  // Only the two tracking locations are left, one per model or both on one model.
  auto left = first->registeredLocations();
  auto other = second->registeredLocations();
  left.insert(left.end(), other.begin(), other.end());
  EXPECT_EQ(left.size(), 2u);
}

TEST(DocumentModelLocationThreads, EditsWhileOtherThreadsDropTheirLocations) {
  auto model = makeThreadsTestModel();
  std::vector<std::shared_ptr<DocumentModelLocation>> held;
  for (int i = 0; i < 400; ++i) {
    auto location = std::make_shared<DocumentModelLocation>();
    location->safeInit(model, hxc::Range(i % 150, 5));
    held.push_back(location);
  }
  std::vector<std::shared_ptr<DocumentModelLocation>> firstHalf(held.begin(), held.begin() + 200);
  std::vector<std::shared_ptr<DocumentModelLocation>> secondHalf(held.begin() + 200, held.end());
  held.clear();
  std::thread dropper([&firstHalf] {
    while (!firstHalf.empty()) {
      firstHalf.pop_back();
    }
  });
  for (int i = 0; i < 300; ++i) {
    model->postModelChangeNotificationRangeDeltaLength(hxc::Range(0, 0), 1);
  }
  dropper.join();
  for (auto const& location : secondHalf) {
    EXPECT_GE(location->range().location, 300);
  }
  EXPECT_EQ(model->registeredLocations().size(), secondHalf.size() + 1);
}

} // namespace
} // namespace zd
