// The kept kpsewhich answers against the installed kpsewhich: the same paths for a table of names
// (a distribution font and macro file, the font map, the generated language.dat, a file only
// in the user's own tree TEXMFHOME, a missing name), taken from the cache on the next query, and
// given up as soon as a file is added to or removed from a searched tree, a variable kpathsea
// reads changes, or the cache file is damaged; callers whose other variables differ share the
// answers; and the files and folders read off kpsewhich's search paths; BibTeX's kind of query,
// which looks on the disk too; and the folder kept to its most recent files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/core/CoreTestSupport.h"
#include "tools/KpsewhichAnswerCache.h"
#include "tools/KpsewhichQuery.h"

namespace hxt::tool {
namespace {

namespace fs = std::filesystem;

bool kpsewhichCacheTestHasKpsewhich() {
  return std::system("command -v kpsewhich >/dev/null 2>&1") == 0;
}

// What kpsewhich itself says for one name, run in the root folder; empty when not found.
std::string kpsewhichCacheTestReference(std::string const& name) {
  std::string output;
  std::string const command = "cd / && kpsewhich -- '" + name + "' 2>/dev/null";
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
      output += buffer;
    }
    ::pclose(pipe);
  }
  while (!output.empty() && output.back() == '\n') {
    output.pop_back();
  }
  return output;
}

// Sets an environment variable for the test's time.
class KpsewhichCacheTestVariable {
public:
  KpsewhichCacheTestVariable(char const* name, std::string const& value) : _name(name) {
    if (char const* old = std::getenv(name)) {
      _old = old;
    }
    ::setenv(name, value.c_str(), 1);
  }
  ~KpsewhichCacheTestVariable() {
    if (_old) {
      ::setenv(_name.c_str(), _old->c_str(), 1);
    } else {
      ::unsetenv(_name.c_str());
    }
  }
  KpsewhichCacheTestVariable(KpsewhichCacheTestVariable const&) = delete;
  KpsewhichCacheTestVariable& operator=(KpsewhichCacheTestVariable const&) = delete;

private:
  std::string _name;
  std::optional<std::string> _old;
};

class KpsewhichAnswerCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!kpsewhichCacheTestHasKpsewhich()) {
      GTEST_SKIP() << "kpsewhich is not installed";
    }
    _home = std::make_unique<KpsewhichCacheTestVariable>("TEXMFHOME", scratch.path("texmf"));
    zd::test::writeFile(scratch.path("texmf/tex/latex/zdhome/zdhomeonly.sty"), "% ours\n");
    age();
  }

  // Moves every time in the user's tree an hour back: a tree changed just now is too fresh to
  // be kept (its next change could fall within the same step of the file system's clock).
  void age() {
    auto const past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(scratch.path("texmf"), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      fs::last_write_time(it->path(), past, ec);
    }
    fs::last_write_time(scratch.path("texmf"), past, ec);
  }

  [[nodiscard]] std::vector<std::string> reference() const {
    std::vector<std::string> answers;
    for (std::string const& name : names) {
      answers.push_back(kpsewhichCacheTestReference(name));
    }
    return answers;
  }

  // One query through the cache: (from the cache, answers).
  std::pair<bool, std::vector<std::string>> query() const {
    KpsewhichQuery query(names, {}, scratch.path("cache"), "/");
    std::vector<std::string> const found = query.found();
    return {query.answeredFromCache(), found};
  }

  // A query that should be answered from the cache, tried a few times. Other TeX runs on the
  // machine change what every query depends on: lualatex, run as root, probes whether it may
  // write its caches into /var/lib/texmf by writing there, which moves that folder's time, so
  // a miss now and then is the machine's doing. A cache that never keeps its answers still
  // fails.
  template <typename Ask>
  static std::pair<bool, std::vector<std::string>> kept(Ask const& ask) {
    std::pair<bool, std::vector<std::string>> answered = ask();
    for (int retry = 0; !answered.first && retry < kKpsewhichCacheTestTries; ++retry) {
      answered = ask();
    }
    return answered;
  }
  std::pair<bool, std::vector<std::string>> queryKept() const {
    return kept([this] { return query(); });
  }
  static constexpr int kKpsewhichCacheTestTries = 4;

  zd::test::ScratchFolder scratch;
  std::vector<std::string> const names{"cmr10.tfm",   "plain.tex",        "pdftex.map",
                                       "language.dat", "zdhomeonly.sty", "zd-no-such-file.sty"};

