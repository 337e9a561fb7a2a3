// Tests of opening and closing files through the engine file system: resolution with the
// search paths (quoted names, the shadowed PGF driver path, missing names recorded), opening
// for writing, end-of-file tests that consume nothing, and names resolved against the job's
// folder without touching the process's current folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/tex/engine/FilesTestSupport.h"
#include "tex/files/FileSystemProxy.h"

namespace {

using hxt::TexFileHandle;
using hxt::test::FilesCore;

constexpr int32_t kTexInputs = static_cast<int32_t>(hxt::ESearchPathSet::TexInputs);

// Every byte left to read from the handle.
std::string rest(FilesCore& t, TexFileHandle f) {
  std::string text;
  for (int c = t.proxy->fgetc(f); c != -1; c = t.proxy->fgetc(f)) {
    text += static_cast<char>(c);
  }
  return text;
}

TEST(FileOpening, OpeninResolvesCleanedNamesAndRecordsWhatItCannotOpen) {
  struct Case {
    char const* packed;     // _nameOfFile as the name procedures leave it
    bool opened;
    char const* nameString; // the opened file's name string ("" when not opened)
    char const* contents;
  };
  std::vector<Case> const cases = {
      {"\"a b\".tex", true, "a b.tex", "blank\n"},
      {" \"a b.tex\"\n", true, "a b.tex", "blank\n"},
      {"./sub/x.tex", true, "sub/x.tex", "sub\n"},
      {"pgfsys-hxtex.def", true, "pgfsys-hxtex.def", "driver\n"},
      // The packed tree's copy of the engine's own driver is never taken by its full path.
      {"InstalledTexBundles/tex/pgfsys-hxtex.def", false, "", ""},
      {"nothere.tex", false, "", ""},
  };
  FilesCore t;
  t.addFile("a b.tex", "blank\n");
  t.addFile("sub/x.tex", "sub\n");
  t.addFile("pgfsys-hxtex.def", "driver\n");
  t.addFile("InstalledTexBundles/tex/pgfsys-hxtex.def", "shadowed\n");
  for (Case const& c : cases) {
    t.core->_nameOfFile = hxc::String(c.packed);
    TexFileHandle f = 77;
    EXPECT_EQ(t.core->a_open_in(f, kTexInputs), c.opened) << c.packed;
    if (c.opened) {
      EXPECT_EQ(t.string(t.core->make_name_string()), c.nameString) << c.packed;
      EXPECT_EQ(rest(t, f), c.contents) << c.packed;
      t.core->a_close(f);
    } else {
      EXPECT_EQ(f, 0u) << c.packed;
      EXPECT_EQ(t.core->_fullNameOfFile.length(), 0u) << c.packed;
    }
  }
  std::vector<hxc::String> const missing = t.core->_missingFileTracker->failedSearchPaths();
  std::set<hxc::String> const expected = {hxc::String("InstalledTexBundles/tex/pgfsys-hxtex.def"),
                                          hxc::String("nothere.tex")};
  EXPECT_EQ(std::set<hxc::String>(missing.begin(), missing.end()), expected);
}

TEST(FileOpening, OpenoutWritesThroughTheProxyAndRefusesAnEmptyName) {
  FilesCore t;
  t.core->_nameOfFile = hxc::String("\"out put\".txt");
  TexFileHandle f = 0;
  ASSERT_TRUE(t.core->a_open_out(f));
  EXPECT_EQ(t.core->_fullNameOfFile, hxc::String("out put.txt"));
  EXPECT_EQ(t.core->hxtFwrite("abc", 1, 3, f), 3u);
  t.core->a_close(f);
  EXPECT_EQ(t.fileText("out put.txt"), "abc");

  t.core->_nameOfFile = hxc::String(" \"\" ");
  EXPECT_FALSE(t.core->a_open_out(f));
  EXPECT_EQ(f, 0u);
  EXPECT_TRUE(t.core->_missingFileTracker->failedSearchPaths().empty());
}

// A provider that knows every file's metadata but opens none: a file that exists but cannot be
// read.
class UnreadableFiles final : public hxt::FileSystemProxyProvider {
public:
  hxt::ProxyReadResult readFileAtPath(hxc::String const&) override { return {}; }
  std::shared_ptr<hxt::ProxyWriteFile> writeFileForPath(hxc::String const&, bool) override { return nullptr; }
  std::shared_ptr<hxt::FSProxyMetadata> metadataAtPath(hxc::String const&) override {
    return std::make_shared<hxt::FSProxyMetadata>();
  }
  std::shared_ptr<hxt::ProxyCallbackFileProvider>
  providerForId(hxt::ProxyCallbackFileRestorationId const&) override {
    return nullptr;
  }
  std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override { return nullptr; }
  bool mayServeBelow(std::string_view, std::string_view) override { return true; }
};

TEST(FileOpening, OpeninOfResolvedButUnreadableFileReportsAndRecordsIt) {
  FilesCore t;
  ASSERT_EQ(t.proxy->init({t.layer, std::make_shared<UnreadableFiles>()}), nullptr);
  t.core->_nameOfFile = hxc::String("\"lock ed\".tex");
  hxc::test::CerrCapture errors;
  TexFileHandle f = 0;
  EXPECT_FALSE(t.core->a_open_in(f, kTexInputs));
  EXPECT_EQ(errors.text(), "HXTexCore::Openin: File exists, but could not be opened: fnam = 'lock "
                           "ed.tex', resolved = './lock ed.tex'\n");
  EXPECT_EQ(t.core->_missingFileTracker->failedSearchPaths(),
            std::vector<hxc::String>{hxc::String("lock ed.tex")});
}

// Guards against taking the proxy's end flag as the answer: it ignores a byte that an earlier
// test pushed back, so asking twice before the last byte said "end" with that byte unread.
TEST(FileOpening, EofConsumesNothingAndCanBeAskedAgain) {
  FilesCore t;
  t.addFile("two.bin", "ab");
  t.core->_nameOfFile = hxc::String("two.bin");
  TexFileHandle f = 0;
  ASSERT_TRUE(t.core->a_open_in(f, kTexInputs));
  EXPECT_EQ(t.proxy->fgetc(f), 'a');
  EXPECT_FALSE(t.core->eof(f));
  EXPECT_FALSE(t.core->eof(f));
  EXPECT_EQ(t.proxy->fgetc(f), 'b');
  EXPECT_TRUE(t.core->eof(f));
  t.core->a_close(f);
  EXPECT_TRUE(t.core->eof(0));
}

// Guards against resolving names against the process's current folder (a run used to change
// it to the job's folder for the whole process): the job's folder is a provider of the proxy.
TEST(FileOpening, RelativeNamesResolveInTheJobFolderNotTheProcessFolder) {
  hxc::test::TestHomeFolder home;
  std::filesystem::path const job = std::filesystem::path(home.root()) / "job";
  std::filesystem::path const elsewhere = std::filesystem::path(home.root()) / "elsewhere";
  std::filesystem::create_directories(job);
  std::filesystem::create_directories(elsewhere);
  std::ofstream(job / "chapter.tex") << "from the job folder\n";
  std::ofstream(elsewhere / "chapter.tex") << "from the process folder\n";
  std::filesystem::path const before = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere);

  FilesCore t(false, true, job.string());
  t.core->_nameOfFile = hxc::String("chapter.tex");
  TexFileHandle f = 0;
  bool const opened = t.core->a_open_in(f, kTexInputs);
  std::filesystem::path const during = std::filesystem::current_path();
  std::filesystem::current_path(before);

  ASSERT_TRUE(opened);
  EXPECT_EQ(rest(t, f), "from the job folder\n");
  EXPECT_TRUE(std::filesystem::equivalent(during, elsewhere));
  t.core->a_close(f);
}

} // namespace
