// Tests of hxc::SqliteBlobDB: the table as stored (hash text, zlib contents), reopening after
// the writing process has ended, transactions that fail at COMMIT or midway and must leave the
// index true, statements that release their locks, and the setup notification.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <string>
#include <vector>

#include "common/core/Creation.h"
#include "common/platform/MainLoop.h"
#include "common/system/SqliteBlobDB.h"
#include "tests/common/TestSupport.h"
#include "tests/common/system/BlobTestSupport.h"
#include "tests/common/system/ChildProcessRole.h"
#include "tests/common/system/FileTestSupport.h"
#include "tests/common/system/QueueTestSupport.h"
#include "tests/common/system/TestHomeFolder.h"

namespace hxc {
namespace {

using test::blobBytes;
using test::dataOf;
using test::textOf;

// SHA-1 of the three bytes "abc" in upper-case hex, the spelling allHashes() is expected to
// return. Another test checks the value against the sha1sum tool, so it does not rest on the
// store's own hashing.
constexpr char const* kSqliteAbcHash = "A9993E364706816ABA3E25717850C26C9CD0D89D";

// Reports a failed open through EXPECT, because gtest's ASSERT macros cannot be used in a function
// that returns a value. Null may therefore come back, and tests that keep the store check it with
// ASSERT_NE first. The timeout is in milliseconds; a test that provokes a lock conflict passes a
// small one so as not to wait five seconds.
std::shared_ptr<SqliteBlobDB> sqliteBlobDBOpenStore(std::string const& path, int busyTimeout = 5000) {
  std::shared_ptr<BaseError<>> error;
  auto store = makeShared<SqliteBlobDB>(path, busyTimeout, error);
  EXPECT_EQ(error, nullptr) << error;
  return store;
}

// A second, independent connection to the database file, for looking behind the store's back.
class RawDatabase {
public:
  // Waits up to two seconds for a lock held by the store, so that a short overlap does not fail a
  // test. A test that must notice a held lock at once sets the timeout back to 0 through handle().
  explicit RawDatabase(std::string const& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &_db), SQLITE_OK);
    sqlite3_busy_timeout(_db, 2000);
  }
  // Closing also rolls back a transaction still open on this connection. The v2 form accepts a
  // null handle and does not refuse when an early ASSERT exit has left a statement unfinalized.
  ~RawDatabase() { sqlite3_close_v2(_db); }
  // The object owns its handle; a copy would close the same connection twice.
  RawDatabase(RawDatabase const&) = delete;
  RawDatabase& operator=(RawDatabase const&) = delete;

  // Runs SQL text fixed by the test; the SQLite result code.
  int execute(std::string const& sql) { return sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, nullptr); }

  // Every row of the table, as (hash, contents).
  std::vector<std::pair<std::string, std::string>> rows() {
    std::vector<std::pair<std::string, std::string>> result;
    sqlite3_stmt* statement = nullptr;
    // Ordering by rowid gives insertion order while nothing is deleted in between, which lets
    // tests address rows[0] and rows[1] directly.
    if (sqlite3_prepare_v2(_db, "SELECT hash, contents FROM blobs ORDER BY rowid;", -1, &statement, nullptr) != SQLITE_OK) {
      return result;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      // Both column pointers stay valid only until the next step or finalize, so the row is copied
      // before the loop goes on.
      auto const* hash = reinterpret_cast<char const*>(sqlite3_column_text(statement, 0));
      auto const* contents = static_cast<char const*>(sqlite3_column_blob(statement, 1));
      // The length comes from SQLite because compressed contents may hold zero bytes, at which a
      // plain C string would stop. SQLite returns a null pointer for a zero-length blob, which
      // becomes an empty string here.
      result.emplace_back(hash ? hash : "",
                          std::string(contents ? contents : "", static_cast<size_t>(sqlite3_column_bytes(statement, 1))));
    }
    sqlite3_finalize(statement);
    return result;
  }

  // Lent for calls that need the SQLite API itself; the destructor still closes it, so callers
  // must not.
  sqlite3* handle() { return _db; }

