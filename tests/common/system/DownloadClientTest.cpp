// Tests of hxc::Download identifiers and the back-off of hxc::DownloadClient's failure registry,
// driven by explicit times.
#include "common/system/DownloadClient.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

using hxc::Download;
using hxc::DownloadClient;

// Supplies the overrides needed to create a client, while the failure registry under test is
// inherited from DownloadClient. Only the failure callback records anything, so the size of the
// list gives the number of notifications.
class RecordingClient : public DownloadClient {
public:
  std::vector<hxc::Download> getDownloads() override { return {}; }
  void notifyNotDownloading() override {}
  void handleCompletedDownload(Download const&, std::shared_ptr<hxc::Data> const&) override {}
  void notifyFailedDownload(Download const& download) override {
    failed.push_back(download.identifier());
  }

  std::vector<uint64_t> failed;
};

TEST(Download, IdentifiersAreUniqueAcrossThreadsAndKeptByCopies) {
  Download const first("https://bundles.zendri.example/a");
  Download const again("https://bundles.zendri.example/a");
  // Equal URLs still give different identifiers, whereas a copy keeps the identifier of its
  // source.
  EXPECT_NE(first.identifier(), again.identifier());
  Download const copy = first;
  EXPECT_EQ(copy.identifier(), first.identifier());
  EXPECT_EQ(copy.url(), first.url());

  // Each thread appends to its own list, so no lock is needed. The outer vector gets its full size
  // before any thread starts, because growing it later would invalidate the references the lambdas
  // hold.
  std::vector<std::vector<uint64_t>> made(4);
  std::vector<std::thread> threads;
  for (auto& list : made) {
    threads.emplace_back([&list] {
      for (int i = 0; i < 500; ++i) {
        list.push_back(Download("u").identifier());
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  // The set drops duplicates, so 4 threads times 500 downloads gives 2000 entries only if no
  // identifier repeats within or across threads.
  std::set<uint64_t> all;
  for (auto const& list : made) {
    all.insert(list.begin(), list.end());
  }
  EXPECT_EQ(all.size(), 2000u);
}

TEST(DownloadClient, BackOffGrowsWithEachFailureAndEndsOnTheClock) {
  RecordingClient client;
  Download const download("https://bundles.zendri.example/p.zip");
  Download const sameURL("https://bundles.zendri.example/p.zip");
  Download const other("https://bundles.zendri.example/q.zip");
  int64_t const t = 1'700'000'000;
  EXPECT_EQ(client.timeUntilCanTryDownload(download, t), 0);

  // One query against the registry: the latest failure happened at failAt, the question is put at
  // askAt, and wait is the number of seconds expected to remain. Rows with the same failAt share
  // one failure, so they must stay next to each other.
  struct Step {
    int64_t failAt;
    int64_t askAt;
    int64_t wait;
  };
  // Each failure counts from its own time: 60, then 300, then 900 for good.
  Step const steps[] = {
      {t, t, 60},
      {t, t + 59, 1},
      {t, t + 60, 0},
      {t, t + 5000, 0},
      {t + 100, t + 100, 300},
      {t + 100, t + 399, 1},
      {t + 100, t + 400, 0},
      {t + 500, t + 500, 900},
      {t + 2000, t + 2000, 900},
      {t + 2000, t + 2900, 0},
  };
  // No row has failAt -1, so the first row always registers its failure.
  int64_t lastFailure = -1;
  for (Step const& step : steps) {
    if (step.failAt != lastFailure) {
      // The first failure is registered through one object and the later ones through another with
      // the same URL. The wait can grow to 300 only if both reach the same record: after the
      // failure at t + 100, asking at t + 399 leaves 1.
      client.registerDownloadFailure(step.failAt == t ? download : sameURL, step.failAt);
      lastFailure = step.failAt;
    }
    EXPECT_EQ(client.timeUntilCanTryDownload(download, step.askAt), step.wait)
        << step.failAt << " " << step.askAt;
    // The record belongs to the URL, not to the download object.
    EXPECT_EQ(client.timeUntilCanTryDownload(sameURL, step.askAt), step.wait);
  }
  EXPECT_EQ(client.timeUntilCanTryDownload(other, t + 2000), 0);
  // The ten rows hold four distinct failure times: t, t + 100, t + 500 and t + 2000.
  EXPECT_EQ(client.failed.size(), 4u); // told once per recorded failure

  // The reset clears the step reached as well as the remaining wait; otherwise the next failure
  // would wait 900 instead of 60.
  client.resetDownloadFailures();
  EXPECT_EQ(client.timeUntilCanTryDownload(download, t + 2000), 0);
  client.registerDownloadFailure(download, t + 3000);
  EXPECT_EQ(client.timeUntilCanTryDownload(download, t + 3000), 60); // a fresh start
}

// Guards against overflow when the clock stands far from the record's time.
TEST(DownloadClient, ExtremeClocksNeitherOverflowNorGoNegative) {
  RecordingClient client;
  Download const download("u");
  client.registerDownloadFailure(download, std::numeric_limits<int64_t>::max());
  // The true distance between the two times exceeds the int64_t range, so the answer is capped at
  // the maximum.
  EXPECT_EQ(client.timeUntilCanTryDownload(download, std::numeric_limits<int64_t>::min()),
            std::numeric_limits<int64_t>::max());
  EXPECT_EQ(client.timeUntilCanTryDownload(download, std::numeric_limits<int64_t>::max()), 60);
  client.resetDownloadFailures();
  client.registerDownloadFailure(download, std::numeric_limits<int64_t>::min());
  // Here the elapsed time is what exceeds the range; it is far beyond 60 seconds, so nothing
  // remains to wait.
  EXPECT_EQ(client.timeUntilCanTryDownload(download, std::numeric_limits<int64_t>::max()), 0);
}

} // namespace
