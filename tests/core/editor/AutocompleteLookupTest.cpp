// The usage-priority store: round trips, 32-bit values, empty keys, the registry, a database that
// cannot be opened, and damaged databases moved aside.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>

#include "core/editor/AutocompleteLookup.h"
#include "tests/core/editor/AutocompleteTestSupport.h"

namespace zd {
namespace {

using test::AutocompleteCerrCapture;
using test::ScratchFolder;

TEST(AutocompleteLookup, RoundTripThroughTheDatabaseFile) {
  ScratchFolder folder;
  hxc::String const path(folder.path("priority.db"));
  {
    // The inner block ends this store before the file is opened again, so the values checked at
    // the end must have been read from disk.
    auto store = std::make_shared<AutocompleteLookup>();
    store->safeInit(path);
    ASSERT_TRUE(store->isUsable());
    // The map starts with an entry the database lacks. A lookup replaces the contents of the map
    // rather than adding to them, so it must come back empty.
    std::map<hxc::String, int64_t> keys{{"stale", 1}};
    EXPECT_TRUE(store->lookupAllKeys(keys));
    EXPECT_TRUE(keys.empty());
    store->setIntegerForKey(4, "section");
    // A second write to the same key replaces the first; 9 is what must be read back.
    store->setIntegerForKey(9, "section");
    store->setIntegerForKey(2, "begin:itemize");
    // Values are kept in 32 bits: of 4294967296 + 5 only the low part, 5, is left. The negative
    // value on the next line shows that the sign is preserved.
    store->setIntegerForKey((int64_t(1) << 32) + 5, "big");
    store->setIntegerForKey(-3, "négatif");
    AutocompleteCerrCapture capture;
    // An empty key is ignored without a message, and the final comparison shows that no row was
    // written for it.
    store->setIntegerForKey(7, "");
    EXPECT_EQ(capture.text(), "");
  }
  auto reopened = std::make_shared<AutocompleteLookup>();
  reopened->safeInit(path);
  std::map<hxc::String, int64_t> keys;
  ASSERT_TRUE(reopened->lookupAllKeys(keys));
  EXPECT_EQ(keys, (std::map<hxc::String, int64_t>{{"section", 9}, {"begin:itemize", 2}, {"big", 5}, {"négatif", -3}}));
}

TEST(AutocompleteLookup, RegistryKeepsOneStorePerPath) {
  ScratchFolder folder;
  hxc::String const path(folder.path("priority.db"));
  // Both results live until the end of the full expression. The line thus checks that one path
  // shares one store while it is in use, not that the registry keeps it alive afterwards.
  EXPECT_EQ(AutocompleteLookup::lookupForPath(path), AutocompleteLookup::lookupForPath(path));
  EXPECT_NE(AutocompleteLookup::lookupForPath(path), AutocompleteLookup::lookupForPath(path + hxc::String("2")));
  EXPECT_EQ(AutocompleteLookup::sharedLookup(), AutocompleteLookup::sharedLookup());
  EXPECT_TRUE(AutocompleteLookup::sharedLookup()->isUsable());
}

TEST(AutocompleteLookup, ADatabaseThatCannotBeOpenedIsReportedOnEveryCall) {
  AutocompleteCerrCapture capture;
  auto store = std::make_shared<AutocompleteLookup>();
  // SQLite creates a missing file but not missing folders, so opening fails here.
  store->safeInit("/nonexistent-folder-of-zendri/sub/priority.db");
  EXPECT_FALSE(store->isUsable());
  // A failed lookup must clear the map as well, so a caller that ignores the result is not left
  // with old values.
  std::map<hxc::String, int64_t> keys{{"x", 1}};
  EXPECT_FALSE(store->lookupAllKeys(keys));
  EXPECT_TRUE(keys.empty());
  store->setIntegerForKey(1, "a");
  std::string const text = capture.text();
  EXPECT_NE(text.find("failure to open database /nonexistent-folder-of-zendri/sub/priority.db"), std::string::npos);
  EXPECT_NE(text.find("AutocompleteLookup::lookupKey: db is bad"), std::string::npos);
  EXPECT_NE(text.find("AutocompleteLookup::setIntegerForKey: db is bad"), std::string::npos);
}

TEST(AutocompleteLookup, AFileThatIsNoDatabaseIsMovedAsideAndReplaced) {
  ScratchFolder folder;
  std::string const path = folder.path("priority.db");
  // SQLite files start with a fixed text in their header. A page full of one letter lacks it, so
  // the file cannot be read as a database.
  test::writeFile(path, std::string(4096, 'z'));
  AutocompleteCerrCapture capture;
  auto store = std::make_shared<AutocompleteLookup>();
  store->safeInit(hxc::String(path));
  ASSERT_TRUE(store->isUsable());
  // The path is free again once the damaged file has been renamed, and the same call creates a
  // working database there.
  EXPECT_EQ(store->movedAsidePath(), hxc::String(path + ".corrupt"));
  EXPECT_EQ(test::readFile(path + ".corrupt"), std::string(4096, 'z'));
  EXPECT_NE(capture.text().find("moved to " + path + ".corrupt"), std::string::npos);
  store->setIntegerForKey(3, "section");
  std::map<hxc::String, int64_t> keys;
  EXPECT_TRUE(store->lookupAllKeys(keys));
  EXPECT_EQ(keys["section"], 3);

  // A second damaged file does not overwrite the first one moved aside.
  store.reset();
  // The first store is released before its file is overwritten, so no connection is open on the
  // path when the second store meets the damaged contents.
  test::writeFile(path, std::string(4096, 'y'));
  auto again = std::make_shared<AutocompleteLookup>();
  again->safeInit(hxc::String(path));
  EXPECT_TRUE(again->isUsable());
  // `.corrupt` is taken, so a number is added to the name, starting with 2.
  EXPECT_EQ(again->movedAsidePath(), hxc::String(path + ".corrupt-2"));
  EXPECT_EQ(test::readFile(path + ".corrupt"), std::string(4096, 'z'));
}

TEST(AutocompleteLookup, ADatabaseWithDamagedPagesIsMovedAside) {
  ScratchFolder folder;
  std::string const path = folder.path("priority.db");
  {
    // Made with the same schema in one transaction, big enough for several pages.
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    std::string script = "CREATE TABLE IF NOT EXISTS 'dictionary' (priority INT, key TEXT, PRIMARY KEY (key)); BEGIN;";
    for (int i = 0; i < 400; ++i) {
      script += "INSERT INTO dictionary VALUES (" + std::to_string(i) + ", 'key-number-" + std::to_string(i) + "');";
    }
    script += "COMMIT;";
    // `EXPECT` lets the test go on after a failure, so the connection below is closed either way.
    EXPECT_EQ(sqlite3_exec(database, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(database);
  }
  // Overwrite every page after the first with garbage; the header stays valid.
  std::string bytes = test::readFile(path);
  // More than 8192 bytes means more than two pages of 4096, so there is something to damage beyond
  // the first page.
  ASSERT_GT(bytes.size(), 8192u);
  // The first 4096 bytes hold the file header and the schema. Keeping them lets the database open
  // normally, and the damage shows only when the pages with the rows are read, so checking the
  // header alone would not find it.
  for (size_t i = 4096; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(0xA5);
  }
  test::writeFile(path, bytes);
  AutocompleteCerrCapture capture;
  auto store = std::make_shared<AutocompleteLookup>();
  store->safeInit(hxc::String(path));
  ASSERT_TRUE(store->isUsable());
  EXPECT_EQ(store->movedAsidePath(), hxc::String(path + ".corrupt"));
  std::map<hxc::String, int64_t> keys;
  EXPECT_TRUE(store->lookupAllKeys(keys));
  // The replacement starts empty: no rows are rescued from the damaged file. The write that
  // follows shows that it can be used at once.
  EXPECT_TRUE(keys.empty());
  store->setIntegerForKey(1, "a");
  EXPECT_TRUE(store->lookupAllKeys(keys));
  EXPECT_EQ(keys.size(), 1u);
}

} // namespace
} // namespace zd
