// Tests of hxc::ZDTask: output capture, exit and signal reports, launch failures, detached
// children, cancelling and the child's starting state, against real /bin/sh children.
#include "common/platform/ZDTask.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "common/core/Streams.h"
#include "common/system/ProcessEnvironment.h"
#include "tests/common/core/PeerProcess.h"
#include "tests/common/system/QueueTestSupport.h"
#include "tests/common/system/TestHomeFolder.h"

namespace {

using hxc::String;
using hxc::testing::completesWithin;
using hxc::testing::waitUntil;
using Reason = hxc::ZDTask::TerminationReason;

std::shared_ptr<hxc::ZDTask> shell(std::string const& script, bool logStdError = false,
                                   std::vector<String> extra = {}) {
  std::vector<String> arguments{String("-c"), String(script), String("sh")};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return std::make_shared<hxc::ZDTask>(String("/bin/sh"), String(), logStdError, std::nullopt,
                                       std::move(arguments));
}

std::string readFile(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gone, or a zombie waiting for a parent that is not ours: either way it no longer runs.
bool processHasEnded(pid_t pid) {
  std::string const stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  std::size_t const close = stat.rfind(')');
  return stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
}

std::map<String, String> onlyVariable(char const* name, char const* value) {
  std::map<String, String> environment;
  environment[String(name)] = String(value);
  return environment;
}

class ZDTask : public ::testing::Test {
protected:
  hxc::test::TestHomeFolder home;
};

TEST_F(ZDTask, OutputReadsYetToRunBeforeExecute) {
  auto task = shell("exit 0");
  EXPECT_EQ(task->output(), "Yet to run");
  EXPECT_FALSE(task->runDetached());
  EXPECT_FALSE(task->isRunning());
  EXPECT_EQ(task->processIdentifier(), 0);
  EXPECT_EQ(task->terminationReasonString().length(), 0u);
  EXPECT_EQ(task->launchError(), nullptr);
}

TEST_F(ZDTask, ReportsTheExitStatusOrTheSignalThatEndedTheChild) {
  struct Case {
    char const* script;
    Reason reason;
    int32_t status;
    char const* reasonText;
  } const cases[] = {
      {"exit 0", Reason::Exit, 0, "NSTaskTerminationReasonExit"},
      {"exit 7", Reason::Exit, 7, "NSTaskTerminationReasonExit"},
      {"kill -KILL $$", Reason::UncaughtSignal, SIGKILL, "NSTaskTerminationReasonUncaughtSignal"},
      {"kill -TERM $$", Reason::UncaughtSignal, SIGTERM, "NSTaskTerminationReasonUncaughtSignal"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.script);
    auto task = shell(c.script);
    EXPECT_EQ(task->execute(), c.status);
    EXPECT_EQ(task->terminationReason(), c.reason);
    EXPECT_EQ(task->terminationStatus(), c.status);
    EXPECT_EQ(task->terminationReasonString(), c.reasonText);
    EXPECT_FALSE(task->isRunning());
    EXPECT_EQ(task->launchError(), nullptr);
  }
}

TEST_F(ZDTask, CapturesStandardErrorOnlyWhenAsked) {
  for (bool const logStdError : {true, false}) {
    auto task = shell("printf a; printf b >&2", logStdError);
    EXPECT_EQ(task->execute(), 0);
    EXPECT_EQ(task->output(), logStdError ? "ab" : "a");
  }
}

// Guards against a reader that waits for the child before draining the pipe: a child writing
// more than a pipe holds would then block forever.
TEST_F(ZDTask, CapturesMegabytesOfBothStreamsWithoutDeadlock) {
  constexpr std::size_t kEach = 1536 * 1024;
  auto task = shell("head -c " + std::to_string(kEach) + " /dev/zero | tr '\\0' a & head -c " +
                        std::to_string(kEach) + " /dev/zero | tr '\\0' b >&2; wait",
                    true);
  std::atomic<int32_t> status{-2};
  ASSERT_TRUE(completesWithin([task, &status] { status = task->execute(); }));
  EXPECT_EQ(status.load(), 0);
  String const output = task->output();
  EXPECT_EQ(output.length(), 2 * kEach);
  std::size_t as = 0;
  std::size_t bs = 0;
  output.iterateOverCodepoints(hxc::Range{0, output.length()}, [&](uint64_t, char32_t c) {
    as += c == U'a' ? 1 : 0;
    bs += c == U'b' ? 1 : 0;
    return true;
  });
  EXPECT_EQ(as, kEach);
  EXPECT_EQ(bs, kEach);
}

// Regression: the output was decoded as Mac OS Roman, so a file name that a Linux tool wrote
// in UTF-8 ("été.tex" in a log) came out as "√©t√©.tex" and named no file. UTF-8 is read as
// such, and a byte that is not UTF-8 as its Latin-1 character.
TEST_F(ZDTask, DecodesOutputAsUtf8AndOtherBytesAsLatin1) {
  struct Case {
    char const* printed; // printf's argument
    char const* text;    // the output, in UTF-8
  };
  for (Case const& c : {Case{"\\303\\251t\\303\\251.tex", "\xC3\xA9t\xC3\xA9.tex"},
                        Case{"th\\350se", "th\xC3\xA8se"},
                        Case{"\\303\\251 \\351 \\303", "\xC3\xA9 \xC3\xA9 \xC3\x83"}}) {
    auto task = shell(std::string("printf '") + c.printed + "'");
    ASSERT_EQ(task->execute(), 0);
    EXPECT_EQ(task->output().getStdString(), c.text) << c.printed;
  }
  // Every byte is a character: nothing is dropped and decoding never fails.
  std::string all;
  for (int byte = 0; byte < 256; ++byte) {
    all.push_back(static_cast<char>(byte));
  }
  std::ofstream(home.path("bytes"), std::ios::binary) << all;
  auto cat = std::make_shared<hxc::ZDTask>(String("/bin/cat"), String(), false, std::nullopt,
                                           std::vector<String>{String(home.path("bytes"))});
  ASSERT_EQ(cat->execute(), 0);
  EXPECT_EQ(cat->output().length(), 256u);
}

TEST_F(ZDTask, RunsInTheGivenFolderWithoutMovingTheParent) {
  char before[PATH_MAX] = {};
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  char resolved[PATH_MAX] = {};
  ASSERT_NE(::realpath(home.root().c_str(), resolved), nullptr);

  hxc::ZDTask inFolder(String("/bin/sh"), String(home.root()), false, std::nullopt,
                       {String("-c"), String("pwd -P")});
  ASSERT_EQ(inFolder.execute(), 0);
  EXPECT_EQ(inFolder.output().getStdString(), std::string(resolved) + "\n");

  hxc::ZDTask inherited(String("/bin/sh"), String(), false, std::nullopt, {String("-c"), String("pwd -P")});
  ASSERT_EQ(inherited.execute(), 0);
  char beforeResolved[PATH_MAX] = {};
  ASSERT_NE(::realpath(before, beforeResolved), nullptr);
  EXPECT_EQ(inherited.output().getStdString(), std::string(beforeResolved) + "\n");

  char after[PATH_MAX] = {};
  ASSERT_NE(::getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);
}

TEST_F(ZDTask, UsesTheGivenEnvironmentOrInheritsTheParents) {
  hxc::ZDTask given(String("/usr/bin/env"), String(), false, onlyVariable("ZDTASK_GIVEN", "x y=z"), {});
  ASSERT_EQ(given.execute(), 0);
  EXPECT_EQ(given.output(), "ZDTASK_GIVEN=x y=z\n");

  ::setenv("ZDTASK_INHERITED", "yes", 1);
  hxc::ZDTask inherited(String("/usr/bin/env"), String(), false, std::nullopt, {});
  ASSERT_EQ(inherited.execute(), 0);
  ::unsetenv("ZDTASK_INHERITED");
  EXPECT_NE(inherited.output().getStdString().find("\nZDTASK_INHERITED=yes\n"), std::string::npos);
  EXPECT_NE(inherited.output().getStdString().find("\nHOME=" + home.root() + "\n"), std::string::npos);
}

// Guards against a failed launch being reported as a run that exited with status 0.
TEST_F(ZDTask, LaunchFailureIsAnErrorNeverSuccess) {
  std::ofstream(home.path("plain")) << "#!/bin/sh\nexit 0\n";
  ::chmod(home.path("plain").c_str(), 0644);
  using Environment = std::optional<std::map<String, String>>;
  struct Case {
    char const* what;
    std::string path;
    std::string folder;
    Environment environment;
    std::vector<String> arguments;
  } const cases[] = {
      {"missing file", home.path("missing"), "", std::nullopt, {}},
      {"not executable", home.path("plain"), "", std::nullopt, {}},
      {"a folder", home.root(), "", std::nullopt, {}},
      {"empty path", "", "", std::nullopt, {}},
      {"missing folder", "/bin/true", home.path("no-such-folder"), std::nullopt, {}},
      {"NUL in an argument", "/bin/true", "", std::nullopt, {String(std::string("a\0b", 3))}},
      {"'=' in a name", "/bin/true", "", onlyVariable("A=B", "c"), {}},
      {"empty name", "/bin/true", "", onlyVariable("", "c"), {}},
  };
  for (Case const& c : cases) {
    for (bool const detached : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (detached ? " (detached)" : ""));
      hxc::ZDTask task(String(c.path), String(c.folder), false, c.environment, c.arguments);
      task.setRunDetached(detached);
      EXPECT_EQ(task.execute(), -1);
      ASSERT_NE(task.launchError(), nullptr);
      EXPECT_TRUE(task.launchError()->message.hasPrefix(String("ZDTask::execute: ")));
      EXPECT_EQ(task.output(), "Yet to run");
      EXPECT_FALSE(task.isRunning());
      EXPECT_EQ(task.terminationReasonString().length(), 0u);
    }
  }
}

TEST_F(ZDTask, SecondExecuteIsRefused) {
  auto task = shell("printf once");
  ASSERT_EQ(task->execute(), 0);
  EXPECT_EQ(task->execute(), -1);
  EXPECT_NE(task->launchError(), nullptr);
  EXPECT_EQ(task->output(), "once");
}

// Guards against detached children left as zombies: their status must still be collected.
TEST_F(ZDTask, DetachedChildIsReapedAndItsOutputNotCaptured) {
  auto task = shell("exit 3");
  task->setRunDetached(true);
  EXPECT_EQ(task->execute(), 0);
  EXPECT_EQ(task->output(), "No output in detached mode");
  pid_t const pid = task->processIdentifier();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(waitUntil([&] { return !task->isRunning(); }));
  EXPECT_EQ(task->terminationReason(), Reason::Exit);
  EXPECT_EQ(task->terminationStatus(), 3);
  // Nothing left to collect: a zombie would be reaped here instead.
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// Guards against cancel reaching only the direct child: a background job of a shell ignores
// SIGINT, so only SIGTERM to the whole group ends it.
TEST_F(ZDTask, CancelSignalsTheWholeProcessGroup) {
  std::string const pidFile = home.path("grandchild");
  auto task = shell("sleep 60 & echo $! > \"$1\"; wait", false, {String(pidFile)});
  std::atomic<bool> done{false};
  std::atomic<int32_t> status{-2};
  std::thread runner([task, &done, &status] {
    status = task->execute();
    done = true;
  });
  ASSERT_TRUE(waitUntil([&] { return readFile(pidFile).find('\n') != std::string::npos; }));
  pid_t const grandchild = static_cast<pid_t>(std::atol(readFile(pidFile).c_str()));
  task->cancel();
  bool const ended = waitUntil([&] { return done.load(); });
  if (!ended) {
    ::kill(-task->processIdentifier(), SIGKILL);
  }
  runner.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(task->terminationReason(), Reason::UncaughtSignal);
  EXPECT_EQ(status.load(), task->terminationStatus());
  EXPECT_TRUE(waitUntil([&] { return processHasEnded(grandchild); }));
  task->cancel(); // after the end: does nothing
}

// Guards against execute waiting for the pipe's end when a grandchild keeps it open.
TEST_F(ZDTask, GrandchildHoldingThePipeDoesNotHoldExecuteUp) {
  auto task = shell("sleep 30 & echo done");
  std::atomic<int32_t> status{-2};
  bool const returned = completesWithin([task, &status] { status = task->execute(); });
  ::kill(-task->processIdentifier(), SIGTERM); // the sleep is still in the child's group
  ASSERT_TRUE(returned);
  EXPECT_EQ(status.load(), 0);
  EXPECT_EQ(task->output(), "done\n");
}

// Guards against children inheriting an ignored SIGPIPE (or a blocked mask) from the parent,
// which would change how pipelines inside them end.
TEST_F(ZDTask, ChildStartsWithDefaultSignalDispositions) {
  hxc::ignoreSigPipeThisThread();
  hxc::ZDTask task(String("/bin/cat"), String(), false, std::nullopt, {String("/proc/self/status")});
  ASSERT_EQ(task.execute(), 0);
  std::string const status = task.output().getStdString();
  auto mask = [&](std::string const& field) {
    std::size_t const at = status.find("\n" + field + ":");
    EXPECT_NE(at, std::string::npos) << field;
    return at == std::string::npos ? ~0ull : std::strtoull(status.c_str() + at + field.size() + 2, nullptr, 16);
  };
  EXPECT_EQ(mask("SigIgn") & (1ull << (SIGPIPE - 1)), 0u);
  EXPECT_EQ(mask("SigBlk"), 0u);
}

// Runs the task on a thread of its own; the pid file tells when the script is under way.
struct ZDTaskRun {
  std::shared_ptr<hxc::ZDTask> task;
  std::atomic<bool> done{false};
  std::atomic<int32_t> status{-2};
  std::thread runner;

  explicit ZDTaskRun(std::shared_ptr<hxc::ZDTask> t) : task(std::move(t)) {
    runner = std::thread([this] {
      status = task->execute();
      done = true;
    });
  }
  ~ZDTaskRun() {
    if (!done.load() && task->processIdentifier() > 0) {
      ::kill(-task->processIdentifier(), SIGKILL);
    }
    runner.join();
  }
};

std::vector<pid_t> pidsInFile(std::string const& text) {
  std::vector<pid_t> pids;
  std::istringstream in(text);
  long pid = 0;
  while (in >> pid) {
    pids.push_back(static_cast<pid_t>(pid));
  }
  return pids;
}

// Guards against cancel relying on SIGTERM alone: a child (and a grandchild) that ignore it
// are killed once the grace period is over, and nothing of the group is left.
TEST_F(ZDTask, CancelKillsWhatIgnoresSigtermAfterTheGrace) {
  std::string const pidFile = home.path("pids");
  auto task = shell("trap '' INT TERM; (trap '' INT TERM; sleep 60) & echo $$ $! > \"$1.tmp\"; "
                    "mv \"$1.tmp\" \"$1\"; while :; do sleep 1; done",
                    false, {String(pidFile)});
  task->setTerminationGrace(0.2);
  ZDTaskRun run(task);
  ASSERT_TRUE(waitUntil([&] { return pidsInFile(readFile(pidFile)).size() == 2; }));
  task->cancel();
  ASSERT_TRUE(waitUntil([&] { return run.done.load(); }));
  EXPECT_EQ(task->terminationReason(), Reason::UncaughtSignal);
  EXPECT_EQ(task->terminationStatus(), SIGKILL);
  for (pid_t const pid : pidsInFile(readFile(pidFile))) {
    EXPECT_TRUE(waitUntil([&] { return processHasEnded(pid); })) << pid;
  }
}

// Guards against a grandchild that ignores SIGTERM outliving a child that obeyed it.
TEST_F(ZDTask, CancelLeavesNoGrandchildBehindWhenTheChildEndsFirst) {
  std::string const pidFile = home.path("grandchild");
  auto task = shell("(trap '' INT TERM; exec sleep 60) & echo $! > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"; wait",
                    false, {String(pidFile)});
  task->setTerminationGrace(30); // the end of the child, not the grace, must clear the group
  ZDTaskRun run(task);
  ASSERT_TRUE(waitUntil([&] { return pidsInFile(readFile(pidFile)).size() == 1; }));
  task->cancel();
  ASSERT_TRUE(waitUntil([&] { return run.done.load(); }));
  EXPECT_TRUE(waitUntil([&] { return processHasEnded(pidsInFile(readFile(pidFile)).front()); }));
}

TEST_F(ZDTask, CancelBeforeLaunchStopsTheLaunch) {
  std::string const marker = home.path("ran");
  auto task = shell("touch \"$1\"", false, {String(marker)});
  task->cancel();
  EXPECT_EQ(task->execute(), -1);
  EXPECT_TRUE(task->wasCancelledBeforeLaunch());
  ASSERT_NE(task->launchError(), nullptr);
  EXPECT_NE(task->launchError()->message.getStdString().find("cancelled"), std::string::npos);
  EXPECT_EQ(task->output(), "Yet to run");
  EXPECT_EQ(task->processIdentifier(), 0);
  EXPECT_FALSE(readFile(marker).size() > 0 || ::access(marker.c_str(), F_OK) == 0);
}

// The cap keeps the end of the output, where a failing tool writes why it failed.
TEST_F(ZDTask, OutputLimitKeepsTheLastBytes) {
  struct Case {
    std::size_t produced;
    std::size_t limit;
  };
  for (Case const c : {Case{3 * 1024 * 1024 + 17, 1024 * 1024}, Case{100, 1024 * 1024}, Case{5000, 0}}) {
    // Numbered lines of 8 bytes ("%07d\n"), so that the kept tail can be checked exactly.
    std::size_t const lines = c.produced / 8;
    auto task = shell("seq -f '%07.0f' 0 " + std::to_string(lines - 1) + "; printf end");
    task->setOutputLimit(c.limit);
    std::atomic<int32_t> status{-2};
    ASSERT_TRUE(completesWithin([task, &status] { status = task->execute(); }, std::chrono::seconds(60)));
    EXPECT_EQ(status.load(), 0);
    std::size_t const total = lines * 8 + 3;
    std::size_t const kept = c.limit == 0 ? total : std::min(total, c.limit);
    std::string const output = task->output().getStdString();
    EXPECT_EQ(output.size(), kept);
    EXPECT_EQ(task->droppedOutputBytes(), total - kept);
    EXPECT_EQ(output.substr(output.size() - 3), "end");
    if (lines > 0) {
      char last[16];
      std::snprintf(last, sizeof last, "%07zu\nend", lines - 1);
      EXPECT_EQ(output.substr(output.size() - 11), last);
    }
  }
}

// With a head, the first lines stay too (a long run's first error is near its start), and one
// line says where and how much was left out; head and tail are whole lines.
TEST_F(ZDTask, OutputLimitWithAHeadKeepsBothEndsAndMarksTheGap) {
  struct Case {
    char const* name;
    std::string script;
    std::size_t limit;
    std::size_t head;
    std::string expected; // empty: checked by the line rules below
  };
  std::string const lines = "seq -f '%07.0f' 0 199999; printf end"; // 1,600,003 bytes
  std::vector<Case> const cases{
      {"fits", "printf 'a\\nb\\nc'", 4, 2, "a\nb\nc"},
      {"just over", "printf '1\\n2\\n3\\n4\\n5\\n'", 4, 4, "1\n2\n[2 bytes of output left out here]\n4\n5\n"},
      {"no line ends", "printf abcdefghij", 3, 4, "abcd\n[3 bytes of output left out here]\nhij"},
      {"long", lines, 64 * 1024, 64 * 1024, ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    auto task = shell(c.script);
    task->setOutputLimit(c.limit, c.head);
    std::atomic<int32_t> status{-2};
    ASSERT_TRUE(completesWithin([task, &status] { status = task->execute(); }, std::chrono::seconds(60)));
    EXPECT_EQ(status.load(), 0);
    std::string const output = task->output().getStdString();
    if (!c.expected.empty()) {
      EXPECT_EQ(output, c.expected);
      continue;
    }
    // The head: lines 0 on, the tail: up to "end", whole lines either side of the marker.
    std::size_t const marker = output.find("\n[");
    ASSERT_NE(marker, std::string::npos);
    std::size_t const markerEnd = output.find("]\n", marker);
    ASSERT_NE(markerEnd, std::string::npos);
    std::string const head = output.substr(0, marker + 1);
    std::string const tail = output.substr(markerEnd + 2);
    EXPECT_EQ(head.substr(0, 8), "0000000\n");
    EXPECT_LE(head.size(), c.head);
    EXPECT_EQ(head.size() % 8, 0u);
    EXPECT_LE(tail.size(), c.limit);
    EXPECT_EQ(tail.size() % 8, 3u);
    EXPECT_EQ(tail.substr(tail.size() - 11), "0199999\nend");
    uint64_t const dropped = 1600003 - head.size() - tail.size();
    EXPECT_EQ(task->droppedOutputBytes(), dropped);
    EXPECT_EQ(output.substr(marker + 1, markerEnd + 2 - marker - 1),
              "[" + std::to_string(dropped) + " bytes of output left out here]\n");
    // What was left out starts and ends on line boundaries: the next number after the head is
    // the one the tail's first line would have had before it.
    int const lastOfHead = std::stoi(head.substr(head.size() - 8, 7));
    int const firstOfTail = std::stoi(tail.substr(0, 7));
    EXPECT_EQ(static_cast<uint64_t>(firstOfTail - lastOfHead - 1) * 8, dropped);
  }
}

} // namespace
