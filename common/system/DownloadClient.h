// hxc::DownloadClient: what the download manager (DownloadManager.h) fetches for, with its
// registry of failed URLs that spaces out retries; and hxc::Download and hxc::DownloadWrapper,
// the values that name one download.
//
// Back-off: the first failure of a URL makes it wait 60 s, the second 300 s, the third and
// every later one 900 s, each counted from the most recent failure. The registry is emptied
// on every change of the network or of the cellular policy; a completed download does not
// clear its URL's record, so a later failure goes on from the step reached.
//
// Threads: the manager calls the virtual operations and the registry operations with its own
// mutex held, so a client must not call addClient, removeClient, scheduleUpdate, set3GPolicy
// or connectivityDidChange of the manager from them (update is fine: it only dispatches). The
// registry has a lock of its own, so a client may also read it from its own threads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "common/core/String.h"

namespace hxc {

class Data;

class Download {
public:
  // Takes the next identifier of the process (the first download made gets 1).
  explicit Download(String const& url);

  [[nodiscard]] String const& url() const { return _url; }
  [[nodiscard]] uint64_t identifier() const { return _identifier; }

private:
  String _url;
  uint64_t _identifier = 0;
};

class DownloadClient;

struct DownloadWrapper {
  Download download;
  std::shared_ptr<DownloadClient> client;
};

class DownloadClient {
public:
  // The waits of the back-off steps, in seconds.
  static constexpr int64_t kBackOffSeconds[] = {60, 300, 900};

  DownloadClient() = default;
  DownloadClient(DownloadClient const&) = delete;
  DownloadClient& operator=(DownloadClient const&) = delete;
  virtual ~DownloadClient() = default;

  // The downloads the client wants now, in its order of preference.
  [[nodiscard]] virtual std::vector<Download> getDownloads() = 0;
  // The connection does not allow downloading at the moment.
  virtual void notifyNotDownloading() = 0;
  // The bytes of a completed download (an answer with status 200, never an error page).
  virtual void handleCompletedDownload(Download const& download,
                                       std::shared_ptr<Data> const& data) = 0;
  // A download of this client failed; called once the failure is recorded.
  virtual void notifyFailedDownload(Download const& download) = 0;

  // Records a failure of the download's URL at now (seconds since 1970): a first failure at
  // step 0, a later one a step further (at most 2); then calls notifyFailedDownload.
  void registerDownloadFailure(Download const& download, int64_t now);
  // Seconds until the URL may be tried again: 0 without a record, else the record's time plus
  // the wait of its step minus now, never below 0.
  [[nodiscard]] int64_t timeUntilCanTryDownload(Download const& download, int64_t now) const;
  void resetDownloadFailures();

private:
  struct FailureRecord {
    int64_t time = 0;
    int32_t step = 0;
  };

  mutable std::mutex _registryMutex; // guards _failures; never held while a virtual runs
  std::map<String, FailureRecord> _failures;
};

} // namespace hxc
