// Tests of the path members of hxc::String and of StringPath.h.
#include "common/core/StringPath.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Converting to std::string lets EXPECT_EQ compare the text byte for byte and print it when a case
// fails.
std::string pathText(hxc::String const& s) {
  return s.getStdString();
}

std::vector<std::string> texts(std::vector<hxc::String> const& list) {
  std::vector<std::string> result;
  for (hxc::String const& s : list) {
    result.push_back(pathText(s));
  }
  return result;
}

// The home folder depends on the account that runs the tests, so the expected texts are built from
// this call and not from a constant.
std::string home() {
  return pathText(hxc::homeFolderPath());
}

} // namespace

TEST(StringPath, AppendPathComponentJoinsWithOneSeparator) {
  struct Case {
    char const* receiver;
    char const* component;
    char const* expected;
  };
  for (Case const& c :
       std::vector<Case>{{"a", "b", "a/b"},
                         {"a/", "b", "a/b"},
                         {"a", "/b", "a/b"},
                         {"a/", "/b", "a/b"},
                         {"a/", "//b", "a//b"},
                         {"", "b", "b"},
                         {"a", "", "a"},
                         {"/", "/", "/"},
                         {"http://host/api", "3/items", "http://host/api/3/items"}}) {
    // appendPathComponent changes its receiver, so each case builds a new one. The stringBy form
    // below gets its own String, not the one already appended to.
    hxc::String path(c.receiver);
    path.appendPathComponent(c.component);
    EXPECT_EQ(pathText(path), c.expected) << c.receiver << " + " << c.component;
    EXPECT_EQ(pathText(hxc::String(c.receiver).stringByAppendingPathComponent(c.component)),
              c.expected);
  }
}

// Guards against reading the component after the receiver, the same object, was changed.
TEST(StringPath, AppendPathComponentOfItselfReadsTheOldText) {
  hxc::String path("a");
  path.appendPathComponent(path);
  EXPECT_EQ(pathText(path), "a/a");
  // The copy is taken before the second append. That append turns path into "a/a/b", and the copy
  // must still read "a/a".
  hxc::String const kept = path;
  path.appendPathComponent("b");
  EXPECT_EQ(pathText(kept), "a/a");
}

TEST(StringPath, JoiningAndSplittingComponents) {
  // Joining puts a slash between neighbours without looking at the slashes they already have:
  // {"a/", "b"} gives "a//b", where appendPathComponent gives "a/b". An empty first component
  // therefore yields an absolute path.
  EXPECT_EQ(pathText(hxc::stringByJoiningPathComponents({"a", "b"})), "a/b");
  EXPECT_EQ(pathText(hxc::stringByJoiningPathComponents({"", "a"})), "/a");
  EXPECT_EQ(pathText(hxc::stringByJoiningPathComponents({"a/", "b"})), "a//b");
  EXPECT_EQ(pathText(hxc::stringByJoiningPathComponents({})), "");

  using List = std::vector<std::string>;
  // Splitting drops empty pieces, so leading, doubled and trailing slashes are lost: joining the
  // pieces of "/a//b/" again gives "a/b". "." and ".." come back as ordinary components.
  EXPECT_EQ(texts(hxc::String("/a//b/").pathComponents()), (List{"a", "b"}));
  EXPECT_EQ(texts(hxc::String("./a/..").pathComponents()), (List{".", "a", ".."}));
  EXPECT_EQ(texts(hxc::String("/").pathComponents()), List{});
  EXPECT_EQ(texts(hxc::String("").pathComponents()), List{});
  EXPECT_EQ(texts(hxc::String("é/ü").pathComponents()), (List{"é", "ü"}));
}

// The last component is what follows the last slash, so "a/b/" has an empty one and deleting it
// removes just the slash. The extension is what follows the last dot of that component: in "a.b/c"
// the dot belongs to the folder and does not count.
TEST(StringPath, LastComponentAndExtensionTable) {
  struct Case {
    char const* path;
    char const* last;
    char const* deletingLast;
    char const* extension;
    // A dot at the very start of the path is not cut: ".bashrc" stays whole although its extension
    // reads "bashrc", while "a/.bashrc" becomes "a/". "file." has an empty extension, yet deleting
    // it takes the dot away.
    char const* deletingExtension;
  };
  for (Case const& c : std::vector<Case>{
           {"a/b", "b", "a", "", "a/b"},
           {"a/b/", "", "a/b", "", "a/b/"},
           {"b", "b", "", "", "b"},
           {"a/b/c", "c", "a/b", "", "a/b/c"},
           {"/a", "a", "", "", "/a"},
           {"/", "", "", "", "/"},
           {"", "", "", "", ""},
           {"a/b.tar.gz", "b.tar.gz", "a", "gz", "a/b.tar"},
           {"a.tar.gz", "a.tar.gz", "", "gz", "a.tar"},
           {"a.b/c", "c", "a.b", "", "a.b/c"},
           {".bashrc", ".bashrc", "", "bashrc", ".bashrc"},
           {"a/.bashrc", ".bashrc", "a", "bashrc", "a/"},
           {"file.", "file.", "", "", "file"},
           {"a/b.tex", "b.tex", "a", "tex", "a/b"},
           {"dir/résumé.tex", "résumé.tex", "dir", "tex", "dir/résumé"},
       }) {
    hxc::String const path(c.path);
    EXPECT_EQ(pathText(path.lastPathComponent()), c.last) << c.path;
    EXPECT_EQ(pathText(path.stringByDeletingLastPathComponent()), c.deletingLast) << c.path;
    EXPECT_EQ(pathText(path.pathExtension()), c.extension) << c.path;
    EXPECT_EQ(pathText(path.stringByDeletingPathExtension()), c.deletingExtension) << c.path;
  }
}

