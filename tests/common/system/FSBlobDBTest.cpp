// Tests of hxc::FSBlobDB: the folder layout (names are sha1sum's digest in upper case), the
// index, reopening after the writing process has ended, and failures that must not pass for
// data.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/core/Creation.h"
#include "common/system/FSBlobDB.h"
#include "tests/common/TestSupport.h"
#include "tests/common/system/BlobTestSupport.h"
#include "tests/common/system/ChildProcessRole.h"
#include "tests/common/system/FileTestSupport.h"
#include "tests/common/system/TestHomeFolder.h"

namespace fs = std::filesystem;

namespace hxc {
namespace {

using test::blobBytes;
using test::dataOf;
using test::textOf;

// Runs FSBlobDB on real folders and compares what it reports through insertBlobs, allHashes and
// getBlob with the files on disk. Most expectations name the whole set of hashes, so that a stray
// entry fails as surely as a lost one. The empty blob belongs to each such set, since a store
// lists it even when nothing was inserted. Files are planted, removed or replaced behind the
// store's back, before opening to test how the index is filled and after it to test how a stale
// index is handled.
constexpr char const* kAbcHash = "A9993E364706816ABA3E25717850C26C9CD0D89D";

// An error is reported with EXPECT, which does not end the test, and the store is returned even
// when null. Callers therefore need their own ASSERT_NE before they dereference it.
std::shared_ptr<FSBlobDB> openStore(std::string const& folder) {
  std::shared_ptr<BaseError<>> error;
  auto store = makeShared<FSBlobDB>(String(folder), error);
  EXPECT_EQ(error, nullptr) << error;
  return store;
}

// Lists entries of every type, hidden ones included, without going into subfolders, so a temporary
// file left beside the blobs would be counted too.
std::set<std::string> filesIn(std::string const& folder) {
  std::set<std::string> names;
  for (auto const& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(FSBlobDB, NewStoreHoldsOnlyTheEmptyBlobAndNeverLosesIt) {
  test::TestHomeFolder home;
  // Two levels deep, so that opening the store has to make a missing parent folder as well.
  auto store = openStore(home.path("blobs/nested"));
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(fs::is_directory(home.path("blobs/nested")));
  EXPECT_EQ(store->allHashes(), std::set<std::string>{BlobDB::emptyBlobHash()});
  EXPECT_EQ(BlobDB::emptyBlobHash(), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
  // The second spelling is the same digest in lower case: lookups must accept either case,
  // although allHashes gives upper case.
  for (std::string const& hash : {BlobDB::emptyBlobHash(), std::string("da39a3ee5e6b4b0d3255bfef95601890afd80709")}) {
    auto const blob = store->getBlob(hash);
    ASSERT_NE(blob, nullptr) << hash;
    EXPECT_EQ(blob->size(), 0u);
  }
  // Removing the empty blob must have no effect, because its hash is expected in the index right
  // afterwards.
  store->removeBlobs({BlobDB::emptyBlobHash()});
  EXPECT_EQ(store->allHashes().count(BlobDB::emptyBlobHash()), 1u);
}

TEST(FSBlobDB, FileNamesAreTheUpperCaseSha1OfTheBytesAsSha1sumComputesIt) {
  test::TestHomeFolder home;
  std::string const folder = home.path("blobs");
  auto store = openStore(folder);
  ASSERT_NE(store, nullptr);
  // The length 11 is needed: without it the string would end at the leading NUL and be empty. The
  // NUL, 0xff and line-end bytes would show a store that treats content as text.
  std::vector<std::string> const contents = {"abc", std::string("\0\xff\n\r binary", 11), blobBytes(7, 100000)};
  std::vector<std::shared_ptr<Data>> blobs;
  for (auto const& bytes : contents) {
    blobs.push_back(dataOf(bytes));
  }
  std::set<String> hashes;
  store->insertBlobs(blobs, hashes);

  // A fixed digest for "abc", checked apart from the loop below, which takes its expectations from
  // running sha1sum.
  EXPECT_EQ(hashes.count(String(kAbcHash)), 1u);
  for (auto const& bytes : contents) {
    std::string const expected = test::sha1sumOf(bytes);
    // Stops here if the tool gave no digest, as the paths built from it below would then name
    // something else.
    ASSERT_EQ(expected.size(), 40u) << "sha1sum could not be run";
    EXPECT_EQ(BlobDB::hashBlob(dataOf(bytes)), expected);
    EXPECT_EQ(hashes.count(String(expected)), 1u);
    EXPECT_EQ(test::readText(folder + "/" + expected), bytes) << "the file holds the bytes unchanged";
    EXPECT_EQ(test::sha1sumOf(test::readText(folder + "/" + expected)), expected);
  }
  // Three contents give three files: the empty blob is listed by the store but has no file of its
  // own.
  EXPECT_EQ(filesIn(folder).size(), contents.size()) << "no other file is written";
  EXPECT_EQ(textOf(store->getBlob("a9993e364706816aba3e25717850c26c9cd0d89d")), "abc");
}

TEST(FSBlobDB, IndexTakesOnlyRegularFilesNamedByAnUpperCaseHash) {
  test::TestHomeFolder home;
  std::string const folder = home.path("blobs");
  // The folder is filled before the store is opened, because the index is built from the listing
  // at that time.
  fs::create_directories(folder);
  std::string const good = test::sha1sumOf("good");
  test::writeText(folder + "/" + good, "good");
  // Still 40 hexadecimal digits, so only the case of the last one can rule it out.
  test::writeText(folder + "/" + test::sha1sumOf("lower").substr(0, 39) + "a", "lower"); // lower-case letter
  // This name and the next two each break one rule: 39 digits, 41 digits, then 40 characters of
  // which the last is not hexadecimal.
  test::writeText(folder + "/" + good.substr(0, 39), "short");
  test::writeText(folder + "/" + good + "0", "long");
  test::writeText(folder + "/" + good.substr(0, 39) + "G", "not hex");
  // The name is a valid hash, so only the entry's type can keep this folder out of the index.
  fs::create_directory(folder + "/" + test::sha1sumOf("folder"));
  // A link's directory-entry type shares the regular file's bit: it must still be left out.
  fs::create_symlink(folder + "/" + good, folder + "/" + test::sha1sumOf("link"));

  auto store = openStore(folder);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->allHashes(), (std::set<std::string>{BlobDB::emptyBlobHash(), good}));
  EXPECT_EQ(textOf(store->getBlob(good)), "good");
}

// Runs in a child process, so it reports through its return value: 2 when the store does not open,
// 3 when the output does not hold three hashes, 0 on success.
int folderWriterRole(std::string const& folder) {
  std::shared_ptr<BaseError<>> error;
  auto store = makeShared<FSBlobDB>(String(folder), error);
  if (!store) {
    return 2;
  }
  std::set<String> hashes;
  store->insertBlobs({dataOf("abc"), dataOf(blobBytes(1, 4096)), dataOf(blobBytes(2, 4096))}, hashes);
  return hashes.size() == 3 ? 0 : 3;
}
// The name must match the one given to runChildRole in the test below.
HXC_TEST_CHILD_ROLE_REGISTER("fs-blob-writer", folderWriterRole);

TEST(FSBlobDB, StoreReopenedAfterTheWritingProcessEndedHoldsExactlyItsBlobs) {
  test::TestHomeFolder home;
  std::string const folder = home.path("blobs");
  auto const outcome = test::runChildRole("fs-blob-writer", folder);
  // Both parts are needed, so that a child ended by a signal does not pass for a success.
  ASSERT_TRUE(outcome.exited && outcome.exitCode == 0) << outcome.exitCode << " signal " << outcome.signal;

  // This process inserted nothing, so whatever the store lists was read from the folder.
  auto store = openStore(folder);
  ASSERT_NE(store, nullptr);
  std::set<std::string> const expected = {BlobDB::emptyBlobHash(), kAbcHash, BlobDB::hashBlob(dataOf(blobBytes(1, 4096))),
                                          BlobDB::hashBlob(dataOf(blobBytes(2, 4096)))};
  EXPECT_EQ(store->allHashes(), expected);
  EXPECT_EQ(textOf(store->getBlob(kAbcHash)), "abc");
  EXPECT_EQ(textOf(store->getBlob(BlobDB::hashBlob(dataOf(blobBytes(2, 4096))))), blobBytes(2, 4096));
}

// Guards against an unreadable blob being handed out as empty data (a consumer would take it
// for the real, empty content) and against an index that keeps promising a deleted file.
TEST(FSBlobDB, UnreadableBlobGivesNullAndAGoneFileLeavesTheIndex) {
  test::TestHomeFolder home;
  std::string const folder = home.path("blobs");
  auto store = openStore(folder);
  ASSERT_NE(store, nullptr);
  std::string const gone = BlobDB::hashBlob(dataOf("gone"));
  std::string const folderInstead = BlobDB::hashBlob(dataOf("a folder now"));
  std::set<String> hashes;
  store->insertBlobs({dataOf("gone"), dataOf("a folder now")}, hashes);
  // Both blobs are already in the index, and their files now change without the store being told.
  // One name ends up with nothing behind it, the other with a folder that exists but cannot be
  // read as a file.
  fs::remove(folder + "/" + gone);
  fs::remove(folder + "/" + folderInstead);
  fs::create_directory(folder + "/" + folderInstead);

  // Has to be set up before the getBlob calls, whose message it collects.
  test::CerrCapture capture;
  EXPECT_EQ(store->getBlob(gone), nullptr);
  EXPECT_EQ(store->getBlob(folderInstead), nullptr);
  EXPECT_NE(capture.text().find("FSBlobDB::getBlob: unable to read from path"), std::string::npos);
  // Asked after the failed reads, so the entry need only be gone by then, not from the moment the
  // file vanished.
  auto const held = store->allHashes();
  EXPECT_EQ(held.count(gone), 0u) << "a missing file is no longer promised";
  EXPECT_EQ(held.count(folderInstead), 1u) << "something is still there under that name";
}

TEST(FSBlobDB, RemoveDeletesTheFileWhateverTheCaseOfTheHash) {
  test::TestHomeFolder home;
  std::string const folder = home.path("blobs");
  auto store = openStore(folder);
  ASSERT_NE(store, nullptr);
  std::set<String> hashes;
  store->insertBlobs({dataOf("abc"), dataOf("kept")}, hashes);
  // The first is kAbcHash in lower case, while its file has the upper-case name. The second is
  // well formed but was not inserted, and must not disturb the rest.
  store->removeBlobs({"a9993e364706816aba3e25717850c26c9cd0d89d", "0000000000000000000000000000000000000000"});
  EXPECT_FALSE(test::existsNoFollow(folder + "/" + kAbcHash));
  EXPECT_EQ(store->getBlob(kAbcHash), nullptr);
  EXPECT_EQ(store->allHashes(), (std::set<std::string>{BlobDB::emptyBlobHash(), BlobDB::hashBlob(dataOf("kept"))}));
}

// A blob given twice, or again later, is held once; a name that is no hash names no blob.
TEST(FSBlobDB, RepeatedBlobsAreHeldOnceAndOtherNamesFindNothing) {
  test::TestHomeFolder home;
  auto store = openStore(home.path("blobs"));
  ASSERT_NE(store, nullptr);
  std::set<String> hashes;
  // Repeats within one call here and across calls in the next line, where the order is reversed
  // too.
  store->insertBlobs({dataOf("abc"), dataOf("abc"), dataOf("two")}, hashes);
  store->insertBlobs({dataOf("two"), dataOf("abc")}, hashes);
  std::set<std::string> const expected = {BlobDB::emptyBlobHash(), kAbcHash, BlobDB::hashBlob(dataOf("two"))};
  EXPECT_EQ(store->allHashes(), expected);
  EXPECT_EQ(textOf(store->getBlob(kAbcHash)), "abc");
  // One digit short, one too long, a first character that is not hexadecimal, and the empty name.
  for (std::string const& name : {std::string("A9993E364706816ABA3E25717850C26C9CD0D89"), std::string(kAbcHash) + "0",
                                  std::string("G9993E364706816ABA3E25717850C26C9CD0D89D"), std::string()}) {
    EXPECT_EQ(store->getBlob(name), nullptr) << name;
  }
  // The malformed name must not keep the real hash in the same call from being removed.
  store->removeBlobs({"not a hash", kAbcHash});
  EXPECT_EQ(store->allHashes(), (std::set<std::string>{BlobDB::emptyBlobHash(), BlobDB::hashBlob(dataOf("two"))}));
}

TEST(FSBlobDB, BlobThatCannotBeWrittenStaysOutOfIndexAndOutputWhileOthersAreStored) {
  test::TestHomeFolder home;
  std::string const folder = home.path("blobs");
  auto store = openStore(folder);
  ASSERT_NE(store, nullptr);
  // A folder where the blob's file should go: the atomic rename over it fails.
  std::string const blocked = BlobDB::hashBlob(dataOf("blocked"));
  // The inner folder keeps the blocking one from being empty, so a plain rmdir could not clear the
  // way either.
  fs::create_directories(folder + "/" + blocked + "/inside");

  test::CerrCapture capture;
  std::set<String> hashes;
  // The failing blob and the null pointer come before the good ones, so giving up at the first
  // problem would lose "fine".
  store->insertBlobs({dataOf("blocked"), nullptr, dataOf("fine"), dataOf("")}, hashes);
  EXPECT_NE(capture.text().find("Failed to write blob: "), std::string::npos);
  std::string const fine = BlobDB::hashBlob(dataOf("fine"));
  // The output names what the store holds after the call: the empty blob counts, the failed one
  // and the null pointer do not.
  EXPECT_EQ(hashes, (std::set<String>{String(fine), String(BlobDB::emptyBlobHash())}));
  EXPECT_EQ(store->allHashes(), (std::set<std::string>{BlobDB::emptyBlobHash(), fine}));
}

TEST(FSBlobDB, InitFailsWhenTheFolderCannotBeListed) {
  test::TestHomeFolder home;
  test::writeText(home.path("plain-file"), "x");
  std::shared_ptr<BaseError<>> error;
  // Built directly, since openStore would report the expected error as a test failure.
  auto store = makeShared<FSBlobDB>(String(home.path("plain-file")), error);
  EXPECT_EQ(store, nullptr);
  ASSERT_NE(error, nullptr);
  // The message shows that it was the listing of the folder that failed.
  EXPECT_EQ(error->message, "FSBlobDB::fillIndex: Could not open directory");
}

TEST(FSBlobDB, ThreadsInsertingAndReadingAtOnceSeeEveryBlob) {
  test::TestHomeFolder home;
  auto store = openStore(home.path("blobs"));
  ASSERT_NE(store, nullptr);
  test::expectConcurrentUseIsConsistent(*store);
}

} // namespace
} // namespace hxc
