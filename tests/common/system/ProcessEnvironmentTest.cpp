// Tests of the process environment functions: the environment map, login-shell variables
// through a profile in a per-test home folder, the computer name and the SIGPIPE switch.
#include "common/system/ProcessEnvironment.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include "common/core/Streams.h"
#include "tests/common/system/TestHomeFolder.h"

namespace {

using hxc::String;

// Gives each test a home folder of its own, which HOME names while the test runs, so a login shell
// started by the tested functions reads the profile written here and not the one of the user
// running the tests.
class ProcessEnvironment : public ::testing::Test {
protected:
  // The temporary stream is closed at the end of the statement, so the whole text is in the file
  // before a shell is started.
  void writeProfile(std::string const& text) { std::ofstream(home.path(".bash_profile")) << text; }

  hxc::test::TestHomeFolder home;
};

TEST_F(ProcessEnvironment, MapHoldsEveryVariableWithItsWholeValue) {
  ::setenv("HXC_ENV_EQUALS", "a=b=c", 1);
  ::setenv("HXC_ENV_LATIN1", "caf\xE9", 1); // not UTF-8: read as ISO Latin 1
  // A copy of the environment, taken while both variables are set. They are removed before the
  // first assertion, so a failing one cannot leave them behind for later tests.
  auto const environment = hxc::processEnvironment();
  ::unsetenv("HXC_ENV_EQUALS");
  ::unsetenv("HXC_ENV_LATIN1");
  ASSERT_EQ(environment.count(String("HXC_ENV_EQUALS")), 1u);
  // Only the first "=" separates name and value; the later ones belong to the value.
  EXPECT_EQ(environment.at(String("HXC_ENV_EQUALS")), "a=b=c");
  ASSERT_EQ(environment.count(String("HXC_ENV_LATIN1")), 1u);
  // The byte E9 is not valid UTF-8 by itself. Read as ISO Latin 1 it is U+00E9, which UTF-8 writes
  // as C3 A9.
  EXPECT_EQ(environment.at(String("HXC_ENV_LATIN1")), "caf\xC3\xA9");
  ASSERT_EQ(environment.count(String("HOME")), 1u);
  EXPECT_EQ(environment.at(String("HOME")).getStdString(), home.root());
}

TEST_F(ProcessEnvironment, LoginShellVariableComesFromTheProfileTrimmed) {
  writeProfile("export HXC_PROBE='  from profile  '\n"
               "export HXC_GLOB='a  *  b'\n"
               "export PATH=\"/opt/hxc-probe:$PATH\"\n"
               "echo noise\n");
  // The outer spaces of the exported value are gone, and the line the profile prints itself does
  // not get into the answer.
  EXPECT_EQ(hxc::environmentVariableValueForKey(String("HXC_PROBE")), "from profile");
  // The value arrives as it is: neither split on its spaces nor expanded as a pattern.
  EXPECT_EQ(hxc::environmentVariableValueForKey(String("HXC_GLOB")), "a  *  b");
  EXPECT_EQ(hxc::environmentVariableValueForKey(String("HXC_NEVER_SET")), "");
  String const path = hxc::pathEnvironmentVariable();
  // What follows the prefix depends on the machine, so only the part added by the profile and the
  // missing line end are checked.
  EXPECT_TRUE(path.hasPrefix(String("/opt/hxc-probe:"))) << path;
  EXPECT_FALSE(path.hasSuffix(String("\n")));
}

TEST_F(ProcessEnvironment, LoginShellInheritsTheEnvironmentWhenThereIsNoProfile) {
  ::setenv("HXC_INHERITED_PROBE", "inherited", 1);
  String const value = hxc::environmentVariableValueForKey(String("HXC_INHERITED_PROBE"));
  ::unsetenv("HXC_INHERITED_PROBE");
  EXPECT_EQ(value, "inherited");
}

// Guards against a key filled into the shell's script text, where it runs as commands.
TEST_F(ProcessEnvironment, LoginShellRefusesKeysThatAreNotShellNames) {
  writeProfile("export HXC_PROBE=value\n");
  // The shell commands in the first four keys would create this file in the test's home folder if
  // they ever ran.
  std::string const marker = home.path("injected");
  char const* const keys[] = {
      "HXC_PROBE; touch \"$HOME/injected\"",
      "$(touch \"$HOME/injected\")",
      "`touch \"$HOME/injected\"`",
      "HXC_PROBE\ntouch \"$HOME/injected\"",
      "{HXC_PROBE}",
      "",
      "1HXC",
      "HXC-PROBE",
      "HXC PROBE",
  };
  for (char const* key : keys) {
    SCOPED_TRACE(key);
    // A name starts with a letter or an underscore and goes on with letters, digits and
    // underscores. Braces, a leading digit, a hyphen and a space all break that rule.
    EXPECT_FALSE(hxc::isShellVariableName(String(key)));
    EXPECT_EQ(hxc::environmentVariableValueForKey(String(key)), "");
  }
  EXPECT_NE(::access(marker.c_str(), F_OK), 0) << "a key ran as shell commands";
  for (char const* name : {"_", "HXC_PROBE", "a1", "_x_9"}) {
    EXPECT_TRUE(hxc::isShellVariableName(String(name))) << name;
  }
  // The counter-check: the profile is in effect and does set this variable, so the empty answers
  // above come from refusing the keys and not from a shell that failed.
  EXPECT_EQ(hxc::environmentVariableValueForKey(String("HXC_PROBE")), "value");
}

TEST_F(ProcessEnvironment, ComputerNameIsTheHostsNameFixedAtFirstUse) {
  String const& name = hxc::computerName();
  // Compares addresses, not texts: both calls answer a reference to the same stored string.
  EXPECT_EQ(&name, &hxc::computerName());
  std::string peer;
  // Asks another program for the name, so that the function is not compared with itself. If the
  // pipe cannot be opened, peer stays empty and the test is skipped.
  if (FILE* pipe = ::popen("uname -n 2>/dev/null", "r")) {
    char buffer[256] = {};
    // Pieces are appended until the end of the output, so a name longer than the buffer still
    // arrives whole.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
      peer += buffer;
    }
    ::pclose(pipe);
  }
  while (!peer.empty() && peer.back() == '\n') {
    peer.pop_back();
  }
  if (peer.empty()) {
    GTEST_SKIP() << "uname is not available";
  }
  EXPECT_EQ(name.getStdString(), peer);
}

TEST_F(ProcessEnvironment, IgnoringSigPipeTurnsABrokenPipeIntoEPIPE) {
  hxc::ignoreSigPipeThisThread();
  int fds[2] = {-1, -1};
  // Once the reading end is closed, each write to the other end meets a broken pipe. errno is
  // cleared before the write so that EPIPE can only come from there.
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  char const byte = 'x';
  errno = 0;
  EXPECT_EQ(::write(fds[1], &byte, 1), -1); // without the switch the process would end here
  EXPECT_EQ(errno, EPIPE);
  ::close(fds[1]);
  struct sigaction current {};
  ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &current), 0);
  // A signal's disposition belongs to the whole process, so it stays ignored after this test.
  EXPECT_EQ(current.sa_handler, SIG_IGN);
}

} // namespace