private:
  std::unique_ptr<KpsewhichCacheTestVariable> _home;
};

TEST_F(KpsewhichAnswerCacheTest, KeepsKpsewhichsAnswersForTheNextQuery) {
  std::vector<std::string> const expected = reference();
  ASSERT_EQ(expected[4], scratch.path("texmf/tex/latex/zdhome/zdhomeonly.sty"));
  ASSERT_EQ(expected[5], "");
  EXPECT_EQ(query(), std::make_pair(false, expected));
  EXPECT_EQ(queryKept(), std::make_pair(true, expected));
  EXPECT_EQ(queryKept(), std::make_pair(true, expected));

  // A damaged file is never taken: kpsewhich runs again and the file is written whole again
  // (the same bytes, unless a dependency moved in between: then the damage is tried again).
  fs::path const file = KpsewhichAnswerCache::fileFor(scratch.path("cache"), names, {});
  std::vector<std::function<std::string(std::string const&)>> const damages{
      [](std::string const& whole) { return whole.substr(0, whole.size() / 2); },
      [](std::string const& whole) { return whole.substr(0, whole.size() - 4); },
      [](std::string const& whole) { return whole + "more\n"; },
      [](std::string const&) { return std::string(); },
  };
  for (size_t index = 0; index < damages.size(); ++index) {
    SCOPED_TRACE(index);
    bool rewrittenWhole = false;
    for (int attempt = 0; !rewrittenWhole && attempt < kKpsewhichCacheTestTries; ++attempt) {
      ASSERT_TRUE(queryKept().first);
      std::string const whole = zd::test::readFile(file.string());
      zd::test::writeFile(file.string(), damages[index](whole));
      EXPECT_EQ(query(), std::make_pair(false, expected));
      rewrittenWhole = zd::test::readFile(file.string()) == whole;
    }
    EXPECT_TRUE(rewrittenWhole);
  }

  // Another query has a file of its own.
  KpsewhichQuery other({"plain.tex"}, {}, scratch.path("cache"), "/");
  EXPECT_FALSE(other.answeredFromCache());
  EXPECT_EQ(other.found(), std::vector<std::string>{expected[1]});
}

TEST_F(KpsewhichAnswerCacheTest, ChangesThatCouldMoveAnAnswerAreSeen) {
  struct Change {
    char const* what;
    std::function<void()> make;
  };
  std::unique_ptr<KpsewhichCacheTestVariable> variable;
  Change const changes[] = {
      {"a copy of plain.tex in the user's tree, found before the distribution's",
       [&] { zd::test::writeFile(scratch.path("texmf/tex/plain/mine/plain.tex"), "\\endinput\n"); }},
      {"the missing name appears deep in a new folder",
       [&] { zd::test::writeFile(scratch.path("texmf/tex/latex/a/b/c/zd-no-such-file.sty"), "%\n"); }},
      {"a file of the user's tree goes away", [&] { fs::remove(scratch.path("texmf/tex/latex/zdhome/zdhomeonly.sty")); }},
      {"a file moves within the user's tree",
       [&] {
         fs::rename(scratch.path("texmf/tex/latex/a/b/c/zd-no-such-file.sty"),
                    scratch.path("texmf/tex/latex/a/b/zd-no-such-file.sty"));
       }},
      {"a search-path variable is set",
       [&] { variable = std::make_unique<KpsewhichCacheTestVariable>("TEXINPUTS", scratch.path("texmf") + ":"); }},
      {"the user's tree goes away", [&] { fs::remove_all(scratch.path("texmf")); }},
  };
  for (Change const& change : changes) {
    age();
    (void)query();
    ASSERT_TRUE(queryKept().first) << change.what;
    change.make();
    std::vector<std::string> const expected = reference();
    EXPECT_EQ(query(), std::make_pair(false, expected)) << change.what;
  }
}

