// zd::AlertInstance: buttons of an alert and the action each answer runs.
#include "core/settings/AlertInstance.h"

#include <mutex>

#include "common/core/Streams.h"
#include "core/settings/Action.h"
#include "core/settings/LocalisationManager.h"

namespace zd {

namespace {

// Turns an alert's optional actions into an ordered button list, has the installed presenter show
// it, and maps the returned code back to one closure. buttonTitles and the switch in execute share
// one order (first, third, second), so a change to either must be made in both. The presenter sits
// in a process-wide slot with its own mutex.
std::mutex& presenterMutex() {
  // Allocated once and never deleted, so the mutex stays usable during static destruction at exit.
  static auto* const mutex = new std::mutex();
  return *mutex;
}

std::shared_ptr<AlertPresenter>& presenterSlot() {
  static auto* const slot = new std::shared_ptr<AlertPresenter>();
  return *slot;
}

void run(std::shared_ptr<Action> const& action) {
  if (action) {
    if (std::function<void()> block = action->block()) {
      block();
    }
  }
}

} // namespace

void AlertInstance::setPresenter(std::shared_ptr<AlertPresenter> presenter) {
  std::lock_guard<std::mutex> lock(presenterMutex());
  presenterSlot() = std::move(presenter);
}

std::shared_ptr<AlertPresenter> AlertInstance::presenter() {
  std::lock_guard<std::mutex> lock(presenterMutex());
  return presenterSlot();
}

hxc::String AlertInstance::okTitle() const {
  if (firstAction && firstAction->title().length() != 0) {
    return firstAction->title();
  }
  return GLM()->ok();
}

std::vector<hxc::String> AlertInstance::buttonTitles() const {
  std::vector<hxc::String> titles{okTitle()};
  if (thirdAction) {
    titles.push_back(thirdAction->title());
  }
  if (secondAction) {
    titles.push_back(secondAction->title());
  }
  return titles;
}

void AlertInstance::execute(std::function<void()> const& completion) const {
  // The local copy keeps the presenter alive through the modal call even if setPresenter replaces
  // it meanwhile.
  std::shared_ptr<AlertPresenter> shower = presenter();
  if (!shower) {
    hxc::cerr << "AlertInstance::execute: no alert presenter; not shown: " << title << "\n" << std::flush;
  } else {
    AlertResponse const response = shower->runModal(*this, buttonTitles(), inputAction != nullptr,
                                                    inputAction ? inputAction->placeholderString() : hxc::String());
    switch (response.code) {
    case AlertResponse::kFirstButton:
      // With an input action set, the first action supplies only the button's title; its block is
      // not run.
      if (inputAction) {
        if (auto action = inputAction->action()) {
          action(response.text);
        }
      } else {
        run(firstAction);
      }
      break;
    case AlertResponse::kSecondButton:
      // With all three actions set, 1001 is the third action and 1002 the second; without a third,
      // the second action moves up to 1001.
      run(thirdAction ? thirdAction : secondAction);
      break;
    case AlertResponse::kThirdButton:
      run(secondAction);
      break;
    case AlertResponse::kWithdrawn:
      break;
    default:
      hxc::cerr << "AlertInstance::execute: unexpected alert return " << response.code << "\n" << std::flush;
      break;
    }
  }
  // Reached from every branch above, even without a presenter, because the alert queue waits for
  // this call before it moves on.
  if (completion) {
    completion();
  }
}

} // namespace zd
