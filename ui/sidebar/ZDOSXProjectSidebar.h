// ZDOSXProjectSidebar: the column of panes beside the editor, behind a row of icon tabs:
// Contents, TODOs, Vaneth, Files (only once the project has a root file), Typeset Result and
// Search. The panes are made once and never remade; the tab row follows the project record.
// The window selects panes through the show operations and hands over typeset logs, the end of
// loading and caret moves, each of which goes to exactly one pane.
//
// The cloud-project pane and the search pane are not part of this sidebar yet: their tabs hold
// placeholders saying so.
//
// Threads: the main thread.
#pragma once

#include <memory>

#include "core/commands/ProjectMetadata.h"
#include "core/typeset/TypesetLog.h"
#include "core/workspace/Workspace.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/tabs/ZDOSXTabView.h"
#include "ui/sidebar/ZDFileBrowserHost.h"
#include "ui/sidebar/ZDProjectSidebarSupport.h"

class ZDOSXPlaceholderView;
class ZDOSXProjectSidebarContentsView;
class ZDOSXProjectSidebarFileBrowserView;
class ZDOSXProjectSidebarTODOsView;
class ZDOSXProjectSidebarTypesetResultView;

class ZDOSXProjectSidebar : public ZDOSXView {
public:
  static constexpr int64_t kNotFound = -1;

  ZDOSXProjectSidebar(hxc::Rect const& frame, std::shared_ptr<zd::ProjectMetadata> metadata,
                      std::shared_ptr<zd::Workspace> workspace, std::shared_ptr<ZDProjectSidebarJumpDelegate> const& jumpDelegate,
                      std::weak_ptr<ZDFileBrowserHost> fileBrowserHost = {});
  ~ZDOSXProjectSidebar() override;

  void updateTabView();

  void showContentsPane();
  void showTODOsPane();
  void showVanethPane();
  void showFileBrowserPane();
  void showTypesetErrorsPane();
  void showIssuesListTypesetErrorsPane();
  void showRawLogTypesetErrorsPane();
  void showSearchPane();

  void setTypesetLog(std::shared_ptr<zd::TypesetLog> const& log);
  void documentLoadingDidComplete();
  // The editor's caret moved: the outline's caret indicators follow.
  void editorSelectionDidChange();

  [[nodiscard]] ZDOSXTabView* tabContainerView() const { return _tabContainerView; }
  [[nodiscard]] ZDOSXProjectSidebarContentsView* contentsView() const { return _contentsView; }
  [[nodiscard]] ZDOSXProjectSidebarTODOsView* todoView() const { return _todoView; }
  [[nodiscard]] ZDOSXProjectSidebarFileBrowserView* fileBrowserView() const { return _fileBrowserView; }
  [[nodiscard]] ZDOSXProjectSidebarTypesetResultView* typesetResultView() const { return _typesetResultView; }
  [[nodiscard]] ZDOSXTabViewTab* contentsTab() const { return _contentsTabView; }
  [[nodiscard]] ZDOSXTabViewTab* fileBrowserTab() const { return _fileBrowserTabView; }
  [[nodiscard]] ZDOSXTabViewTab* typesetResultTab() const { return _typesetResultTabView; }
  [[nodiscard]] ZDOSXTabViewTab* searchTab() const { return _searchTabView; }
  [[nodiscard]] int64_t contentsViewTabIndex() const { return _contentsViewTabIndex; }
  [[nodiscard]] int64_t todoViewTabIndex() const { return _todoViewTabIndex; }
  [[nodiscard]] int64_t vanethViewTabIndex() const { return _vanethViewTabIndex; }
  [[nodiscard]] int64_t fileBrowserViewTabIndex() const { return _fileBrowserViewTabIndex; }
  [[nodiscard]] int64_t typesetResultViewTabIndex() const { return _typesetResultViewTabIndex; }
  [[nodiscard]] int64_t searchViewTabIndex() const { return _searchViewTabIndex; }

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  void setupTabs(std::shared_ptr<ZDProjectSidebarJumpDelegate> const& jumpDelegate, std::weak_ptr<ZDFileBrowserHost> host);
  void select(int64_t index);

  ZDOSXView* _containerView;
  std::shared_ptr<zd::ProjectMetadata> _metadata;
  std::shared_ptr<zd::Workspace> _workspace;
  ZDOSXTabView* _tabContainerView = nullptr;
  ZDOSXProjectSidebarContentsView* _contentsView = nullptr;
  ZDOSXProjectSidebarTODOsView* _todoView = nullptr;
  ZDOSXView* _vanethView = nullptr;
  ZDOSXView* _fileBrowserPane = nullptr;
  ZDOSXProjectSidebarFileBrowserView* _fileBrowserView = nullptr;
  ZDOSXProjectSidebarTypesetResultView* _typesetResultView = nullptr;
  ZDOSXView* _searchView = nullptr;
  ZDOSXTabViewTab* _contentsTabView = nullptr;
  ZDOSXTabViewTab* _todoTabView = nullptr;
  ZDOSXTabViewTab* _vanethTabView = nullptr;
  ZDOSXTabViewTab* _fileBrowserTabView = nullptr;
  ZDOSXTabViewTab* _typesetResultTabView = nullptr;
  ZDOSXTabViewTab* _searchTabView = nullptr;
  int64_t _contentsViewTabIndex = kNotFound;
  int64_t _todoViewTabIndex = kNotFound;
  int64_t _vanethViewTabIndex = kNotFound;
  int64_t _fileBrowserViewTabIndex = kNotFound;
  int64_t _typesetResultViewTabIndex = kNotFound;
  int64_t _searchViewTabIndex = kNotFound;
  std::shared_ptr<hxc::Deferred> _token;
};
