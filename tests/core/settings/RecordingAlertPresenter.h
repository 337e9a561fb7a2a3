// An alert presenter for tests: records every alert it is asked to show, with its buttons and
// field, and answers from a script (the first button when the script is empty). Installed for
// the life of the object.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "core/settings/AlertInstance.h"

namespace zd::test {

class RecordingAlertPresenter : public AlertPresenter {
public:
  struct Shown {
    hxc::String title;
    hxc::String text;
    std::vector<hxc::String> buttons;
    bool hasInputField = false;
    hxc::String placeholder;
  };

  AlertResponse runModal(AlertInstance const& alert, std::vector<hxc::String> const& buttonTitles, bool hasInputField,
                         hxc::String const& placeholder) override {
    std::lock_guard<std::mutex> lock(_mutex);
    shown.push_back({alert.title, alert.text, buttonTitles, hasInputField, placeholder});
    if (answers.empty()) {
      return AlertResponse{};
    }
    AlertResponse answer = answers.front();
    answers.pop_front();
    return answer;
  }

  [[nodiscard]] size_t shownCount() {
    std::lock_guard<std::mutex> lock(_mutex);
    return shown.size();
  }

  std::vector<Shown> shown;
  std::deque<AlertResponse> answers;

private:
  std::mutex _mutex;
};

// Installs a recording presenter and removes it again.
class InstalledPresenter {
public:
  InstalledPresenter() : presenter(std::make_shared<RecordingAlertPresenter>()) { AlertInstance::setPresenter(presenter); }
  ~InstalledPresenter() { AlertInstance::setPresenter(nullptr); }
  InstalledPresenter(InstalledPresenter const&) = delete;
  InstalledPresenter& operator=(InstalledPresenter const&) = delete;

  std::shared_ptr<RecordingAlertPresenter> presenter;
};

} // namespace zd::test
