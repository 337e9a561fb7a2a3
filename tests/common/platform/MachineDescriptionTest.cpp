// Tests of the machine and system descriptions, against uname as the peer.
#include "common/platform/MachineDescription.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace hxc {
namespace {

using hxc::test::commandLine;

// Feeds crafted os-release texts to osReleaseSystemName, then compares the machine class and the
// system description with what uname prints on the same machine.
TEST(MachineDescription, OsReleaseNamesFollowPrettyNameThenNameAndVersion) {
  struct Case {
    char const* text;
    char const* name;
  } const cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"NAME=Fedora\nVERSION='39 (Workstation)'\n", "Fedora 39 (Workstation)"},
      {"# comment\n  NAME=Arch\n", "Arch"},
      {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\ \\$HOME\"\n", "Say \"hi\" \\ $HOME"},
      {"PRETTY_NAME=\"first\"\nPRETTY_NAME=\"second\"\n", "first"},
      {"PRETTY_NAME=\"windows line\"\r\n", "windows line"},
      {"", ""},
      {"=oops\nNAME\n", ""},
  };
  // PRETTY_NAME wins even when NAME stands before it; without it NAME and VERSION are joined by a
  // space, as in "Fedora 39 (Workstation)". A line with no key or no equals sign adds nothing.
  for (Case const& c : cases) {
    EXPECT_EQ(osReleaseSystemName(c.text), String(c.name)) << c.text;
  }
}

TEST(MachineDescription, MachineClassAndKernelReleaseMatchUname) {
  EXPECT_EQ(platformMachineClass(), String(commandLine("uname -m")));
  String const description = platformOSVersionDescription();
  // The release is searched for, not compared whole, so other text may stand around it.
  EXPECT_NE(description.findSubstring(String("Linux " + commandLine("uname -r"))), -1)
      << description.getStdString();
}

} // namespace
} // namespace hxc
