// Tests of zdw::NotificationClient against the loopback notification server: subscriptions on
// each connection, changes of the project list, notifications firing their observables once,
// reconnecting after a dropped connection, refusing a line without end, and a prompt stop even
// while the listener waits in a read.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/web/LoopbackNotificationServer.h"
#include "tests/web/WebTestSupport.h"
#include "web/NotificationClient.h"

namespace zdw {
namespace {

using test::LoopbackNotificationServer;
using namespace std::chrono_literals;

// Counts the firings of both observables for the life of the object.
struct FiringLog {
  explicit FiringLog(std::shared_ptr<NotificationClient> const& client) {
    accountToken = client->accountObservable()->addObserverBlock([this] { accountFirings.fetch_add(1); });
    projectToken = client->projectObservable()->addObserverBlock([this](long long id) {
      std::lock_guard<std::mutex> lock(mutex);
      projects.push_back(id);
    });
  }
  std::vector<long long> projectIds() {
    std::lock_guard<std::mutex> lock(mutex);
    return projects;
  }

  std::atomic<int> accountFirings{0};
  std::mutex mutex;
  std::vector<long long> projects;
  std::shared_ptr<hxc::Deferred> accountToken;
  std::shared_ptr<hxc::Deferred> projectToken;
};

class NotificationClientTest : public ::testing::Test {
protected:
  void TearDown() override {
    if (client) {
      client->stopListening();
    }
  }

  std::shared_ptr<NotificationClient> start(std::vector<int64_t> const& projectIds) {
    client = std::make_shared<NotificationClient>();
    client->setReconnectDelays(20ms, 80ms);
    EXPECT_EQ(client->init(4711, projectIds, hxc::String("127.0.0.1"), server.port()), nullptr);
    return client;
  }

  LoopbackNotificationServer server;
  std::shared_ptr<NotificationClient> client;
};

TEST_F(NotificationClientTest, SubscribesTheUserThenEachProjectOnConnecting) {
  ASSERT_TRUE(server.started());
  start({1, 2, 3});
  ASSERT_TRUE(server.waitForLines(4));
  EXPECT_EQ(server.lines(), (std::vector<std::string>{"subscribe zdc.v1.user.4711", "subscribe zdc.v1.project.1",
                                                      "subscribe zdc.v1.project.2", "subscribe zdc.v1.project.3"}));

  // A new project list subscribes the new ids first, then unsubscribes the dropped ones.
  ASSERT_EQ(client->updateProjectIds({3, 4, 5}), nullptr);
  ASSERT_TRUE(server.waitForLines(8));
  auto const lines = server.lines();
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()),
            (std::vector<std::string>{"subscribe zdc.v1.project.4", "subscribe zdc.v1.project.5",
                                      "unsubscribe zdc.v1.project.1", "unsubscribe zdc.v1.project.2"}));
  EXPECT_EQ(client->projectIds(), (std::vector<int64_t>{3, 4, 5}));
  ASSERT_EQ(client->updateProjectIds({3, 4, 5}), nullptr);
}

TEST_F(NotificationClientTest, NotificationsFireTheirObservableOnce) {
  start({42});
  FiringLog log(client);
  ASSERT_TRUE(server.waitForLines(2));
  hxc::test::CerrCapture cerr;
  // Split across two writes, surrounded by white space, ended by CR LF; then lines that are not
  // notifications, and channels that name no project.
  ASSERT_TRUE(server.send("  notified zdc.v1.pro"));
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(server.send("ject.42  \r\n"));
  ASSERT_TRUE(server.send("hello\nnotified \nnotified zdc.v1.project.0\nnotified zdc.v1.project.-3\n"
                          "notified zdc.v1.project.x\nnotified zdc.v1.other.1\nnotified zdc.v1.project.7abc\n"
                          "notified zdc.v1.user.99\n"));
  ASSERT_TRUE(test::waitUntil([&] { return log.accountFirings.load() == 1; }));
  ASSERT_TRUE(test::waitUntil([&] { return log.projectIds().size() == 2; }));
  EXPECT_EQ(log.projectIds(), (std::vector<long long>{42, 7}));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(log.accountFirings.load(), 1);
  std::string const text = cerr.text();
  EXPECT_NE(text.find("Error reading message: Message does not have a notified prefix."), std::string::npos);
  EXPECT_NE(text.find("Error in project notification message: NotificationClient::Message::{"), std::string::npos);
  EXPECT_NE(text.find("}(zdc.v1.project.-3)"), std::string::npos);
  EXPECT_NE(text.find("Faied to parse message: NotificationClient::Message::{"), std::string::npos);
}

