// The workspace controller's tabs and jumps on a two-file project with a recording window and
// editor: what each jump reports and selects, the back and forward histories, and the tab
// operations of the tab bar.
#include <gtest/gtest.h>

#include "core/documents/DocumentModelLocation.h"
#include "tests/core/workspace/TwoFileWorkspaceFixture.h"

namespace zd::test {
namespace {

class WorkspaceNavigation : public TwoFileWorkspaceFixture {
protected:
  void SetUp() override {
    std::string text = "\\documentclass{article}\n\\begin{document}\n\\input{chapter}\n";
    for (int line = 3; line < 40; ++line) {
      text += "Line " + std::to_string(line) + " of the root.\n";
    }
    text += "\\end{document}\n";
    root = folder.path("main.tex");
    writeFile(root, text);
    writeFile(folder.path("chapter.tex"), "First line of the chapter.\nSecond.\n");
    openWithDisplays();
  }
  std::shared_ptr<DocumentModelLocation> at(std::shared_ptr<DocumentCommon> const& document, int64_t start,
                                            int64_t length = 0) {
    auto location = std::make_shared<DocumentModelLocation>();
    location->safeInit(document->model(), hxc::Range(start, static_cast<uint64_t>(length)));
    return location;
  }
  // The start of a root line (from 0).
  int64_t rootLine(int64_t line) {
    std::string const text = controller->rootDocumentModel()->contents().getStdString(); // ASCII
    int64_t index = 0;
    for (int64_t seen = 0; seen < line; ++index) {
      if (text[static_cast<std::size_t>(index)] == '\n') {
        ++seen;
      }
    }
    return index;
  }
  std::shared_ptr<WorkspaceTabState> tab() { return controller->workspace()->currentTabState(); }
  // Jumps, recorded, and answers what the completion got (-1: not called).
  int jump(std::shared_ptr<DocumentModelLocation> const& location, bool record = true) {
    int answer = -1;
    controller->jumpToLocation(location, record, std::function<void(bool)>([&answer](bool ok) { answer = ok ? 1 : 0; }));
    return answer;
  }

};

TEST_F(WorkspaceNavigation, JumpTable) {
  auto fake = std::make_shared<DocumentModelLocation>();
  fake->safeInit(uint64_t{999999}, hxc::Range(0, 0)); // a model that is not open
  struct Case {
    char const* what;
    std::shared_ptr<DocumentModelLocation> location;
    int answer;
    std::shared_ptr<DocumentCommon> shown; // null: unchanged
    hxc::Range selected;
  };
  std::vector<Case> const cases = {
      {"no location", nullptr, 0, nullptr, hxc::Range(0, 0)},
      {"model not open", fake, 0, nullptr, hxc::Range(0, 0)},
      {"not-found range", at(chapter, -1), 0, nullptr, hxc::Range(0, 0)},
      {"into the included file", at(chapter, 6, 4), 1, chapter, hxc::Range(6, 4)},
      {"back into the root", at(controller->rootDocumentCommon(), rootLine(20), 4), 1, controller->rootDocumentCommon(),
       hxc::Range(rootLine(20), 4)},
  };
  for (auto const& c : cases) {
    auto const before = controller->documentCommon();
    editor->flashes.clear();
    EXPECT_EQ(jump(c.location), c.answer) << c.what;
    EXPECT_EQ(controller->documentCommon(), c.shown ? c.shown : before) << c.what;
    if (c.shown) {
      EXPECT_EQ(editor->selectedRange(), c.selected) << c.what;
      EXPECT_EQ(editor->flashes, std::vector<hxc::Range>{c.selected}) << c.what;
    }
  }
  // The recorded jump puts its line at the top of the editor.
  EXPECT_EQ(tab()->currentEditorState().line, 20.0);

  // Lines of files: the whole first line with its break; a line past the end does nothing.
  controller->jumpToLineOfFile(0, chapter->filePath());
  EXPECT_EQ(controller->documentCommon(), chapter);
  EXPECT_EQ(editor->selectedRange(), hxc::Range(0, 27));
  controller->jumpToLineOfFile(50, chapter->filePath());
  controller->jumpToLineOfFile(0, "nothing-here.tex");
  EXPECT_EQ(editor->selectedRange(), hxc::Range(0, 27));

  // Without a window a jump moves nothing and never answers.
  ScratchFolder otherFolder;
  writeFile(otherFolder.path("other.tex"), "\\documentclass{article}\n\\begin{document}\nx\n\\end{document}\n");
  auto windowless = openWorkspaceTestController(otherFolder.path("other.tex"));
  ASSERT_TRUE(waitUntilWorkspaceState(windowless, kZDWorkspaceControllerStateOpen));
  int answer = -1;
  windowless->jumpToLocation(at(windowless->rootDocumentCommon(), 0, 1), true,
                             std::function<void(bool)>([&answer](bool ok) { answer = ok ? 1 : 0; }));
  EXPECT_EQ(answer, -1);
  EXPECT_TRUE(windowless->workspace()->currentTabState()->backwardEditorStates().empty());
  closeWorkspaceTestController(windowless);
}

TEST_F(WorkspaceNavigation, HistoryTable) {
  auto rootDocument = controller->rootDocumentCommon();
  // The same place twice records one entry.
  ASSERT_EQ(jump(at(rootDocument, rootLine(5), 2)), 1);
  ASSERT_EQ(jump(at(rootDocument, rootLine(5), 2)), 1);
  EXPECT_EQ(tab()->backwardEditorStates().size(), 1u);

  // 25 recorded jumps keep the 20 newest previous places.
  for (int64_t line = 6; line < 31; ++line) {
    ASSERT_EQ(jump(at(rootDocument, rootLine(line), 1)), 1);
  }
  auto back = tab()->backwardEditorStates();
  ASSERT_EQ(back.size(), 20u);
  EXPECT_EQ(back.back().location->range().location, rootLine(29));
  EXPECT_EQ(back.front().location->range().location, rootLine(10));

  // Back, back, forward: the places retraced, the stacks as they were.
  controller->pushedEditorBackwardArrow();
  EXPECT_EQ(editor->selectedRange().location, rootLine(29));
  controller->pushedEditorBackwardArrow();
  EXPECT_EQ(editor->selectedRange().location, rootLine(28));
  EXPECT_EQ(tab()->forwardEditorStates().size(), 2u);
  controller->pushedEditorForwardArrow();
  EXPECT_EQ(editor->selectedRange().location, rootLine(29));
  EXPECT_EQ(tab()->forwardEditorStates().size(), 1u);
  EXPECT_EQ(tab()->backwardEditorStates().size(), 19u);

  // A new jump empties the forward stack.
  ASSERT_EQ(jump(at(chapter, 0, 5)), 1);
  EXPECT_TRUE(tab()->forwardEditorStates().empty());

  // Forward with nothing ahead changes nothing and does not refresh the arrows.
  int const refreshes = display->arrowRefreshes;
  controller->pushedEditorForwardArrow();
  EXPECT_EQ(display->arrowRefreshes, refreshes);
  EXPECT_EQ(controller->documentCommon(), chapter);

  // An unrecorded jump moves without an entry.
  auto const depth = tab()->backwardEditorStates().size();
  ASSERT_EQ(jump(at(rootDocument, rootLine(3), 1), false), 1);
  EXPECT_EQ(tab()->backwardEditorStates().size(), depth);
  EXPECT_EQ(controller->documentCommon(), rootDocument);
}

TEST_F(WorkspaceNavigation, LastVisitedPlaceOfADocument) {
  // No tab shows the chapter: a recorded jump to its start.
  controller->jumpToLastLocationVisitedInModel(chapter->model());
  EXPECT_EQ(controller->documentCommon(), chapter);
  EXPECT_EQ(editor->selectedRange(), hxc::Range(0, 0));
  EXPECT_EQ(tab()->backwardEditorStates().size(), 1u);
  // A second tab on the root: asking for the chapter switches back to the first tab.
  auto first = tab();
  controller->createNewTabForLocation(at(controller->rootDocumentCommon(), rootLine(4), 3));
  ASSERT_NE(tab(), first);
  EXPECT_EQ(controller->documentCommon(), controller->rootDocumentCommon());
  controller->jumpToLastLocationVisitedInModel(chapter->model());
  EXPECT_EQ(tab(), first);
  EXPECT_EQ(controller->documentCommon(), chapter);
}

TEST_F(WorkspaceNavigation, TabTable) {
  int mutations = 0;
  int selections = 0;
  controller->setTabsMutationHandler([&] { ++mutations; });
  controller->setTabSelectionUpdateHandler([&] { ++selections; });
  auto const tabs = [&] { return controller->workspace()->tabStates(); };
  auto one = tab();
  controller->createNewTabForLocation(at(chapter, 6, 2));
  auto two = tab();
  controller->createNewTabForLocation(at(controller->rootDocumentCommon(), rootLine(8), 1));
  auto three = tab();
  ASSERT_EQ(tabs(), (std::vector<std::shared_ptr<WorkspaceTabState>>{one, two, three}));
  EXPECT_EQ(mutations, 2);

  // Picking a tab shows its recorded place.
  controller->didSelectTabItem(two);
  EXPECT_EQ(controller->documentCommon(), chapter);
  EXPECT_EQ(editor->selectedRange(), hxc::Range(6, 2));
  controller->didSelectTabItem(nullptr); // nothing
  EXPECT_EQ(tab(), two);

  // Duplicating the second of three puts the copy fourth and shows it.
  controller->duplicateTab(two);
  ASSERT_EQ(tabs().size(), 4u);
  auto four = tabs().at(3);
  EXPECT_EQ(tab(), four);
  EXPECT_EQ(four->currentEditorState().location->range(), hxc::Range(6, 2));

  // Closing the current tab at the end makes the new last current; in the middle, the right one.
  controller->closeTab(four);
  EXPECT_EQ(tab(), three);
  controller->didSelectTabItem(two);
  controller->closeTab(nullptr);
  EXPECT_EQ(tabs(), (std::vector<std::shared_ptr<WorkspaceTabState>>{one, three}));
  EXPECT_EQ(tab(), three);

  // Moves: 0 to 1 succeeds and makes the moved tab current; out of range does nothing.
  int const before = mutations;
  controller->moveTabAtIndex(0, 1);
  EXPECT_EQ(tabs(), (std::vector<std::shared_ptr<WorkspaceTabState>>{three, one}));
  EXPECT_EQ(tab(), one);
  EXPECT_EQ(mutations, before + 1);
  controller->moveTabAtIndex(0, 2);
  EXPECT_EQ(mutations, before + 1);

  // Next and previous wrap around.
  controller->goToNextTab();
  EXPECT_EQ(tab(), three);
  controller->goToPreviousTab();
  EXPECT_EQ(tab(), one);

  // Closing down to one tab: the last one stays, the handler still runs, the tab is re-shown.
  controller->closeTab(three);
  int const shown = selections;
  int const changed = mutations;
  controller->closeTab(one);
  EXPECT_EQ(tabs(), (std::vector<std::shared_ptr<WorkspaceTabState>>{one}));
  EXPECT_EQ(mutations, changed + 1);
  EXPECT_EQ(selections, shown + 1);
  controller->goToNextTab();
  EXPECT_EQ(tab(), one);
  EXPECT_EQ(controller->tabs().size(), 1u);
  EXPECT_EQ(controller->currentTab(), std::static_pointer_cast<WorkspaceTabBarItemDataSource>(one));
}

} // namespace
} // namespace zd::test
