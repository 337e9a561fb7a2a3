// hxc::Download and hxc::DownloadClient: download identifiers and the failure registry.
#include "common/system/DownloadClient.h"

#include <limits>

namespace hxc {

namespace {

std::mutex identifierMutex;
uint64_t lastIdentifier = 0; // guarded by identifierMutex

// Incrementing and reading under one lock gives two threads making downloads at once different
// numbers.
uint64_t nextIdentifier() {
  std::lock_guard<std::mutex> lock(identifierMutex);
  return ++lastIdentifier;
}

} // namespace

Download::Download(String const& url) : _url(url), _identifier(nextIdentifier()) {}

void DownloadClient::registerDownloadFailure(Download const& download, int64_t now) {
  {
    std::lock_guard<std::mutex> lock(_registryMutex);
    auto const entry = _failures.find(download.url());
    if (entry == _failures.end()) {
      _failures.emplace(download.url(), FailureRecord{now, 0});
    } else {
      // Steps run 0, 1, 2 and then stay at 2, the last index of kBackOffSeconds, so the lookup by
      // step stays in range.
      entry->second.step = entry->second.step == 0 ? 1 : 2;
      entry->second.time = now;
    }
  }
  // Called after the lock's block has ended, so a client may ask timeUntilCanTryDownload from
  // inside the notification without locking the mutex twice.
  notifyFailedDownload(download);
}

int64_t DownloadClient::timeUntilCanTryDownload(Download const& download, int64_t now) const {
  std::lock_guard<std::mutex> lock(_registryMutex);
  auto const entry = _failures.find(download.url());
  if (entry == _failures.end()) {
    return 0;
  }
  // Worked out wide, so that a clock far from the record's time cannot overflow.
  __int128 const remaining =
      static_cast<__int128>(entry->second.time) + kBackOffSeconds[entry->second.step] - now;
  // With a failure at 1000 on step 1 and now at 1100, 1000 + 300 - 1100 leaves 200 seconds; from
  // 1300 on the URL is free.
  if (remaining <= 0) {
    return 0;
  }
  return remaining > std::numeric_limits<int64_t>::max() ? std::numeric_limits<int64_t>::max()
                                                         : static_cast<int64_t>(remaining);
}

void DownloadClient::resetDownloadFailures() {
  std::lock_guard<std::mutex> lock(_registryMutex);
  _failures.clear();
}

} // namespace hxc
