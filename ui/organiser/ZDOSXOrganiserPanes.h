// The Organiser's two panes:
//   ZDOSXOrganiserLeftPane: the "Documents" (quick start) and "Account" tabs; the Organiser can
//     bring the account tab to the front.
//   ZDOSXOrganiserRightPane: "Recent Documents", "File Accessibility" (only in the sandbox) and
//     "Vaneth Projects" (only while an account is signed in). The tab list is rebuilt on every
//     account change: the recent-documents and file-accessibility views are kept (their filters
//     and selections survive), the cloud-projects view is made anew.
//
// Threads: the main thread; the account observer only schedules a refresh on the main queue.
#pragma once

#include <QPointer>
#include <memory>

#include "common/core/Deferred.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/shared/ZDOSXOrganiserContext.h"

class ZDOSXTabView;
class ZDOSXOrganiserQuickStartPane;
class ZDOSXOrganiserAccountPane;
class ZDOSXRecentDocumentsView;
class ZDOSXSSBManagementView;
class ZDOSXVanethProjectsView;

class ZDOSXOrganiserLeftPane : public ZDOSXView {
public:
  ZDOSXOrganiserLeftPane(hxc::Rect const& frame, ZDOSXOrganiserContext const& context);
  void showVanethAccountPane();

  [[nodiscard]] ZDOSXTabView* tabView() const { return _tabView; }
  [[nodiscard]] ZDOSXOrganiserQuickStartPane* quickStartPane() const { return _quickStartPane; }
  [[nodiscard]] ZDOSXOrganiserAccountPane* accountPane() const { return _accountPane; }
  [[nodiscard]] int64_t quickStartPaneTabIndex() const { return _quickStartPaneTabIndex; }
  [[nodiscard]] int64_t accountPaneTabIndex() const { return _accountPaneTabIndex; }

private:
  ZDOSXTabView* _tabView;
  ZDOSXOrganiserQuickStartPane* _quickStartPane;
  ZDOSXOrganiserAccountPane* _accountPane;
  int64_t _quickStartPaneTabIndex = 0;
  int64_t _accountPaneTabIndex = 1;
};

class ZDOSXOrganiserRightPane : public ZDOSXView {
public:
  explicit ZDOSXOrganiserRightPane(ZDOSXOrganiserContext const& context);
  ~ZDOSXOrganiserRightPane() override;
  void refreshTabs();
  // Gives the keyboard focus to the current tab's focus view.
  void focusCurrentTab();

  [[nodiscard]] ZDOSXTabView* tabView() const { return _tabView; }
  [[nodiscard]] ZDOSXRecentDocumentsView* recentDocumentsView() const { return _recentDocumentsView; }
  [[nodiscard]] ZDOSXSSBManagementView* ssbManagementView() const { return _ssbManagementView; }
  [[nodiscard]] ZDOSXVanethProjectsView* vanethProjectsView() const;

private:
  ZDOSXOrganiserContext _context;
  ZDOSXTabView* _tabView;
  ZDOSXRecentDocumentsView* _recentDocumentsView = nullptr;
  ZDOSXSSBManagementView* _ssbManagementView = nullptr;
  QPointer<ZDOSXVanethProjectsView> _vanethProjectsView;
  std::shared_ptr<hxc::Deferred> _accountSignInStatusObserverToken;
};
