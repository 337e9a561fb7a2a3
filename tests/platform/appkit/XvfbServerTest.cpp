// Tests of zdui::appkit::XvfbServer: two private displays at once, each ended with its own
// process, and a clear error when Xvfb cannot be run.
#include "platform/appkit/XvfbServer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

namespace {

using zdui::appkit::XvfbServer;

std::string socketOf(std::string const& display) { return "/tmp/.X11-unix/X" + display.substr(1); }

// The process that accepts connections on a display's socket, or -1 when none does.
pid_t serverOf(std::string const& display) {
  int const fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return -1;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string const path = socketOf(display);
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  pid_t pid = -1;
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0) {
    pid = credentials.pid;
  }
  ::close(fd);
  return pid;
}

TEST(XvfbServer, StartsOnFreeDisplaysAndEndsOnlyItsOwnProcess) {
  XvfbServer first;
  XvfbServer second;
  ASSERT_EQ(first.start(320, 200), nullptr);
  ASSERT_EQ(second.start(320, 200), nullptr);
  EXPECT_NE(first.display(), second.display());
  EXPECT_EQ(::access(socketOf(first.display()).c_str(), F_OK), 0);
  std::string const firstDisplay = first.display();
  pid_t const firstPid = serverOf(firstDisplay);
  ASSERT_GT(firstPid, 0);
  first.stop();
  EXPECT_FALSE(first.isRunning());
  EXPECT_TRUE(first.display().empty());
  // That server is gone (reaped, not just signalled). Its display number is free again, so a
  // server of another test running beside this one may already hold it: its socket
  // may be back, but never served by the old process.
  errno = 0;
  EXPECT_NE(::kill(firstPid, 0), 0);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_NE(serverOf(firstDisplay), firstPid);
  EXPECT_GT(serverOf(second.display()), 0);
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
