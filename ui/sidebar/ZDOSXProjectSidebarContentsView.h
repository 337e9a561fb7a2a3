// ZDOSXProjectSidebarContentsView: the Contents pane: the project's file and word counts (the
// file count only for projects of two or more files) above a tab view with the structure
// outline and the subfiles. The counts follow the project metadata; the tab view takes the
// height the statistics leave.
//
// Threads: the main thread.
#pragma once

#include <memory>

#include "core/commands/ProjectMetadata.h"
#include "core/workspace/Workspace.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/tabs/ZDOSXTabView.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/sidebar/ZDOSXProjectSidebarStats.h"
#include "ui/sidebar/ZDOSXProjectSidebarStructureView.h"
#include "ui/sidebar/ZDOSXProjectSidebarSubfilesView.h"

class ZDOSXProjectSidebarContentsView : public ZDOSXView {
public:
  ZDOSXProjectSidebarContentsView(hxc::Rect const& frame, std::shared_ptr<zd::Workspace> const& workspace,
                                  std::shared_ptr<zd::ProjectMetadata> metadata,
                                  std::shared_ptr<ZDProjectSidebarJumpDelegate> const& jumpDelegate);
  void statViewHeightChanged();
  void documentLoadingDidComplete();

  [[nodiscard]] ZDOSXProjectSidebarStatsView* statsView() const { return _statsView; }
  [[nodiscard]] ZDOSXTilePtr const& statsViewTile() const { return _statsViewTile; }
  [[nodiscard]] std::shared_ptr<ZDOSXProjectSidebarStatsDataEntry> const& fileCountStat() const { return _fileCountStat; }
  [[nodiscard]] std::shared_ptr<ZDOSXProjectSidebarStatsDataEntry> const& wordCountStat() const { return _wordCountStat; }
  [[nodiscard]] ZDOSXTabView* tabContainerView() const { return _tabContainerView; }
  [[nodiscard]] ZDOSXProjectSidebarStructureView* structureView() const { return _structureView; }
  [[nodiscard]] ZDOSXProjectSidebarSubfilesView* filesView() const { return _filesView; }
  [[nodiscard]] int64_t structureViewTabIndex() const { return 0; }
  [[nodiscard]] int64_t filesViewTabIndex() const { return 1; }

private:
  void setupTabs(std::shared_ptr<zd::Workspace> const& workspace);

  std::shared_ptr<zd::ProjectMetadata> _metadata;
  std::weak_ptr<ZDProjectSidebarJumpDelegate> _jumpDelegate;
  ZDOSXTessellation* _contentView;
  ZDOSXProjectSidebarStatsView* _statsView = nullptr;
  ZDOSXTilePtr _statsViewTile;
  std::shared_ptr<ZDOSXProjectSidebarStatsDataEntry> _fileCountStat;
  std::shared_ptr<ZDOSXProjectSidebarStatsDataEntry> _wordCountStat;
  ZDOSXTabView* _tabContainerView = nullptr;
  ZDOSXProjectSidebarStructureView* _structureView = nullptr;
  ZDOSXProjectSidebarSubfilesView* _filesView = nullptr;
  std::shared_ptr<hxc::Deferred> _fileCountObserverToken, _wordCountObserverToken, _statViewHeightObserverToken;
};