TEST_F(KpsewhichAnswerCacheTest, TheShellsOwnVariablesCountOnlyWhereTheConfigurationNamesThem) {
  std::vector<std::string> const expected = reference();
  auto const queryIn = [&](char const* folder) {
    KpsewhichCacheTestVariable const pwd("PWD", folder);
    return query();
  };
  // Kept and then taken from the cache in the same folder (see queryKept for the retries).
  auto const keptIn = [&](char const* folder) {
    KpsewhichCacheTestVariable const pwd("PWD", folder);
    (void)query();
    return queryKept();
  };
  EXPECT_EQ(keptIn("/zd-a"), std::make_pair(true, expected));
  // Kept in one folder, taken in another.
  EXPECT_EQ(kept([&] {
              (void)queryIn("/zd-a");
              return queryIn("/zd-b");
            }),
            std::make_pair(true, expected));
  // A configuration of the user's own, read before the system's, that names PWD.
  zd::test::writeFile(scratch.path("cnf/texmf.cnf"), "% where the shell is\nZDHERE = $PWD\n");
  age();
  fs::last_write_time(scratch.path("cnf"), fs::file_time_type::clock::now() - std::chrono::hours(1));
  fs::last_write_time(scratch.path("cnf/texmf.cnf"), fs::file_time_type::clock::now() - std::chrono::hours(1));
  KpsewhichCacheTestVariable const configuration("TEXMFCNF", scratch.path("cnf") + ":");
  std::vector<std::string> const withConfiguration = reference();
  EXPECT_EQ(keptIn("/zd-a"), std::make_pair(true, withConfiguration));
  EXPECT_EQ(queryIn("/zd-b"), std::make_pair(false, withConfiguration));
}

