/*
 * Fills the metadata section and the tabs from one project record and turns the user's edits into
 * requests to the project manager. Results come back through the project cache's observer:
 * projectCacheDidProcess queues an alert for a refused change, then refreshProjectOf looks the
 * record up by its public id and queues its replacement and updateProjectData on the main thread.
 * Code on the cache's thread reads only the shared Lookup and carries the view as a QPointer,
 * which is tested on the main thread. The edit and add sheets share _sheet, so one of them at a
 * time can be open.
 */
#include "ui/sidebar/ZDOSXProjectSidebarVanethProjectView.h"

#include <QCoreApplication>
#include <QPushButton>

#include "common/system/Log.h"
#include "ui/kit/tabs/ZDOSXTabView.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/kit/tiles/ZDOSXTile.h"
#include "ui/sidebar/ZDOSXProjectSidebarVanethCollaborations.h"
#include "ui/sidebar/ZDOSXProjectSidebarVanethHistory.h"
#include "ui/sidebar/ZDOSXProjectSidebarVanethProjectMetadataSection.h"
#include "ui/sidebar/ZDOSXVanethActionSheets.h"
#include "ui/sidebar/ZDOSXVanethMergeSheet.h"
#include "ui/sidebar/ZDVanethPaneHost.h"
#include "web/AccountManager.h"
#include "web/Mutation.h"
#include "web/ProjectManager.h"
#include "web/Records.h"

namespace {

// Runs the block on the main thread, from any thread.
void zdVanethViewOnMainThread(std::function<void()> block) {
  // Queued even when the caller is already on the main thread, so the block runs later, from the
  // event loop. The receiver is the application and not a view, so a block still runs after its
  // view is gone and must test its own pointer.
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(block), Qt::QueuedConnection);
}

// Null without a host or an account manager. The result is not kept by the view, so each call
// works with the manager of that moment.
std::shared_ptr<zdw::ProjectManager> zdVanethViewProjectManager(std::shared_ptr<ZDVanethPaneHost> const& host) {
  auto manager = host ? host->accountManager() : nullptr;
  return manager ? manager->projectManagerSnapshot() : nullptr;
}

} // namespace

