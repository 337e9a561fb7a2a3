// Tests of the single-item file functions: information, reading, atomic writing, folders,
// moving, recycling and the per-thread current folder.
#include "common/system/FileUtilities.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "common/core/Data.h"
#include "common/core/Reader.h"
#include "common/core/Streams.h"
#include "tests/common/system/ChildProcessRole.h"
#include "tests/common/system/FileTestSupport.h"
#include "tests/common/system/TestHomeFolder.h"

namespace hxc {
namespace {

namespace fs = std::filesystem;
using test::readText;
using test::writeText;

std::shared_ptr<Data> fileDataOf(std::string const& text) {
  return std::make_shared<Data>(text.data(), text.size());
}

std::string fileTextOf(std::shared_ptr<Data> const& data) {
  return data ? std::string(reinterpret_cast<char const*>(data->ptr()), data->size()) : "<null>";
}

String fileMessageOf(std::shared_ptr<BaseError<>> const& error) {
  return error ? error->message : String("<null>");
}

// ---- Existence and information ----

TEST(FileUtilities, ExistenceQueriesFollowLinksAndTellFoldersApart) {
  test::TestHomeFolder home;
  writeText(home.path("file"), "x");
  fs::create_directory(home.path("folder"));
  fs::create_symlink(home.path("file"), home.path("link-to-file"));
  fs::create_symlink(home.path("folder"), home.path("link-to-folder"));
  fs::create_symlink(home.path("nowhere"), home.path("dangling"));
  struct Case {
    char const* name;
    bool file;
    bool folder;
  } const cases[] = {
      {"file", true, false},          {"folder", true, true},     {"link-to-file", true, false},
      {"link-to-folder", true, true}, {"dangling", false, false}, {"missing", false, false},
  };
  for (Case const& c : cases) {
    String const path(home.path(c.name));
    EXPECT_EQ(fileExistsAtPath(path), c.file) << c.name;
    EXPECT_EQ(folderExistsAtPath(path), c.folder) << c.name;
    EXPECT_EQ(itemExistsAtPath(path), c.file || c.folder) << c.name;
  }
}

// Guards against a path being cut short at U+0000 and then naming another item.
TEST(FileUtilities, PathWithNulCharacterNamesNothing) {
  test::TestHomeFolder home;
  String path(home.root());
  path.appendCharacter(U'\0');
  path.appendString(String("/ignored"));
  EXPECT_FALSE(fileExistsAtPath(path));
  EXPECT_EQ(readFromPath(path), nullptr);
  EXPECT_NE(writeStringAtomicallyToPath(String("x"), path), nullptr);
}

TEST(FileUtilities, SizeAndDatesComeFromTheStatusQuery) {
  test::TestHomeFolder home;
  writeText(home.path("file"), "12345");
  struct stat status {};
  ASSERT_EQ(::stat(home.path("file").c_str(), &status), 0);
  EXPECT_EQ(fileSize(String(home.path("file"))), std::make_pair(int64_t{5}, true));
  EXPECT_EQ(fileModificationDate(String(home.path("file"))),
            std::make_pair(static_cast<int64_t>(status.st_mtim.tv_sec), true));
  auto const created = fileCreationDate(String(home.path("file")));
  EXPECT_TRUE(created.second);
  EXPECT_LE(created.first, static_cast<int64_t>(status.st_mtim.tv_sec));
  for (auto const& query : {fileSize, fileModificationDate, fileCreationDate}) {
    EXPECT_EQ(query(String(home.path("missing"))), std::make_pair(int64_t{0}, false));
  }
}

TEST(FileUtilities, IsLittleEndianOnThisPlatform) {
  EXPECT_TRUE(isLittleEndian());
}

// ---- Reading ----

TEST(FileUtilities, ReadFromPathGivesWholeFileEmptyDataOrNull) {
  test::TestHomeFolder home;
  std::string binary("a\0b\xff", 4);
  writeText(home.path("binary"), binary);
  writeText(home.path("empty"), "");
  fs::create_directory(home.path("folder"));
  EXPECT_EQ(fileTextOf(readFromPath(String(home.path("binary")))), binary);
  std::shared_ptr<Data> const empty = readFromPath(String(home.path("empty")));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->size(), 0u);
  EXPECT_EQ(readFromPath(String(home.path("missing"))), nullptr);
  EXPECT_EQ(readFromPath(String(home.path("folder"))), nullptr);
}

TEST(FileUtilities, StringFromPathDecodesOrFails) {
  test::TestHomeFolder home;
  writeText(home.path("latin1"), "caf\xe9");
  auto const decoded = stringFromPathWithEncoding(String(home.path("latin1")), Encoding::ISOLatin1);
  EXPECT_TRUE(decoded.second);
  EXPECT_EQ(decoded.first, String("café"));
  EXPECT_FALSE(stringFromPathWithEncoding(String(home.path("latin1")), Encoding::UTF8).second);
  EXPECT_FALSE(stringFromPathWithEncoding(String(home.path("missing")), Encoding::UTF8).second);
}

TEST(FileUtilities, ReaderFromPathReadsTheFileOrIsNull) {
  test::TestHomeFolder home;
  writeText(home.path("file"), "ab");
  std::shared_ptr<FileReader> const reader = readerFromPath(String(home.path("file")));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->readByte(), 'a');
  EXPECT_EQ(reader->readByte(), 'b');
  EXPECT_EQ(readerFromPath(String(home.path("missing"))), nullptr);
}

