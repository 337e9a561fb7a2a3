// hxc::DownloadManager: connection tracking, update passes, starting downloads and handling
// their results.
#include "common/system/DownloadManager.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "common/core/Creation.h"
#include "common/core/Data.h"
#include "common/core/Deferred.h"
#include "common/core/Streams.h"
#include "common/core/Time.h"
#include "common/system/ConnectivityProvider.h"
#include "common/system/DownloadTransport.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"

namespace hxc {

namespace {

class SystemClock : public DownloadManager::Clock {
public:
  int64_t now() override { return static_cast<int64_t>(currentTimestamp()); }
  void dispatchAfter(std::shared_ptr<Queue> const& queue, double seconds,
                     std::function<void()> task) override {
    // A queue outlives its pending timers, so the caller may drop it at once.
    queue->dispatchAfter(seconds, std::move(task));
  }
};

std::shared_ptr<Issue> makeCellularIssue() {
  std::shared_ptr<BaseError<>> error;
  return makeShared<Issue>(Issue::Severity::Warning, String("Cellular Data Disabled"),
                           String("Downloads are paused because cellular data is disabled"), error);
}

} // namespace

DownloadManager::~DownloadManager() = default;

// The static is initialised once, even when threads race for the first call. The result is kept
// whatever it is, so a null manager is not tried again.
std::shared_ptr<DownloadManager> DownloadManager::sharedManager() {
  static std::shared_ptr<DownloadManager> const manager = [] {
    std::shared_ptr<BaseError<>> error;
    return makeShared<DownloadManager>(ConnectivityProvider::globalConnectivity(), error);
  }();
  return manager;
}

std::shared_ptr<BaseError<>> DownloadManager::init(std::shared_ptr<ConnectivityProvider> provider) {
  return init(std::move(provider), nullptr, nullptr);
}

std::shared_ptr<BaseError<>> DownloadManager::init(std::shared_ptr<ConnectivityProvider> provider,
                                                   std::shared_ptr<DownloadTransport> transport,
                                                   std::shared_ptr<Clock> clock) {
  if (!provider || !provider->connectivityObservable()) {
    return makeError("DownloadManager::init: no connectivity provider");
  }
  _provider = std::move(provider);
  _transport = transport ? std::move(transport) : std::make_shared<HTTPDownloadTransport>();
  _clock = clock ? std::move(clock) : std::make_shared<SystemClock>();
  std::weak_ptr<DownloadManager> const weak = weak_from_this();
  // weak_from_this is empty unless a shared pointer owns the manager. Without an owner, the
  // callbacks below could never lock their weak pointer and would do nothing.
  if (weak.expired()) {
    return makeError("DownloadManager::init: the manager must be owned by a shared pointer");
  }
  if (std::shared_ptr<BaseError<>> error = IssueSource::init()) {
    return error;
  }
  std::shared_ptr<BaseError<>> error;
  _status = makeShared<ObservableValue<Status>>(Status::Idle, error);
  if (error) {
    return error;
  }
  _connectionStatus =
      makeShared<ObservableValue<ConnectionStatus>>(ConnectionStatus::Unavailable, error);
  if (error) {
    return error;
  }
  // Registered before the first connectivityDidChange at the end of init, so a start on a paused
  // cellular connection can already raise the issue. The block holds the manager weakly because
  // the manager itself keeps the token; a strong capture would form a cycle.
  _connectionStatusToken = _connectionStatus->observable()->addObserverBlock([weak] {
    if (auto self = weak.lock()) {
      self->_connectionStatusDidChange();
    }
  });
  // Must exist before the provider's observer is added: that observer ends in update, which
  // dispatches to this queue.
  _queue = QueueManager::createQueue();
  _providerToken = _provider->connectivityObservable()->addObserverBlock([weak] {
    if (auto self = weak.lock()) {
      self->connectivityDidChange();
    }
  });
  connectivityDidChange();
  return nullptr;
}

// Only a cellular connection looks at the policy. An integer that is neither Pause nor Allow, such
// as 2, falls to Unavailable there, while online it still gives Available.
DownloadManager::ConnectionStatus
DownloadManager::connectionStatusFor(int32_t providerStatus, EDownloadManager3GPolicy policy) {
  if (providerStatus == ConnectivityProvider::kOnline) {
    return ConnectionStatus::Available;
  }
  if (providerStatus == ConnectivityProvider::kCellular) {
    if (policy == DownloadManager3GPolicyPause) {
      return ConnectionStatus::CellularPaused;
    }
    return policy == DownloadManager3GPolicyAllow ? ConnectionStatus::Available
                                                  : ConnectionStatus::Unavailable;
  }
  return ConnectionStatus::Unavailable;
}

// ---- Connection ----

void DownloadManager::set3GPolicy(EDownloadManager3GPolicy policy) {
  // Storing and comparing in one atomic step means that, of two callers setting the same new value
  // together, just one re-evaluates the connection.
  if (_policy.exchange(policy) == policy) {
    return;
  }
  connectivityDidChange();
}

// The two locks are taken in separate blocks, which keeps _mutex and _connectionMutex from being
// held together. Failure records go first, so the pass requested at the end finds no old waits. If
// a download is in flight, that request does nothing and the pass at the download's end picks up
// the new status.
void DownloadManager::connectivityDidChange() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    for (auto const& client : _clients) {
      client->resetDownloadFailures();
    }
  }
  {
    std::lock_guard<std::mutex> lock(_connectionMutex);
    ConnectionStatus const status = connectionStatusFor(
        _provider->connectionStatus(), static_cast<EDownloadManager3GPolicy>(_policy.load()));
    // Stored first, so that the observers and the pass asked for below see the new value.
    _connectionStatusNow.store(static_cast<int32_t>(status));
    _connectionStatus->setValue(status);
  }
  update();
}

