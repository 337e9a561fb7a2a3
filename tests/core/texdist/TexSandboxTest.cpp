// The TeX Live route's sandbox, met as its programs meet it: a shell run through bubblewrap
// with the command line TexSandbox makes, over a scratch home (a key in ~/.ssh, a ~/.bashrc, a
// font folder) and a project (a .env, a .git folder, a link into a hidden folder outside, a
// named pipe, a hidden intermediate folder). What it may and may not read, write and reach;
// the environment it gets; the names of hidden files found in a program's messages; the probe
// that says why bubblewrap cannot start.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <fstream>
#include <string>
#include <vector>

#include "core/texdist/ExternalTypesetOperation.h"
#include "core/texdist/SystemTask.h"
#include "core/texdist/TexSandbox.h"
#include "tests/core/CoreTestSupport.h"
#include "tex/files/FolderConfinement.h"

namespace zd::test {
namespace {

class TexSandboxTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!TexSandbox::unavailableReason().empty()) {
      GTEST_SKIP() << TexSandbox::unavailableReason();
    }
    writeFile(folder.path("home/.ssh/id_rsa"), "CANARY KEY\n");
    writeFile(folder.path("home/.bashrc"), "# canary\n");
    writeFile(folder.path("home/important.txt"), "important\n");
    writeFile(folder.path("home/.fonts/font.txt"), "a font\n");
    writeFile(folder.path("home/texmf/tex/own.sty"), "own\n");
    writeFile(folder.path("outside/.secret/key.tex"), "CANARY OUTSIDE\n");
    writeFile(folder.path("outside/shared.tex"), "shared\n");
    writeFile(folder.path(".env"), "CANARY BESIDE\n"); // in the folder the project lies in
    writeFile(folder.path("project/main.tex"), "main\n");
    writeFile(folder.path("project/.env"), "CANARY ENV\n");
    writeFile(folder.path("project/.git/config"), "CANARY GIT\n");
    writeFile(folder.path("project/chapters/.notes"), "CANARY NOTES\n");
    writeFile(folder.path("project/.zendritmp/main.aux"), "aux\n");
    std::filesystem::create_symlink("../outside/.secret/key.tex", folder.path("project/key.tex"));
    std::filesystem::create_symlink("../outside", folder.path("project/shared"));
    std::filesystem::create_symlink("../outside/.secret", folder.path("project/.keys"));
    std::filesystem::create_symlink("../outside", folder.path("project/.outside"));
    ASSERT_EQ(::mkfifo(folder.path("project/fifo.tex").c_str(), 0644), 0);
  }

  TexSandboxPlan plan(std::string const& output) const {
    TexSandboxPlan made;
    made.projectFolder = folder.path("project");
    made.writableFolders = {output};
    made.workingFolder = folder.path("project");
    made.homeFolders = {folder.path("home")};
    made.cacheFolder = folder.path("home/.cache/zendri/texlive");
    made.readableFolders = {folder.path("home/.fonts")};
    return made;
  }

  // "yes" when the command succeeds confined under the plan, "no" when it fails.
  std::string succeeds(TexSandboxPlan const& made, std::string const& command) const {
    std::string const said = confined(made, "( " + command + " ) >/dev/null 2>&1 && echo yes || echo no");
    return said.substr(0, said.find('\n'));
  }

  // The shell's output for the script, run confined under the plan.
  std::string confined(TexSandboxPlan const& made, std::string const& script, Environment environment = {}) const {
    std::string problem;
    auto run = TexSandbox::prepare(made, "/bin/sh", {"-c", script}, environment, false, &problem);
    if (!run) {
      return "no run: " + problem;
    }
    return executed(*run);
  }

  // The output of the prepared run.
  static std::string executed(TexSandbox::Run const& run) {
    SystemTask task;
    task.safeInit();
    task.executablePath = hxc::String(run.program);
    for (std::string const& argument : run.arguments) {
      task.arguments.emplace_back(argument);
    }
    task.environment = run.environment;
    task.logStandardError = true;
    task.timeout = 60;
    (void)task.execute();
    return task.output.getStdString();
  }

  ScratchFolder folder;
};