// The order matters: _lookup and the owner flag are set before the sections that take them, and
// the sections must exist before updateProjectData fills them at the end. A null host or project
// is accepted here.
ZDOSXProjectSidebarVanethProjectView::ZDOSXProjectSidebarVanethProjectView(hxc::Rect const& frame,
                                                                           std::shared_ptr<zdw::Project> project,
                                                                           std::shared_ptr<ZDVanethPaneHost> host)
    : ZDOSXView(frame), _project(std::move(project)), _host(std::move(host)) {
  // The id is copied out of the record because _project is replaced on the main thread while the
  // cache's thread does its lookup. Without a project the id is empty, and refreshProjectOf
  // returns at once.
  _lookup = std::make_shared<Lookup>(Lookup{_project ? _project->pub_id : hxc::String(), _host});
  auto const accountManager = _host ? _host->accountManager() : nullptr;
  if (!accountManager) ZDErr(hxc::String("Account manager is nil."));
  auto const user = accountManager ? accountManager->user() : nullptr;
  // False when there is no user or no project. The collaborators section receives the value when
  // it is built below.
  _isCurrentUserProjectOwner = user && _project && user->id == _project->owner;

  _rootTessellation = new ZDOSXTessellation(bounds(), ZDOSXTessellationOrientationVertical);
  _rootTessellation->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  addSubview(_rootTessellation);

  // The URL provider and the cache observer capture this shared Lookup instead of the view, so
  // neither needs the view to be alive in order to reach the host.
  auto const lookup = _lookup;
  _metadataSection = new ZDOSXProjectSidebarVanethProjectMetadataSection(
      hxc::Rect(0, 0, 10, 10), _project, [lookup](std::shared_ptr<zdw::Project> const& shown) {
        auto const manager = zdVanethViewProjectManager(lookup->host);
        return manager && shown ? manager->urlForProject(shown) : hxc::String();
      });
  QPointer<ZDOSXProjectSidebarVanethProjectView> weakSelf(this);
  QObject::connect(_metadataSection->editButton(), &QPushButton::clicked, this, [weakSelf] {
    if (weakSelf) weakSelf->infoSectionEditButtonPressed();
  });

  _tabContainerView = new ZDOSXTabView(bounds(), true, 0);
  _tabContainerView->setHeaderButtonHeight(20, 3);
  _tabContainerView->setMinimumHeaderButtonWidth(16);
  _tabContainerView->setInterHeaderButtonSpacing(6);
  _tabContainerView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  _collaboratorsSection = new ZDOSXProjectSidebarVanethCollaborations(
      hxc::Rect(0, 0, 100, 30), _isCurrentUserProjectOwner,
      [weakSelf] {
        if (weakSelf) weakSelf->addCollaboratioButtonPressed();
      },
      [weakSelf](Collaborations const& chosen) {
        // Passes a copy, so a change to the caller's list during the call cannot affect the
        // deletion.
        if (weakSelf) weakSelf->deleteCollaborations(Collaborations(chosen));
      });
  _historySection = new ZDOSXProjectSidebarVanethHistory(hxc::Rect(0, 0, 10, 10));
  _tabContainerView->setTabs(
      {new ZDOSXTabViewTab(_collaboratorsSection, QStringLiteral("Collaborators"), QImage(),
                           QStringLiteral("Collaborators on the project...")),
       new ZDOSXTabViewTab(_historySection, QStringLiteral("History"), QImage(),
                           QStringLiteral("Recent history of activities in the project..."))});
  _tabContainerView->setCurrentTabIndex(0);

  // The height of 220 is only a start: updateProjectData, at the end of this constructor, replaces
  // it with the section's required height.
  _metadataSectionTile = std::make_shared<ZDOSXTileWithBackingView>(hxc::Size(0, 220), ZDEdgeInsets{}, _metadataSection);
  _metadataSectionTile->addBorder(hxc::EBorderComponents::MinYEdge);
  auto spacer = std::make_shared<ZDOSXTile>(hxc::Size(0, 5), ZDEdgeInsets{}, nullptr);
  auto tabTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 30), ZDEdgeInsets{}, _tabContainerView);
  _rootTessellation->setHeadTiles({_metadataSectionTile, spacer, tabTile});
  _rootTessellation->designateTileAsMainTile(tabTile, tabTile->size());

  _documentMerger = std::make_shared<ZDOSXVanethDocumentMerger>(this);

  // Without a project manager or cache there is no observer, and the view keeps the given record
  // until refreshProject is called. The token stands for the observation and is dropped in the
  // destructor.
  if (auto const manager = projectManager(); manager && manager->projectCache()) {
    _projectCacheChangeToken = manager->projectCache()->observable->addObserverBlock(
        [lookup, weakSelf](std::shared_ptr<hxc::BaseError<>> error, std::shared_ptr<zdw::Mutation> mutation) {
          projectCacheDidProcess(lookup, weakSelf, error, mutation);
        });
  }
  updateProjectData();
}

// Blocks that were queued before the token is dropped still run afterwards; they find their
// QPointer empty and do nothing.
ZDOSXProjectSidebarVanethProjectView::~ZDOSXProjectSidebarVanethProjectView() {
  // No further reports reach a view that is going.
  _projectCacheChangeToken.reset();
}

std::shared_ptr<zdc::DocumentMerger> ZDOSXProjectSidebarVanethProjectView::documentMerger() const { return _documentMerger; }

ZDOSXVanethActionSheet* ZDOSXProjectSidebarVanethProjectView::currentSheet() const { return _sheet.data(); }

std::shared_ptr<zdw::ProjectManager> ZDOSXProjectSidebarVanethProjectView::projectManager() const {
  return zdVanethViewProjectManager(_host);
}

// The metadata section is filled before its height is read, because requiredHeight() depends on
// the new texts. The tile keeps its width and takes that height, and only then is the stack tiled
// again: a title of 14 and a description of 20 make it 14 + 20 + 125 = 159 high.
void ZDOSXProjectSidebarVanethProjectView::updateProjectData() {
  ++_projectDataUpdates;
  _metadataSection->updateProject(_project);
  _collaboratorsSection->updateCollaborations(_project ? _project->collaborations : Collaborations());
  _historySection->updateHistoryForProject(_project);
  hxc::Size size = _metadataSectionTile->size();
  size.height = _metadataSection->requiredHeight();
  _metadataSectionTile->setSize(size);
  _rootTessellation->retile();
}

