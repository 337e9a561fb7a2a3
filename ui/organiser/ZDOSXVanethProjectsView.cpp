/*
 * Fills a table of cloud projects and carries out what the user does in it. Changes reported by
 * the project cache are posted to the main queue and merged by scheduleRefresh into one
 * refreshList, which fetches the projects, restores the order last shown, sorts by the utility
 * bar's criterion and builds new rows. _cachedProjects is the state these steps share; a change of
 * sort order works on it alone, without asking the manager again. Each reload replaces the row
 * objects, so callers note the selection before it and set it again after it.
 */
#include "ui/organiser/ZDOSXVanethProjectsView.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <map>

#include "common/core/Streams.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/fields/ZDOSXFilterField.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/kit/utilities/ZDDateFormatter.h"
#include "ui/organiser/ZDOSXVanethUtils.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/shared/ZDOSXPreferenceControls.h"
#include "ui/shared/ZDOSXPreferencesSet.h"
#include "web/AccountManager.h"
#include "web/Project.h"
#include "web/ProjectCache.h"
#include "web/ProjectManager.h"
#include "web/Records.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

namespace {

// Looked up anew by each caller and not stored, so that it belongs to the account signed in at
// that moment. Null with no account manager or nobody signed in; callers must handle that.
std::shared_ptr<zdw::ProjectManager> zdOrgProjectManager(ZDOSXOrganiserContext const& context) {
  auto const manager = context.accountManager;
  return manager && manager->signedIn() ? manager->projectManagerSnapshot() : nullptr;
}

// Observes the project cache's changes of the signed-in account; the block runs on the main queue.
std::shared_ptr<hxc::Deferred> zdOrgObserveProjectCache(ZDOSXOrganiserContext const& context, QObject* guard, std::function<void()> block) {
  // The account is looked up once, here: the returned token belongs to the cache of this moment.
  // It is null when there is no signed-in account, cache or observable.
  auto const projects = zdOrgProjectManager(context);
  auto const cache = projects ? projects->projectCache() : nullptr;
  if (!cache || !cache->observable) return nullptr;
  // Tested inside the posted block, not in the observer, because the guard may be destroyed
  // between the notification and the block's run.
  QPointer<QObject> weak(guard);
  return cache->observable->addObserverBlock([weak, block](std::shared_ptr<hxc::BaseError<>> error, std::shared_ptr<zdw::Mutation>) {
    // An error is only logged; the block is still posted, so the list is read again after a failed
    // sync too.
    if (error) hxc::cerr << "Failed to sync Vaneth projects: " << error->message << std::endl;
    QMetaObject::invokeMethod(
        qApp,
        [weak, block] {
          if (weak) block();
        },
        Qt::QueuedConnection);
  });
}

} // namespace

// ---- Utility bar -------------------------------------------------------------------------------

QStringList ZDOSXVanethProjectsUtilityBar::sortTitles() {
  // The position of a title is its criterion: projectSortCriterion returns the combo box index and
  // sortedRowsForProjects casts it to ESortCriterion. Moving a title here changes what it sorts
  // by.
  return {QStringLiteral("Newest First"), QStringLiteral("Oldest First"), QStringLiteral("By Ascending Title"), QStringLiteral("By Descending Title")};
}

