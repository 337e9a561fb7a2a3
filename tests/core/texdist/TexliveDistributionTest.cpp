// Tests of zd::TexliveDistribution and zd::TexliveDistributionManager: the distribution on this
// machine (Debian's TeX Live), its tools and kpsewhich paths; the search-path lists; the
// candidate table and the selection over a temporary folder; the enhanced PATH; Biber's cache.
#include "core/texdist/TexliveDistribution.h"
#include "core/texdist/TexliveDistributionManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>

#include "common/platform/UserDefaults.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/texdist/TexdistTestSupport.h"

namespace {

using hxc::String;
using zd::TexliveDistribution;
using zd::TexliveDistributionManager;

// Writes the script first and then sets mode 0755, so the file already exists when its mode
// changes. The default script does nothing but succeed, which is enough where a tool only has to
// be found; tests that need an answer from the tool pass their own script.
void makeTexdistExecutable(std::string const& path, std::string const& script = "#!/bin/sh\nexit 0\n") {
  zd::test::writeFile(path, script);
  ::chmod(path.c_str(), 0755);
}

// The distribution this machine has: Debian's TeX Live in /usr/bin.
TEST(TexliveDistribution, ReadsDebiansTexLive) {
  // A machine without TeX Live skips the test instead of failing it, since the paths below hold
  // only for a distribution installed in /usr/bin.
  if (!TexliveDistributionManager::isTexBaseDirectoryValid(String("/usr/bin"))) {
    GTEST_SKIP() << "no pdflatex in /usr/bin";
  }
  TexliveDistribution distribution;
  // The second folder is Ghostscript's, from which tool 7 comes. Here it is the same as the TeX
  // folder; the tests over a temporary folder pass an empty one.
  distribution.safeInit(String("/usr/bin"), String("/usr/bin"));
  EXPECT_EQ(distribution.pdflatex(), "/usr/bin/pdflatex");
  EXPECT_EQ(distribution.toolPath(1), "/usr/bin/pdflatex");
  EXPECT_EQ(distribution.toolPath(2), "/usr/bin/bibtex");
  EXPECT_EQ(distribution.toolPath(5), "/usr/bin/makeindex");
  EXPECT_EQ(distribution.toolPath(6), "/usr/bin/dvips");
  EXPECT_EQ(distribution.toolPath(10), "/usr/bin/dvipdfmx");
  EXPECT_EQ(distribution.toolPath(4), "/usr/bin/xelatex");
  EXPECT_EQ(distribution.kpsewhichPath(), "/usr/bin/kpsewhich");
  // ps2pdf comes with Ghostscript, not with TeX Live, so it can be missing even where pdflatex is
  // present.
  if (std::filesystem::exists("/usr/bin/ps2pdf")) {
    EXPECT_EQ(distribution.toolPath(7), "/usr/bin/ps2pdf");
  }
  // A number without a tool gives an empty path, so callers can tell by the length that there is
  // nothing to run.
  for (int64_t const none : {13, 16, 20, 22, 51}) {
    EXPECT_EQ(distribution.toolPath(none).length(), 0u) << none;
  }
  // kpsewhich's own paths, as kpsewhich prints them.
  EXPECT_NE(distribution.texinputs().findSubstring(String("texmf-dist/tex")), -1) << distribution.texinputs();
  EXPECT_NE(distribution.bibinputs().findSubstring(String("bibtex/bib")), -1) << distribution.bibinputs();
  EXPECT_NE(distribution.bstinputs().findSubstring(String("bibtex/bst")), -1) << distribution.bstinputs();
  // The lists hold no system tree except texmf-local ones.
  for (auto const* list : {&distribution.texSearchPaths(), &distribution.bibtexSearchPaths(), &distribution.bstSearchPaths()}) {
    for (String const& folder : *list) {
      // Anything below /usr/ or /opt/ counts as a system folder and passes only with "texmf-local"
      // in its path. So /usr/share/texlive/texmf-dist/tex would fail here, while
      // /usr/local/share/texmf-local/tex and /home/u/texmf pass.
      bool const system = folder.hasPrefix(String("/usr/")) || folder.hasPrefix(String("/opt/"));
      EXPECT_TRUE(!system || folder.findSubstring(String("texmf-local")) >= 0) << folder;
    }
  }
  // R is absent on this machine or found by which; either way never a relative path.
  EXPECT_TRUE(distribution.r().length() == 0 || distribution.r().pathIsAbsolute()) << distribution.r();
}

// Tools are found as files in the folder, but the search paths need a kpsewhich to ask. Without
// one the strings and the lists stay empty, and setting up still succeeds.
TEST(TexliveDistribution, AFolderWithoutKpsewhichHasToolsButNoSearchPaths) {
  zd::test::ScratchFolder folder;
  makeTexdistExecutable(folder.path("pdflatex"));
  makeTexdistExecutable(folder.path("bibtex"));
  TexliveDistribution distribution;
  distribution.safeInit(String(folder.root()), String());
  EXPECT_EQ(distribution.pdflatex(), String(folder.path("pdflatex")));
  EXPECT_EQ(distribution.bibtex(), String(folder.path("bibtex")));
  // No latex was put in the folder, so its path is empty rather than naming a file that does not
  // exist.
  EXPECT_EQ(distribution.latex().length(), 0u);
  EXPECT_EQ(distribution.toolPath(7).length(), 0u); // no Ghostscript folder
  EXPECT_EQ(distribution.texinputs().length(), 0u);
  EXPECT_EQ(distribution.bibinputs().length(), 0u);
  EXPECT_TRUE(distribution.texSearchPaths().empty());
}

TEST(TexliveDistribution, AFailingKpsewhichLeavesOnlyThatPathEmpty) {
  zd::test::ScratchFolder folder;
  // The script answers by its first argument: the bib query fails, the tex query prints its path
  // between blanks, and any other query prints "bst-path". This shows that the three queries stand
  // alone and that the blanks around an answer are trimmed.
  makeTexdistExecutable(folder.path("kpsewhich"),
                        "#!/bin/sh\ncase \"$1\" in --show-path=bib) exit 1;; --show-path=tex) echo '  .:/home/u/texmf//  ';; "
                        "*) echo 'bst-path';; esac\n");
  TexliveDistribution distribution;
  distribution.safeInit(String(folder.root()), String());
  EXPECT_EQ(distribution.texinputs(), ".:/home/u/texmf//");
  EXPECT_EQ(distribution.bibinputs().length(), 0u);
  EXPECT_EQ(distribution.bstinputs(), "bst-path");
}

TEST(TexliveDistribution, SearchPathListsFromKpsewhichStrings) {
  zd::test::ScratchFolder folder;
  std::string const user = folder.path("home/texmf");
  std::filesystem::create_directories(user + "/tex/latex/mine");
  std::filesystem::create_directories(user + "/.hidden/inner");
  std::vector<String> list;
  // Of the colon-separated elements, ".", the empty one and the bare "!!!" give nothing, and the
  // texmf-dist tree is left out as a system tree. The user's tree loses its "!!" and "//" and is
  // listed with its subfolders, each parent before its child. The texmf-local folder is listed
  // although it does not exist, so a missing folder is no reason to drop an element.
  TexliveDistribution::addPathsFromKpseStringToArray(
      String(".:!!" + user + "//:/usr/share/texlive/texmf-dist/tex//:!!/usr/local/share/texmf-local-missing//::!!!:"
             "/opt/texmf-local/x"),
      list);
  // Stops the test before list[0] is read from a list that is too short.
  ASSERT_GE(list.size(), 4u);
  EXPECT_EQ(list[0], String(user));
  std::vector<String> expected{String(user), String(user + "/tex"), String(user + "/tex/latex"),
                               String(user + "/tex/latex/mine"), String("/usr/local/share/texmf-local-missing"),
                               String("/opt/texmf-local/x")};
  EXPECT_EQ(list, expected); // the hidden folder is neither listed nor entered
}

TEST(TexliveDistribution, ASubtreeContributesAtMost49Entries) {
  zd::test::ScratchFolder folder;
  // 80 subfolders are well over the limit, so the count below can only come from the cut-off.
  for (int i = 0; i < 80; ++i) {
    std::filesystem::create_directories(folder.path("tree/d" + std::to_string(i)));
  }
  std::vector<String> list;
  TexliveDistribution::addPathsFromKpseStringToArray(String(folder.path("tree")), list);
  // The folder itself plus 49 entries below it. Only the number is checked, because the order in
  // which a directory is read is not fixed. The element has no trailing "//", and its subfolders
  // are listed all the same.
  EXPECT_EQ(list.size(), 1u + 49u);
}

// Guards against empty or relative PATH elements: they would let a file of the project folder
// (the child's working folder) stand in for a tool.
TEST(TexliveDistribution, EnhancedPathPutsFixedFoldersAndTexbinFirstAndDropsRelativeElements) {
  // This PATH splits into an empty element, ".", "bin", "/home/u/bin", another empty element and
  // "/usr/bin". Only the two absolute ones survive, in their old order. /usr/bin then stands twice
  // in the result, since duplicates are not removed.
  zd::Environment environment{{String("PATH"), String(":.:bin:/home/u/bin::/usr/bin")}, {String("KEEP"), String("1")}};
  auto const enhanced = TexliveDistribution::enhancedEnvironmentDictionaryWithTexbin(String("/opt/tl/bin"), environment);
  EXPECT_EQ(enhanced.at(String("PATH")), "/usr/local/bin:/usr/bin:/bin:/opt/tl/bin:/home/u/bin:/usr/bin");
  EXPECT_EQ(enhanced.at(String("KEEP")), "1");
  // With neither a TeX folder nor a PATH, the three fixed folders remain, and no empty element is
  // left where the others would have stood.
  auto const bare = TexliveDistribution::enhancedEnvironmentDictionaryWithTexbin(String(), {});
  EXPECT_EQ(bare.at(String("PATH")), "/usr/local/bin:/usr/bin:/bin");
}

TEST(TexliveDistribution, LoginShellPathComesFromTheProfileAndAHangingProfileTimesOut) {
  char const* const home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  std::string const profile = std::string(home) + "/.bash_profile";
  // The echo stands for a profile that prints text of its own. The result must begin with the
  // exported folder, so that text must not end up in the path.
  zd::test::writeFile(profile, "echo noise\nexport PATH=/profile/bin:$PATH\n");
  String const path = TexliveDistribution::loginShellPath();
  EXPECT_TRUE(path.hasPrefix(String("/profile/bin:"))) << path;

  // With exec the shell itself becomes the sleep, so it never gets as far as printing a path.
  zd::test::writeFile(profile, "exec sleep 60\n");
  auto const started = std::chrono::steady_clock::now();
  EXPECT_EQ(TexliveDistribution::loginShellPath(0.3).length(), 0u);
  // The bound is far above the 0.3 seconds asked for, to allow for a slow machine, yet well below
  // the 60 of the sleep, so returning in time proves that the wait was cut short.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  std::filesystem::remove(profile);
}

// A fake installation tree: TeX Live roots with years and architectures, a "which" that knows
// one folder, and the store.
class TexliveDistributionManagerTable : public ::testing::Test {
protected:
  void SetUp() override {
    // The store lives in the scratch folder, so the selections made here never touch the user's
    // own settings.
    defaults = std::make_unique<hxc::UserDefaults>(String(folder.path("defaults.json")));
    // "2023basic" shares its year with "2023", "2024basic" is alone in its year, and "notayear"
    // has no year to sort by and must not become a candidate.
    for (char const* year : {"2021", "2023", "2023basic", "2024basic", "notayear", "2019"}) {
      std::filesystem::create_directories(folder.path(std::string("usr-local-texlive/") + year + "/bin/x86_64-linux"));
    }
    // A folder of another architecture beside the right one; it must not show up for x86_64. The
    // "x86_64-linuxmusl" folder below does count, so the architecture is matched as the start of
    // the name.
    std::filesystem::create_directories(folder.path("usr-local-texlive/2023/bin/aarch64-linux"));
    std::filesystem::create_directories(folder.path("opt-texlive/2023/bin/x86_64-linux"));
    std::filesystem::create_directories(folder.path("opt-texlive/2025/bin/x86_64-linuxmusl"));
    // Only this folder and the 2023 one under opt-texlive get a pdflatex. They are the only valid
    // choices in the tree, and the selection tests rely on that.
    makeTexdistExecutable(folder.path("usr-local-texlive/2021/bin/x86_64-linux/pdflatex"));
    makeTexdistExecutable(folder.path("opt-texlive/2023/bin/x86_64-linux/pdflatex"));
    std::filesystem::create_directories(folder.path("path-bin"));
    // Prints a pdflatex inside path-bin, where no such file exists. The folder therefore becomes a
    // candidate but can never be selected.
    makeTexdistExecutable(folder.path("which"), "#!/bin/sh\n[ \"$1\" = pdflatex ] && echo '" + folder.path("path-bin") +
                                                    "/pdflatex' && exit 0\nexit 1\n");
  }

