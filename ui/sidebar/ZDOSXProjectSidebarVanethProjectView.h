// ZDOSXProjectSidebarVanethProjectView: what the cloud-project pane shows for a cloud project: the
// project's metadata on top and, below, the tabs Collaborators and History. Edits of title and
// description and added or removed collaborators become requests to the signed-in user's project
// manager; the view never changes what it shows after a request: when the project cache reports
// a processed change it looks the project up again and redraws. A request the project manager
// refuses at once, or one the web service refuses later, is alerted.
//
// The view owns the project's document merger (ZDOSXVanethDocumentMerger), which shows the
// merge-conflict sheet on the view's window; the merger holds the view weakly.
//
// Threads: the main thread. The project cache reports on its own thread: the lookup runs there,
// and the record is replaced, and the sections redrawn, in a block on the main thread.
#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "common/core/Deferred.h"
#include "ui/kit/base/ZDOSXView.h"
#include "web/Collaboration.h"
#include "web/Project.h"

class ZDOSXProjectSidebarVanethCollaborations;
class ZDOSXProjectSidebarVanethHistory;
class ZDOSXProjectSidebarVanethProjectMetadataSection;
class ZDOSXTabView;
class ZDOSXTessellation;
class ZDOSXTileWithBackingView;
class ZDOSXVanethDocumentMerger;
class ZDOSXVanethActionSheet;
class ZDVanethPaneHost;

namespace zdc {
class DocumentMerger;
}
namespace zdw {
class Mutation;
class ProjectManager;
} // namespace zdw

class ZDOSXProjectSidebarVanethProjectView : public ZDOSXView {
public:
  using Collaborations = std::vector<std::shared_ptr<zdw::Collaboration>>;

  ZDOSXProjectSidebarVanethProjectView(hxc::Rect const& frame, std::shared_ptr<zdw::Project> project,
                                       std::shared_ptr<ZDVanethPaneHost> host);
  ~ZDOSXProjectSidebarVanethProjectView() override;

  [[nodiscard]] std::shared_ptr<zdw::Project> const& project() const { return _project; }
  [[nodiscard]] std::shared_ptr<zdc::DocumentMerger> documentMerger() const;
  [[nodiscard]] bool isCurrentUserProjectOwner() const { return _isCurrentUserProjectOwner; }
  [[nodiscard]] ZDOSXProjectSidebarVanethProjectMetadataSection* metadataSection() const { return _metadataSection; }
  [[nodiscard]] ZDOSXProjectSidebarVanethCollaborations* collaboratorsSection() const { return _collaboratorsSection; }
  [[nodiscard]] ZDOSXProjectSidebarVanethHistory* historySection() const { return _historySection; }
  [[nodiscard]] ZDOSXTabView* tabContainerView() const { return _tabContainerView; }
  [[nodiscard]] ZDOSXTileWithBackingView* metadataSectionTile() const { return _metadataSectionTile.get(); }
  // The action sheet now shown by the view, if any.
  [[nodiscard]] ZDOSXVanethActionSheet* currentSheet() const;
  // How many times the sections were filled from a record.
  [[nodiscard]] uint64_t projectDataUpdates() const { return _projectDataUpdates; }

  void infoSectionEditButtonPressed();
  void addCollaboratioButtonPressed();
  void deleteCollaborations(Collaborations const& collaborations);
  // Looks the project up again; may run on any thread (the record is replaced on the main thread).
  void refreshProject();
  void updateProjectData();

  // What the project cache's thread may read: fixed at creation.
  struct Lookup {
    hxc::String pubId;
    std::shared_ptr<ZDVanethPaneHost> host;
  };

private:
  [[nodiscard]] std::shared_ptr<zdw::ProjectManager> projectManager() const;
  // The project cache reported a processed change (on its thread).
  static void projectCacheDidProcess(std::shared_ptr<Lookup> const& lookup, QPointer<ZDOSXProjectSidebarVanethProjectView> view,
                                     std::shared_ptr<hxc::BaseError<>> const& error, std::shared_ptr<zdw::Mutation> const& mutation);
  static void refreshProjectOf(std::shared_ptr<Lookup> const& lookup, QPointer<ZDOSXProjectSidebarVanethProjectView> const& view);
  // A refusal of a change of this project is alerted.
  void serviceRefusedMutation(std::shared_ptr<hxc::BaseError<>> const& error, std::shared_ptr<zdw::Mutation> const& mutation);

  std::shared_ptr<zdw::Project> _project;
  std::shared_ptr<Lookup> _lookup;
  std::shared_ptr<ZDVanethPaneHost> _host;
  bool _isCurrentUserProjectOwner = false;
  ZDOSXTessellation* _rootTessellation;
  ZDOSXProjectSidebarVanethProjectMetadataSection* _metadataSection;
  std::shared_ptr<ZDOSXTileWithBackingView> _metadataSectionTile;
  ZDOSXTabView* _tabContainerView;
  ZDOSXProjectSidebarVanethCollaborations* _collaboratorsSection;
  ZDOSXProjectSidebarVanethHistory* _historySection;
  std::shared_ptr<ZDOSXVanethDocumentMerger> _documentMerger;
  std::shared_ptr<hxc::Deferred> _projectCacheChangeToken;
  QPointer<ZDOSXVanethActionSheet> _sheet;
  uint64_t _projectDataUpdates = 0;
};
