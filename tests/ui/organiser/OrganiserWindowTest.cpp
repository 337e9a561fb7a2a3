// The Organiser window and the one place that keeps it, the recent-documents tab over a real
// application state, and the quick-start tab.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "platform/appkit/Pasteboard.h"
#include "tests/ui/organiser/OrganiserTestSupport.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/kit/tables/ZDOSXOutlineView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/kit/tabs/ZDOSXTabView.h"
#include "ui/organiser/ZDOSXOrganiser.h"
#include "ui/organiser/ZDOSXOrganiserPanes.h"
#include "ui/organiser/ZDOSXOrganiserQuickStartPane.h"
#include "ui/organiser/ZDOSXRecentDocumentsView.h"
#include "ui/organiser/ZDOSXVanethProjectRows.h"
#include "ui/organiser/ZDOSXVanethProjectsView.h"
#include "ui/shared/ZDOSXPreferenceControls.h"
#include "web/Project.h"

namespace {

using zdorgtest::OrganiserFixture;
using zdorgtest::pumpEvents;
using zdorgtest::pumpUntil;

// Walks tabs() in its own order, so one comparison with an expected list checks which tabs exist,
// how they are named and where they stand; a tab that is added, missing or moved makes it fail.
QStringList organiserTabTitles(ZDOSXTabView* tabs) {
  QStringList titles;
  for (auto* tab : tabs->tabs()) titles.append(tab->title());
  return titles;
}

TEST(OrganiserManager, KeepsOneOrganiserAndDropsItOnEveryRoadOfClosing) {
  OrganiserFixture fixture;
  ZDOSXOrganiserManager manager(fixture.context);
  // The answer is fixed so that the outcome does not depend on what else is on screen. The last
  // part of the test swaps in true to see the other branch of showOrganiserIfNecessary.
  manager.otherWindowVisible = [] { return false; };
  manager.showOrganiser();
  ZDOSXOrganiser* first = manager.organiser();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->window()->isVisible());
  manager.showOrganiser();
  EXPECT_EQ(manager.organiser(), first) << "a second show makes no second Organiser";

  // The close button (the window closing), closeOrganiser, a project window's creation, and a
  // pane that starts opening a document: each drops the Organiser, and the next is fresh.
  std::vector<std::function<void(ZDOSXOrganiserManager&)>> const roads{
      [](ZDOSXOrganiserManager& m) { m.organiser()->window()->close(); },
      [](ZDOSXOrganiserManager& m) { m.closeOrganiser(); },
      [](ZDOSXOrganiserManager& m) { m.projectWindowCreated(); },
      [](ZDOSXOrganiserManager& m) { m.context().closeOrganiser(); },
  };
  for (size_t road = 0; road < roads.size(); ++road) {
    // At road 0 the Organiser shown above is still there and is used. Each later road finds none,
    // because the road before it dropped the Organiser, and so it also proves that the manager can
    // show a new one after that way of closing.
    if (!manager.organiser()) manager.showOrganiser();
    // Taken before the road runs: a QPointer turns null when its object is destroyed. A plain
    // pointer would dangle after the road and could not tell a released window from a leaked one.
    QPointer<ZDOSXOrganiserWindow> window(manager.organiser()->window());
    roads[road](manager);
    EXPECT_EQ(manager.organiser(), nullptr) << "road " << road;
    // The manager must forget the Organiser by the time the road returns, but the window may go
    // later. The first road, for one, starts inside the window's own close(), so its destruction
    // is waited for through the event loop.
    EXPECT_TRUE(pumpUntil([&] { return window.isNull(); })) << "road " << road << ": the window is released";
  }
  manager.closeOrganiser(); // nothing to close: nothing happens

  // A second launch forwarded with nothing to open shows the Organiser; with a file, opens it.
  manager.handleForwardedLaunch({});
  ASSERT_NE(manager.organiser(), nullptr);
  EXPECT_TRUE(manager.organiser()->window()->isVisible());
  manager.handleForwardedLaunch({QStringList{QStringLiteral("/tmp/forwarded.tex")}, {}});
  // The whole list is compared, so this also shows that the earlier launch with nothing to open
  // added no entry, and that the file was opened once and not twice.
  EXPECT_EQ(fixture.documentOpener->opened, std::vector<std::string>{"/tmp/forwarded.tex"});

