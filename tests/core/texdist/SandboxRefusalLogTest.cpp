// The library the TeX Live route preloads into its sandbox's programs, on its own: what it notes
// of a failed call (its path absolute and normal, when hidden), and that a program behaves with
// it as without it.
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

} // namespace
} // namespace zd::test
