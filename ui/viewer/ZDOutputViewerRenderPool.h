// ZDOutputViewerRenderPool: the workers that render page images for the output viewer. A fixed,
// small number of threads (at most kMaximumWorkers) serves every page view; jobs carry a key
// (the page view's identity and the page number) and jobs of one key run one after another, in
// submission order, while jobs of different keys may run at the same time. The table of busy
// keys holds a key only while one of its jobs waits or runs, so it never grows with the number
// of pages ever shown.
//
// Ownership: the shared pool is made on first use and lives until the process ends (its workers
// stop at exit, see stopForExit); a pool of one's own (tests, benchmarks) finishes the jobs it
// holds and joins its workers when destroyed. Threads: submit from any thread; the lock is held
// only to take and return jobs, never while a job runs.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>
#include <utility>

class ZDOutputViewerRenderPool {
public:
  using Key = std::pair<uint64_t, uint64_t>;
  static constexpr unsigned kMaximumWorkers = 3;

  [[nodiscard]] static ZDOutputViewerRenderPool& shared();

  explicit ZDOutputViewerRenderPool(unsigned workers);
  ~ZDOutputViewerRenderPool();
  ZDOutputViewerRenderPool(ZDOutputViewerRenderPool const&) = delete;
  ZDOutputViewerRenderPool& operator=(ZDOutputViewerRenderPool const&) = delete;

  void submit(Key key, std::function<void()> job);

  // Lets the jobs running now finish, runs no other and joins the workers; jobs still waiting
  // are kept, never run. The programs that draw pages call it on the shared pool as their main
  // loop ends; its exit handler calls it too (again does nothing).
  void stopForExit();
  // stopForExit on the shared pool if it was made; nothing otherwise (no pool is made for it).
  static void stopSharedForExit();

  // For tests and benchmarks: keys with work waiting or running, and the worker count.
  [[nodiscard]] size_t activeKeyCount();
  [[nodiscard]] unsigned workerCount() const { return _workers; }

private:
  struct Job {
    Key key;
    std::function<void()> work;
  };
  void _workerLoop();
  void _joinWorkers();

  unsigned const _workers;
  std::mutex _mutex;
  std::condition_variable _condition;
  std::deque<Job> _jobs;          // waiting, in submission order
  std::set<Key> _runningKeys;     // keys whose job runs now
  std::multiset<Key> _queuedKeys; // keys with jobs waiting
  bool _stopping = false;
  bool _exiting = false;
  std::vector<std::thread> _threads;
};
