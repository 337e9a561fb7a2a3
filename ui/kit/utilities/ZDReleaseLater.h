// Releasing an object on a later turn of the main loop, once the call that asked for it (often
// the object's own close handler or button) has returned.
#pragma once

#include <memory>

#include <QObject>

namespace zd::ui {

// The holder is a QObject deleted through the loop's deferred deletion. A plain queued call that
// held the object would destroy its windows while the application tears down its queue of posted
// events (under that queue's lock, which the windows' destruction takes again); a deferred
// deletion still pending then is dropped instead, and the object is never destroyed at all.
template <typename T>
void releaseLater(std::unique_ptr<T> object) {
  if (!object) {
    return;
  }
  struct Holder : QObject {
    explicit Holder(std::unique_ptr<T> held) : object(std::move(held)) {}
    std::unique_ptr<T> object;
  };
  (new Holder(std::move(object)))->deleteLater();
}

} // namespace zd::ui
