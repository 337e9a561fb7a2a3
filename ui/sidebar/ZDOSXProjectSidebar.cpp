/*
 * Builds the project window's side column: one tab view whose panes show the document's structure,
 * its tasks, files, typeset results and searches. The constructor creates every pane and tab once;
 * after that only the row of visible tabs changes, worked out again whenever the workspace tells
 * its observers of a change. That step also records where each tab stands in the row, and the
 * methods that bring a pane to the front rely on those positions. Most other calls are passed
 * straight to the pane concerned, so this class keeps little state beyond the pane pointers, the
 * positions and the observer token.
 */
#include "ui/sidebar/ZDOSXProjectSidebar.h"

#include <QPointer>

#include "common/system/Log.h"
#include "core/vanethfs/VanethFileSystem.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/sidebar/ZDOSXProjectSidebarContentsView.h"
#include "ui/sidebar/ZDOSXProjectSidebarFileBrowserView.h"
#include "ui/sidebar/ZDOSXProjectSidebarSearchView.h"
#include "ui/sidebar/ZDOSXProjectSidebarTODOsView.h"
#include "ui/sidebar/ZDOSXProjectSidebarTypesetResultView.h"
#include "ui/sidebar/ZDOSXProjectSidebarVanethView.h"

namespace {
// Makes a pane with two lines of text for a tab whose real view cannot be built, so that the tab
// still has something to show. The view is returned without a parent.
ZDOSXView* zdSidebarStandInPane(QString const& title, QString const& hint) {
  auto* placeholder = new ZDOSXPlaceholderView(hxc::Rect(0, 0, 200, 200));
  auto small = zd::PlaceholderMessageAppearance::defaultAppearance();
  // A copy of the default appearance, so the changed scale affects the hint and leaves the title
  // as it was.
  small.scale = 0;
  placeholder->setMessages({ZDPlaceholderMessage::withTitle(title, zd::PlaceholderMessageAppearance::defaultAppearance()),
                            ZDPlaceholderMessage::withTitle(hint, small)});
  return placeholder;
}

// The accessibility label is given apart from the title because the two may differ: the tab titled
// "Files" is announced as "File Browser".
ZDOSXTabViewTab* zdSidebarTab(zdui::appkit::View* view, QString const& title, std::shared_ptr<zd::Image> const& icon,
                              QString const& tooltip, QString const& accessibility) {
  auto* tab = new ZDOSXTabViewTab(view, title, zdSidebarImage(icon), tooltip);
  tab->setTabAccessibilityLabel(accessibility);
  return tab;
}
} // namespace

// Order matters here: the metadata and workspace are moved into the members before the body runs,
// and setupTabs reads them there. The container must also exist by then, since setupTabs adds the
// tab view to it.
ZDOSXProjectSidebar::ZDOSXProjectSidebar(hxc::Rect const& frame, std::shared_ptr<zd::ProjectMetadata> metadata,
                                         std::shared_ptr<zd::Workspace> workspace,
                                         std::shared_ptr<ZDProjectSidebarJumpDelegate> const& jumpDelegate,
                                         ZDProjectSidebarServices services)
    : ZDOSXView(frame), _metadata(std::move(metadata)), _workspace(std::move(workspace)) {
  setAutoresizesSubviews(true);
  setBorderComponents(hxc::EBorderComponents::None);
  _containerView = new ZDOSXView(bounds());
  _containerView->setBorderComponents(hxc::EBorderComponents::None);
  _containerView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  _containerView->setAutoresizesSubviews(true);
  addSubview(_containerView);
  setupTabs(jumpDelegate, std::move(services));
  setAccessibilityLabel(QStringLiteral("Project Sidebar"));
}