// Runs under _connectionMutex, on the thread of the change.
void DownloadManager::_connectionStatusDidChange() {
  std::shared_ptr<Issue> issue;
  if (_connectionStatus->value() == ConnectionStatus::CellularPaused) {
    issue = makeCellularIssue();
  }
  {
    std::lock_guard<std::mutex> lock(_issueMutex);
    _currentIssue = std::move(issue);
  }
  // Called once _issueMutex is released, since calculateIssues takes the same non-recursive mutex
  // and an observer may want to read the issues at once.
  issuesDidChange();
}

void DownloadManager::calculateIssues(std::vector<std::shared_ptr<Issue>>& issues) const {
  std::lock_guard<std::mutex> lock(_issueMutex);
  if (_currentIssue) {
    issues.push_back(_currentIssue);
  }
}

// ---- Update requests ----

void DownloadManager::update() {
  std::weak_ptr<DownloadManager> const weak = weak_from_this();
  _queue->dispatch([weak] {
    auto self = weak.lock();
    if (!self) {
      return;
    }
    std::lock_guard<std::mutex> lock(self->_mutex);
    // Tested when the task runs, not when it was requested. With a download in flight nothing is
    // lost by skipping, because _handleDownload runs a pass when it ends.
    if (self->_downloads.empty()) {
      self->_unconditionalUpdate();
    }
  });
}

void DownloadManager::scheduleUpdate(uint64_t timestamp) {
  std::lock_guard<std::mutex> lock(_mutex);
  _scheduleUpdate(timestamp);
}

void DownloadManager::_scheduleUpdate(uint64_t timestamp) {
  if (_scheduledUpdates.count(timestamp) != 0) {
    return;
  }
  // A clock before 1970 is raised to 0, as a negative value cast to unsigned would look like the
  // far future and make each timestamp seem past.
  int64_t const now = std::max<int64_t>(_clock->now(), 0);
  // With now at 100, a timestamp of 160 sets a 60 second timer, while 100 or less is due at once
  // and is not entered in the set.
  if (static_cast<uint64_t>(now) < timestamp) {
    _scheduledUpdates.insert(timestamp);
    std::weak_ptr<DownloadManager> const weak = weak_from_this();
    _clock->dispatchAfter(_queue, static_cast<double>(timestamp - static_cast<uint64_t>(now)),
                          [weak, timestamp] {
                            auto self = weak.lock();
                            if (!self) {
                              return;
                            }
                            std::lock_guard<std::mutex> lock(self->_mutex);
                            self->_serviceScheduledUpdate(timestamp);
                          });
  } else if (_downloads.empty()) {
    _unconditionalUpdate();
  }
}

