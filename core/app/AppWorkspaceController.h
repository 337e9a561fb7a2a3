// zd::AppWorkspaceController: what the application controller asks of a live workspace
// controller (stop its typesetting, close the project, its workspace record);
// zd::PlatformAppController: what it asks of the interface layer's application display.
// The workspace controller and the application shell implement these.
#pragma once

#include <functional>
#include <memory>

#include "common/core/String.h"

namespace zd {

class Workspace;

class AppWorkspaceController {
public:
  virtual ~AppWorkspaceController() = default;
  // Stops the project's typesetting, then calls the function (on any thread).
  virtual void killAndCall(std::function<void()> function) = 0;
  // Closes the project; the function, when not empty, runs once the close is complete.
  virtual void closeWorkspaceWithCompletion(std::function<void()> function) = 0;
  [[nodiscard]] virtual std::shared_ptr<Workspace> workspace() const = 0;
  // A short name for log lines (the project's title).
  [[nodiscard]] virtual hxc::String logName() const = 0;
};

class PlatformAppController {
public:
  virtual ~PlatformAppController() = default;
  virtual void showNetworkStatusDisplay() = 0;
  virtual void hideNetworkStatusDisplay() = 0;
};

} // namespace zd