private:
  sqlite3* _db = nullptr;
};

// Unpacks a contents column without going through getBlob, so a test can judge the stored bytes
// separately from the store's read path.
std::string inflated(std::string const& compressed) {
  return textOf(dataOf(compressed)->zlibInflate());
}

TEST(SqliteBlobDB, NewStoreCreatesTheTableAndHoldsOnlyTheEmptyBlob) {
  test::TestHomeFolder home;
  std::string const path = home.path("blobs.db");
  auto store = sqliteBlobDBOpenStore(path);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->allHashes(), std::set<std::string>{BlobDB::emptyBlobHash()});
  // This is the SHA-1 of zero bytes, here in lower case. The lookup must succeed although the
  // table has no row for it.
  auto const empty = store->getBlob("da39a3ee5e6b4b0d3255bfef95601890afd80709");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->size(), 0u);
  // Asking to remove the empty blob must change nothing: it is still listed afterwards.
  store->removeBlobs({BlobDB::emptyBlobHash()});
  EXPECT_EQ(store->allHashes().count(BlobDB::emptyBlobHash()), 1u);

  RawDatabase raw(path);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw.handle(), "SELECT sql FROM sqlite_master WHERE name = 'blobs';", -1, &statement,
                               nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  // SQLite keeps the column list of a CREATE TABLE statement as it was written, so this comparison
  // pins even the tabs and spaces. Any reformatting of the store's SQL makes it fail.
  EXPECT_EQ(std::string(reinterpret_cast<char const*>(sqlite3_column_text(statement, 0))),
            "CREATE TABLE \"blobs\" (\t\t\t\t\t\t\t   \"hash\"        TEXT NOT NULL,\t\t\t\t\t\t\t   "
            "\"contents\"    BLOB NOT NULL\t\t\t\t\t\t\t   )");
  // Finalized before the variable is reused for the index query, or the first statement would
  // leak.
  sqlite3_finalize(statement);
  ASSERT_EQ(sqlite3_prepare_v2(raw.handle(), "SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = 'blobs_hash';",
                               -1, &statement, nullptr),
            SQLITE_OK);
  EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW) << "reads look rows up through an index on hash";
  sqlite3_finalize(statement);
  EXPECT_TRUE(raw.rows().empty()) << "the empty blob is never a row";
}

TEST(SqliteBlobDB, RowsHoldTheSha1AsSha1sumComputesItAndTheZlibStreamOfTheBytes) {
  test::TestHomeFolder home;
  std::string const path = home.path("blobs.db");
  auto store = sqliteBlobDBOpenStore(path);
  ASSERT_NE(store, nullptr);
  std::string const big = blobBytes(3, 50000);
  std::set<String> hashes;
  // Three blobs go in but only two rows are expected, since the empty one is reported in the
  // output set without being written.
  store->insertBlobs({dataOf("abc"), dataOf(big), dataOf("")}, hashes);
  std::string const bigHash = test::sha1sumOf(big);
  // A SHA-1 is 20 bytes, hence 40 hex digits. Any other length means the tool gave no usable
  // answer, and the comparisons below would mislead.
  ASSERT_EQ(bigHash.size(), 40u) << "sha1sum could not be run";
  EXPECT_EQ(test::sha1sumOf("abc"), kSqliteAbcHash);
  EXPECT_EQ(hashes, (std::set<String>{String(kSqliteAbcHash), String(bigHash), String(BlobDB::emptyBlobHash())}));

  RawDatabase raw(path);
  auto const rows = raw.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].first, kSqliteAbcHash);
  EXPECT_EQ(inflated(rows[0].second), "abc");
  EXPECT_EQ(rows[1].first, bigHash);
  EXPECT_LT(rows[1].second.size(), big.size()) << "contents are stored compressed";
  EXPECT_EQ(inflated(rows[1].second), big);
  // The row holds the hash in upper case, so finding it by the lower-case spelling shows that
  // getBlob ignores case.
  EXPECT_EQ(textOf(store->getBlob("a9993e364706816aba3e25717850c26c9cd0d89d")), "abc");
}

