// Copying, moving and duplicating between and within file systems: duplicate names, the walk
// order, the refusals (copying into itself, every duplicate name taken), failures that keep the
// source, and on the disk a same-device move that keeps the inode, a copy flushed as a whole
// and a link loop that ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/filesystems/FaultInjectingFileSystem.h"
#include "core/filesystems/InMemoryFileSystem.h"
#include "core/filesystems/LocalFileSystem.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using CopyOperation = FaultInjectingFileSystem::Operation;

// Gives a null error a readable text, so a comparison with an expected message fails with "(none)"
// instead of dereferencing null.
std::string message(FileSystem::Error const& error) { return error ? error->message.getStdString() : "(none)"; }

// Tests with two file systems pass different identifiers so that the items of each can be told
// apart. EXPECT is used because ASSERT works only in functions that return void.
std::shared_ptr<InMemoryFileSystem> memory(char const* identifier = "memory") {
  auto fileSystem = std::make_shared<InMemoryFileSystem>();
  EXPECT_EQ(fileSystem->init(identifier), nullptr);
  return fileSystem;
}

// The outcome of the write is not checked here, so a failed put shows up only in the expectations
// that follow.
void put(FileSystem& fileSystem, std::string const& path, std::string const& text = "x") {
  fileSystem.writeData(std::make_shared<hxc::Data>(text.data(), text.size()), path, true, nullptr);
}

std::string contents(InMemoryFileSystem& fileSystem, char const* path) {
  auto data = fileSystem.contentsAtPath(path);
  return data ? std::string(reinterpret_cast<char const*>(data->ptr()), data->size()) : "(missing)";
}

// The error starts out non-null, so a completion that never runs cannot pass for success, which is
// a null error.
struct CopyResult {
  FileSystem::Item item;
  FileSystem::Error error = hxc::makeError("not called");
};

// Returns as soon as copyItem does, so it relies on the completion running before then. The
// completion writes to a local by reference and must not be called later.
CopyResult copy(std::shared_ptr<FileSystem> const& to, std::shared_ptr<FileSystem> const& from, char const* source,
                char const* destination) {
  CopyResult result;
  to->copyItem(makeFileSystemItem(source, from ? from->identifier() : hxc::String("")), from, destination,
               [&](FileSystem::Item item, FileSystem::Error error) { result = {item, error}; });
  return result;
}

// Takes an item, not a path, so that the disk tests can pass one made by the file system itself.
// Like copy(), it needs the completion to run before moveItem returns.
FileSystem::Error move(std::shared_ptr<FileSystem> const& to, std::shared_ptr<FileSystem> const& from,
                       FileSystem::Item const& item, char const* destination) {
  FileSystem::Error result = hxc::makeError("not called");
  to->moveItem(item, from, destination, [&](FileSystem::Error error) { result = error; });
  return result;
}

