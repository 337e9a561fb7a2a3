// Tests of zdui::appkit::SingleInstance: a second launch hands its arguments to the running
// instance, which acts only on existing absolute paths and URLs of its own scheme; stale sockets
// are replaced; the runtime folder must be private.
#include "platform/appkit/SingleInstance.h"

#include <QLocalSocket>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>

#include "tests/common/system/ChildProcessRole.h"

namespace {

using zdui::appkit::SingleInstance;

// A second launch: the argument is the socket path and the launch's arguments, separated by
// "|". Exits 0 when the running instance took them, 1 when none runs.
int secondLaunch(std::string const& argument) {
  QStringList parts = QString::fromStdString(argument).split('|');
  if (parts.isEmpty()) {
    return 2;
  }
  // Taking the socket path off leaves just the launch's arguments: "/t/z.socket|/t/a.tex" gives
  // the path /t/z.socket and the single argument /t/a.tex.
  QString const socketPath = parts.takeFirst();
  return SingleInstance(socketPath, "zendri").forwardToRunningInstance(parts) ? 0 : 1;
}
// Makes the function callable by name in a child process through runChildRole; its return value
// arrives there as the exit code.
HXC_TEST_CHILD_ROLE_REGISTER("zdui-second-launch", secondLaunch);

class SingleInstanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ::chmod(QFile::encodeName(folder.path()).constData(), 0700);
    // A socket in the test's own temporary folder keeps the tests apart from each other and from
    // an instance really running on the machine.
    socketPath = folder.filePath("zendri.socket");
    existing = folder.filePath("paper.tex");
    QFile file(existing);
    // Opening for writing creates the empty file. It must exist, because a path to a missing file
    // is dropped from a request.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }

