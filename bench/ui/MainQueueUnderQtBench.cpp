// Benchmarks of the main queue under Qt's loop: a burst of blocks sent from a worker thread is
// run by Qt's own loop (QEventLoop::exec, as in the application and its modal dialogs) through
// the main-loop driver. Yardstick: the same burst run by the main loop's own poll loop
// (MainLoop::runUntil without a driver). Both report blocks per second; the burst's sender is
// started once per iteration in both.
//
// Runs on the process's first thread, with the Qt application made offscreen by main below.
//
// Typical figures (RelWithDebInfo, 8 shared cores with a load average of 30 to 50, so compare
// rows of one run only): a burst of 1 block (the sender's start and one wake-up) 0.15-0.55 ms
// either way; 10,000 blocks at 1.4-18 M blocks/s through Qt's loop and 0.8-1.6 M/s through the
// poll loop: handing the loop to Qt costs the main queue nothing.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <atomic>
#include <cstdint>
#include <thread>

#include "common/platform/Dispatch.h"
#include "common/platform/MainLoop.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/QtMainLoopDriver.h"

namespace {

// Sends count blocks to the main queue from a new thread; the last one calls done.
std::thread sendBurst(int64_t count, std::atomic<int64_t>& ran, std::function<void()> done) {
  return std::thread([count, &ran, done = std::move(done)] {
    auto const& main = hxc::DispatchQueue::main();
    for (int64_t i = 0; i < count; ++i) {
      main->async([&ran, count, done] {
        if (ran.fetch_add(1) + 1 == count) {
          done();
        }
      });
    }
  });
}

void BM_MainQueueBurstUnderQtLoop(benchmark::State& state) {
  zdui::appkit::QtMainLoopDriver driver;
  if (!driver.install()) {
    state.SkipWithError("no Qt application");
    return;
  }
  int64_t const count = state.range(0);
  for (auto _ : state) {
    std::atomic<int64_t> ran{0};
    QEventLoop loop;
    std::thread sender = sendBurst(count, ran, [&loop] { loop.quit(); });
    loop.exec();
    sender.join();
    benchmark::DoNotOptimize(ran.load());
  }
  driver.uninstall();
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_MainQueueBurstUnderPollLoop(benchmark::State& state) {
  int64_t const count = state.range(0);
  for (auto _ : state) {
    std::atomic<int64_t> ran{0};
    std::thread sender = sendBurst(count, ran, [] {});
    (void)hxc::MainLoop::shared().runUntil([&] { return ran.load() == count; });
    sender.join();
    benchmark::DoNotOptimize(ran.load());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_MainQueueBurstUnderQtLoop)->Arg(1)->Arg(100)->Arg(10000)->UseRealTime();
BENCHMARK(BM_MainQueueBurstUnderPollLoop)->Arg(1)->Arg(100)->Arg(10000)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // A runtime folder of the run's own, which Qt leaves empty here.
  char runtime[] = "/tmp/zdui-bench-XXXXXX";
  bool const privateRuntime = ::mkdtemp(runtime) != nullptr && ::chmod(runtime, 0700) == 0;
  if (privateRuntime) {
    ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  }
  {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // What the benchmarks' windows and controllers left posted goes while the application is
    // whole.
    zdui::appkit::deliverPostedEventsBeforeExit();
  }
  if (privateRuntime) {
    ::rmdir(runtime);
  }
  return 0;
}
