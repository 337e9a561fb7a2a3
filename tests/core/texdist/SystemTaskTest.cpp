// Tests of zd::SystemTask over /bin/sh children: statuses, failed starts, bytes, the output
// cap, a replaced environment, cancelling (also before the launch and of a child that ignores
// SIGTERM) and the time-out.
#include "core/texdist/SystemTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "tests/common/TestSupport.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/texdist/TexdistTestSupport.h"

namespace {

using hxc::String;
using zd::SystemTask;

void systemTaskShell(SystemTask& task, std::string const& script, std::vector<String> extra = {}) {
  task.safeInit();
  task.executablePath = String("/bin/sh");
  task.arguments = {String("-c"), String(script), String("sh")};
  task.arguments.insert(task.arguments.end(), extra.begin(), extra.end());
}

// Runs execute on a thread of its own, so that the test can cancel it.
struct SystemTaskRun {
  SystemTask& task;
  std::atomic<bool> done{false};
  std::thread runner;
  explicit SystemTaskRun(SystemTask& t) : task(t) {
    runner = std::thread([this] {
      (void)task.execute();
      done = true;
    });
  }
  ~SystemTaskRun() {
    if (!done.load()) {
      task.cancel();
    }
    runner.join();
  }
};

TEST(SystemTask, ReportsExitStatusesUnchanged) {
  for (int const status : {0, 1, 2, 255}) {
    SystemTask task;
    systemTaskShell(task, "echo out; exit " + std::to_string(status));
    EXPECT_EQ(task.execute(), nullptr);
    EXPECT_EQ(task.exitStatus, status);
    EXPECT_EQ(task.output, "out\n");
    EXPECT_FALSE(task.wasCancelled());
  }
}

// Guards against a program that cannot start passing for a run (the platform's "Yet to run"
// text and an undefined status): the runner says which path failed and why.
TEST(SystemTask, AProgramThatCannotStartIsAnErrorWithItsPath) {
  zd::test::ScratchFolder folder;
  zd::test::writeFile(folder.path("not-executable"), "#!/bin/sh\n");
  for (std::string const& path : {folder.path("missing-tool"), folder.path("not-executable")}) {
    SystemTask task;
    task.safeInit();
    task.executablePath = String(path);
    hxc::test::CerrCapture capture;
    auto const error = task.execute();
    ASSERT_NE(error, nullptr) << path;
    // The error log names the program and why it did not start.
    std::string const logged = capture.text();
    EXPECT_NE(logged.find("[ZDTask execute] " + path + " -- crashed: " + error->message.getStdString()),
              std::string::npos)
        << logged;
    EXPECT_NE(error->message.getStdString().find(path), std::string::npos) << error->message;
    EXPECT_EQ(task.exitStatus, -1);
    EXPECT_EQ(task.output.length(), 0u);
    EXPECT_EQ(task.launchError(), error);
  }
}

TEST(SystemTask, EveryByteFrom0x80To0xFFReachesTheOutput) {
  std::string script = "printf '";
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    char octal[8];
    std::snprintf(octal, sizeof octal, "\\%03o", byte);
    script += octal;
  }
  script += "'";
  SystemTask task;
  systemTaskShell(task, script);
  ASSERT_EQ(task.execute(), nullptr);
  ASSERT_EQ(task.output.length(), 128u);
  // No byte alone is UTF-8: each reads as its Latin-1 character.
  EXPECT_EQ(task.output.at(0), U'\u0080');
  EXPECT_EQ(task.output.at(0x25), U'\u00A5');
  EXPECT_EQ(task.output.at(127), U'\u00FF');
}

TEST(SystemTask, TheEnvironmentReplacesTheChildsWholeEnvironment) {
  SystemTask task;
  systemTaskShell(task, "env | LC_ALL=C sort");
  task.environment = {{String("ONLY"), String("one value")}, {String("OTHER"), String("\xC3\xA9")}};
  ASSERT_EQ(task.execute(), nullptr);
  // dash adds PWD of its own; nothing of the parent's environment comes through.
  std::string const output = task.output.getStdString();
  EXPECT_NE(output.find("ONLY=one value\n"), std::string::npos);
  EXPECT_EQ(output.find("HOME="), std::string::npos);
  EXPECT_EQ(output.find("PATH=/"), std::string::npos);
}