// The answers were kept with a digest of the whole environment, in one file a query: two
// callers whose environments differed anywhere (the application beside a tool run from a
// shell, a profiler's variables) threw each other's answers away and started kpsewhich every
// time. What counts are the variables kpathsea reads; callers that differ there keep answers
// of their own side by side, and a file database that changed is seen.
TEST_F(KpsewhichAnswerCacheTest, CallersWhoseOtherVariablesDifferShareTheAnswers) {
  std::vector<std::string> const expected = reference();
  auto const queryWith = [&](char const* name, std::string const& value) {
    KpsewhichCacheTestVariable const set(name, value);
    return query();
  };
  // Kept by one caller, taken by the other (see queryKept for the retries).
  EXPECT_EQ(kept([&] {
              (void)queryWith("ZD_PROFILER_OUTPUT", "/tmp/a");
              return queryWith("ZD_PROFILER_OUTPUT", "/tmp/b");
            }),
            std::make_pair(true, expected));

  // A search path of the caller's own finds its own plain.tex: answers of its own, kept beside
  // the others'.
  zd::test::writeFile(scratch.path("texmf/inputs/plain.tex"), "\\endinput\n");
  age();
  std::string const inputs = scratch.path("texmf/inputs") + ":";
  std::vector<std::string> withInputs;
  {
    KpsewhichCacheTestVariable const set("TEXINPUTS", inputs);
    withInputs = reference();
  }
  ASSERT_EQ(withInputs[1], scratch.path("texmf/inputs/plain.tex"));
  EXPECT_EQ(queryWith("TEXINPUTS", inputs), std::make_pair(false, withInputs));
  EXPECT_EQ(kept([&] {
              (void)query();
              return queryWith("TEXINPUTS", inputs);
            }),
            std::make_pair(true, withInputs));
  EXPECT_EQ(kept([&] {
              (void)queryWith("TEXINPUTS", inputs);
              return query();
            }),
            std::make_pair(true, expected));

  // A file database the search read, rewritten: the answers are not taken, whoever asks.
  zd::test::writeFile(scratch.path("dist/ls-R"), "% ls-R -- filename database.\n./:\nls-R\n");
  auto const past = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(scratch.path("dist/ls-R"), past);
  fs::last_write_time(scratch.path("dist"), past);
  std::string const debug = "kdebug:Search path for ls-R files (from texmf.cnf)\nkdebug:  = " + scratch.path("dist") + "\n";
  std::vector<std::string> const one{"zd-one.tex"};
  fs::path const file = KpsewhichAnswerCache::fileFor(scratch.path("cache"), one, {});
  ASSERT_TRUE(KpsewhichAnswerCache::store(file, one, {}, {"/zd/one.tex"}, debug, "/", KpsewhichAnswerCache::now()));
  {
    KpsewhichCacheTestVariable const set("ZD_PROFILER_OUTPUT", "/tmp/c");
    EXPECT_EQ(KpsewhichAnswerCache::load(file, one, {}), std::vector<std::string>{"/zd/one.tex"});
  }
  zd::test::writeFile(scratch.path("dist/ls-R"), "% ls-R -- filename database.\n./:\nls-R\nzd-one.tex\n");
  EXPECT_EQ(KpsewhichAnswerCache::load(file, one, {}), std::nullopt);
}

TEST_F(KpsewhichAnswerCacheTest, ATreeChangedJustNowIsNotKept) {
  zd::test::writeFile(scratch.path("texmf/tex/latex/fresh/fresh.sty"), "%\n");
  EXPECT_FALSE(query().first);
  EXPECT_FALSE(query().first);
  age();
  EXPECT_FALSE(query().first);
  EXPECT_TRUE(queryKept().first);
}

TEST_F(KpsewhichAnswerCacheTest, DependenciesFromTheSearchPaths) {
  std::string const home = scratch.path("texmf");
  zd::test::writeFile(scratch.path("texmf/fonts/tfm/public/x/x.tfm"), "");
  std::string const debug =
      "kdebug:Search path for cnf files (from compile-time paths.h)\n"
      "kdebug:  = /zd-none/web2c://zd-none2/web2c\n"
      "kdebug:  before expansion = {/zd-none/web2c}\n"
      "kdebug:Search path for ls-R files (from texmf.cnf)\n"
      "kdebug:  = /zd-dist\n"
      "kdebug:Search path for tfm files (from texmf.cnf)\n"
      "kdebug:  = .:" + home + "/fonts/tfm//:!!/zd-dist/fonts/tfm//\n"
      "kdebug:start search(xname=x.tfm)\n"
      "kdebug:  = /zd-not-a-path-line\n";
  std::optional<std::vector<KpsewhichAnswerCache::Dependency>> const found =
      KpsewhichAnswerCache::dependenciesOf(debug, scratch.root());
  ASSERT_TRUE(found);
  std::vector<std::string> paths;
  for (KpsewhichAnswerCache::Dependency const& dependency : *found) {
    paths.push_back(dependency.path);
    EXPECT_EQ(dependency.signature, KpsewhichAnswerCache::signatureOf(dependency.path)) << dependency.path;
  }
  ASSERT_FALSE(paths.empty());
  paths.erase(paths.begin()); // the kpsewhich program
  std::vector<std::string> const expected{"/zd-none/web2c",
                                          "/zd-none/web2c/texmf.cnf",
                                          "/zd-none2/web2c",
                                          "/zd-none2/web2c/texmf.cnf",
                                          "/zd-dist",
                                          "/zd-dist/ls-R",
                                          "/zd-dist/ls-r",
                                          "/zd-dist/aliases",
                                          scratch.root(),
                                          home + "/fonts/tfm",
                                          home + "/fonts/tfm/public",
                                          home + "/fonts/tfm/public/x"};
  EXPECT_EQ(paths, expected);
  // A query that looks on the disk where a database does not list the name ("-must-exist")
  // depends on the database's trees on the disk too.
  std::optional<std::vector<KpsewhichAnswerCache::Dependency>> const mustExist =
      KpsewhichAnswerCache::dependenciesOf(debug, scratch.root(), true);
  ASSERT_TRUE(mustExist);
  EXPECT_EQ(mustExist->size(), found->size() + 1);
  EXPECT_EQ(mustExist->back(), (KpsewhichAnswerCache::Dependency{"/zd-dist/fonts/tfm", "absent"}));
  // Text without any search path gives nothing to check, so nothing may be kept.
  EXPECT_FALSE(KpsewhichAnswerCache::dependenciesOf("kdebug:start search(xname=x.tfm)\n", "/"));
  EXPECT_FALSE(KpsewhichAnswerCache::dependenciesOf("", "/"));
}

