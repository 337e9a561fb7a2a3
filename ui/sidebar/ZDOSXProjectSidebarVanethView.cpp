/*
 * Builds the pane around one of two contents, chosen in the constructor: the project view when a
 * cloud project is given, otherwise an offer to import the workspace, with the quota below it for
 * a signed-in user. A press of the import button goes through the handler set by the outer view to
 * attemptToImportCurrentWorkspaceToVaneth, which passes the workspace and host to the import
 * function. The workspace is held weakly, so the pane does not keep it alive.
 */
#include "ui/sidebar/ZDOSXProjectSidebarVanethView.h"

#include <QPointer>
#include <QPushButton>

#include "common/system/Log.h"
#include "core/vanethfs/VanethAppUtils.h"
#include "core/vanethfs/VanethFileSystem.h"
#include "platform/appkit/WidgetHostView.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/kit/tiles/ZDOSXTile.h"
#include "ui/organiser/ZDOSXVanethProjectsView.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/shared/ZDOSXOrganiserContext.h"
#include "ui/sidebar/ZDOSXProjectSidebarVanethProjectView.h"
#include "ui/sidebar/ZDProjectSidebarSupport.h"
#include "ui/sidebar/ZDVanethPaneHost.h"
#include "web/AccountManager.h"

namespace {

// The service's large icon, fitted into the offer's 32-point square.
QImage zdVanethOfferIcon() {
  QImage const icon = zdSidebarImage(zd::ArtworkManager::globalManager()->vanethIconLarge());
  // A null icon has nothing to scale and is returned as it is.
  if (icon.isNull()) return icon;
  double const ratio = icon.devicePixelRatio();
  // Scaled in device pixels and then marked with the same ratio: at a ratio of 2 a square icon
  // becomes 64 pixels wide and is drawn as 32 points. The proportions are kept, so a 200 by 100
  // icon at a ratio of 1 becomes 32 by 16.
  QImage fitted = icon.scaled(QSize(32, 32) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  fitted.setDevicePixelRatio(ratio);
  return fitted;
}

} // namespace

ZDOSXProjectSidebarNonVanethProjectView::ZDOSXProjectSidebarNonVanethProjectView(hxc::Rect const& frame,
                                                                                 std::shared_ptr<ZDVanethPaneHost> const& host)
    : ZDOSXView(frame) {
  _tessellation = new ZDOSXTessellation(bounds(), ZDOSXTessellationOrientationVertical);
  _tessellation->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  addSubview(_tessellation);

  _placeholderView = new ZDOSXPlaceholderView(hxc::Rect(0, 0, 100, 100));
  auto iconAppearance = zd::PlaceholderMessageAppearance::defaultAppearance();
  // Square, so the picture is not cut.
  iconAppearance.auxiliaryViewSize = hxc::Size(32, 32);
  auto titleAppearance = zd::PlaceholderMessageAppearance::defaultAppearance();
  auto explanationAppearance = zd::PlaceholderMessageAppearance::defaultAppearance();
  explanationAppearance.scale = 0;
  _importButton = new QPushButton(QStringLiteral("Import to Vaneth"));
  QFont small = _importButton->font();
  // Two points below the button's usual size, but at least 6: 13 becomes 11. A font sized in
  // pixels reports -1 here, which the minimum also raises to 6.
  small.setPointSizeF(std::max(6.0, small.pointSizeF() - 2));
  _importButton->setFont(small);
  _importButton->setToolTip(QStringLiteral("Import project to Zendri Vaneth..."));
  _importButton->setAccessibleName(QStringLiteral("Import to Vaneth"));
  QPointer<ZDOSXProjectSidebarNonVanethProjectView> weakSelf(this);
  QObject::connect(_importButton, &QPushButton::clicked, this, [weakSelf] {
    if (weakSelf) weakSelf->importToVanethButtonPressed();
  });
  auto buttonAppearance = zd::PlaceholderMessageAppearance::defaultAppearance();
  // The same 150 by 25 as the WidgetHostView that carries the button below; change the two
  // together.
  buttonAppearance.auxiliaryViewSize = hxc::Size(150, 25);
  _placeholderView->setMessages(
      {ZDPlaceholderMessage::withIcon(zdVanethOfferIcon(), iconAppearance),
       ZDPlaceholderMessage::withTitle(QStringLiteral("Project not under Zendri Vaneth"), titleAppearance),
       ZDPlaceholderMessage::withTitle(
           QStringLiteral("Connect your Zendri apps and streamline your workflow with Zendri Vaneth."), explanationAppearance),
       ZDPlaceholderMessage::withTitleAndCustomAuxView(
           QString(), new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 150, 25), _importButton), buttonAppearance)});

  auto placeholderTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 100), ZDEdgeInsets{}, _placeholderView);
  auto const accountManager = host ? host->accountManager() : nullptr;
  // Read once, while the view is built. A null host or account manager counts as signed out.
  bool const signedIn = accountManager && accountManager->signedIn();
  zdui::appkit::View* quotaPayload = nullptr;
  if (signedIn) {
    ZDOSXOrganiserContext context;
    context.accountManager = accountManager;
    _quotaView = new ZDOSXVanethQuotaView(hxc::Rect(0, 0, 10, 10), context);
    quotaPayload = _quotaView;
  }
  // The tile is made in both cases, so the stack has the same two head tiles. When signed out it
  // has no view to show and is set inactive.
  _quotaTile = std::make_shared<ZDOSXTileWithBackingView>(hxc::Size(0, 60), ZDEdgeInsets{}, quotaPayload);
  _quotaTile->addBorder(hxc::EBorderComponents::MaxYEdge);
  _quotaTile->setActive(signedIn);
  _tessellation->setHeadTiles({placeholderTile, _quotaTile});
  _tessellation->designateTileAsMainTile(placeholderTile, placeholderTile->size());
}

