// Tests of the name table read in place (the distribution's file map and the trees' name
// database keep their names in one, in a cache file): lookups as the table was given its names,
// the same from bytes of its own, at an offset of a mapped file and read from the file at each
// lookup, and bytes damaged on the disk, which the table checks only as a lookup reads them:
// whatever byte changed, every answer is made of the table's own bytes.
#include "tex/files/NameTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "common/core/Data.h"

namespace {

using hxt::NameTable;

std::vector<std::string> const kNameTableFolders = {"/a", "/b/deeper", "/c"};
std::vector<std::pair<std::string_view, uint32_t>> const kNameTableNames = {
    {"article.cls", 0}, {"shared.sty", 1}, {"shared.sty", 0}, {"only-c.sty", 2}, {"x", 1}, {"y", 1}, {"z", 2}};

TEST(NameTable, LooksNamesUpAsTheyWereGiven) {
  std::string const bytes = NameTable::build(kNameTableFolders, kNameTableNames);
  // The same bytes owned, and read in place at an offset of a Data.
  hxc::Data data("header", 6);
  data.appendBytes(bytes.data(), bytes.size());
  auto const shared = std::make_shared<hxc::Data const>(std::move(data));
  std::string const file = (std::filesystem::temp_directory_path() / ("hxt-name-table-" + std::to_string(::getpid()))).string();
  std::ofstream(file, std::ios::binary) << "header" << bytes;
  for (auto const& table : {NameTable::ofBytes(bytes), NameTable::over(shared, 6), NameTable::overFile(file, 6)}) {
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->nameCount(), kNameTableNames.size());
    ASSERT_EQ(table->folderCount(), 3u);
    EXPECT_EQ(table->folder(1), "/b/deeper");
    EXPECT_EQ(table->folder(3), "");
    struct Case {
      char const* name;
      std::vector<uint32_t> holders;
    };
    for (Case const& c : {Case{"article.cls", {0}}, Case{"shared.sty", {1, 0}}, Case{"only-c.sty", {2}},
                          Case{"Article.cls", {}}, Case{"article.cl", {}}, Case{"", {}}}) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(table->holders(c.name), c.holders);
      EXPECT_EQ(table->firstHolder(c.name), c.holders.empty() ? std::nullopt : std::optional<uint32_t>(c.holders[0]));
    }
    size_t visited = 0;
    table->forEachName([&](std::string_view name, uint32_t folder) {
      ++visited;
      auto const holders = table->holders(name);
      EXPECT_NE(std::find(holders.begin(), holders.end(), folder), holders.end()) << name;
    });
    EXPECT_EQ(visited, kNameTableNames.size());
    EXPECT_EQ(table->bytes(), bytes);
  }
  EXPECT_EQ(NameTable::over(shared, 7), nullptr) << "not where the table starts";
  EXPECT_EQ(NameTable::overFile(file, 7), nullptr);
  EXPECT_EQ(NameTable::overFile(file + ".missing", 6), nullptr);
  std::filesystem::remove(file);
  EXPECT_EQ(NameTable::ofBytes(bytes.substr(0, bytes.size() - 1)), nullptr) << "cut short";
  EXPECT_EQ(NameTable::ofBytes(""), nullptr);
  auto const empty = NameTable::ofBytes(NameTable::build({}, {}));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->firstHolder("x"), std::nullopt);
}

// A cache file is trusted as far as its layout's counts, and its entries are checked only when
// a lookup reads them: a changed byte anywhere must still give answers from inside the table.
TEST(NameTable, ADamagedByteNeverLeadsOutsideTheTable) {
  std::string const bytes = NameTable::build(kNameTableFolders, kNameTableNames);
  auto const inside = [](NameTable const& table, std::string_view text) {
    return table.bytes().find(text) != std::string::npos;
  };
  for (size_t at = 0; at < bytes.size(); ++at) {
    for (uint8_t const change : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xff}}) {
      std::string damaged = bytes;
      damaged[at] = static_cast<char>(static_cast<uint8_t>(damaged[at]) ^ change);
      auto const table = NameTable::ofBytes(damaged);
      if (!table) {
        continue; // refused when opened
      }
      SCOPED_TRACE(at);
      for (auto const& [name, folder] : kNameTableNames) {
        for (uint32_t const holder : table->holders(name)) {
          EXPECT_LT(holder, table->folderCount());
          EXPECT_TRUE(inside(*table, table->folder(holder)));
        }
      }
      table->forEachName([&](std::string_view name, uint32_t folder) {
        EXPECT_TRUE(inside(*table, name));
        EXPECT_LT(folder, table->folderCount());
      });
    }
  }
}

} // namespace
