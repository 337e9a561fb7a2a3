// Tests of the local TeX distribution's folder scan: the search-path string rules (table cases
// and the installed distribution's own strings, compared with kpsewhich), which files a scan
// lists, and name lookups.
#include "tex/files/TexMFCacheManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/tex/files/PackTreeTestSupport.h"

namespace {

using hxt::TexMFCacheManager;
using hxt::TexMFFolderEntry;
using Entries = std::vector<TexMFFolderEntry>;

void cacheMakeFile(std::string const& path, std::string const& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

std::pair<std::string, bool> lookup(TexMFCacheManager& manager, char const* name) {
  auto state = manager.stateSet()->currentState();
  if (!state) {
    return {"<no state>", false};
  }
  auto const [path, found] = state->lookupPath(name);
  return {path.getStdString(), found};
}

TEST(TexMFCacheManager, SearchPathStringsFollowTheFolderRules) {
  struct Case {
    char const* text;
    Entries folders;
  };
  Case const cases[] = {
      {"!!/a/texmf//:/b/texmf//:.", {{"/b/texmf", true}}},
      {"/a", {{"/a", false}}},
      {"/a/", {{"/a", false}}},
      {"/a//", {{"/a", true}}},
      {"/a///", {{"/a", true}}}, // "tex///" in Debian's strings
      {"!/a//", {}},
      {"", {{"", false}}}, // an empty component stays, naming no folder
      {"::", {{"", false}, {"", false}, {"", false}}},
      {".", {}},
      {"./", {{".", false}}}, // only the bare "." is the job folder
      {".//", {{".", true}}},
      {"/", {{"", false}}},
      {"/usr/share/{texmf,texlive}/tex//", {{"/usr/share/{texmf,texlive}/tex", true}}}, // braces are literal
      {"$TEXMFHOME/tex//:~/texmf//", {{"$TEXMFHOME/tex", true}, {"~/texmf", true}}},
      {"/a!!/b", {{"/a!!/b", false}}}, // only leading marks count
      {"/x:!!/y//:/z/", {{"/x", false}, {"/z", false}}},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(TexMFCacheManager::foldersFromKpseWhichString(c.text), c.folders) << c.text;
  }
}

// kpsewhich with a private HOME lists that home's texmf folders (not marked "!!") in its search
// paths and looks into them on the disk; the scan of the same string must find what kpsewhich
// finds there, and nothing from the "!!" folders, which only their ls-R databases list.
TEST(TexMFCacheManager, DistributionSearchPathsFindWhatKpsewhichFindsOutsideLsR) {
  hxc::test::TestHomeFolder home;
  std::string const texPath = hxt::test::commandOutput("kpsewhich -show-path=tex 2>/dev/null");
  if (texPath.empty()) {
    GTEST_SKIP() << "kpsewhich is not installed";
  }
  std::string const bibPath = hxt::test::commandOutput("kpsewhich -show-path=bib 2>/dev/null");
  std::string const bstPath = hxt::test::commandOutput("kpsewhich -show-path=bst 2>/dev/null");
  ASSERT_NE(texPath.find(home.root() + "/texmf/tex/"), std::string::npos) << texPath;
  ASSERT_NE(texPath.find("!!"), std::string::npos) << "the distribution's own tree is marked";

  cacheMakeFile(home.path("texmf/tex/latex/zendri/deep/zendri-test.sty"), "deep\n");
  cacheMakeFile(home.path("texmf/bibtex/bib/zendri/zendri-test.bib"), "@misc{x}\n");
  cacheMakeFile(home.path("texmf/bibtex/bst/zendri-test.bst"), "ENTRY\n");

  TexMFCacheManager manager;
  ASSERT_EQ(manager.safeInit(), nullptr);
  manager.setKpseWhichString(hxc::String(texPath + ":" + bibPath + ":" + bstPath));
  for (auto const& folder : manager.folders()) {
    EXPECT_FALSE(folder.path.hasPrefix("!")) << folder.path;
    EXPECT_FALSE(folder.path.hasSuffix("/")) << folder.path;
    EXPECT_TRUE(folder.recursive) << folder.path << ": every folder of these strings ends in slashes";
  }
  for (char const* name : {"zendri-test.sty", "zendri-test.bib", "zendri-test.bst"}) {
    std::string const peer = hxc::test::commandLine((std::string("kpsewhich ") + name).c_str());
    ASSERT_FALSE(peer.empty()) << name;
    EXPECT_EQ(lookup(manager, name), std::make_pair(peer, true)) << name;
  }
  std::string const article = hxc::test::commandLine("kpsewhich article.cls");
  if (!article.empty()) {
    EXPECT_FALSE(lookup(manager, "article.cls").second) << "found through a \"!!\" folder: " << article;
  }
}

TEST(TexMFCacheManager, ScanListsFilesByNameWithTheLaterFolderWinning) {
  hxc::test::TestHomeFolder home;
  cacheMakeFile(home.path("first/top.sty"), "1");
  cacheMakeFile(home.path("first/shared.sty"), "1");
  cacheMakeFile(home.path("first/sub/nested.sty"), "1");
  cacheMakeFile(home.path("second/shared.sty"), "2");
  cacheMakeFile(home.path("second/Top.sty"), "2");
  cacheMakeFile(home.path("second/sub/deeper/found.sty"), "2");
  cacheMakeFile(home.path("outside.sty"), "0");
  std::filesystem::create_symlink(home.path("outside.sty"), home.path("second/link.sty"));

  TexMFCacheManager manager;
  ASSERT_EQ(manager.safeInit(), nullptr);
  EXPECT_EQ(lookup(manager, "top.sty").first, "<no state>");
  manager.setKpseWhichString(hxc::String(home.path("first") + "/:" + home.path("missing") + "//:" + home.path("second") + "//"));

  struct Case {
    std::string name;
    std::string path; // empty: not found
  };
  Case const cases[] = {
      {"top.sty", home.path("first/top.sty")},
      {"./top.sty", home.path("first/top.sty")},
      {"../top.sty", ""},
      {"Top.sty", home.path("second/Top.sty")}, // letter case matters
      {"shared.sty", home.path("second/shared.sty")},
      {"nested.sty", ""}, // "first/" is not recursive
      {"found.sty", home.path("second/sub/deeper/found.sty")},
      {"sub/deeper/found.sty", ""},
      {home.path("first/top.sty"), ""},
      {"link.sty", ""}, // symbolic links are not listed
  };
  for (auto const& c : cases) {
    auto const [path, found] = lookup(manager, c.name.c_str());
    EXPECT_EQ(found, !c.path.empty()) << c.name;
    EXPECT_EQ(path, c.path) << c.name;
  }

  manager.setKpseWhichString("::");
  ASSERT_TRUE(manager.stateSet()->currentState());
  EXPECT_EQ(manager.stateSet()->currentState()->fileCount(), 0u);
}

} // namespace