// ---- Atomic writing ----

TEST(FileUtilities, AtomicWriteCreatesOrReplacesAndLeavesNoAuxiliaryFile) {
  test::TestHomeFolder home;
  fs::create_directory(home.path("out"));
  String const target(home.path("out/file.txt"));
  ASSERT_EQ(writeAtomicallyToPath(fileDataOf("first"), target), nullptr);
  EXPECT_EQ(readText(home.path("out/file.txt")), "first");
  ASSERT_EQ(writeStringAtomicallyToPath(String("zweite Fassung ü"), target), nullptr);
  EXPECT_EQ(readText(home.path("out/file.txt")), "zweite Fassung ü");
  // A text held in another form than UTF-8 is written as its UTF-8; the empty text as no bytes.
  String wide;
  wide.loadStorageFromUTF32(U"dritte \u00FC \U0001F600", 10);
  ASSERT_EQ(writeStringAtomicallyToPath(wide, target), nullptr);
  EXPECT_EQ(readText(home.path("out/file.txt")), "dritte ü 😀");
  String narrow("vierte \xC3\xBC");
  narrow.hint(String::RandomAccess);
  ASSERT_EQ(writeStringAtomicallyToPath(narrow, target), nullptr);
  EXPECT_EQ(readText(home.path("out/file.txt")), "vierte ü");
  ASSERT_EQ(writeStringAtomicallyToPath(String(), target), nullptr);
  EXPECT_EQ(readText(home.path("out/file.txt")), "");
  ASSERT_EQ(writeAtomicallyToPath(std::make_shared<Data>(), target), nullptr);
  EXPECT_EQ(readText(home.path("out/file.txt")), "");
  EXPECT_EQ(std::distance(fs::directory_iterator(home.path("out")), fs::directory_iterator()), 1);
}

TEST(FileUtilities, AtomicWriteKeepsPermissionsOfTheReplacedFile) {
  test::TestHomeFolder home;
  std::string const path = home.path("script.sh");
  writeText(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0750), 0);
  ASSERT_EQ(writeStringAtomicallyToPath(String("new"), String(path)), nullptr);
  EXPECT_EQ(test::permissions(path), 0750u);

  mode_t const mask = ::umask(022);
  ::umask(mask);
  ASSERT_EQ(writeStringAtomicallyToPath(String("fresh"), String(home.path("fresh"))), nullptr);
  EXPECT_EQ(test::permissions(home.path("fresh")), 0666u & ~mask);
}

