// zendri-loopback-services: every service of a Zendri deployment on this machine, for trying
// cloud projects and live collaboration without one: the web service (its API and project store)
// and the collaboration server over TLS with a certificate made at start, which the endpoints
// name as theirs, the asset server and the notification server (which tells every client when a
// project changed).
// For each private home given, it writes the endpoints file a Zendri started with that home
// reads, and puts a TCP relay of its own in front of the collaboration server, so that one
// instance can be taken offline ("offline N" on standard input) while the others stay online.
//
// Everything listens on 127.0.0.1 only. The tool ends on SIGINT, SIGTERM or SIGHUP (its terminal
// closed), on "quit", or after the time limit (--seconds, an hour unless given), and then removes
// what it made in the temporary folder. It is made from the loopback stand-ins the tests use (tests/web,
// tests/collab).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/collab/CollabFakeServer.h"
#include "tests/common/system/LoopbackHTTPServer.h"
#include "tests/web/LoopbackNotificationServer.h"
#include "tests/web/LoopbackWebService.h"

namespace {

// A TCP relay on 127.0.0.1 to another local port, one thread per connection pair. While
// offline it closes what it relays and refuses new connections, as an unplugged network would.
class LoopbackRelay {
public:
  LoopbackRelay(int targetPort, std::chrono::seconds lifetime) : _target(targetPort), _lifetime(lifetime) {
    int const listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      if (listener >= 0) ::close(listener);
      return;
    }
    _listener = listener;
    _port = ntohs(address.sin_port);
    _accepting = std::thread([this] { _accept(); });
  }
  ~LoopbackRelay() {
    _stopping = true;
    if (_accepting.joinable()) _accepting.join();
    std::vector<std::thread> pumps;
    {
      std::lock_guard lock(_mutex);
      _closeAllLocked();
      pumps.swap(_pumps);
    }
    for (auto& pump : pumps) pump.join();
    if (_listener >= 0) ::close(_listener);
  }
  [[nodiscard]] bool started() const { return _listener >= 0; }
  [[nodiscard]] int port() const { return _port; }
  void setOffline(bool offline) {
    std::lock_guard lock(_mutex);
    _offline = offline;
    if (offline) _closeAllLocked();
  }

private:
  void _accept() {
    auto const deadline = std::chrono::steady_clock::now() + _lifetime;
    while (!_stopping && std::chrono::steady_clock::now() < deadline) {
      pollfd waiting{_listener, POLLIN, 0};
      if (::poll(&waiting, 1, 100) <= 0) continue;
      int const client = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      int const server = _connectTarget();
      std::lock_guard lock(_mutex);
      if (_offline || server < 0) {
        ::close(client);
        if (server >= 0) ::close(server);
        continue;
      }
      _sockets.push_back(client);
      _sockets.push_back(server);
      _pumps.emplace_back([this, client, server] { _pump(client, server); });
    }
  }
  int _connectTarget() const {
    int const socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(_target));
    if (socket >= 0 && ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return socket;
    if (socket >= 0) ::close(socket);
    return -1;
  }
  // Copies bytes both ways until either side ends, the relay goes offline or it stops.
  void _pump(int client, int server) {
    char buffer[16384];
    while (!_stopping) {
      pollfd both[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      int const ready = ::poll(both, 2, 100);
      if (ready < 0) break;
      if (ready == 0) continue;
      bool ended = false;
      for (int side = 0; side < 2 && !ended; ++side) {
        if ((both[side].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        ssize_t const count = ::recv(both[side].fd, buffer, sizeof buffer, 0);
        if (count <= 0) {
          ended = true;
          break;
        }
        int const to = side == 0 ? server : client;
        ssize_t sent = 0;
        while (sent < count) {
          ssize_t const step = ::send(to, buffer + sent, static_cast<size_t>(count - sent), MSG_NOSIGNAL);
          if (step <= 0) {
            ended = true;
            break;
          }
          sent += step;
        }
      }
      if (ended) break;
    }
    std::lock_guard lock(_mutex);
    for (int socket : {client, server}) {
      auto const found = std::find(_sockets.begin(), _sockets.end(), socket);
      if (found != _sockets.end()) {
        ::shutdown(socket, SHUT_RDWR);
        ::close(socket);
        _sockets.erase(found);
      }
    }
  }
  void _closeAllLocked() {
    // Shut down, not closed: each pump closes its own pair once it sees the end.
    for (int socket : _sockets) ::shutdown(socket, SHUT_RDWR);
  }

  int const _target;
  std::chrono::seconds const _lifetime;
  int _listener = -1;
  int _port = 0;
  std::atomic<bool> _stopping{false};
  std::mutex _mutex;
  bool _offline = false;      // guarded by _mutex
  std::vector<int> _sockets;  // guarded by _mutex
  std::vector<std::thread> _pumps; // guarded by _mutex
  std::thread _accepting;
};

void printLoopbackUsage(std::ostream& stream) {
  stream << "usage: zendri-loopback-services [--home DIR]... [--project TITLE]... [--seconds N]\n"
            "Serves a Zendri deployment on 127.0.0.1: web service, asset, notification and\n"
            "collaboration servers. For each DIR it writes DIR/.config/zendri/endpoints.json (and\n"
            "the services' certificate beside it); start Zendri with that home.\n"
            "  --home DIR       a private home for one Zendri instance (repeatable)\n"
            "  --project TITLE  a cloud project the account holds from the start (repeatable)\n"
            "  --seconds N      end after N seconds (default 3600)\n"
            "Commands on standard input: \"offline N\" and \"online N\" take the N-th home's\n"
            "collaboration connection down and up again (from 1); \"requests\" lists the web\n"
            "service's requests so far; \"quit\" ends.\n";
}

bool writeLoopbackEndpoints(std::string const& home, std::string const& web, std::string const& assets,
                            int syncPort, int notificationPort, std::string const& certificate) {
  std::filesystem::path const folder = std::filesystem::path(home) / ".config" / "zendri";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  std::filesystem::copy_file(certificate, folder / "loopback-services.pem",
                             std::filesystem::copy_options::overwrite_existing, error);
  if (error) return false;
  std::ofstream file(folder / "endpoints.json");
  file << "{\n"
       << "  \"web_application\": \"" << web << "\",\n"
       << "  \"api\": \"" << web << "\",\n"
       << "  \"sync_host\": \"127.0.0.1\",\n"
       << "  \"sync_port\": " << syncPort << ",\n"
       << "  \"notification_host\": \"127.0.0.1\",\n"
       << "  \"notification_port\": " << notificationPort << ",\n"
       << "  \"asset_server\": \"" << assets << "\",\n"
       << "  \"collaboration_certificate\": \"loopback-services.pem\",\n"
       << "  \"web_service_certificate\": \"loopback-services.pem\"\n"
       << "}\n";
  return static_cast<bool>(file);
}

} // namespace

int main(int argc, char** argv) {
  std::vector<std::string> homes;
  std::vector<std::string> projects;
  long seconds = 3600;
  for (int i = 1; i < argc; ++i) {
    std::string const argument = argv[i];
    bool const hasValue = i + 1 < argc;
    if (argument == "--home" && hasValue) {
      homes.push_back(std::filesystem::absolute(argv[++i]).string());
    } else if (argument == "--project" && hasValue) {
      projects.push_back(argv[++i]);
    } else if (argument == "--seconds" && hasValue) {
      seconds = std::strtol(argv[++i], nullptr, 10);
      if (seconds < 1 || seconds > 86400) {
        std::cerr << "zendri-loopback-services: --seconds takes 1 to 86400\n";
        return 2;
      }
    } else if (argument == "--help" || argument == "-h") {
      printLoopbackUsage(std::cout);
      return 0;
    } else {
      printLoopbackUsage(std::cerr);
      return 2;
    }
  }
  // The signals are taken as readable events, so the main loop ends in its own time.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  int const signalDescriptor = signalfd(-1, &signals, SFD_CLOEXEC);

  char scratchTemplate[] = "/tmp/zendri-loopback-XXXXXX";
  char* const scratch = ::mkdtemp(scratchTemplate);
  if (scratch == nullptr || signalDescriptor < 0) {
    std::cerr << "zendri-loopback-services: cannot make a scratch folder\n";
    return 1;
  }
  int status = 0;
  {
    auto const lifetime = std::chrono::seconds(seconds + 5);
    auto const identity = hxc::test::makeSelfSignedCertificate(scratch, "loopback-services", "IP:127.0.0.1");
    std::optional<hxc::test::TLSIdentity> const tls = identity;
    zdw::test::LoopbackWebService web(tls, lifetime);
    zdw::test::LoopbackAssetService assets(lifetime);
    zdw::test::LoopbackNotificationServer notifications(lifetime);
    std::unique_ptr<zdc::test::CollabFakeServer> collaboration;
    if (identity) collaboration = std::make_unique<zdc::test::CollabFakeServer>(*identity, static_cast<int>(seconds + 5));
    if (!identity || !web.started() || !assets.started() || !notifications.started() || collaboration->port() == 0) {
      std::cerr << "zendri-loopback-services: a service could not start\n";
      status = 1;
    } else {
      // Every change of a project reaches every signed-in client, which fetches the list again.
      std::string const notified = "notified zdc.v1.user." + std::to_string(web.account().id) + "\n";
      web.setAfterApply([&notifications, notified](std::string const&) { notifications.broadcast(notified); });
      for (auto const& title : projects) (void)web.projectStore().addProject(title);
      std::vector<std::unique_ptr<LoopbackRelay>> relays;
      for (auto const& home : homes) {
        relays.push_back(std::make_unique<LoopbackRelay>(collaboration->port(), lifetime));
        if (!relays.back()->started() ||
            !writeLoopbackEndpoints(home, web.baseURL(), assets.baseURL(), relays.back()->port(), notifications.port(),
                                    identity->certificateFile)) {
          std::cerr << "zendri-loopback-services: cannot set up the home " << home << "\n";
          status = 1;
        }
      }
      if (status == 0) {
        auto const& account = web.account();
        std::cout << "Zendri loopback services, for " << seconds << " s (Ctrl+C ends them):\n"
                  << "  web service          " << web.baseURL() << "\n"
                  << "  asset server         " << assets.baseURL() << "\n"
                  << "  notification server  127.0.0.1:" << notifications.port() << "\n"
                  << "  collaboration server 127.0.0.1:" << collaboration->port() << "\n"
                  << "  account              " << account.username << " / " << account.password << "\n";
        for (size_t i = 0; i < homes.size(); ++i) {
          std::cout << "  home " << (i + 1) << "               " << homes[i] << " (collaboration through 127.0.0.1:"
                    << relays[i]->port() << ")\n";
        }
        std::cout << "ready" << std::endl;
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        std::string pending;
        bool running = true;
        bool inputOpen = true;
        while (running && std::chrono::steady_clock::now() < deadline) {
          // Standard input closed: only a signal or the time limit ends the run.
          pollfd waiting[2] = {{signalDescriptor, POLLIN, 0}, {inputOpen ? STDIN_FILENO : -1, POLLIN, 0}};
          if (::poll(waiting, 2, 200) <= 0) continue;
          if (waiting[0].revents & POLLIN) {
            signalfd_siginfo received{};
            if (::read(signalDescriptor, &received, sizeof received) == sizeof received) {
              std::cout << "ending on signal " << received.ssi_signo << " from process " << received.ssi_pid << std::endl;
            }
            break;
          }
          if ((waiting[1].revents & (POLLIN | POLLHUP)) == 0) continue;
          char buffer[256];
          ssize_t const count = ::read(STDIN_FILENO, buffer, sizeof buffer);
          if (count <= 0) {
            inputOpen = false;
            continue;
          }
          pending.append(buffer, static_cast<size_t>(count));
          for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            std::string const line = pending.substr(0, end);
            unsigned long index = 0;
            if (line == "quit") {
              running = false;
              std::cout << "ending on quit" << std::endl;
            } else if (line == "requests") {
              for (auto const& request : web.requests()) std::cout << request.method << " " << request.target << "\n";
              std::cout << "end of requests" << std::endl;
            } else if ((line.rfind("offline ", 0) == 0 || line.rfind("online ", 0) == 0) &&
                       (index = std::strtoul(line.c_str() + line.find(' ') + 1, nullptr, 10)) >= 1 &&
                       index <= relays.size()) {
              relays[index - 1]->setOffline(line[1] == 'f');
              std::cout << line << std::endl;
            } else {
              std::cout << "unknown command: " << line << std::endl;
            }
          }
        }
      }
    }
    if (collaboration) collaboration->stop();
    notifications.stop();
  }
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  ::close(signalDescriptor);
  return status;
}
