// Tests of zdui::appkit::XvfbServer: two private displays at once, each ended with its own
// process, and a clear error when Xvfb cannot be run.
#include "platform/appkit/XvfbServer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace {

using zdui::appkit::XvfbServer;

std::string socketOf(std::string const& display) { return "/tmp/.X11-unix/X" + display.substr(1); }

TEST(XvfbServer, StartsOnFreeDisplaysAndEndsOnlyItsOwnProcess) {
  XvfbServer first;
  XvfbServer second;
  ASSERT_EQ(first.start(320, 200), nullptr);
  ASSERT_EQ(second.start(320, 200), nullptr);
  EXPECT_NE(first.display(), second.display());
  EXPECT_EQ(::access(socketOf(first.display()).c_str(), F_OK), 0);
  std::string const firstDisplay = first.display();
  first.stop();
  EXPECT_FALSE(first.isRunning());
  EXPECT_TRUE(first.display().empty());
  EXPECT_NE(::access(socketOf(firstDisplay).c_str(), F_OK), 0); // the server removed its socket
  EXPECT_EQ(::access(socketOf(second.display()).c_str(), F_OK), 0);
}

TEST(XvfbServer, ReportsAMissingProgram) {
  char const* const path = ::getenv("PATH");
  std::optional<std::string> const saved = path ? std::optional<std::string>(path) : std::nullopt;
  ::setenv("PATH", "/nonexistent", 1);
  XvfbServer server;
  auto const error = server.start();
  if (saved) {
    ::setenv("PATH", saved->c_str(), 1);
  }
  ASSERT_NE(error, nullptr);
  EXPECT_NE(error->message.getStdString().find("XvfbServer::start: cannot run Xvfb"), std::string::npos);
  EXPECT_FALSE(server.isRunning());
}

} // namespace