ZDOSXProjectSidebar::~ZDOSXProjectSidebar() {
  // A tab the tab view does not show now (the file browser of an unsaved project) has no parent
  // to take it down with it.
  for (ZDOSXTabViewTab* tab : {_contentsTabView, _todoTabView, _vanethTabView, _fileBrowserTabView, _typesetResultTabView,
                               _searchTabView}) {
    // This runs before the base class destroys its child views, so the tab pointers can still be
    // asked for their parent. A tab that has one is left to it.
    if (tab != nullptr && tab->parent() == nullptr) {
      delete tab;
    }
  }
}

// Called once, from the constructor. It makes all six tabs whatever the state of the project;
// updateTabView then decides which of them are in the row.
void ZDOSXProjectSidebar::setupTabs(std::shared_ptr<ZDProjectSidebarJumpDelegate> const& jumpDelegate,
                                    ZDProjectSidebarServices services) {
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  auto* artwork = zd::ArtworkManager::globalManager();
  _tabContainerView = new ZDOSXTabView(bounds(), true, 1);
  _tabContainerView->setForegroundColour(appearance.heavyForegroundColour());
  _tabContainerView->setHeaderButtonHeight(appearance.topUtilityBarHeight() - 6, 3);
  _tabContainerView->setMinimumHeaderButtonWidth(12);
  _tabContainerView->setInterHeaderButtonSpacing(2);
  _tabContainerView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  _containerView->addSubview(_tabContainerView);
  hxc::Rect const paneFrame(0, 0, 200, 200);
  _contentsView = new ZDOSXProjectSidebarContentsView(paneFrame, _workspace, _metadata, jumpDelegate);
  _contentsTabView = zdSidebarTab(_contentsView, QStringLiteral("Contents"), artwork->outlineTabHeaderStructure(),
                                  QStringLiteral("Document Contents"), QStringLiteral("Document Contents"));
  _todoView = new ZDOSXProjectSidebarTODOsView(paneFrame, _metadata, jumpDelegate);
  _todoTabView = zdSidebarTab(_todoView, QStringLiteral("TODOs"), artwork->outlineTabHeaderTodoListRound(),
                              QStringLiteral("Outstanding TODOs in the Project"), QStringLiteral("TODOs"));
  // The cloud project is looked up once, while the pane is being built, and may be null. The
  // workspace observer below does not repeat the lookup.
  _vanethView = new ZDOSXProjectSidebarVanethView(paneFrame, services.vanethWorkspace, vanethProject(_workspace, services.vanethHost),
                                                  services.vanethHost);
  _vanethTabView = zdSidebarTab(_vanethView, QStringLiteral("Vaneth"), artwork->outlineTabVaneth(),
                                QStringLiteral("Vaneth Project Management"), QStringLiteral("Vaneth"));
  if (!services.fileBrowserHost.expired()) {
    _fileBrowserView = new ZDOSXProjectSidebarFileBrowserView(paneFrame, services.fileBrowserHost);
    _fileBrowserPane = _fileBrowserView;
  } else {
    _fileBrowserPane = zdSidebarStandInPane(QStringLiteral("No Files"), QStringLiteral("The project's folder is not available."));
  }
  _fileBrowserTabView = zdSidebarTab(_fileBrowserPane, QStringLiteral("Files"), artwork->outlineTabHeaderFileBrowser(),
                                     QStringLiteral("Browse Files & Folders"), QStringLiteral("File Browser"));
  _typesetResultView = new ZDOSXProjectSidebarTypesetResultView(paneFrame, jumpDelegate);
  _typesetResultTabView = zdSidebarTab(_typesetResultView, QStringLiteral("Typeset Result"), artwork->outlineTabHeaderTypesetIssues(),
                                       QStringLiteral("Typeset Issues and Compilation Log"), QStringLiteral("Typeset Results"));
  _searchView = new ZDOSXProjectSidebarSearchView(paneFrame, services.tagDatabaseProvider, jumpDelegate, services.defaults);
  _searchTabView = zdSidebarTab(_searchView, QStringLiteral("Search"), artwork->outlineTabHeaderSearch(),
                                QStringLiteral("Project Global Search"), QStringLiteral("Global Search"));
  // The case switch of the text search configures the project's search controller, while there is one.
  auto searchController = services.searchController;
  // The lambda keeps its own copy of the provider, because services ends with this method. It asks
  // for the controller at each switch, so it reaches the one in use at that moment and does
  // nothing when there is none.
  _searchView->textSearchView()->setCaseSensitivitySetter([searchController](bool caseSensitive) {
    auto controller = searchController ? searchController() : nullptr;
    if (controller) controller->setConfiguration(zd::GlobalSearchConfiguration{caseSensitive, 500});
  });
  // Sets the first row. For a workspace that is null or has no observable, no observer is
  // registered and this row stays.
  updateTabView();
  if (_workspace && _workspace->observable()) {
    QPointer<ZDOSXProjectSidebar> weakSelf(this);
    // The block holds a guarded pointer, not a bare this, so a notification that comes after the
    // sidebar is destroyed returns at once.
    _token = _workspace->observable()->addObserverBlock([weakSelf] {
      if (!weakSelf) return;
      weakSelf->updateTabView();
      // The root file may have a new place (a first save, a move): the Files tab follows it, once
      // the move has reached the root document too (the record is told of it first).
      QMetaObject::invokeMethod(
          weakSelf.data(),
          [weakSelf] {
            if (weakSelf && weakSelf->_fileBrowserView) weakSelf->_fileBrowserView->potentialRootItemUpdate();
          },
          Qt::QueuedConnection);
    });
  }
}

