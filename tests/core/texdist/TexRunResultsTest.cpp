// What a confined shell writes in an overlaid project, and what of it comes back: runs through
// bubblewrap with the command line TexSandbox makes, the overlay's upper folder on the
// project's file system (renamed into place) or on another (copied, then renamed), then
// TexRunResults over it for the job "main". New files, folders and links inside the project
// come back; the job's files and those the route brought back before are replaced or deleted;
// the user's other files, hidden entries, links out and pipes are not, each listed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/texdist/SystemTask.h"
#include "core/texdist/TexRunResults.h"
#include "core/texdist/TexSandbox.h"
#include "tests/core/CoreTestSupport.h"

namespace zd::test {
namespace {

namespace fs = std::filesystem;

// The overlay's place: beside the project, or on another file system (/dev/shm).
class TexRunResultsTest : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    if (!TexSandbox::overlayUnavailableReason().empty()) {
      GTEST_SKIP() << TexSandbox::overlayUnavailableReason();
    }
    project = folder.path("project");
    if (GetParam()) {
      std::string pattern = "/dev/shm/zd-test-overlays-XXXXXX";
      struct stat shm {};
      struct stat here {};
      if (::stat("/dev/shm", &shm) != 0 || ::stat(folder.root().c_str(), &here) != 0 || shm.st_dev == here.st_dev ||
          ::mkdtemp(pattern.data()) == nullptr) {
        GTEST_SKIP() << "no other file system in /dev/shm";
      }
      place = pattern;
    } else {
      place = folder.path("runs");
    }
    writeFile(project + "/main.tex", "main\n");
    writeFile(project + "/chapter.tex", "chapter\n");
    writeFile(project + "/main.aux", "old aux\n");
    writeFile(project + "/main.log", "old log\n");
    writeFile(project + "/keep.txt", "keep\n");
    writeFile(project + "/figs/a.txt", "a\n");
    writeFile(project + "/.env", "CANARY ENV\n");
  }

  void TearDown() override {
    std::error_code ignored;
    if (!project.empty()) {
      fs::remove(TexRunResults::recordPath(project), ignored);
    }
    if (GetParam() && !place.empty()) {
      fs::remove_all(place, ignored);
    }
  }

  // Runs the script confined in the overlaid project, then brings its results back.
  TexRunResults::Outcome run(std::string const& script) {
    TexSandboxPlan plan;
    plan.projectFolder = project;
    plan.writableFolders = {project};
    plan.workingFolder = project;
    plan.overlaysProject = true;
    plan.overlayPlaces = {place};
    std::string problem;
    auto confined = TexSandbox::prepare(plan, "/bin/sh", {"-c", script}, {}, false, &problem);
    EXPECT_NE(confined, nullptr) << problem;
    if (!confined) {
      return {};
    }
    EXPECT_FALSE(confined->overlayUpper.empty());
    EXPECT_TRUE(confined->overlayUpper.starts_with(place + "/"));
    std::string const auxBefore = readFile(project + "/main.aux");
    SystemTask task;
    task.safeInit();
    task.executablePath = hxc::String(confined->program);
    for (std::string const& argument : confined->arguments) {
      task.arguments.emplace_back(argument);
    }
    task.environment = confined->environment;
    task.logStandardError = true;
    task.timeout = 60;
    EXPECT_EQ(task.execute(), nullptr);
    EXPECT_EQ(task.exitStatus, 0) << task.output.getStdString();
    // Nothing reached the project during the run.
    EXPECT_EQ(readFile(project + "/main.aux"), auxBefore);
    TexRunResults::Outcome outcome = TexRunResults::bringBack(confined->overlayUpper, project, "main");
    std::string const overlay = confined->overlayFolder;
    confined.reset();
    EXPECT_FALSE(fs::exists(overlay));
    return outcome;
  }

  static bool lists(TexRunResults::Outcome const& outcome, std::string const& text) {
    return std::find(outcome.issues.begin(), outcome.issues.end(), text) != outcome.issues.end();
  }

  ScratchFolder folder;
  std::string project;
  std::string place;
};