TEST(FileUtilities, AtomicWriteFailureNamesTheCauseAndKeepsTheOldFile) {
  test::TestHomeFolder home;
  std::shared_ptr<BaseError<>> const noFolder =
      writeAtomicallyToPath(fileDataOf("x"), String(home.path("none/file")));
  ASSERT_NE(noFolder, nullptr);
  EXPECT_EQ(fileMessageOf(noFolder), String("writeAtomicallyToPath(): No such file or directory"));

  fs::create_directory(home.path("folder"));
  EXPECT_NE(writeAtomicallyToPath(fileDataOf("x"), String(home.path("folder"))), nullptr);
  EXPECT_TRUE(fs::is_directory(home.path("folder")));
  EXPECT_TRUE(fs::is_empty(home.path("folder")));

  writeText(home.path("kept"), "old");
  EXPECT_TRUE(fileMessageOf(writeAtomicallyToPath(nullptr, String(home.path("kept"))))
                  .hasPrefix(String("writeAtomicallyToPath(): ")));
  EXPECT_EQ(readText(home.path("kept")), "old");
}

// The temporaries our atomic writes rename over visible files are told from other hidden names
// (the sandbox of a TeX run leaves them in sight, so that a save during the run stays whole).
TEST(FileUtilities, TellsTheTemporariesOfAtomicWritesOfVisibleFiles) {
  struct Case {
    char const* name;
    bool temporary;
  };
  for (Case const& c : {Case{".main.tex.0123456789abcdef.tmp", true}, Case{".a.0123456789ABCDEF.tmp", true},
                        Case{".main.tex.zendri-save-4242-7ffd1c", true}, Case{".env", false},
                        Case{".latexmkrc", false}, Case{"..env.0123456789abcdef.tmp", false},
                        Case{"..env.zendri-save-1-2", false}, Case{".0123456789abcdef.tmp", false},
                        Case{"..0123456789abcdef.tmp", false}, Case{".main.tex.0123.tmp", false},
                        Case{".main.tex.0123456789abcdeg.tmp", false}, Case{".zendri-save-1-2", false},
                        Case{"main.tex.zendri-save-1-2", false}, Case{"main.tex.0123456789abcdef.tmp", false}}) {
    EXPECT_EQ(isAtomicWriteTemporaryOfVisibleFile(c.name), c.temporary) << c.name;
  }
}

// Batched writes show nothing under a name until finish, then every file whole; what appeared
// at a name meanwhile is kept and reported while the others still arrive; an unfinished batch
// and a failed one leave no temporary files.
TEST(FileUtilities, BatchedWritesAppearWholeAtFinishAndReplaceNothing) {
  test::TestHomeFolder home;
  fs::create_directories(home.path("out/sub"));
  auto const entries = [&](std::string const& folder) {
    return std::distance(fs::directory_iterator(home.path(folder)), fs::directory_iterator());
  };
  {
    BatchedFileWrites batch;
    ASSERT_EQ(batch.add(fileDataOf("a"), String(home.path("out/a.tex"))), nullptr);
    ASSERT_EQ(batch.add(fileDataOf(std::string(100000, 'b')), String(home.path("out/sub/b.tex"))), nullptr);
    ASSERT_EQ(batch.add(std::make_shared<Data>(), String(home.path("out/empty"))), nullptr);
    ASSERT_EQ(batch.add(fileDataOf("theirs?"), String(home.path("out/taken"))), nullptr);
    EXPECT_EQ(fileMessageOf(batch.add(fileDataOf("x"), String(home.path("none/x")))),
              String("BatchedFileWrites: " + home.path("none/x") + ": No such file or directory"));
    EXPECT_FALSE(fs::exists(home.path("out/a.tex")));
    EXPECT_EQ(entries("out"), 4); // sub and three temporaries
    writeText(home.path("out/taken"), "theirs");
    EXPECT_EQ(fileMessageOf(batch.finish()),
              String("BatchedFileWrites: " + home.path("out/taken") + ": File exists"));
  }
  EXPECT_EQ(readText(home.path("out/a.tex")), "a");
  EXPECT_EQ(readText(home.path("out/sub/b.tex")), std::string(100000, 'b'));
  EXPECT_EQ(readText(home.path("out/empty")), "");
  EXPECT_EQ(readText(home.path("out/taken")), "theirs");
  EXPECT_EQ(entries("out"), 4);
  EXPECT_EQ(entries("out/sub"), 1);

  // Many files: the file system is flushed as a whole.
  fs::create_directory(home.path("many"));
  {
    BatchedFileWrites batch;
    for (int n = 0; n < 20; ++n) {
      ASSERT_EQ(batch.add(fileDataOf(std::to_string(n)), String(home.path("many/" + std::to_string(n)))), nullptr);
    }
    writeText(home.path("many/7"), "theirs");
    EXPECT_EQ(fileMessageOf(batch.finish()), String("BatchedFileWrites: " + home.path("many/7") + ": File exists"));
  }
  EXPECT_EQ(entries("many"), 20);
  EXPECT_EQ(readText(home.path("many/19")), "19");
  EXPECT_EQ(readText(home.path("many/7")), "theirs");

  fs::create_directory(home.path("unfinished"));
  {
    BatchedFileWrites batch;
    ASSERT_EQ(batch.add(fileDataOf("c"), String(home.path("unfinished/c.tex"))), nullptr);
    EXPECT_EQ(entries("unfinished"), 1);
  }
  EXPECT_EQ(entries("unfinished"), 0);
}

