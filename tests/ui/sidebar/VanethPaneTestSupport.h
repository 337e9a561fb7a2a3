// What the cloud-project pane's tests share: a pane host over an account manager of the loopback
// web service that records alerts and questions (and answers them as told), and a workspace of
// a small local project for the import offer.
#pragma once

#include <QCoreApplication>
#include <functional>
#include <string>
#include <vector>

#include "tests/ui/organiser/OrganiserTestSupport.h"
#include "ui/sidebar/ZDVanethPaneHost.h"

namespace zdvanethtest {

struct RecordedHostAlert {
  std::string title;
  std::string text;
};

class RecordingVanethPaneHost : public ZDVanethPaneHost {
public:
  std::shared_ptr<zdw::AccountManager> accountManager() override { return manager; }
  std::shared_ptr<zd::VanethFileSystem> vanethFileSystem() override { return nullptr; }
  void alert(hxc::String const& title, hxc::String const& text) override { alerts.push_back({title.getStdString(), text.getStdString()}); }
  void confirm(hxc::String const& title, hxc::String const& text, hxc::String const& yesTitle, hxc::String const& noTitle,
               std::function<void()> yes) override {
    questions.push_back({title.getStdString(), text.getStdString()});
    buttons.push_back({yesTitle.getStdString(), noTitle.getStdString()});
    if (answerYes && yes) yes();
  }
  void navigateToVanethProject(hxc::String const& pubId) override { navigated.push_back(pubId.getStdString()); }
  void dispatchToWindow(std::function<void()> block) override {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(block), Qt::QueuedConnection);
  }
  void importProject(std::shared_ptr<zd::VanethAccount> const& account, zdw::Project::ImportRequest request) override {
    ++imports;
    if (importFailure.empty()) {
      ZDVanethPaneHost::importProject(account, std::move(request));
      return;
    }
    if (request.completion) request.completion(hxc::String(), hxc::makeError(hxc::String(importFailure), zdw::kImportOtherFailure));
  }

  std::shared_ptr<zdw::AccountManager> manager;
  std::vector<RecordedHostAlert> alerts;
  std::vector<RecordedHostAlert> questions;
  std::vector<std::pair<std::string, std::string>> buttons;
  std::vector<std::string> navigated;
  bool answerYes = false;
  int imports = 0;
  std::string importFailure;
};

} // namespace zdvanethtest