// Works out the row and each tab's position in it. With a saved project Files is at 3, Typeset
// Result at 4 and Search at 5; with an unsaved one Files is kNotFound and the last two move up to
// 3 and 4. It runs at every workspace notification, so repeating it with nothing changed must do
// no harm.
void ZDOSXProjectSidebar::updateTabView() {
  // A missing workspace counts as unsaved, so it has no Files tab either.
  bool const unsaved = !_workspace || _workspace->unsavedWorkspace();
  std::vector<ZDOSXTabViewTab*> tabs{_contentsTabView, _todoTabView, _vanethTabView};
  if (!unsaved) tabs.push_back(_fileBrowserTabView);
  tabs.push_back(_typesetResultTabView);
  tabs.push_back(_searchTabView);
  auto position = [&tabs](ZDOSXTabViewTab* tab) -> int64_t {
    auto const found = std::find(tabs.begin(), tabs.end(), tab);
    return found == tabs.end() ? kNotFound : static_cast<int64_t>(found - tabs.begin());
  };
  // These positions must describe the same row that the tab view is given below. If they were
  // stale, select would open a neighbouring tab after Files came or went.
  _contentsViewTabIndex = position(_contentsTabView);
  _todoViewTabIndex = position(_todoTabView);
  _vanethViewTabIndex = position(_vanethTabView);
  _fileBrowserViewTabIndex = position(_fileBrowserTabView);
  _typesetResultViewTabIndex = position(_typesetResultTabView);
  _searchViewTabIndex = position(_searchTabView);
  // A tab that leaves the row keeps its pane, out of sight.
  if (unsaved) _fileBrowserPane->setHidden(true);
  // Most notifications leave the row as it is, and then the tab view is not touched.
  if (_tabContainerView->tabs() != tabs) _tabContainerView->setTabs(tabs);
}

// A request for a tab outside the row is ignored and the current tab stays: showFileBrowserPane
// does nothing while the project is unsaved.
void ZDOSXProjectSidebar::select(int64_t index) {
  if (index != kNotFound) _tabContainerView->setCurrentTabIndex(index);
}

void ZDOSXProjectSidebar::showContentsPane() { select(_contentsViewTabIndex); }
void ZDOSXProjectSidebar::showTODOsPane() { select(_todoViewTabIndex); }
void ZDOSXProjectSidebar::showVanethPane() { select(_vanethViewTabIndex); }
void ZDOSXProjectSidebar::showFileBrowserPane() { select(_fileBrowserViewTabIndex); }
void ZDOSXProjectSidebar::showTypesetErrorsPane() { select(_typesetResultViewTabIndex); }
void ZDOSXProjectSidebar::showSearchPane() { select(_searchViewTabIndex); }