// Runs in a child process, where the exit code is the only result the parent checks: 2 means the
// store did not open, 3 that the output set did not hold exactly three hashes.
int databaseWriterRole(std::string const& path) {
  std::shared_ptr<BaseError<>> error;
  auto store = makeShared<SqliteBlobDB>(path, error);
  if (!store) {
    return 2;
  }
  std::set<String> hashes;
  store->insertBlobs({dataOf("abc"), dataOf(blobBytes(1, 4096)), dataOf(blobBytes(2, 4096))}, hashes);
  // The child leaves through _exit with the store still open: only what was committed counts.
  return hashes.size() == 3 ? 0 : 3;
}
// The name must equal the one passed to runChildRole below, which is how the child finds its
// function.
HXC_TEST_CHILD_ROLE_REGISTER("sqlite-blob-writer", databaseWriterRole);

TEST(SqliteBlobDB, StoreReopenedAfterTheWritingProcessEndedHoldsExactlyItsBlobs) {
  test::TestHomeFolder home;
  std::string const path = home.path("blobs.db");
  // The child has ended before the store is opened here, so everything the new store knows must
  // have come from the file.
  auto const outcome = test::runChildRole("sqlite-blob-writer", path);
  ASSERT_TRUE(outcome.exited && outcome.exitCode == 0) << outcome.exitCode << " signal " << outcome.signal;

  auto store = sqliteBlobDBOpenStore(path);
  ASSERT_NE(store, nullptr);
  // Four hashes for three rows: the three blobs the child wrote, plus the empty blob.
  std::set<std::string> const expected = {BlobDB::emptyBlobHash(), kSqliteAbcHash, BlobDB::hashBlob(dataOf(blobBytes(1, 4096))),
                                          BlobDB::hashBlob(dataOf(blobBytes(2, 4096)))};
  EXPECT_EQ(store->allHashes(), expected);
  EXPECT_EQ(textOf(store->getBlob(kSqliteAbcHash)), "abc");
  EXPECT_EQ(textOf(store->getBlob(BlobDB::hashBlob(dataOf(blobBytes(1, 4096))))), blobBytes(1, 4096));
  EXPECT_EQ(RawDatabase(path).rows().size(), 3u);
}

TEST(SqliteBlobDB, SameBlobTwiceGivesTwoRowsAndOneRemovalDeletesBoth) {
  test::TestHomeFolder home;
  std::string const path = home.path("blobs.db");
  auto store = sqliteBlobDBOpenStore(path);
  ASSERT_NE(store, nullptr);
  std::set<String> hashes;
  store->insertBlobs({dataOf("abc")}, hashes);
  // The hash column has no uniqueness constraint, so a repeated insert adds a row. The index is a
  // set and still lists the hash once, which is why a removal has to delete every row with that
  // hash.
  store->insertBlobs({dataOf("abc")}, hashes);
  RawDatabase raw(path);
  EXPECT_EQ(raw.rows().size(), 2u);
  EXPECT_EQ(textOf(store->getBlob(kSqliteAbcHash)), "abc");
  store->removeBlobs({kSqliteAbcHash});
  EXPECT_TRUE(raw.rows().empty());
  EXPECT_EQ(store->getBlob(kSqliteAbcHash), nullptr);
  EXPECT_EQ(store->allHashes(), std::set<std::string>{BlobDB::emptyBlobHash()});
}

TEST(SqliteBlobDB, MissIsNullWithoutALogLine) {
  test::TestHomeFolder home;
  auto store = sqliteBlobDBOpenStore(home.path("blobs.db"));
  ASSERT_NE(store, nullptr);
  // Capturing starts after the store is open, so only output of the lookup itself counts.
  test::CerrCapture capture;
  EXPECT_EQ(store->getBlob("0123456789ABCDEF0123456789ABCDEF01234567"), nullptr);
  EXPECT_EQ(capture.text(), "");
}

