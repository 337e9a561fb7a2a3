// Snippet files and the snippet library over scratch folders and the built-in snippets.
#include "core/libraries/SnippetManager.h"
#include "core/libraries/SnippetHotkey.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/system/AppFolders.h"
#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

// The table fixes the file format. A key is compared without case, spaces, hyphens or underscores,
// and its value starts after the first equals sign, so "a=b" survives whole. An empty value means
// that the following lines form the body: whitespace-only lines are dropped and the kept ones
// retain their line ends. A value on the key's own line gets no line feed. The hotkey is
// lowercased, and a group that is missing or blank becomes "Other".
TEST(Snippet, ParsesHeadersAndBody) {
  struct Case {
    char const* name;
    char const* contents;
    char const* insert;
    char const* group;
    char const* hotkey;
  };
  Case const cases[] = {
      {"no = line at all", "just text\n", "", "Other", ""},
      {"body with a blank line dropped", "insertatcursor=\none\ntwo\n   \nthree\n", "one\ntwo\nthree\n", "Other", ""},
      {"% is a comment before the body, text inside it", "% note\ninsertatcursor =\n% kept\nx\n", "% kept\nx\n",
       "Other", ""},
      {"key in any case with spaces", "CTRL KEY = B\nInsert-At_Cursor = \\textbf{}\n", "\\textbf{}", "Other", "b"},
      {"group from a body, trimmed", "ctrlkey=q\ngroup=\n  Maths  \n", "", "Maths", "q"},
      {"later key wins, later = in value", "group=A\ngroup=B\ninsertatcursor=a=b\n", "a=b", "B", ""},
      {"an empty body leaves the group Other", "group =   \n", "", "Other", ""},
      {"carriage return stays in the body", "insertatcursor=\r\nx\r\n", "x\r\n", "Other", ""},
  };
  for (Case const& c : cases) {
    Snippet snippet;
    // init returns null on success and an error object otherwise. The assertion stops the test
    // there, since the getters below are only meaningful after a successful init.
    ASSERT_EQ(snippet.init("Name", c.contents), nullptr) << c.name;
    EXPECT_EQ(snippet.insert().getStdString(), c.insert) << c.name;
    EXPECT_EQ(snippet.groupName().getStdString(), c.group) << c.name;
    EXPECT_EQ(snippet.hotkey().getStdString(), c.hotkey) << c.name;
  }
  Snippet snippet;
  // With both arguments empty the name is reported, so it is checked before the contents.
  EXPECT_EQ(snippet.init("", "")->message.getStdString(), "Snippet::init(): name is of zero length");
  EXPECT_EQ(snippet.init("Name", "")->message.getStdString(), "Snippet::init(): contents is of zero length");
}

// Only the last extension goes, so "a.b.snippet" gives "a.b", and a leading dot starts no
// extension. Trimming comes after that, which is why a file named with blanks alone ends as an
// empty name, one that init refuses.
TEST(Snippet, NameComesFromTheFileName) {
  std::pair<char const*, char const*> const cases[] = {
      {"/x/Floating Table.snippet", "Floating Table"},
      {"/x/a.b.snippet", "a.b"},
      {"/x/.hidden", ".hidden"},
      {"/x/ \tpadded\t .txt", "padded"},
      {"/x/   .snippet", ""},
  };
  for (auto const& [path, name] : cases) {
    EXPECT_EQ(Snippet::nameForPath(path).getStdString(), name) << path;
  }
}

TEST(Snippet, BaseHotkeyValuesAndTexts) {
  EXPECT_EQ(ZDSnippetBaseHotkeys(),
            (std::vector<EZDSnippetBaseHotkey>{SnippetBaseHotkeyNone, SnippetBaseHotkeyCtrl, SnippetBaseHotkeyCtrlShift}));
  std::pair<int64_t, EZDSnippetBaseHotkey> const stored[] = {
      {0, SnippetBaseHotkeyNone}, {1, SnippetBaseHotkeyCtrl}, {2, SnippetBaseHotkeyCtrlShift},
      {7, SnippetBaseHotkeyCtrlShift}, {-1, SnippetBaseHotkeyCtrlShift}};
  // Stored integers outside 0 to 2 don't fail: both 7 and -1 become the Ctrl+Shift value.
  for (auto const& [value, hotkey] : stored) {
    EXPECT_EQ(ZDSnippetBaseHotkeyFromInteger(value), hotkey) << value;
  }
  EXPECT_EQ(ZDSnippetBaseHotkeyDescription(0).getStdString(), "None");
  // The displayed text says Alt although the enumerator says Ctrl. Unlike the conversion above,
  // the description has no fallback, and 5 gives an empty text.
  EXPECT_EQ(ZDSnippetBaseHotkeyDescription(1).getStdString(), "Alt");
  EXPECT_EQ(ZDSnippetBaseHotkeyDescription(2).getStdString(), "Alt+Shift");
  EXPECT_EQ(ZDSnippetBaseHotkeyDescription(5).getStdString(), "");
}

