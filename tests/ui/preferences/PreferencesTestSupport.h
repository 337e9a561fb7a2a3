// A preferences context over private stores in a scratch folder, with the panels and alerts
// answered by the test.
#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "common/platform/UserDefaults.h"
#include "core/settings/AlertInstance.h"
#include "core/settings/Settings.h"
#include "ui/shared/ZDOSXPreferencesContext.h"

// The settings file and the user defaults both lie in the scratch folder, which is declared first
// so that it is made before the stores and removed after them. The context's callbacks hold this
// object's address and a plain pointer to its defaults, so it must stay in place and outlive
// whatever uses the context.
struct PreferencesTestStores {
  PreferencesTestStores() {
    settingsPath = folder.filePath("zendri.settings.json");
    settings = zd::Settings::createFromPath(hxc::String(settingsPath.toStdString()));
    defaults = std::make_unique<hxc::UserDefaults>(hxc::String(folder.filePath("user-defaults.json").toStdString()));
    context.settings = settings;
    context.userDefaults = defaults.get();
    context.queueAlert = [this](zd::AlertInstance const& alert) { alerts.push_back(alert); };
    context.runSavePanel = [this](QString const&, QString const&, QStringList const&) { return savePath; };
    // Answers at once, inside the call, so a test has to set openPath before it presses the
    // button. Left empty, the path reads like a cancelled panel.
    context.beginOpenPanel = [this](bool, QString const& prompt, std::function<void(QString const&)> completion) {
      openPrompts.push_back(prompt);
      completion(openPath);
    };
    context.applicationSupportFolder = hxc::String(folder.path().toStdString());
    context.workspacesFolder = hxc::String(folder.filePath("Workspaces").toStdString());
  }
  // A fresh store over the saved file: what a restart would read.
  [[nodiscard]] std::shared_ptr<zd::Settings> reread() const {
    return zd::Settings::createFromPath(hxc::String(settingsPath.toStdString()));
  }

  QTemporaryDir folder;
  QString settingsPath;
  std::shared_ptr<zd::Settings> settings;
  std::unique_ptr<hxc::UserDefaults> defaults;
  std::vector<zd::AlertInstance> alerts;
  QString savePath;
  QString openPath;
  std::vector<QString> openPrompts;
  ZDOSXPreferencesContext context;
};
