// Tests of the freedesktop.org home trash: where items go, what the info files record, names
// that are taken, and items on another volume.
#include "common/platform/Trash.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/common/system/FileTestSupport.h"
#include "tests/common/system/TestHomeFolder.h"

namespace hxc {
namespace {

namespace fs = std::filesystem;
using test::readText;
using test::writeText;

// Moves files, folders and links into the trash of a temporary home folder and then inspects the
// disk. Each test creates its own home, calls moveItemToTrash and reads back the files folder,
// which holds the items, and the info folder, which holds a .trashinfo record under the same name.
// A null return means success; otherwise the error carries a message. The last test also needs a
// second writable volume and is skipped without one.
TEST(Trash, ItemMovesInWithAnInfoFileRecordingItsOrigin) {
  test::TestHomeFolder home;
  std::string const trash = home.path(".local/share/Trash");
  EXPECT_EQ(homeTrashFolder(), String(trash));
  std::string const original = home.path("my file%.tex");
  writeText(original, "text");
  ASSERT_EQ(moveItemToTrash(String(original)), nullptr);
  EXPECT_FALSE(fs::exists(original));
  EXPECT_EQ(readText(trash + "/files/my file%.tex"), "text");
  EXPECT_EQ(test::permissions(trash + "/files"), 0700u);
  std::string const info = readText(trash + "/info/my file%.tex.trashinfo");
  // The recorded path is percent-encoded, so a % in the home path itself must be expected as %25.
  // The item's own name turns from "my file%.tex" into "my%20file%25.tex", while the name of the
  // info file above stays unescaped.
  std::string const escaped = std::regex_replace(home.root(), std::regex("%"), "%25");
  // regex_match must cover the whole content, so an extra or missing line fails. Only the shape of
  // the date is checked, since its value depends on the clock.
  EXPECT_TRUE(std::regex_match(
      info,
      std::regex("\\[Trash Info\\]\nPath=" + escaped +
                 "/my%20file%25\\.tex\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
      << info;
}

TEST(Trash, TakenNamesGetANumberBeforeTheExtension) {
  test::TestHomeFolder home;
  std::string const trash = home.path(".local/share/Trash");
  for (char const* content : {"one", "two", "three"}) {
    // The file is written anew in each round because the previous move took it away. The rounds
    // end up as "a.tex", "a 2.tex" and "a 3.tex": numbering starts at 2.
    writeText(home.path("a.tex"), content);
    ASSERT_EQ(moveItemToTrash(String(home.path("a.tex"))), nullptr);
  }
  // A leftover without its info file also takes a name.
  writeText(trash + "/files/b", "leftover");
  writeText(home.path("b"), "new");
  ASSERT_EQ(moveItemToTrash(String(home.path("b"))), nullptr);
  EXPECT_EQ(readText(trash + "/files/a.tex"), "one");
  EXPECT_EQ(readText(trash + "/files/a 2.tex"), "two");
  EXPECT_EQ(readText(trash + "/files/a 3.tex"), "three");
  EXPECT_TRUE(fs::exists(trash + "/info/a 3.tex.trashinfo"));
  EXPECT_EQ(readText(trash + "/files/b"), "leftover");
  EXPECT_EQ(readText(trash + "/files/b 2"), "new");
  // The new item was stored as "b 2", so no record may appear under "b", where it would describe
  // the leftover.
  EXPECT_FALSE(fs::exists(trash + "/info/b.trashinfo"));
}

TEST(Trash, FoldersAndLinksMoveAsTheyAre) {
  test::TestHomeFolder home;
  std::string const trash = home.path(".local/share/Trash");
  fs::create_directories(home.path("folder/inner"));
  writeText(home.path("folder/inner/x"), "x");
  writeText(home.path("target"), "target");
  // The link holds an absolute path. Moving must rename the link itself: following it would put a
  // copy of the target in the trash or take the target away.
  fs::create_symlink(home.path("target"), home.path("link"));
  ASSERT_EQ(moveItemToTrash(String(home.path("folder"))), nullptr);
  ASSERT_EQ(moveItemToTrash(String(home.path("link"))), nullptr);
  EXPECT_EQ(readText(trash + "/files/folder/inner/x"), "x");
  EXPECT_TRUE(fs::is_symlink(trash + "/files/link"));
  EXPECT_EQ(readText(home.path("target")), "target");
}

TEST(Trash, MissingItemIsAnErrorAndLeavesNoInfo) {
  test::TestHomeFolder home;
  std::shared_ptr<BaseError<>> const error = moveItemToTrash(String(home.path("missing")));
  ASSERT_NE(error, nullptr);
  // findSubstring gives -1 when nothing is found, so this requires the system's own text for a
  // missing file to be part of the message.
  EXPECT_NE(error->message.findSubstring(String("No such file or directory")), -1)
      << error->message.getStdString();
  std::string const info = home.path(".local/share/Trash/info");
  // The info folder need not exist, but if it does it must be empty. The existence test comes
  // first because is_empty throws for a missing path.
  EXPECT_TRUE(!fs::exists(info) || fs::is_empty(info));
}

TEST(Trash, ItemOnAnotherVolumeIsCopiedInThenRemoved) {
  test::TestHomeFolder home;
  struct stat homeStatus {};
  struct stat shmStatus {};
  // Different st_dev values mean different volumes, where a plain rename fails and the item has to
  // be copied. If both are on one volume, the test would not reach that case, so it is skipped.
  if (::stat(home.root().c_str(), &homeStatus) != 0 || ::stat("/dev/shm", &shmStatus) != 0 ||
      homeStatus.st_dev == shmStatus.st_dev || ::access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second writable volume at /dev/shm";
  }
  std::string pattern = "/dev/shm/hxc-trash-XXXXXX";
  // mkdtemp replaces the trailing X characters in place, so from here on pattern holds the real
  // folder name.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  fs::create_directory(pattern + "/folder");
  writeText(pattern + "/folder/x", "x");
  std::shared_ptr<BaseError<>> const error = moveItemToTrash(String(pattern + "/folder"));
  // The streamed message is evaluated only when the expectation fails, and then error is not null,
  // so the dereference is valid.
  EXPECT_EQ(error, nullptr) << error->message.getStdString();
  EXPECT_FALSE(fs::exists(pattern + "/folder"));
  EXPECT_EQ(readText(home.path(".local/share/Trash/files/folder/x")), "x");
  // This folder lies outside the temporary home, so it has to be removed here.
  fs::remove_all(pattern);
}

} // namespace
} // namespace hxc
