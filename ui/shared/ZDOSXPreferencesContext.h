// ZDOSXPreferencesContext: the stores and services the preferences window works on, handed to
// every pane and tab: the settings, the user-defaults store, the alert queue, the file panels and
// the folders the maintenance actions touch. The standard context is the process's own; tests
// make one over private stores and answer the panels and alerts themselves.
//
// Threads: the main thread.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "common/core/String.h"

namespace hxc {
class UserDefaults;
}
namespace zd {
class AlertInstance;
class BundleManager;
class Settings;
class TexliveDistribution;
class TexliveDistributionManager;
} // namespace zd

struct ZDOSXPreferencesContext {
  std::shared_ptr<zd::Settings> settings;
  hxc::UserDefaults* userDefaults = nullptr;
  // Queues an alert; the standard context uses the core's alert queue.
  std::function<void(zd::AlertInstance const&)> queueAlert;
  // A modal save panel: the proposed name, the folder it opens in and the allowed extensions;
  // answers the chosen path, or an empty text when cancelled.
  std::function<QString(QString const& name, QString const& folder, QStringList const& extensions)> runSavePanel;
  // An open panel that does not block: files or folders; the completion gets the chosen path, or
  // an empty text when cancelled, later on the main thread.
  std::function<void(bool folders, QString const& prompt, std::function<void(QString const&)> completion)> beginOpenPanel;
  // The application-support folder and the saved-workspaces folder inside it.
  hxc::String applicationSupportFolder;
  hxc::String workspacesFolder;
  // The distribution manager of the external typesetter tab (null: the process's own).
  std::shared_ptr<zd::TexliveDistributionManager> distributionManager;
  // Whether the application runs in a sandbox (no external typesetters; the cloud tab instead).
  bool sandboxed = false;
  // The bundle manager whose state the bundle tab shows (null: the process's own).
  std::shared_ptr<zd::BundleManager> bundleManager;

  // The process's own stores and services.
  [[nodiscard]] static ZDOSXPreferencesContext standard();
};