  // With another window visible, showing it only when necessary does nothing.
  manager.closeOrganiser();
  // Swapped in after closeOrganiser, so the manager holds no Organiser when it is asked. With one
  // still open, the null check below could not tell "did nothing" from "kept the old one".
  manager.otherWindowVisible = [] { return true; };
  manager.showOrganiserIfNecessary();
  EXPECT_EQ(manager.organiser(), nullptr);
}

// The update is announced after the window is built and shown, so the button has to arrive through
// a rebuild of the panes inside the same window. The window pointer stays valid across that
// rebuild; pane pointers taken before it do not.
TEST(OrganiserManager, APendingUpdateRebuildsThePanesWithAnInstallButton) {
  OrganiserFixture fixture;
  ZDOSXOrganiserManager manager(fixture.context);
  manager.showOrganiser();
  auto* window = manager.organiser()->window();
  EXPECT_EQ(window->installUpdateButton(), nullptr);
  // A QPointer again, for the comparison after the rebuild. If the old pane is destroyed this
  // reads as null, whereas a plain pointer could by chance equal a new pane allocated at the same
  // address.
  QPointer<ZDOSXOrganiserLeftPane> oldLeft(window->leftPane());
  auto item = std::make_shared<ZDOSXPendingUpdateItem>();
  item->title = QStringLiteral("Zendri 2.1");
  manager.setPendingUpdateItem(item);
  ASSERT_NE(window->installUpdateButton(), nullptr);
  EXPECT_EQ(window->installUpdateButton()->text(), QStringLiteral("Install Zendri 2.1"));
  // Its whole title shows, in whatever font the button draws with.
  EXPECT_GE(window->installUpdateButton()->width(), window->installUpdateButton()->sizeHint().width());
  // Both bounds are needed: the one above grows with the title and the font, and this one is a
  // floor that holds when the title is short.
  EXPECT_GE(window->installUpdateButton()->width(), 200);
  EXPECT_NE(window->leftPane(), oldLeft.data()) << "the panes are new after a rebuild";
  int installs = 0;
  // A counter stands in for the installation. It is assigned after the button was made and the
  // click still reaches it, so the button must look up the window's handler when pressed and not
  // keep a copy from the rebuild.
  window->installUpdate = [&] { ++installs; };
  QTest::mouseClick(window->installUpdateButton(), Qt::LeftButton);
  EXPECT_EQ(installs, 1);

  // The account tab on request; the Documents tab first.
  auto* left = window->leftPane();
  // The pane is fetched again here because setPendingUpdateItem replaced the earlier one. The
  // expected index comes from the pane itself, so the check does not depend on the tab's position,
  // which is tested separately through the titles.
  EXPECT_EQ(left->tabView()->currentTabIndex(), left->quickStartPaneTabIndex());
  manager.showOrganiserAndNavigateToVanethAccountPane();
  EXPECT_EQ(left->tabView()->currentTabIndex(), left->accountPaneTabIndex());
  EXPECT_EQ(organiserTabTitles(left->tabView()), (QStringList{QStringLiteral("Documents"), QStringLiteral("Account")}));
  // Signed out and outside the sandbox: one tab on the right.
  EXPECT_EQ(organiserTabTitles(window->rightPane()->tabView()), QStringList{QStringLiteral("Recent Documents")});
}

TEST(OrganiserRightPane, TheFileAccessibilityTabOnlyInTheSandbox) {
  OrganiserFixture fixture;
  // Has to be set before the pane is built, as the tabs compared below are those the constructor
  // made.
  fixture.context.sandboxed = true;
  ZDOSXOrganiserRightPane pane(fixture.context);
  EXPECT_EQ(organiserTabTitles(pane.tabView()), (QStringList{QStringLiteral("Recent Documents"), QStringLiteral("File Accessibility")}));
  auto* recent = pane.recentDocumentsView();
  // Nothing in the context has changed, so the refresh has no tab to add or drop. Comparing
  // pointers shows that the view object itself is carried over; a new view with equal content
  // would fail.
  pane.refreshTabs();
  EXPECT_EQ(pane.recentDocumentsView(), recent) << "a refresh keeps the recent-documents view";
}

