// zd::distinguishingDisplayNames: the names two projects' windows and the Recent Documents menu
// show. Regression: two projects' windows were both titled "main.tex", and Recent Documents
// listed two "main.tex" with nothing to tell them apart.
#include "core/documents/DocumentDisplayNames.h"

#include <gtest/gtest.h>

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
