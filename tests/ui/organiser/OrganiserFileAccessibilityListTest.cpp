// The File Accessibility list with the sandbox switch forced on, over a private manager and grant
// list: its rows (name, link date, full path as tip and in the filter, numbering, the white icon
// of a selected row, the context menu), revoking one, the selection or all after a question with
// the failures in one alert, opening a granted file or a root file inside a granted folder, and
// granting with the count added reported once and already covered locations named.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <deque>
#include <thread>

#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalSharedFileSystem.h"
#include "core/filesystems/LocalSharedFileSystemCache.h"
#include "core/filesystems/LocalSharedLocationServices.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/StringBridge.h"
#include "tests/ui/organiser/OrganiserTestSupport.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/kit/tables/ZDOSXOutlineView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/organiser/ZDOSXSSBManagementView.h"
#include "ui/shared/ZDOSXSSBUtils.h"

namespace {

// The manager, the view and the helper functions all work on one grant list here, so a grant made
// through any of them is seen by the others. Questions and alerts are recorded by the fixture and
// panels by the stub in SetUp, so no test waits for a user.
class FileAccessibilityListTest : public ::testing::Test {
protected:
  void SetUp() override {
    QDir root(fixture.folder.path());
    // Creating "papers/sub" also creates "papers". "outside" is never granted, which makes its
    // file the one that opening must refuse.
    for (char const* folder : {"papers/sub", "letters", "third", "outside"}) ASSERT_TRUE(root.mkpath(QString::fromLatin1(folder)));
    for (char const* file : {"papers/main.tex", "papers/sub/inner.tex", "loose.tex", "outside/stray.tex"}) {
      QFile out(root.filePath(QString::fromLatin1(file)));
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write("x");
    }
    cache = std::make_shared<zd::LocalSharedFileSystemCache>();
    // The grant list is kept in a file in the test's own folder, so no grant carries over between
    // tests. A null result means success, here and in the other calls that return an error.
    ASSERT_EQ(cache->init(hxc::String(root.filePath("grants.json").toStdString())), nullptr);
    zd::FileSystemManager::Services services;
    services.sharedLocations = std::make_shared<zd::LocalSharedLocationServices>(cache);
    // The switch is set in three places, the manager's services, the context of the view and the
    // environment of the helper functions, and they have to agree.
    services.sandboxEnabled = [] { return true; };
    manager = std::make_shared<zd::FileSystemManager>();
    ASSERT_EQ(manager->init(services), nullptr);
    fixture.context.sharedLocationsCache = cache;
    fixture.context.sandboxed = true;
    ZDOSXSSBUtils::Environment environment;
    environment.sandboxed = [] { return true; };
    environment.manager = manager;
    environment.opener = fixture.documentOpener;
    // Stands in for the open panel: it records the request and takes the next answer, and an empty
    // queue counts as cancelling. It calls done before it returns, so answers must be queued
    // before the action, and results can be checked right after it.
    environment.openPanel = [this](ZDOSXSSBUtils::PanelRequest const& request, std::function<void(bool, QStringList)> done) {
      requests.push_back(request);
      QStringList chosen;
      if (!answers.empty()) {
        chosen = answers.front();
        answers.pop_front();
      }
      done(!chosen.isEmpty(), chosen);
    };
    ZDOSXSSBUtils::setEnvironment(environment);
  }
  // The environment is static and its panel function captures this fixture, so it has to be reset
  // before the fixture is gone.
  void TearDown() override { ZDOSXSSBUtils::setEnvironment({}); }