// Guards against a COMMIT whose failure went unchecked: the index then promised blobs that
// were never written. Another connection's open read keeps the commit from taking its lock.
TEST(SqliteBlobDB, FailedCommitLeavesNothingIndexedAndTheStoreUsableAfterwards) {
  test::TestHomeFolder home;
  std::string const path = home.path("blobs.db");
  // With 50 ms the blocked COMMIT gives up quickly instead of waiting out the default five
  // seconds.
  auto store = sqliteBlobDBOpenStore(path, 50);
  ASSERT_NE(store, nullptr);
  {
    RawDatabase reader(path);
    // BEGIN alone takes no lock. The SELECT takes the shared lock, and the open transaction keeps
    // it until the reader's COMMIT further down.
    ASSERT_EQ(reader.execute("BEGIN; SELECT count(*) FROM blobs;"), SQLITE_OK);
    test::CerrCapture capture;
    std::set<String> hashes;
    store->insertBlobs({dataOf("abc"), dataOf("def"), dataOf("")}, hashes);
    EXPECT_NE(capture.text().find("SqliteBlobDB::insertBlobs: could not commit"), std::string::npos) << capture.text();
    EXPECT_EQ(hashes, std::set<String>{String(BlobDB::emptyBlobHash())}) << "only the always-held empty blob";
    EXPECT_EQ(store->allHashes(), std::set<std::string>{BlobDB::emptyBlobHash()});
    EXPECT_EQ(store->getBlob(kSqliteAbcHash), nullptr);
    ASSERT_EQ(reader.execute("COMMIT;"), SQLITE_OK);
  }
  EXPECT_TRUE(RawDatabase(path).rows().empty()) << "the failed transaction was rolled back";
  // A second store builds its index from the file, so it shows what was really written, whatever
  // the first store believes.
  EXPECT_EQ(sqliteBlobDBOpenStore(path)->allHashes(), std::set<std::string>{BlobDB::emptyBlobHash()});

  // A fresh set, so the hash found in it can only come from this insert. The insert also shows
  // that the failed transaction was ended, since SQLite refuses a BEGIN inside an open one.
  std::set<String> hashes;
  store->insertBlobs({dataOf("abc")}, hashes);
  EXPECT_EQ(hashes.count(String(kSqliteAbcHash)), 1u);
  EXPECT_EQ(sqliteBlobDBOpenStore(path)->allHashes().count(kSqliteAbcHash), 1u);
}

// Guards against indexing rows of a transaction that SQLite rolled back midway: a trigger
// refuses one blob, either for its own statement only (ABORT) or for the whole transaction
// (ROLLBACK).
TEST(SqliteBlobDB, RefusedInsertLeavesTheIndexEqualToWhatWasCommitted) {
  // One way for the trigger to refuse the blob, and whether the blobs inserted before and after it
  // should survive.
  struct Case {
    char const* resolution;
    bool othersKept;
  };
  for (Case const c : {Case{"ABORT", true}, Case{"ROLLBACK", false}}) {
    SCOPED_TRACE(c.resolution);
    test::TestHomeFolder home;
    std::string const path = home.path("blobs.db");
    auto store = sqliteBlobDBOpenStore(path);
    ASSERT_NE(store, nullptr);
    std::string const poison = BlobDB::hashBlob(dataOf("poison"));
    ASSERT_EQ(RawDatabase(path).execute(std::string("CREATE TRIGGER refuse BEFORE INSERT ON blobs WHEN NEW.hash = '") +
                                        poison + "' BEGIN SELECT RAISE(" + c.resolution + ", 'refused'); END;"),
              SQLITE_OK);
    test::CerrCapture capture;
    std::set<String> hashes;
    // The refused blob stands in the middle on purpose. ABORT undoes only its own statement, so
    // "first" and "last" are committed. ROLLBACK discards "first" and ends the transaction; if
    // inserting simply went on, "last" would be committed on its own in autocommit mode.
    store->insertBlobs({dataOf("first"), dataOf("poison"), dataOf("last")}, hashes);
    EXPECT_NE(capture.text().find("BlobDB::_insertBlob: Error during insert: refused"), std::string::npos);

    std::set<std::string> expected = {BlobDB::emptyBlobHash()};
    if (c.othersKept) {
      expected.insert(BlobDB::hashBlob(dataOf("first")));
      expected.insert(BlobDB::hashBlob(dataOf("last")));
    }
    EXPECT_EQ(store->allHashes(), expected);
    // The expected set includes the empty blob, which was not inserted here, hence the minus one:
    // 3 - 1 = 2 hashes for ABORT, 1 - 1 = 0 for ROLLBACK.
    EXPECT_EQ(hashes.size(), expected.size() - 1) << "the output set names only the stored blobs";
    EXPECT_EQ(sqliteBlobDBOpenStore(path)->allHashes(), expected) << "the index matches the file";
  }
}