ZDOSXVanethProjectsUtilityBar::ZDOSXVanethProjectsUtilityBar(QImage const& filterIcon, int32_t sortCriterion)
    : ZDOSXUtilityBar(hxc::Rect(0, 0, 100, standardHeight()), true) {
  _createButton = new QPushButton();
  _createButton->setFlat(true);
  _createButton->setIcon(QApplication::style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  _createButton->setToolTip(QStringLiteral("Create a new project..."));
  _createButton->setAccessibleName(QStringLiteral("Create Project"));
  QObject::connect(_createButton, &QPushButton::clicked, [this] {
    if (createProjectButtonHandler) createProjectButtonHandler();
  });
  _filterField = standardFilterFieldWithIcon(filterIcon);
  _sortBox = new QComboBox();
  _sortBox->addItems(sortTitles());
  // Each order with its picture, in the order of the titles.
  if (auto* artwork = zd::ArtworkManager::globalManager()) {
    // One picture for each title: the loop below runs to the combo box's count and uses it to
    // index this array, so a title added to sortTitles needs an entry here.
    std::shared_ptr<zd::Image> const pictures[] = {artwork->vanethProjectSortByDateDescending(), artwork->vanethProjectSortByDateAscending(),
                                                   artwork->vanethProjectSortByTitleAscending(), artwork->vanethProjectSortByTitleDescending()};
    for (int index = 0; index < _sortBox->count(); ++index) {
      QImage const picture = zdPrefsArtworkIcon(pictures[index]);
      if (!picture.isNull()) _sortBox->setItemIcon(index, QIcon(QPixmap::fromImage(picture)));
    }
  }
  _sortBox->setToolTip(QStringLiteral("Select the method of sorting the project list..."));
  _sortBox->setAccessibleName(QStringLiteral("Sort"));
  _sortBox->setFont(zd::ui::AppAppearance::defaultAppearance().smallFont()->platformFont());
  // The sort tile is not known yet, so the width update inside this call returns at once; the one
  // at the end of the constructor sets the width.
  setProjectSortCriterion(sortCriterion);
  // Qt sends activated for a choice by the user, not for setCurrentIndex, so
  // setProjectSortCriterion does not call the handler.
  QObject::connect(_sortBox, &QComboBox::activated, [this](int) {
    if (projectSortSelectionHandler) projectSortSelectionHandler(projectSortCriterion());
    updateProjectSortButtonWidth();
  });
  (void)addLeftItem(new ZDOSXPreferenceWidgetHost(hxc::Rect(0, 0, 22, 22), _createButton), standardIconWidth(), ZDEdgeInsets{4, 0, 3, 0}, false);
  (void)addLeftItem(_filterField, minimumFilterFieldWidth(), ZDEdgeInsets{4, 3, 3, 0}, true);
  auto* sortHost = new ZDOSXPreferenceWidgetHost(hxc::Rect(0, 0, 50, 5), _sortBox);
  (void)addRightItem(sortHost, 50, ZDEdgeInsets{4, 0, 3, 4}, false);
  // The tile is found by its payload, the host just added; updateProjectSortButtonWidth resizes it
  // later.
  for (auto const& tile : controlsTessellation()->tailTiles()) {
    if (tile->payload() == sortHost) _projectSortButtonTile = tile;
  }
  updateProjectSortButtonWidth();
}

// A title 80 points wide gives a tile of 80 + 51 = 131; the height stays. Nothing happens before
// the tile is known or while no order is chosen (index -1).
void ZDOSXVanethProjectsUtilityBar::updateProjectSortButtonWidth() {
  if (!_projectSortButtonTile) return;
  int const index = _sortBox->currentIndex();
  if (index < 0) return;
  double const width = zd::ui::AppAppearance::defaultAppearance().smallFont()->widthOfText(_sortBox->itemText(index)) + 20 + 12 + 15 + 4;
  _projectSortButtonTile->setSize(hxc::Size(width, _projectSortButtonTile->size().height));
  controlsTessellation()->retile();
}

// No choice, index -1, counts as 0, the first title, so the cast to ESortCriterion does not get a
// negative number.
int32_t ZDOSXVanethProjectsUtilityBar::projectSortCriterion() const { return std::max(0, _sortBox->currentIndex()); }

// A criterion outside the titles, such as -1 or 4, leaves the choice as it is. The rows are not
// re-sorted here.
void ZDOSXVanethProjectsUtilityBar::setProjectSortCriterion(int32_t criterion) {
  if (criterion >= 0 && criterion < _sortBox->count()) _sortBox->setCurrentIndex(criterion);
  updateProjectSortButtonWidth();
}

// ---- The view ----------------------------------------------------------------------------------

ZDOSXVanethProjectsView::ZDOSXVanethProjectsView(hxc::Rect const& frame, ZDOSXOrganiserContext context)
    : ZDOSXTessellation(frame, 2), _context(std::move(context)) {
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  _quotaView = new ZDOSXVanethQuotaView(hxc::Rect(0, 0, 10, 10), _context);
  _quotaView->setBorderComponents(hxc::EBorderComponents(4));
  _quotaView->setBorderColour(appearance.borderColour());
  _quotaView->setBorderWidth(1);
  // Must come before the tiles: containerTile takes the _tableContainer that createTable sets.
  createTable();
  auto containerTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 100), ZDEdgeInsets{}, _tableContainer);
  setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(0, ZDOSXVanethQuotaView::requiredHeight), ZDEdgeInsets{}, _quotaView), containerTile});
  designateTileAsMainTile(containerTile, hxc::Size(0, 100));
}

