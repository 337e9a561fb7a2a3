// Tests of zd::TexDistributionIndex over a distribution of our own (a kpsewhich script that logs
// every run, a configuration file and a small tree of folders): what it asks and scans, what it
// keeps in its cache file, when it asks or scans again, and how a refresh reaches the file map
// already handed out.
#include "core/texdist/TexDistributionIndex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>

#include "tests/core/CoreTestSupport.h"
#include "tex/files/TexMFCacheManager.h"

namespace {

using zd::TexDistributionIndex;

// A distribution in a scratch folder: "kpsewhich" names tree/a (recursive, through ls-R),
// tree/b (recursive) and tree/fonts for the kinds it knows, nothing for the others, and its
// configuration file; each run appends its arguments to the log.
struct TdiDistribution {
  TdiDistribution() {
    std::filesystem::create_directories(root + "/tree/a/sub");
    std::filesystem::create_directories(root + "/tree/b");
    std::filesystem::create_directories(root + "/tree/fonts");
    std::filesystem::create_directories(root + "/web2c");
    zd::test::writeFile(root + "/web2c/texmf.cnf", "% configuration\n");
    zd::test::writeFile(root + "/tree/a/sub/article.cls", "a");
    zd::test::writeFile(root + "/tree/a/shared.sty", "from a");
    zd::test::writeFile(root + "/tree/b/shared.sty", "from b");
    zd::test::writeFile(root + "/tree/b/only-b.sty", "b");
    zd::test::writeFile(root + "/tree/fonts/cmr10.tfm", "tfm");
    writeProgram("");
  }
  // `home`: the tex path names the home's own tree too, "$HOME/texmf/tex//", as kpathsea's
  // "~/texmf" does.
  void writeProgram(std::string const& extra, bool home = false) {
    zd::test::writeFile(program, "#!/bin/sh\n" + extra + "echo \"$*\" >> " + log +
                                     "\ncase \"$*\" in\n"
                                     "  --show-path=tex) echo '.:!!" + root + "/tree/a//:" + root + "/tree/b//:" +
                                     root + "/tree/made-later//'" + (home ? "\":$HOME/texmf/tex//\"" : "") + " ;;\n"
                                     "  --show-path=tfm) echo '" + root + "/tree/fonts' ;;\n"
                                     "  '-all texmf.cnf') echo '" + root + "/web2c/texmf.cnf' ;;\n"
                                     "  --show-path=bib) exit 1 ;;\n"
                                     "  *) echo '' ;;\n"
                                     "esac\n");
    ::chmod(program.c_str(), 0755);
  }
  [[nodiscard]] int runs() const {
    std::ifstream in(log);
    int lines = 0;
    for (std::string line; std::getline(in, line);) {
      ++lines;
    }
    return lines;
  }
  [[nodiscard]] std::shared_ptr<TexDistributionIndex> index() const {
    return std::make_shared<TexDistributionIndex>(TexDistributionIndex::Options{program, cache, std::chrono::milliseconds(2000)});
  }

