// The export button and its popover: rows per mode, rows rebuilt when the mode changes (also in
// an open popover), hover colours, a clicked row reaching the window's controller down the
// responder chain and closing the popover, the overflow submenus, and the popover button's
// opening, closing and icon.
#include <gtest/gtest.h>

#include <QTest>

#include "core/settings/Action.h"
#include "platform/appkit/Responder.h"
#include "platform/appkit/Window.h"
#include "ui/editor/ZDOSXShareButton.h"

namespace {

// Follows the export actions from the typeset mode to the place where they are received. The mode
// selects a list of actions, and that list supplies both the popover's rows and the overflow
// submenu, so the tests compare them by position. The fixture puts a button into a shown window
// whose responder logs the action names that reach it. Clicking a row sends its action there and
// closes the popover, whether or not the action is answered. The popover has to be opened before a
// test uses its view or clicks its rows.
std::vector<QString> shareRowTitles(ZDOSXShareActionsView* view) {
  std::vector<QString> titles;
  for (auto* row : view->rows()) titles.push_back(row->label()->text());
  return titles;
}

struct ShareWindowFixture {
  ShareWindowFixture() : window(hxc::Rect(100, 100, 400, 300), zdui::appkit::kWindowStyleMaskTitled) {
    // The window is a member declared before the button, so its content view exists when the
    // button is added here.
    button = new ZDOSXShareButton(hxc::Rect(20, 20, 34, 24), true);
    window.contentView()->addSubview(button);
    controller = std::make_shared<zdui::appkit::ActionTableResponder>();
    // Only these four names are answered. The emailing row's action is left out, and the click
    // test relies on that to show what an unanswered action does.
    for (char const* action : {"revealPDFInFinder:", "exportPDF:", "exportProjectAsZipIncludingIntermediate:", "exportTeXTranslation:"}) {
      // The name is captured as a pointer to a string literal, so it stays valid when the handler
      // runs long after the loop.
      controller->addAction(action, [this, action](QObject*) { received.emplace_back(action); });
    }
    zdui::appkit::ResponderChain::shared().setWindowResponders(&window, {controller});
    window.show();
  }
  zdui::appkit::Window window;
  ZDOSXShareButton* button;
  std::shared_ptr<zdui::appkit::ActionTableResponder> controller;
  std::vector<std::string> received;
};

} // namespace

TEST(ExportPopover, RowsPerModeAndTheOverflowSubmenus) {
  ZDOSXShareButton button(hxc::Rect(0, 0, 34, 24), true);
  auto* controller = button.controller();
  struct Case {
    ZDOSXShareButtonMode mode;
    size_t rows;
    char const* last;
  };
  // Modes 1 and 2 both give seven rows, so the count alone can't tell them apart; the last title
  // does.
  for (auto const& c : std::vector<Case>{{0, 6, "Export project as folder..."},
                                         {1, 7, "Export .zip including intermediate files..."},
                                         {2, 7, "Export .tex translation..."}}) {
    auto const actions = controller->actionsForMode(c.mode);
    ASSERT_EQ(actions.size(), c.rows) << c.mode;
    EXPECT_EQ(QString::fromStdString(actions.back()->title().getStdString()), c.last);
    ZDOSXShareActionsView view(actions);
    // Each row takes 24 and the rest of the view 35: six rows give 179, seven give 203.
    EXPECT_DOUBLE_EQ(view.frame().size.height, 24.0 * static_cast<double>(c.rows) + 35) << c.mode;
    EXPECT_EQ(view.rows().front()->label()->text(), "Show PDF in File Manager...") << "the first entry sits under the header";
  }
  button.setTypesetMode(2);
  QAction* overflow = button.overFlowItem();
  ASSERT_NE(overflow, nullptr);
  EXPECT_EQ(overflow->text(), "Share");
  ASSERT_NE(overflow->menu(), nullptr);
  QList<QAction*> const entries = overflow->menu()->actions();
  // Must stop the test on a mismatch, because the loop below uses each entry's position as an
  // index into the lists for mode 2.
  ASSERT_EQ(entries.size(), 7);
  auto const actions = controller->actionsForMode(2);
  for (int i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i]->text().toStdString(), actions[static_cast<size_t>(i)]->title().getStdString());
    // Titles and action names come from two lists matched by position. If they drifted apart, an
    // entry would show one title and send another's action.
    EXPECT_EQ(zdui::appkit::itemAction(entries[i]), controller->actionNamesForMode(2)[static_cast<size_t>(i)]);
  }
}

