// Settings read on typesetting threads while the application queue sets them: every read sees
// a whole value, and observers run with no lock of the store held (they read and set freely).
#include "core/settings/Settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/libraries/BundleListChoices.h"

namespace zd {
namespace {

// Regression: string settings were replaced while other threads copied them.
TEST(SettingsThreads, ReadersSeeWholeValuesWhileASetterLoops) {
  // No file: the point is the reads, and readers build the file's JSON tree themselves.
  auto settings = Settings::createFromPath(hxc::String());
  // Observers that read and set settings themselves: only possible with no lock held.
  int notifications = 0;
  auto token = settings->observable()->addObserverBlock([&] {
    ++notifications;
    (void)settings->texinputsPath();
    settings->setAlwaysAutoTypeset(true);
  });

  hxc::String const paths[] = {"/first/long/path/to/texinputs", "/second"};
  std::atomic<bool> done{false};
  std::atomic<int> badReads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!done.load()) {
        hxc::String const path = settings->texinputsPath();
        if (path != paths[0] && path != paths[1] && path != "") {
          ++badReads;
        }
        auto const level = settings->typesetIssueLevel();
        if (level != TypesetIssueLevelErrors && level != TypesetIssueLevelAll) {
          ++badReads;
        }
        (void)settings->extendedEncoding();
        (void)settings->ignoredDocumentExtensions();
        (void)settings->bundleChoices()->chosenBundleIds();
        (void)settings->jsonRepresentation();
      }
    });
  }
  auto bundle = std::make_shared<BundleListBundle>();
  bundle->identifier = "pgf";
  for (int i = 0; i < 200; ++i) {
    settings->setTexinputsPath(paths[i % 2]);
    settings->setTypesetIssueLevel(i % 2 == 0 ? TypesetIssueLevelAll : TypesetIssueLevelErrors);
    settings->replaceIgnoredDocumentExtensionsWith({hxc::String(i % 2 == 0 ? "def" : "sty")});
    if (i % 2 == 0) {
      settings->bundleChoices()->selectBundle(bundle);
    } else {
      settings->bundleChoices()->deselectBundle(bundle);
    }
  }
  done.store(true);
  for (auto& reader : readers) {
    reader.join();
  }
  EXPECT_EQ(badReads.load(), 0);
  // Four changes a round, less the first list (the default already), plus the observer's own.
  EXPECT_EQ(notifications, 200 * 4 - 1 + 1);
}

} // namespace
} // namespace zd