// GoogleTest builds a new object of this class for each TEST_F, so both tests start from an empty
// list. The views are locals of the test bodies and are given the fixture's context, so they are
// destroyed before the fixture they refer to.
class RecentDocumentsTest : public ::testing::Test {
protected:
  // Can be called before or after files are added, and the tests use both orders: the first adds
  // files to a view already shown and relies on it following the state, the second relies on the
  // view loading what is already there.
  std::unique_ptr<ZDOSXRecentDocumentsView> makeView() {
    auto view = std::make_unique<ZDOSXRecentDocumentsView>(hxc::Rect(0, 0, 400, 400), fixture.context);
    view->show();
    return view;
  }
  // Reads the view's row data and not the drawn cells, so it needs no row view to exist yet. The
  // titles are the ones shown, with a folder already worked in where two file names clash.
  static QStringList titles(ZDOSXRecentDocumentsView& view) {
    QStringList list;
    for (auto const& cell : view.cellDatas()) list.append(cell->title());
    return list;
  }
  OrganiserFixture fixture;
};

TEST_F(RecentDocumentsTest, ListsTheStateMostRecentFirstAndFollowsItsChanges) {
  auto view = makeView();
  EXPECT_FALSE(view->placeholderView()->isHidden());
  EXPECT_TRUE(view->table()->isHidden());
  // An ASSERT, because the next line indexes into the messages and must not run on an empty list.
  ASSERT_EQ(view->placeholderView()->messages().size(), 2u);
  EXPECT_EQ(view->placeholderView()->messages()[0]->title(), QStringLiteral("No Recently Opened Documents"));

  // Two files named main.tex are told apart by their folders; a deleted file stays listed.
  fixture.addRecentFile(QStringLiteral("thesis/main.tex"));
  // The list runs from the newest entry to the oldest, so the order of adding is reversed on
  // screen: notes.md gets position 0, letter/main.tex position 1 and thesis/main.tex position 2.
  // The indexes used in the rest of the test follow from this.
  fixture.addRecentFile(QStringLiteral("letter/main.tex"));
  auto gone = fixture.addRecentFile(QStringLiteral("notes.md"));
  // Deletes the file but leaves its entry in the state, which is what makes row 0 show "---" as
  // its time below.
  QFile::remove(QString::fromStdString(gone->path.getStdString()));
  // Rows and modification times do not arrive together: a row first shows "..." and gets its time
  // later. Waiting for the count alone could therefore compare a time that is not known yet, so
  // the last row's line is waited for as well.
  ASSERT_TRUE(pumpUntil([&] { return view->cellDatas().size() == 3 && view->modificationTimesGeneration() > 0; }));
  ASSERT_TRUE(pumpUntil([&] { return view->cellDatas()[2]->modificationLine() != QStringLiteral("..."); }));
  EXPECT_FALSE(view->table()->isHidden());
  EXPECT_TRUE(view->placeholderView()->isHidden());
  QStringList const shown = titles(*view);
  EXPECT_EQ(shown[0], QStringLiteral("notes.md"));
  // The two checks that follow look for the folder name inside the title and not for an exact
  // text, so the way the folder is worded may change as long as it tells the two files apart.
  EXPECT_NE(shown[1], shown[2]);
  EXPECT_TRUE(shown[1].contains(QStringLiteral("letter"))) << shown[1].toStdString();
  EXPECT_TRUE(shown[2].contains(QStringLiteral("thesis"))) << shown[2].toStdString();
  // The list is copied, so cells[1] still means letter/main.tex when its path is compared with the
  // clipboard further down.
  auto const cells = view->cellDatas();
  EXPECT_EQ(cells[0]->modificationLine(), QStringLiteral("---")) << "a deleted file";
  EXPECT_NE(cells[1]->modificationLine(), QStringLiteral("---"));
  EXPECT_EQ(cells[1]->detail(), QStringLiteral("Last Modified ") + cells[1]->modificationLine());

  // The filter keeps rows whose title or full path holds the text, in any case.
  struct FilterCase {
    QString text;
    size_t rows;
  };
  // With the three files above, "THESIS" finds one row through its folder in spite of the case,
  // "main" finds both main.tex files, and the empty text brings back all three. The full path
  // includes the scratch folder, so a new case must not use a text that could occur in that
  // folder's own path.
  for (auto const& [text, rows] : std::vector<FilterCase>{{QStringLiteral("THESIS"), 1}, {QStringLiteral("main"), 2},
                                                          {QStringLiteral(".md"), 1}, {QStringLiteral("nothing"), 0}, {QString(), 3}}) {
    view->table()->applyFilterText(text);
    EXPECT_EQ(view->table()->shownChildren(nullptr).size(), rows) << text.toStdString();
  }

  // Remove one row: the others keep their order; clear: the placeholder comes back.
  view->table()->reloadData();
  // The last filter was the empty text, so all three rows are shown again. The events are run so
  // that the row views exist before row 1, letter/main.tex, is asked for.
  pumpEvents();
  auto* rowView = view->table()->underlyingOutlineView()->rowViewAtRow(1);
  ASSERT_NE(rowView, nullptr);
  ASSERT_FALSE(rowView->cellViews().empty());
  // Cell views come back under a general type. The cast gives null for any other kind of cell, and
  // the ASSERT below stops the test before such a pointer is used.
  auto* cellView = dynamic_cast<ZDOSXRecentDocumentsCellView*>(rowView->cellViews()[0]);
  ASSERT_NE(cellView, nullptr);
  // The title in the large font (it had the table's row font), the detail line named for
  // accessibility after its row.
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  EXPECT_EQ(cellView->titleField()->font()->platformFont(), appearance.largeFont()->platformFont());
  ASSERT_NE(cellView->detailField(), nullptr);
  EXPECT_EQ(cellView->detailField()->font()->platformFont(), appearance.tableRowSecondaryFont()->platformFont());
  // Accessible names count from 1 while rows count from 0, so the view at row 1 is "Recent Item
  // 2". The detail line builds its name on the row's name.
  EXPECT_EQ(cellView->accessibleName(), QStringLiteral("Recent Item 2"));
  EXPECT_EQ(cellView->detailField()->accessibleName(), QStringLiteral("Recent Item 2 Detail"));
  QStringList actions;
  // Separators are left out, so regrouping the menu does not matter, but an entry that is renamed,
  // moved or added changes the list and fails the comparison.
  for (auto* action : cellView->menu()->actions())
    if (!action->isSeparator()) actions.append(action->text());
  EXPECT_EQ(actions, (QStringList{QStringLiteral("Show in File Manager"), QStringLiteral("Copy Full Path"), QStringLiteral("Remove from list"),
                                  QStringLiteral("Clear list")}));
  cellView->copyFullPathSelected();
  // string() may hold no value when the clipboard has no text; value_or turns that into an empty
  // string, which fails the comparison instead of throwing.
  EXPECT_EQ(zdui::appkit::Pasteboard::string().value_or(QString()), cells[1]->fullPath());
  EXPECT_TRUE(cells[1]->fullPath().endsWith(QStringLiteral("letter/main.tex")));
  cellView->revealInFinderSelected();
  EXPECT_EQ(fixture.revealed.size(), 1u);
  // The last use of cellView. The removal changes the list and may rebuild its rows, so the checks
  // after this read the view's data afresh and leave the old cell alone.
  cellView->removeItemFromListSelected();
  ASSERT_TRUE(pumpUntil([&] { return view->cellDatas().size() == 2; }));
  EXPECT_EQ(titles(*view)[0], QStringLiteral("notes.md"));
  // With letter/main.tex gone the name is no longer shared, so the title may or may not still
  // carry a folder. Checking only the ending accepts both forms.
  EXPECT_TRUE(titles(*view)[1].endsWith(QStringLiteral("main.tex")));
  // index() counts from 1: the thesis row was third and is now second, at position 1 of the list.
  EXPECT_EQ(view->cellDatas()[1]->index(), 2u) << "positions close up";
  // Cleared through the application state and not through the view, so the view has to notice a
  // change it did not start.
  fixture.appState->clearRecentItemsList();
  ASSERT_TRUE(pumpUntil([&] { return view->cellDatas().empty(); }));
  EXPECT_FALSE(view->placeholderView()->isHidden());
  EXPECT_TRUE(view->table()->isHidden());
}

