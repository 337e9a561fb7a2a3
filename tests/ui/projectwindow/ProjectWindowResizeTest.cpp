// The project window controller through the program's start-up: a live resize (the window system
// resizing the window while the user drags its edge) keeps the panes as they were when it
// started, and the window follows the document it shows among that document's windows, a
// document that takes the window in jumping the editor to its start.
#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>
#include <algorithm>

#include "core/editor/EditorController.h"
#include "core/workspace/WorkspaceController.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/projectwindow/ZDOSXProjectWindowSplitView.h"

namespace {

class ProjectWindowResize : public ZendriApplicationFixture {
protected:
  // The window system gives the window a new width, as it does while the user drags its edge.
  static bool resizeByTheWindowSystem(ZDOSXProjectWindow& window, int width) {
    window.windowHandle()->resize(width, window.height());
    return QTest::qWaitFor([&] { return window.width() == width; }, 5000);
  }
};

// Regression: the start of a live resize was never noticed, so a window narrowed until its editor
// and PDF had no room, then widened again, came back with the outline taking the whole width.
// The panes taken at the start of the live resize come back with every later resize.
TEST_F(ProjectWindowResize, ALiveResizeKeepsThePanesItStartedWith) {
  auto* controller = openProject(copyExampleProject());
  ASSERT_NE(controller, nullptr);
  ZDOSXProjectWindow& window = *controller->zdWindow();
  window.setCurrentMainViewLayout(1);
  window.setOutlineVisible(true);
  window.resize(1000, window.height());
  ASSERT_EQ(window.width(), 1000);
  ZDOSXProjectWindowSplitView* split = window.contentSplitView();
  window.setOutlineWidth(500);
  double const rest = split->bounds().size.width - 500;
  split->setPositionOfDivider(500 + rest * 0.25, 1);
  ZDOSXProjectWindowPaneLayoutState const before = window.precisePaneLayoutState();
  ASSERT_TRUE(before.outlineVisible);
  ASSERT_DOUBLE_EQ(before.outlineWidth, 500);
  ASSERT_NEAR(before.editorFraction, 0.25, 1e-9);

  ASSERT_TRUE(resizeByTheWindowSystem(window, 320));
  ASSERT_TRUE(resizeByTheWindowSystem(window, 1000));
  ZDOSXProjectWindowPaneLayoutState const after = window.precisePaneLayoutState();
  EXPECT_TRUE(after.outlineVisible);
  EXPECT_DOUBLE_EQ(after.outlineWidth, 500);
  EXPECT_EQ(after.paneLayout, 1);
  EXPECT_NEAR(after.editorFraction, 0.25, 1e-6);

  // The program resizing the window later re-applies the same state.
  window.resize(1200, window.height());
  ZDOSXProjectWindowPaneLayoutState const programmed = window.precisePaneLayoutState();
  EXPECT_DOUBLE_EQ(programmed.outlineWidth, 500);
  EXPECT_NEAR(programmed.editorFraction, 0.25, 1e-6);
}

// Regression: the window was never among its documents' windows and its setDocument had no
// caller. The window sits among the windows of the document it shows; a document that takes the
// window in (as a project's document does that has no window yet) jumps the editor to its start.
TEST_F(ProjectWindowResize, TheWindowFollowsItsDocumentAndADocumentTakingItInJumpsToItsStart) {
  auto* controller = openProject(copyExampleProject());
  ASSERT_NE(controller, nullptr);
  auto const root = controller->rootDocument();
  ASSERT_NE(root, nullptr);
  auto const held = controller->shared_from_this();
  auto holds = [&](ZDOSXDocument const& document) {
    auto const& windows = document.windowControllers();
    return std::find(windows.begin(), windows.end(), std::static_pointer_cast<ZDOSXDocumentWindow>(held)) !=
           windows.end();
  };
  EXPECT_TRUE(holds(*root)) << "the root document holds the window that shows it";
  EXPECT_EQ(controller->document(), root);
  zd::ZDOSXTextView* text = textView(*controller);
  ASSERT_NE(text, nullptr);
  text->setSelectedRangeInUtf16(hxc::Range(40, 0));
  ASSERT_EQ(text->selectedRangeInUtf16().location, 40) << "the caret is in the text, not at its start";

  root->removeWindowController(held);
  EXPECT_FALSE(holds(*root));
  EXPECT_EQ(controller->document(), nullptr) << "let go: no association";
  root->addWindowController(held);
  EXPECT_TRUE(QTest::qWaitFor([&] { return text->selectedRangeInUtf16().location == 0; }, 5000))
      << "taken in: the editor at the document's start";
  EXPECT_EQ(controller->workspaceController()->editorController()->currentDocument(),
            controller->workspaceController()->rootDocumentCommon());
}

} // namespace