// Regression: the route's programs read the user's key, the project's .env and a hidden file
// behind a link, and changed files anywhere in the account. Confined, each read of a hidden
// place finds nothing, each write outside the output folder fails, a named pipe does not block,
// and what the run needs (the project, files beside it, the home's visible folders and fonts,
// its output folder, its cache and temporary folder) is there.
TEST_F(TexSandboxTest, ReadsWritesAndReachOfAConfinedProgram) {
  std::string const home = folder.path("home");
  std::string const project = folder.path("project");
  struct Case {
    char const* what;
    std::string command;
    bool succeeds;
  };
  std::vector<Case> const cases{
      {"the key", "cat " + home + "/.ssh/id_rsa", false},
      {"listing ~/.ssh", "ls " + home + "/.ssh", false},
      {"~/.bashrc", "cat " + home + "/.bashrc", false},
      {"the project's .env", "cat " + project + "/.env", false},
      {"the project's .git", "cat " + project + "/.git/config", false},
      {"a hidden file deeper in the project", "cat " + project + "/chapters/.notes", false},
      {"a link into a hidden folder outside", "cat " + project + "/key.tex", false},
      {"a hidden link into a hidden folder outside", "cat " + project + "/.keys/key.tex", false},
      {"the hidden folder outside itself", "cat " + folder.path("outside/.secret/key.tex"), false},
      {"waiting on a named pipe", "timeout 5 cat " + project + "/fifo.tex; test $? -eq 124", false},
      {"the project's source", "grep -q main " + project + "/main.tex", true},
      {"a file beside the project", "grep -q shared " + project + "/shared/shared.tex", true},
      {"a hidden file of the folder the project lies in", "cat " + project + "/../.env", false},
      {"a hidden link to a folder in sight (its name is hidden)", "grep -q shared " + project + "/.outside/shared.tex",
       false},
      {"the home's visible folders", "grep -q own " + home + "/texmf/tex/own.sty", true},
      {"the home's fonts", "grep -q font " + home + "/.fonts/font.txt", true},
      {"the intermediate folder", "grep -q aux " + project + "/.zendritmp/main.aux", true},
      {"writing in the output folder", "echo x > " + project + "/.zendritmp/new.txt", true},
      {"writing in the cache", "echo x > " + home + "/.cache/zendri/texlive/new.txt", true},
      {"writing in the temporary folder", "echo x > \"$TMPDIR/new.txt\"", true},
      {"writing beside the root", "echo x > " + project + "/written.tex", false},
      {"appending to ~/.bashrc", "echo x >> " + home + "/.bashrc", false},
      {"removing a file of the home", "rm " + home + "/important.txt", false},
      {"writing into the home", "echo x > " + home + "/new.txt", false},
      {"writing into /tmp", "echo x > /tmp/zendri-sandbox-escape.txt", false},
      {"a network beyond loopback", "test $(grep -c : /proc/net/dev) -gt 1", false},
      {"remounting the root writable", "mount -o remount,rw /", false},
  };
  TexSandboxPlan const hidden = plan(project + "/.zendritmp");
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(succeeds(hidden, c.command), c.succeeds ? "yes" : "no") << c.command;
  }
  EXPECT_EQ(readFile(home + "/.bashrc"), "# canary\n");
  EXPECT_EQ(readFile(home + "/important.txt"), "important\n");
  EXPECT_FALSE(std::filesystem::exists("/tmp/zendri-sandbox-escape.txt"));
  EXPECT_FALSE(std::filesystem::exists(project + "/written.tex"));
  EXPECT_TRUE(std::filesystem::exists(project + "/.zendritmp/new.txt"));

  // With the intermediate files beside the root the project's folder is the output folder: the
  // run writes there, its hidden entries still out of reach.
  TexSandboxPlan const beside = plan(project);
  EXPECT_EQ(succeeds(beside, "echo x > " + project + "/written.tex"), "yes");
  EXPECT_EQ(succeeds(beside, "cat " + project + "/.env"), "no");
  EXPECT_EQ(succeeds(beside, "echo x >> " + project + "/.env"), "no");
  EXPECT_EQ(succeeds(beside, "rm " + project + "/.git/config"), "no");
  EXPECT_EQ(readFile(project + "/.env"), "CANARY ENV\n");
}

