// A project whose bibliography names a database, opened by the program's own start-up: the
// outline's citations group shows the database's count while closed, with no entry made for it,
// and lists every entry once it is opened, later, from the Contents pane; closed again, it gives
// its entries back, and the filter still finds an entry of the closed group.
#include "tests/ui/projectwindow/ProjectWindowOpenFixture.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/sidebar/ZDOSXProjectSidebarContentsView.h"
#include "ui/sidebar/ZDOSXProjectSidebarStructureCells.h"
#include "ui/sidebar/ZDOSXProjectSidebarStructureView.h"

namespace {

class ProjectWindowDatabase : public ProjectWindowOpenFixture {};

// The titles of the citation entries the outline shows, in its order.
std::vector<std::string> shownCitations(ZDOSXTableView* table) {
  std::vector<std::string> titles;
  auto* outline = table->underlyingOutlineView();
  for (size_t i = 0; i < outline->numberOfRows(); ++i) {
    auto const entry =
        std::dynamic_pointer_cast<ZDOSXProjectSidebarDocumentStructureCellData>(outline->itemAtRow(i)->primaryCell());
    if (entry && entry->kind() == hxc::String("Citation")) titles.push_back(entry->title().toStdString());
  }
  return titles;
}

TEST_F(ProjectWindowDatabase, TheCitationsGroupMakesItsEntriesWhenOpened) {
  constexpr int kEntries = 300;
  QByteArray database;
  for (int i = 0; i < kEntries; ++i) {
    database += "@article{key" + QByteArray::number(i) + ",\n  author = {Writer, A.},\n  title = {Paper " +
                QByteArray::number(i) + "},\n  year = {2001}\n}\n";
  }
  writeProjectFile(QStringLiteral("d.bib"), database);
  QString const root = writeProjectFile(
      QStringLiteral("main.tex"),
      QByteArray("\\documentclass{article}\n\\begin{document}\nWord.\n\\bibliographystyle{plain}\n\\bibliography{d}\n"
                 "\\end{document}\n"));
  ASSERT_TRUE(openProject(root, QStringLiteral("Word.")));
  auto* structure = window->sidebar()->contentsView()->structureView();
  auto const& group = structure->citationsRow();
  auto* table = structure->table();
  auto* outline = table->underlyingOutlineView();
  ASSERT_TRUE(QTest::qWaitFor([&] { return structure->groupHasEntries(group); }, 20000));
  // Closed: the group is listed with its count, and no entry is a row.
  EXPECT_GE(outline->rowForItem(group), 0);
  EXPECT_TRUE(structure->groupRowsWaiting(group));
  EXPECT_TRUE(group->childRows().empty());
  EXPECT_TRUE(shownCitations(table).empty());
  auto const header = std::dynamic_pointer_cast<ZDOSXProjectSidebarStructureHeaderCellData>(group->primaryCell());
  ASSERT_NE(header, nullptr);
  ASSERT_NE(header->markerSet(), nullptr);
  EXPECT_EQ(header->markerSet()->markerCount(), static_cast<size_t>(kEntries));

  // Opened later, from the Contents pane: every entry, in the database's order.
  window->sidebar()->showContentsPane();
  outline->expandItem(group, false);
  auto const shown = shownCitations(table);
  ASSERT_EQ(shown.size(), static_cast<size_t>(kEntries));
  EXPECT_EQ(shown.front(), "key0");
  EXPECT_EQ(shown.back(), "key" + std::to_string(kEntries - 1));
  EXPECT_FALSE(structure->groupRowsWaiting(group));

  // Closed again: the rows go, the group stays with its count.
  outline->collapseItem(group, false);
  EXPECT_TRUE(group->childRows().empty());
  EXPECT_TRUE(structure->groupRowsWaiting(group));
  EXPECT_GE(outline->rowForItem(group), 0);

  // The filter looks into the closed group.
  table->applyFilterText(QStringLiteral("key123"));
  EXPECT_EQ(shownCitations(table), (std::vector<std::string>{"key123"}));
  table->applyFilterText(QString());
  closeProject();
}

} // namespace
