// ZDOSXProjectSidebar: the column of panes beside the editor, behind a row of icon tabs:
// Contents, TODOs, Vaneth, Files (only once the project has a root file), Typeset Result and
// Search. The panes are made once and never remade; the tab row follows the project record, and
// so does the Files tab's root file (after a first save or a move the tab lists the new folder).
// The window selects panes through the show operations and hands over typeset logs, the end of
// loading and caret moves, each of which goes to exactly one pane.
//
// The Vaneth tab always shows: the cloud-project pane decides once, when made, between the
// project's cloud view (when the project lies in a cloud project of the signed-in user) and the
// offer to import it; the frame hands the pane's document merger on to the window.
//
// Threads: the main thread.
#pragma once

#include <memory>

#include "common/platform/UserDefaults.h"
#include "core/commands/ProjectMetadata.h"
#include "core/typeset/TypesetLog.h"
#include "core/workspace/TagSearch.h"
#include "core/workspace/Workspace.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/tabs/ZDOSXTabView.h"
#include "ui/sidebar/ZDFileBrowserHost.h"
#include "ui/sidebar/ZDProjectSidebarSearchCore.h"
#include "ui/sidebar/ZDProjectSidebarSupport.h"
#include "ui/sidebar/ZDVanethPaneHost.h"
#include "web/Project.h"

class ZDOSXPlaceholderView;
class ZDOSXProjectSidebarSearchView;
class ZDOSXProjectSidebarVanethView;

namespace zd {
class VanethImportWorkspace;
}
namespace zdc {
class DocumentMerger;
}

// What the panes reach of the project beyond its records (all optional).
struct ZDProjectSidebarServices {
  // The Files pane's project window; without one the Files tab holds a placeholder.
  std::weak_ptr<ZDFileBrowserHost> fileBrowserHost;
  std::weak_ptr<zd::TagSearchDatabaseProvider> tagDatabaseProvider;
  // The project's search controller, made on first use; the case switch configures it.
  std::function<std::shared_ptr<zd::GlobalSearchController>()> searchController;
  // Where the text search keeps its recent searches.
  hxc::UserDefaults* defaults = &hxc::UserDefaults::standard();
  // The cloud-project pane's view of the project for an import (held weakly: the workspace
  // controller), and the application's account, cloud file system, alerts and import. Without a
  // host the pane still shows, as the import offer of a signed-out user.
  std::weak_ptr<zd::VanethImportWorkspace> vanethWorkspace;
  std::shared_ptr<ZDVanethPaneHost> vanethHost;
};
class ZDOSXProjectSidebarContentsView;
class ZDOSXProjectSidebarFileBrowserView;
class ZDOSXProjectSidebarTODOsView;
class ZDOSXProjectSidebarTypesetResultView;

class ZDOSXProjectSidebar : public ZDOSXView {
public:
  static constexpr int64_t kNotFound = -1;

  ZDOSXProjectSidebar(hxc::Rect const& frame, std::shared_ptr<zd::ProjectMetadata> metadata,
                      std::shared_ptr<zd::Workspace> workspace, std::shared_ptr<ZDProjectSidebarJumpDelegate> const& jumpDelegate,
                      ZDProjectSidebarServices services = {});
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
  void showTextSearchPaneFocusingSearchField(bool focus);
  void showTagSearchPaneFocusingSearchField(bool focus);

  // The search pane's hooks, set by the window.
  void setGlobalSearchInitiator(std::function<void(zd::GlobalSearchInput const&)> initiator);
  void setTextSearchEscapeKeyHandler(std::function<void()> handler);
  void setTagSearchEscapeKeyHandler(std::function<void()> handler);
  void setGlobalSearchResultOutcome(std::shared_ptr<zd::GlobalSearchOutcome> const& outcome);

  void setTypesetLog(std::shared_ptr<zd::TypesetLog> const& log);
  void documentLoadingDidComplete();

  // The cloud pane's live-collaboration merger, for the editor; null unless the project is a
  // cloud project.
  [[nodiscard]] std::shared_ptr<zdc::DocumentMerger> vanethDocumentMerger() const;
  // The cloud project the project's root item lies in: null without a cloud file system (nobody
  // signed in), for an unsaved project, or when the item is not in a cloud project.
  [[nodiscard]] static std::shared_ptr<zdw::Project> vanethProject(std::shared_ptr<zd::Workspace> const& workspace,
                                                                   std::shared_ptr<ZDVanethPaneHost> const& host);

  [[nodiscard]] ZDOSXTabView* tabContainerView() const { return _tabContainerView; }
  [[nodiscard]] ZDOSXProjectSidebarContentsView* contentsView() const { return _contentsView; }
  [[nodiscard]] ZDOSXProjectSidebarTODOsView* todoView() const { return _todoView; }
  [[nodiscard]] ZDOSXProjectSidebarVanethView* vanethView() const { return _vanethView; }
  [[nodiscard]] ZDOSXProjectSidebarFileBrowserView* fileBrowserView() const { return _fileBrowserView; }
  [[nodiscard]] ZDOSXProjectSidebarTypesetResultView* typesetResultView() const { return _typesetResultView; }
  [[nodiscard]] ZDOSXProjectSidebarSearchView* searchView() const { return _searchView; }
  [[nodiscard]] ZDOSXTabViewTab* contentsTab() const { return _contentsTabView; }
  [[nodiscard]] ZDOSXTabViewTab* vanethTab() const { return _vanethTabView; }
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
  void setupTabs(std::shared_ptr<ZDProjectSidebarJumpDelegate> const& jumpDelegate, ZDProjectSidebarServices services);
  void select(int64_t index);

  ZDOSXView* _containerView;
  std::shared_ptr<zd::ProjectMetadata> _metadata;
  std::shared_ptr<zd::Workspace> _workspace;
  ZDOSXTabView* _tabContainerView = nullptr;
  ZDOSXProjectSidebarContentsView* _contentsView = nullptr;
  ZDOSXProjectSidebarTODOsView* _todoView = nullptr;
  ZDOSXProjectSidebarVanethView* _vanethView = nullptr;
  ZDOSXView* _fileBrowserPane = nullptr;
  ZDOSXProjectSidebarFileBrowserView* _fileBrowserView = nullptr;
  ZDOSXProjectSidebarTypesetResultView* _typesetResultView = nullptr;
  ZDOSXProjectSidebarSearchView* _searchView = nullptr;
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