  [[nodiscard]] QString path(char const* relative) const { return QDir(fixture.folder.path()).filePath(QString::fromLatin1(relative)); }
  // Grants go through the registration function of the environment set in SetUp. A failed ASSERT
  // leaves only this function, not the test that called it.
  void grant(std::initializer_list<char const*> relatives) {
    std::vector<hxc::String> paths;
    for (char const* relative : relatives) paths.push_back(zdui::appkit::toHXString(path(relative)));
    auto const [error, flags] = ZDOSXSSBUtils::registerURLsIfNeccessary(paths);
    ASSERT_EQ(error, nullptr) << error->message.getStdString();
  }
  // The callback writes to the fixture, so a view must not outlive it. The tests hold the view in
  // a local variable, which goes first.
  std::unique_ptr<ZDOSXSSBManagementView> makeView() {
    auto view = std::make_unique<ZDOSXSSBManagementView>(hxc::Rect(0, 0, 420, 500), fixture.context);
    view->grantReported = [this](int64_t count) { reports.push_back(count); };
    return view;
  }
  // Gives null when the row has no view, no cells or a first cell of another type. The rows are
  // those shown now, so a cell has to be fetched again after the list changes.
  static ZDOSXSSBManagementCellView* cellView(ZDOSXSSBManagementView& view, size_t row) {
    auto* rowView = view.table()->underlyingOutlineView()->rowViewAtRow(row);
    return rowView != nullptr && !rowView->cellViews().empty() ? dynamic_cast<ZDOSXSSBManagementCellView*>(rowView->cellViews().front()) : nullptr;
  }
  // Items are found by their visible title. The function returns at the first match, so reaching
  // its end means that the title is missing, and the test fails instead of silently doing nothing.
  static void trigger(ZDOSXSSBManagementCellView* cell, QString const& title) {
    for (QAction* action : cell->menu()->actions()) {
      if (action->text() == title) {
        action->trigger();
        return;
      }
    }
    ADD_FAILURE() << "no menu item " << title.toStdString();
  }
  // Uses the keyboard path: the row has to be selected and the outline focused first, as Return
  // acts on the selection of the focused view.
  static void pressReturnOnRow(ZDOSXSSBManagementView& view, size_t row) {
    auto* outline = view.table()->underlyingOutlineView();
    outline->selectRowIndexes({row}, false);
    outline->setFocus();
    QTest::keyClick(outline, Qt::Key_Return);
  }