// Two levels are switched: first the sidebar's tab, then the pane inside the typeset result view.
// The raw log method below works the same way.
void ZDOSXProjectSidebar::showIssuesListTypesetErrorsPane() {
  select(_typesetResultViewTabIndex);
  _typesetResultView->showIssuesPane();
}

void ZDOSXProjectSidebar::showRawLogTypesetErrorsPane() {
  select(_typesetResultViewTabIndex);
  _typesetResultView->showRawLogPane();
}

// The tab is selected first, so that the search field lies in the current pane by the time it may
// be given the focus.
void ZDOSXProjectSidebar::showTextSearchPaneFocusingSearchField(bool focus) {
  select(_searchViewTabIndex);
  _searchView->showTextSearchPaneFocusingSearchField(focus);
}

void ZDOSXProjectSidebar::showTagSearchPaneFocusingSearchField(bool focus) {
  select(_searchViewTabIndex);
  _searchView->showTagSearchPaneFocusingSearchField(focus);
}

// The search view is created unconditionally in setupTabs, so this and the setters below use it
// without a null test.
void ZDOSXProjectSidebar::setGlobalSearchInitiator(std::function<void(zd::GlobalSearchInput const&)> initiator) {
  _searchView->textSearchView()->setGlobalSearchInitiator(std::move(initiator));
}

void ZDOSXProjectSidebar::setTextSearchEscapeKeyHandler(std::function<void()> handler) {
  _searchView->textSearchView()->setEscapeKeyHandler(std::move(handler));
}

// The tag search has an escape handler of its own; setting the one for the text search does not
// cover it.
void ZDOSXProjectSidebar::setTagSearchEscapeKeyHandler(std::function<void()> handler) {
  _searchView->tagSearchView()->setEscapeKeyHandler(std::move(handler));
}

void ZDOSXProjectSidebar::setGlobalSearchResultOutcome(std::shared_ptr<zd::GlobalSearchOutcome> const& outcome) {
  _searchView->setGlobalSearchResultOutcome(outcome);
}

void ZDOSXProjectSidebar::setTypesetLog(std::shared_ptr<zd::TypesetLog> const& log) { _typesetResultView->setTypesetLog(log); }

void ZDOSXProjectSidebar::documentLoadingDidComplete() {
  _contentsView->documentLoadingDidComplete();
  if (_fileBrowserView) _fileBrowserView->documentLoadingDidComplete();
}

std::shared_ptr<zdc::DocumentMerger> ZDOSXProjectSidebar::vanethDocumentMerger() const {
  return _vanethView ? _vanethView->documentMerger() : nullptr;
}

// Works from its arguments alone and gives null whenever no cloud project can be named: no host,
// no cloud file system, no workspace item, an item from another file system, or a failed lookup.
std::shared_ptr<zdw::Project> ZDOSXProjectSidebar::vanethProject(std::shared_ptr<zd::Workspace> const& workspace,
                                                                 std::shared_ptr<ZDVanethPaneHost> const& host) {
  auto const fileSystem = host ? host->vanethFileSystem() : nullptr;
  auto const item = workspace ? workspace->item() : nullptr;
  if (!fileSystem || !item) return nullptr;
  // Only the cloud file system's own items name a cloud project: a local folder that happens to
  // carry a project's identifier is not one.
  if (item->fileSystemIdentifier != fileSystem->identifier()) return nullptr;
  auto [project, error] = fileSystem->projectFromItem(item);
  // A local project is not in any cloud project: that is the ordinary case, not worth a line.
  if (error) return nullptr;
  return project;
}


// The container is set to the full new bounds here, and the tab view inside it follows through its
// autoresizing mask.
void ZDOSXProjectSidebar::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  _containerView->setFrame(bounds());
}