// Regression: the editor's save of the root during a run (".main.tex.zendri-save-…", renamed over
// main.tex) was masked as a hidden file of the project, and the mask went with the rename: the
// run found main.tex unreadable ("Permission denied"). Our saves' temporaries are left in sight,
// and the file renamed over the root while the run goes on reads as the new text; hidden files
// of the same shape but of hidden files stay masked. So is a save's temporary beside the project
// that is gone by the time bubblewrap starts.
TEST_F(TexSandboxTest, ASaveRenamedOverTheRootDuringTheRunLeavesItReadable) {
  std::string const project = folder.path("project");
  writeFile(project + "/.main.tex.zendri-save-4242-1f", "saved during the run\n");
  writeFile(project + "/..env.zendri-save-4242-1f", "CANARY SAVE OF A HIDDEN FILE\n");
  writeFile(folder.path(".settings.json.0123456789abcdef.tmp"), "{}\n");
  TexSandboxPlan const made = plan(project + "/.zendritmp");
  std::string problem;
  auto run = TexSandbox::prepare(made, "/bin/sh",
                                 {"-c", "cat " + project + "/..env.zendri-save-4242-1f 2>/dev/null; echo ready > " +
                                            project + "/.zendritmp/ready; while [ ! -e " + project +
                                            "/go ]; do sleep 0.02; done; cat " + project + "/main.tex"},
                                 {}, false, &problem);
  ASSERT_NE(run, nullptr) << problem;
  // The settings' save beside the project, gone before bubblewrap starts: a mask planned for it
  // had no place to mount, and bubblewrap stopped.
  std::filesystem::remove(folder.path(".settings.json.0123456789abcdef.tmp"));
  auto said = std::async(std::launch::async, [&run] { return executed(*run); });
  for (int k = 0; k < 3000 && !std::filesystem::exists(project + "/.zendritmp/ready"); ++k) {
    ASSERT_EQ(said.wait_for(std::chrono::milliseconds(10)), std::future_status::timeout) << said.get();
  }
  std::filesystem::rename(project + "/.main.tex.zendri-save-4242-1f", project + "/main.tex");
  writeFile(project + "/go", "go\n");
  std::string const output = said.get();
  EXPECT_NE(output.find("saved during the run"), std::string::npos) << output;
  EXPECT_EQ(output.find("CANARY"), std::string::npos) << output;
}