  zd::test::ScratchFolder folder;
  std::string root = folder.root();
  std::string program = folder.path("bin/kpsewhich");
  std::string log = folder.path("runs.log");
  std::string cache = folder.path("cache/index");
};

// The path the index's file map gives a name ("" when absent), once the map is made.
std::string tdiPathOf(TexDistributionIndex& index, char const* name) {
  index.waitForFiles();
  auto state = index.stateSet()->currentState();
  auto const [path, found] = state ? state->lookupPath(hxc::String(name)) : std::pair<hxc::String, bool>();
  return found ? path.getStdString() : std::string();
}

TEST(TexDistributionIndex, AnswersKpsewhichAndMapsTheFilesOfItsFolders) {
  TdiDistribution distribution;
  auto index = distribution.index();
  EXPECT_EQ(index->answer("bib").status, 1) << "a failing question keeps its status";
  EXPECT_EQ(index->answer("tfm").output, distribution.root + "/tree/fonts\n");
  EXPECT_EQ(index->answer("no such kind").status, -1);
  // "." and the ls-R mark dropped; a folder kpsewhich names that does not exist stays listed.
  std::vector<std::string> const expected{distribution.root + "/tree/a//", distribution.root + "/tree/b//",
                                          distribution.root + "/tree/made-later//", distribution.root + "/tree/fonts"};
  EXPECT_EQ(index->folders(), expected);
  struct Case {
    char const* name;
    std::string path;
  };
  for (Case const& c : {Case{"article.cls", distribution.root + "/tree/a/sub/article.cls"},
                        Case{"shared.sty", distribution.root + "/tree/a/shared.sty"}, // the first folder keeps it
                        Case{"only-b.sty", distribution.root + "/tree/b/only-b.sty"},
                        Case{"cmr10.tfm", distribution.root + "/tree/fonts/cmr10.tfm"}, Case{"absent.sty", ""}}) {
    EXPECT_EQ(tdiPathOf(*index, c.name), c.path) << c.name;
  }
  EXPECT_EQ(index->statistics().kpsewhichRuns, 12) << "each kind and the configuration, once";
  EXPECT_EQ(distribution.runs(), 12);
  EXPECT_EQ(index->statistics().scans, 1);
}

// The first typesetting of every project asked kpsewhich eleven times and scanned the whole
// TeX tree, on the main thread: the index keeps both, keyed by what they were made from, and
// makes again only what a change of the machine touches.
TEST(TexDistributionIndex, TheCacheServesTheNextStartUntilWhatItWasMadeFromChanges) {
  TdiDistribution distribution;
  ASSERT_EQ(tdiPathOf(*distribution.index(), "only-b.sty"), distribution.root + "/tree/b/only-b.sty");
  struct Case {
    char const* change;
    std::function<void()> make;
    int kpsewhichRuns;
    int scans;
    char const* found; // a name the new file map holds
  };
  std::string const root = distribution.root;
  std::vector<Case> const cases = {
      {"nothing", [] {}, 0, 0, "only-b.sty"},
      {"a file added to a folder", [&] { zd::test::writeFile(root + "/tree/a/sub/added.sty", "x"); }, 0, 1, "added.sty"},
      {"a search folder made", [&] {
         std::filesystem::create_directories(root + "/tree/made-later/deep");
         zd::test::writeFile(root + "/tree/made-later/deep/later.sty", "x");
       }, 0, 1, "later.sty"},
      {"the configuration edited", [&] { zd::test::writeFile(root + "/web2c/texmf.cnf", "% edited, longer\n"); }, 12, 0,
       "later.sty"},
      {"a variable kpsewhich reads", [] { ::setenv("TEXINPUTS", "/elsewhere:", 1); }, 12, 0, "later.sty"},
      {"another kpsewhich", [&] { distribution.writeProgram("# a newer program\n"); }, 12, 0, "later.sty"},
      {"a cache file of the older version", [&] { zd::test::writeFile(distribution.cache, "zendri distribution index 1\n\x07"); },
       12, 1, "later.sty"},
      {"a cache file cut inside its file map",
       [&] { std::filesystem::resize_file(distribution.cache, std::filesystem::file_size(distribution.cache) - 3); }, 12, 1,
       "later.sty"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.change);
    c.make();
    int const before = distribution.runs();
    auto index = distribution.index();
    EXPECT_NE(tdiPathOf(*index, c.found), "");
    EXPECT_EQ(index->statistics().kpsewhichRuns, c.kpsewhichRuns);
    EXPECT_EQ(distribution.runs() - before, c.kpsewhichRuns);
    EXPECT_EQ(index->statistics().scans, c.scans);
  }
  ::unsetenv("TEXINPUTS");
}

// A first start in a new home (a user's first, a tool run with a home of its own) asked
// kpsewhich eleven times and scanned the whole tree again: the index was kept in the home's own
// cache folder. The record a home made serves the user's other homes, for their own folders
// (a tree of a home's own is scanned), unless the distribution names that home other than
// through "~".
TEST(TexDistributionIndex, AnotherHomeOfTheUserTakesTheIndexForItsOwnFolders) {
  std::string const before = std::getenv("HOME") ? std::getenv("HOME") : "";
  for (bool const namesTheHome : {false, true}) {
    SCOPED_TRACE(namesTheHome ? "a configuration that names the first home" : "homes reached through ~");
    TdiDistribution distribution;
    distribution.writeProgram("", true);
    std::string const shared = distribution.folder.path("shared");
    std::filesystem::create_directories(shared);
    std::filesystem::permissions(shared, std::filesystem::perms::owner_all);
    std::string const first = distribution.folder.path("first");
    if (namesTheHome) {
      zd::test::writeFile(distribution.root + "/web2c/texmf.cnf", "TEXMFLOCAL = " + first + "/local\n");
    }
    struct Case {
      char const* home;
      int kpsewhichRuns;
      int scans;
      char const* mine; // the home's own file, "" for none
    };
    // The second home's record serves the third even where the first one's could not: the
    // configuration names the first home only.
    Case const cases[] = {{"first", 12, 1, ""}, {"second", namesTheHome ? 12 : 0, namesTheHome ? 1 : 0, ""},
                          {"third", 0, 1, "mine.sty"}};
    for (Case const& c : cases) {
      SCOPED_TRACE(c.home);
      std::string const home = distribution.folder.path(c.home);
      if (*c.mine != '\0') {
        zd::test::writeFile(home + "/texmf/tex/" + c.mine, "%");
      }
      ::setenv("HOME", home.c_str(), 1);
      int const runsBefore = distribution.runs();
      auto index = std::make_shared<TexDistributionIndex>(TexDistributionIndex::Options{
          distribution.program, home + "/cache/index", std::chrono::milliseconds(2000), shared + "/index"});
      EXPECT_EQ(tdiPathOf(*index, "only-b.sty"), distribution.root + "/tree/b/only-b.sty");
      auto const folders = index->folders();
      EXPECT_NE(std::find(folders.begin(), folders.end(), home + "/texmf/tex//"), folders.end());
      if (*c.mine != '\0') {
        EXPECT_EQ(tdiPathOf(*index, c.mine), home + "/texmf/tex/" + c.mine);
      }
      EXPECT_EQ(index->statistics().kpsewhichRuns, c.kpsewhichRuns);
      EXPECT_EQ(distribution.runs() - runsBefore, c.kpsewhichRuns);
      EXPECT_EQ(index->statistics().scans, c.scans);
    }
  }
  ::setenv("HOME", before.c_str(), 1);
}

TEST(TexDistributionIndex, ARefreshPublishesAChangeToTheFileMapHandedOut) {
  TdiDistribution distribution;
  auto index = std::make_shared<TexDistributionIndex>(
      TexDistributionIndex::Options{distribution.program, distribution.cache, std::chrono::milliseconds(0)});
  auto const stateSet = index->stateSet();
  index->waitForFiles();
  EXPECT_EQ(stateSet->currentState()->lookupPath(hxc::String("new.sty")).second, false);
  zd::test::writeFile(distribution.root + "/tree/b/new.sty", "x");
  index->refresh();
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!stateSet->currentState()->lookupPath(hxc::String("new.sty")).second &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(stateSet->currentState()->lookupPath(hxc::String("new.sty")).first,
            hxc::String(distribution.root + "/tree/b/new.sty"));
  EXPECT_EQ(index->statistics().kpsewhichRuns, 12) << "the answers still held";
}

TEST(TexDistributionIndex, WithoutKpsewhichNothingIsAskedAndTheFileMapIsEmpty) {
  zd::test::ScratchFolder folder;
  auto index = std::make_shared<TexDistributionIndex>(
      TexDistributionIndex::Options{folder.path("missing/kpsewhich"), folder.path("cache"), {}});
  index->waitForFiles();
  EXPECT_EQ(index->answer("tex").status, -1);
  EXPECT_TRUE(index->folders().empty());
  EXPECT_EQ(index->stateSet()->currentState()->fileCount(), 0u);
  EXPECT_EQ(index->statistics().kpsewhichRuns, 0);
}

} // namespace