void ZDOSXProjectSidebarNonVanethProjectView::importToVanethButtonPressed() {
  // Does nothing until a handler is set; the outer view sets one right after creating this view.
  if (_importToVanethHandler) _importToVanethHandler();
}

ZDOSXProjectSidebarVanethView::ZDOSXProjectSidebarVanethView(hxc::Rect const& frame,
                                                             std::weak_ptr<zd::VanethImportWorkspace> workspace,
                                                             std::shared_ptr<zdw::Project> const& project,
                                                             std::shared_ptr<ZDVanethPaneHost> host)
    : ZDOSXView(frame), _workspaceController(std::move(workspace)), _host(std::move(host)) {
  // Whichever child is made is also kept as _contentView, so the sizing and adding at the end
  // serve both.
  if (project) {
    _vanethView = new ZDOSXProjectSidebarVanethProjectView(bounds(), project, _host);
    _contentView = _vanethView;
  } else {
    _nonVanethView = new ZDOSXProjectSidebarNonVanethProjectView(bounds(), _host);
    QPointer<ZDOSXProjectSidebarVanethView> weakSelf(this);
    // The handler is stored in the child, so it refers to this view weakly and does nothing once
    // the view is gone.
    _nonVanethView->setImportToVanethHandler([weakSelf] {
      if (weakSelf) weakSelf->attemptToImportCurrentWorkspaceToVaneth();
    });
    _contentView = _nonVanethView;
  }
  setAutoresizingMask(zdui::appkit::kViewMinXMargin);
  _contentView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  addSubview(_contentView);
}

// Null when the pane shows the import offer, since the merger belongs to the project view.
std::shared_ptr<zdc::DocumentMerger> ZDOSXProjectSidebarVanethView::documentMerger() const {
  return _vanethView ? _vanethView->documentMerger() : nullptr;
}

void ZDOSXProjectSidebarVanethView::attemptToImportCurrentWorkspaceToVaneth() {
  // The lock keeps the workspace alive for the length of this call. If it is already gone, that is
  // logged and nothing is imported.
  auto const workspace = _workspaceController.lock();
  if (!workspace) {
    ZDErr(hxc::String("Workspace controller is nil."));
    return;
  }
  if (!_host) return;
  auto const fileSystem = _host->vanethFileSystem();
  // The callback captures nothing of the pane, so it can run after the pane has been destroyed. It
  // only logs an error; a success needs no step here.
  zd::VanethAppUtils::attemptToIimportWorkspaceToVaneth(
      workspace, _host, fileSystem, _host->vanethAccount(), [](hxc::String const&, std::shared_ptr<hxc::BaseError<>> error) {
        // The import function has told the user; the pane stays as it is.
        if (error) ZDErr(hxc::String("Failed to import the workspace into a Vaneth project: %@"), error->message);
      });
}