// A TeX run that says far more than is kept: its first error (near the start) and its end both
// stay, with a line between them saying how much was left out.
TEST(SystemTask, OutputKeepsItsFirstAndLastMebibyteAndSaysWhatWasLeftOut) {
  SystemTask task;
  systemTaskShell(task, "printf '(./main.tex\\n! Undefined control sequence.\\n'; "
                        "yes 'a line the run wrote' | head -n 150000; printf 'Output written END'");
  ASSERT_EQ(task.execute(), nullptr);
  std::string const output = task.output.getStdString();
  EXPECT_EQ(output.rfind("(./main.tex\n! Undefined control sequence.\n", 0), 0u);
  EXPECT_EQ(output.substr(output.size() - 18), "Output written END");
  EXPECT_NE(output.find(" bytes of output left out here]\n"), std::string::npos);
  EXPECT_LE(output.size(), SystemTask::kOutputHeadBytes + SystemTask::kOutputLimitBytes + 64);
  EXPECT_GE(output.size(), SystemTask::kOutputLimitBytes);
}

// Guards against cancel reaching only the shell: its sleeping grandchild must end too.
TEST(SystemTask, CancellingLeavesNoProcessBehind) {
  zd::test::ScratchFolder folder;
  std::string const pids = folder.path("pids");
  SystemTask task;
  systemTaskShell(task, "sleep 60 & echo $$ $! > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"; wait", {String(pids)});
  {
    SystemTaskRun run(task);
    ASSERT_TRUE(zd::test::texdistWaitUntil([&] { return zd::test::texdistPidsIn(zd::test::texdistFileText(pids)).size() == 2; }));
    task.cancel();
    ASSERT_TRUE(zd::test::texdistWaitUntil([&] { return run.done.load(); }));
  }
  EXPECT_TRUE(task.wasCancelled());
  EXPECT_NE(task.exitStatus, 0);
  for (pid_t const pid : zd::test::texdistPidsIn(zd::test::texdistFileText(pids))) {
    EXPECT_TRUE(zd::test::texdistWaitUntil([&] { return zd::test::texdistProcessHasEnded(pid); })) << pid;
  }
}

TEST(SystemTask, AChildThatIgnoresSigtermIsKilledAfterTheGrace) {
  zd::test::ScratchFolder folder;
  std::string const pids = folder.path("pids");
  SystemTask task;
  systemTaskShell(task, "trap '' INT TERM; echo $$ > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"; while :; do sleep 1; done",
                  {String(pids)});
  task.terminationGrace = 0.2;
  {
    SystemTaskRun run(task);
    ASSERT_TRUE(zd::test::texdistWaitUntil([&] { return zd::test::texdistPidsIn(zd::test::texdistFileText(pids)).size() == 1; }));
    task.cancel();
    ASSERT_TRUE(zd::test::texdistWaitUntil([&] { return run.done.load(); }));
  }
  EXPECT_EQ(task.exitStatus, SIGKILL);
  EXPECT_TRUE(zd::test::texdistProcessHasEnded(zd::test::texdistPidsIn(zd::test::texdistFileText(pids)).front()));
}

TEST(SystemTask, ACancelBeforeTheLaunchStartsNothing) {
  zd::test::ScratchFolder folder;
  std::string const marker = folder.path("ran");
  SystemTask task;
  systemTaskShell(task, "touch \"$1\"", {String(marker)});
  task.cancel(); // before any run: the step was cancelled while waiting for its turn
  auto const error = task.execute();
  ASSERT_NE(error, nullptr);
  EXPECT_NE(error->message.getStdString().find("cancelled"), std::string::npos);
  EXPECT_TRUE(task.wasCancelled());
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(SystemTask, TheTimeOutCancelsAHangingChild) {
  SystemTask task;
  systemTaskShell(task, "exec sleep 60");
  task.timeout = 0.3;
  auto const started = std::chrono::steady_clock::now();
  EXPECT_EQ(task.execute(), nullptr);
  EXPECT_TRUE(task.timedOut());
  EXPECT_TRUE(task.exitStatus == SIGINT || task.exitStatus == SIGTERM) << task.exitStatus;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(SystemTask, AnEmptyWorkingFolderKeepsTheApplicationsAndADetachedRunReturnsAtOnce) {
  SystemTask task;
  systemTaskShell(task, "pwd");
  ASSERT_EQ(task.execute(), nullptr);
  EXPECT_EQ(task.output.getStdString(), std::filesystem::current_path().string() + "\n");

  SystemTask detached;
  systemTaskShell(detached, "exit 3");
  detached.runDetached = true;
  ASSERT_EQ(detached.execute(), nullptr);
  EXPECT_EQ(detached.exitStatus, 0);
  EXPECT_EQ(detached.output, "No output in detached mode");
}

} // namespace
