// zd::AlertInstanceManager: the process-wide queue of the core's alerts. Alerts are shown one
// at a time, in the order queued, on the application queue; the next is served only once the
// presenter has completed the previous one. A caller may withdraw an alert still waiting.
//
// Owned by shared pointers (globalManager for the process; tests make their own). Queuing and
// withdrawing run on any thread; the mutex guards the identifiers and the pending queue and is
// never held while the presenter or an action runs, so an action may queue another alert.
// States of one alert: pending -> shown: a serve step; pending -> withdrawn: cancelQueuedAlert or
// withdrawAlert; shown -> done: the presenter's completion (withdrawAlert makes the presenter
// complete it unanswered).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "core/settings/AlertInstance.h"

namespace zd {

class AlertInstanceManager : public std::enable_shared_from_this<AlertInstanceManager> {
public:
  AlertInstanceManager() = default;
  AlertInstanceManager(AlertInstanceManager const&) = delete;
  AlertInstanceManager& operator=(AlertInstanceManager const&) = delete;

  [[nodiscard]] static std::shared_ptr<AlertInstanceManager> globalManager();

  // Gives the alert the next identifier (from 1, never reused), appends it and asks for service.
  uint64_t queueAlert(AlertInstance const& alert);
  // Removes the alert when it is still pending; anything else is ignored.
  void cancelQueuedAlert(uint64_t identifier);
  // Removes the alert when it is still pending, and takes it down unanswered when it is the one
  // shown (none of its actions runs); anything else is ignored. On the application queue.
  void withdrawAlert(uint64_t identifier);
  // Dispatches a serve step to the application queue.
  void serviceQueue();

  [[nodiscard]] uint64_t shownIdentifier();
  [[nodiscard]] size_t pendingCount();

private:
  void _serve();

  std::mutex _mutex;
  uint64_t _lastIdentifier = 0;  // guarded by _mutex
  uint64_t _shownIdentifier = 0; // guarded by _mutex; 0 while none is shown
  std::deque<std::pair<uint64_t, AlertInstance>> _pending; // guarded by _mutex; oldest first
  AlertInstance _shown; // the alert on screen; touched on the application queue only
};

// Queuing alerts on the process-wide queue; each returns the alert's identifier.
class UserAlert {
public:
  static uint64_t alertWithTitleText(hxc::String const& title, hxc::String const& text);
  static uint64_t alertWithTitleTextOkButton(hxc::String const& title, hxc::String const& text,
                                             std::shared_ptr<Action> ok);
  static uint64_t alertWithTitleTextYesButtonNoButton(hxc::String const& title, hxc::String const& text,
                                                      std::shared_ptr<Action> yes, std::shared_ptr<Action> no);
  static uint64_t alertWithTitleTextYesButtonNoButtonOtherButton(hxc::String const& title, hxc::String const& text,
                                                                 std::shared_ptr<Action> yes,
                                                                 std::shared_ptr<Action> no,
                                                                 std::shared_ptr<Action> other);
  static uint64_t alertWithTitleTextAcceptButtonCancelButtonInputField(hxc::String const& title,
                                                                       hxc::String const& text,
                                                                       std::shared_ptr<Action> accept,
                                                                       std::shared_ptr<Action> cancel,
                                                                       std::shared_ptr<ActionWithInput> input);
  static void cancelQueuedAlert(uint64_t identifier);
  static void withdrawAlert(uint64_t identifier);
};

} // namespace zd