// Child role: writes the two contents over the target in turn, for ever, and marks the first
// completed write, until the parent kills it.
int atomicWriterRole(std::string const& target) {
  std::shared_ptr<Data> const contents[2] = {fileDataOf(std::string(3 << 20, 'A')),
                                             fileDataOf(std::string(2 << 20, 'B'))};
  for (uint64_t round = 0;; ++round) {
    if (writeAtomicallyToPath(contents[round % 2], String(target)) != nullptr) {
      return 3;
    }
    if (round == 0) {
      writeText(target + ".started", "");
    }
  }
}
HXC_TEST_CHILD_ROLE_REGISTER("atomic-writer", atomicWriterRole);

// Guards against torn files: while a writer replaces the target again and again, every read
// sees a whole file; and a writer killed with SIGKILL at any moment leaves the target byte for
// byte equal to the old content or to one complete new content.
TEST(FileUtilities, AtomicWriteShowsOnlyWholeFilesEvenWhenKilled) {
  test::TestHomeFolder home;
  std::string const target = home.path("target.bin");
  std::string const old = "old content";
  std::string const first(3 << 20, 'A');
  std::string const second(2 << 20, 'B');
  auto const whole = [&](std::string const& content) {
    return content == old || content == first || content == second;
  };
  writeText(target, old);
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 6; ++round) {
    fs::remove(target + ".started");
    pid_t const child = test::spawnChildRole("atomic-writer", target);
    ASSERT_GT(child, 0);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(target + ".started") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Reads meanwhile, for a random number of them, so that the kill lands anywhere in a write,
    // flush or rename.
    for (unsigned reads = 1 + random() % 20; reads > 0; --reads) {
      std::string const content = readText(target);
      if (!whole(content)) {
        ::kill(child, SIGKILL);
        (void)test::waitForChild(child);
        FAIL() << "round " << round << ": a reader saw a torn file of " << content.size()
               << " bytes";
      }
    }
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    test::ChildOutcome const outcome = test::waitForChild(child);
    ASSERT_EQ(outcome.signal, SIGKILL) << "the writer ended by itself with " << outcome.exitCode;
    std::string const content = readText(target);
    ASSERT_TRUE(whole(content)) << "round " << round << ": torn file of " << content.size()
                                << " bytes";
  }
}

// ---- Folders ----

TEST(FileUtilities, EnsureFolderExistsMakesParentsAndRefusesFiles) {
  test::TestHomeFolder home;
  EXPECT_EQ(ensureFolderExists(String(home.path("a/b/c"))), nullptr);
  EXPECT_TRUE(fs::is_directory(home.path("a/b/c")));
  EXPECT_EQ(ensureFolderExists(String(home.path("a/b"))), nullptr);

  writeText(home.path("file"), "");
  EXPECT_EQ(fileMessageOf(ensureFolderExists(String(home.path("file")))),
            String("A file exists at the given path, so a directory cannot be created."));
  EXPECT_TRUE(fileMessageOf(ensureFolderExists(String(home.path("file/below"))))
                  .hasPrefix(String("Failed to create directory: ")));
}