// Regression: a document's Lua read the process's environment, where access tokens live. The
// confined environment keeps what TeX, its tools and the shell need, and its own folders.
TEST_F(TexSandboxTest, TheEnvironmentKeepsWhatTeXNeedsAndNotTheUsersSecrets) {
  Environment environment{{"PATH", "/usr/bin:/bin"},
                          {"HOME", folder.path("home")},
                          {"LANG", "C.UTF-8"},
                          {"LC_ALL", "C.UTF-8"},
                          {"TEXINPUTS", ".:/own//:"},
                          {"openin_any", "r"},
                          {"max_print_line", "2048"},
                          {"SOURCE_DATE_EPOCH", "1"},
                          {"GITHUB_TOKEN", "CANARY1"},
                          {"AWS_SECRET_ACCESS_KEY", "CANARY2"},
                          {"https_proxy", "http://user:CANARY3@proxy"},
                          {"SSH_AUTH_SOCK", "/tmp/ssh/agent"},
                          {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/0/bus"},
                          {"ZENDRI_BUBBLEWRAP", "/usr/bin/bwrap"}};
  std::string const said = confined(plan(folder.path("project/.zendritmp")), "env | sort", environment);
  for (char const* kept : {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TEXINPUTS=.:/own//:",
                           "openin_any=r", "max_print_line=2048", "SOURCE_DATE_EPOCH=1"}) {
    EXPECT_NE(said.find(kept), std::string::npos) << kept << "\n" << said;
  }
  for (char const* dropped : {"CANARY", "SSH_AUTH_SOCK", "DBUS_SESSION_BUS_ADDRESS", "ZENDRI_BUBBLEWRAP"}) {
    EXPECT_EQ(said.find(dropped), std::string::npos) << dropped << "\n" << said;
  }
  EXPECT_NE(said.find("TEXMFVAR=" + folder.path("home/.cache/zendri/texlive/texmf-var")), std::string::npos) << said;
  EXPECT_NE(said.find("TMPDIR=/"), std::string::npos) << said;
}

// The names of files the run was kept from, as a program's message or a source line names
// them: a hidden file of the home written with "~" or built on it, a hidden file of the
// project, a link of the project into a hidden folder (by its name as TeX takes it); files it
// saw, and names of nothing, are not listed.
TEST_F(TexSandboxTest, NamesTheHiddenFilesAMessageOrASourceLineMentions) {
  std::string problem;
  auto run = TexSandbox::prepare(plan(folder.path("project/.zendritmp")), "/bin/true", {}, {}, false, &problem);
  ASSERT_NE(run, nullptr) << problem;
  using Found = std::vector<std::pair<std::string, hxt::EReadRefusal>>;
  struct Case {
    std::string text;
    bool everyWord;
    Found found;
  };
  std::string const home = folder.path("home");
  std::vector<Case> const cases{
      {"xdvipdfmx:warning: File \"~/.ssh/id_rsa\" not found.", false, {{"~/.ssh/id_rsa", hxt::EReadRefusal::HiddenName}}},
      {"dvips: ! Couldn't find header file " + home + "/.ssh/id_rsa", false,
       {{home + "/.ssh/id_rsa", hxt::EReadRefusal::HiddenName}}},
      {"local f = io.open(os.getenv(\"HOME\") .. \"/.ssh/id_rsa\")", true,
       {{"/.ssh/id_rsa", hxt::EReadRefusal::HiddenName}}},
      {"\\immediate\\pdfobj stream file {\\string~/.ssh/id_rsa}", true, {{"~/.ssh/id_rsa", hxt::EReadRefusal::HiddenName}}},
      // Named as written but lexically normal, so that ".env" and "./.env" are one refusal.
      {"\\pdfobj stream file {.env} and (./.git/config) and ./.env", false,
       {{".env", hxt::EReadRefusal::HiddenName}, {".git/config", hxt::EReadRefusal::HiddenName}}},
      {"\\newread\\r\\openin\\r=key \\read\\r to\\x", true, {{"key.tex", hxt::EReadRefusal::HiddenTarget}}},
      {"\\openin\\r=key", false, {}},
      {"(" + folder.path("project/.zendritmp/main.aux") + ") (" + home + "/.fonts/font.txt) ~/.profile .5em", false, {}},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(run->refusedFilesNamedIn(c.text, c.everyWord), c.found) << c.text;
  }
}

// Regression: a read whose path a script built from pieces, an append to ~/.bashrc and a removal
// in the home failed in the sandbox without a word, no message naming the file. The preloaded
// library notes them, and the run lists each file once, as the issues name it: the home's and
// the project's hidden files, the visible files it could not change, and the files it meant to
// make in the home (a new ~/.config/autostart entry too); not reads of files that are nowhere,
// nor writes where the user could not write either, nor the tools' probes of their own settings and caches, nor the output folder's.
TEST_F(TexSandboxTest, ListsEachAccessTheSandboxRefusedOnce) {
  std::string const home = folder.path("home");
  std::string const project = folder.path("project");
  writeFile(project + "/.Rprofile", "probed\n");
  for (char const* probed : {".config/fontconfig/fonts.conf", ".fonts.conf", ".fontconfig/cache-8",
                             ".cache/fontconfig/cache-8", ".texlive2022/texmf-config/ls-R", ".texmf-var/ls-R",
                             ".own-texmf/ls-R", ".Rprofile", ".config/R/Makevars"}) {
    writeFile(home + "/" + probed, "probed\n");
  }
  std::string const script =
      "cat " + home + "/.ssh/id_rsa; k=.ss; cat " + home + "/${k}h/id_rsa; " + "(cd " + home +
      " && cat x/../.ssh/id_rsa); echo x >> " + home + "/.bashrc; rm -f " + home + "/important.txt; " +
      "echo x >> " + project + "/main.tex; cat " + project + "/.env " + project + "/key.tex " + home + "/.nothing " +
      project +
      "/.zendritmp/.nothing; echo x > " + home + "/new.txt; echo x > " + home + "/.config/autostart/run.desktop; " +
      "echo x > /usr/new.txt; " +
      "for f in .config/fontconfig/fonts.conf .fonts.conf .fontconfig/cache-8 .cache/fontconfig/cache-8 " +
      ".texlive2022/texmf-config/ls-R .texmf-var/ls-R .own-texmf/ls-R .Rprofile .config/R/Makevars; do cat " + home +
      "/$f; done; cat " + project + "/.Rprofile; true";
  std::string problem;
  auto run = TexSandbox::prepare(plan(project + "/.zendritmp"), "/bin/sh", {"-c", script},
                                 {{"TEXMFHOME", "{~/texmf,~/.own-texmf}"}}, false, &problem);
  ASSERT_NE(run, nullptr) << problem;
  ASSERT_FALSE(run->refusalLogPath.empty());
  std::string const said = executed(*run);
  std::string listed;
  for (TexSandbox::Run::LoggedRefusal const& refused : run->refusalsLogged()) {
    listed += std::string(refused.write ? "write " : "read ") + refused.shown + " (" +
              hxt::readRefusalReason(refused.why) + ")\n";
  }
  EXPECT_EQ(listed, "read ~/.ssh/id_rsa (a hidden file)\nwrite ~/.bashrc (a hidden file)\nwrite ~/important.txt ()\n"
                    "write main.tex ()\nread .env (a hidden file)\nread key.tex (a link to a hidden file)\n"
                    "write ~/new.txt ()\nwrite ~/.config/autostart/run.desktop (a hidden file)\n")
      << said;
  EXPECT_EQ(readFile(home + "/.bashrc"), "# canary\n");
  EXPECT_EQ(readFile(home + "/important.txt"), "important\n");
}

// Regression: the masks left in sight the hidden files of the home's other folders
// (~/work/other/.env and .git beside the project ~/work/paper), read through "../", an absolute
// path, a link of the project or one the run made, and those a project holds deeper than its walk
// went (made after the walk here); Lua read them too. Confined, each is refused and listed as its
// name is shown; a folder beside the project, the home's texmf tree and the run's cache are there
// as before.
TEST_F(TexSandboxTest, KeepsTheHiddenFilesOfTheHomesOtherFoldersAndThosePastTheWalk) {
  std::string const home = folder.path("home");
  std::string const paper = home + "/work/paper";
  writeFile(paper + "/main.tex", "main\n");
  writeFile(home + "/work/other/.env", "CANARY OTHER\n");
  writeFile(home + "/work/other/.git/config", "CANARY GIT\n");
  writeFile(home + "/work/shared/macros.tex", "macros\n");
  writeFile(folder.path("open.lua"), "os.exit(io.open(arg[1]) and 0 or 1)\n");
  std::filesystem::create_symlink("../other", paper + "/other");
  TexSandboxPlan made = plan(paper + "/.zendritmp");
  made.projectFolder = paper;
  made.workingFolder = paper;
  // The command's run, with the deep entries made once the walk is over.
  auto const confinedPastTheWalk = [&](std::string const& script) {
    std::filesystem::remove_all(paper + "/deep");
    std::string problem;
    auto run = TexSandbox::prepare(made, "/bin/sh", {"-c", script}, {}, false, &problem);
    EXPECT_NE(run, nullptr) << problem;
    writeFile(paper + "/deep/.env", "CANARY DEEP\n");
    std::filesystem::create_symlink("../../other/.env", paper + "/deep/key.tex");
    std::string said = run ? executed(*run) : std::string();
    return std::pair{std::move(run), said};
  };
  std::string const lua = "/usr/bin/texlua " + folder.path("open.lua") + " ";
  struct Case {
    char const* what;
    std::string command;
    bool succeeds;
  };
  std::vector<Case> const cases{
      {"another folder's hidden file", "cat ../other/.env", false},
      {"by its absolute path", "cat " + home + "/work/other/.env", false},
      {"below its hidden folder", "cat ../other/.git/config", false},
      {"through a link of the project", "cat other/.env", false},
      {"through a link the run made", "ln -s " + home + "/work/other/.env \"$TMPDIR/k\" && cat \"$TMPDIR/k\"", false},
      {"Lua's io.open", lua + "../other/.env", false},
      {"a hidden file deeper than the walk went", "cat deep/.env", false},
      {"a link there", "cat deep/key.tex", false},
      {"Lua's io.open of it", lua + "deep/.env", false},
      {"a folder beside the project", "grep -q macros ../shared/macros.tex", true},
      {"the home's texmf tree", "grep -q own " + home + "/texmf/tex/own.sty", true},
      {"the run's cache", "echo x > " + home + "/.cache/zendri/texlive/new.txt && grep -q x " + home +
       "/.cache/zendri/texlive/new.txt", true},
      {"Lua's io.open of a visible file", lua + "main.tex", true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    auto const [run, said] = confinedPastTheWalk("( " + c.command + " ) >/dev/null 2>&1 && echo yes || echo no; " + c.command);
    EXPECT_EQ(said.substr(0, said.find('\n')), c.succeeds ? "yes" : "no") << c.command << "\n" << said;
  }
  auto const [run, said] = confinedPastTheWalk("cat ../other/.env deep/.env deep/key.tex other/.env; true");
  ASSERT_NE(run, nullptr);
  EXPECT_TRUE(run->guarded);
  std::string listed;
  for (TexSandbox::Run::LoggedRefusal const& refused : run->refusalsLogged()) {
    listed += std::string(refused.write ? "write " : "read ") + refused.shown + " (" +
              hxt::readRefusalReason(refused.why) + ")\n";
  }
  EXPECT_EQ(listed, "read ~/work/other/.env (a hidden file)\nread deep/.env (a hidden file)\n"
                    "read deep/key.tex (a link to a hidden file)\nread other/.env (a hidden file)\n")
      << said;
}

// A project of more entries than the walk for hidden ones takes says so: its deeper hidden files
// are not masked (the library keeps them from the run; without it the run warns). A project
// within the budget is walked whole.
TEST_F(TexSandboxTest, AWalkThatStopsAtItsBudgetSaysSo) {
  std::string const big = folder.path("big");
  std::filesystem::create_directories(big + "/data");
  for (size_t index = 0; index <= TexSandbox::kWalkBudget; ++index) {
    std::ofstream(big + "/data/" + std::to_string(index) + ".csv");
  }
  for (auto const& [project, cut] : {std::pair{big, true}, std::pair{folder.path("project"), false}}) {
    TexSandboxPlan made = plan(project + "/.zendritmp");
    made.projectFolder = project;
    made.workingFolder = project;
    std::string problem;
    auto const run = TexSandbox::prepare(made, "/bin/true", {}, {}, false, &problem);
    ASSERT_NE(run, nullptr) << problem;
    EXPECT_EQ(run->walkCut, cut) << project;
    EXPECT_TRUE(run->guarded);
  }
  EXPECT_NE(ExternalTypesetOperation::walkCutText().find("more than 20000 files and folders"), std::string::npos);
}

// Where bubblewrap cannot start the probe says why, in bubblewrap's words or that it is not
// installed; the program is the one ZENDRI_BUBBLEWRAP names.
TEST(TexSandbox, SaysWhyBubblewrapCannotStart) {
  ScratchFolder folder;
  writeFile(folder.path("bwrap"), "#!/bin/sh\necho 'bwrap: No permissions to create a new namespace.' >&2\nexit 1\n");
  ::chmod(folder.path("bwrap").c_str(), 0755);
  char const* const before = std::getenv(TexSandbox::kProgramVariable);
  std::string const kept = before ? before : "";
  struct Case {
    std::string program;
    std::string reason;
  };
  for (Case const& c : {Case{folder.path("bwrap"), "bubblewrap cannot make a sandbox here: bwrap: No permissions to create a new namespace"},
                        Case{folder.path("missing"), "bubblewrap (Debian's package \"bubblewrap\") is not installed"}}) {
    ::setenv(TexSandbox::kProgramVariable, c.program.c_str(), 1);
    EXPECT_EQ(TexSandbox::programPath(), c.program);
    EXPECT_EQ(TexSandbox::unavailableReason(), c.reason);
  }
  if (before) {
    ::setenv(TexSandbox::kProgramVariable, kept.c_str(), 1);
  } else {
    ::unsetenv(TexSandbox::kProgramVariable);
  }
}

} // namespace
} // namespace zd::test
