// hxc::ObservableValue: a value that notifies its observable after each change.
//
// Ownership: held by a shared pointer, made with hxc::makeShared or hxc::make from its
// initial value; owns its observable. Threads: no lock of its own. The owner sets the value
// from one thread at a time (its queue, or under its own mutex); observers run on that
// thread, after the value has changed, and receive no argument: they read value().
#pragma once

#include <memory>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/Creation.h"
#include "common/core/Observable.h"

namespace hxc {

template <typename T>
class ObservableValue {
public:
  // Stores the value without notifying and creates the observable.
  [[nodiscard]] std::shared_ptr<BaseError<>> safeInit(T initialValue) {
    _value = std::move(initialValue);
    std::shared_ptr<BaseError<>> error;
    _observable = makeShared<BaseObservable<>>(error);
    return error;
  }

  [[nodiscard]] T value() const { return _value; }

  // Does nothing when newValue equals the current value; otherwise stores it, then notifies.
  void setValue(T newValue) {
    if (newValue == _value) {
      return;
    }
    _value = std::move(newValue);
    if (_observable) {
      _observable->notify();
    }
  }

  [[nodiscard]] std::shared_ptr<BaseObservable<>> observable() const { return _observable; }

private:
  T _value{};
  std::shared_ptr<BaseObservable<>> _observable;
};

} // namespace hxc
