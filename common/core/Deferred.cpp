// hxc::Deferred: a closure that runs when the last copy of its holder goes away.
#include "common/core/Deferred.h"

namespace hxc {

Deferred::Deferred(std::function<void()> closure)
    : _core(std::make_shared<Core>(std::move(closure))) {}

Deferred::Core::~Core() {
  if (_closure) {
    _closure();
  }
}

} // namespace hxc