void DownloadManager::_serviceScheduledUpdate(uint64_t timestamp) {
  // Erased whether or not a pass follows, so the same timestamp can be scheduled again later.
  _scheduledUpdates.erase(timestamp);
  if (_downloads.empty()) {
    _unconditionalUpdate();
  }
}

// Asks for an update once a back-off wait has ended. Passes run after every download, so many
// of them can find the same wait: one timer per moment is enough.
void DownloadManager::_scheduleRetry(int64_t now, int64_t seconds) {
  // Compares against the maximum minus seconds because now + seconds itself could overflow; the
  // caller passes only waits above 0, so the subtraction cannot.
  int64_t const due = now > std::numeric_limits<int64_t>::max() - seconds
                          ? std::numeric_limits<int64_t>::max()
                          : now + seconds;
  // The key is the end of the wait, not its length. A URL that failed at 1000 on step 0 gives 40
  // seconds at 1020 and 15 at 1045, but both mean 1060, so the second pass adds no timer.
  if (!_retryTimes.insert(due).second) {
    return;
  }
  std::weak_ptr<DownloadManager> const weak = weak_from_this();
  _clock->dispatchAfter(QueueManager::createQueue(), static_cast<double>(seconds), [weak, due] {
    auto self = weak.lock();
    if (!self) {
      return;
    }
    {
      // The lock covers only the erase: update's task takes _mutex itself, and the moment has to
      // be free again for a later wait.
      std::lock_guard<std::mutex> lock(self->_mutex);
      self->_retryTimes.erase(due);
    }
    self->update();
  });
}

// ---- Clients ----

void DownloadManager::addClient(std::shared_ptr<DownloadClient> const& client) {
  std::lock_guard<std::mutex> lock(_mutex);
  _clients.push_back(client);
  // While another client's download is in flight the newcomer just joins the list; the pass at
  // that download's end asks it in turn.
  if (_downloads.empty()) {
    _unconditionalUpdate();
  }
}

// A download already in flight is not cancelled. Its table entry shares ownership of the client,
// which therefore stays alive and still receives the result.
void DownloadManager::removeClient(std::shared_ptr<DownloadClient> const& client) {
  std::lock_guard<std::mutex> lock(_mutex);
  _clients.erase(std::remove(_clients.begin(), _clients.end(), client), _clients.end());
}

// ---- The update pass ----

void DownloadManager::_unconditionalUpdate() {
  // A copy: a start that fails at once runs a nested pass, and the list must hold still.
  std::vector<std::shared_ptr<DownloadClient>> const clients = _clients;
  if (_connectionStatusNow.load() != static_cast<int32_t>(ConnectionStatus::Available)) {
    for (auto const& client : clients) {
      client->notifyNotDownloading();
    }
  } else {
    for (auto const& client : clients) {
      if (_serveClient(client)) {
        break;
      }
    }
  }
  // Runs after the clients were served, so it reports a download started in this very pass. After
  // a nested pass the outer one publishes again, from the table as it then stands.
  updateStatus();
}

// True when the client has a download started in this pass or still in flight: the clients
// after it wait their turn.
bool DownloadManager::_serveClient(std::shared_ptr<DownloadClient> const& client) {
  std::vector<Download> const downloads = client->getDownloads();
  int64_t const now = _clock->now();
  bool served = false;
  for (Download const& download : downloads) {
    DownloadWrapper const wrapper{download, client};
    // Checked afresh for each download, because a start that failed at once may have run a nested
    // pass that already began a later one of this list.
    if (_isInFlight(wrapper)) {
      served = true;
      continue;
    }
    int64_t const wait = client->timeUntilCanTryDownload(download, now);
    if (wait <= 0) {
      _startDownload(wrapper);
      // Set even if the start failed at once. The nested pass has by then offered the clients
      // their turn, so this pass need not go on to the next one.
      served = true;
    } else {
      _scheduleRetry(now, wait);
    }
  }
  return served;
}

