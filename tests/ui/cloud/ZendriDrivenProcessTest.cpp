// Tests of the end-to-end harness itself: loopback services that a test has frozen (SIGSTOP)
// outlive the end of the shell that started the test run, the services end in order when their
// terminal goes, and an application a test started ends when the test process is killed.
//
// Fault guarded: started in the test process's own process group, frozen services were ended by
// the kernel (SIGHUP) whenever that group lost its last parent outside it in the session while
// they were stopped (the shell of a job-control session ending while the run it had started in
// the background went on): the hang test then found every port of the services refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <iostream>
#include <string>

#include "tests/common/system/ChildProcessRole.h"
#include "tests/ui/cloud/ZendriDrivenProcess.h"

extern char** environ;

namespace {

constexpr char kOutlived[] = "the frozen services outlived the shell";

// Waits, up to the bound, until the child (the caller's own) is stopped as a whole; the stop
// stays to be reported to whoever waits for it.
bool waitUntilStopped(pid_t child, std::chrono::seconds bound) {
  auto const deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(child), &info, WSTOPPED | WNOHANG | WNOWAIT | __WALL) != 0) {
      return false;
    }
    if (info.si_pid == child) return info.si_code == CLD_STOPPED;
    ::usleep(10000);
  }
  return false;
}

// In a child started by a shell that is the only parent its process group has outside it: starts
// the services, freezes them, ends the shell, and once the shell has gone, thaws them and says
// whether they still answer.
int frozenServicesRole(std::string const&) {
  pid_t const shell = ::getppid();
  int const shellGone = static_cast<int>(::syscall(SYS_pidfd_open, shell, 0));
  QTemporaryDir folder;
  zdtest::LoopbackServicesProcess services({folder.filePath("a")});
  if (shellGone < 0 || !folder.isValid() || !services.ready()) {
    std::cout << "the services did not start\n" << services.output().toStdString() << std::flush;
    return 1;
  }
  auto const pid = static_cast<pid_t>(services.processId());
  if (!services.signal(SIGSTOP) || !waitUntilStopped(pid, std::chrono::seconds(30))) {
    std::cout << "the services could not be frozen\n" << std::flush;
    return 1;
  }
  ::kill(shell, SIGTERM);
  pollfd gone{shellGone, POLLIN, 0};
  if (::poll(&gone, 1, 30000) != 1) {
    std::cout << "the shell did not end\n" << std::flush;
    return 1;
  }
  ::close(shellGone);
  (void)::kill(pid, SIGCONT);
  bool const answered = services.command("offline 1") && services.command("online 1");
  std::cout << (answered ? std::string(kOutlived) + "\n" : services.report().toStdString()) << std::flush;
  return 0;
}
HXC_TEST_CHILD_ROLE_REGISTER("zdui-frozen-services", frozenServicesRole);

TEST(LoopbackServicesProcess, FrozenServicesOutliveTheShellThatStartedTheRun) {
  // The shell runs in a process group of its own, as a job-control shell runs each job, with this
  // binary (in the role above) in the background; what either writes comes back through the pipe.
  int output[2];
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::string const program = QCoreApplication::applicationFilePath().toStdString();
  auto const* const current = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string const filter = std::string("--gtest_filter=") + current->test_suite_name() + "." + current->name();
  char const* const script = "unset GTEST_SHARD_INDEX GTEST_TOTAL_SHARDS HXC_TEST_CHILD_ARGUMENT; "
                             "HXC_TEST_CHILD_ROLE=zdui-frozen-services \"$0\" \"$1\" & wait";
  char const* const arguments[] = {"sh", "-c", script, program.c_str(), filter.c_str(), nullptr};
  pid_t shell = -1;
  int const spawned =
      ::posix_spawn(&shell, "/bin/sh", &actions, &attributes, const_cast<char* const*>(arguments), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(output[1]);
  ASSERT_EQ(spawned, 0);

  // Everything the shell and the role write, until both have closed the pipe.
  std::string text;
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    pollfd readable{output[0], POLLIN, 0};
    if (::poll(&readable, 1, 200) <= 0) continue;
    char buffer[4096];
    ssize_t const count = ::read(output[0], buffer, sizeof buffer);
    if (count > 0) {
      text.append(buffer, static_cast<size_t>(count));
    } else {
      ended = count == 0;
    }
  }
  ::close(output[0]);
  if (!ended) (void)::kill(-shell, SIGKILL); // the role hung: its group goes
  int status = 0;
  while (::waitpid(shell, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(ended) << "no end in 120 s:\n" << text;
  EXPECT_NE(text.find(kOutlived), std::string::npos) << text;
}

// The services' terminal closed (SIGHUP) ends them as SIGTERM does: in order, their scratch
// folder removed, never killed outright.
TEST(LoopbackServicesProcess, AHangUpEndsTheServicesInOrder) {
  QTemporaryDir folder;
  zdtest::LoopbackServicesProcess services({folder.filePath("a")});
  ASSERT_TRUE(services.ready()) << services.output().toStdString();
  ASSERT_TRUE(services.signal(SIGHUP));
  EXPECT_TRUE(services.endsInOrderWithin(30000)) << services.report().toStdString();
  EXPECT_TRUE(services.output().contains("ending on signal 1 ")) << services.output().toStdString();
}

// Starts the application with a private home in the folder given, writes its process id into
// the folder once it answers, and waits to be killed.
int startedZendriRole(std::string const& folder) {
  QString const base = QString::fromStdString(folder);
  zdtest::ZendriDrivenProcess zendri({base + "/home", {}, true, {}});
  if (!zendri.started() || !zendri.command({"windows"}).ok) {
    return 1;
  }
  QFile pid(base + "/zendri.pid");
  if (!pid.open(QIODevice::WriteOnly)) {
    return 1;
  }
  pid.write(QByteArray::number(zendri.processId()));
  pid.close();
  for (;;) ::pause();
}
HXC_TEST_CHILD_ROLE_REGISTER("zdui-started-zendri", startedZendriRole);

// A test killed outright (SIGKILL: a ctest time-out) left its `zendri` running, holding a core
// and its home; it now ends with the test.
TEST(ZendriDrivenProcess, AnApplicationEndsWhenTheTestThatStartedItIsKilled) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  pid_t const child = hxc::test::spawnChildRole("zdui-started-zendri", folder.path().toStdString());
  ASSERT_GT(child, 0);
  QString const pidPath = folder.filePath("zendri.pid");
  int zendri = -1;
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (zendri < 0 && std::chrono::steady_clock::now() < deadline) {
    QFile pid(pidPath);
    if (pid.open(QIODevice::ReadOnly)) {
      bool ok = false;
      int const value = pid.readAll().toInt(&ok);
      if (ok && value > 0) zendri = value;
    }
    if (zendri < 0) {
      int status = 0;
      if (::waitpid(child, &status, WNOHANG) == child) break; // the role gave up
      ::usleep(50000);
    }
  }
  ASSERT_GT(zendri, 0) << "the application did not start and answer";
  int const gone = static_cast<int>(::syscall(SYS_pidfd_open, zendri, 0));
  ASSERT_GE(gone, 0);
  ::kill(child, SIGKILL);
  (void)hxc::test::waitForChild(child);
  pollfd ended{gone, POLLIN, 0};
  bool const endedInTime = ::poll(&ended, 1, 60000) == 1;
  if (!endedInTime) (void)::kill(zendri, SIGKILL);
  ::close(gone);
  EXPECT_TRUE(endedInTime) << "the application outlived the test that started it";
}

} // namespace
