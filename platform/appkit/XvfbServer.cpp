// zdui::appkit::XvfbServer: Xvfb started with -displayfd and ended by its process id.
#include "platform/appkit/XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace zdui::appkit {

namespace {

// Xvfb names its display within a fraction of a second; a loaded machine gets this long.
constexpr std::chrono::seconds kStartPatience{10};

void endProcess(pid_t pid) {
  ::kill(pid, SIGTERM);
  // Reap it; a server that ignores SIGTERM for two seconds is killed outright.
  for (int i = 0; i < 200; ++i) {
    int status = 0;
    pid_t const got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid || (got < 0 && errno != EINTR)) {
      return;
    }
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

} // namespace

XvfbServer::~XvfbServer() { stop(); }

std::shared_ptr<hxc::BaseError<>> XvfbServer::start(int width, int height) {
  stop();
  int fds[2] = {-1, -1};
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return hxc::makeError(hxc::String("XvfbServer::start: no pipe: ") + hxc::String(std::strerror(errno)));
  }
  // The write end goes to the server as descriptor 3 (dup2 clears close-on-exec there).
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string const screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv;
  for (auto& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  pid_t pid = -1;
  int const spawned = ::posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return hxc::makeError(hxc::String("XvfbServer::start: cannot run Xvfb: ") + hxc::String(std::strerror(spawned)));
  }
  // Xvfb writes the display number and a newline once it accepts connections.
  std::string number;
  auto const deadline = std::chrono::steady_clock::now() + kStartPatience;
  bool complete = false;
  while (!complete) {
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int const ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      break;
    }
    char buffer[32];
    ssize_t const got = ::read(fds[0], buffer, sizeof buffer);
    if (got <= 0) {
      break; // the server ended before naming a display
    }
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] == '\n') {
        complete = true;
        break;
      }
      number.push_back(buffer[i]);
    }
  }
  ::close(fds[0]);
  if (!complete || number.empty()) {
    endProcess(pid);
    return hxc::makeError("XvfbServer::start: Xvfb named no display in time");
  }
  _pid = pid;
  _display = ":" + number;
  return nullptr;
}

void XvfbServer::stop() {
  if (_pid > 0) {
    endProcess(_pid);
  }
  _pid = -1;
  _display.clear();
}

} // namespace zdui::appkit
