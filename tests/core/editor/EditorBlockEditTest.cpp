// Block edits (toggle comment, comment, uncomment, indent, unindent) with their selections and
// undo steps, snippets around the selection, file references made relative to the root
// document, and the completions offered at the caret.
#include <gtest/gtest.h>

#include "core/editor/AutocompleteManager.h"
#include "core/editor/EditorController.h"
#include "core/libraries/Snippet.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/editor/AutocompleteTestSupport.h"
#include "tests/core/editor/EditorTestDisplay.h"

namespace zd {
namespace {

using test::EditorTestRig;

enum class BlockOperation { toggle, comment, uncomment, indent, unindent };

struct BlockCase {
  char const* name;
  BlockOperation operation;
  std::string text;
  // Location and length; a length of 0 is a caret.
  hxc::Range selection;
  // The number of spaces in one indent, or 0 for a tab. It is cast straight to the settings enum,
  // so a new row needs a value that enum has.
  int64_t indent; // editor_indent_size
  std::string expected;
  // Toggle selects the whole touched lines with their line breaks: "%a\nb\n%c\n" ends at 11, past
  // the last break. The other operations start at the first touched line and move the old end by
  // what was added or removed: in "comment from mid-line" the end goes from 4 to 6 for two
  // markers.
  hxc::Range expectedSelection;
};

TEST(EditorBlockEditTest, BlockEditsWithSelectionsAndUndo) {
  // The unindent row shows the limit per line: from 6 spaces, 2 spaces, a tab and a letter it
  // takes 4, 2, 1 and 0 characters, 7 in all, so the selection shrinks from 16 to 9. Uncomment
  // skips leading spaces for a selection, but a caret has to stand on the marker itself.
  std::vector<BlockCase> const cases{
      {"toggle comments three lines when one is not", BlockOperation::toggle, "%a\nb\n%c\n", hxc::Range(0, 7), 4,
       "%%a\n%b\n%%c\n", hxc::Range(0, 11)},
      {"toggle uncomments lines that all start with %", BlockOperation::toggle, "%a\n%b\nc", hxc::Range(1, 3), 4,
       "a\nb\nc", hxc::Range(0, 4)},
      {"toggle: spaces before % do not count", BlockOperation::toggle, "  %x", hxc::Range(3, 0), 4, "%  %x",
       hxc::Range(0, 5)},
      {"toggle leaves out a line the selection ends at the start of", BlockOperation::toggle, "a\nb\nc",
       hxc::Range(0, 2), 4, "%a\nb\nc", hxc::Range(0, 3)},
      {"toggle on the empty last line", BlockOperation::toggle, "a\n", hxc::Range(2, 0), 4, "a\n%",
       hxc::Range(2, 1)},
      {"comment from mid-line", BlockOperation::comment, "ab\ncd\nef", hxc::Range(1, 3), 4, "%ab\n%cd\nef",
       hxc::Range(0, 6)},
      {"comment leaves out a line the selection ends at the start of", BlockOperation::comment, "ab\ncd",
       hxc::Range(0, 3), 4, "%ab\ncd", hxc::Range(0, 4)},
      {"comment over CR LF lines", BlockOperation::comment, "a\r\nb", hxc::Range(0, 4), 4, "%a\r\n%b",
       hxc::Range(0, 6)},
      {"uncomment after spaces", BlockOperation::uncomment, "  %x\ny\n%z", hxc::Range(0, 8), 4, "  x\ny\nz",
       hxc::Range(0, 6)},
      {"uncomment at a caret on %", BlockOperation::uncomment, "a\n%b", hxc::Range(2, 0), 4, "a\nb",
       hxc::Range(2, 0)},
      {"uncomment at a caret before spaces removes nothing", BlockOperation::uncomment, "a\n  %b", hxc::Range(2, 0),
       4, "a\n  %b", hxc::Range(2, 0)},
      {"indent by two includes the empty line", BlockOperation::indent, "a\n\nb", hxc::Range(0, 4), 2,
       "  a\n  \n  b", hxc::Range(0, 10)},
      {"indent by a tab", BlockOperation::indent, "a\nb", hxc::Range(2, 1), 0, "a\n\tb", hxc::Range(2, 2)},
      {"unindent by four: 6, 2, tab, letter", BlockOperation::unindent, "      a\n  b\n\tc\nd", hxc::Range(0, 16), 4,
       "  a\nb\nc\nd", hxc::Range(0, 9)},
      {"unindent with tabs removes up to four spaces", BlockOperation::unindent, "  a\n\tb", hxc::Range(0, 6), 0,
       "a\nb", hxc::Range(0, 3)},
  };
  for (BlockCase const& c : cases) {
    SCOPED_TRACE(c.name);
    EditorTestRig rig(c.text);
    Settings::sharedSettings()->setEditorIndentSize(static_cast<EZDEditorIndentSize>(c.indent));
    rig.display->select(c.selection.location, c.selection.length);
    rig.display->command([&](EditorController& controller) {
      switch (c.operation) {
      case BlockOperation::toggle:
        controller.toggleBlockComment();
        break;
      case BlockOperation::comment:
        controller.blockComment();
        break;
      case BlockOperation::uncomment:
        controller.blockUncomment();
        break;
      case BlockOperation::indent:
        controller.blockIndent();
        break;
      case BlockOperation::unindent:
        controller.blockUnindent();
        break;
      }
    });
    // Model and display are compared separately, since an edit that reached just one of them would
    // leave the two texts apart.
    EXPECT_EQ(rig.model(), c.expected);
    EXPECT_EQ(rig.display->str(), c.expected);
    EXPECT_EQ(rig.display->selection, c.expectedSelection);
    // Rows that change nothing have no edit to undo. For the others a single undo must restore the
    // full text, so a block edit over several lines has to form one undo step.
    if (c.expected != c.text) {
      ASSERT_TRUE(rig.display->undo());
      EXPECT_EQ(rig.model(), c.text);
    }
  }
}

TEST(EditorBlockEditTest, IndentSpecs) {
  test::EditorSettingsRestorer restorer;
  Settings::sharedSettings()->setEditorIndentSize(EditorIndentSizeTwoSpaces);
  EXPECT_EQ(EditorController::indentSpecPrimary(true).character, u' ');
  EXPECT_EQ(EditorController::indentSpecPrimary(true).count, 2u);
  EXPECT_EQ(EditorController::indentSpecPrimary(false).character, u'\t');
  Settings::sharedSettings()->setEditorIndentSize(EditorIndentSizeTab);
  EXPECT_EQ(EditorController::indentSpecPrimary(true).character, u'\t');
  // The argument false asks for the counterpart of the setting: a tab when spaces are set, four
  // spaces when a tab is set. That count matches the block case where unindent with tabs still
  // strips leading spaces.
  EXPECT_EQ(EditorController::indentSpecPrimary(false).count, 4u);
}

TEST(EditorBlockEditTest, BlockRemoveRefusesARangeBeyondTheText) {
  EditorTestRig rig("%a");
  // The capture swaps the stream's buffer, so it has to exist before the call that writes the
  // message.
  test::AutocompleteCerrCapture capture;
  // Set directly on the display: the range ends at 6 in a text of length 2. The block edit must
  // leave the text alone and report the range, not clamp it and remove the marker.
  rig.display->selection = hxc::Range(1, 5);
  rig.controller->blockUncomment();
  EXPECT_EQ(rig.model(), "%a");
  EXPECT_NE(capture.text().find("crazy range bug caught"), std::string::npos);
}

TEST(EditorBlockEditTest, Snippets) {
  struct SnippetCase {
    char const* name;
    char const* body;
    std::string expected;
    hxc::Range expectedSelection;
  };
  // The first placeholder takes the selected text and a second one stays as literal text. The new
  // selection starts at 10, which is 2 for "a " plus 8 for "\textbf{", and covers the 4 letters of
  // "bold". With no placeholder the caret ends up after the inserted text, 2 + 8 = 10.
  std::vector<SnippetCase> const cases{
      {"wraps the selection and selects it again", "\\textbf{<SELECTION>} <SELECTION>", "a \\textbf{bold} <SELECTION> z",
       hxc::Range(10, 4)},
      {"without placeholder replaces it", "\\newline", "a \\newline z", hxc::Range(10, 0)},
  };
  for (SnippetCase const& c : cases) {
    SCOPED_TRACE(c.name);
    EditorTestRig rig("a bold z");
    auto snippet = std::make_shared<Snippet>();
    // A null result means the snippet was read without error.
    ASSERT_EQ(snippet->init("s", hxc::String("insertatcursor = ") + hxc::String(c.body)), nullptr);
    rig.display->select(2, 4);
    rig.display->command([&](EditorController& controller) { controller.executeSnippet(snippet); });
    EXPECT_EQ(rig.model(), c.expected);
    EXPECT_EQ(rig.display->selection, c.expectedSelection);
    ASSERT_TRUE(rig.display->undo());
    EXPECT_EQ(rig.model(), "a bold z");
  }
  // An empty snippet, or no selection, does nothing.
  EditorTestRig rig("text");
  auto empty = std::make_shared<Snippet>();
  ASSERT_EQ(empty->init("e", "insertatcursor = "), nullptr);
  rig.display->select(1, 2);
  // "ex" is selected here, so an empty snippet that was applied would delete it.
  rig.controller->executeSnippet(empty);
  // The next snippet has a body, so the missing selection is the sole reason for it to do nothing.
  rig.display->selection = hxc::Range::kNotFound;
  auto snippet = std::make_shared<Snippet>();
  ASSERT_EQ(snippet->init("s", "insertatcursor = X"), nullptr);
  rig.controller->executeSnippet(snippet);
  EXPECT_EQ(rig.model(), "text");
}

TEST(EditorBlockEditTest, FileReferences) {
  test::ScratchFolder folder;
  // Inserted paths are relative to the folder of this root document, so "project/" does not appear
  // in them.
  std::string const rootPath = folder.path("project/main.tex");
  test::writeFile(rootPath, "root");
  auto [root, error] = FileDocumentBackend::open(hxc::String(rootPath.c_str()));
  ASSERT_EQ(error, nullptr);
  std::string const project = folder.path("project/");

  struct ReferenceCase {
    std::string path;
    char const* inserted; // null: refused, nothing inserted
  };
  // The extension picks the command, in either letter case, and is dropped from the inserted path.
  // Apart from the two unsupported extensions, the refused paths hold characters with a special
  // meaning in TeX; "x{y}/a.png" shows that folder names are checked too. None of these files is
  // created, so the path text alone decides.
  std::vector<ReferenceCase> const cases{
      {project + "figs/Plot.PNG", "\\includegraphics{figs/Plot}"},
      {project + "chapters/intro.tex", "\\include{chapters/intro}"},
      {project + "mystyle.sty", "\\usepackage{mystyle}"},
      {project + "refs.bib", "\\bibliography{refs}"},
      {project + "class.cls", nullptr},
      {project + "data.xyz", nullptr},
      {project + "my%plot.png", nullptr},
      {project + "a#b.tex", nullptr},
      {project + "c~d.pdf", nullptr},
      {project + "x{y}/a.png", nullptr},
      {project + "back\\slash.png", nullptr},
  };
  for (ReferenceCase const& c : cases) {
    SCOPED_TRACE(c.path);
    EditorTestRig rig("ab");
    rig.controller->setRootDocument(root);
    rig.display->select(1);
    auto const refused = rig.controller->insertFilepathAtCurrentLocation(hxc::String(c.path.c_str()));
    if (c.inserted) {
      EXPECT_EQ(refused, nullptr);
      EXPECT_EQ(rig.model(), std::string("a") + c.inserted + "b");
    } else {
      ASSERT_NE(refused, nullptr);
      EXPECT_EQ(rig.model(), "ab");
    }
    // A negative index is refused even for a path that was accepted above.
    EXPECT_NE(rig.controller->insertFilepathAtIndex(hxc::String(c.path.c_str()), -1), nullptr);
  }
}

// Regression: a file dropped into a cloud project's editor from outside the project was included
// by a path out of the hidden working copy ("\\include{../../../../gb/colours}"), which reached the
// collaborators and no typeset could follow. Only files of the working copy are inserted there.
TEST(EditorBlockEdit, OnlyFilesOfACloudProjectsWorkingCopyAreInsertedInIt) {
  std::string const root = "/home/u/.local/share/Zendri/Users/7/projects/temporary_files/p1000/root.tex";
  struct Case {
    char const* path;
    bool inside;
  };
  // The answer depends on the folder of the root document. The path with ".." starts with that
  // folder's text yet leads out of it, so comparing prefixes alone would accept it. The folder
  // itself is not a file inside it.
  Case const cases[] = {
      {"/home/u/.local/share/Zendri/Users/7/projects/temporary_files/p1000/chapter.tex", true},
      {"/home/u/.local/share/Zendri/Users/7/projects/temporary_files/p1000/figs/a.png", true},
      {"/home/u/.local/share/Zendri/Users/7/projects/temporary_files/p1001/chapter.tex", false},
      {"/home/u/.local/share/Zendri/Users/7/projects/temporary_files/p1000/../p1001/x.tex", false},
      {"/home/u/gb/colours.tex", false},
      {"/home/u/.local/share/Zendri/Users/7/projects/temporary_files/p1000", false},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(editorPathIsInCloudWorkingCopy(c.path, root), c.inside) << c.path;
  }
  // Both files share a folder, but the root does not lie in a cloud working copy, so the answer is
  // still false.
  EXPECT_FALSE(editorPathIsInCloudWorkingCopy("/home/u/a.tex", "/home/u/main.tex")) << "not a cloud project's file";
}

TEST(EditorBlockEditTest, CompletionsAtTheCaret) {
  test::ScratchPriorityStore scratch;
  auto base = test::containerFromText("textit\ntextbf|Bold\ntexttt\nTextcomp\n", scratch.store);
  base->rebuildAll();
  auto manager = std::make_shared<AutocompleteManager>();
  manager->safeInit(nullptr, base, scratch.store);

  // Caret positions used below: 6 is after the first "\tex", 13 after the one in the comment, and
  // 15 after the lone backslash on the second line.
  EditorTestRig rig("x \\tex % \\tex\n\\");
  rig.controller->setAutocompleteManager(manager);
  rig.display->select(6);
  auto suggestions = rig.controller->completionsForCurrentSelectionAtStage(AutocompleteItem::FirstStage);
  ASSERT_NE(suggestions, nullptr);
  std::vector<std::string> titles;
  for (auto const& item : suggestions->suggestions()) {
    titles.push_back(item->title().getStdString());
  }
  // Matching respects case, so "Textcomp" is left out. The titles carry the backslash but not the
  // "|Bold" part, and they come sorted, not in the order loaded.
  EXPECT_EQ(titles, (std::vector<std::string>{"\\textbf", "\\textit", "\\texttt"}));

  // Not inside a comment, nor for a lone backslash.
  rig.display->select(13);
  EXPECT_EQ(rig.controller->currentPartial(), nullptr);
  rig.display->select(15);
  // A partial can be created for a lone backslash, as the partial's own worked cases show, so it
  // is the controller that turns this one down.
  EXPECT_EQ(rig.controller->currentPartial(), nullptr);
  rig.display->selection = hxc::Range::kNotFound;
  EXPECT_EQ(rig.controller->completionsForCurrentSelectionAtStage(AutocompleteItem::FirstStage), nullptr);
}

} // namespace
} // namespace zd
