// Tests of one package index database: which rows count, the setup errors, the notification
// after setup, and lookups after a failed one.
#include "tex/files/BlobbedPackfileIndex.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <string>

#include "common/core/Data.h"
#include "common/platform/MainLoop.h"
#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/tex/files/PackTreeTestSupport.h"

namespace {

using hxt::BlobbedPackfileIndex;
using hxt::test::writeIndex;

// Forty hex digits, 16 + 16 + 8. kLower holds the same digits in lower case, so upper-casing it
// gives exactly kGood; the tests of allRequiredHashes depend on that, and a change to one constant
// must be made to the other.
std::string const kGood = "0123456789ABCDEF0123456789ABCDEF01234567";
std::string const kLower = "0123456789abcdef0123456789abcdef01234567";

// A failed init is recorded as a test failure and gives a null pointer, so callers check the
// result with ASSERT_TRUE before they use it.
std::shared_ptr<BlobbedPackfileIndex> openIndex(std::string const& path) {
  auto index = std::make_shared<BlobbedPackfileIndex>();
  auto error = index->init(hxc::String(path));
  EXPECT_EQ(error, nullptr) << error;
  return error ? nullptr : index;
}

TEST(BlobbedPackfileIndex, LookupAnswersOnlyRowsWithFortyByteHashes) {
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("index.db");
  // The short and long hashes have 39 and 41 characters, one on each side of the accepted length
  // of 40.
  writeIndex(path, {{"tex/good.sty", kGood},
                    {"tex/lower.sty", kLower},
                    {"tex/short.sty", kGood.substr(0, 39)},
                    {"tex/long.sty", kGood + "8"},
                    {"tex/null.sty", std::nullopt}});
  auto index = openIndex(path);
  ASSERT_TRUE(index);

  struct Case {
    char const* path;
    bool found;
    std::string hash;
  };
  Case const cases[] = {
      {"tex/good.sty", true, kGood},
      {"tex/lower.sty", true, kLower}, // handed out as stored, not upper-cased
      {"tex/short.sty", false, ""},
      {"tex/long.sty", false, ""},
      {"tex/null.sty", false, ""},
      {"tex/missing.sty", false, ""},
      {"/hxtpackfile/tex/good.sty", false, ""}, // the index knows no prefix
  };
  for (auto const& c : cases) {
    // Declared anew for each case, so that a hash found for one path cannot satisfy the check for
    // the next.
    std::string hash;
    EXPECT_EQ(index->lookupHashForPath(hxc::String(c.path), hash), c.found) << c.path;
    // After a miss only the return value is checked; the empty hashes in the table are just
    // fillers.
    if (c.found) {
      EXPECT_EQ(hash, c.hash) << c.path;
    }
  }
}

TEST(BlobbedPackfileIndex, AllRequiredHashesAreUpperCasedAndWellFormed) {
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("index.db");
  // Four rows leave one entry: "a" becomes equal to "b" once upper-cased and the set merges them,
  // "F00" has 3 characters instead of 40, and "d" has no hash.
  writeIndex(path, {{"a", kLower}, {"b", kGood}, {"c", "F00"}, {"d", std::nullopt}});
  auto index = openIndex(path);
  ASSERT_TRUE(index);
  // The lower-case row and the upper-case row name the same blob.
  EXPECT_EQ(index->allRequiredHashes(), std::set<std::string>({kGood}));
}

TEST(BlobbedPackfileIndex, InitFailsWithTheErrorOfTheStepThatFailed) {
  hxc::test::TestHomeFolder home;
  hxt::test::runSQL(home.path("notable.db"), "CREATE TABLE other (x TEXT);");
  // The table exists here but has no path column, so the enumerate statement still compiles and
  // only the select by path fails.
  hxt::test::runSQL(home.path("nopath.db"), "CREATE TABLE files (hash TEXT);");
  // SQLite does not read a file's header when it opens it, so these 200 bytes get past the open
  // and fail when the first statement is compiled.
  std::string const garbage(200, 'x');
  ASSERT_TRUE(hxc::Data(garbage.data(), garbage.size()).writeToPath(hxc::String(home.path("garbage.db"))));
  struct Case {
    char const* file;
    char const* error;
  };
  Case const cases[] = {
      {"missing.db", "BlobbedPackfileIndex/Cannot open sqlite database (14)"},
      {"notable.db", "Could not compile enumerate statement for blobbed packfile"},
      {"garbage.db", "Could not compile enumerate statement for blobbed packfile"},
      {"nopath.db", "Could not prepare select statement for blobbed packfile"},
  };
  for (auto const& c : cases) {
    hxc::test::CerrCapture capture;
    auto index = std::make_shared<BlobbedPackfileIndex>();
    auto error = index->init(hxc::String(home.path(c.file)));
    // Fatal, because the next line dereferences the error.
    ASSERT_NE(error, nullptr) << c.file;
    EXPECT_EQ(error->message, c.error) << c.file;
    // A failed index answers nothing instead of using a half-made handle.
    std::string hash;
    EXPECT_FALSE(index->lookupHashForPath("a", hash));
    EXPECT_TRUE(index->allRequiredHashes().empty());
  }
}

TEST(BlobbedPackfileIndex, ContentUpdateFiresOnceOnTheApplicationQueueAfterSetup) {
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("index.db");
  writeIndex(path, {{"a", kGood}});
  auto index = openIndex(path);
  ASSERT_TRUE(index);
  std::atomic<int> calls{0};
  std::atomic<bool> onMainThread{false};
  // The observer is added after init has returned and still gets the notification, as that is
  // delivered by the main loop, which first runs below. The flag is stored before the count goes
  // up, so once the wait sees 1 the flag is already set.
  auto token = index->contentUpdateObservable()->addObserverBlock([&] {
    onMainThread = hxc::MainLoop::isMainThread();
    ++calls;
  });
  ASSERT_TRUE(hxc::MainLoop::shared().runUntil([&] { return calls.load() == 1; }, std::chrono::seconds(10)));
  EXPECT_TRUE(onMainThread.load());
  EXPECT_TRUE(hxc::MainLoop::shared().runUntil([] { return true; }, std::chrono::milliseconds(0)));
  EXPECT_EQ(calls.load(), 1);
}

// Regression: a lookup whose step failed (here: the database locked by a writer) left its
// statement un-reset with its binding in place, so every later lookup failed too, long after
// the lock was gone.
TEST(BlobbedPackfileIndex, LookupsAfterAFailedOneSucceedOnceTheDatabaseIsFree) {
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("index.db");
  writeIndex(path, {{"tex/a.sty", kGood}, {"tex/b.sty", kLower}});
  // Opened before the lock is taken: init compiles its statements, which needs the schema, and
  // that could not be read under the writer's lock.
  auto index = openIndex(path);
  ASSERT_TRUE(index);

  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
  // EXCLUSIVE takes the lock at once instead of at the first write, and keeps other connections
  // from reading too, so the index's own steps return busy.
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    hxc::test::CerrCapture capture;
    std::string hash;
    EXPECT_FALSE(index->lookupHashForPath("tex/a.sty", hash));
    // The enumerate statement is made to fail as well, so the recovery of both statements is
    // tested below.
    EXPECT_TRUE(index->allRequiredHashes().empty());
    EXPECT_NE(capture.text().find("BlobbedPackfileIndex::getBlob(" + path + "): step returned busy: "),
              std::string::npos)
        << capture.text();
    EXPECT_NE(capture.text().find("BlobbedPackfileIndex::allRequiredHashes: step returned busy"), std::string::npos);
  }
  ASSERT_EQ(sqlite3_exec(writer, "ROLLBACK;", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(writer);

  // A new capture, started after the one above has ended with its block, so the busy messages do
  // not count in the final check for silence.
  hxc::test::CerrCapture capture;
  std::string hash;
  // The path that did not fail comes first: getting kLower shows that the new path was really
  // bound in place of "tex/a.sty", which is then tried again.
  EXPECT_TRUE(index->lookupHashForPath("tex/b.sty", hash));
  EXPECT_EQ(hash, kLower);
  EXPECT_TRUE(index->lookupHashForPath("tex/a.sty", hash));
  EXPECT_EQ(hash, kGood);
  // Two rows but one hash, since kLower upper-cased is kGood.
  EXPECT_EQ(index->allRequiredHashes().size(), 1u);
  EXPECT_EQ(capture.text(), "");
}

} // namespace