TEST_F(RecentDocumentsTest, ReturnOpensTheSelectedItemAndClosesTheOrganiser) {
  fixture.addRecentFile(QStringLiteral("a.tex"));
  // Added last, so b.tex is the most recent file and stands at row 0, the row selected below. Its
  // item is kept to compare the opened path.
  auto item = fixture.addRecentFile(QStringLiteral("b.tex"));
  auto view = makeView();
  auto* outline = view->table()->underlyingOutlineView();
  outline->selectRowIndexes({0}, false);
  EXPECT_EQ(fixture.closes, 0) << "a selection alone opens nothing";
  outline->setFocus();
  // Return acts on the selected row. The checks that follow expect one opened path, that of b.tex
  // and not a.tex, and one closing.
  QTest::keyClick(outline, Qt::Key_Return);
  EXPECT_EQ(fixture.documentOpener->opened, std::vector<std::string>{item->path.getStdString()});
  EXPECT_EQ(fixture.closes, 1);
}

TEST(OrganiserQuickStart, TemplatesAndTheLocalCreate) {
  OrganiserFixture fixture;
  // Stored before the pane is built, because the pane picks its starting template as it is
  // constructed. In the fixture's library "Article" is at index 1 and "Notes" at index 2.
  fixture.settings->setCurrentDocumentTemplateName(hxc::String("Article"));
  {
    // This pane and the next each live in a block of their own, so the pane is gone before the
    // remembered name or the library changes and the following one reads the new values at
    // construction.
    ZDOSXOrganiserQuickStartPane pane(fixture.context);
    EXPECT_EQ(pane.templatePopupButton()->selectedIndex(), 1) << "the remembered template is selected";
    EXPECT_FALSE(pane.createVanethProjectButtonShown()) << "signed out";
    // The choice is written to the settings at once; the next line reads it while the pane is
    // still open, with no confirming step in between.
    pane.templatePopupButton()->chooseIndex(2);
    EXPECT_EQ(fixture.settings->currentDocumentTemplateName().getStdString(), "Notes");
    // Acts on the press; closes the Organiser even when the creation fails.
    fixture.documentOpener->failCreate = true;
    // A press with no release: a button that waited for the full click would do nothing here. The
    // opener is set to fail but still records the attempt, so "Notes" is listed and the Organiser
    // is closed once all the same.
    QTest::mousePress(pane.createLocalButton(), Qt::LeftButton);
    EXPECT_EQ(fixture.documentOpener->created, std::vector<std::string>{"Notes"});
    EXPECT_EQ(fixture.closes, 1);
    QTest::mousePress(pane.openButton(), Qt::LeftButton);
    EXPECT_EQ(fixture.documentOpener->panels, 1);
  }
  fixture.settings->setCurrentDocumentTemplateName(hxc::String("No such template"));
  {
    ZDOSXOrganiserQuickStartPane pane(fixture.context);
    EXPECT_EQ(pane.templatePopupButton()->selectedIndex(), 0) << "no match: the first template";
  }
  // An empty library: nothing to choose and nothing to create locally.
  fixture.context.templates.clear();
  // The remembered name still matches nothing, and now there is no first template to fall back on
  // either. currentTemplate() is therefore null, and code that uses it has to allow for that.
  ZDOSXOrganiserQuickStartPane empty(fixture.context);
  EXPECT_EQ(empty.currentTemplate(), nullptr);
  EXPECT_FALSE(empty.createLocalButton()->buttonEnabled());
  EXPECT_FALSE(empty.templatePopupButton()->comboBox()->isEnabled());
  // "Notes" is still recorded from the first pane; without this the final check for an empty list
  // would fail for the wrong reason.
  fixture.documentOpener->created.clear();
  QTest::mousePress(empty.createLocalButton(), Qt::LeftButton);
  // Called directly as well as through the button. A disabled button can swallow the press, so
  // this is what shows that the method itself stops when there is no template.
  empty.createLocalFile();
  EXPECT_TRUE(fixture.documentOpener->created.empty());
}

} // namespace

