// zdui::appkit::QtAlertPresenter: the core's alert presenter over Alert. It shows the core's
// alert with its buttons in the order given, a text field of 200 by 24 points with the
// placeholder as accessory view when the alert takes input, and answers the button's code and
// the field's text. Escape presses the last button when the alert has a cancel action. An alert
// comes up only once the keys have paused (it may come while the user types, and its window
// would take the key in flight); keys answer it only once they have paused again, and those
// typed before go on to the text they were typed into.
//
// Threads: runModal may be called from any thread; the alert runs on the main thread, and a
// caller on another thread waits for the answer. Install it once at start-up with install().
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/settings/AlertInstance.h"

namespace zdui::appkit {

class Alert;

class QtAlertPresenter : public zd::AlertPresenter {
public:
  // How long the keys must pause before one answers an alert (Alert::setTypedKeysQuietTime).
  static constexpr std::chrono::milliseconds kTypedKeysQuietTime{600};

  // The longest an alert waits for the keys to pause before it comes up.
  static constexpr std::chrono::milliseconds kLongestTypingWait{10000};

  // Installs a presenter as the core's (and the watch of the keys it waits on).
  static void install();
  // Returns once no key has been pressed for kTypedKeysQuietTime (or kLongestTypingWait has
  // passed), the loop running meanwhile. Main thread.
  static void waitForTypingToPause();

  [[nodiscard]] zd::AlertResponse runModal(zd::AlertInstance const& alert, std::vector<hxc::String> const& buttonTitles,
                                           bool hasInputField, hxc::String const& placeholder) override;

  // The alert shown, or waiting for the keys to pause, goes unanswered. Main thread.
  void withdrawShownAlert() override;

  // Called with each alert right before it runs, on the main thread (tests answer it from here).
  void setWillRunHandler(std::function<void(Alert&)> handler) { _willRun = std::move(handler); }

private:
  zd::AlertResponse runOnMainThread(zd::AlertInstance const& alert, std::vector<hxc::String> const& buttonTitles,
                                    bool hasInputField, hxc::String const& placeholder);
  std::function<void(Alert&)> _willRun;
  // The alert runOnMainThread is showing (null while it waits for the keys), and whether the
  // alert it is busy with was withdrawn. Main thread.
  Alert* _running = nullptr;
  bool _withdrawn = false;
};

} // namespace zdui::appkit
