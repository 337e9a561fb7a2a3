// hxc::DownloadManager: the process-wide fetcher of URLs for download clients
// (DownloadClient.h). It follows a connectivity provider (ConnectivityProvider.h) and a policy
// for cellular connections, starts the downloads that the clients list while the connection
// allows, hands each client the bytes of its completed downloads, records failures for the
// client's back-off, publishes an overall status and a connection status as observable
// values, and reports one issue while cellular data is switched off.
//
// Update passes (_unconditionalUpdate), always run with the mutex held:
//  1. connection status not 0: every client hears notifyNotDownloading; nothing starts;
//  2. else the clients are asked in list order for their downloads; each download that is not
//     in flight and whose back-off has ended starts, each one still waiting sets a retry timer
//     for the end of its wait; the pass stops after the first client that has a download
//     started or in flight, so clients are served one after another;
//  3. the status (0 downloading while a download is in flight, 1 idle) is published on the
//     application queue.
// A pass runs: on update and on scheduled updates (only while nothing is in flight), on
// addClient (likewise), and at the end of every download.
//
// Invariants:
//  1. A download is in the table of downloads from its start until its result is handled.
//  2. No download starts while its identifier is in the table, nor while the same client has
//     another download of the same URL there: a download in flight is never fetched twice.
//  3. Only an answer without error (status 200) with a body reaches handleCompletedDownload;
//     an error status is a failure, whatever body came with it, so an error page is never
//     taken for content.
//
// Threads: every public operation may be called from any thread. Update and scheduled tasks
// run on the manager's serial queue; retry timers each on a new serial queue of their own;
// results, and the passes that follow them, on the transport's completion thread; addClient
// and scheduleUpdate may run a pass on their caller's thread. Status observers run on the
// application queue (the main thread); connection-status observers, and the issue update,
// run on the thread of the connection change, one change at a time (under _connectionMutex:
// they must not call set3GPolicy or connectivityDidChange). Client operations run with the mutex
// held (see DownloadClient.h for what a client must not call from them). Ownership: always owned by
// a shared pointer; its tasks, timers and download callbacks hold it weakly and do nothing once it
// is gone. Lock order: _connectionMutex, then _issueMutex; _mutex is never held together with
// either.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Issue.h"
#include "common/core/ObservableValue.h"
#include "common/system/DownloadClient.h"

namespace hxc {

class ConnectivityProvider;
class Data;
class Deferred;
class DownloadTransport;
class Queue;

// What to do on a cellular connection; the application passes its setting's integer as it is.
enum EDownloadManager3GPolicy : int32_t {
  DownloadManager3GPolicyPause = 0, // pause downloads and show the issue
  DownloadManager3GPolicyAllow = 1, // download as on any connection
  // any other value: a cellular connection counts as no connection, without issue
};

class DownloadManager : public std::enable_shared_from_this<DownloadManager>, public IssueSource {
public:
  enum class Status : int32_t { Downloading = 0, Idle = 1 };
  enum class ConnectionStatus : int32_t {
    Available = 0,      // downloads may run
    CellularPaused = 1, // cellular connection, and the policy pauses downloads
    Unavailable = 2,    // no connection usable for downloads
  };

  // Time and delayed work, so that tests can drive the back-off with a clock of their own.
  class Clock {
  public:
    virtual ~Clock() = default;
    // Whole seconds since 1970.
    [[nodiscard]] virtual int64_t now() = 0;
    // Runs the task on the queue once the seconds have passed.
    virtual void dispatchAfter(std::shared_ptr<Queue> const& queue, double seconds,
                               std::function<void()> task) = 0;
  };

  DownloadManager() = default;
  DownloadManager(DownloadManager const&) = delete;
  DownloadManager& operator=(DownloadManager const&) = delete;
  ~DownloadManager() override;

  // The one manager of the process, made on the first call with the global connectivity
  // provider, the HTTP transport and the system clock; null when it cannot be made.
  [[nodiscard]] static std::shared_ptr<DownloadManager> sharedManager();

