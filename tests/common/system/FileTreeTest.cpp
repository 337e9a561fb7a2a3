// Tests of copyPath and deletePath: whole trees, links, refusals and clean-up after failures.
#include "common/system/FileUtilities.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "tests/common/system/FileTestSupport.h"
#include "tests/common/system/TestHomeFolder.h"

namespace hxc {
namespace {

namespace fs = std::filesystem;
using test::readText;
using test::writeText;

// Runs copyPath and deletePath on real trees and inspects the outcome through the standard
// library, lstat and diff, not through the functions under test. makeTree supplies the source for
// most tests. copyPath returns null on success and an error otherwise, while deletePath returns a
// bool. This helper turns a null error into "<null>", so that an unexpected success fails the
// comparison instead of dereferencing null.
String messageOf(std::shared_ptr<BaseError<>> const& error) {
  return error ? error->message : String("<null>");
}

// A small tree: a file with its own permissions and time, a nested folder, a relative link.
void makeTree(std::string const& root) {
  fs::create_directories(root + "/sub/deeper");
  writeText(root + "/top.txt", "top");
  // The explicit length keeps the leading NUL, at which the string would otherwise end.
  writeText(root + "/sub/deeper/leaf.bin", std::string("\0\1\2", 3));
  ::chmod((root + "/top.txt").c_str(), 0640);
  // Sets access and modification time to a moment long past, so a copy that merely got the current
  // time would differ. It has to follow writeText, as writing renews the modification time.
  timespec const times[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, (root + "/top.txt").c_str(), times, 0);
  // The target is stored as relative text, so the link in a copied tree leads to the copy's own
  // top.txt.
  fs::create_symlink("top.txt", root + "/link");
}

TEST(FileTree, CopyPathCopiesTreesKeepingLinksPermissionsAndTimes) {
  test::TestHomeFolder home;
  makeTree(home.path("source"));
  ASSERT_EQ(copyPath(String(home.path("source")), String(home.path("copy"))), nullptr);
  EXPECT_EQ(readText(home.path("copy/top.txt")), "top");
  EXPECT_EQ(readText(home.path("copy/sub/deeper/leaf.bin")), std::string("\0\1\2", 3));
  EXPECT_EQ(test::permissions(home.path("copy/top.txt")), 0640u);
  EXPECT_EQ(fs::last_write_time(home.path("copy/top.txt")),
            fs::last_write_time(home.path("source/top.txt")));
  ASSERT_TRUE(fs::is_symlink(home.path("copy/link")));
  // Compares the link's stored text, which would differ if the copy had made it absolute.
  EXPECT_EQ(fs::read_symlink(home.path("copy/link")), fs::path("top.txt"));
  // The peer: diff sees no difference between the trees.
  std::string const command =
      "diff -r '" + home.path("source") + "' '" + home.path("copy") + "' >/dev/null 2>&1";
  // The result is 0 only if the shell ran and diff found the trees equal; a missing diff fails the
  // test too. By default diff follows links, hence the separate link checks above.
  EXPECT_EQ(std::system(command.c_str()), 0);

  ASSERT_EQ(copyPath(String(home.path("source/top.txt")), String(home.path("single"))), nullptr);
  EXPECT_EQ(readText(home.path("single")), "top");
}

TEST(FileTree, CopyPathRefusesAnExistingDestinationWithoutTouchingIt) {
  test::TestHomeFolder home;
  makeTree(home.path("source"));
  writeText(home.path("file"), "mine");
  // A check that follows links would find nothing at this name and take it for free.
  fs::create_symlink(home.path("nowhere"), home.path("dangling"));
  for (char const* destination : {"file", "dangling"}) {
    EXPECT_NE(copyPath(String(home.path("source")), String(home.path(destination))), nullptr)
        << destination;
  }
  EXPECT_EQ(readText(home.path("file")), "mine");
  // Writing through the dangling link would have created its target.
  EXPECT_FALSE(fs::exists(home.path("nowhere")));
  EXPECT_TRUE(messageOf(copyPath(String(home.path("missing")), String(home.path("x"))))
                  .hasPrefix(String("Could not copy '" + home.path("missing") + "' to '" +
                                    home.path("x") + "': ")));
}

// Guards against endless recursion: a folder copied into itself must not copy its own copy.
TEST(FileTree, CopyPathIntoItselfLeavesTheCopyOut) {
  test::TestHomeFolder home;
  makeTree(home.path("source"));
  // The destination lies two levels inside the source, so the walk meets the new copy while
  // reading sub.
  ASSERT_EQ(copyPath(String(home.path("source")), String(home.path("source/sub/copy"))), nullptr);
  EXPECT_EQ(readText(home.path("source/sub/copy/top.txt")), "top");
  // The rest of sub is still copied; only the copy itself is left out.
  EXPECT_TRUE(fs::is_directory(home.path("source/sub/copy/sub/deeper")));
  EXPECT_FALSE(fs::exists(home.path("source/sub/copy/sub/copy")));
}

// Guards against half copies left behind: an item that cannot be copied (a socket) fails the
// copy and removes what the copy had made.
TEST(FileTree, CopyPathFailureMidwayRemovesThePartialCopy) {
  test::TestHomeFolder home;
  makeTree(home.path("source"));
  std::string const socketPath = home.path("source/sub/socket");
  int const descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The strict comparison leaves room for the closing NUL, so snprintf cannot cut the path short.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  // Binding creates the socket's entry in the folder, and it stays there after the descriptor is
  // closed.
  ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(descriptor);
  EXPECT_NE(copyPath(String(home.path("source")), String(home.path("copy"))), nullptr);
  EXPECT_FALSE(test::existsNoFollow(home.path("copy")));
}

TEST(FileTree, DeletePathRemovesFilesTreesAndLinksButNeverFollowsThem) {
  test::TestHomeFolder home;
  makeTree(home.path("tree"));
  fs::create_directory(home.path("kept"));
  writeText(home.path("kept/precious"), "keep");
  // One link out of the tree lies inside it and one stands alone, as deletion could follow either
  // into "kept".
  fs::create_symlink(home.path("kept"), home.path("tree/sub/link-out"));
  fs::create_symlink(home.path("kept"), home.path("link-to-kept"));
  EXPECT_TRUE(deletePath(String(home.path("tree"))));
  EXPECT_FALSE(test::existsNoFollow(home.path("tree")));
  EXPECT_TRUE(deletePath(String(home.path("link-to-kept"))));
  EXPECT_FALSE(test::existsNoFollow(home.path("link-to-kept")));
  // Checked after both deletions and before the file itself is deleted.
  EXPECT_EQ(readText(home.path("kept/precious")), "keep");
  EXPECT_TRUE(deletePath(String(home.path("kept/precious"))));
  EXPECT_FALSE(deletePath(String(home.path("missing"))));
  EXPECT_FALSE(deletePath(String()));
}

TEST(FileTree, DeletePathRefusesLongPathsWithCharactersBeyondTheBasicPlane) {
  test::TestHomeFolder home;
  // The four bytes are U+1F600 in UTF-8. The second path differs only in having x in their place,
  // which ties the refusal to that character and not to the folder.
  std::string const withEmoji = home.path("note-\xF0\x9F\x98\x80.txt");
  std::string const plain = home.path("note-x.txt");
  writeText(withEmoji, "");
  writeText(plain, "");
  EXPECT_FALSE(deletePath(String(withEmoji)));
  // A refusal must leave the file where it was.
  EXPECT_TRUE(fs::exists(withEmoji));
  EXPECT_TRUE(deletePath(String(plain)));
  EXPECT_FALSE(fs::exists(plain));
}

} // namespace
} // namespace hxc
