#include <gtest/gtest.h>

#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/sidebar/ZDOSXProjectSidebarVanethHistory.h"

namespace {

std::shared_ptr<zdw::Event> vanethHistoryEvent(std::string const& type, int64_t date, std::string const& description) {
  auto event = std::make_shared<zdw::Event>();
  event->event_type = hxc::String(type);
  event->date = date;
  event->description = hxc::String(description);
  return event;
}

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

  project->recent_events = {vanethHistoryEvent("folder_moved", 1714572300, "figures moved into chapters"),
                            vanethHistoryEvent("no_such_type", 1714572400, "?"),
                            vanethHistoryEvent("file_name_changed", 1714572500, "a.tex is now b.tex")};
  history.updateHistoryForProject(project);
  auto const shown = vanethHistoryShown(history);
  ASSERT_EQ(shown.size(), 5U);
  EXPECT_EQ(shown[1], "Unknown");
  EXPECT_EQ(shown[4], "Project created");
  auto const ellipsis = history.table()->shownChildren(nullptr)[3];
  EXPECT_FALSE(ellipsis->selectable());
  auto const first = std::dynamic_pointer_cast<ZDOSXProjectSidebarVanethRecentEventCellData>(
      history.table()->shownChildren(nullptr)[0]->primaryCell());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->tooltip(), QStringLiteral("figures moved into chapters"));
  EXPECT_EQ(first->detail(), ZDOSXProjectSidebarVanethHistory::dateText(1714572300));

  history.table()->applyFilterText(QStringLiteral("created"));
  EXPECT_EQ(vanethHistoryShown(history), std::vector<std::string>{"Project created"});
  history.table()->applyFilterText(QStringLiteral("nothing like this"));
  EXPECT_TRUE(vanethHistoryShown(history).empty());
  history.table()->applyFilterText(QString());
  EXPECT_EQ(vanethHistoryShown(history).size(), 5U);
}