void ZDOSXProjectSidebarVanethProjectView::refreshProject() { refreshProjectOf(_lookup, QPointer(this)); }

// Static, so that it can run on the cache's thread without touching the view's fields. When there
// is no manager or the project is not found, nothing is posted and the old record stays on show.
void ZDOSXProjectSidebarVanethProjectView::refreshProjectOf(std::shared_ptr<Lookup> const& lookup,
                                                            QPointer<ZDOSXProjectSidebarVanethProjectView> const& view) {
  if (!lookup || lookup->pubId.length() == 0) return;
  auto const manager = zdVanethViewProjectManager(lookup->host);
  if (!manager) return;
  auto project = manager->projectByPubId(lookup->pubId);
  if (!project) {
    ZDErr(hxc::String("Project %@ gone missing from the list."), lookup->pubId);
    return;
  }
  // The record is replaced where it is read: on the main thread.
  zdVanethViewOnMainThread([view, project] {
    if (!view) return;
    view->_project = project;
    view->updateProjectData();
  });
}

// The alert's block is posted before the refresh's block, so serviceRefusedMutation compares the
// mutation with the record shown before this refresh. The refresh follows both a success and a
// refusal.
void ZDOSXProjectSidebarVanethProjectView::projectCacheDidProcess(std::shared_ptr<Lookup> const& lookup,
                                                                  QPointer<ZDOSXProjectSidebarVanethProjectView> view,
                                                                  std::shared_ptr<hxc::BaseError<>> const& error,
                                                                  std::shared_ptr<zdw::Mutation> const& mutation) {
  if (error && mutation) {
    zdVanethViewOnMainThread([view, error, mutation] {
      if (view) view->serviceRefusedMutation(error, mutation);
    });
  }
  refreshProjectOf(lookup, view);
}

// Chooses a title only for a change that concerns the shown project; otherwise the title stays
// empty and no alert appears. An update is matched by its object's id and a new collaborator by
// its parent's id.
void ZDOSXProjectSidebarVanethProjectView::serviceRefusedMutation(std::shared_ptr<hxc::BaseError<>> const& error,
                                                                  std::shared_ptr<zdw::Mutation> const& mutation) {
  if (!_host || !_project || !mutation) return;
  hxc::String title;
  if (mutation->apiVerb == zdw::kAPIVerbProjects && mutation->type == zdw::Mutation::kUpdate &&
      mutation->objectPubId == _project->pub_id) {
    title = hxc::String("Failed to update the project.");
  } else if (mutation->apiVerb == zdw::kAPIVerbCollaborations && mutation->type == zdw::Mutation::kCreate &&
             mutation->parentPubId == _project->pub_id) {
    title = hxc::String("Failed to add collaborator.");
  } else if (mutation->apiVerb == zdw::kAPIVerbCollaborations && mutation->type == zdw::Mutation::kDelete) {
    // A deletion is matched by finding its collaboration in the shown record: if the record lists
    // A and C, a refused deletion of C is alerted, while one of D is ignored.
    for (auto const& collaboration : _project->collaborations) {
      if (collaboration && collaboration->pub_id == mutation->objectPubId) title = hxc::String("Failed to delete collaboration.");
    }
  }
  if (title.length() == 0) return;
  // error is not null here, since projectCacheDidProcess posts the call only when both error and
  // mutation are set.
  _host->alert(title, error->message);
}