TEST_F(KpsewhichAnswerCacheTest, QueriesThatLookOnTheDiskToo) {
  zd::test::writeFile(scratch.path("texmf/bibtex/bst/mine/zdmine.bst"), "%\n");
  zd::test::writeFile(scratch.path("texmf/bibtex/bib/zdmine.bib"), "%\n");
  age();
  std::vector<std::string> const bibNames{"plain.bst", "zdmine.bst", "zdmine.bib", "zd-none.bib"};
  std::vector<std::string> expected;
  for (std::string const& name : bibNames) {
    expected.push_back(kpsewhichCacheTestReference(name));
  }
  ASSERT_EQ(expected[1], scratch.path("texmf/bibtex/bst/mine/zdmine.bst"));
  auto const bibQuery = [&] {
    KpsewhichQuery query(bibNames, {"-must-exist"}, scratch.path("cache"), "/");
    std::vector<std::string> const found = query.found();
    return std::make_pair(query.answeredFromCache(), found);
  };
  EXPECT_EQ(bibQuery(), std::make_pair(false, expected));
  EXPECT_EQ(kept(bibQuery), std::make_pair(true, expected));
  zd::test::writeFile(scratch.path("texmf/bibtex/bib/more/zd-none.bib"), "%\n");
  expected[3] = scratch.path("texmf/bibtex/bib/more/zd-none.bib");
  EXPECT_EQ(bibQuery(), std::make_pair(false, expected));
}

TEST_F(KpsewhichAnswerCacheTest, TheFolderKeepsItsMostRecentFiles) {
  std::string const debug = "kdebug:Search path for cnf files (from compile-time paths.h)\n"
                            "kdebug:  = /zd-none/web2c\n";
  fs::path const folder = scratch.path("cache");
  fs::path last;
  for (std::size_t index = 0; index < KpsewhichAnswerCache::kMostFiles + 3; ++index) {
    std::vector<std::string> const one{"zd-" + std::to_string(index) + ".tex"};
    last = KpsewhichAnswerCache::fileFor(folder, one, {});
    ASSERT_TRUE(KpsewhichAnswerCache::store(last, one, {}, {""}, debug, "/", KpsewhichAnswerCache::now()));
    EXPECT_EQ(KpsewhichAnswerCache::load(last, one, {}), std::vector<std::string>{""});
  }
  std::size_t files = 0;
  for (auto const& entry : fs::directory_iterator(folder)) {
    files += entry.path().extension() == ".answers" ? 1 : 0;
  }
  EXPECT_EQ(files, KpsewhichAnswerCache::kMostFiles);
  EXPECT_TRUE(fs::exists(last));
}

} // namespace
} // namespace hxt::tool