// A refresh already posted may still run after this, but finds its QPointer empty and does
// nothing.
ZDOSXVanethProjectsView::~ZDOSXVanethProjectsView() { _projectListObserverToken.reset(); }

// Puts placeholder and table into one container with the same bounds; reloadProjectRows hides one
// of the two. The order at the end matters: the root row must exist before rows are hung under it,
// and the cache is observed before the first refreshList, so that a change arriving during the
// fill leads to another refresh. A second call returns at once.
void ZDOSXVanethProjectsView::createTable() {
  if (_tableContainer != nullptr) return;
  _tableContainer = new ZDOSXView(bounds());
  _tableContainer->setAutoresizesSubviews(true);
  _placeholderView = new ZDOSXPlaceholderView(_tableContainer->bounds());
  _placeholderView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  auto const appearance = zd::PlaceholderMessageAppearance::defaultAppearance();
  auto small = appearance;
  small.scale = 0;
  _createFirstProjectButton = new QPushButton(QStringLiteral("Create your first project..."));
  // The closures below are kept by other objects and run later, so those that capture this pointer
  // test it before use.
  QPointer<ZDOSXVanethProjectsView> weakSelf(this);
  QObject::connect(_createFirstProjectButton, &QPushButton::clicked, [weakSelf] {
    if (weakSelf) weakSelf->attemptToCreateNewProject();
  });
  auto* buttonHost = new ZDOSXPreferenceWidgetHost(hxc::Rect(0, 0, 180, 24), _createFirstProjectButton);
  auto buttonAppearance = small;
  buttonAppearance.auxiliaryViewSize = hxc::Size(180, 24);
  _placeholderView->setMessages(
      {ZDPlaceholderMessage::withTitle(QStringLiteral("No Vaneth Projects"), appearance),
       ZDPlaceholderMessage::withTitle(QStringLiteral("Creating a new Vaneth project and share it across all your devices & with your collaborators."), small),
       ZDPlaceholderMessage::withTitleAndCustomAuxView(QString(), buttonHost, buttonAppearance)});
  _tableContainer->addSubview(_placeholderView);

  QImage filterIcon;
  if (auto* artwork = zd::ArtworkManager::globalManager()) filterIcon = zdPrefsArtworkIcon(artwork->tableFilter());
  _utilityBar = new ZDOSXVanethProjectsUtilityBar(filterIcon, 0);
  _table = new ZDOSXTableView(_tableContainer->bounds(), nullptr, _utilityBar);
  _table->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  _table->underlyingOutlineView()->setAccessibleName(QStringLiteral("Vaneth Project Table"));
  _tableContainer->addSubview(_table);
  _table->setRowViewGenerator([](ZDOSXTableRowDataPtr) -> ZDOSXTableRowView* { return nullptr; });
  _table->setCellViewGenerator([weakSelf](ZDOSXTableRowDataPtr, ZDOSXTableCellDataPtr cell) -> ZDOSXTableCellView* {
    auto* view = new ZDOSXVanethProjectsCellView(hxc::Rect(0, 0, 5, 5));
    view->openProjectButtonHandler = [weakSelf](std::shared_ptr<zdw::Project> project) {
      if (weakSelf) weakSelf->openProject(project);
    };
    view->deleteProjectButtonHandler = [weakSelf](std::shared_ptr<zdw::Project> project) {
      if (weakSelf) weakSelf->attemptToDeleteProject(project);
    };
    view->openURLHandler = [weakSelf](QString const& url) {
      if (weakSelf && weakSelf->_context.openURL) weakSelf->_context.openURL(url);
    };
    view->setObjectValue(std::move(cell));
    return view;
  });
  _table->setClickHandler([weakSelf](ZDOSXTableRowDataPtr, ZDOSXTableCellDataPtr cell, int32_t kind) {
    // Kind 2 is the double click; the other kinds open nothing.
    if (kind != 2 || !weakSelf) return;
    if (auto projectCell = std::dynamic_pointer_cast<ZDOSXVanethProjectsCellData>(cell)) weakSelf->openProject(projectCell->project());
  });
  _table->setDeleteKeyPressHandler([weakSelf](ZDOSXTableRowDataPtr row) {
    if (!weakSelf || !row || row->cells().empty()) return;
    if (auto projectCell = std::dynamic_pointer_cast<ZDOSXVanethProjectsCellData>(row->primaryCell())) weakSelf->attemptToDeleteProject(projectCell->project());
  });
  _table->setRootRow(std::make_shared<ZDOSXTableRowData>(true));
  _utilityBar->createProjectButtonHandler = [weakSelf] {
    if (weakSelf) weakSelf->attemptToCreateNewProject();
  };
  _utilityBar->projectSortSelectionHandler = [weakSelf](int32_t) {
    if (weakSelf) weakSelf->projectSortCriterionChanged();
  };
  _projectListObserverToken = zdOrgObserveProjectCache(_context, this, [weakSelf] {
    if (weakSelf) weakSelf->scheduleRefresh();
  });
  refreshList();
}