  zdorgtest::OrganiserFixture fixture;
  std::shared_ptr<zd::LocalSharedFileSystemCache> cache;
  std::shared_ptr<zd::FileSystemManager> manager;
  // One entry answers one panel, in the order of the queue.
  std::deque<QStringList> answers;
  std::vector<ZDOSXSSBUtils::PanelRequest> requests;
  // Holds one number for each linking attempt, including a 0 for one that was cancelled or added
  // nothing.
  std::vector<int64_t> reports;
};

TEST_F(FileAccessibilityListTest, RowsShowTheNameTheLinkDateAndFilterOnTheFullPath) {
  grant({"papers", "loose.tex"});
  auto view = makeView();
  EXPECT_TRUE(view->placeholderView()->isHidden());
  EXPECT_EQ(view->firstLabel()->text().left(31), QStringLiteral("You are running Zendri on a com"));
  // Both share the same folder, so "papers" is the shorter path. The row numbers used below rest
  // on this order, which is why a mismatch ends the test.
  ASSERT_EQ(view->listedPaths(), (QStringList{path("papers"), path("loose.tex")})) << "shorter paths first";
  for (size_t row = 0; row < 2; ++row) {
    auto* cell = cellView(*view, row);
    ASSERT_NE(cell, nullptr);
    // The expected date is read from the row's own URL, so the check does not depend on the clock.
    auto const url = cell->managementData()->url();
    EXPECT_EQ(cell->titleField()->text(), QFileInfo(view->listedPaths()[row]).fileName());
    EXPECT_EQ(cell->statField()->text(), QStringLiteral("Linked on ") + zdui::appkit::toQString(url.linkDateString()));
    EXPECT_EQ(cell->toolTip(), view->listedPaths()[row]) << "the full path only as the tip";
    EXPECT_EQ(cell->accessibleName(), QStringLiteral("Accessible Item %1").arg(row + 1));
    EXPECT_EQ(cell->titleField()->accessibleName(), QStringLiteral("Accessible Item %1 Title").arg(row + 1));
  }

  // The filter: the name or the full path, ignoring case.
  QString const folderName = QFileInfo(fixture.folder.path()).fileName();
  struct Case {
    QString filter;
    std::vector<bool> kept;
  };
  // The folder name occurs in both paths but in neither file name, so keeping both rows shows that
  // the full path is searched. ".TEX" keeps only the second row, although the folder in the first
  // contains such files: contents are not searched.
  for (auto const& c : std::vector<Case>{{QString(), {true, true}},
                                         {QStringLiteral("PAPERS"), {true, false}},
                                         {folderName.toUpper(), {true, true}},
                                         {QStringLiteral(".TEX"), {false, true}},
                                         {QStringLiteral("nothing-like-it"), {false, false}}}) {
    for (size_t row = 0; row < 2; ++row) {
      EXPECT_EQ(cellView(*view, row)->managementData()->survivesFilter(c.filter), c.kept[row]) << c.filter.toStdString() << " row " << row;
    }
  }
  // The same filter is now applied through the table and has to leave one row. It is cleared
  // afterwards because the checks below need the full list.
  view->table()->applyFilterText(QStringLiteral("PAPERS"));
  EXPECT_EQ(view->table()->underlyingOutlineView()->numberOfRows(), 1U);
  view->table()->applyFilterText(QString());

  auto* cell = cellView(*view, 0);
  cell->setBackgroundStyle(1);
  EXPECT_TRUE(cell->iconImageView()->whiteout()) << "a selected row draws its icon in white";
  cell->setBackgroundStyle(0);
  EXPECT_FALSE(cell->iconImageView()->whiteout());
  trigger(cell, QStringLiteral("Copy Full Path"));
  EXPECT_EQ(zdui::appkit::Pasteboard::string().value_or(QString()), path("papers"));
  EXPECT_TRUE(zdui::appkit::Pasteboard::filePaths().isEmpty()) << "plain text only";
  trigger(cell, QStringLiteral("Show in File Manager"));
  EXPECT_EQ(fixture.revealed, std::vector<std::string>{path("papers").toStdString()});
}

TEST_F(FileAccessibilityListTest, RevokingAsksFirstAndShowsEveryFailureInOneAlert) {
  grant({"papers", "letters", "third"});
  auto view = makeView();
  auto* outline = view->table()->underlyingOutlineView();
  ASSERT_EQ(view->listedPaths().size(), 3);

  view->revokeButton()->click();
  EXPECT_TRUE(fixture.questions.empty()) << "nothing selected: nothing asked";

  // From a row outside the selection: only that row.
  outline->selectRowIndexes({0}, false);
  QString const third = view->listedPaths()[2];
  // Row 0 is selected but the menu belongs to row 2, so the question speaks of one item and the
  // selected row survives.
  trigger(cellView(*view, 2), QStringLiteral("Revoke Access"));
  ASSERT_EQ(fixture.questions.size(), 1U);
  EXPECT_EQ(fixture.questions.back().title, "Revoke access to item?");
  // The list follows a revocation through queued events, so they have to run before it is read.
  zdorgtest::pumpEvents();
  EXPECT_FALSE(view->listedPaths().contains(third));
  ASSERT_EQ(view->listedPaths().size(), 2);

  // Cancelled: nothing goes.
  fixture.answer = 1;
  // Answer 1 stands for cancelling and 0 for agreeing, so it is set back before the next
  // revocation.
  view->clearAllSSBURLs();
  EXPECT_EQ(fixture.questions.back().title, "Revoke access to all item(s)?");
  EXPECT_EQ(view->listedPaths().size(), 2);
  fixture.answer = 0;

  // From a row inside the selection: the whole selection.
  outline->selectRowIndexes({0, 1}, false);
  // Row 1 is part of the selection, so its menu acts on both selected rows and the question
  // changes to match.
  trigger(cellView(*view, 1), QStringLiteral("Revoke Access"));
  EXPECT_EQ(fixture.questions.back().title, "Revoke access to selected item(s)?");
  zdorgtest::pumpEvents();
  EXPECT_TRUE(view->listedPaths().isEmpty());
  EXPECT_FALSE(view->placeholderView()->isHidden());
  EXPECT_TRUE(fixture.alerts.empty());

  // One of three revoked elsewhere before the list heard of it: the other two still go, and the
  // one failure is shown in one alert.
  grant({"papers", "letters", "third"});
  // The grants were added after the view was built. Refreshing directly fills the cached URLs
  // without waiting for events.
  view->refresh();
  auto const urls = view->cachedURLs();
  ASSERT_EQ(urls.size(), 3U);
  // This goes past the view, and no events run before the next call, so the view still counts
  // three grants and revoking the second one must fail.
  ASSERT_EQ(zd::LocalSharedFileSystem::unregisterSecurityScopedURL(urls[1], cache), nullptr);
  view->unlinkMultipleSSBURLs(urls, false);
  ASSERT_EQ(fixture.alerts.size(), 1U);
  EXPECT_EQ(fixture.alerts[0].title, "Failed to revoke access");
  EXPECT_NE(fixture.alerts[0].text.find(urls[1].path.getStdString()), std::string::npos);
  EXPECT_TRUE(zd::LocalSharedFileSystem::allRegisteredURLs(cache).empty());
  EXPECT_TRUE(QFileInfo(path("papers/main.tex")).exists()) << "revoking never touches the files";
}

TEST_F(FileAccessibilityListTest, OpeningAGrantedFileOrARootFileInsideAGrantedFolder) {
  grant({"papers", "loose.tex"});
  auto view = makeView();
  ASSERT_EQ(view->listedPaths(), (QStringList{path("papers"), path("loose.tex")}));

  // Row 1 is a file, so it opens without a panel: the first request recorded in this test comes
  // from the folder below.
  pressReturnOnRow(*view, 1);
  // The opener gets the item of the shared-location file system (its path without the root "/").
  EXPECT_EQ(fixture.documentOpener->opened, std::vector<std::string>{path("loose.tex").mid(1).toStdString()});
  EXPECT_EQ(fixture.closes, 1);

  // A folder: a panel of files in it; a file inside opens, one outside every grant is refused
  // with an alert.
  answers.push_back({path("papers/sub/inner.tex")});
  // Row 0 is a folder, which cannot be opened itself. The panel starts in it and offers files
  // only, and the file chosen lies one level deeper, so the grant covers subfolders too.
  pressReturnOnRow(*view, 0);
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].startFolder, path("papers"));
  EXPECT_EQ(requests[0].prompt, QStringLiteral("Open "));
  EXPECT_TRUE(requests[0].canSelectFiles);
  EXPECT_FALSE(requests[0].canSelectFolders);
  EXPECT_TRUE(requests[0].explanation.contains(QStringLiteral("folder 'papers'")));
  EXPECT_EQ(fixture.documentOpener->opened.back(), path("papers/sub/inner.tex").mid(1).toStdString());
  EXPECT_EQ(fixture.closes, 2);
  answers.push_back({path("outside/stray.tex")});
  // The panel can return a file beyond its start folder. The opened count stays at 2, so the
  // refusal comes before the opener is reached.
  pressReturnOnRow(*view, 0);
  EXPECT_EQ(fixture.documentOpener->opened.size(), 2U);
  ASSERT_EQ(fixture.alerts.size(), 1U);
  EXPECT_EQ(fixture.alerts[0].title, "Failed to open");

  // A granted file deleted since: nothing opens, and the user is told.
  ASSERT_TRUE(QFile::remove(path("loose.tex")));
  // The grant outlives the file, so row 1 is still listed. The alert count goes from 1 to 2.
  pressReturnOnRow(*view, 1);
  EXPECT_EQ(fixture.documentOpener->opened.size(), 2U);
  EXPECT_EQ(fixture.alerts.size(), 2U);
}

