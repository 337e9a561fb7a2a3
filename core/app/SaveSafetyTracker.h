// zd::SaveSafetyTracker: the process-wide bad save state: true while a document could not be
// written to its file system. The application controller observes it, writes an emergency backup
// of every open document when it becomes true and closes its message when it becomes false.
//
// One per process (sharedTracker), never destroyed. setBadState may be called from any thread:
// changes are serialised by the mutex and observers run on the setting thread, inside it, so an
// observer must only hand its work on (the application controller dispatches to its queue).
#pragma once

#include <memory>
#include <mutex>

#include "common/core/BaseError.h"
#include "common/core/ObservableValue.h"

namespace zd {

class SaveSafetyTracker {
public:
  [[nodiscard]] static std::shared_ptr<SaveSafetyTracker> sharedTracker();

  // The value starts false.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init();
  [[nodiscard]] std::shared_ptr<hxc::ObservableValue<bool>> badStateValue() const { return _badState; }
  [[nodiscard]] bool badState();
  // Observers hear only of changes.
  void setBadState(bool bad);

private:
  std::mutex _mutex;
  std::shared_ptr<hxc::ObservableValue<bool>> _badState;
};

} // namespace zd