  std::shared_ptr<TexliveDistributionManager> manager() {
    TexliveDistributionManager::Locations locations;
    locations.whichPath = String(folder.path("which"));
    locations.fixedFolders = {String(folder.path("usr-bin")), String(folder.path("path-bin"))};
    locations.texliveRoots = {String(folder.path("usr-local-texlive")), String(folder.path("opt-texlive"))};
    locations.architecture = String("x86_64");
    auto made = TexliveDistributionManager::create(*defaults, locations);
    fired = 0;
    // The observer is added between create and safeInit, so that the first selection is counted
    // too. Added after safeInit, it would miss that one and the expected counts would be one too
    // low.
    token = made->activeTexDistributionSetObservable()->addObserverBlock([this] { ++fired; });
    made->safeInit();
    return made;
  }

  String at(std::string const& name) const { return String(folder.path(name)); }

  // Declared first and so destroyed last: the store, whose file lies in this folder, is gone
  // before the folder is.
  zd::test::ScratchFolder folder;
  std::unique_ptr<hxc::UserDefaults> defaults;
  // Atomic because a reselection runs on another thread, and the count may be raised there while
  // the test reads it.
  std::atomic<int> fired{0};
  std::shared_ptr<hxc::Deferred> token;
};

// Years run from 2025 down to 2019 across both roots together. Where both have 2023, the root
// given first comes first. Candidates need not contain a pdflatex; that is only asked when one is
// selected.
TEST_F(TexliveDistributionManagerTable, CandidatesComeNewestYearFirstWithTheFixedFoldersAhead) {
  auto const made = manager();
  std::vector<String> const expected{
      at("path-bin"), // from which
      at("path-bin"), // the fixed folder again ("usr-bin" does not exist)
      at("opt-texlive/2025/bin/x86_64-linuxmusl"),
      at("usr-local-texlive/2024basic/bin/x86_64-linux"),
      at("usr-local-texlive/2023/bin/x86_64-linux"), // its "2023basic" is passed over
      at("opt-texlive/2023/bin/x86_64-linux"),
      at("usr-local-texlive/2021/bin/x86_64-linux"),
      at("usr-local-texlive/2019/bin/x86_64-linux"),
  };
  EXPECT_EQ(made->candidateDistributionDirectories(), expected);
}

TEST_F(TexliveDistributionManagerTable, SelectionFallsBackOnTheFirstValidCandidateAndStoresIt) {
  // This folder exists but is not valid, so the candidates are tried in order. Both path-bin
  // entries, 2025, 2024basic and the first 2023 have no pdflatex either, which makes the 2023
  // folder under opt-texlive the first that can be used.
  defaults->setString(String("texbin"), at("usr-local-texlive/2024basic/bin/x86_64-linux")); // no pdflatex
  auto const made = manager();
  ASSERT_NE(made->activeDistribution(), nullptr);
  EXPECT_EQ(made->activeDistribution()->baseDirectory(), at("opt-texlive/2023/bin/x86_64-linux"));
  EXPECT_EQ(defaults->stringForKey(String("texbin")), at("opt-texlive/2023/bin/x86_64-linux"));
  EXPECT_EQ(fired.load(), 1);
}

TEST_F(TexliveDistributionManagerTable, AValidStoredFolderWinsAndIsNotRewritten) {
  // The 2021 folder is valid but older than the valid 2023 one, so finding it active shows that
  // the stored choice goes before the order of the candidates.
  defaults->setString(String("texbin"), at("usr-local-texlive/2021/bin/x86_64-linux"));
  auto const made = manager();
  ASSERT_NE(made->activeDistribution(), nullptr);
  EXPECT_EQ(made->activeDistribution()->baseDirectory(), at("usr-local-texlive/2021/bin/x86_64-linux"));
  EXPECT_EQ(defaults->stringForKey(String("texbin")), at("usr-local-texlive/2021/bin/x86_64-linux"));
}

TEST_F(TexliveDistributionManagerTable, NoValidFolderLeavesNoneActiveAndNoStoredFolder) {
  std::filesystem::remove(folder.path("usr-local-texlive/2021/bin/x86_64-linux/pdflatex"));
  std::filesystem::remove(folder.path("opt-texlive/2023/bin/x86_64-linux/pdflatex"));
  defaults->setString(String("texbin"), String("relative/bin"));
  auto const made = manager();
  EXPECT_EQ(made->activeDistribution(), nullptr);
  // The fallback "unset" comes back only if the key is gone, so this tells a removed entry from
  // one set to an empty string.
  EXPECT_EQ(defaults->stringForKey(String("texbin"), String("unset")), "unset");
  // Observers are told even when the selection ends with no distribution.
  EXPECT_EQ(fired.load(), 1);
}

TEST_F(TexliveDistributionManagerTable, ReselectionRunsOffTheCallingThreadAndPublishes) {
  auto const made = manager();
  defaults->setString(String("texbin"), at("usr-local-texlive/2021/bin/x86_64-linux"));
  std::atomic<bool> done{false};
  std::thread::id selectingThread;
  made->userTexDefaultsWasChanged([&] {
    // The thread id is written before the atomic flag is set, and the test reads it only after
    // seeing the flag, so the plain variable is not read while it is being written.
    selectingThread = std::this_thread::get_id();
    done = true;
  });
  ASSERT_TRUE(zd::test::texdistWaitUntil([&] { return done.load(); }));
  EXPECT_NE(selectingThread, std::this_thread::get_id());
  ASSERT_NE(made->activeDistribution(), nullptr);
  EXPECT_EQ(made->activeDistribution()->baseDirectory(), at("usr-local-texlive/2021/bin/x86_64-linux"));
  // One for the selection in safeInit and one for the reselection.
  EXPECT_EQ(fired.load(), 2);
}

// Regression: while a changed TeX folder was being set up, the active distribution read as none,
// so a typeset started then was told that no distribution is installed. The old record stays
// until the new one replaces it.
TEST_F(TexliveDistributionManagerTable, TheOldDistributionStaysActiveUntilTheNewOneReplacesIt) {
  auto const made = manager();
  ASSERT_NE(made->activeDistribution(), nullptr);
  String const before = made->activeDistribution()->baseDirectory();
  defaults->setString(String("texbin"), at("usr-local-texlive/2021/bin/x86_64-linux"));
  std::atomic<bool> done{false};
  made->userTexDefaultsWasChanged([&] { done = true; });
  // Asked all through the change, as a typeset starting at any moment would.
  int none = 0;
  std::vector<String> seen;
  // Asks without sleeping, so that even a short gap between the old and the new distribution has a
  // chance of being seen. The loop ends when the completion block sets the flag.
  while (!done.load()) {
    // Asked once per round and kept: a second call could return another record, and the null check
    // would then say nothing about the one being read.
    auto const active = made->activeDistribution();
    if (!active) {
      ++none;
    } else if (seen.empty() || seen.back() != active->baseDirectory()) {
      seen.push_back(active->baseDirectory());
    }
  }
  EXPECT_EQ(none, 0) << "asked while the new distribution was set up, there was none";
  ASSERT_NE(made->activeDistribution(), nullptr);
  EXPECT_EQ(made->activeDistribution()->baseDirectory(), at("usr-local-texlive/2021/bin/x86_64-linux"));
  ASSERT_FALSE(seen.empty());
  // The old folder must be the first one seen. Whether the new one was seen as well depends on
  // timing, so the list is not compared as a whole.
  EXPECT_EQ(seen.front(), before);
}

TEST(TexliveDistributionManager, TheDefaultManagerFindsThisMachinesTexLive) {
  if (!TexliveDistributionManager::isTexBaseDirectoryValid(String("/usr/bin"))) {
    GTEST_SKIP() << "no pdflatex in /usr/bin";
  }
  auto const manager = TexliveDistributionManager::defaultManager();
  ASSERT_NE(manager->activeDistribution(), nullptr);
  EXPECT_EQ(manager->activeDistribution()->baseDirectory(), "/usr/bin");
  auto const candidates = manager->candidateDistributionDirectories();
  ASSERT_FALSE(candidates.empty());
  // The candidates put the folder found through the PATH and the fixed folders ahead of the year
  // folders, so /usr/bin leads even if other installations exist.
  EXPECT_EQ(candidates.front(), "/usr/bin");
  if (std::filesystem::exists("/usr/bin/ps2pdf")) {
    EXPECT_EQ(manager->activeGhostscriptDirectory(), "/usr/bin");
  }
}

// Guards against deleting whatever biber prints: Debian's biber answers "--cache" with a
// sentence, which must never be taken for a folder.
TEST(TexliveDistributionManager, OnlyAnOwnedParCacheFolderInTheTemporaryFolderIsBibersCache) {
  std::string const temporary = std::filesystem::temp_directory_path().string();
  std::string const par = temporary + "/par-74657374";
  std::filesystem::create_directories(par + "/cache-0123abcd");
  struct Case {
    std::string path;
    bool accepted;
  };
  // Besides biber's sentence and the empty string, each refused path breaks one rule or more: the
  // folder must exist, be spelled without "..", lie in the temporary folder and have a parent
  // named "par-" and more. The one with ".." leads to the very folder accepted first, so the
  // spelling alone is enough to refuse it.
  std::vector<Case> const cases{
      {par + "/cache-0123abcd", true},
      {"No cache - you are not running the PAR::Packer executable version of biber", false},
      {par + "/cache-missing", false},
      {par + "/../par-74657374/cache-0123abcd", false},
      {"/home/user/par-1/cache-2", false},
      {temporary + "/other/cache-0123abcd", false},
      {"", false},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(TexliveDistributionManager::isAcceptableBiberCachePath(String(c.path)), c.accepted) << c.path;
  }
  // The link has a fitting name and place and points to an accepted folder, but must be refused
  // because it is a link and not a folder itself.
  std::filesystem::create_directory_symlink(par + "/cache-0123abcd", par + "/cache-link");
  EXPECT_FALSE(TexliveDistributionManager::isAcceptableBiberCachePath(String(par + "/cache-link")));
  std::filesystem::remove_all(par);
  if (std::filesystem::exists("/usr/bin/biber")) {
    EXPECT_EQ(TexliveDistributionManager::biberCachePath().length(), 0u); // Debian's biber has no cache
  }
}

} // namespace
