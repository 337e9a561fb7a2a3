// hxc::ConnectivityProvider, hxc::Connectivity and hxc::ConnectivityProxy: the network status
// and the process-wide provider.
#include "common/system/ConnectivityProvider.h"

#include <utility>

#include "common/core/Creation.h"
#include "common/core/Streams.h"
#include "common/platform/NetworkReachability.h"
#include "common/system/ServerTable.h"

namespace hxc {

namespace {

// The web service's production domains: a local-server build that still points its web
// application at one of them follows the real network. Configuration of the deployment, like
// the hosts of the server table.
constexpr char const* kProductionDomains[] = {"zendri.example", "zendri-latex.example"};

bool webappIsProduction() {
  String const webapp = WebappURL();
  for (char const* domain : kProductionDomains) {
    if (webapp.findSubstring(String(domain)) >= 0) {
      return true;
    }
  }
  return false;
}

// Local servers are always reachable: the provider says online and never changes.
std::shared_ptr<ConnectivityProvider> makeLocalConnectivity() {
  std::shared_ptr<BaseError<>> error;
  auto proxy = makeShared<ConnectivityProxy>(error);
  if (!proxy) {
    cerr << "Failed to init connectivity proxy while using local servers: " << error << '\n';
    cerr.flush();
    return nullptr;
  }
  proxy->setConnectionStatus(ConnectivityProvider::kOnline);
  return proxy;
}

std::shared_ptr<ConnectivityProvider> makeGlobalConnectivity() {
  if (usingLocalhostServers() && !webappIsProduction()) {
    return makeLocalConnectivity();
  }
  auto connectivity = std::make_shared<Connectivity>();
  (void)connectivity->init(); // cannot fail
  connectivity->startMonitoring();
  return connectivity;
}

} // namespace

std::shared_ptr<ConnectivityProvider> ConnectivityProvider::globalConnectivity() {
  static std::shared_ptr<ConnectivityProvider> const global = makeGlobalConnectivity();
  return global;
}

// ---- Connectivity ----

Connectivity::~Connectivity() {
  if (_source) {
    _source->stop();
  }
}

bool Connectivity::init() {
  // An observable's initialisation cannot fail, which is why this init answers only true.
  std::shared_ptr<BaseError<>> error;
  _observable = makeShared<BaseObservable<>>(error);
  _status.store(kOffline);
  return true;
}

void Connectivity::startMonitoring() {
  startMonitoring(std::make_unique<NetworkReachability>());
}

void Connectivity::startMonitoring(std::unique_ptr<ReachabilitySource> source) {
  // The old source is stopped outside the lock: stopping waits for a call of its handler that
  // is under way, and that call may be waiting for the lock.
  std::unique_ptr<ReachabilitySource> previous;
  {
    std::lock_guard<std::mutex> lock(_updateMutex);
    previous = std::move(_source);
  }
  if (previous) {
    previous->stop();
    previous.reset();
  }
  // Online while setting up, and for good when that fails: better to try and fail than to
  // hold back every download and request on a machine whose state cannot be read.
  _status.store(kOnline);
  if (!source) {
    return;
  }
  ReachabilitySource* const raw = source.get();
  {
    std::lock_guard<std::mutex> lock(_updateMutex);
    _source = std::move(source);
  }
  if (!raw->start([this] { updateConnectivity(); })) {
    cerr << "Failed to set the reachability callback" << '\n';
    cerr.flush();
    std::lock_guard<std::mutex> lock(_updateMutex);
    _source.reset();
    return;
  }
  _status.store(kOffline);
  updateConnectivity();
}

int32_t Connectivity::statusForFlags(uint32_t flags) {
  using namespace reachability;
  if ((flags & kReachable) == 0) {
    return kOffline;
  }
  bool const automatic = (flags & (kConnectionOnTraffic | kConnectionOnDemand)) != 0 &&
                         (flags & kInterventionRequired) == 0;
  if (automatic) {
    return kOnline;
  }
  return (flags & kConnectionRequired) == 0 ? kOnline : kOffline;
}

void Connectivity::updateConnectivity() {
  {
    std::lock_guard<std::mutex> lock(_updateMutex);
    if (!_source) {
      return;
    }
    uint32_t flags = 0;
    int32_t const status = _source->readFlags(flags) ? statusForFlags(flags) : kOffline;
    if (status == _status.load()) {
      return;
    }
    _status.store(status);
  }
  if (_observable) {
    _observable->notify();
  }
}

// ---- ConnectivityProxy ----

std::shared_ptr<BaseError<>> ConnectivityProxy::init() {
  std::shared_ptr<BaseError<>> error;
  _observable = makeShared<BaseObservable<>>(error);
  if (error) {
    return error;
  }
  _status.store(kOffline);
  return nullptr;
}

void ConnectivityProxy::setConnectionStatus(int32_t status) {
  if (_status.exchange(status) == status) {
    return;
  }
  if (_observable) {
    _observable->notify();
  }
}

} // namespace hxc