  // Needs a shared owner. Fails when there is no provider.
  [[nodiscard]] std::shared_ptr<BaseError<>> init(std::shared_ptr<ConnectivityProvider> provider);
  // As init, with the transport and clock given (either may be null for the default).
  [[nodiscard]] std::shared_ptr<BaseError<>> init(std::shared_ptr<ConnectivityProvider> provider,
                                                  std::shared_ptr<DownloadTransport> transport,
                                                  std::shared_ptr<Clock> clock);

  [[nodiscard]] std::shared_ptr<ObservableValue<Status>> status() const { return _status; }
  [[nodiscard]] std::shared_ptr<ObservableValue<ConnectionStatus>> connectionStatus() const {
    return _connectionStatus;
  }
  // The connection status as last computed, readable on any thread.
  [[nodiscard]] ConnectionStatus currentConnectionStatus() const {
    return static_cast<ConnectionStatus>(_connectionStatusNow.load());
  }

  // An equal value changes nothing; another is stored and the connection re-evaluated.
  void set3GPolicy(EDownloadManager3GPolicy policy);
  // Gives every failed URL a fresh start, recomputes the connection status and asks for a pass.
  void connectivityDidChange();
  // Asks for a pass on the manager's queue and returns at once.
  void update();
  // Asks for a pass at the timestamp (seconds since 1970): at once when it is not in the
  // future, else once on a timer, however often the same time is asked for.
  void scheduleUpdate(uint64_t timestamp);
  // Appends the client (duplicates are not checked) and runs a pass when nothing is in flight.
  void addClient(std::shared_ptr<DownloadClient> const& client);
  // Removes every entry of the client; starts nothing.
  void removeClient(std::shared_ptr<DownloadClient> const& client);

  // Appends the "Cellular Data Disabled" issue while the connection status is 1.
  void calculateIssues(std::vector<std::shared_ptr<Issue>>& issues) const override;

  // The connection status for a provider status and a policy.
  [[nodiscard]] static ConnectionStatus connectionStatusFor(int32_t providerStatus,
                                                            EDownloadManager3GPolicy policy);

private:
  // Each of these runs with _mutex held.
  void _unconditionalUpdate();
  [[nodiscard]] bool _serveClient(std::shared_ptr<DownloadClient> const& client);
  [[nodiscard]] bool _isInFlight(DownloadWrapper const& wrapper) const;
  void _startDownload(DownloadWrapper const& wrapper);
  void _handleResult(uint64_t identifier, DownloadWrapper const& wrapper,
                     std::shared_ptr<BaseError<>> error, std::shared_ptr<Data> data);
  void _handleDownload(uint64_t identifier, std::shared_ptr<Data> const& data);
  void _scheduleUpdate(uint64_t timestamp);
  void _serviceScheduledUpdate(uint64_t timestamp);
  void _scheduleRetry(int64_t now, int64_t seconds);
  void updateStatus();

  void _connectionStatusDidChange();

  std::set<uint64_t> _scheduledUpdates; // guarded by _mutex
  std::set<int64_t> _retryTimes; // guarded by _mutex: the ends of back-off waits with a timer
  std::mutex _mutex;             // see the file head; not recursive
  std::vector<std::shared_ptr<DownloadClient>> _clients; // guarded by _mutex
  std::shared_ptr<ObservableValue<Status>> _status;      // set on the application queue only
  std::atomic<int32_t> _policy{DownloadManager3GPolicyPause};
  std::shared_ptr<ConnectivityProvider> _provider;
  std::shared_ptr<Queue> _queue;
  mutable std::mutex _issueMutex; // guards _currentIssue
  std::shared_ptr<Issue> _currentIssue;
  // Serialises connection changes (the provider's thread, callers of set3GPolicy), so the
  // value and its observers see one change at a time.
  std::mutex _connectionMutex;
  std::shared_ptr<ObservableValue<ConnectionStatus>>
      _connectionStatus; // set under _connectionMutex
  std::atomic<int32_t> _connectionStatusNow{static_cast<int32_t>(ConnectionStatus::Unavailable)};
  std::map<uint64_t, DownloadWrapper> _downloads; // guarded by _mutex
  std::shared_ptr<DownloadTransport> _transport;
  std::shared_ptr<Clock> _clock;
  // Declared last, so they die first: no observer of ours runs once destruction has begun.
  std::shared_ptr<Deferred> _connectionStatusToken;
  std::shared_ptr<Deferred> _providerToken;
};

} // namespace hxc
