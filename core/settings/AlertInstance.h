// zd::AlertInstance: one alert of the core (title, text, up to three actions and an optional
// text field), and zd::AlertPresenter, the interface through which the window system shows it.
//
// The core decides which buttons an alert has and which action each answer runs; the
// presenter only shows the alert modally and reports the button pressed and the text entered.
// The window system installs its presenter at start-up; tests install a recording one.
// execute runs on the application queue; the presenter slot may be set from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/core/String.h"

namespace zd {

class Action;
class ActionWithInput;
class AlertInstance;

// What the user answered: the button's code (1000 for the first, 1001, 1002) and the text in
// the field (empty without one).
struct AlertResponse {
  static constexpr int64_t kFirstButton = 1000;
  static constexpr int64_t kSecondButton = 1001;
  static constexpr int64_t kThirdButton = 1002;
  // The alert was taken down unanswered (AlertPresenter::withdrawShownAlert): nothing runs.
  static constexpr int64_t kWithdrawn = 0;

  int64_t code = kFirstButton;
  hxc::String text;
};

// Shows one alert modally: title as message, text as informative text, the buttons in order,
// and a single-line text field with the placeholder when hasInputField. Returns once the user
// has answered. Called on the application queue.
class AlertPresenter {
public:
  virtual ~AlertPresenter() = default;
  [[nodiscard]] virtual AlertResponse runModal(AlertInstance const& alert, std::vector<hxc::String> const& buttonTitles,
                                               bool hasInputField, hxc::String const& placeholder) = 0;
  // Takes down the alert runModal is showing (or about to show), which then answers kWithdrawn.
  // Called on the application queue; a presenter that cannot do so leaves the alert up.
  virtual void withdrawShownAlert() {}
};

class AlertInstance {
public:
  hxc::String title;
  hxc::String text;
  std::shared_ptr<Action> firstAction;  // OK, Yes or Accept
  std::shared_ptr<Action> secondAction; // No or Cancel
  std::shared_ptr<Action> thirdAction;  // the extra button of a three-button alert
  std::shared_ptr<ActionWithInput> inputAction;

  // The first action's title when it has one, else the localised "OK".
  [[nodiscard]] hxc::String okTitle() const;
  // okTitle, then the third action's title, then the second's (each when set).
  [[nodiscard]] std::vector<hxc::String> buttonTitles() const;

  // Shows the alert through the installed presenter and runs at most one function: the first
  // button runs the input action with the text (if any) or else the first action; the second
  // runs the third action, or the second when there is no third; the third runs the second.
  // Any other answer, or no presenter, is logged and runs nothing. Then calls the completion,
  // when set, exactly once.
  void execute(std::function<void()> const& completion) const;

  // The window system's presenter; null removes it.
  static void setPresenter(std::shared_ptr<AlertPresenter> presenter);
  [[nodiscard]] static std::shared_ptr<AlertPresenter> presenter();
};

} // namespace zd