void ZDOSXVanethProjectsView::scheduleRefresh() {
  // Five changes already queued call this five times: the first call sets the flag and posts the
  // refresh behind the other four, which then return here.
  if (_refreshScheduled) return;
  _refreshScheduled = true;
  QPointer<ZDOSXVanethProjectsView> weakSelf(this);
  // Posted behind the notifications already queued: a burst makes one rebuild.
  QMetaObject::invokeMethod(
      qApp,
      [weakSelf] {
        if (!weakSelf) return;
        // Cleared before the refresh, so that a change reported while it runs can schedule the
        // next one.
        weakSelf->_refreshScheduled = false;
        ++weakSelf->_scheduledRefreshesRun;
        weakSelf->refreshList();
      },
      Qt::QueuedConnection);
}

QWidget* ZDOSXVanethProjectsView::currentlyFocusedView() const { return _table->underlyingOutlineView(); }

// With nobody signed in it returns before touching anything: rows, selection and refreshCount stay
// as they were. An empty pubId makes it a plain refresh that highlights nothing more.
void ZDOSXVanethProjectsView::refreshListHighlightingProjectWithPubId(hxc::String const& pubId) {
  auto const projects = zdOrgProjectManager(_context);
  if (!projects) return;
  // The rows are made anew: the projects selected before stay selected, found by their ids.
  std::vector<hxc::String> selectedIds;
  for (auto const& row : _table->selectedRows()) {
    auto const cell = row && !row->cells().empty() ? std::dynamic_pointer_cast<ZDOSXVanethProjectsCellData>(row->primaryCell()) : nullptr;
    if (cell && cell->project()) selectedIds.push_back(cell->project()->pub_id);
  }
  auto fresh = projects->projects();
  // Nulls go first: the steps below read pub_id without a test. This also keeps _cachedProjects
  // free of nulls for the next refresh, where it is the shown list.
  std::erase(fresh, nullptr);
  _cachedProjects = inShownOrder(_cachedProjects, std::move(fresh));
  ++_refreshCount;
  reloadProjectRows();
  // The selection grows project by project, hence extending. An id that is no longer in the list
  // is passed over, so a deleted project drops out.
  for (auto const& project : _cachedProjects) {
    if (std::find(selectedIds.begin(), selectedIds.end(), project->pub_id) != selectedIds.end()) selectProject(project, true);
  }
  if (pubId.length() == 0) return;
  for (auto const& project : _cachedProjects) {
    if (project->pub_id == pubId) {
      selectProject(project, true);
      break;
    }
  }
}

