// hxt::HXTex: the facade behind hxt::Tex. It owns exactly one engine core (hxt::HXTexCore) and
// lets one job at a time run on it.
//
// Ownership: made by Tex::create in one shared allocation and held only through shared
// pointers; owns the core, which goes with it.
// Threads: execute holds _mutex for the whole run (a second caller waits); abort, searchPaths
// and the parameter readers take no lock. abort may come from any thread at any time; the
// parameter readers are meant for the time between runs. releaseIdleMemory only tries the lock:
// it never waits for a run. With the configuration's releaseIdleMemoryAfter, each run ends by
// setting a timer on a process-wide serial queue, which holds the facade weakly and releases
// only when no run has begun since (the run count, atomic, tells).
//
// Lifecycle: made (no core) -> usable: init succeeds -> destroyed with the last pointer. A failed
// init leaves no core; such a facade is never handed out by create.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "tex/host/Tex.h"

namespace hxt {

class HXTexCore;

class HXTex : public Tex, public std::enable_shared_from_this<HXTex> {
public:
  // Makes the core and builds it from the configuration; on failure drops it and answers
  // "Error making tex runtime" over the core's error.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(HXTexConfig const& config);

  [[nodiscard]] std::shared_ptr<SearchPaths> searchPaths() override;
  void abort() override;
  // Without a core (init not done or failed) the result reports a run that did not happen:
  // result code 1 and nothing else but the job.
  [[nodiscard]] std::shared_ptr<TexResult> execute(std::shared_ptr<TexJob> job) override;
  [[nodiscard]] std::optional<double> dimensionNamed(hxc::String const& name) override;
  [[nodiscard]] std::optional<int32_t> integerParameterNamed(hxc::String const& name) override;
  bool releaseIdleMemory() override;
  bool releasePassMemory() override;
  // How many releases the engine's idle pause has made (for tests and benchmarks).
  [[nodiscard]] uint64_t idleReleases() const { return _idleReleases.load(std::memory_order_relaxed); }

private:
  void _releaseWhenIdle();
  // Calls the core's release unless a run holds the engine; false then (it never waits).
  bool _withCoreIfFree(void (HXTexCore::*release)());

  std::shared_ptr<HXTexCore> _core;
  std::mutex _mutex;
  std::chrono::milliseconds _releaseIdleMemoryAfter{0};
  // Runs begun on this engine.
  std::atomic<uint64_t> _runsBegun{0};
  std::atomic<uint64_t> _idleReleases{0};
};

} // namespace hxt