std::string builtInFolder() { return hxc::pathForResourceFolder("Snippets").getStdString(); }

TEST(SnippetLibrary, FillsAnEmptyFolderWithTheBuiltInSnippets) {
  // An empty path would leave nothing to copy from, so the test stops before it builds a library.
  ASSERT_FALSE(builtInFolder().empty());
  test::ScratchFolder folder;
  auto library = SnippetManager::managerForFolder(folder.root(), builtInFolder(), hxc::kPlatformEncodingUTF8);
  auto const& snippets = library->allSnippets();
  ASSERT_EQ(snippets.size(), SnippetManager::builtInSnippetNames().size());
  // Tags count from 1 in list order, so tag 3 is the element at index 2. Zero and size + 1 lie
  // just outside the range and give null.
  for (std::size_t i = 0; i < snippets.size(); ++i) {
    EXPECT_EQ(snippets[i]->tag(), static_cast<int64_t>(i + 1));
    // Built-in snippets must keep the <SELECTION> placeholder in their text and name a group of
    // their own; "Other" would mean that the group line is missing or unread.
    EXPECT_NE(snippets[i]->insert().getStdString().find("<SELECTION>"), std::string::npos) << snippets[i]->name();
    EXPECT_NE(snippets[i]->groupName().getStdString(), "Other") << snippets[i]->name();
  }
  EXPECT_EQ(library->snippetWithTag(0), nullptr);
  EXPECT_EQ(library->snippetWithTag(static_cast<int64_t>(snippets.size()) + 1), nullptr);
  EXPECT_EQ(library->snippetWithTag(3), snippets[2]);
}

TEST(SnippetLibrary, KeepsTheUsersFilesWhenFillingTheFolder) {
  test::ScratchFolder folder;
  // This name equals the built-in Bold.snippet except for case, so that one is not copied. The
  // file itself is empty and can't be parsed, so the library ends one short of the full set.
  test::writeFile(folder.path("bold.SNIPPET"), "");
  test::writeFile(folder.path("broken.txt"), "");
  std::filesystem::create_directories(folder.path("sub"));
  auto library = SnippetManager::managerForFolder(folder.root(), builtInFolder(), hxc::kPlatformEncodingUTF8);
  EXPECT_EQ(library->allSnippets().size(), SnippetManager::builtInSnippetNames().size() - 1);
  // Files that fail to load use up no tag, so numbering still begins at 1.
  EXPECT_EQ(library->allSnippets().front()->tag(), 1);
  EXPECT_EQ(test::readFile(folder.path("bold.SNIPPET")), "");
  // This holds only on a case-sensitive file system; elsewhere the path would find bold.SNIPPET.
  EXPECT_FALSE(std::filesystem::exists(folder.path("Bold.snippet")));

  // A folder with a snippet of the user's is read as it is.
  test::ScratchFolder own;
  // One readable snippet is enough to stop the filling, whereas the unreadable files above were
  // not.
  test::writeFile(own.path("Mine.snippet"), "group=Mine\ninsertatcursor=x\n");
  auto mine = SnippetManager::managerForFolder(own.root(), builtInFolder(), hxc::kPlatformEncodingUTF8);
  ASSERT_EQ(mine->allSnippets().size(), 1U);
  EXPECT_EQ(mine->allSnippets()[0]->name().getStdString(), "Mine");
}

TEST(SnippetLibrary, SharedLibraryFillsTheUsersFolderOnFirstUse) {
  auto library = SnippetManager::sharedManager();
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(library, SnippetManager::sharedManager());
  // The equality needs a user folder with no further snippets in it, so the test environment has
  // to provide a fresh one.
  EXPECT_EQ(library->allSnippets().size(), SnippetManager::builtInSnippetNames().size());
  EXPECT_TRUE(std::filesystem::exists(SnippetManager::snippetsRoot().getStdString() + "/Floating Table.snippet"));
}

} // namespace
} // namespace zd
