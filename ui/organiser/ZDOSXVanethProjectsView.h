// The "Vaneth Projects" tab of the Organiser (the quota view is ZDOSXVanethQuotaView.h, a row
// ZDOSXVanethProjectRows.h):
//   ZDOSXVanethProjectsUtilityBar: the create button, the filter field and the sort pop-up
//     ("Newest First", "Oldest First", "By Ascending Title", "By Descending Title").
//   ZDOSXVanethProjectsView: the quota view over the table of the signed-in account's projects,
//     or a placeholder with a create button when there are none. It keeps its own sorted copy of
//     the list (rows with equal keys keep the order they were shown in, also when the cache lists
//     the projects in another order: rows never jump), rebuilds the rows when the
//     project cache changes (a burst of changes makes one rebuild), keeps the selection across a
//     re-sort, opens a project on a double click, creates projects through the create sheet and
//     deletes them after a confirmation; deleting a project that is open is refused, and a
//     failed delete is shown.
//
// Threads: the main thread; the cache and account observers only hop to the main queue.
#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "common/core/Deferred.h"
#include "ui/kit/bars/ZDOSXUtilityBar.h"
#include "ui/kit/tables/ZDOSXTableCellView.h"
#include "ui/kit/tables/ZDOSXTableRowData.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/organiser/ZDOSXVanethProjectRows.h"
#include "ui/organiser/ZDOSXVanethQuotaView.h"
#include "ui/shared/ZDOSXOrganiserContext.h"

namespace zdw {
class Project;
}
class QComboBox;
class QMenu;
class QProgressBar;
class QPushButton;
class ZDOSXFilterField;
class ZDOSXLabel;
class ZDOSXPlaceholderView;
class ZDOSXTableView;

class ZDOSXVanethProjectsUtilityBar : public ZDOSXUtilityBar {
public:
  ZDOSXVanethProjectsUtilityBar(QImage const& filterIcon, int32_t sortCriterion);
  [[nodiscard]] ZDOSXFilterField* filterField() const override { return _filterField; }
  [[nodiscard]] int32_t projectSortCriterion() const;
  void setProjectSortCriterion(int32_t criterion);
  [[nodiscard]] QComboBox* sortButton() const { return _sortBox; }
  [[nodiscard]] QPushButton* createButton() const { return _createButton; }
  std::function<void()> createProjectButtonHandler;
  std::function<void(int32_t)> projectSortSelectionHandler;
  [[nodiscard]] static QStringList sortTitles();
  // The sort tile as wide as the chosen order's title (in the small font) and 51 points more.
  void updateProjectSortButtonWidth();
  [[nodiscard]] ZDOSXTilePtr const& projectSortButtonTile() const { return _projectSortButtonTile; }

private:
  ZDOSXFilterField* _filterField;
  QComboBox* _sortBox;
  QPushButton* _createButton;
  ZDOSXTilePtr _projectSortButtonTile;
};

class ZDOSXVanethProjectsView : public ZDOSXTessellation {
public:
  static constexpr double rowHeight = ZDOSXVanethProjectsRowData::kRowHeight;
  ZDOSXVanethProjectsView(hxc::Rect const& frame, ZDOSXOrganiserContext context);
  ~ZDOSXVanethProjectsView() override;

  [[nodiscard]] QWidget* currentlyFocusedView() const;
  void refreshList() { refreshListHighlightingProjectWithPubId(hxc::String()); }
  void refreshListHighlightingProjectWithPubId(hxc::String const& pubId);
  void reloadProjectRows();
  void openProject(std::shared_ptr<zdw::Project> const& project);
  void attemptToDeleteProject(std::shared_ptr<zdw::Project> const& project);
  void attemptToCreateNewProject();
  void projectSortCriterionChanged();
  [[nodiscard]] ZDOSXTableRowDataPtr rowForProject(std::shared_ptr<zdw::Project> const& project) const;
  [[nodiscard]] std::shared_ptr<zdw::Project> currentlySelectedProject() const;
  void selectProject(std::shared_ptr<zdw::Project> const& project, bool extending);

  [[nodiscard]] ZDOSXTableView* table() const { return _table; }
  [[nodiscard]] ZDOSXPlaceholderView* placeholderView() const { return _placeholderView; }
  [[nodiscard]] ZDOSXVanethProjectsUtilityBar* utilityBar() const { return _utilityBar; }
  [[nodiscard]] ZDOSXVanethQuotaView* quotaView() const { return _quotaView; }
  [[nodiscard]] std::vector<std::shared_ptr<zdw::Project>> const& cachedProjects() const { return _cachedProjects; }
  // The titles of the rows, in order (tests and diagnostics).
  [[nodiscard]] QStringList rowTitles() const;
  // How many times the rows were rebuilt from the project manager.
  [[nodiscard]] uint64_t refreshCount() const { return _refreshCount; }
  // Called by the cache observer: schedules one refresh for a burst of changes.
  void scheduleRefresh();
  // How many scheduled refreshes ran (one per burst).
  [[nodiscard]] uint64_t scheduledRefreshesRun() const { return _scheduledRefreshesRun; }
  // The rows of the projects, sorted in place by the criterion (stable on ties).
  [[nodiscard]] static std::vector<ZDOSXTableRowDataPtr> sortedRowsForProjects(std::vector<std::shared_ptr<zdw::Project>>& projects,
                                                                              int32_t criterion);
  // The fresh list in the order of the one shown (by published id), the projects not shown
  // before after them in the fresh order: what the stable sort starts from.
  [[nodiscard]] static std::vector<std::shared_ptr<zdw::Project>> inShownOrder(std::vector<std::shared_ptr<zdw::Project>> const& shown,
                                                                             std::vector<std::shared_ptr<zdw::Project>> fresh);

private:
  void createTable();
  ZDOSXOrganiserContext _context;
  ZDOSXVanethQuotaView* _quotaView;
  ZDOSXView* _tableContainer = nullptr;
  ZDOSXTableView* _table = nullptr;
  ZDOSXPlaceholderView* _placeholderView = nullptr;
  QPushButton* _createFirstProjectButton = nullptr;
  ZDOSXVanethProjectsUtilityBar* _utilityBar = nullptr;
  std::vector<std::shared_ptr<zdw::Project>> _cachedProjects;
  std::shared_ptr<hxc::Deferred> _projectListObserverToken;
  bool _refreshScheduled = false;
  uint64_t _refreshCount = 0;
  uint64_t _scheduledRefreshesRun = 0;
};
