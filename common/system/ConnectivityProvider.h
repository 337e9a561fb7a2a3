// hxc::ConnectivityProvider: whether the machine can reach the network at all, with an
// observable told of each change; hxc::Connectivity, the provider that follows the platform's
// reachability (NetworkReachability.h), and hxc::ConnectivityProxy, whose status its creator
// sets. globalConnectivity gives the one process-wide provider.
//
// Connection status: 0 offline, 2 online (1 is never produced by Connectivity; a proxy may be
// set to it, which the download manager reads as a cellular connection).
//
// Ownership: providers are always held by shared pointers. Threads: connectionStatus may be
// read on any thread (it may be about to change). Connectivity notifies on the main thread
// (the reachability source's thread), except for the first update, which runs on the thread
// that starts monitoring; a proxy notifies on the thread that sets its status. Observers are
// never called with a lock held.
//
// States of Connectivity:
//   made -> initialised: init (status 0)
//   initialised -> setting up: startMonitoring (status 2)
//   setting up -> monitoring: the source started (status 0, then what the flags give)
//   setting up -> fixed online: the source failed (status 2 for good, no notification ever)
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "common/core/BaseError.h"
#include "common/core/Observable.h"

namespace hxc {

class ReachabilitySource;

class ConnectivityProvider {
public:
  static constexpr int32_t kOffline = 0;
  static constexpr int32_t kCellular = 1;
  static constexpr int32_t kOnline = 2;

  virtual ~ConnectivityProvider() = default;

  [[nodiscard]] virtual int32_t connectionStatus() const = 0;
  // Notified after every change of the status, never when it stays the same.
  [[nodiscard]] virtual std::shared_ptr<BaseObservable<>> connectivityObservable() const = 0;

  // The process-wide provider, made on the first call (safe against concurrent first calls);
  // null only when it could not be made.
  [[nodiscard]] static std::shared_ptr<ConnectivityProvider> globalConnectivity();
};

class Connectivity : public ConnectivityProvider {
public:
  Connectivity() = default;
  ~Connectivity() override;
  Connectivity(Connectivity const&) = delete;
  Connectivity& operator=(Connectivity const&) = delete;

  // Creates the observable and sets the status to 0. Always true.
  bool init();

  // Replaces any earlier source and follows the platform's reachability (the rtnetlink
  // watcher). When the source cannot be set up, one line goes to hxc::cerr and the status
  // stays 2 for good.
  void startMonitoring();
  // As startMonitoring, with the given source (tests pass a fake).
  void startMonitoring(std::unique_ptr<ReachabilitySource> source);

  // Reads the source's flags and, when the status they give differs from the current one,
  // stores it and notifies. Unreadable flags read as offline. Without a source (never
  // started, or its set-up failed) it changes nothing.
  void updateConnectivity();

  // The status that a reachability flag word gives (bits in NetworkReachability.h).
  [[nodiscard]] static int32_t statusForFlags(uint32_t flags);

  [[nodiscard]] int32_t connectionStatus() const override { return _status.load(); }
  [[nodiscard]] std::shared_ptr<BaseObservable<>> connectivityObservable() const override {
    return _observable;
  }

private:
  std::shared_ptr<BaseObservable<>> _observable;
  std::atomic<int32_t> _status{kOffline};
  // Serialises the compare-and-store of updates from the starting thread and the main thread,
  // so one change notifies once. Never held while observers run.
  std::mutex _updateMutex;
  // Set while starting and stopping only (no update can run then); read by updates.
  std::unique_ptr<ReachabilitySource> _source;
};

class ConnectivityProxy : public ConnectivityProvider {
public:
  // Creates the observable and sets the status to 0.
  [[nodiscard]] std::shared_ptr<BaseError<>> init();

  // Stores the status and notifies, on the calling thread, when it differs from the current
  // one; concurrent calls notify once per change.
  void setConnectionStatus(int32_t status);

  [[nodiscard]] int32_t connectionStatus() const override { return _status.load(); }
  [[nodiscard]] std::shared_ptr<BaseObservable<>> connectivityObservable() const override {
    return _observable;
  }

private:
  std::shared_ptr<BaseObservable<>> _observable;
  std::atomic<int32_t> _status{kOffline};
};

} // namespace hxc
