// hxt::HXTex and hxt::Tex::create: making an engine and running jobs on it one at a time.
#include "tex/host/HXTex.h"

#include <atomic>

#include "common/platform/Dispatch.h"
#include "tex/host/HXTexConfig.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/TexResult.h"

namespace hxt {

namespace {

std::atomic<uint64_t> engineRunsUnderway{0};

// Counts a run from the moment it holds its engine until it returns.
class RunUnderway {
public:
  RunUnderway() { engineRunsUnderway.fetch_add(1, std::memory_order_relaxed); }
  ~RunUnderway() { engineRunsUnderway.fetch_sub(1, std::memory_order_relaxed); }
  RunUnderway(RunUnderway const&) = delete;
  RunUnderway& operator=(RunUnderway const&) = delete;
};

} // namespace

uint64_t Tex::runsUnderway() { return engineRunsUnderway.load(std::memory_order_relaxed); }

std::pair<std::shared_ptr<Tex>, std::shared_ptr<hxc::BaseError<>>> Tex::create(HXTexConfig const& config) {
  auto engine = std::make_shared<HXTex>();
  if (auto error = engine->init(config)) {
    // Reported to the caller rather than ending the process: a configuration the engine cannot
    // be built from is the application's problem to show, not a reason to lose its documents.
    return {nullptr, hxc::makeError("Failed to create instance of hxt::HXTex", error)};
  }
  return {engine, nullptr};
}

std::shared_ptr<hxc::BaseError<>> HXTex::init(HXTexConfig const& config) {
  auto core = std::make_shared<HXTexCore>();
  if (auto error = core->init(config)) {
    return hxc::makeError("Error making tex runtime", error);
  }
  _core = std::move(core);
  _releaseIdleMemoryAfter = config.releaseIdleMemoryAfter;
  return nullptr;
}

std::shared_ptr<SearchPaths> HXTex::searchPaths() { return _core ? _core->searchPaths() : nullptr; }

void HXTex::abort() {
  if (_core) {
    _core->abort();
  }
}

std::shared_ptr<TexResult> HXTex::execute(std::shared_ptr<TexJob> job) {
  std::unique_lock<std::mutex> lock(_mutex);
  if (!_core) {
    auto result = std::make_shared<TexResult>();
    result->job = std::move(job);
    return result;
  }
  std::shared_ptr<TexResult> result;
  {
    RunUnderway const underway;
    _runsBegun.fetch_add(1, std::memory_order_relaxed);
    result = _core->execute(std::move(job));
  }
  lock.unlock();
  // Asked for once the run has let go of the engine: a pause shorter than the return from here
  // would otherwise find the engine still held and give nothing back.
  if (_releaseIdleMemoryAfter.count() > 0) {
    _releaseWhenIdle();
  }
  return result;
}

bool HXTex::_withCoreIfFree(void (HXTexCore::*release)()) {
  std::unique_lock<std::mutex> lock(_mutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    return false;
  }
  if (_core) {
    ((*_core).*release)();
  }
  return true;
}

bool HXTex::releaseIdleMemory() { return _withCoreIfFree(&HXTexCore::releaseIdleMemory); }

bool HXTex::releasePassMemory() { return _withCoreIfFree(&HXTexCore::releasePassMemory); }

void HXTex::_releaseWhenIdle() {
  // One queue for every engine of the process: a release is a few system calls.
  static std::shared_ptr<hxc::DispatchQueue> const releases = hxc::DispatchQueue::createSerial();
  std::weak_ptr<HXTex> weak = weak_from_this();
  uint64_t const runs = _runsBegun.load(std::memory_order_relaxed);
  releases->after(_releaseIdleMemoryAfter, [weak, runs] {
    auto engine = weak.lock();
    if (!engine || engine->_runsBegun.load(std::memory_order_relaxed) != runs) {
      return; // gone, or a later run asks for its own release
    }
    if (engine->releaseIdleMemory()) {
      engine->_idleReleases.fetch_add(1, std::memory_order_relaxed);
    } else if (engine->_runsBegun.load(std::memory_order_relaxed) == runs) {
      // Held by someone between runs (a caller reading the engine): ask again after the pause.
      engine->_releaseWhenIdle();
    }
  });
}

std::optional<double> HXTex::dimensionNamed(hxc::String const& name) {
  int32_t const* value = _core ? _core->dimensionNamed(name) : nullptr;
  if (value == nullptr) {
    return std::nullopt;
  }
  return *value * (1.0 / 65536.0);
}

std::optional<int32_t> HXTex::integerParameterNamed(hxc::String const& name) {
  int32_t const* value = _core ? _core->integerParameterNamed(name) : nullptr;
  if (value == nullptr) {
    return std::nullopt;
  }
  return *value;
}

} // namespace hxt