// The folders within a base are made one in another, never the base: a project folder removed
// under the open project is not brought back by a run making its intermediate folders.
TEST(FileUtilities, EnsureFolderExistsWithinMakesOnlyWhatIsBelowTheBase) {
  test::TestHomeFolder home;
  fs::create_directories(home.path("base/there"));
  fs::create_directories(home.path("elsewhere"));
  fs::create_symlink(home.path("elsewhere"), home.path("base/link"));
  writeText(home.path("base/file"), "");
  struct Case {
    char const* base;
    char const* relative;
    bool made;
    char const* absent; // what must not exist afterwards
  } const cases[] = {
      {"base", ".zendritmp/chapters/deeper", true, ""},
      {"base", "there", true, ""},
      {"base", "./there//again/", true, ""},
      {"gone", ".zendritmp/chapters", false, "gone"},
      {"base", "link/below", false, "elsewhere/below"},
      {"base", "file/below", false, ""},
      {"base", "../outside", false, "outside"},
      {"base", "/absolute", false, ""},
  };
  for (auto const& each : cases) {
    SCOPED_TRACE(std::string(each.base) + " / " + each.relative);
    auto const error =
        ensureFolderExistsWithin(String(home.path(each.base)), String(each.relative));
    EXPECT_EQ(error == nullptr, each.made)
        << (error ? error->message.getStdString() : std::string());
    if (each.made) {
      EXPECT_TRUE(fs::is_directory(home.path(std::string(each.base) + "/" + each.relative)));
    } else {
      EXPECT_TRUE(fileMessageOf(error).hasPrefix(String("Failed to create directory: ")));
    }
    if (*each.absent != 0) {
      EXPECT_FALSE(fs::exists(home.path(each.absent)));
    }
  }
}

TEST(FileUtilities, EnsureFolderExistsExpandsTildeToTheHomeFolder) {
  test::TestHomeFolder home;
  EXPECT_EQ(ensureFolderExists(String("~/made/here")), nullptr);
  EXPECT_TRUE(fs::is_directory(home.path("made/here")));
}

// ---- Moving ----

TEST(FileUtilities, MoveWithoutOverwriteRefusesAnExistingDestination) {
  test::TestHomeFolder home;
  writeText(home.path("source"), "source");
  writeText(home.path("file"), "file");
  fs::create_directory(home.path("folder"));
  fs::create_symlink(home.path("nowhere"), home.path("dangling"));
  struct Case {
    char const* destination;
    char const* message;
  } const cases[] = {
      {"file", "hxc::movePath: File already exists at path "},
      {"folder", "hxc::movePath: Folder already exists at path "},
      {"dangling", "hxc::movePath: File already exists at path "},
  };
  for (Case const& c : cases) {
    String const destination(home.path(c.destination));
    EXPECT_EQ(fileMessageOf(movePath(String(home.path("source")), destination, false)),
              String(c.message) + destination);
    EXPECT_EQ(fileMessageOf(file_detail::moveWithoutReplacingByLinking(String(home.path("source")),
                                                                   destination)),
              String(c.message) + destination);
  }
  EXPECT_EQ(readText(home.path("source")), "source");
  EXPECT_EQ(readText(home.path("file")), "file");
  EXPECT_TRUE(fs::is_empty(home.path("folder")));
}

TEST(FileUtilities, MoveRenamesAndOverwritesOnlyWhenAsked) {
  test::TestHomeFolder home;
  writeText(home.path("a"), "a");
  writeText(home.path("b"), "b");
  EXPECT_EQ(movePath(String(home.path("a")), String(home.path("b")), true), nullptr);
  EXPECT_EQ(readText(home.path("b")), "a");
  EXPECT_FALSE(fs::exists(home.path("a")));
  EXPECT_EQ(movePath(String(home.path("b")), String(home.path("c")), false), nullptr);
  EXPECT_EQ(readText(home.path("c")), "a");
  EXPECT_EQ(fileMessageOf(movePath(String(home.path("missing")), String(home.path("d")), false)),
            String("hxc::movePath: Failed to move file (-1)."));
  EXPECT_EQ(fileMessageOf(movePath(String(home.path("missing")), String(home.path("d")), true)),
            String("hxc::movePath: Failed to move file (-1)."));
}

