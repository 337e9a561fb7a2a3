// Tests of zdui::appkit::Sheet: begun on a window it is window-modal and ends with done or
// cancelled (Escape cancels); one sheet per window; ending a sheet that is not shown does nothing.
#include "platform/appkit/Sheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/appkit/View.h"

namespace {

using zdui::appkit::Sheet;
using zdui::appkit::Window;
using zdui::appkit::kWindowStyleMaskTitled;

// sendEvent delivers at once and does not take the event over, so it can live on the stack and the
// effect is there when press returns. The widget needs no focus for it.
void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent event(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(widget, &event);
}

TEST(Sheet, EndsWithDoneOrCancelled) {
  struct Case {
    char const* name;
    std::function<void(Sheet&)> end;
    int64_t expected;
  };
  Case const cases[] = {
      {"done", [](Sheet& s) { s.closeSheetAsDone(); }, Sheet::kDoneReturn},
      {"cancelled", [](Sheet& s) { s.closeSheetAsCancelled(); }, Sheet::kCancelledReturn},
      {"escape", [](Sheet& s) { press(&s, Qt::Key_Escape); }, Sheet::kCancelledReturn},
      {"ctrl and period", [](Sheet& s) { press(&s, Qt::Key_Period, Qt::ControlModifier); }, Sheet::kCancelledReturn},
      {"closed by the window manager", [](Sheet& s) { s.close(); }, Sheet::kCancelledReturn},
  };
  // One window serves all the cases: a sheet that stayed attached after its end would make the
  // next case's beginOn fail.
  Window window(hxc::Rect(100, 100, 600, 400), kWindowStyleMaskTitled);
  window.show();
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    Sheet sheet(hxc::Size(300, 200));
    // Collects all the codes rather than the last, so a handler called twice for one end would
    // show.
    std::vector<int64_t> codes;
    ASSERT_TRUE(sheet.beginOn(&window, [&](int64_t code) { codes.push_back(code); }));
    EXPECT_TRUE(sheet.currentlyShowing());
    EXPECT_EQ(sheet.sheetParent(), &window);
    EXPECT_EQ(Sheet::attachedSheet(&window), &sheet);
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet.parentWidget(), &window);
    c.end(sheet);
    // Checked without turning the event loop: the handler has to run before the ending call
    // returns.
    EXPECT_EQ(codes, std::vector<int64_t>{c.expected});
    EXPECT_FALSE(sheet.currentlyShowing());
    EXPECT_EQ(sheet.sheetParent(), nullptr);
    EXPECT_EQ(sheet.parentWidget(), nullptr);
    EXPECT_EQ(Sheet::attachedSheet(&window), nullptr);
    // Ended once: later ends do nothing.
    sheet.closeSheetAsDone();
    EXPECT_EQ(codes.size(), 1u);
  }
}

TEST(Sheet, OneSheetPerWindowAndNoneWithoutAParent) {
  Window window(hxc::Rect(100, 100, 600, 400), kWindowStyleMaskTitled);
  window.show();
  Sheet first(hxc::Size(300, 200));
  Sheet second(hxc::Size(300, 200));
  int ended = 0;
  // A refused begin must not keep the handler either: the cancel on the next line would otherwise
  // count one.
  EXPECT_FALSE(first.beginOn(nullptr, [&](int64_t) { ++ended; }));
  first.closeSheetAsCancelled(); // no parent: nothing happens
  EXPECT_EQ(ended, 0);
  ASSERT_TRUE(first.beginOn(window.contentView(), [&](int64_t) { ++ended; })); // a view stands for its window
  EXPECT_EQ(first.sheetParent(), &window);
  // A window with a sheet refuses the same sheet again as well as another one. An empty handler is
  // allowed, as the second sheet's successful begin below shows.
  EXPECT_FALSE(first.beginOn(&window, {}));
  EXPECT_FALSE(second.beginOn(&window, {}));
  first.closeSheetAsDone();
  EXPECT_TRUE(second.beginOn(&window, {}));
  second.closeSheetAsDone();
  // Only the handler of the one accepted begin on the first sheet has run; the one passed with the
  // null parent never did.
  EXPECT_EQ(ended, 1);
}

TEST(Sheet, AParentThatGoesAwayCancelsItsSheetFirst) {
  struct Case {
    char const* name;
    // Takes the owning pointer by reference, so that the last case can destroy the window itself
    // and not just hide or close it.
    std::function<void(std::unique_ptr<Window>&)> away;
  };
  Case const cases[] = {
      {"hidden", [](std::unique_ptr<Window>& w) { w->hide(); }},
      {"closed", [](std::unique_ptr<Window>& w) { w->close(); }},
      {"destroyed", [](std::unique_ptr<Window>& w) { w.reset(); }},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = std::make_unique<Window>(hxc::Rect(100, 100, 600, 400), kWindowStyleMaskTitled);
    window->show();
    // While shown, the sheet is a child of the window, and Qt deletes children with their parent.
    // It therefore has to be detached before the window's destructor reaches its children, or the
    // unique_ptr here would delete it a second time.
    auto sheet = std::make_unique<Sheet>(hxc::Size(300, 200));
    std::vector<int64_t> codes;
    ASSERT_TRUE(sheet->beginOn(window.get(), [&](int64_t code) { codes.push_back(code); }));
    c.away(window);
    // For the destroyed window this also shows that the cancel comes during the destruction, with
    // the handler still called exactly once.
    EXPECT_EQ(codes, std::vector<int64_t>{Sheet::kCancelledReturn});
    EXPECT_EQ(sheet->parentWidget(), nullptr);
    sheet.reset(); // owned by the test alone: no second deletion
  }
}

TEST(Sheet, IsPlacedAtTheTopOfItsWindowCentred) {
  Window window(hxc::Rect(100, 100, 600, 400), kWindowStyleMaskTitled);
  window.show();
  Sheet sheet(hxc::Size(300, 200));
  ASSERT_TRUE(sheet.beginOn(&window, {}));
  EXPECT_EQ(sheet.size(), QSize(300, 200));
  // Compared with the window's actual geometry and not with the requested 100, since the platform
  // may place the window elsewhere. With a window 600 wide and a sheet 300 wide, the sheet starts
  // 150 in from the window's left edge.
  EXPECT_EQ(sheet.geometry().center().x(), window.geometry().center().x());
  EXPECT_EQ(sheet.geometry().top(), window.geometry().top());
  sheet.closeSheetAsCancelled();
}

// A sheet placed at the window's top covered the menu bar (the typeset configuration sheet hid
// File, Edit and Typeset): it drops from under the bar.
TEST(Sheet, DropsFromUnderTheWindowsMenuBar) {
  Window window(hxc::Rect(100, 100, 600, 400), kWindowStyleMaskTitled);
  auto* bar = new QMenuBar;
  bar->addMenu(QStringLiteral("File"));
  window.setMenuBar(bar);
  window.show();
  // With a bar of no height the expected top would equal the window's own top, and the check below
  // could not tell the two placements apart.
  ASSERT_GT(bar->height(), 0);
  Sheet sheet(hxc::Size(300, 200));
  ASSERT_TRUE(sheet.beginOn(&window, {}));
  EXPECT_EQ(sheet.geometry().top(), window.geometry().top() + bar->height());
  sheet.closeSheetAsCancelled();
}

} // namespace
