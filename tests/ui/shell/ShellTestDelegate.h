// The application delegate as the shell's tests make it: stores in the test's folder, logs left
// on the error stream, no background tasks, alerts, Organiser or timed autosaves.
#pragma once

#include <chrono>

#include <QTemporaryDir>

#include "common/platform/UserDefaults.h"
#include "ui/shell/ZDOSXAppDelegate.h"

inline ZDOSXAppDelegate::Options shellTestDelegateOptions(QTemporaryDir const& folder, hxc::UserDefaults* defaults) {
  ZDOSXAppDelegate::Options options;
  options.autosaveFolder = folder.path() + "/Autosave";
  options.defaults = defaults;
  options.redirectLogs = false;
  options.backgroundTasks = false;
  options.installAlertRunner = false;
  options.showOrganiser = false;
  options.autosaveDelay = std::chrono::milliseconds(0);
  return options;
}