TEST(FileUtilities, MoveFallbackByLinkingMovesFilesAndFolders) {
  test::TestHomeFolder home;
  writeText(home.path("file"), "file");
  fs::create_directories(home.path("folder/inner"));
  writeText(home.path("folder/inner/x"), "x");
  EXPECT_EQ(file_detail::moveWithoutReplacingByLinking(String(home.path("file")),
                                                       String(home.path("moved"))),
            nullptr);
  EXPECT_EQ(readText(home.path("moved")), "file");
  EXPECT_FALSE(test::existsNoFollow(home.path("file")));
  EXPECT_EQ(file_detail::moveWithoutReplacingByLinking(String(home.path("folder")),
                                                       String(home.path("moved-folder"))),
            nullptr);
  EXPECT_EQ(readText(home.path("moved-folder/inner/x")), "x");
  EXPECT_FALSE(test::existsNoFollow(home.path("folder")));
}

// The path with a long detour of "d/.." components: the system walks it component by
// component, which widens the moment between a check of the path and an action on it.
std::string withDetour(std::string const& folder, std::string const& name) {
  std::string path = folder;
  for (int i = 0; i < 600; ++i) {
    path += "/d/..";
  }
  return path + "/" + name;
}

// Guards against check-then-rename: a file created at the destination after the check must not
// be overwritten. Each round races a move against an exclusive create of the same destination,
// started at slightly different moments; the create and the move may not both succeed.
TEST(FileUtilities, MoveWithoutOverwriteNeverReplacesAFileCreatedMeanwhile) {
  test::TestHomeFolder home;
  fs::create_directory(home.path("d"));
  constexpr int kRounds = 3000;
  std::atomic<int> started{-1};
  std::atomic<int> finished{-1};
  std::vector<char> created(kRounds, 0);
  std::thread creator([&] {
    for (int round = 0; round < kRounds; ++round) {
      // Spins, to start the create at once when the two threads have cores of their own, and
      // yields, so that on a busy machine the waited-for thread is not kept from its core for a
      // whole time slice (a bare spin made the 3,000 rounds take over a minute on one core).
      while (started.load() < round) {
        std::this_thread::yield();
      }
      int const descriptor = ::open(home.path("destination-" + std::to_string(round)).c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL, 0600);
      created[round] = descriptor >= 0;
      if (descriptor >= 0) {
        ::close(descriptor);
      }
      finished.store(round);
    }
  });
  std::mt19937 random(12345);
  for (int round = 0; round < kRounds; ++round) {
    std::string const source = home.path("source-" + std::to_string(round));
    writeText(source, "moved");
    started.store(round);
    for (std::atomic<unsigned> spin = random() % 4000; spin.load(std::memory_order_relaxed) > 0;
         spin.fetch_sub(1, std::memory_order_relaxed)) {
    }
    bool const moved =
        movePath(String(source),
                 String(withDetour(home.root(), "destination-" + std::to_string(round))),
                 false) == nullptr;
    while (finished.load() < round) {
      std::this_thread::yield();
    }
    if (moved && created[round]) {
      ADD_FAILURE() << "round " << round << ": the move replaced a file created meanwhile";
      break;
    }
    if (!moved) {
      ASSERT_EQ(readText(source), "moved") << "round " << round;
    }
  }
  started.store(kRounds);
  creator.join();
  // Who wins each round depends on the scheduler (under a sanitizer the creator can win them all),
  // so only the invariant above is checked; the two plain outcomes have tests of their own.
}

// ---- Recycling ----

