// zd::distinguishingDisplayNames: the names two projects' windows and the Recent Documents menu
// show. Regression: two projects' windows were both titled "main.tex", and Recent Documents
// listed two "main.tex" with nothing to tell them apart.
#include "core/documents/DocumentDisplayNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/system/AppFolders.h"

namespace {

TEST(DocumentDisplayNames, ClashingNamesGetTheFewestFoldersThatTellThemApart) {
  struct Case {
    char const* what;
    std::vector<std::string> paths;
    std::vector<std::string> names;
  };
  std::vector<Case> const cases{
      {"no clash", {"/home/a/thesis/main.tex", "/home/a/letters/letter.tex"}, {"main.tex", "letter.tex"}},
      {"two of a name", {"/home/a/thesis/main.tex", "/home/a/letters/main.tex"},
       {"main.tex \u2014 thesis", "main.tex \u2014 letters"}},
      {"same folder name, so one more",
       {"/home/a/2023/paper/main.tex", "/home/a/2024/paper/main.tex", "/home/a/notes.tex"},
       {"main.tex \u2014 2023/paper", "main.tex \u2014 2024/paper", "notes.tex"}},
      {"one of three differs early",
       {"/x/a/main.tex", "/y/a/main.tex", "/x/b/main.tex"},
       {"main.tex \u2014 x/a", "main.tex \u2014 y/a", "main.tex \u2014 b"}},
      {"the same path twice is one file", {"/home/a/main.tex", "/home/a/main.tex"}, {"main.tex", "main.tex"}},
      {"at the root", {"/main.tex", "/b/main.tex"}, {"main.tex", "main.tex \u2014 b"}},
      {"nothing", {}, {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(zd::distinguishingDisplayNames(c.paths), c.names);
  }
}

} // namespace

// Regression: a cloud project's root, kept by its working copy's path, was listed among the recent
// documents as "root.tex" ("root.tex — p1003" beside another project's), and two cloud projects'
// windows were told apart by their working copies' folder ids.
TEST(DocumentDisplayNames, CloudProjectsGoByTheirNames) {
  std::string const projects = hxc::baseWebappCacheDirectory().getStdString() + "/user_names/projects";
  std::filesystem::create_directories(projects);
  {
    std::ofstream index(projects + "/index.json");
    index << R"({"projects": [{"pub_id": "p1003", "title": "Shared Paper"}, {"pub_id": "p1004", "title": "Letters/2026"}]})";
  }
  std::string const copies = projects + "/temporary_files";
  std::vector<std::string> const paths{copies + "/p1003/root.tex", copies + "/p1004/root.tex", "/home/a/thesis/root.tex",
                                       "/home/a/letters/root.tex", copies + "/p1005/root.tex"};
  EXPECT_EQ(zd::recentDocumentDisplayNames(paths),
            (std::vector<std::string>{"Shared Paper", "Letters/2026", "root.tex \u2014 thesis", "root.tex \u2014 letters",
                                      "p1005"}));
  EXPECT_EQ(zd::shownDocumentDisplayNames({paths[0], paths[1]}),
            (std::vector<std::string>{"root.tex \u2014 Shared Paper", "root.tex \u2014 Letters\u22152026"}));
  EXPECT_EQ(zd::shownDocumentDisplayNames({paths[0], paths[2]}),
            (std::vector<std::string>{"root.tex \u2014 Shared Paper", "root.tex \u2014 thesis"}));
  std::filesystem::remove_all(projects);
}
