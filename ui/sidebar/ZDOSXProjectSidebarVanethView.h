// ZDOSXProjectSidebarVanethView: the pane behind the sidebar's Vaneth tab. It decides once, when
// made, what it shows: for a cloud project the project view (ZDOSXProjectSidebarVanethProjectView),
// for any other project the offer to import it into the web service
// (ZDOSXProjectSidebarNonVanethProjectView). It hands the project view's document merger on to
// the sidebar.
//
// The import offer is a placeholder (icon, title, explanation, the "Import to Vaneth" button) above
// the strip of the user's private-project quota, shown only while an account was signed in when
// the pane was made. The import itself is the cloud-project file system's (it asks first and
// alerts every failure); the pane holds the project's workspace weakly.
//
// Threads: the main thread.
#pragma once

#include <functional>
#include <memory>

#include "ui/kit/base/ZDOSXView.h"
#include "web/Project.h"

class QPushButton;
class ZDOSXPlaceholderView;
class ZDOSXProjectSidebarVanethProjectView;
class ZDOSXTessellation;
class ZDOSXTileWithBackingView;
class ZDOSXVanethQuotaView;
class ZDVanethPaneHost;

namespace zd {
class VanethImportWorkspace;
}
namespace zdc {
class DocumentMerger;
}

class ZDOSXProjectSidebarNonVanethProjectView : public ZDOSXView {
public:
  ZDOSXProjectSidebarNonVanethProjectView(hxc::Rect const& frame, std::shared_ptr<ZDVanethPaneHost> const& host);

  [[nodiscard]] std::function<void()> const& importToVanethHandler() const { return _importToVanethHandler; }
  void setImportToVanethHandler(std::function<void()> handler) { _importToVanethHandler = std::move(handler); }
  void importToVanethButtonPressed();

  [[nodiscard]] ZDOSXPlaceholderView* placeholderView() const { return _placeholderView; }
  [[nodiscard]] QPushButton* importButton() const { return _importButton; }
  // Null while nobody was signed in when the view was made.
  [[nodiscard]] ZDOSXVanethQuotaView* quotaView() const { return _quotaView; }
  [[nodiscard]] std::shared_ptr<ZDOSXTileWithBackingView> const& quotaTile() const { return _quotaTile; }

private:
  std::function<void()> _importToVanethHandler;
  ZDOSXTessellation* _tessellation;
  ZDOSXPlaceholderView* _placeholderView;
  QPushButton* _importButton;
  ZDOSXVanethQuotaView* _quotaView = nullptr;
  std::shared_ptr<ZDOSXTileWithBackingView> _quotaTile;
};

class ZDOSXProjectSidebarVanethView : public ZDOSXView {
public:
  // `project` is the cloud project the workspace lies in, or null for any other project.
  ZDOSXProjectSidebarVanethView(hxc::Rect const& frame, std::weak_ptr<zd::VanethImportWorkspace> workspace,
                                std::shared_ptr<zdw::Project> const& project, std::shared_ptr<ZDVanethPaneHost> host);

  // The project view's merger; null while the pane shows the import offer.
  [[nodiscard]] std::shared_ptr<zdc::DocumentMerger> documentMerger() const;
  [[nodiscard]] ZDOSXProjectSidebarVanethProjectView* vanethView() const { return _vanethView; }
  [[nodiscard]] ZDOSXProjectSidebarNonVanethProjectView* nonVanethView() const { return _nonVanethView; }
  [[nodiscard]] ZDOSXView* contentView() const { return _contentView; }

  void attemptToImportCurrentWorkspaceToVaneth();

private:
  std::weak_ptr<zd::VanethImportWorkspace> _workspaceController;
  std::shared_ptr<ZDVanethPaneHost> _host;
  ZDOSXProjectSidebarVanethProjectView* _vanethView = nullptr;
  ZDOSXProjectSidebarNonVanethProjectView* _nonVanethView = nullptr;
  ZDOSXView* _contentView = nullptr;
};