  // Turns Qt's loop until the handler ran or a few seconds passed.
  static void waitFor(std::optional<SingleInstance::Request> const& received) {
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The deadline turns a lost message into a failed assertion in the caller instead of a hang.
    // The argument is a reference to the optional that the handler fills, so the loop sees the
    // change.
    while (!received && std::chrono::steady_clock::now() < deadline) {
      // The listening instance lives in this thread and gets its connections through Qt's events,
      // so a plain sleep would never let the handler run.
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  QTemporaryDir folder;
  QString socketPath;
  QString existing;
};

TEST_F(SingleInstanceTest, ASecondLaunchForwardsItsArgumentsToTheRunningInstance) {
  SingleInstance second(socketPath, "zendri");
  // False tells the caller to start up as the first instance. The same object is used again below,
  // so a failed attempt leaves it usable.
  EXPECT_FALSE(second.forwardToRunningInstance({existing})); // nobody runs yet: this launch goes on

  SingleInstance running(socketPath, "zendri");
  std::optional<SingleInstance::Request> received;
  // A null result means success; anything else reports why the socket could not be taken.
  ASSERT_EQ(running.listen([&](SingleInstance::Request const& request) { received = request; }), nullptr);
  EXPECT_TRUE(running.isListening());
  // Neither the group nor others may read the socket, and others may not write to it.
  EXPECT_EQ(QFileInfo(socketPath).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);

  ASSERT_TRUE(second.forwardToRunningInstance(
      {existing, "zendri://projects/abc", "/no/such/file.tex", "https://example.org/", "javascript:alert(1)"}));
  waitFor(received);
  ASSERT_TRUE(received);
  // Of the five arguments two survive: the existing file and the link of the own scheme. The
  // missing file, the web address and the script link are dropped without spoiling the rest of the
  // message.
  EXPECT_EQ(received->paths, QStringList{existing});
  ASSERT_EQ(received->urls.size(), 1u);
  EXPECT_EQ(received->urls[0], QUrl("zendri://projects/abc"));

  // A third instance cannot take the socket over while the first answers.
  SingleInstance third(socketPath, "zendri");
  // The socket file exists here just as in the stale case further down; what differs is that
  // somebody still answers on it, so listen reports an error instead of replacing it.
  EXPECT_NE(third.listen({}), nullptr);
}

TEST_F(SingleInstanceTest, ASecondProcessHandsOverItsArgumentsAndExits) {
  // The last part, missing.tex, is relative and names no file in the test's folder, so it must not
  // turn up among the received paths.
  std::string const argument = (socketPath + "|" + existing + "|zendri://projects/p1|missing.tex").toStdString();
  auto const alone = hxc::test::runChildRole("zdui-second-launch", argument);
  EXPECT_TRUE(alone.exited && alone.exitCode == 1); // no running instance: it would go on itself

  SingleInstance running(socketPath, "zendri");
  std::optional<SingleInstance::Request> received;
  ASSERT_EQ(running.listen([&](SingleInstance::Request const& request) { received = request; }), nullptr);
  // The child's exit code is in hand before waitFor starts turning the loop, so the second process
  // must be able to finish without waiting for the handler's result.
  auto const second = hxc::test::runChildRole("zdui-second-launch", argument);
  EXPECT_TRUE(second.exited && second.exitCode == 0);
  waitFor(received);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->paths, QStringList{existing});
  ASSERT_EQ(received->urls.size(), 1u);
  EXPECT_EQ(received->urls[0], QUrl("zendri://projects/p1"));
}

TEST_F(SingleInstanceTest, ALaunchWithNothingToOpenIsHandedOnButASilentConnectionIsNot) {
  SingleInstance running(socketPath, "zendri");
  // A vector and not an optional, so that a request made for the silent connection would be
  // counted as well.
  std::vector<SingleInstance::Request> received;
  ASSERT_EQ(running.listen([&](SingleInstance::Request const& request) { received.push_back(request); }), nullptr);
  {
    QLocalSocket probe; // connects and goes, as the check for a running instance does
    probe.connectToServer(socketPath);
    ASSERT_TRUE(probe.waitForConnected(2000));
    probe.disconnectFromServer();
  }
  // An empty argument list is still a message: the running instance learns of the launch and gets
  // a request with no paths and no links, unlike the probe, which sends nothing.
  ASSERT_TRUE(SingleInstance(socketPath, "zendri").forwardToRunningInstance({}));
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (received.empty() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(received.size(), 1u) << "the launch only, not the silent connection";
  EXPECT_TRUE(received[0].paths.isEmpty());
  EXPECT_TRUE(received[0].urls.empty());
}

TEST_F(SingleInstanceTest, AStaleSocketIsReplaced) {
  // Builds the leftover of an instance that died: bind creates the socket file, and close does not
  // remove it, so later connections are refused although the path exists.
  int const descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(descriptor, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  QByteArray const path = QFile::encodeName(socketPath);
  // The path is copied without its terminator; the zeroed structure supplies it. The path has to
  // be shorter than sun_path for that.
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(descriptor); // the file stays; nobody listens
  ASSERT_TRUE(QFileInfo::exists(socketPath));

  SingleInstance running(socketPath, "zendri");
  std::optional<SingleInstance::Request> received;
  // listen succeeds over the leftover file, and the forward below proves that the new socket
  // really receives.
  ASSERT_EQ(running.listen([&](SingleInstance::Request const& request) { received = request; }), nullptr);
  EXPECT_TRUE(SingleInstance(socketPath, "zendri").forwardToRunningInstance({existing}));
  waitFor(received);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->paths, QStringList{existing});
}

TEST_F(SingleInstanceTest, OnlyExistingAbsolutePathsAndOwnURLsAreActedOn) {
  // The scheme is given with a capital here while the messages write it in small letters or all
  // capitals, so the comparison must ignore case.
  SingleInstance instance(socketPath, "Zendri");
  struct Case {
    char const* name;
    // The form in which arguments travel: UTF-8 text with one argument per line. Parsing it
    // directly needs no socket and no event loop.
    QByteArray message;
    qsizetype paths;
    size_t urls;
  };
  QByteArray const file = existing.toUtf8();
  QByteArray many;
  // 300 valid lines, of which 256 are kept: the surplus is cut off and the message is not refused
  // as a whole.
  for (int i = 0; i < 300; ++i) {
    many += file + "\n";
  }
  Case const cases[] = {
      {"a file and a link", file + "\nzendri://open?x=1\n", 1, 1},
      {"the scheme in capitals", "ZENDRI://projects/x\n", 0, 1},
      {"missing and relative paths", "/no/such/file\npaper.tex\n../paper.tex\n", 0, 0},
      {"other schemes", "https://example.org\nfile:///etc/passwd\nmailto:a@b.org\n", 0, 0},
      {"a line that is not UTF-8", QByteArray("/tmp/\xff\xfe\n"), 0, 0},
      {"a line with a zero byte", QByteArray("zendri://a\0b\n", 13), 0, 0},
      {"at most 256 arguments", many, 256, 0},
      {"too long", QByteArray(SingleInstance::kMaximumMessageBytes + 1, 'a'), 0, 0},
      {"empty", "", 0, 0},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    auto const request = instance.parseMessage(c.message);
    EXPECT_EQ(request.paths.size(), c.paths);
    EXPECT_EQ(request.urls.size(), c.urls);
  }
}

// A listening socket in the abstract namespace (no file permissions in the way), accepting one
// connection from a child process that first takes another user's identity.
TEST(SingleInstancePeer, OnlyTheSameUsersPeerIsAccepted) {
  for (bool const otherUser : {false, true}) {
    SCOPED_TRACE(otherUser ? "another user" : "the same user");
    // Only root may change to another user. The pass for the same user has already run by then, so
    // the skip leaves out the second pass.
    if (otherUser && ::getuid() != 0) {
      GTEST_SKIP() << "taking another user's identity needs root";
    }
    int const listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The process number keeps test runs going on at the same time from binding the same name.
    std::string const name = "zdui-peer-test-" + std::to_string(::getpid());
    std::memcpy(address.sun_path + 1, name.data(), name.size()); // abstract: a leading zero byte
    // In the abstract namespace all bytes within the length belong to the name, so it must be
    // exact. With the two bytes before sun_path on Linux, a name of 19 characters gives 2 + 1 + 19
    // = 22; the full structure size would name a different socket.
    socklen_t const length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    // Listening before the fork lets the child connect at once, even before the parent reaches
    // accept.
    ASSERT_EQ(::listen(listener, 1), 0);
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group goes first, since after setuid the process no longer has the right to change it.
      // The child leaves by _exit, so it runs none of the test program's own cleanup, and a
      // distinct code tells which step failed.
      if (otherUser && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        ::_exit(2);
      }
      int const client = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (client < 0 || ::connect(client, reinterpret_cast<sockaddr const*>(&address), length) != 0) {
        ::_exit(3);
      }
      // The read blocks and keeps the peer alive during the check; it returns once the parent
      // closes its end.
      char byte = 0;
      (void)::read(client, &byte, 1); // until the parent has looked
      ::_exit(0);
    }
    int const accepted = ::accept(listener, nullptr, nullptr);
    // An expectation and not an assertion, so that a failure still goes on to close the
    // descriptors and collect the child.
    EXPECT_GE(accepted, 0);
    EXPECT_EQ(zdui::appkit::peerIsSameUser(accepted), !otherUser);
    ::close(accepted);
    ::close(listener);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit code 0 confirms that the child did change its identity and connect; without it the
    // result for another user would prove nothing.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // An invalid descriptor has no peer to ask about and counts as a different user.
  EXPECT_FALSE(zdui::appkit::peerIsSameUser(-1));
}

TEST_F(SingleInstanceTest, TheRuntimeFolderMustBePrivate) {
  // The environment belongs to the whole process, so the old value is put back at the end. A null
  // array means the variable was not set, which differs from set but empty, and the restoring code
  // tells the two apart.
  QByteArray const saved = qgetenv("XDG_RUNTIME_DIR");
  QString path;
  ::unsetenv("XDG_RUNTIME_DIR");
  // The conditions are met one after another: no variable, a variable naming a missing folder, a
  // folder that others can read with mode 0755, and finally the same folder with 0700, the only
  // one accepted.
  EXPECT_NE(SingleInstance::defaultSocketPath("zendri", path), nullptr);
  ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.filePath("missing")).constData(), 1);
  EXPECT_NE(SingleInstance::defaultSocketPath("zendri", path), nullptr);
  ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
  ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()).constData(), 1);
  EXPECT_NE(SingleInstance::defaultSocketPath("zendri", path), nullptr);
  ::chmod(QFile::encodeName(folder.path()).constData(), 0700);
  EXPECT_EQ(SingleInstance::defaultSocketPath("zendri", path), nullptr);
  // The path is written through the second parameter on success: the folder, then the given name
  // with ".socket" added.
  EXPECT_EQ(path, QDir(folder.path()).filePath("zendri.socket"));
  if (saved.isNull()) {
    ::unsetenv("XDG_RUNTIME_DIR");
  } else {
    ::setenv("XDG_RUNTIME_DIR", saved.constData(), 1);
  }
}

} // namespace