// The identifier alone is not enough: a client that builds new Download values on each
// getDownloads call gives the same URL a new number each time. The second test catches those by
// client and URL, while two different clients may still fetch one URL side by side.
bool DownloadManager::_isInFlight(DownloadWrapper const& wrapper) const {
  if (_downloads.count(wrapper.download.identifier()) != 0) {
    return true;
  }
  return std::any_of(_downloads.begin(), _downloads.end(), [&wrapper](auto const& entry) {
    return entry.second.client == wrapper.client &&
           entry.second.download.url() == wrapper.download.url();
  });
}

void DownloadManager::updateStatus() {
  Status const status = _downloads.empty() ? Status::Idle : Status::Downloading;
  // The task captures the observable rather than the manager, so it can still deliver the status
  // if the manager is gone by then.
  std::shared_ptr<ObservableValue<Status>> const value = _status;
  QueueManager::applicationQueue()->dispatch([value, status] { value->setValue(status); });
}

// ---- Downloads ----

void DownloadManager::_startDownload(DownloadWrapper const& wrapper) {
  uint64_t const identifier = wrapper.download.identifier();
  // Entered before fetch, so that an immediate failure finds its entry in _handleDownload and the
  // nested pass sees a consistent table.
  _downloads.emplace(identifier, wrapper);
  std::weak_ptr<DownloadManager> const weak = weak_from_this();
  std::shared_ptr<BaseError<>> const error = _transport->fetch(
      wrapper.download.url(),
      [weak, identifier, wrapper](std::shared_ptr<BaseError<>> error, std::shared_ptr<Data> data) {
        auto self = weak.lock();
        if (!self) {
          return;
        }
        std::lock_guard<std::mutex> lock(self->_mutex);
        self->_handleResult(identifier, wrapper, std::move(error), std::move(data));
      });
  // This path is already under _mutex from the caller, so it calls _handleResult directly, whereas
  // the completion callback locks first.
  if (error) {
    _handleResult(identifier, wrapper, makeError("Failed to create http client", error), nullptr);
  }
}

void DownloadManager::_handleResult(uint64_t identifier, DownloadWrapper const& wrapper,
                                    std::shared_ptr<BaseError<>> error,
                                    std::shared_ptr<Data> data) {
  // Content is an answer without error that brought a body. An error status is a failure
  // even with a body: a 404 page must never be stored as if it were the file.
  bool const completed = !error && data;
  if (!completed) {
    if (!error) {
      error = makeError("No body received");
    }
    // Recorded before _handleDownload starts the next pass. That pass then finds a wait of up to
    // 60 seconds for a first failure instead of starting the same URL again, which for immediate
    // failures would recurse without end.
    wrapper.client->registerDownloadFailure(wrapper.download, _clock->now());
    cerr << "Failed download: " << wrapper.download.url() << ", reason = '" << error->message << "'"
         << '\n';
    cerr.flush();
  }
  _handleDownload(identifier, completed ? data : nullptr);
}

void DownloadManager::_handleDownload(uint64_t identifier, std::shared_ptr<Data> const& data) {
  auto const entry = _downloads.find(identifier);
  if (entry == _downloads.end()) {
    cerr << "DownloadManager::_handleDownload: unknown download just finished" << '\n';
    cerr.flush();
    return;
  }
  // Copied because erasing destroys the entry, and the client and download are needed afterwards.
  DownloadWrapper const wrapper = entry->second;
  // Has to precede the pass below, which would otherwise count the finished download as in flight
  // and hold back the clients after this one.
  _downloads.erase(entry);
  if (data) {
    // The client gets its bytes before the pass asks it again, so it can drop this download from
    // its list; otherwise the same URL could be started once more.
    wrapper.client->handleCompletedDownload(wrapper.download, data);
  }
  _unconditionalUpdate();
}

} // namespace hxc