TEST(FileUtilities, RecyclePathMovesTheItemIntoTheTrash) {
  test::TestHomeFolder home;
  writeText(home.path("doomed.tex"), "bye");
  ASSERT_EQ(recyclePath(String(home.path("doomed.tex"))), nullptr);
  EXPECT_FALSE(fs::exists(home.path("doomed.tex")));
  EXPECT_EQ(readText(home.path(".local/share/Trash/files/doomed.tex")), "bye");
}

// Regression: the message shown to the user named a macOS framework ("objc description"). It
// names the path and the Trash's reason.
TEST(FileUtilities, RecyclePathOfMissingItemReportsThePath) {
  test::TestHomeFolder home;
  String const path(home.path("missing"));
  String const message = fileMessageOf(recyclePath(path));
  String const prefix = String("recyclePath(): Failed to delete path: ") + path + String(": ");
  EXPECT_TRUE(message.hasPrefix(prefix)) << message.getStdString();
  EXPECT_GT(message.length(), prefix.length()) << "the reason follows";
  EXPECT_EQ(message.findSubstring(String("objc")), -1) << message.getStdString();
}

// ---- Current folder ----

std::string currentFolderOfThisThread() {
  char* const text = ::getcwd(nullptr, 0);
  std::string const folder = text != nullptr ? text : "";
  std::free(text);
  return folder;
}

// Guards against a process-wide chdir: while one thread runs in another folder, every other
// thread keeps its own.
TEST(FileUtilities, ExecuteAtPathChangesOnlyTheCallingThreadsFolder) {
  test::TestHomeFolder home;
  fs::create_directory(home.path("work"));
  std::string const work = fs::canonical(home.path("work")).string();
  std::string const before = currentFolderOfThisThread();
  std::atomic<bool> inside{false};
  std::atomic<bool> checked{false};
  std::string seenInside;
  std::thread runner([&] {
    executeAtPath(String(work), [&] {
      seenInside = currentFolderOfThisThread();
      writeText("relative.txt", "here");
      inside.store(true);
      while (!checked.load()) {
        std::this_thread::yield();
      }
    });
    EXPECT_EQ(currentFolderOfThisThread(), before);
  });
  while (!inside.load()) {
    std::this_thread::yield();
  }
  EXPECT_EQ(currentFolderOfThisThread(), before);
  checked.store(true);
  runner.join();
  EXPECT_EQ(seenInside, work);
  EXPECT_EQ(readText(work + "/relative.txt"), "here");
}

TEST(FileUtilities, ExecuteAtPathStartsChildProcessesInThePath) {
  test::TestHomeFolder home;
  std::string const work = fs::canonical(home.root()).string();
  std::string const output = home.path("pwd.txt");
  int status = -1;
  std::thread([&] {
    executeAtPath(String(work), [&] {
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
      char program[] = "/bin/pwd";
      char* arguments[] = {program, nullptr};
      pid_t child = -1;
      if (posix_spawn(&child, program, &actions, nullptr, arguments, environ) == 0) {
        ::waitpid(child, &status, 0);
      }
      posix_spawn_file_actions_destroy(&actions);
    });
  }).join();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readText(output), work + "\n");
}

TEST(FileUtilities, ExecuteAtPathPassesExceptionsOnAndRefusesAnEmptyFunction) {
  test::TestHomeFolder home;
  std::string const work = fs::canonical(home.root()).string();
  std::string const before = currentFolderOfThisThread();
  std::thread([&] {
    EXPECT_THROW(executeAtPath(String(work), [] { throw std::runtime_error("out"); }),
                 std::runtime_error);
    // The documented behaviour: the thread that threw stays where it ran.
    EXPECT_EQ(currentFolderOfThisThread(), work);
    EXPECT_THROW(executeAtPath(String(home.root()), std::function<void()>()),
                 std::bad_function_call);
  }).join();
  EXPECT_EQ(currentFolderOfThisThread(), before);
  bool ran = false;
  std::thread([&] {
    executeAtPath(String(home.path("missing")),
                  [&] { ran = currentFolderOfThisThread() == before; });
  }).join();
  EXPECT_TRUE(ran);
}

} // namespace
} // namespace hxc
