// Key and value lookup in read-only SQLite dictionary files.
#include "core/settings/Lookup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sqlite3.h>

#include "tests/common/TestSupport.h"
#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

// The tests write small SQLite files with makeDatabase, or name a file that does not exist, then
// ask a Lookup for keys and check both the value and the found flag. Standard error is captured
// around the failing cases, because the log text is part of what they check. Each test that needs
// files has its own scratch folder, which matters because lookupForPath returns the same object
// for the same path. The helper returns void because the ASSERT macros of GoogleTest need a void
// function.
void makeDatabase(std::string const& path, char const* sql) {
  sqlite3* database = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
  // sqlite3_exec runs every statement in the text, so one call both creates the table and fills
  // it.
  ASSERT_EQ(sqlite3_exec(database, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(database);
}

TEST(Lookup, AnswersKeysOfTheDictionary) {
  test::ScratchFolder folder;
  std::string const path = folder.path("reverselookup.db");
  // Inside an SQL literal a doubled quote stands for one quote, so the stored key is x'; DROP
  // TABLE dictionary; -- with a single quote, just as the case below asks for it.
  makeDatabase(path, "CREATE TABLE dictionary (key TEXT, value TEXT);"
                     "INSERT INTO dictionary VALUES ('tikz.sty', 'pgf'), ('empty', ''), ('null', NULL),"
                     "('x''; DROP TABLE dictionary; --', 'quoted'), ('ü.sty', 'ünicode');");
  auto lookup = Lookup::lookupForPath(hxc::String(path));
  EXPECT_EQ(Lookup::lookupForPath(hxc::String(path)), lookup);
  // The flag is what separates an empty value from a missing one: 'empty' is found with "", while
  // a NULL value counts as not found. The first key is asked again after the one holding SQL text,
  // which shows that the table survived it and that a Lookup can be used repeatedly.
  struct Case {
    char const* key;
    char const* value;
    bool found;
  } const cases[] = {
      {"tikz.sty", "pgf", true}, {"empty", "", true},  {"null", "", false},
      {"missing", "", false},    {"ü.sty", "ünicode", true},
      {"x'; DROP TABLE dictionary; --", "quoted", true}, {"tikz.sty", "pgf", true},
  };
  for (auto const& c : cases) {
    auto [value, found] = lookup->lookupKey(hxc::String(c.key));
    EXPECT_EQ(found, c.found) << c.key;
    EXPECT_EQ(value, c.value) << c.key;
  }
}

// Regression: a lookup of a missing file created an empty database there.
TEST(Lookup, MissingOrTablelessFilesAnswerNotFoundAndAreNeverCreated) {
  test::ScratchFolder folder;
  std::string const missing = folder.path("missing.db");
  {
    hxc::test::CerrCapture capture;
    // A missing file still yields a Lookup object, and the failure shows as a not-found answer.
    // Only a missing resource gives a null pointer.
    auto lookup = Lookup::lookupForPath(hxc::String(missing));
    EXPECT_EQ(lookup->lookupKey("anything"), (std::pair<hxc::String, bool>(hxc::String(), false)));
    EXPECT_EQ(capture.text(), "Lookup::safeInit: failure to open database at path " + missing + "\n");
    EXPECT_FALSE(std::filesystem::exists(missing));
  }
  std::string const other = folder.path("other.db");
  makeDatabase(other, "CREATE TABLE words (key TEXT, value TEXT);");
  hxc::test::CerrCapture capture;
  auto lookup = Lookup::lookupForPath(hxc::String(other));
  EXPECT_FALSE(lookup->lookupKey("anything").second);
  // Only the start of the message is this code's own wording and the rest comes from SQLite, so
  // the test searches for the text instead of comparing the whole log.
  EXPECT_NE(capture.text().find("Lookup::safeInit: failed to compile statement no such table: dictionary"),
            std::string::npos);
  EXPECT_NE(Lookup::lookupForPath(hxc::String(missing)), lookup);
}

// Regression: a resource database missing from the application was opened as the empty path,
// which SQLite takes for a temporary database, and the error log said "no such table:
// dictionary" instead of naming the missing file.
TEST(Lookup, AMissingResourceIsNamedAndNoDatabaseIsOpened) {
  {
    hxc::test::CerrCapture capture;
    EXPECT_EQ(Lookup::lookupForResource("zd-test-no-such-lookup.db"), nullptr);
    EXPECT_EQ(Lookup::lookupForResource("zd-test-no-such-lookup.db"), nullptr);
    EXPECT_EQ(capture.text(), "Lookup::lookupForResource: the lookup database zd-test-no-such-lookup.db is missing "
                              "from the application's resources\n")
        << "named once";
  }
  hxc::test::CerrCapture capture;
  // An empty path behaves like a missing file, with an object that finds nothing, but it is logged
  // with a message of its own.
  auto lookup = Lookup::lookupForPath(hxc::String());
  EXPECT_FALSE(lookup->lookupKey("anything").second);
  EXPECT_EQ(capture.text(), "Lookup::safeInit: no path to a lookup database\n");
}

} // namespace
} // namespace zd
