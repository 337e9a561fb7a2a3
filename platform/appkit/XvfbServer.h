// zdui::appkit::XvfbServer: a private X display for headless runs that need a real window
// system (screenshots, a test run under X): starts Xvfb on a display number that Xvfb picks
// itself, and ends that very process (by its process id) when stopped or destroyed.
//
// Threads: one thread at a time. States: stopped -> running: start (success);
// running -> stopped: stop, or destruction.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "common/core/BaseError.h"

namespace zdui::appkit {

class XvfbServer {
public:
  XvfbServer() = default;
  ~XvfbServer();
  XvfbServer(XvfbServer const&) = delete;
  XvfbServer& operator=(XvfbServer const&) = delete;

  // Starts "Xvfb" from PATH with one screen of the given size and depth 24, and waits (at most
  // a few seconds) until it names its display. Errors: "XvfbServer::start: ..." with the cause
  // (no Xvfb, no display named in time).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> start(int width = 1280, int height = 800);
  void stop();

  [[nodiscard]] bool isRunning() const { return _pid > 0; }
  // ":N" while running, else empty.
  [[nodiscard]] std::string const& display() const { return _display; }

private:
  pid_t _pid = -1;
  std::string _display;
};

} // namespace zdui::appkit