TEST(ExportPopover, ChangingTheModeRebuildsTheRowsOfABuiltPopover) {
  ShareWindowFixture fixture;
  int modeChanges = 0;
  fixture.button->setModeChangeHandler([&modeChanges](ZDOSXShareButtonMode) { ++modeChanges; });
  QTest::mouseClick(fixture.button->embeddedButton(), Qt::LeftButton);
  ASSERT_TRUE(fixture.button->showingDropdown());
  ASSERT_NE(fixture.button->currentPopover(), nullptr);
  ASSERT_TRUE(fixture.button->currentPopover()->isShown());
  // Fetched once and used through all the mode changes below, so the checks show that this same
  // view gets new rows instead of being replaced.
  auto* view = fixture.button->controller()->actionsView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->rows().size(), 6u);
  fixture.button->setTypesetMode(1); // live typesetting switched on while the popover is open
  EXPECT_EQ(modeChanges, 1);
  ASSERT_EQ(view->rows().size(), 7u) << "the open popover's rows follow the mode";
  EXPECT_EQ(view->rows().back()->label()->text(), "Export .zip including intermediate files...");
  // The popover has to grow along with its rows, here from 179 to 203; otherwise the seventh row
  // would not fit.
  EXPECT_EQ(fixture.button->currentPopover()->size().height(), 7 * 24 + 35);
  fixture.button->setTypesetMode(1);
  EXPECT_EQ(modeChanges, 1) << "the same mode changes nothing";

  QTest::mouseClick(fixture.button->embeddedButton(), Qt::LeftButton); // closes
  EXPECT_FALSE(fixture.button->showingDropdown());
  fixture.button->setTypesetMode(2); // closed: the kept view follows too
  QTest::mouseClick(fixture.button->embeddedButton(), Qt::LeftButton);
  ASSERT_EQ(fixture.button->controller()->actionsView(), view) << "the controller keeps one view";
  EXPECT_EQ(shareRowTitles(view).back(), "Export .tex translation...");
  // Closes the popover without going through the button, which must still notice and clear both
  // its open flag and its checked state.
  ZDOSXPopover::dismiss();
  EXPECT_FALSE(fixture.button->showingDropdown()) << "a popover closed from outside leaves the button off";
  EXPECT_FALSE(fixture.button->embeddedButton()->isChecked());
}

TEST(ExportPopover, ClickedRowReachesTheControllerAndClosesThePopover) {
  ShareWindowFixture fixture;
  // Mode 2 makes the translation export the last row, and its action is one the fixture logs.
  fixture.button->setTypesetMode(2);
  QTest::mouseClick(fixture.button->embeddedButton(), Qt::LeftButton);
  auto* view = fixture.button->controller()->actionsView();
  ASSERT_NE(view, nullptr);
  auto rows = view->rows();
  ASSERT_EQ(rows.size(), 7u);
  // Hover over the first row: its text takes the highlight colour, and back.
  auto* first = rows.front();
  // The pointer is reported to the row directly, so the test does not depend on where the real
  // cursor is. The first point lies inside the 24 high row, the second outside it.
  first->rowBackingView()->trackPointer(hxc::Point(20, 10), true);
  EXPECT_TRUE(zd::ZDColour::same(first->label()->textColour(), first->hoverColour()));
  first->rowBackingView()->trackPointer(hxc::Point(-5, -5), false);
  EXPECT_TRUE(zd::ZDColour::same(first->label()->textColour(), first->normalColour()));

  QTest::mouseClick(rows.back()->rowBackingView(), Qt::LeftButton);
  // Comparing the whole list also proves that one click sends the action once.
  EXPECT_EQ(fixture.received, (std::vector<std::string>{"exportTeXTranslation:"}));
  EXPECT_FALSE(fixture.button->currentPopover()->isShown());
  EXPECT_FALSE(fixture.button->showingDropdown());

  // A row whose action nobody answers still closes the popover.
  QTest::mouseClick(fixture.button->embeddedButton(), Qt::LeftButton);
  ASSERT_TRUE(fixture.button->currentPopover()->isShown());
  QTest::mouseClick(view->rows()[2]->rowBackingView(), Qt::LeftButton); // "Email PDF..."
  // The count stays at 1 from the earlier click: this action reached no handler, yet the popover
  // closes as before.
  EXPECT_EQ(fixture.received.size(), 1u);
  EXPECT_FALSE(fixture.button->currentPopover()->isShown());
}

TEST(ExportPopover, PopoverButtonTintAndAnotherPopoverFirst) {
  ShareWindowFixture fixture;
  auto* button = fixture.button;
  // Taken before the first opening, as the reference for the later comparisons of the icon's
  // pixels.
  QImage const closed = button->shownImage();
  ASSERT_FALSE(closed.isNull());
  button->didPushToolbarButton();
  ASSERT_TRUE(button->showingDropdown());
  EXPECT_NE(button->shownImage(), closed) << "open: the plain template icon";
  EXPECT_TRUE(button->embeddedButton()->isChecked());
  button->didPushToolbarButton();
  EXPECT_EQ(button->shownImage(), closed) << "closed: the recoloured icon again";
  button->setImageScale(1); // unchanged: nothing rescaled
  EXPECT_EQ(button->shownImage(), closed);

  ZDOSXPopover other;
  // Must be open before the button is pushed, since the push is expected to close whichever
  // popover is showing.
  ASSERT_TRUE(other.tryShowRelativeToRect(hxc::Rect(0, 0, 10, 10), fixture.window.contentView(), zdui::appkit::PopoverEdge::minY));
  button->didPushToolbarButton(); // the other one is dismissed first, then this one opens
  EXPECT_FALSE(other.isShown());
  EXPECT_TRUE(button->currentPopover()->isShown());
  EXPECT_TRUE(button->embeddedButton()->isChecked());
  // Leaves no popover open when the local one and the fixture's window are destroyed.
  ZDOSXPopover::dismiss();
}