// A press is ignored while a sheet is open. _sheet is a QPointer, so it also becomes null when the
// sheet is deleted, and the next press is then accepted.
void ZDOSXProjectSidebarVanethProjectView::infoSectionEditButtonPressed() {
  if (!_project || _sheet) return;
  auto* sheet = new ZDOSXVanethMetadataEditSheet(_project->title, _project->description);
  _sheet = sheet;
  QPointer<ZDOSXProjectSidebarVanethProjectView> weakSelf(this);
  bool const begun = sheet->beginOn(this, [weakSelf, sheet](int64_t code) {
    // Deletion waits for the event loop, so the sheet's title and description can still be read
    // further down in this block.
    sheet->deleteLater();
    // Cleared before the return code is looked at, so that a cancelled sheet makes room for the
    // next one too.
    if (weakSelf && weakSelf->_sheet == sheet) weakSelf->_sheet = nullptr;
    if (code != zdui::appkit::Sheet::kDoneReturn || !weakSelf || !weakSelf->_project) return;
    auto const manager = weakSelf->projectManager();
    if (!manager) {
      weakSelf->_host->alert(hxc::String("Failed to update the project."), hxc::String("You're not currently logged in."));
      return;
    }
    // The id comes from the record held when the sheet closes, as a refresh may have replaced
    // _project while it was open. Nothing is redrawn here; a processed change arrives through the
    // cache's observer.
    if (auto error = manager->updateProject(weakSelf->_project->pub_id, sheet->currentTitle(), sheet->currentDescription())) {
      weakSelf->_host->alert(hxc::String("Failed to update the project."), error->message);
    }
  });
  // A sheet that did not begin is deleted at once, which also empties _sheet.
  if (!begun) delete sheet;
}

// The sheet is owned and released as in infoSectionEditButtonPressed, and the same _sheet keeps
// the two from being open together.
void ZDOSXProjectSidebarVanethProjectView::addCollaboratioButtonPressed() {
  if (!_project || _sheet) return;
  auto* sheet = new ZDOSXVanetAddCollaboratorSheet();
  _sheet = sheet;
  QPointer<ZDOSXProjectSidebarVanethProjectView> weakSelf(this);
  bool const begun = sheet->beginOn(this, [weakSelf, sheet](int64_t code) {
    sheet->deleteLater();
    if (weakSelf && weakSelf->_sheet == sheet) weakSelf->_sheet = nullptr;
    if (code != zdui::appkit::Sheet::kDoneReturn || !weakSelf || !weakSelf->_project) return;
    auto const manager = weakSelf->projectManager();
    if (!manager) {
      weakSelf->_host->alert(hxc::String("Failed to add collaborator."), hxc::String("You're not currently logged in."));
      return;
    }
    if (auto error = manager->createCollaboration(weakSelf->_project, sheet->collaboratorHandle())) {
      weakSelf->_host->alert(hxc::String("Failed to add collaborator."), error->message);
    }
  });
  if (!begun) delete sheet;
}

void ZDOSXProjectSidebarVanethProjectView::deleteCollaborations(Collaborations const& collaborations) {
  if (collaborations.empty() || !_host) return;
  hxc::String list;
  // A flag and not an index, so that a skipped null entry at the front leaves no empty first line.
  // Two collaborators give two lines, each a name with the e-mail in brackets.
  bool first = true;
  for (auto const& collaboration : collaborations) {
    if (!collaboration) continue;
    if (!first) list = list + hxc::String("\n");
    first = false;
    list = list + collaboration->collaborator_username + hxc::String(" (") + collaboration->collaborator_email + hxc::String(")");
  }
  hxc::String const text = hxc::String("Are you sure you would like to remove the following collaborator(s) from this "
                                       "project? Access to this project will be revoked from collaborators as a "
                                       "result.\n\n") +
                           list;
  QPointer<ZDOSXProjectSidebarVanethProjectView> weakSelf(this);
  // The block below holds the host and its own copy of the list, not the view, so a confirmed
  // deletion goes ahead even if the view has been closed or refreshed in the meantime.
  auto const host = _host;
  host->confirm(hxc::String("Remove collaborators?"), text, hxc::String("Delete"), hxc::String("Cancel"),
                [host, collaborations] {
                  auto const accountManager = host->accountManager();
                  // Looked up only after the user confirms, since the account may have signed out
                  // while the question was open. A signed-out account is treated as having no
                  // manager.
                  auto const manager = accountManager && accountManager->signedIn() ? accountManager->projectManagerSnapshot() : nullptr;
                  if (!manager) {
                    host->alert(hxc::String("Failed to delete collaboration."), hxc::String("You're not currently logged in."));
                    return;
                  }
                  // Each collaboration is a request of its own, and a refusal does not stop the
                  // loop: if the second of three is refused, the first and third are still sent
                  // and one alert appears.
                  for (auto const& collaboration : collaborations) {
                    if (auto error = manager->deleteCollaboration(collaboration)) {
                      host->alert(hxc::String("Failed to delete collaboration."), error->message);
                    }
                  }
                });
}