TEST(SqliteBlobDB, RefusedRemovalKeepsTheBlobsIndexedAndReadable) {
  test::TestHomeFolder home;
  std::string const path = home.path("blobs.db");
  auto store = sqliteBlobDBOpenStore(path);
  ASSERT_NE(store, nullptr);
  std::set<String> hashes;
  store->insertBlobs({dataOf("abc"), dataOf("def")}, hashes);
  // Only "def" is refused, but RAISE(ROLLBACK) ends the whole transaction, so the removal of "abc"
  // must not take effect either.
  ASSERT_EQ(RawDatabase(path).execute("CREATE TRIGGER keep BEFORE DELETE ON blobs WHEN OLD.hash = '" +
                                      BlobDB::hashBlob(dataOf("def")) +
                                      "' BEGIN SELECT RAISE(ROLLBACK, 'kept'); END;"),
            SQLITE_OK);
  test::CerrCapture capture;
  store->removeBlobs({kSqliteAbcHash, BlobDB::hashBlob(dataOf("def"))});
  auto const held = store->allHashes();
  // Both blobs and the empty one.
  EXPECT_EQ(held.size(), 3u);
  EXPECT_EQ(textOf(store->getBlob(kSqliteAbcHash)), "abc") << "its delete was rolled back with the rest";
  EXPECT_EQ(sqliteBlobDBOpenStore(path)->allHashes(), held);
}

// Guards against a statement left un-reset after a read: its open read would keep every other
// connection from committing.
TEST(SqliteBlobDB, AfterAReadAnotherConnectionCanCommitAtOnce) {
  test::TestHomeFolder home;
  std::string const path = home.path("blobs.db");
  auto store = sqliteBlobDBOpenStore(path);
  ASSERT_NE(store, nullptr);
  std::set<String> hashes;
  store->insertBlobs({dataOf("abc"), dataOf("abc")}, hashes); // two rows: the read stops on the first
  ASSERT_EQ(textOf(store->getBlob(kSqliteAbcHash)), "abc");
  RawDatabase writer(path);
  // With no waiting, a read lock still held by the store shows up as SQLITE_BUSY at once instead
  // of being hidden by the two-second timeout.
  sqlite3_busy_timeout(writer.handle(), 0);
  EXPECT_EQ(writer.execute("BEGIN IMMEDIATE; DELETE FROM blobs; COMMIT;"), SQLITE_OK) << sqlite3_errmsg(writer.handle());
}

