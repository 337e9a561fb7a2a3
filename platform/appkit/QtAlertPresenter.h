// zdui::appkit::QtAlertPresenter: the core's alert presenter over Alert. It shows the core's
// alert with its buttons in the order given, a text field of 200 by 24 points with the
// placeholder as accessory view when the alert takes input, and answers the button's code and
// the field's text. Escape presses the last button when the alert has a cancel action. Keys
// answer an alert only once they have paused (the alert may come while the user types); those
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

  // Installs a presenter as the core's.
  static void install();

  [[nodiscard]] zd::AlertResponse runModal(zd::AlertInstance const& alert, std::vector<hxc::String> const& buttonTitles,
                                           bool hasInputField, hxc::String const& placeholder) override;

  // Called with each alert right before it runs, on the main thread (tests answer it from here).
  void setWillRunHandler(std::function<void(Alert&)> handler) { _willRun = std::move(handler); }

private:
  zd::AlertResponse runOnMainThread(zd::AlertInstance const& alert, std::vector<hxc::String> const& buttonTitles,
                                    bool hasInputField, hxc::String const& placeholder);
  std::function<void(Alert&)> _willRun;
};

} // namespace zdui::appkit
