// zdui::appkit::QtMainLoopDriver: Qt's event loop as the main loop (hxc::MainLoop). The main
// queue's wake-up descriptor and every registered source get a Qt socket notifier, so the main
// queue's blocks and the sources' handlers run inside any Qt loop: QApplication::exec, a modal
// dialog's loop, or a nested wait (MainLoop::runUntil), which processes Qt events meanwhile.
//
// Threads: the main thread only, after the QApplication exists; the driver must be removed
// (destroyed) before the QApplication goes.
//
// States: idle -> driving: install (MainLoop::setDriver(this), notifiers made)
//         driving -> idle: uninstall or destruction (the main loop polls by itself again)
// Invariants:
//  1. While driving, the notifiers match MainLoop::sources() as of the last wake-up: a source
//     added or removed on any thread wakes the loop, and the wake-up re-reads the sources.
//  2. A source's notifiers are disabled while its handler runs, so a nested loop inside the
//     handler neither calls it again nor spins on its ready descriptor.
#pragma once

#include <memory>

#include "common/platform/MainLoop.h"

namespace zdui::appkit {

class QtMainLoopDriver final : public hxc::MainLoopDriver {
public:
  QtMainLoopDriver();
  ~QtMainLoopDriver() override;
  QtMainLoopDriver(QtMainLoopDriver const&) = delete;
  QtMainLoopDriver& operator=(QtMainLoopDriver const&) = delete;

  // Takes the main loop over; false (and nothing done) off the main thread or without a
  // QCoreApplication.
  [[nodiscard]] bool install();
  // Hands the main loop back to poll.
  void uninstall();
  [[nodiscard]] bool isInstalled() const;

  // hxc::MainLoopDriver: one pass of Qt's event dispatcher, bounded by the timeout.
  void processEvents(int timeoutMilliseconds) override;

  struct Impl;

private:
  std::unique_ptr<Impl> _impl;
};

} // namespace zdui::appkit