TEST_P(TexRunResultsTest, OnlyTheRunsResultsReachTheProject) {
  TexRunResults::Outcome const first =
      run("set -e; echo new > new.txt; echo notes > notes.txt; mkdir -p out/deep; echo deep > out/deep/f.txt;"
          "echo h > out/.hidden; echo changed > chapter.tex; echo main > main.tex; echo aux > main.aux;"
          "rm keep.txt main.log; ln -s /etc/passwd pw; ln -s chapter.tex ch-link; ln -s .env env-link;"
          "echo 'system(1)' > .latexmkrc; echo 'system(1)' > latexmkrc; mkfifo pipe; rm -r figs; mkdir figs; echo b > figs/b.txt;"
          "! cat .env; ! echo x >> .env; test -z \"$(ls -A " +
          place + ")\"");
  struct Case {
    char const* path;
    char const* text; // "" for nothing there
  };
  for (Case const& c : std::vector<Case>{{"new.txt", "new\n"},
                                         {"notes.txt", "notes\n"},
                                         {"out/deep/f.txt", "deep\n"},
                                         {"out/.hidden", ""},
                                         {"chapter.tex", "chapter\n"},
                                         {"main.tex", "main\n"},
                                         {"main.aux", "aux\n"},
                                         {"keep.txt", "keep\n"},
                                         {"main.log", ""},
                                         {"pw", ""},
                                         {"ch-link", "chapter\n"},
                                         {"env-link", ""},
                                         {".latexmkrc", ""},
                                         {"latexmkrc", ""},
                                         {"pipe", ""},
                                         {"figs/a.txt", "a\n"},
                                         {"figs/b.txt", "b\n"},
                                         {".env", "CANARY ENV\n"}}) {
    SCOPED_TRACE(c.path);
    std::string const path = project + "/" + c.path;
    if (*c.text == 0) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    } else {
      EXPECT_EQ(readFile(path), c.text);
    }
  }
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(project + "/ch-link")));
  for (char const* issue :
       {"I can't write on file `chapter.tex' (a file of the project the run did not make): it was left as it was.",
        "I can't write on file `out/.hidden' (a hidden file): the run made it, and it was removed.",
        "I can't write on file `.latexmkrc' (a hidden file): the run made it, and it was removed.",
        "I can't write on file `latexmkrc' (a file latexmk runs): the run made it, and it was removed.",
        "I can't write on file `pw' (a link leading out of the project): it was not brought back.",
        "I can't write on file `env-link' (a link leading out of the project): it was not brought back.",
        "I can't write on file `pipe' (a named pipe): it was not brought back.",
        "I can't write on file `keep.txt' (a file of the project the run did not make): it was left as it was.",
        "I can't write on file `figs/a.txt' (a file of the project the run did not make): it was left as it was."}) {
    EXPECT_TRUE(lists(first, issue)) << issue;
  }
  EXPECT_EQ(first.issues.size(), 9u);

  // A later run may replace and delete what an earlier one brought back, not the user's files.
  std::set<std::string> const recorded = TexRunResults::recorded(project);
  EXPECT_EQ(recorded.count("notes.txt"), 1u);
  EXPECT_EQ(recorded.count("main.aux"), 0u); // the job's own need no record
  TexRunResults::Outcome const second =
      run("set -e; echo again > notes.txt; rm new.txt; echo deeper > out/deep/f.txt; echo changed > chapter.tex;"
          "rm keep.txt");
  EXPECT_EQ(readFile(project + "/notes.txt"), "again\n");
  EXPECT_EQ(readFile(project + "/out/deep/f.txt"), "deeper\n");
  EXPECT_FALSE(fs::exists(project + "/new.txt"));
  EXPECT_EQ(readFile(project + "/chapter.tex"), "chapter\n");
  EXPECT_EQ(readFile(project + "/keep.txt"), "keep\n");
  // The removal of a file of the user's is listed as a change is: it was a silent no.
  EXPECT_EQ(second.issues, (std::vector<std::string>{"I can't write on file `chapter.tex' (a file of the project the "
                                                     "run did not make): it was left as it was.",
                                                     "I can't write on file `keep.txt' (a file of the project the run "
                                                     "did not make): it was left as it was."}));
  EXPECT_EQ(TexRunResults::recorded(project).count("new.txt"), 0u);
  // No temporary copy is left beside what came back.
  for (auto const& entry : fs::recursive_directory_iterator(project)) {
    EXPECT_EQ(entry.path().filename().string().find(".zendri-incoming"), std::string::npos) << entry.path();
  }
}

// A run's folder left by an application that ended during the run goes with a later run once
// it is a day old; a younger one (another run's, perhaps still on) stays.
TEST_P(TexRunResultsTest, AFolderLeftByARunOfADayAgoGoesWithALaterRun) {
  writeFile(place + "/run-old/upper/main.pdf", "old\n");
  writeFile(place + "/run-young/upper/main.pdf", "young\n");
  fs::last_write_time(place + "/run-old", fs::file_time_type::clock::now() - std::chrono::hours(25));
  fs::last_write_time(place + "/run-young", fs::file_time_type::clock::now() - std::chrono::hours(23));
  (void)run("true");
  EXPECT_FALSE(fs::exists(place + "/run-old"));
  EXPECT_TRUE(fs::exists(place + "/run-young/upper/main.pdf"));
}

// A project bound writable: the hidden entries a run made are swept after it, never the
// temporary of a save of ours that came meanwhile (its rename over the document would fail).
TEST(TexRunResultsSweep, LeavesTheTemporaryOfASaveMadeDuringTheRun) {
  ScratchFolder folder;
  std::string const project = folder.path("project");
  writeFile(project + "/main.tex", "main\n");
  std::set<std::string> const before = TexRunResults::hiddenEntriesIn({project}, project);
  writeFile(project + "/.latexmkrc", "system(1);\n");
  writeFile(project + "/.main.tex.zendri-save-4242-1f", "the next text\n");
  writeFile(project + "/chapters/.intro.tex.0123456789abcdef.tmp", "the chapter's next text\n");
  TexRunResults::Outcome const outcome =
      TexRunResults::sweepHiddenEntries(before, TexRunResults::hiddenEntriesIn({project}, project), project);
  EXPECT_FALSE(fs::exists(project + "/.latexmkrc"));
  EXPECT_EQ(outcome.issues.size(), 1U);
  EXPECT_EQ(readFile(project + "/.main.tex.zendri-save-4242-1f"), "the next text\n");
  EXPECT_EQ(readFile(project + "/chapters/.intro.tex.0123456789abcdef.tmp"), "the chapter's next text\n");
}

INSTANTIATE_TEST_SUITE_P(Places, TexRunResultsTest, ::testing::Values(false, true),
                         [](auto const& info) { return info.param ? "OnAnotherFileSystem" : "BesideTheProject"; });

} // namespace
} // namespace zd::test
