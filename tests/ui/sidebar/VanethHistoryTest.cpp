/*
 * Feeds hand-made projects to the history list and reads back its rows: the recent events, a row
 * of dots, then the project's creation. Without recent events the creation row stands alone. The
 * first test reads the table's data and works without showing the view. The second shows the
 * window, because the marks, the dots and the tool tips are looked up in the cell views on screen.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/kit/tables/ZDOSXOutlineView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/sidebar/ZDOSXProjectSidebarVanethHistory.h"

namespace {

// The type is a free string which the view turns into a row title, so a test can also make an
// event of a type the view does not know.
std::shared_ptr<zdw::Event> vanethHistoryEvent(std::string const& type, int64_t date, std::string const& description) {
  auto event = std::make_shared<zdw::Event>();
  event->event_type = hxc::String(type);
  event->date = date;
  event->description = hxc::String(description);
  return event;
}

// Reads the top-level rows the table shows at the moment, so an active filter shortens the result.
// The row of dots is included and counts towards the size.
std::vector<std::string> vanethHistoryShown(ZDOSXProjectSidebarVanethHistory& history) {
  std::vector<std::string> titles;
  for (auto const& row : history.table()->shownChildren(nullptr)) titles.push_back(row->primaryCell()->title().toStdString());
  return titles;
}

} // namespace

TEST(VanethHistory, RowsPlaceholderAndFilter) {
  ZDOSXProjectSidebarVanethHistory history(hxc::Rect(0, 0, 300, 400));
  EXPECT_FALSE(history.placeholderView()->isHidden());
  EXPECT_TRUE(history.table()->isHidden());

  auto project = std::make_shared<zdw::Project>();
  project->date_created = 1714572187;
  history.updateHistoryForProject(project);
  EXPECT_EQ(vanethHistoryShown(history), std::vector<std::string>{"Project created"});
  EXPECT_TRUE(history.placeholderView()->isHidden());

  // Three events give five rows: 0 to 2 are the events in the order listed here, 3 is the dots and
  // 4 is the creation.
  project->recent_events = {vanethHistoryEvent("folder_moved", 1714572300, "figures moved into chapters"),
                            vanethHistoryEvent("no_such_type", 1714572400, "?"),
                            vanethHistoryEvent("file_name_changed", 1714572500, "a.tex is now b.tex")};
  // Updating again replaces the rows. Had they been added to the one from the first update, there
  // would be six instead of five.
  history.updateHistoryForProject(project);
  auto const shown = vanethHistoryShown(history);
  ASSERT_EQ(shown.size(), 5U);
  // An event of an unknown type keeps its row under a general title instead of being dropped, so
  // the rows still match the project's events one to one.
  EXPECT_EQ(shown[1], "Unknown");
  EXPECT_EQ(shown[4], "Project created");
  auto const ellipsis = history.table()->shownChildren(nullptr)[3];
  // The dots stand for no event, so the row must refuse selection.
  EXPECT_FALSE(ellipsis->selectable());
  auto const first = std::dynamic_pointer_cast<ZDOSXProjectSidebarVanethRecentEventCellData>(
      history.table()->shownChildren(nullptr)[0]->primaryCell());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->tooltip(), QStringLiteral("figures moved into chapters"));
  // The expected text comes from the view's own dateText, which keeps the check independent of the
  // machine's locale and time zone.
  EXPECT_EQ(first->detail(), ZDOSXProjectSidebarVanethHistory::dateText(1714572300));

  // The filter works on the dots as well: of the five rows just "Project created" is left. An
  // empty filter text brings all five back.
  history.table()->applyFilterText(QStringLiteral("created"));
  EXPECT_EQ(vanethHistoryShown(history), std::vector<std::string>{"Project created"});
  history.table()->applyFilterText(QStringLiteral("nothing like this"));
  EXPECT_TRUE(vanethHistoryShown(history).empty());
  history.table()->applyFilterText(QString());
  EXPECT_EQ(vanethHistoryShown(history).size(), 5U);
}

// What the rows show: the timeline's mark beside each event, the dots between the recent events
// and the creation, and a recent event's description when the pointer rests on its title.
// Regression: the rows were plain text rows, without the marks or the dots, and the description
// was never shown.
TEST(VanethHistory, RowsShowTheTimelineAndTheDescriptions) {
  ZDOSXProjectSidebarVanethHistory history(hxc::Rect(0, 0, 300, 400));
  auto project = std::make_shared<zdw::Project>();
  project->date_created = 1714572187;
  project->recent_events = {vanethHistoryEvent("folder_moved", 1714572300, "figures moved into chapters")};
  history.updateHistoryForProject(project);
  history.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
  auto* outline = history.table()->underlyingOutlineView();
  // One event makes three rows: the event at 0, the dots at 1 and the creation at 2.
  ASSERT_EQ(outline->numberOfRows(), 3U);
  // Gives null when the row has no view or no cells, so each caller asserts the result before
  // using it.
  auto cellAt = [outline](size_t row) -> ZDOSXTableCellView* {
    auto* view = outline->rowViewAtRow(row);
    return view && !view->cellViews().empty() ? view->cellViews().front() : nullptr;
  };
  // Row 1 is left out because the dots are checked separately below. The creation row carries a
  // mark like an event, but has no description and so an empty tool tip.
  for (size_t row : {0U, 2U}) {
    SCOPED_TRACE(row);
    auto* event = dynamic_cast<ZDOSXTableDetailCellView*>(cellAt(row));
    ASSERT_NE(event, nullptr);
    EXPECT_FALSE(event->data()->icon().isNull()) << "the timeline's mark";
    EXPECT_EQ(event->titleField()->toolTip(), row == 0 ? QStringLiteral("figures moved into chapters") : QString());
  }
  auto* dots = cellAt(1);
  ASSERT_NE(dots, nullptr);
  EXPECT_TRUE(dots->data()->title().isEmpty()) << "the dots are a picture, not text";
  bool pictured = false;
  // The image view has no meta-object of its own, so a findChildren of its type would hand back
  // every widget below; each child is asked what it is.
  for (auto* child : dots->findChildren<QWidget*>()) {
    auto* image = dynamic_cast<ZDOSXImageView*>(child);
    // One image view that really holds a picture is enough; an image view without one does not
    // count.
    pictured = pictured || (image && !image->image().isNull());
  }
  EXPECT_TRUE(pictured);
}
