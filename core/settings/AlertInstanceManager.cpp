// zd::AlertInstanceManager and zd::UserAlert: the alert queue and its factories.
#include "core/settings/AlertInstanceManager.h"

#include "common/system/Queue.h"
#include "common/system/QueueManager.h"

namespace zd {

// Queues alerts and shows them one after another on the application queue. The UserAlert factories
// fill an AlertInstance and pass it to the global manager's queueAlert, which appends it and
// dispatches _serve. That step moves the front entry into _shown and executes it; the completion
// clears _shownIdentifier and dispatches the next step. A nonzero _shownIdentifier is what keeps a
// second alert from starting while one is up.
std::mutex _globalInstanceManagerMutex;

std::shared_ptr<AlertInstanceManager> AlertInstanceManager::globalManager() {
  static auto* const manager = new std::shared_ptr<AlertInstanceManager>();
  std::lock_guard<std::mutex> lock(_globalInstanceManagerMutex);
  if (!*manager) {
    *manager = std::make_shared<AlertInstanceManager>();
  }
  return *manager;
}

uint64_t AlertInstanceManager::queueAlert(AlertInstance const& alert) {
  uint64_t identifier = 0;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    identifier = ++_lastIdentifier;
    _pending.emplace_back(identifier, alert);
  }
  // Called once the scope above has released _mutex, which _serve takes itself.
  serviceQueue();
  return identifier;
}

void AlertInstanceManager::cancelQueuedAlert(uint64_t identifier) {
  std::lock_guard<std::mutex> lock(_mutex);
  for (auto it = _pending.begin(); it != _pending.end(); ++it) {
    if (it->first == identifier) {
      _pending.erase(it);
      return;
    }
  }
}

void AlertInstanceManager::withdrawAlert(uint64_t identifier) {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // Zero is ruled out first because it would equal _shownIdentifier while no alert is up and so
    // reach the presenter.
    if (identifier == 0 || identifier != _shownIdentifier) {
      std::erase_if(_pending, [identifier](auto const& each) { return each.first == identifier; });
      return;
    }
  }
  // The lock is released by now, since the completion that follows a withdrawal takes _mutex.
  // _shownIdentifier is left set here; only that completion clears it.
  if (auto shower = AlertInstance::presenter()) {
    shower->withdrawShownAlert();
  }
}

void AlertInstanceManager::serviceQueue() {
  std::shared_ptr<AlertInstanceManager> self = shared_from_this();
  // The strong capture keeps the manager alive until the step has run.
  hxc::QueueManager::applicationQueue()->dispatch([self] { self->_serve(); });
}

uint64_t AlertInstanceManager::shownIdentifier() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _shownIdentifier;
}

// The alert on screen is not counted, as _serve has already popped it.
size_t AlertInstanceManager::pendingCount() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _pending.size();
}

void AlertInstanceManager::_serve() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // Surplus steps do no harm: if alerts 1 and 2 are queued and the second step runs while alert
    // 1 is up, it returns here, and the completion of alert 1 asks for service again.
    if (_shownIdentifier != 0 || _pending.empty()) {
      return;
    }
    // The identifier is set and the entry popped under one lock, so withdrawAlert finds the alert
    // either pending or shown, never in between.
    _shownIdentifier = _pending.front().first;
    _shown = _pending.front().second;
    _pending.pop_front();
  }
  std::weak_ptr<AlertInstanceManager> weakSelf = shared_from_this();
  _shown.execute([weakSelf] {
    if (std::shared_ptr<AlertInstanceManager> self = weakSelf.lock()) {
      {
        std::lock_guard<std::mutex> lock(self->_mutex);
        // Cleared before asking for service; otherwise the next _serve would still see an alert
        // shown and return, and the queue would stall.
        self->_shownIdentifier = 0;
      }
      self->serviceQueue();
    }
  });
}

namespace {

// Null actions are allowed: a null first action still gives an OK button that runs nothing, while
// a null second or third gives no button.
uint64_t queue(hxc::String const& title, hxc::String const& text, std::shared_ptr<Action> first,
               std::shared_ptr<Action> second, std::shared_ptr<Action> third, std::shared_ptr<ActionWithInput> input) {
  AlertInstance alert;
  alert.title = title;
  alert.text = text;
  alert.firstAction = std::move(first);
  alert.secondAction = std::move(second);
  alert.thirdAction = std::move(third);
  alert.inputAction = std::move(input);
  return AlertInstanceManager::globalManager()->queueAlert(alert);
}

} // namespace

uint64_t UserAlert::alertWithTitleText(hxc::String const& title, hxc::String const& text) {
  return queue(title, text, nullptr, nullptr, nullptr, nullptr);
}

uint64_t UserAlert::alertWithTitleTextOkButton(hxc::String const& title, hxc::String const& text,
                                               std::shared_ptr<Action> ok) {
  return queue(title, text, std::move(ok), nullptr, nullptr, nullptr);
}

uint64_t UserAlert::alertWithTitleTextYesButtonNoButton(hxc::String const& title, hxc::String const& text,
                                                        std::shared_ptr<Action> yes, std::shared_ptr<Action> no) {
  return queue(title, text, std::move(yes), std::move(no), nullptr, nullptr);
}

// The buttons appear in the order yes, other, no, which is not the parameter order.
uint64_t UserAlert::alertWithTitleTextYesButtonNoButtonOtherButton(hxc::String const& title, hxc::String const& text,
                                                                   std::shared_ptr<Action> yes,
                                                                   std::shared_ptr<Action> no,
                                                                   std::shared_ptr<Action> other) {
  return queue(title, text, std::move(yes), std::move(no), std::move(other), nullptr);
}

// The entered text goes to input; the block of accept runs only when input is null.
uint64_t UserAlert::alertWithTitleTextAcceptButtonCancelButtonInputField(hxc::String const& title,
                                                                         hxc::String const& text,
                                                                         std::shared_ptr<Action> accept,
                                                                         std::shared_ptr<Action> cancel,
                                                                         std::shared_ptr<ActionWithInput> input) {
  return queue(title, text, std::move(accept), std::move(cancel), nullptr, std::move(input));
}

void UserAlert::cancelQueuedAlert(uint64_t identifier) {
  AlertInstanceManager::globalManager()->cancelQueuedAlert(identifier);
}

void UserAlert::withdrawAlert(uint64_t identifier) { AlertInstanceManager::globalManager()->withdrawAlert(identifier); }

} // namespace zd