// The number goes before the last extension, so "archive.tar.gz" becomes "archive.tar-1.gz". A
// number already in the name is kept as part of it: "main-1.tex" gives "main-1-1.tex", not
// "main-2.tex".
TEST(FileSystemCopy, DuplicatesTakeTheFirstFreeNumber) {
  auto fileSystem = memory();
  struct Case {
    std::vector<char const*> existing;
    char const* source;
    char const* duplicate;
  } const cases[] = {
      {{"main.tex"}, "main.tex", "main-1.tex"},
      {{"main.tex", "main-1.tex"}, "main.tex", "main-2.tex"},
      {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar-1.gz"},
      {{"main-1.tex"}, "main-1.tex", "main-1-1.tex"},
  };
  for (auto const& c : cases) {
    // A new file system for each case, so that names made by one case cannot take the duplicates
    // of the next.
    auto each = memory();
    for (char const* path : c.existing) {
      // Each file holds its own name. In the second case "main-2.tex" must then contain
      // "main.tex", which shows that it was copied from the source and not from "main-1.tex".
      put(*each, path, path);
    }
    // Giving the source's own path as destination within one file system is what asks for a
    // duplicate.
    auto result = copy(each, each, c.source, c.source);
    ASSERT_EQ(result.error, nullptr) << message(result.error);
    EXPECT_EQ(result.item->path.getStdString(), c.duplicate);
    EXPECT_EQ(contents(*each, c.duplicate), c.source);
  }
  // A folder is duplicated with its whole tree.
  put(*fileSystem, "figures/a.pdf", "A");
  put(*fileSystem, "figures/sub/b.pdf", "B");
  auto folder = copy(fileSystem, fileSystem, "figures", "figures");
  ASSERT_EQ(folder.error, nullptr) << message(folder.error);
  EXPECT_EQ(folder.item->path.getStdString(), "figures-1");
  EXPECT_EQ(contents(*fileSystem, "figures-1/a.pdf"), "A");
  EXPECT_EQ(contents(*fileSystem, "figures-1/sub/b.pdf"), "B");
}

// With every duplicate name taken the copy once had no destination at all.
TEST(FileSystemCopy, EveryDuplicateNameTakenIsAnError) {
  auto fileSystem = memory();
  put(*fileSystem, "main.tex");
  // Takes the names from "main-1.tex" to "main-100.tex", where the search for a free number ends.
  for (int n = 1; n <= 100; ++n) {
    put(*fileSystem, "main-" + std::to_string(n) + ".tex");
  }
  // The search itself reports failure as a null item; the copy below must turn that into an error.
  EXPECT_EQ(fileSystem->duplicateItemForItem(makeFileSystemItem("main.tex", "memory")), nullptr);
  auto result = copy(fileSystem, fileSystem, "main.tex", "main.tex");
  EXPECT_EQ(result.item, nullptr);
  EXPECT_EQ(message(result.error), "Error duplicating file (Code 12): main.tex");
  // The next number is free, yet it must not be used.
  EXPECT_FALSE(fileSystem->itemExistsAtPath("main-101.tex"));
}

TEST(FileSystemCopy, BetweenFileSystemsAndOntoExistingItems) {
  auto from = memory("from");
  auto to = memory("to");
  put(*from, "p/main.tex", "main");
  // The same path in another file system is no duplicate, so the name stays unnumbered and the
  // returned item carries the identifier of the target.
  auto same = copy(to, from, "p/main.tex", "p/main.tex");
  ASSERT_EQ(same.error, nullptr);
  EXPECT_EQ(same.item->path.getStdString(), "p/main.tex");
  EXPECT_EQ(same.item->fileSystemIdentifier.getStdString(), "to");
  EXPECT_EQ(contents(*to, "p/main.tex"), "main");

  put(*to, "q/main.tex", "theirs");
  // An existing file at the destination refuses the copy and keeps its contents; neither
  // overwriting nor numbering takes place.
  auto onto = copy(to, from, "p/main.tex", "q/main.tex");
  EXPECT_EQ(onto.item, nullptr);
  EXPECT_EQ(message(onto.error),
            "Error copying content between file systems: Error writing data: File already exists! (Code 2).");
  EXPECT_EQ(contents(*to, "q/main.tex"), "theirs");

  // reset() discards the returned error. The folder holds no file whose copy could create it on
  // the way, so the copy must make "e" itself.
  from->createDirectoryAtPath("empty").reset();
  auto empty = copy(to, from, "empty", "e");
  ASSERT_EQ(empty.error, nullptr);
  EXPECT_EQ(to->itemExistsAtPathAndIsDirectory("e"), std::make_pair(true, true));

  // Each row breaks one argument and leaves the others usable, so the message shows which check
  // refused. The last row has valid arguments but a source path that does not exist.
  struct Refusal {
    FileSystem::Item item;
    std::shared_ptr<FileSystem> source;
    char const* destination;
    char const* error;
  } const refusals[] = {
      {nullptr, from, "x", "Original item is nil."},
      {makeFileSystemItem("p", "from"), nullptr, "x", "Original file system is nil."},
      {makeFileSystemItem("p", "from"), from, "", "Destination path is blank."},
      {makeFileSystemItem("nothing", "from"), from, "x", "fileDoesNotExist (Code 17)."},
  };
  for (auto const& r : refusals) {
    CopyResult result;
    // Called directly because copy() builds its item from a path and could not pass a null one.
    to->copyItem(r.item, r.source, r.destination, [&](FileSystem::Item item, FileSystem::Error error) {
      result = {item, error};
    });
    EXPECT_EQ(message(result.error), r.error);
    EXPECT_EQ(result.item, nullptr);
  }
  EXPECT_FALSE(to->itemExistsAtPath("x"));
}

TEST(FileSystemCopy, FoldersComeFirstThenFilesBreadthFirst) {
  auto from = memory("from");
  put(*from, "root/A/x", "x");
  put(*from, "root/y", "y");
  auto inner = memory("to");
  auto to = std::make_shared<FaultInjectingFileSystem>();
  ASSERT_EQ(to->init(inner), nullptr);
  // Failing the second write shows the order. Breadth first, "root/y" is written first and
  // "root/A/x" fails; depth first, "A/x" would have been written before "y".
  to->failCall(CopyOperation::write, 2);
  auto result = copy(to, from, "root", "copy");
  // rfind with position 0 returns 0 only if the message starts with this text, so the rest of the
  // message may vary.
  EXPECT_EQ(message(result.error).rfind("Error copying content between file systems: Error writing data: ", 0), 0u);
  // The two folders are "copy" and "copy/A". The second exists although its one file failed, so
  // folders are made before files.
  EXPECT_EQ(to->callCount(CopyOperation::makeFolder), 2);
  EXPECT_EQ(contents(*inner, "copy/y"), "y");
  EXPECT_FALSE(inner->itemExistsAtPath("copy/A/x"));
  EXPECT_EQ(inner->itemExistsAtPathAndIsDirectory("copy/A"), std::make_pair(true, true));
}

// A folder copied below itself met its own copy in the walk and never ended.
TEST(FileSystemCopy, CopyingOrMovingIntoItselfIsRefused) {
  auto fileSystem = memory();
  put(*fileSystem, "p/a.tex");
  // The last two spellings lead into "p" only once "." and ".." are resolved. A plain comparison
  // of prefixes would miss "q/../p/sub".
  for (char const* destination : {"p/sub", "p/sub/deeper", "p/./sub", "q/../p/sub"}) {
    auto result = copy(fileSystem, fileSystem, "p", destination);
    EXPECT_EQ(message(result.error).rfind("Cannot copy an item into itself: ", 0), 0u) << destination;
    EXPECT_NE(move(fileSystem, fileSystem, makeFileSystemItem("p", "memory"), destination), nullptr);
  }
  // The refusal must come before anything is created, so no part of the destination may exist.
  EXPECT_FALSE(fileSystem->itemExistsAtPath("p/sub"));
  EXPECT_TRUE(fileSystem->itemExistsAtPath("p/a.tex"));
  // A sibling whose name merely starts the same is not inside.
  EXPECT_EQ(copy(fileSystem, fileSystem, "p", "pq").error, nullptr);
  EXPECT_TRUE(fileSystem->itemExistsAtPath("pq/a.tex"));
}

TEST(FileSystemCopy, FailedStepsOfAMoveKeepTheSource) {
  // The rows stop the move at successive points: listing "p", listing its subfolder, reading the
  // second file after the first was read, and removing the source once the copy is done. In each
  // case both source files must still be there.
  struct Case {
    CopyOperation operation;
    int call;
    char const* prefix;
  } const cases[] = {
      {CopyOperation::list, 1, "Error in copy stage of move: Unknown (Code 1)."},
      {CopyOperation::list, 2, "Error in copy stage of move: Unknown (Code 1)."},
      {CopyOperation::read, 2, "Error in copy stage of move: Error copying content between file systems: Error reading data"},
      {CopyOperation::remove, 1, "Error in copy stage of move: Failed to delete! (Code 9): Injected failure of removal 1"},
  };
  for (auto const& c : cases) {
    // Faults are chosen by call number, so each row starts with a new decorator and its own tree.
    // The checks read inner directly and so bypass the injected faults.
    auto inner = memory("from");
    put(*inner, "p/a.tex", "a");
    put(*inner, "p/sub/b.tex", "b");
    auto from = std::make_shared<FaultInjectingFileSystem>();
    ASSERT_EQ(from->init(inner), nullptr);
    auto to = memory("to");
    from->failCall(c.operation, c.call);
    auto error = move(to, from, makeFileSystemItem("p", "from"), "moved");
    EXPECT_EQ(message(error).rfind(c.prefix, 0), 0u) << message(error);
    EXPECT_EQ(contents(*inner, "p/a.tex"), "a");
    EXPECT_EQ(contents(*inner, "p/sub/b.tex"), "b");
  }
  // The same kind of move without a fault: here the source must be gone, which shows that the
  // cases above kept it because of the failure.
  auto from = memory("from");
  put(*from, "p/a.tex", "a");
  auto to = memory("to");
  EXPECT_EQ(move(to, from, makeFileSystemItem("p", "from"), "moved"), nullptr);
  EXPECT_EQ(contents(*to, "moved/a.tex"), "a");
  EXPECT_FALSE(from->itemExistsAtPath("p"));
}

// Each file's copy once started inside the completion of the one before, nesting a stack frame
// chain per file.
TEST(FileSystemCopy, ManyFilesDoNotNestTheStack) {
  auto from = memory("from");
  // The files are empty because only their number matters: stack use that grew with each file
  // would be multiplied by 10000. Such growth would show as a crash, not as a failed expectation.
  for (int n = 0; n < 10000; ++n) {
    put(*from, "t/f" + std::to_string(n), "");
  }
  auto to = memory("to");
  auto result = copy(to, from, "t", "t");
  ASSERT_EQ(result.error, nullptr) << message(result.error);
  EXPECT_TRUE(to->itemExistsAtPath("t/f9999"));
}

// GoogleTest builds a new fixture for each test, so each gets its own home folder and file system.
// If an ASSERT in SetUp fails, the test body does not run.
class LocalCopyTest : public ::testing::Test {
protected:
  void SetUp() override {
    _local = std::make_shared<LocalFileSystem>();
    ASSERT_EQ(_local->init("local", "Local Disk", "/", ""), nullptr);
  }
  std::string path(std::string const& name) const { return _home.path("work/" + name); }
  // Keeps the first half of the returned pair and drops the second, so the path should already
  // exist when this is called.
  FileSystem::Item item(std::string const& name) { return _local->makeItemFromPath(path(name)).first; }

  // Declared before _local and therefore destroyed after it, so the folder outlasts the fixture's
  // reference to the file system.
  hxc::test::TestHomeFolder _home;
  std::shared_ptr<LocalFileSystem> _local;
};

// A move on one device was a copy and a removal: a new inode, and a window in which both existed.
TEST_F(LocalCopyTest, MoveOnOneDeviceRenamesAndKeepsTheInode) {
  test::writeFile(path("src/tree/a.tex"), "a");
  struct stat before {};
  ASSERT_EQ(::stat(path("src/tree").c_str(), &before), 0);
  // "dst" does not exist yet, so the move has to create the missing parent before it renames.
  ASSERT_EQ(move(_local, _local, item("src/tree"), path("dst/tree").c_str()), nullptr);
  struct stat after {};
  ASSERT_EQ(::stat(path("dst/tree").c_str(), &after), 0);
  // A rename keeps the inode number, whereas a copied folder would be a new one with its own
  // number.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(test::readFile(path("dst/tree/a.tex")), "a");
  EXPECT_FALSE(fs::exists(path("src/tree")));
  // The source must not turn up in the trash either, as it would if the move had copied it and
  // then deleted the original.
  EXPECT_FALSE(fs::exists(_home.path(".local/share/Trash/files/tree")));

  test::writeFile(path("other.tex"), "other");
  test::writeFile(path("taken.tex"), "taken");
  // On POSIX systems a plain rename silently replaces an existing file, so the move has to refuse
  // a taken destination itself. Both files must keep their contents.
  EXPECT_NE(move(_local, _local, item("other.tex"), path("taken.tex").c_str()), nullptr);
  EXPECT_EQ(test::readFile(path("taken.tex")), "taken");
  EXPECT_EQ(test::readFile(path("other.tex")), "other");
  // Moving a folder into itself and moving a file onto itself must both be errors; the tree moved
  // earlier must survive.
  EXPECT_NE(move(_local, _local, item("dst"), path("dst/inside").c_str()), nullptr);
  EXPECT_NE(move(_local, _local, item("other.tex"), path("other.tex").c_str()), nullptr);
  EXPECT_TRUE(fs::exists(path("dst/tree/a.tex")));

  // From another file system: copied, then removed there.
  auto from = memory("from");
  put(*from, "m/n.tex", "n");
  ASSERT_EQ(move(_local, from, makeFileSystemItem("m", "from"), path("m").c_str()), nullptr);
  EXPECT_EQ(test::readFile(path("m/n.tex")), "n");
  EXPECT_FALSE(from->itemExistsAtPath("m"));
}

// A copy onto the disk writes its files in one batch, flushed at its end: nothing is replaced,
// the files written before a failure are there whole, and no temporary file is left behind.
TEST_F(LocalCopyTest, ACopyOnTheDiskLeavesWholeFilesAndNoTemporaries) {
  test::writeFile(path("src/a.tex"), "a");
  test::writeFile(path("src/sub/b.tex"), "b");
  test::writeFile(path("src/sub/c.tex"), "c");
  // Searches the whole work folder, so the single check at the end covers the successful copy, the
  // refused one and the one that failed midway.
  auto const temporaries = [&] {
    int count = 0;
    for (auto const& entry : fs::recursive_directory_iterator(path(""))) {
      count += entry.path().extension() == ".tmp" ? 1 : 0;
    }
    return count;
  };
  auto result = copy(_local, _local, path("src").c_str(), path("dst").c_str());
  ASSERT_EQ(result.error, nullptr) << message(result.error);
  EXPECT_EQ(test::readFile(path("dst/a.tex")), "a");
  EXPECT_EQ(test::readFile(path("dst/sub/c.tex")), "c");

  test::writeFile(path("onto.tex"), "theirs");
  result = copy(_local, _local, path("src/sub/b.tex").c_str(), path("onto.tex").c_str());
  EXPECT_EQ(message(result.error),
            "Error copying content between file systems: Error writing data: File already exists! (Code 2).");
  EXPECT_EQ(test::readFile(path("onto.tex")), "theirs");

  auto source = std::make_shared<FaultInjectingFileSystem>();
  ASSERT_EQ(source->init(_local), nullptr);
  // The first read is "src/a.tex", as files nearer the top come first. The second, in "src/sub",
  // fails, so "failed/a.tex" must be complete and "failed/sub/b.tex" absent.
  source->failCall(CopyOperation::read, 2);
  result = copy(_local, source, path("src").c_str(), path("failed").c_str());
  EXPECT_EQ(message(result.error).rfind("Error copying content between file systems: Error reading data", 0), 0u)
      << message(result.error);
  EXPECT_EQ(test::readFile(path("failed/a.tex")), "a");
  EXPECT_FALSE(fs::exists(path("failed/sub/b.tex")));
  EXPECT_EQ(temporaries(), 0);
}

// A link back up the tree made the walk endless.
TEST_F(LocalCopyTest, ALinkLoopEndsTheWalk) {
  test::writeFile(path("loop/a.tex"), "a");
  // The target is relative to the link's own folder, so "loop/up" leads to the folder that
  // contains "loop". Following it reaches "loop" a second time, at "loop/up/loop".
  fs::create_directory_symlink("..", path("loop/up"));
  auto decorated = std::make_shared<FaultInjectingFileSystem>();
  ASSERT_EQ(decorated->init(_local), nullptr);
  // Runs once with the local file system and once through a decorator around it, so finding the
  // loop must not depend on the source being a LocalFileSystem itself.
  for (auto const& source : {std::shared_ptr<FileSystem>(_local), std::shared_ptr<FileSystem>(decorated)}) {
    auto result = copy(_local, source, path("loop").c_str(), path("copy").c_str());
    EXPECT_EQ(message(result.error).rfind("Folder met twice during copy (a link loop): ", 0), 0u)
        << message(result.error);
    // Clears the partial copy so that the second round starts with a free destination. remove_all
    // deletes symbolic links without following them, so the source is not touched.
    fs::remove_all(path("copy"));
  }
  EXPECT_TRUE(fs::exists(path("loop/a.tex")));
}

// A listing failure once gave an empty folder, and the move then trashed the unread source.
TEST_F(LocalCopyTest, ListingFailureDuringMoveKeepsTheSource) {
  test::writeFile(path("keep/a.tex"), "a");
  test::writeFile(path("keep/sub/b.tex"), "b");
  auto source = std::make_shared<FaultInjectingFileSystem>();
  ASSERT_EQ(source->init(_local), nullptr);
  // The first listing, of "keep", succeeds and the second, of "keep/sub", fails. The copy then
  // knows part of the tree, and the move must not take that part for the whole.
  source->failCall(CopyOperation::list, 2);
  auto to = memory("to");
  auto error = move(to, source, item("keep"), "moved");
  EXPECT_EQ(message(error), "Error in copy stage of move: Unknown (Code 1).");
  // One file lies in the folder that could not be listed and the other in the folder that could;
  // both must remain.
  EXPECT_EQ(test::readFile(path("keep/sub/b.tex")), "b");
  EXPECT_EQ(test::readFile(path("keep/a.tex")), "a");
}

} // namespace
} // namespace zd