TEST_F(FileAccessibilityListTest, AGrantReportsTheLocationsAddedOnceAndNamesThoseAlreadyCovered) {
  grant({"papers"});
  auto view = makeView();
  answers.push_back({path("papers/main.tex")});
  view->utilityBar()->addButton()->click();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_TRUE(requests[0].canSelectFiles && requests[0].canSelectFolders && requests[0].allowsMultipleSelection);
  // The chosen file lies in "papers", which is already granted: nothing is added, the report is 0,
  // and the list keeps its one row.
  EXPECT_EQ(reports, std::vector<int64_t>{0});
  ASSERT_EQ(fixture.alerts.size(), 1U);
  EXPECT_EQ(fixture.alerts[0].title, "Re-linking attempted");
  EXPECT_EQ(view->listedPaths().size(), 1);

  // "letters" and "loose.tex" are new while "papers/sub" is covered by "papers". So 2 is reported,
  // the list grows from 1 to 3, and one more alert appears.
  answers.push_back({path("letters"), path("papers/sub"), path("loose.tex")});
  view->linkNewSSBItem();
  EXPECT_EQ(reports, (std::vector<int64_t>{0, 2}));
  EXPECT_EQ(fixture.alerts.size(), 2U) << "one alert for the one covered location";
  EXPECT_EQ(view->listedPaths().size(), 3);

  // The queue is empty, so the panel counts as cancelled. That is still reported, as 0.
  view->linkNewSSBItem(); // cancelled
  EXPECT_EQ(reports, (std::vector<int64_t>{0, 2, 0}));
}

TEST_F(FileAccessibilityListTest, ARegistrationToldOnAnotherThreadRefreshesTheListOnTheMainQueue) {
  auto view = makeView();
  EXPECT_FALSE(view->placeholderView()->isHidden());
  // Registers straight through the shared cache, without the view. A failed ASSERT in here ends
  // only the lambda, so the wait below would then fail as well.
  std::thread worker([this] {
    auto const [data, error] = zd::LocalSharedFileSystem::createBookmarkDataForURL(zd::sandbox::URL::fileURLWithPath(zdui::appkit::toHXString(path("letters"))));
    ASSERT_EQ(error, nullptr);
    EXPECT_EQ(zd::LocalSharedFileSystem::registerSecurityScopedURLData(data, cache).second, nullptr);
  });
  // After the join the registration is complete, but no events have run on this thread yet. The
  // list must therefore still be empty, and only the pumping below may fill it.
  worker.join();
  EXPECT_TRUE(view->listedPaths().isEmpty()) << "nothing is touched on the registering thread";
  ASSERT_TRUE(zdorgtest::pumpUntil([&] { return view->listedPaths() == QStringList{path("letters")}; }));
  EXPECT_TRUE(view->placeholderView()->isHidden());
}

} // namespace