namespace {

// Fills in just the fields that sorting and titles need. The rest keep the defaults of Project,
// and the row test below relies on them: a project made here has the closed lock, an empty
// description and no files or collaborators.
std::shared_ptr<zdw::Project> organiserTestProject(char const* pubId, char const* title, int64_t created) {
  auto project = std::make_shared<zdw::Project>();
  project->pub_id = hxc::String(pubId);
  project->title = hxc::String(title);
  project->date_created = created;
  return project;
}

// Compares by id because the titles and dates here are equal on purpose; the ids are what reveals
// whether two tied projects changed places.
std::vector<std::string> organiserPubIdsOf(std::vector<std::shared_ptr<zdw::Project>> const& projects) {
  std::vector<std::string> ids;
  for (auto const& project : projects) ids.push_back(project->pub_id.getStdString());
  return ids;
}

TEST(OrganiserCloudProjects, SortingIsStableOnTiesAndABurstOfChangesMakesOneRefresh) {
  std::vector<std::shared_ptr<zdw::Project>> projects{organiserTestProject("p1", "Same", 5), organiserTestProject("p2", "Same", 5),
                                                      organiserTestProject("p3", "Alpha", 1), organiserTestProject("p4", "Same", 3)};
  struct SortCase {
    // Read off the expected orders: 0 is newest first, 1 oldest first, 2 by title from A to Z and
    // 3 by title from Z to A.
    int32_t criterion;
    std::vector<std::string> ids;
  };
  // Each sort starts from the order the previous one left: equal keys never swap.
  for (auto const& [criterion, ids] : std::vector<SortCase>{{0, {"p1", "p2", "p4", "p3"}},
                                                            {2, {"p3", "p1", "p2", "p4"}},
                                                            {3, {"p1", "p2", "p4", "p3"}},
                                                            {1, {"p3", "p4", "p1", "p2"}}}) {
    // Sorts the vector it is given in place and also returns the rows, which is why the projects
    // themselves are checked next. Sorting by 2 starts from p1, p2, p4, p3: "Alpha" moves to the
    // front and the three called "Same" stay p1, p2, p4.
    auto const rows = ZDOSXVanethProjectsView::sortedRowsForProjects(projects, criterion);
    EXPECT_EQ(organiserPubIdsOf(projects), ids) << criterion;
    ASSERT_EQ(rows.size(), projects.size());
  }

  OrganiserFixture fixture;
  ZDOSXVanethProjectsView view(hxc::Rect(0, 0, 300, 300), fixture.context);
  EXPECT_FALSE(view.placeholderView()->isHidden()) << "signed out: no projects, the placeholder";
  // The sort tile is as wide as the chosen order's title and 51 points more.
  auto* bar = view.utilityBar();
  auto const& small = zd::ui::AppAppearance::defaultAppearance().smallFont();
  for (int32_t criterion : {0, 2, 3, 1}) {
    bar->setProjectSortCriterion(criterion);
    // The expected width is measured with the same small font the title is drawn in, so the check
    // holds whatever fonts the machine has.
    EXPECT_DOUBLE_EQ(bar->projectSortButtonTile()->size().width,
                     small->widthOfText(ZDOSXVanethProjectsUtilityBar::sortTitles()[criterion]) + 51) << criterion;
  }
  // Each order shows its picture in the pop-up.
  for (int index = 0; index < bar->sortButton()->count(); ++index) {
    EXPECT_FALSE(bar->sortButton()->itemIcon(index).isNull()) << bar->sortButton()->itemText(index).toStdString();
  }
  // No event is handled inside this loop, so all fifty requests are pending together when
  // pumpEvents runs. They must merge into one refresh; a refresh for each call would be counted as
  // 50.
  for (int i = 0; i < 50; ++i) view.scheduleRefresh();
  pumpEvents();
  EXPECT_EQ(view.scheduledRefreshesRun(), 1u);
}

} // namespace

