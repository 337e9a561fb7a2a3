// The include lines that name a moved file or folder, and the names that replace them.
#include <gtest/gtest.h>

#include "core/workspace/IncludeRenames.h"

namespace {

TEST(IncludeRenames, EachIncludeOfTheMovedFileKeepsItsFormOthersAreLeftAlone) {
  struct Case {
    char const* name;
    char const* text;
    char const* from;
    char const* to;
    bool folder;
    std::vector<std::string> renamed; // "line: old -> new"
  };
  Case const cases[] = {
      {"a bare name stays bare", "a\n\\input{chapters/one}\n", "/p/chapters/one.tex", "/p/chapters/two.tex", false,
       {"2: chapters/one -> chapters/two"}},
      {"a name with .tex keeps it", "\\include{chapters/one.tex}", "/p/chapters/one.tex", "/p/parts/one.tex", false,
       {"1: chapters/one.tex -> parts/one.tex"}},
      {"another extension is written out", "\\input{one}", "/p/one.tex", "/p/one.txt", false, {"1: one -> one.txt"}},
      {"a subfile, a space before the brace", "\\subfile {one}", "/p/one.tex", "/p/x/one.tex", false,
       {"1: one -> x/one"}},
      {"an absolute name stays absolute", "\\input{/p/one}", "/p/one.tex", "/q/one.tex", false, {"1: /p/one -> /q/one"}},
      {"out of the folder", "\\input{one}", "/p/one.tex", "/elsewhere/one.tex", false, {"1: one -> ../elsewhere/one"}},
      {"a moved folder renames what lies in it", "\\input{chapters/one}\\input{chapters/sub/two.tex}\\input{other}",
       "/p/chapters", "/p/parts", true, {"1: chapters/one -> parts/one", "1: chapters/sub/two.tex -> parts/sub/two.tex"}},
      {"comments, other commands, other files and macros are left alone",
       "% \\input{one}\nx % \\input{one}\n\\includegraphics{one}\n\\inputencoding{one}\n\\input{onex}\n\\input{\\dir/one}\n"
       "\\% \\input{./one}\n",
       "/p/one.tex", "/p/two.tex", false, {"7: ./one -> two"}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> found;
    hxc::String const text(c.text);
    for (auto const& rename : zd::includeRenamesInText(text, "/p", c.from, c.to, c.folder)) {
      EXPECT_EQ(text.substringFromRange(rename.range).getStdString(), rename.oldName.getStdString());
      found.push_back(std::to_string(rename.line) + ": " + rename.oldName.getStdString() + " -> " +
                      rename.newName.getStdString());
    }
    EXPECT_EQ(found, c.renamed);
  }
}

TEST(IncludeRenames, RangesCountCharactersNotBytes) {
  hxc::String const text("\u00C9t\u00E9 \u2014 \\input{ch\u00E4p}");
  auto const renames = zd::includeRenamesInText(text, "/p", "/p/ch\u00E4p.tex", "/p/b.tex", false);
  ASSERT_EQ(renames.size(), 1u);
  EXPECT_EQ(text.substringFromRange(renames[0].range).getStdString(), "ch\u00E4p");
  EXPECT_EQ(renames[0].newName.getStdString(), "b");
}

} // namespace