TEST(SqliteBlobDB, RowsChangedBehindItsBackGiveNullAndLeaveTheIndex) {
  test::TestHomeFolder home;
  std::string const path = home.path("blobs.db");
  auto store = sqliteBlobDBOpenStore(path);
  ASSERT_NE(store, nullptr);
  std::set<String> hashes;
  store->insertBlobs({dataOf("abc"), dataOf("corrupt me")}, hashes);
  std::string const corrupt = BlobDB::hashBlob(dataOf("corrupt me"));
  RawDatabase raw(path);
  // The store is not told of this change, so its index still lists the hash until the next read.
  ASSERT_EQ(raw.execute("DELETE FROM blobs WHERE hash = '" + std::string(kSqliteAbcHash) + "';"), SQLITE_OK);
  // These four bytes cannot be a zlib stream: the low four bits of its first byte must be 8 for
  // deflate, and here they are 0.
  ASSERT_EQ(raw.execute("UPDATE blobs SET contents = x'00112233' WHERE hash = '" + corrupt + "';"), SQLITE_OK);
  // This read must come before the index check, because it is the read that finds the row missing
  // and drops the hash.
  EXPECT_EQ(store->getBlob(kSqliteAbcHash), nullptr);
  EXPECT_EQ(store->allHashes().count(kSqliteAbcHash), 0u);
  EXPECT_EQ(store->getBlob(corrupt), nullptr) << "contents that do not inflate are no blob";
}

TEST(SqliteBlobDB, InitFailsWithTheReasonForDatabasesThatCannotBeUsed) {
  test::TestHomeFolder home;
  // SQLite opens files lazily and looks at the header only on first access, so this file fails
  // later than a path that cannot be opened, and with a different message.
  test::writeText(home.path("not-a-database"), std::string(4096, 'x'));
  struct Case {
    std::string path;
    std::string message;
  };
  // Code 14 is SQLITE_CANTOPEN; SQLite does not create missing folders. The last path is built
  // with an explicit length, 5 + 1 + 3 = 9, to keep its embedded zero byte. Passed on as a C
  // string it would end after "blobs" and open a file of that name, so the store has to reject it.
  for (Case const& c : {Case{home.path("missing-folder/blobs.db"), "SqliteBlobDB/Cannot open sqlite database (14)"},
                        Case{home.path("not-a-database"), "Cannot open sqlite database"},
                        Case{std::string("blobs\0.db", 9), "SqliteBlobDB/Cannot open sqlite database (14)"}}) {
    test::CerrCapture capture;
    std::shared_ptr<BaseError<>> error;
    auto store = makeShared<SqliteBlobDB>(c.path, error);
    EXPECT_EQ(store, nullptr) << c.path;
    // Must be an ASSERT, as the next line dereferences the error.
    ASSERT_NE(error, nullptr) << c.path;
    EXPECT_EQ(error->message, c.message);
  }
}

TEST(SqliteBlobDB, SetupNotifiesOnceOnTheApplicationQueue) {
  test::TestHomeFolder home;
  auto store = sqliteBlobDBOpenStore(home.path("blobs.db"));
  ASSERT_NE(store, nullptr);
  // Atomic because a wrongly delivered notification could arrive on another thread while this one
  // reads the values.
  std::atomic<int> calls{0};
  std::atomic<bool> onMainThread{false};
  // The observer is added after the store was set up, yet must still be called: the notification
  // waits on the application queue, and this test does not run the main loop until below.
  auto token = store->contentUpdateObservable()->addObserverBlock([&] {
    onMainThread = MainLoop::isMainThread();
    ++calls;
  });
  ASSERT_TRUE(MainLoop::shared().runUntil([&] { return calls.load() == 1; }, hxc::testing::kPatience));
  EXPECT_TRUE(onMainThread.load());
  EXPECT_TRUE(MainLoop::shared().runUntil([] { return true; }, std::chrono::milliseconds(0)));
  // Checked again after a further call into the loop, so a second notification delivered by then
  // would show as 2.
  EXPECT_EQ(calls.load(), 1);
}

TEST(SqliteBlobDB, ThreadsInsertingAndReadingAtOnceSeeEveryBlob) {
  test::TestHomeFolder home;
  auto store = sqliteBlobDBOpenStore(home.path("blobs.db"));
  ASSERT_NE(store, nullptr);
  // All threads share this one store object, so the check covers its own synchronisation rather
  // than SQLite's locking between connections.
  test::expectConcurrentUseIsConsistent(*store);
}

} // namespace
} // namespace hxc