TEST_F(NotificationClientTest, ReconnectsAndResubscribesAfterTheConnectionDrops) {
  start({8});
  FiringLog log(client);
  ASSERT_TRUE(server.waitForLines(2));
  ASSERT_EQ(client->updateProjectIds({8, 9}), nullptr);
  ASSERT_TRUE(server.waitForLines(3));
  hxc::test::CerrCapture cerr;
  server.dropConnections();
  // A project named while the client waits to reconnect is subscribed by the new connection
  // (or at once, if the connection is back already).
  ASSERT_TRUE(test::waitUntil([&] { return cerr.text().find("connection lost") != std::string::npos; }));
  (void)client->updateProjectIds({8, 9, 10});
  ASSERT_TRUE(server.waitForConnections(2));
  ASSERT_TRUE(server.waitForLines(7));
  auto const lines = server.lines();
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()),
            (std::vector<std::string>{"subscribe zdc.v1.user.4711", "subscribe zdc.v1.project.8",
                                      "subscribe zdc.v1.project.9", "subscribe zdc.v1.project.10"}));
  ASSERT_TRUE(server.send("notified zdc.v1.project.9\n"));
  ASSERT_TRUE(test::waitUntil([&] { return log.projectIds().size() == 1; }));
  EXPECT_NE(cerr.text().find("Notification server connection lost; reconnecting in "), std::string::npos);
}

// Fault: bytes without a line end were kept without bound.
TEST_F(NotificationClientTest, ALineWithoutEndIsRefusedAndTheConnectionRenewed) {
  start({});
  FiringLog log(client);
  ASSERT_TRUE(server.waitForLines(1));
  hxc::test::CerrCapture cerr;
  std::string const flood(NotificationClient::kMaxLineLength + 4096, 'x');
  ASSERT_TRUE(server.send(flood));
  ASSERT_TRUE(server.waitForConnections(2));
  ASSERT_TRUE(server.waitForLines(2));
  ASSERT_TRUE(server.send("notified zdc.v1.user.4711\n"));
  ASSERT_TRUE(test::waitUntil([&] { return log.accountFirings.load() == 1; }));
  EXPECT_NE(cerr.text().find("bytes without an end; dropping the connection."), std::string::npos);
}

// Fault: a stop while the listener waited in a read left the thread blocked until the server
// sent something.
TEST_F(NotificationClientTest, StopDuringABlockedReadEndsTheListenerPromptly) {
  start({});
  ASSERT_TRUE(server.waitForLines(1));
  std::weak_ptr<NotificationClient> weak = client;
  client->stopListening();
  client.reset();
  // The listener holds the client until it ends. The server sends nothing and stays for longer
  // than the wait: a read still blocked ends only when the server goes, so the wait fails. (It
  // waits for the end itself, not for a second: a loaded machine may take that long.)
  ASSERT_TRUE(test::waitUntil([&] { return weak.expired(); }));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(NotificationClientTest, AFailedFirstConnectionEndsTheListener) {
  struct Case {
    std::string host;
    uint16_t port;
    std::string log;
  };
  Case const cases[] = {
      {"no-such-host.invalid", server.port(),
       "Failed to connect: No such host when connecting to notification server: no-such-host.invalid"},
      {"127.0.0.1", hxc::test::closedLoopbackPort(), "Failed to connect: Failed to connect to the notification server"},
  };
  for (Case const& c : cases) {
    hxc::test::CerrCapture cerr;
    auto failing = std::make_shared<NotificationClient>();
    std::weak_ptr<NotificationClient> weak = failing;
    ASSERT_EQ(failing->init(1, {2}, hxc::String(c.host), c.port), nullptr);
    failing.reset();
    ASSERT_TRUE(test::waitUntil([&] { return weak.expired(); }));
    EXPECT_NE(cerr.text().find(c.log), std::string::npos) << cerr.text();
  }
}

// Before the connection (or between two) nothing can be sent: the update says so, and the list
// is kept for the connection to subscribe (the projects named in the meantime were once lost).
TEST_F(NotificationClientTest, UpdatingWithoutAConnectionFailsAndKeepsTheListForTheConnection) {
  auto idle = std::make_shared<NotificationClient>();
  EXPECT_EQ(idle->subscribeForProjectNotifications({}), nullptr);
  auto const error = idle->unsubscribeForProjectNotifications({});
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message.getStdString(), "Socket must be open before subscribing using notification client.");
  auto const update = idle->updateProjectIds({1});
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(update->message.getStdString(),
            "Error subscribing for projects: Socket must be open before subscribing using notification client.");
  EXPECT_EQ(idle->projectIds(), std::vector<int64_t>{1});
}

TEST(NotificationClientMessage, OnlyNotifiedLinesParse) {
  struct Case {
    char const* line;
    char const* channel; // null: refused
  };
  Case const cases[] = {
      {"notified zdc.v1.user.1", "zdc.v1.user.1"},
      {" \t notified a b \r\n", "a b"},
      {"notified ", nullptr},
      {"notified", nullptr},
      {"", nullptr},
      {"subscribe zdc.v1.user.1", nullptr},
  };
  for (Case const& c : cases) {
    NotificationClient::Message message;
    auto const error = message.init(hxc::String(c.line));
    if (c.channel == nullptr) {
      ASSERT_NE(error, nullptr) << c.line;
      EXPECT_EQ(error->message.getStdString(), "Message does not have a notified prefix.");
    } else {
      ASSERT_EQ(error, nullptr) << c.line;
      EXPECT_EQ(message.channel.getStdString(), c.channel);
    }
  }
}

} // namespace
} // namespace zdw