TEST(StringPath, AppendingExtensionAndAbsoluteness) {
  EXPECT_EQ(pathText(hxc::String("a").stringByAppendingPathExtension("tex")), "a.tex");
  // An empty extension still adds the dot, which the table above shows being removed again for
  // "file.".
  EXPECT_EQ(pathText(hxc::String("a").stringByAppendingPathExtension("")), "a.");
  EXPECT_TRUE(hxc::String("/x").pathIsAbsolute());
  EXPECT_FALSE(hxc::String("x").pathIsAbsolute());
  EXPECT_FALSE(hxc::String().pathIsAbsolute());
}

// The password database is the reference: getent reads the same entry.
TEST(StringPath, HomeFolderComesFromThePasswordDatabase) {
  // The sixth colon-separated field of a passwd entry is the home folder. Looking it up by user id
  // keeps the expected value independent of the HOME variable.
  std::string const command = "getent passwd " + std::to_string(getuid()) + " | cut -d: -f6";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[4096] = {};
  // fgets returns null when the command prints nothing, as for a user id without an entry. The
  // result is kept in a variable because GTEST_SKIP returns from the test, and the pipe has to be
  // closed before that.
  bool const read = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  if (!read) {
    GTEST_SKIP() << "no password entry for this user id";
  }
  std::string expected(line);
  // fgets keeps the newline that ends the line, and the folder path has none.
  while (!expected.empty() && expected.back() == '\n') {
    expected.pop_back();
  }
  EXPECT_EQ(home(), expected);
}

TEST(StringPath, ExpandingTildeOnlyForTildeSlash) {
  // With an empty home folder the comparisons below would prove little, so the test stops here.
  ASSERT_FALSE(home().empty());
  EXPECT_EQ(pathText(hxc::String("~/a").stringByExpandingTilde()),
            pathText(hxc::String(home()).stringByAppendingPathComponent("a")));
  // The slash after the tilde is not kept: "~/" gives the home folder just as home() returns it.
  EXPECT_EQ(pathText(hxc::String("~/").stringByExpandingTilde()), home());
  // A tilde alone, a tilde followed by a name and a tilde further inside the path are left as they
  // are.
  for (char const* unchanged : {"~", "~x/a", "a/~/b", ""}) {
    EXPECT_EQ(pathText(hxc::String(unchanged).stringByExpandingTilde()), unchanged);
  }
}

// "." and empty inner components go away, and ".." cancels the ordinary component before it. In
// "a/../../b" the first ".." cancels a and the second finds nothing to cancel, so "../b" remains.
// A ".." right after the root stays too, and so does a trailing slash.
TEST(StringPath, SimplifyingPathTable) {
  struct Case {
    char const* path;
    char const* expected;
  };
  for (Case const& c : std::vector<Case>{{"/a/./b/../c/", "/a/c/"},
                                         {"a/../../b", "../b"},
                                         {"a/b/../../..", ".."},
                                         {"/../a", "/../a"},
                                         {"/", "/"},
                                         {"", ""},
                                         {"//", "//"},
                                         {"./a", "a"},
                                         {"a/./b//c", "a/b/c"},
                                         {"../../a/..", "../.."}}) {
    EXPECT_EQ(pathText(hxc::String(c.path).stringBySimplifyingPath()), c.expected) << c.path;
  }
  ASSERT_FALSE(home().empty());
  // The home folder is simplified as well, since its own text could hold parts that simplifying
  // removes.
  std::string const homeSimplified = pathText(hxc::String(home()).stringBySimplifyingPath());
  EXPECT_EQ(pathText(hxc::String("~/x/..").stringBySimplifyingPath()), homeSimplified);
  // Here the tilde is replaced even without a slash after it, unlike in stringByExpandingTilde:
  // with the home folder /home/u, "~abc" becomes "/home/uabc".
  EXPECT_EQ(pathText(hxc::String("~abc").stringBySimplifyingPath()), homeSimplified + "abc");
}

// Shared leading components are dropped, each component left in the base becomes "..", and the
// rest of the path follows. From "/a/b/c" to "/a/b/d/e.tex" only c is left over, giving
// "../d/e.tex". With no shared component the path comes back unchanged. Outer slashes do not
// count, so "a/b/c" matches the base "/a/b/".
TEST(StringPath, RelativePathTable) {
  struct Case {
    char const* base;
    char const* path;
    char const* expected;
  };
  for (Case const& c : std::vector<Case>{{"/a/b/c", "/a/b/d/e.tex", "../d/e.tex"},
                                         {"/a/b", "/a/b/x.tex", "x.tex"},
                                         {"/a/b", "/a/b", ""},
                                         {"/x/y", "/a/b", "/a/b"},
                                         {"/a/b/", "a/b/c", "c"},
                                         {"", "/a", "/a"},
                                         {"/a/b/c", "/a", "../.."},
                                         {"/a/b", "/a/b/", ""}}) {
    hxc::String const base(c.base);
    EXPECT_EQ(pathText(base.relativePathWithRespectTo(c.path)), c.expected) << c.base << " " << c.path;
    EXPECT_EQ(pathText(base), c.base);
  }
}
