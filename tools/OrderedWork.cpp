// hxt::tool::OrderedWork: see OrderedWork.h.
#include "tools/OrderedWork.h"

#include "common/system/PlatformThread.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace hxt::tool {

OrderedWork::OrderedWork(std::size_t most, std::size_t batch)
    : _most(most == 0 ? 1 : most), _batch(batch == 0 ? 1 : std::min(batch, _most)) {
  if (hxc::PlatformThread::processorsAvailable() < 2) {
    return; // each closure runs as it is given
  }
  try {
    _thread = std::thread([this] { run(); });
    _threaded = true;
  } catch (std::system_error const&) {
    // No thread to be had: each closure runs as it is given.
  }
}

OrderedWork::~OrderedWork() {
  finish();
  if (_threaded) {
    {
      std::lock_guard const lock(_mutex);
      _stopping = true;
      _sleeping = false;
    }
    _wakeWork();
    _thread.join();
  }
}

void OrderedWork::give(std::function<void()> closure) {
  if (!_threaded) {
    closure();
    return;
  }
  bool wake = false;
  {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return _waiting.size() < _most; });
    _waiting.push_back(std::move(closure));
    wake = _sleeping && _waiting.size() >= _batch;
    if (wake) {
      _sleeping = false;
    }
  }
  if (wake) {
    _wakeWork();
  }
}

void OrderedWork::finish() {
  if (!_threaded) {
    return;
  }
  std::unique_lock lock(_mutex);
  _finishing = true;
  if (_sleeping && !_waiting.empty()) {
    _sleeping = false;
    lock.unlock();
    _wakeWork();
    lock.lock();
  }
  _changed.wait(lock, [this] { return _waiting.empty() && !_running; });
  _finishing = false;
}

void OrderedWork::_wakeWork() {
  _wake.wake();
}

void OrderedWork::run() {
  std::unique_lock lock(_mutex);
  for (;;) {
    if (!(_waiting.size() >= _batch || _stopping || (_finishing && !_waiting.empty()))) {
      // Asleep until woken: whoever finds the thread asleep with work for it wakes it, once,
      // after releasing the mutex.
      _sleeping = true;
      _wake.sleep(lock);
      continue;
    }
    if (_waiting.empty()) {
      return;
    }
    // All there are, the giver adding more meanwhile; it is woken when it waits for room.
    while (!_waiting.empty()) {
      std::function<void()> closure = std::move(_waiting.front());
      bool const wasFull = _waiting.size() >= _most;
      _waiting.pop_front();
      _running = true;
      lock.unlock();
      if (wasFull) {
        _changed.notify_all(); // room for another
      }
      closure();
      closure = nullptr; // what it holds (a page) goes here, on this thread
      lock.lock();
      _running = false;
    }
    _changed.notify_all(); // finish may be waiting
  }
}

} // namespace hxt::tool
