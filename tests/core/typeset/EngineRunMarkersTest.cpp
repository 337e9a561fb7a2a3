// The engine-run markers between processes: a process killed (SIGKILL) while a run of a project
// was marked leaves that project a crash record for the next one; a run that ended, an orderly
// end and a process that is still alive leave none; a record stays until it is forgotten and
// names only its own project. The processes are this test binary in child roles.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/typeset/EngineRunMarkers.h"
#include "tests/common/system/ChildProcessRole.h"
#include "tests/common/system/TestHomeFolder.h"

namespace zd {
namespace {

// "<folder>\n<project>\n<how it ends>": marks one run of the project, then ends as asked:
// "killed" waits (for the parent's SIGKILL) with the run marked, "in-order" ends in order with
// the run still marked, "run-ended" lets the run's marker go and exits.
int markOneRun(std::string const& argument) {
  auto const first = argument.find('\n');
  auto const second = argument.find('\n', first + 1);
  std::string const how = argument.substr(second + 1);
  auto markers = std::make_shared<EngineRunMarkers>();
  if (markers->setFolder(hxc::String(argument.substr(0, first)))) {
    return 3;
  }
  auto run = markers->beginRun(hxc::String(argument.substr(first + 1, second - first - 1)));
  if (!run) {
    return 4;
  }
  if (how == "in-order") {
    markers->endInOrder();
  } else if (how == "run-ended") {
    run.reset();
  } else {
    for (;;) {
      pause();
    }
  }
  _exit(0); // no destructor of ours runs: only what the process did on its way counts
}
HXC_TEST_CHILD_ROLE_REGISTER("engine-run-marker", markOneRun);

class EngineRunMarkersAcrossProcesses : public ::testing::Test {
protected:
  std::string folder() const { return home.path("EngineRuns"); }

  // Whether some process folder holds a marked run now.
  bool aRunIsMarked() const {
    std::error_code error;
    for (auto const& process : std::filesystem::directory_iterator(folder(), error)) {
      for (auto const& entry : std::filesystem::directory_iterator(process.path(), error)) {
        if (entry.path().filename().string().rfind("run-", 0) == 0) {
          return true;
        }
      }
    }
    return false;
  }

  // A child that marks a run of the project and ends as told; killed ones are killed once the
  // run is marked.
  void childRun(std::string const& project, std::string const& how) {
    pid_t const child = hxc::test::spawnChildRole("engine-run-marker", folder() + "\n" + project + "\n" + how);
    ASSERT_GT(child, 0);
    if (how == "killed") {
      auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!aRunIsMarked() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_TRUE(aRunIsMarked()) << "the child never marked its run";
      ::kill(child, SIGKILL);
    }
    auto const outcome = hxc::test::waitForChild(child);
    EXPECT_TRUE(how == "killed" ? outcome.signal == SIGKILL : outcome.exited && outcome.exitCode == 0);
  }

  // What a new launch finds.
  std::shared_ptr<EngineRunMarkers> launch() const {
    auto markers = std::make_shared<EngineRunMarkers>();
    EXPECT_EQ(markers->setFolder(hxc::String(folder())), nullptr);
    return markers;
  }

  hxc::test::TestHomeFolder home;
};

TEST_F(EngineRunMarkersAcrossProcesses, OnlyAProcessThatDiedDuringARunLeavesACrashRecord) {
  struct Case {
    char const* how;
    bool crash;
  };
  for (Case const& c : {Case{"run-ended", false}, Case{"in-order", false}, Case{"killed", true}}) {
    SCOPED_TRACE(c.how);
    std::string const project = std::string("/projects/") + c.how + "/main.tex";
    childRun(project, c.how);
    auto const next = launch();
    EXPECT_EQ(next->crashedDuringRun(hxc::String(project)), c.crash);
    EXPECT_FALSE(next->crashedDuringRun("/projects/other/main.tex"));
    next->endInOrder();
  }
  // Nothing of the gone processes is left but the records.
  EXPECT_FALSE(aRunIsMarked());
}

TEST_F(EngineRunMarkersAcrossProcesses, ARecordOutlivesLaunchesUntilItIsForgotten) {
  std::string const project = "/projects/paper/main.tex";
  childRun(project, "killed");
  for (int i = 0; i < 2; ++i) {
    auto const next = launch();
    EXPECT_TRUE(next->crashedDuringRun(hxc::String(project))) << "launch " << i;
    next->endInOrder();
  }
  auto const last = launch();
  last->forgetCrash(hxc::String(project));
  EXPECT_FALSE(last->crashedDuringRun(hxc::String(project)));
  EXPECT_FALSE(launch()->crashedDuringRun(hxc::String(project)));
}

TEST_F(EngineRunMarkersAcrossProcesses, ALiveProcessesRunsAreNotCrashesAndRunsAtOnceHaveTheirOwnMarkers) {
  // Another instance of the program, typesetting now: its runs are its own.
  auto const running = launch();
  auto one = running->beginRun("/projects/a/main.tex");
  auto two = running->beginRun("/projects/a/main.tex");
  auto three = running->beginRun("/projects/b/main.tex");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  ASSERT_NE(three, nullptr);
  auto const other = launch();
  EXPECT_FALSE(other->crashedDuringRun("/projects/a/main.tex"));
  EXPECT_FALSE(other->crashedDuringRun("/projects/b/main.tex"));
  // The first run's end does not take the second's marker with it.
  one.reset();
  three.reset();
  EXPECT_TRUE(aRunIsMarked());
  two.reset();
  EXPECT_FALSE(aRunIsMarked());
  running->endInOrder();
  other->endInOrder();
  EXPECT_EQ(running->beginRun("/projects/a/main.tex"), nullptr) << "a run is marked after the orderly end";
}

} // namespace
} // namespace zd
