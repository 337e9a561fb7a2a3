/*
 * Builds the two tabbed halves of the Organiser and keeps the right half's tabs in step with the
 * account. The left pane makes its two tabs once and afterwards only switches between them. The
 * right pane sends both its first build and later sign-in changes through refreshTabs(), which
 * assembles a new list of tabs and hands it to the tab view in one call. Account notices may
 * arrive on another thread, so they are queued to the main thread before a view is touched.
 */
#include "ui/organiser/ZDOSXOrganiserPanes.h"

#include <QApplication>

#include "ui/kit/tabs/ZDOSXTabView.h"
#include "ui/organiser/ZDOSXOrganiserAccountPane.h"
#include "ui/organiser/ZDOSXOrganiserQuickStartPane.h"
#include "ui/organiser/ZDOSXRecentDocumentsView.h"
#include "ui/organiser/ZDOSXSSBManagementView.h"
#include "ui/organiser/ZDOSXVanethProjectsView.h"
#include "web/AccountManager.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

ZDOSXOrganiserLeftPane::ZDOSXOrganiserLeftPane(hxc::Rect const& frame, ZDOSXOrganiserContext const& context) : ZDOSXView(frame) {
  setAutoresizesSubviews(true);
  _tabView = new ZDOSXTabView(bounds(), false, 0);
  _tabView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  _tabView->setHeaderButtonHeight(24, 3);
  _tabView->setMinimumHeaderButtonWidth(16);
  _tabView->setInterHeaderButtonSpacing(5);
  addSubview(_tabView);
  _quickStartPane = new ZDOSXOrganiserQuickStartPane(context);
  _accountPane = new ZDOSXOrganiserAccountPane(context);
  auto* documents = new ZDOSXTabViewTab(_quickStartPane, zdOrgCapitalised(zdOrgLocalised("documents")), QImage(),
                                        QStringLiteral("Create & open documents quickly"));
  auto* account = new ZDOSXTabViewTab(_accountPane, zdOrgCapitalised(zdOrgLocalised("account")), QImage(),
                                      QStringLiteral("Your Zendri Vaneth account, for cloud projects"));
  // Both numbers are positions in the list passed to setTabs() below: documents is 0, account is
  // 1. Reordering that list without changing them would make showVanethAccountPane() bring up the
  // wrong tab.
  _quickStartPaneTabIndex = 0;
  _accountPaneTabIndex = 1;
  _tabView->setTabs({documents, account});
}

void ZDOSXOrganiserLeftPane::showVanethAccountPane() {
  // What it says may have changed since it was made (cloud projects waiting for the sign-in).
  if (_accountPane != nullptr) _accountPane->updateAccountSigninStatus();
  // The status is refreshed before this early return, so it is brought up to date even when the
  // account tab is already in front.
  if (_tabView->currentTabIndex() == _accountPaneTabIndex) return;
  _tabView->setCurrentTabIndex(_accountPaneTabIndex);
}

// ---------------------------------------------------------------------------------------------

ZDOSXOrganiserRightPane::ZDOSXOrganiserRightPane(ZDOSXOrganiserContext const& context)
    : ZDOSXView(hxc::Rect(0, 0, 100, 100)), _context(context) {
  setAutoresizesSubviews(true);
  hxc::Rect const b = bounds();
  // From the 100 by 100 starting frame this gives x 1, width 99 and height 92; the resizing mask
  // then lets the tab view follow the pane.
  _tabView = new ZDOSXTabView(hxc::Rect(b.origin.x + 1, b.origin.y, b.size.width - 1, b.size.height - 8), true, 0);
  _tabView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  addSubview(_tabView);
  if (_context.accountManager && _context.accountManager->signinStateObservable) {
    // The weak pointer is tested only on the main thread, so a refresh still queued when the pane
    // is destroyed does nothing.
    QPointer<ZDOSXOrganiserRightPane> weakSelf(this);
    _accountSignInStatusObserverToken = _context.accountManager->signinStateObservable->addObserverBlock([weakSelf] {
      // Runs on whichever thread told of the change: only a hop to the main queue here.
      QMetaObject::invokeMethod(
          qApp,
          [weakSelf] {
            if (weakSelf) weakSelf->refreshTabs();
          },
          Qt::QueuedConnection);
    });
  }
  // The first set of tabs comes from this direct call and does not wait for an account change.
  refreshTabs();
}

ZDOSXOrganiserRightPane::~ZDOSXOrganiserRightPane() { _accountSignInStatusObserverToken.reset(); }

void ZDOSXOrganiserRightPane::refreshTabs() {
  std::vector<ZDOSXTabViewTab*> tabs;
  if (_recentDocumentsView == nullptr) {
    _recentDocumentsView = new ZDOSXRecentDocumentsView(hxc::Rect(0, 0, 100, 100), _context);
    _recentDocumentsView->setAutoresizingMask(kViewWidthSizable);
  }
  auto* recent = new ZDOSXTabViewTab(_recentDocumentsView, QStringLiteral("Recent Documents"), QImage(), QStringLiteral("Recently opened documents"));
  recent->setViewFocusedOnSelection(_recentDocumentsView->currentlyFocusedView());
  tabs.push_back(recent);
  if (_context.sandboxed) {
    if (_ssbManagementView == nullptr) {
      _ssbManagementView = new ZDOSXSSBManagementView(hxc::Rect(0, 0, 100, 100), _context);
      _ssbManagementView->setAutoresizingMask(kViewWidthSizable);
    }
    auto* files = new ZDOSXTabViewTab(_ssbManagementView, QStringLiteral("File Accessibility"), QImage(),
                                      QStringLiteral("All local files available for working in Zendri"));
    // The list offers no focus view of its own: the recent-documents table takes the focus.
    files->setViewFocusedOnSelection(_recentDocumentsView->currentlyFocusedView());
    tabs.push_back(files);
  }
  bool const signedIn = _context.accountManager && _context.accountManager->signedIn();
  if (signedIn) {
    // Made on each refresh while signed in, so an account change that leaves the user signed in
    // also replaces this view and the state it held.
    auto* projects = new ZDOSXVanethProjectsView(hxc::Rect(0, 0, 100, 100), _context);
    projects->setAutoresizingMask(kViewWidthSizable);
    _vanethProjectsView = projects;
    auto* tab = new ZDOSXTabViewTab(projects, QStringLiteral("Vaneth Projects"), QImage(), QStringLiteral("Your Zendri Vaneth projects"));
    tab->setViewFocusedOnSelection(projects->currentlyFocusedView());
    tabs.push_back(tab);
  } else {
    _vanethProjectsView = nullptr;
  }
  _tabView->setTabs(std::move(tabs));
  _tabView->update();
}

// Null while signed out, and also once the view has been destroyed, because the QPointer member
// clears itself.
ZDOSXVanethProjectsView* ZDOSXOrganiserRightPane::vanethProjectsView() const { return _vanethProjectsView.data(); }

void ZDOSXOrganiserRightPane::focusCurrentTab() { _tabView->makeCurrentTabFirstResponder(); }
