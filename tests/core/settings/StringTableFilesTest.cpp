// The string table files: the names tried for a locale, and reading a table file.
#include "core/settings/StringTableFiles.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zd {
namespace {

// Compares locale strings with the list of table names they yield, then table files on disk with
// the map read from them. The name cases compare whole vectors, so order counts as much as
// content, and the shared table closes every list. The reading cases rewrite one file in a
// temporary folder, which is removed at the end.
TEST(StringTableFiles, ALocaleTriesItsRegionThenItsLanguageThenTheSharedTable) {
  struct Case {
    char const* locale;
    std::vector<hxc::String> names;
  } const cases[] = {
      {"de_CH.UTF-8@euro",
       {"de_CH.lproj/Localizable.json", "de.lproj/Localizable.json", "Localizable.json"}},
      {"fr", {"fr.lproj/Localizable.json", "Localizable.json"}},
      {"C.UTF-8", {"Localizable.json"}},
      {"POSIX", {"Localizable.json"}},
      {"", {"Localizable.json"}},
      // A name from the environment that could reach outside the resources is not used.
      {"../../etc/x", {"Localizable.json"}},
      {"de/../../x_Y", {"Localizable.json"}},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(stringTableNamesForLocale(c.locale), c.names) << c.locale;
  }
}

TEST(StringTableFiles, ATableFileGivesItsStringMembersOnly) {
  std::filesystem::path const folder =
      std::filesystem::temp_directory_path() / "zd-string-table-test";
  std::filesystem::create_directories(folder);
  struct Case {
    char const* text;
    std::map<hxc::String, hxc::String> expected;
  } const cases[] = {
      {R"({"ZD:ok": "D'accord", "ZD:count": 3, "ZD:no": "Non"})",
       {{"ZD:ok", "D'accord"}, {"ZD:no", "Non"}}},
      {R"(["ZD:ok", "D'accord"])", {}},
      {R"({"ZD:ok": )", {}},
  };
  for (auto const& c : cases) {
    // The stream is a temporary that dies with this statement, so the text is flushed and the file
    // closed before the next line reads it. Opening for output truncates, so nothing of the
    // previous case remains.
    std::ofstream((folder / "Localizable.json").string(), std::ios::binary) << c.text;
    EXPECT_EQ(readStringTableFile(hxc::String((folder / "Localizable.json").string())), c.expected)
        << c.text;
  }
  EXPECT_TRUE(readStringTableFile(hxc::String((folder / "missing.json").string())).empty());
  std::filesystem::remove_all(folder);
}

} // namespace
} // namespace zd
