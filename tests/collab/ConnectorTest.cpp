// Tests of zdc::Connector's framing over a real loopback TCP connection (opened with
// zdc::ConnectorProvider::openTcpIpConectionWithTimeout) through a plain-socket transport made
// for the tests: messages in order across split reads, hostile frames closing the connection,
// a close from another thread ending listen, and connection failures.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "collab/Connector.h"
#include "collab/Frame.h"
#include "tests/collab/CollabTestSupport.h"

namespace zdc {
namespace {

using test::CollabLoopbackListener;

// A connector over a connected socket without TLS (test transport only).
class ConnectorTestSocket : public Connector {
public:
  explicit ConnectorTestSocket(int fd) : _fd(fd) {}
  ~ConnectorTestSocket() override { ::close(_fd); }
  bool socketIsOpen() override { return _open.load(); }
  bool clientHandShake() override { return true; }
  bool serverHandShake() override { return true; }
  void callWhenIdle(std::function<void()> const& function) override { function(); }
  int64_t writeData(uint8_t const* bytes, uint64_t length) override {
    uint64_t done = 0;
    while (done < length) {
      ssize_t const n = ::send(_fd, bytes + done, length - done, MSG_NOSIGNAL);
      if (n <= 0) {
        return -2;
      }
      done += static_cast<uint64_t>(n);
    }
    return static_cast<int64_t>(done);
  }
  int64_t readData(uint8_t* buffer, uint64_t capacity) override { return ::recv(_fd, buffer, capacity, 0); }
  // Shut down rather than closed, so that a read blocked on another thread ends cleanly.
  void implementCloseSocket() override {
    _open = false;
    ::shutdown(_fd, SHUT_RDWR);
  }

private:
  int _fd;
  std::atomic<bool> _open{true};
};

struct ConnectorTestPair {
  std::shared_ptr<ConnectorTestSocket> client;
  std::shared_ptr<ConnectorTestSocket> server;
};

ConnectorTestPair connectorTestConnect(CollabLoopbackListener& listener) {
  auto [fd, error] = ConnectorProvider::openTcpIpConectionWithTimeout("127.0.0.1", listener.port, 5);
  EXPECT_EQ(error, nullptr);
  int const accepted = listener.accept();
  EXPECT_GE(accepted, 0);
  return {std::make_shared<ConnectorTestSocket>(fd), std::make_shared<ConnectorTestSocket>(accepted)};
}

TEST(ConnectorThreads, MessagesArriveInOrder) {
  CollabLoopbackListener listener;
  auto pair = connectorTestConnect(listener);
  std::vector<Message> received;
  std::thread server([&] { pair.server->listen([&](Message const& message) { received.push_back(message); }); });
  std::vector<Message> sent;
  for (int i = 0; i < 200; ++i) {
    Message message;
    message._type = EMessageType::Commits;
    message._commits.push_back(
        test::collabMakeCommit(i, "", test::collabStringFromCodepoints(std::u32string(static_cast<size_t>(i * 7), U'\U0001F600'))));
    ASSERT_TRUE(pair.client->sendMessage(message));
    sent.push_back(message);
  }
  pair.client->closeSocket();
  server.join();
  EXPECT_FALSE(pair.server->socketIsOpen());
  ASSERT_EQ(received.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    ASSERT_EQ(received[i]._commits.size(), 1u);
    EXPECT_FALSE(received[i]._commits[0] != sent[i]._commits[0]);
  }
  EXPECT_FALSE(pair.client->sendMessage(sent[0]));
}

TEST(ConnectorThreads, HostileFrameClosesTheConnection) {
  CollabLoopbackListener listener;
  auto pair = connectorTestConnect(listener);
  std::atomic<int> calls{0};
  std::thread client([&] { pair.client->listen([&](Message const&) { ++calls; }); });
  Message head;
  head._type = EMessageType::GetDocumentHead;
  ASSERT_TRUE(pair.server->sendMessage(head));
  // A length of 2^40: refused at once, without waiting for (or buffering) that many bytes.
  uint8_t const hostile[] = {0, 0, 0, 0, 0, 1, 0, 0, 3, 0, 0, 0};
  ASSERT_EQ(pair.server->writeData(hostile, sizeof hostile), 12);
  client.join();
  EXPECT_EQ(calls.load(), 1);
  EXPECT_FALSE(pair.client->socketIsOpen());
}

TEST(ConnectorThreads, CloseFromAnotherThreadEndsListen) {
  CollabLoopbackListener listener;
  auto pair = connectorTestConnect(listener);
  std::atomic<bool> listening{false};
  std::thread client([&] {
    listening = true;
    pair.client->listen([](Message const&) {});
  });
  while (!listening) {
    std::this_thread::yield();
  }
  pair.client->closeSocket();
  client.join();
  EXPECT_FALSE(pair.client->socketIsOpen());
}

TEST(Connector, ConnectionFailures) {
  int port = 0;
  {
    CollabLoopbackListener closed;
    port = closed.port;
  }
  auto [fd, error] = ConnectorProvider::openTcpIpConectionWithTimeout("127.0.0.1", port, 5);
  EXPECT_EQ(fd, 0);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "Failed to connect to the server at host 127.0.0.1 <" + std::to_string(ECONNREFUSED) + ">");

  auto [badFd, badError] = ConnectorProvider::openTcpIpConectionWithTimeout("127.0.0.1", 0, 5);
  EXPECT_EQ(badFd, 0);
  ASSERT_NE(badError, nullptr);
  EXPECT_EQ(badError->message, "ConnectorProvider::establishConnection: Could not get host by name");
}

// Regression: every address of a host shared one deadline, so an address that never answered
// (an IPv6 route that drops what it is sent) left the next address no time. Each address gets an
// attempt of its own, the next one starting while the first still waits.
TEST(Connector, AnAddressThatNeverAnswersLeavesTheNextItsTime) {
  // A listener whose queue is full: the kernel drops what a new connection sends it.
  CollabLoopbackListener silent(0);
  ASSERT_GT(silent.port, 0);
  sockaddr_in const silentAddress = silent.address();
  int const filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr const*>(&silentAddress), sizeof silentAddress), 0);
  auto address = [](sockaddr_in const& where) {
    ConnectorProvider::Address entry;
    std::memcpy(&entry.address, &where, sizeof where);
    entry.length = sizeof where;
    entry.family = AF_INET;
    entry.socketType = SOCK_STREAM;
    entry.protocol = IPPROTO_TCP;
    return entry;
  };
  CollabLoopbackListener live;
  ASSERT_GT(live.port, 0);
  sockaddr_in const liveAddress = live.address();

  // The silent address alone: its attempt ends at its own deadline.
  auto [none, timedOut] = ConnectorProvider::openTcpIpConnectionToAddresses({address(silentAddress)}, "127.0.0.1", 0.5, 0.1);
  EXPECT_EQ(none, 0);
  ASSERT_NE(timedOut, nullptr);
  EXPECT_EQ(timedOut->message, "ConnectorProvider::establishConnection: timeout when connecting");

  // First the silent address, then the live one, with a deadline the first uses up alone.
  auto [fd, error] = ConnectorProvider::openTcpIpConnectionToAddresses(
      {address(silentAddress), address(liveAddress)}, "127.0.0.1", 2.0, 0.1);
  EXPECT_EQ(error, nullptr);
  ASSERT_GT(fd, 0);
  int const accepted = live.accept();
  EXPECT_GE(accepted, 0) << "connected to the live address";
  ::close(accepted);
  ::close(fd);
  ::close(filler);
}

} // namespace
} // namespace zdc