// Sorts the caller's vector itself: reloadProjectRows passes _cachedProjects, whose new order is
// then what the next inShownOrder starts from. The criterion must be a value of ESortCriterion.
std::vector<ZDOSXTableRowDataPtr> ZDOSXVanethProjectsView::sortedRowsForProjects(std::vector<std::shared_ptr<zdw::Project>>& projects,
                                                                                 int32_t criterion) {
  auto const compare = zdw::Project::comparisonLambda(static_cast<zdw::Project::ESortCriterion>(criterion));
  // Stable: projects with equal keys keep the order they had, so rows do not jump.
  std::stable_sort(projects.begin(), projects.end(), compare);
  std::vector<ZDOSXTableRowDataPtr> rows;
  rows.reserve(projects.size());
  for (auto const& project : projects) rows.push_back(std::make_shared<ZDOSXVanethProjectsRowData>(project));
  return rows;
}

// Shown A, B, C and fresh C, D, A give the positions 2, SIZE_MAX and 0, so the result is A, C, D:
// B is gone and the new D comes last. Neither list may hold a null.
std::vector<std::shared_ptr<zdw::Project>> ZDOSXVanethProjectsView::inShownOrder(std::vector<std::shared_ptr<zdw::Project>> const& shown,
                                                                                 std::vector<std::shared_ptr<zdw::Project>> fresh) {
  std::map<hxc::String, size_t> shownPosition;
  for (size_t i = 0; i < shown.size(); ++i) shownPosition.emplace(shown[i]->pub_id, i);
  auto const positionOf = [&shownPosition](std::shared_ptr<zdw::Project> const& project) {
    auto const found = shownPosition.find(project->pub_id);
    // Projects not shown before all get the same position, so the stable sort leaves them in fresh
    // order. On the first fill this holds for the whole list.
    return found != shownPosition.end() ? found->second : SIZE_MAX;
  };
  std::stable_sort(fresh.begin(), fresh.end(),
                   [&positionOf](auto const& a, auto const& b) { return positionOf(a) < positionOf(b); });
  return fresh;
}

void ZDOSXVanethProjectsView::reloadProjectRows() {
  auto rows = sortedRowsForProjects(_cachedProjects, _utilityBar->projectSortCriterion());
  // Read before the rows are moved away. It counts projects, not filter matches, so a filter that
  // keeps no row does not bring up the placeholder.
  bool const any = !rows.empty();
  _table->rootRow()->setChildRows(std::move(rows));
  _table->reloadData();
  _table->expandRow(_table->rootRow(), true);
  _placeholderView->setHidden(any);
  _table->setHidden(!any);
}

// The project is noted before its row is replaced. The project objects in _cachedProjects stay the
// same across a re-sort, so selectProject can find the new row.
void ZDOSXVanethProjectsView::projectSortCriterionChanged() {
  auto const selected = currentlySelectedProject();
  reloadProjectRows();
  if (selected) selectProject(selected, false);
}

void ZDOSXVanethProjectsView::selectProject(std::shared_ptr<zdw::Project> const& project, bool extending) {
  auto const row = rowForProject(project);
  if (!row) return;
  int64_t const index = _table->indexOfRowItem(row);
  // A row the table has no index for cannot be selected; the selection then stays as it is.
  if (index < 0) return;
  _table->underlyingOutlineView()->selectRowIndexes({static_cast<size_t>(index)}, extending);
}

// Compares the project objects, not their ids: pass an entry of _cachedProjects, as an object from
// another fetch may find no row even with the same id.
ZDOSXTableRowDataPtr ZDOSXVanethProjectsView::rowForProject(std::shared_ptr<zdw::Project> const& project) const {
  if (!project) return nullptr;
  for (auto const& row : _table->rootRow()->childRows()) {
    auto const cell = std::dynamic_pointer_cast<ZDOSXVanethProjectsCellData>(row->primaryCell());
    if (cell && cell->project() == project) return row;
  }
  return nullptr;
}