namespace {

// One row of the cloud-projects table: the lock, the filter over title, slug and description, the
// statistics line, the buttons and their handlers.
TEST(OrganiserCloudProjectRows, LockFilterStatisticsAndButtons) {
  // This project gets a public flag and a description; the other one keeps the defaults, so each
  // filter and lock check below has a row that should match and one that should not.
  auto open = organiserTestProject("p10", "Thesis", 1700000000);
  open->is_public = true;
  open->description = hxc::String("Chapters and appendices");
  auto closed = organiserTestProject("p11", "Letters", 1700000000);
  ZDOSXVanethProjectsCellData openCell(open);
  ZDOSXVanethProjectsCellData closedCell(closed);
  EXPECT_EQ(openCell.icon(), ZDOSXVanethProjectsCellData::lockImage(true));
  EXPECT_EQ(closedCell.icon(), ZDOSXVanethProjectsCellData::lockImage(false));
  // Without this, a lockImage that returned one picture for both states would pass the two checks
  // above.
  EXPECT_NE(openCell.icon(), closedCell.icon());
  EXPECT_EQ(openCell.slug(), QStringLiteral("/projects/p10"));

  struct FilterCase {
    QString text;
    bool open;
    bool closed;
  };
  // "PROJ" and "/" match both rows through slugs such as "/projects/p10", in any case.
  // "appendices" matches through the description, "lett" through the title Letters and "p11"
  // through the slug, so each searched field decides at least one case.
  for (auto const& [text, keepsOpen, keepsClosed] : std::vector<FilterCase>{{QStringLiteral("PROJ"), true, true},
                                                                            {QStringLiteral("/"), true, true},
                                                                            {QStringLiteral("appendices"), true, false},
                                                                            {QStringLiteral("lett"), false, true},
                                                                            {QStringLiteral("p11"), false, true},
                                                                            {QStringLiteral("nowhere"), false, false}}) {
    EXPECT_EQ(openCell.survivesFilter(text), keepsOpen) << text.toStdString();
    EXPECT_EQ(closedCell.survivesFilter(text), keepsClosed) << text.toStdString() << " (an empty description matches nothing)";
  }

  using Stats = ZDOSXOrganiserVanethProjectStatsView;
  EXPECT_EQ(Stats::filesText(1), QStringLiteral("1 File"));
  // Zero is worded differently in the two texts: files take a plural, "0 Files", while
  // collaborators say "No Collaborators".
  EXPECT_EQ(Stats::filesText(0), QStringLiteral("0 Files"));
  EXPECT_EQ(Stats::collaboratorsText(0), QStringLiteral("No Collaborators"));
  EXPECT_EQ(Stats::collaboratorsText(1), QStringLiteral("1 Collaborator"));
  EXPECT_EQ(Stats::collaboratorsText(3), QStringLiteral("3 Collaborators"));
  // Checks the first word alone, since the date after it can depend on the machine's time zone and
  // language.
  EXPECT_TRUE(Stats::creationText(1700000000).startsWith(QStringLiteral("Created ")));

  ZDOSXVanethProjectsCellView view(hxc::Rect(0, 0, 400, 90));
  // setObjectValue reports whether the view accepted the value. Project row data is taken; the
  // plain table cell data at the end of the test is refused with false.
  ASSERT_TRUE(view.setObjectValue(std::make_shared<ZDOSXVanethProjectsCellData>(open)));
  EXPECT_EQ(view.titleField()->text(), QStringLiteral("Thesis"));
  EXPECT_EQ(view.descriptionField()->text(), QStringLiteral("Chapters and appendices"));
  EXPECT_EQ(view.accessibleName(), QStringLiteral("Vaneth Project Thesis"));
  EXPECT_EQ(view.secondaryLabels().size(), 4U);
  EXPECT_EQ(view.statsView()->labels()[0]->text(), QStringLiteral("0 Files"));
  EXPECT_EQ(view.statsView()->labels()[1]->text(), QStringLiteral("No Collaborators"));
  EXPECT_TRUE(view.description().endsWith(QStringLiteral("} Thesis")));
  // Unset handlers: the buttons do nothing; set, they get the row's project.
  view.openButton()->click();
  // Calling an empty std::function throws, so these clicks pass only if the view tests each
  // handler before calling it.
  view.deleteButton()->click();
  std::vector<std::string> calls;
  // The handler receives the project as a shared pointer, so it may keep the project after the row
  // has gone.
  view.openProjectButtonHandler = [&](std::shared_ptr<zdw::Project> project) { calls.push_back("open " + project->pub_id.getStdString()); };
  view.deleteProjectButtonHandler = [&](std::shared_ptr<zdw::Project> project) { calls.push_back("delete " + project->pub_id.getStdString()); };
  view.openURLHandler = [&](QString const& url) { calls.push_back("page " + url.toStdString()); };
  view.openButton()->click();
  view.deleteButton()->click();
  // The tests' deployment sets no web site: a project has no page, and the button to it hides.
  EXPECT_TRUE(openCell.url().isEmpty());
  EXPECT_FALSE(view.webPageButton()->isVisibleTo(&view));
  // Clicked although it is hidden: the URL is empty, so openURLHandler must not run. If it did,
  // calls would hold a third entry beginning with "page" and the count below would be 3.
  view.webPageButton()->click();
  ASSERT_EQ(calls.size(), 2U);
  EXPECT_EQ(calls[0], "open p10");
  EXPECT_EQ(calls[1], "delete p10");
  // A row view shows project rows only.
  EXPECT_FALSE(view.setObjectValue(std::make_shared<ZDOSXTableCellData>(QStringLiteral("Other"), QImage())));
}

// Rows with equal keys keep the order they were shown in, whatever order the cache lists them in.
TEST(OrganiserCloudProjects, TiedRowsKeepTheirShownOrderWhenTheCacheReordersThem) {
  std::vector<std::shared_ptr<zdw::Project>> shown{organiserTestProject("b", "Same", 5), organiserTestProject("a", "Same", 5),
                                                   organiserTestProject("c", "Other", 1)};
  std::vector<std::shared_ptr<zdw::Project>> fresh{organiserTestProject("new", "Same", 5), organiserTestProject("a", "Same", 5),
                                                   organiserTestProject("c", "Other", 1), organiserTestProject("b", "Same", 5)};
  // Projects that were already shown come first in their shown order, b, a, c, and one that was
  // not shown goes to the end. The order of the fresh list, new, a, c, b, is ignored for those
  // already known.
  auto ordered = ZDOSXVanethProjectsView::inShownOrder(shown, fresh);
  EXPECT_EQ(organiserPubIdsOf(ordered), (std::vector<std::string>{"b", "a", "c", "new"}));
  (void)ZDOSXVanethProjectsView::sortedRowsForProjects(ordered, 0);
  // The sort starts from b, a, c, new. Three of these share the date 5 and keep that order among
  // themselves, and c with date 1 goes last.
  EXPECT_EQ(organiserPubIdsOf(ordered), (std::vector<std::string>{"b", "a", "new", "c"})) << "newest first; the tie keeps b before a";
  (void)ZDOSXVanethProjectsView::sortedRowsForProjects(ordered, 2);
  // By title "Other" comes before "Same", so c moves to the front while b, a, new again stay as
  // they were.
  EXPECT_EQ(organiserPubIdsOf(ordered), (std::vector<std::string>{"c", "b", "a", "new"}));
}

} // namespace
