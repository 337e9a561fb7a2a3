#include "ui/viewer/ZDOutputViewerRenderPool.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace {
// The shared pool once made.
std::atomic<ZDOutputViewerRenderPool*> gSharedRenderPool{nullptr};
} // namespace

ZDOutputViewerRenderPool& ZDOutputViewerRenderPool::shared() {
  // Never destroyed. The programs that draw pages stop its workers as their main loop ends
  // (stopForExit), before returning from main: poppler sets up some of its state (its font
  // engine among them) the first time a worker draws a page, so that state's tear-down is
  // registered after this pool's exit handler and would otherwise run first, under a page still
  // being drawn. The exit handler stays for programs that end otherwise: a page still being
  // drawn then is finished, pages still waiting are dropped.
  static auto* pool = [] {
    auto* made = new ZDOutputViewerRenderPool(
        std::clamp(std::thread::hardware_concurrency() / 2, 1u, kMaximumWorkers));
    gSharedRenderPool.store(made);
    std::atexit([] { stopSharedForExit(); });
    return made;
  }();
  return *pool;
}

void ZDOutputViewerRenderPool::stopSharedForExit() {
  if (ZDOutputViewerRenderPool* pool = gSharedRenderPool.load()) {
    pool->stopForExit();
  }
}

ZDOutputViewerRenderPool::ZDOutputViewerRenderPool(unsigned workers) : _workers(std::max(1u, workers)) {
  for (unsigned i = 0; i < _workers; ++i) {
    _threads.emplace_back([this] { _workerLoop(); });
  }
}

ZDOutputViewerRenderPool::~ZDOutputViewerRenderPool() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _stopping = true;
  }
  _condition.notify_all();
  _joinWorkers();
}

void ZDOutputViewerRenderPool::stopForExit() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _exiting = true;
  }
  _condition.notify_all();
  _joinWorkers();
}

void ZDOutputViewerRenderPool::_joinWorkers() {
  for (auto& thread : _threads) {
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) {
      thread.join();
    }
  }
}

void ZDOutputViewerRenderPool::submit(Key key, std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _queuedKeys.insert(key);
    _jobs.push_back({key, std::move(job)});
  }
  _condition.notify_all();
}

size_t ZDOutputViewerRenderPool::activeKeyCount() {
  std::lock_guard<std::mutex> lock(_mutex);
  std::set<Key> keys(_runningKeys);
  keys.insert(_queuedKeys.begin(), _queuedKeys.end());
  return keys.size();
}

void ZDOutputViewerRenderPool::_workerLoop() {
  std::unique_lock<std::mutex> lock(_mutex);
  for (;;) {
    // The first waiting job whose key is not running keeps the per-key order.
    auto found = _jobs.end();
    _condition.wait(lock, [&] {
      if (_exiting) {
        return true;
      }
      found = std::find_if(_jobs.begin(), _jobs.end(), [&](Job const& job) { return _runningKeys.count(job.key) == 0; });
      return found != _jobs.end() || (_stopping && _jobs.empty());
    });
    if (_exiting || found == _jobs.end()) {
      return; // the process exits, or stopping with nothing left to do
    }
    Job job = std::move(*found);
    _jobs.erase(found);
    _queuedKeys.erase(_queuedKeys.find(job.key));
    _runningKeys.insert(job.key);
    lock.unlock();
    job.work();
    job.work = nullptr;
    lock.lock();
    _runningKeys.erase(job.key);
    _condition.notify_all();
  }
}
