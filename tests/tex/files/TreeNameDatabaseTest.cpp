// Tests of the trees' name database: what it takes from the distribution's ls-R files (the
// folders below the chosen subtrees, each once; the names in them), lookups by exact name, and
// the cache file: reused while the databases stay, made again when one changes or the file is
// damaged, and no database at all when a tree has none.
#include "tex/files/TreeNameDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using hxt::TreeNameDatabase;
using Strings = std::vector<std::string>;

class TreeNameDatabaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "hxt-trees-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    _folder = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(_folder, ec);
  }
  std::filesystem::path write(std::string const& name, std::string const& text) {
    std::filesystem::path const path = _folder / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
  }
  std::filesystem::path cache() const { return _folder / "cache"; }

  std::filesystem::path _folder;
};

// Two trees, as Debian's are laid out: the distribution's and the separately packaged fonts'.
constexpr char const* kMain =
    "% ls-R -- filename database for kpathsea; do not change this line.\n"
    "./:\nls-R\nfonts\n\n"
    "./fonts:\ntfm\nafm\n\n"
    "./fonts/afm/public/cm:\ncmr10.afm\ncmr10.tfm\n\n"
    "./fonts/tfm:\npublic\n\n"
    "./fonts/tfm/public/cm:\ncmr10.tfm\ncmbx10.tfm\n\n"
    "./fonts/tfm/public/cm/tfm:\ncmr10.tfm\n\n"
    "./fonts/type1/public/amsfonts/cm:\ncmr10.pfb\n\n"
    "./tex/plain/base:\nplain.tex\ncmr10.tfm\n\n";
constexpr char const* kExtra =
    "% ls-R -- filename database for kpathsea; do not change this line.\n"
    "./fonts/tfm/public/cm:\ncmr10.tfm\n\n"
    "./fonts/tfm/public/lm:\nec-lmr10.tfm\n\n";

TEST_F(TreeNameDatabaseTest, FoldersAndHoldersAsTheDatabasesList) {
  std::vector<TreeNameDatabase::Source> const sources = {
      {write("main.ls-R", kMain), "./fonts/", {"tfm", "type1"}},
      {write("extra.ls-R", kExtra), "./fonts/", {"tfm"}},
  };
  auto const database = TreeNameDatabase::open(sources, cache());
  ASSERT_NE(database, nullptr);
  // A folder of both trees is listed once; folders outside the subtrees ("afm", "tex") are not.
  EXPECT_EQ(database->folders(), (Strings{"/tfm", "/tfm/public/cm", "/tfm/public/cm/tfm",
                                          "/type1/public/amsfonts/cm", "/tfm/public/lm"}));
  struct Case {
    char const* name;
    Strings holders;
  };
  Case const cases[] = {
      {"cmr10.tfm", {"/tfm/public/cm", "/tfm/public/cm/tfm"}}, // and the second tree's, counted once
      {"ec-lmr10.tfm", {"/tfm/public/lm"}},
      {"cmr10.pfb", {"/type1/public/amsfonts/cm"}},
      {"cmr10.afm", {}},  // outside the subtrees
      {"plain.tex", {}},  // outside the tree
      {"CMR10.tfm", {}},  // exact names only
      {"public", {"/tfm"}}, // a folder's entries are names as any other
      {"", {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(database->holders(c.name), c.holders);
  }
}

TEST_F(TreeNameDatabaseTest, CacheIsReusedAndMadeAgainWhenADatabaseChanges) {
  std::filesystem::path const main = write("main.ls-R", kMain);
  std::vector<TreeNameDatabase::Source> const sources = {{main, "./fonts/", {"tfm"}}};
  ASSERT_NE(TreeNameDatabase::open(sources, cache()), nullptr);
  std::vector<std::filesystem::path> files(std::filesystem::directory_iterator(cache()), {});
  ASSERT_EQ(files.size(), 1u);
  auto const written = std::filesystem::last_write_time(files[0]);
  // Opened again: the same file, not written again.
  auto const again = TreeNameDatabase::open(sources, cache());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::filesystem::last_write_time(files[0]), written);
  EXPECT_EQ(again->holders("cmbx10.tfm"), (Strings{"/tfm/public/cm"}));
  // The distribution rewrites its database: the next open sees the new names.
  write("main.ls-R", std::string(kMain) + "./fonts/tfm/public/new:\nnew10.tfm\n\n");
  auto const changed = TreeNameDatabase::open(sources, cache());
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->holders("new10.tfm"), (Strings{"/tfm/public/new"}));
}

// A cut or scribbled cache file is never trusted: the database is made again from the ls-R files.
TEST_F(TreeNameDatabaseTest, DamagedCacheIsMadeAgain) {
  std::vector<TreeNameDatabase::Source> const sources = {{write("main.ls-R", kMain), "./fonts/", {"tfm"}}};
  ASSERT_NE(TreeNameDatabase::open(sources, cache()), nullptr);
  std::filesystem::path const file = *std::filesystem::directory_iterator(cache());
  std::uintmax_t const size = std::filesystem::file_size(file);
  for (std::uintmax_t const cut : {std::uintmax_t{0}, std::uintmax_t{10}, size / 2, size - 1}) {
    SCOPED_TRACE(cut);
    std::filesystem::resize_file(file, cut);
    auto const database = TreeNameDatabase::open(sources, cache());
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->holders("cmr10.tfm"), (Strings{"/tfm/public/cm", "/tfm/public/cm/tfm"}));
    EXPECT_EQ(std::filesystem::file_size(file), size);
  }
}

TEST_F(TreeNameDatabaseTest, NoDatabaseWithoutAnLsRFile) {
  std::vector<TreeNameDatabase::Source> const missing = {
      {write("main.ls-R", kMain), "./fonts/", {"tfm"}}, {_folder / "none", "./fonts/", {"tfm"}}};
  EXPECT_EQ(TreeNameDatabase::open(missing, cache()), nullptr);
  std::vector<TreeNameDatabase::Source> const notADatabase = {{write("other", "plain text\n"), "./fonts/", {"tfm"}}};
  EXPECT_EQ(TreeNameDatabase::open(notADatabase, cache()), nullptr);
}

// Without a place to keep it, the database still answers, from memory.
TEST_F(TreeNameDatabaseTest, WorksWithoutACacheFolder) {
  std::vector<TreeNameDatabase::Source> const sources = {{write("main.ls-R", kMain), "./fonts/", {"tfm"}}};
  auto const database = TreeNameDatabase::open(sources, {});
  ASSERT_NE(database, nullptr);
  EXPECT_EQ(database->holders("cmbx10.tfm"), (Strings{"/tfm/public/cm"}));
}

} // namespace