std::shared_ptr<zdw::Project> ZDOSXVanethProjectsView::currentlySelectedProject() const {
  auto const row = _table->selectedRow();
  if (!row || row->cells().empty()) return nullptr;
  auto const cell = std::dynamic_pointer_cast<ZDOSXVanethProjectsCellData>(row->primaryCell());
  return cell ? cell->project() : nullptr;
}

QStringList ZDOSXVanethProjectsView::rowTitles() const {
  QStringList titles;
  for (auto const& row : _table->rootRow()->childRows()) titles.append(row->primaryCell()->title());
  return titles;
}

void ZDOSXVanethProjectsView::openProject(std::shared_ptr<zdw::Project> const& project) {
  if (project) (void)ZDOSXVanethUtils::openProject(_context, project->pub_id);
}

// The list is refreshed whatever the outcome: the flag and the error are not read here. The id of
// a new project highlights its row, an empty one highlights nothing.
void ZDOSXVanethProjectsView::attemptToCreateNewProject() {
  QPointer<ZDOSXVanethProjectsView> weakSelf(this);
  (void)ZDOSXVanethUtils::attemptToCreateNewProject(window(), _context, nullptr,
                                                    [weakSelf](bool, hxc::String const& pubId, std::shared_ptr<hxc::BaseError<>>) {
                                                      if (weakSelf) weakSelf->refreshListHighlightingProjectWithPubId(pubId);
                                                    });
}

// The steps run in this order: refuse an open project, count the unsent changes, ask, test for a
// manager, delete. The rows are not changed here; they follow when the cache reports the change to
// the observer.
void ZDOSXVanethProjectsView::attemptToDeleteProject(std::shared_ptr<zdw::Project> const& project) {
  if (!project) return;
  // A project shown in a window is never deleted under it.
  if (auto const opener = _context.currentCloudProjectOpener(); opener && opener->isProjectOpen(project->pub_id)) {
    _context.alert(QStringLiteral("Cannot delete the project"),
                   QStringLiteral("The project \"%1\" is open. Please close its window and try again.").arg(zdui::appkit::toQString(project->title)));
    return;
  }
  auto const projects = zdOrgProjectManager(_context);
  // Changes to the project that have not reached the service go with it: the question says how
  // many, as signing out does.
  auto const cache = projects ? projects->projectCache() : nullptr;
  // Also 0 without a manager or cache; the question then says nothing of lost changes.
  size_t const unsent = cache ? cache->unsyncedMutationsForProject(project->pub_id) : 0;
  QString text = QStringLiteral("Are you sure you would like to delete this project? This action may not be reversed and the project "
                                "will no longer be accessible after deletion.");
  if (unsent > 0) {
    text += QStringLiteral(" %1 change(s) to it have not reached Zendri Vaneth yet and will be lost.").arg(unsent);
  }
  // The answer is the index of the button: 0 is Delete, 1 is cancel. With no way to ask, it is 1,
  // so nothing is deleted unconfirmed.
  int const answer =
      _context.askQuestion ? _context.askQuestion(zdOrgLocalised("confirmDelete"), text, {zdOrgLocalised("Delete"), zdOrgLocalised("cancel")}) : 1;
  if (answer != 0) return;
  if (!projects) {
    _context.alert(QStringLiteral("Failed to delete the project"),
                   QStringLiteral("Project delete request cannot be processed. You appear not be signed in."));
    hxc::cerr << "Project delete request cannot be processed when the user is not logged in. Serious error as we should not be "
                 "displaying the project pane unless signed in. Inspect user's account & project indices."
              << std::endl;
    return;
  }
  // A null result is success and shows nothing.
  if (auto error = projects->deleteProject(project->pub_id)) {
    _context.alert(QStringLiteral("Failed to delete the project"), zdui::appkit::toQString(error->message));
  }
}
