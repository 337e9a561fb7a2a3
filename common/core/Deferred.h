// hxc::Deferred: a closure that runs when the last copy of its holder goes away.
//
// Serves as the observer token of BaseObservable and as a scope guard. Copies share one
// core; the closure runs exactly once, on whichever thread releases the last copy, and
// never when it is empty. Copying and destroying distinct Deferred objects that share a
// core is safe from several threads (the shared count is atomic); one Deferred object is
// used by one thread at a time.
#pragma once

#include <functional>
#include <memory>

namespace hxc {

class Deferred {
public:
  // An empty closure makes a guard that does nothing.
  explicit Deferred(std::function<void()> closure);

private:
  // Runs the closure from its destructor: an exception escaping the closure ends the
  // process, since the destructor is noexcept.
  class Core {
  public:
    explicit Core(std::function<void()> closure) : _closure(std::move(closure)) {}
    ~Core();
    Core(Core const&) = delete;
    Core& operator=(Core const&) = delete;

  private:
    std::function<void()> _closure;
  };

  std::shared_ptr<Core> _core;
};

} // namespace hxc
