// The library the TeX Live route preloads into its sandbox's programs, on its own: what it notes
// of a failed call (its path absolute and normal, when hidden), that a program behaves with it as
// without it, and the hidden entries below its roots that it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/texdist/TexSandbox.h"
#include "tests/common/TestSupport.h"
#include "tests/core/CoreTestSupport.h"

namespace zd::test {
namespace {

// The command's output and exit status, through the shell.
std::string refusalLogCapture(std::string const& command) {
  return hxc::test::commandOutput("(" + command + "); echo \"status $?\"");
}

// Each failed call to open, write or remove a hidden file (or through a link) is one line of the
// log, its path made absolute (from the working folder) and lexically normal; a missing visible
// file, or a hidden file that opens, is not noted. The program says and returns the same as without the library
// (cat's complaint comes from errno).
TEST(SandboxRefusalLog, NotesTheFailedAccessesToHiddenPathsAndChangesNothing) {
  std::string const library = TexSandbox::refusalLibraryPath();
  ASSERT_FALSE(library.empty()) << TexSandbox::kRefusalLibraryName << " is not beside the program";
  ScratchFolder folder;
  std::string const root = folder.path("t");
  writeFile(root + "/.there", "there\n");
  writeFile(root + "/sub/visible.txt", "visible\n");
  std::filesystem::create_symlink("../.hidden/key", root + "/sub/key.tex");
  struct Case {
    char const* what;
    std::string command; // run in root/sub
    std::string noted;
  };
  std::vector<Case> const cases{
      {"a missing hidden file", "/bin/cat " + root + "/.hidden/key", "read\t" + root + "/.hidden/key\n"},
      {"a relative path", "/bin/cat ./../x/..//.hidden/./key", "read\t" + root + "/.hidden/key\n"},
      {"a path ending in a hidden name", "/bin/cat ../.hidden", "read\t" + root + "/.hidden\n"},
      {"a write", "echo x > ../.hidden/new", "write\t" + root + "/.hidden/new\n"},
      {"a removal", "/bin/rm ../.hidden/gone", "remove\t" + root + "/.hidden/gone\n"},
      {"a rename", "/usr/bin/perl -e \"rename q(visible.txt), q(../.hidden/moved) or die qq(\\$!)\"",
       "rename\t" + root + "/.hidden/moved\n"},
      {"a link to a missing hidden file", "/bin/cat key.tex", "read\t" + root + "/sub/key.tex\n"},
      {"a missing visible file", "/bin/cat " + root + "/missing.txt", ""},
      {"a hidden file that opens", "/bin/cat ../.there", ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    std::string const log = folder.path("refusals.log");
    std::filesystem::remove(log);
    std::string const inFolder = "cd '" + root + "/sub' && ";
    std::string const shell = "/bin/sh -c '" + c.command + "' 2>&1";
    std::string const plain = refusalLogCapture(inFolder + shell);
    std::string const preloaded = refusalLogCapture(inFolder + "LD_PRELOAD='" + library + "' " +
                                                    TexSandbox::kRefusalLogVariable + "='" + log + "' " + shell);
    EXPECT_EQ(preloaded, plain);
    EXPECT_EQ(std::filesystem::exists(log) ? readFile(log) : std::string(), c.noted);
  }
}

// Regression: the sandbox's masks left in sight the hidden files of a home's other folders
// (~/work/other/.env beside the project ~/work/paper), those deeper in a project than its walk
// went, and those a link leads to, and Lua read them. Given the roots and the folders of the run,
// the library refuses each as a mask would (the entry itself "Permission denied", what lies below
// it "No such file or directory"), by a relative or an absolute path, through a link or a linked
// folder, to a look or a listing (Lua's lfs), a hard link, a rename and a file made in a hidden
// folder too, and notes it; the folders given to the run, the way to them, visible files, hidden
// names that are not there (a new one is the route's to remove) and paths outside the roots are
// as without the library.
TEST(SandboxRefusalLog, RefusesTheHiddenEntriesBelowItsRootsAsAMaskWould) {
  std::string const library = TexSandbox::refusalLibraryPath();
  ASSERT_FALSE(library.empty()) << TexSandbox::kRefusalLibraryName << " is not beside the program";
  ScratchFolder folder;
  std::string const home = folder.path("home");
  std::string const project = home + "/work/paper";
  writeFile(home + "/work/other/.env", "CANARY\n");
  writeFile(home + "/work/other/.git/config", "CANARY\n");
  writeFile(project + "/deep/.env", "CANARY\n");
  writeFile(project + "/.out/main.aux", "aux\n");
  writeFile(home + "/work/shared/macros.tex", "macros\n");
  writeFile(home + "/.cache/run/own.txt", "own\n");
  writeFile(folder.path("outside/.env"), "outside\n");
  // Scripts in files: the commands go through the shell twice.
  writeFile(folder.path("io.lua"), "print(io.open('../other/.env'))\n");
  writeFile(folder.path("lfs.lua"), "print(pcall(lfs.dir, '../other/.git'))\nprint(lfs.attributes('deep/.env'))\n");
  writeFile(folder.path("link.pl"), "link('../other/.env', '../shared/copy') or die \"$!\\n\";\n");
  writeFile(folder.path("rename.pl"), "rename('deep/.env', 'deep/env') or die \"$!\\n\";\n");
  std::filesystem::create_symlink("../other/.env", project + "/key.tex");
  std::filesystem::create_symlink("../other", project + "/other");
  struct Case {
    char const* what;
    std::string command; // run in the project
    std::string said;    // empty: as without the library
    std::string noted;
  };
  std::string const refused = "Permission denied\nstatus 1\n";
  std::vector<Case> const cases{
      {"another folder's hidden file", "/bin/cat ../other/.env", "/bin/cat: ../other/.env: " + refused,
       "read\t" + home + "/work/other/.env\n"},
      {"by its absolute path", "/bin/cat " + home + "/work/other/.env",
       "/bin/cat: " + home + "/work/other/.env: " + refused, "read\t" + home + "/work/other/.env\n"},
      {"below a hidden folder", "/bin/cat ../other/.git/config",
       "/bin/cat: ../other/.git/config: No such file or directory\nstatus 1\n", "read\t" + home + "/work/other/.git/config\n"},
      {"deep in the project", "/bin/cat deep/.env", "/bin/cat: deep/.env: " + refused, "read\t" + project + "/deep/.env\n"},
      {"a link to it", "/bin/cat key.tex", "/bin/cat: key.tex: " + refused, "read\t" + project + "/key.tex\n"},
      {"through a linked folder", "/bin/cat other/.env", "/bin/cat: other/.env: " + refused,
       "read\t" + project + "/other/.env\n"},
      {"Lua's io.open", "/usr/bin/texlua " + folder.path("io.lua"),
       "nil\t../other/.env: Permission denied\t13\nstatus 0\n", "read\t" + home + "/work/other/.env\n"},
      {"a listing and a look", "/usr/bin/texlua " + folder.path("lfs.lua"),
       "false\tcannot open ../other/.git: Permission denied\n"
       "nil\tcannot obtain information from file 'deep/.env': Permission denied\t13\nstatus 0\n",
       "read\t" + home + "/work/other/.git\nread\t" + project + "/deep/.env\n"},
      {"a hard link", "/usr/bin/perl " + folder.path("link.pl"),
       "Permission denied\nstatus 13\n", "read\t" + home + "/work/other/.env\n"},
      {"a rename", "/usr/bin/perl " + folder.path("rename.pl"),
       "Permission denied\nstatus 13\n", "rename\t" + project + "/deep/.env\n"},
      {"a file made in a hidden folder", "echo x > ../other/.git/hook",
       "/bin/sh: 1: cannot create ../other/.git/hook: Directory nonexistent\nstatus 2\n",
       "write\t" + home + "/work/other/.git/hook\n"},
      {"a new hidden file (the route removes it)", "echo x > ../other/.new", "status 0\n", ""},
      {"a folder made where one is", "/bin/mkdir ../other/.git", "", ""},
      {"a visible file beside", "/bin/cat ../shared/macros.tex", "", ""},
      {"a folder given to the run", "/bin/cat " + home + "/.cache/run/own.txt .out/main.aux", "", ""},
      {"the way to it", "/bin/ls -a " + home + "/.cache", "", ""},
      {"a hidden name that is not there", "/bin/cat ../other/.none", "", "read\t" + home + "/work/other/.none\n"},
      {"outside the roots", "/bin/cat " + folder.path("outside/.env"), "", ""},
  };
  std::string const guard = std::string(TexSandbox::kGuardedRootsVariable) + "='" + home + "\n" + project + "' " +
                            TexSandbox::kGuardExceptionsVariable + "='" + home + "/.cache/run\n" + project + "/.out' ";
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    std::string const log = folder.path("refusals.log");
    std::filesystem::remove(log);
    std::string const inFolder = "cd '" + project + "' && ";
    std::string const shell = "/bin/sh -c \"" + c.command + "\" 2>&1";
    // Without the library only what it lets through (a refused link or rename would happen).
    std::string const plain = c.said.empty() ? refusalLogCapture(inFolder + shell) : c.said;
    std::string const preloaded = refusalLogCapture(inFolder + "LD_PRELOAD='" + library + "' " +
                                                    TexSandbox::kRefusalLogVariable + "='" + log + "' " + guard + shell);
    EXPECT_EQ(preloaded, plain) << c.command;
    EXPECT_EQ(std::filesystem::exists(log) ? readFile(log) : std::string(), c.noted);
  }
  EXPECT_FALSE(std::filesystem::exists(home + "/work/shared/copy"));
  EXPECT_EQ(readFile(project + "/deep/.env"), "CANARY\n");
}

} // namespace
} // namespace zd::test
