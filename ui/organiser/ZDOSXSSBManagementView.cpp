#include "ui/organiser/ZDOSXSSBManagementView.h"

#include <QApplication>
#include <QPushButton>

#include "core/filesystems/LocalSharedFileSystem.h"
#include "core/filesystems/LocalSharedFileSystemCache.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/kit/utilities/ZDDateFormatter.h"
#include "ui/preferences/ZDOSXPreferenceControls.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

namespace {

std::shared_ptr<zd::LocalSharedFileSystemCache> zdOrgSharedCache(ZDOSXOrganiserContext const& context) {
  return context.sharedLocationsCache ? context.sharedLocationsCache : zd::LocalSharedFileSystemCache::globalCache();
}

ZDOSXPreferenceButton* zdOrgSSBButton(QString const& title, std::function<void()> action) {
  auto* host = new ZDOSXPreferenceButton(title);
  host->setAction(std::move(action));
  return host;
}

} // namespace

ZDOSXSSBManagementCellData::ZDOSXSSBManagementCellData(QString const& path, QString const& detail, int64_t linkDate, int32_t type, bool available)
    : ZDOSXTableDetailCellData(path, detail, QImage()), _path(path), _linkDate(linkDate), _type(type), _available(available) {}

ZDOSXSSBManagementView::ZDOSXSSBManagementView(hxc::Rect const& frame, ZDOSXOrganiserContext context)
    : ZDOSXView(frame), _context(std::move(context)) {
  setAutoresizesSubviews(true);
  auto* root = new ZDOSXTessellation(bounds(), 2);
  root->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  addSubview(root);
  auto* container = new ZDOSXView(hxc::Rect(0, 0, 100, 100));
  container->setAutoresizesSubviews(true);
  _placeholderView = new ZDOSXPlaceholderView(container->bounds());
  _placeholderView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  auto const appearance = zd::PlaceholderMessageAppearance::defaultAppearance();
  auto small = appearance;
  small.scale = 0;
  _placeholderView->setMessages({ZDPlaceholderMessage::withTitle(QStringLiteral("No Granted Files or Folders"), appearance),
                                 ZDPlaceholderMessage::withTitle(QStringLiteral("Grant Zendri access to a folder to work on the documents in it."), small)});
  container->addSubview(_placeholderView);
  auto parameters = std::make_shared<ZDOSXTableDisplayParameters>();
  parameters->setAllowsMultipleSelection(true);
  _table = new ZDOSXTableView(container->bounds(), parameters, nullptr);
  _table->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  _table->underlyingOutlineView()->setAccessibleName(QStringLiteral("File Accessibility Table"));
  _table->setRootRow(std::make_shared<ZDOSXTableRowData>(true));
  container->addSubview(_table);

  QPointer<ZDOSXSSBManagementView> weakSelf(this);
  auto call = [weakSelf](void (ZDOSXSSBManagementView::*action)()) {
    return [weakSelf, action] {
      if (weakSelf) (weakSelf.data()->*action)();
    };
  };
  _table->setDeleteKeyPressHandler([weakSelf](ZDOSXTableRowDataPtr) {
    if (weakSelf) weakSelf->revokeSelected();
  });
  auto* grant = zdOrgSSBButton(QStringLiteral("Grant Access..."), call(&ZDOSXSSBManagementView::grantAccess));
  auto* revoke = zdOrgSSBButton(QStringLiteral("Revoke"), call(&ZDOSXSSBManagementView::revokeSelected));
  auto* revokeAll = zdOrgSSBButton(QStringLiteral("Revoke All"), call(&ZDOSXSSBManagementView::revokeAll));
  auto* learnMore = zdOrgSSBButton(QStringLiteral("Learn more..."), call(&ZDOSXSSBManagementView::learnMoreButtonPressed));
  _learnMoreButton = learnMore->button();
  _learnMoreButton->setAccessibleName(QStringLiteral("Learn more about Sandboxing..."));
  _learnMoreButton->setToolTip(QStringLiteral("Learn more about Sandboxing..."));
  _ssbHost = std::make_unique<ZDOSXSSBSlideshowHost>(this);
  _ssbHost->openURL = _context.openURL;
  _table->dragDropHandler().setDropHandlerForRawPaths([weakSelf](QStringList paths, ZDOSXTableRowDataPtr, int64_t) {
    if (weakSelf) weakSelf->pathsDropped(paths);
    return 0; // not taken as handled: the grants come through the requests
  });
  _grantButton = grant->button();
  _revokeButton = revoke->button();
  _revokeAllButton = revokeAll->button();
  auto* buttons = new ZDOSXTessellation(hxc::Rect(0, 0, 100, 34), 1);
  buttons->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(130, 0), ZDEdgeInsets{5, 6, 5, 3}, grant),
                         std::make_shared<ZDOSXTile>(hxc::Size(120, 0), ZDEdgeInsets{5, 3, 5, 3}, learnMore)});
  buttons->setTailTiles({std::make_shared<ZDOSXTile>(hxc::Size(100, 0), ZDEdgeInsets{5, 3, 5, 6}, revokeAll),
                         std::make_shared<ZDOSXTile>(hxc::Size(90, 0), ZDEdgeInsets{5, 3, 5, 3}, revoke)});
  auto containerTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 100), ZDEdgeInsets{}, container);
  root->setHeadTiles({containerTile});
  root->setTailTiles({std::make_shared<ZDOSXTile>(hxc::Size(0, 34), ZDEdgeInsets{}, buttons)});
  root->designateTileAsMainTile(containerTile, hxc::Size(0, 100));

  if (auto observable = zd::LocalSharedFileSystem::urlRegistrationObservable()) {
    _registrationToken = observable->addObserverBlock([weakSelf](hxc::String) {
      // Registrations may be told of on any thread: only a hop to the main queue here.
      QMetaObject::invokeMethod(
          qApp,
          [weakSelf] {
            if (weakSelf) weakSelf->refreshList();
          },
          Qt::QueuedConnection);
    });
  }
  refreshList();
}

ZDOSXSSBManagementView::~ZDOSXSSBManagementView() {
  _registrationToken.reset();
  _ssbHost.reset();
}

void ZDOSXSSBManagementView::learnMoreButtonPressed() { _ssbHost->showSSBGeneralInfoSlideshow(); }

void ZDOSXSSBManagementView::pathsDropped(QStringList const& paths) {
  for (QString const& path : paths) {
    _ssbHost->showSSBSolicitationSlideshowWithSuggestedPath(path, zd::kSSBSolicitationPurposeDraggedPath, [](zd::SSBSolicitationUserChoice) {});
  }
}

void ZDOSXSSBManagementView::refreshList() {
  std::vector<ZDOSXTableRowDataPtr> rows;
  if (auto cache = zdOrgSharedCache(_context)) {
    for (auto const& url : zd::LocalSharedFileSystem::allRegisteredURLs(cache)) {
      QString const kind = url.type == 0 ? QStringLiteral("Folder") : QStringLiteral("File");
      QString const when = url.linkDate > 0 ? zd::ui::ZDDateFormatter::defaultFormatter().stringFromTimestamp(url.linkDate) : QStringLiteral("-");
      QString const detail = url.available ? QStringLiteral("%1 · granted %2").arg(kind, when) : QStringLiteral("%1 · not reachable now").arg(kind);
      auto row = std::make_shared<ZDOSXTableRowData>(false);
      row->setCells({std::make_shared<ZDOSXSSBManagementCellData>(zdOrgText(url.path), detail, url.linkDate, url.type, url.available)});
      row->setRowHeight({true, 40});
      rows.push_back(std::move(row));
    }
  }
  bool const any = !rows.empty();
  _table->rootRow()->setChildRows(std::move(rows));
  _table->reloadData();
  _table->expandRow(_table->rootRow(), true);
  _placeholderView->setHidden(any);
  _table->setHidden(!any);
  _revokeAllButton->setEnabled(any);
}

QStringList ZDOSXSSBManagementView::listedPaths() const {
  QStringList paths;
  for (auto const& row : _table->rootRow()->childRows()) {
    if (auto cell = std::dynamic_pointer_cast<ZDOSXSSBManagementCellData>(row->primaryCell())) paths.append(cell->path());
  }
  return paths;
}

void ZDOSXSSBManagementView::grantAccess() {
  QPointer<ZDOSXSSBManagementView> weakSelf(this);
  auto finish = [weakSelf](QString const& chosen) {
    if (!weakSelf) return;
    int64_t granted = 0;
    if (!chosen.isEmpty()) {
      auto const cache = zdOrgSharedCache(weakSelf->_context);
      auto [data, error] = zd::LocalSharedFileSystem::createBookmarkDataForURL(zd::sandbox::URL::fileURLWithPath(zdOrgString(chosen)));
      if (!error && cache) {
        auto registered = zd::LocalSharedFileSystem::registerSecurityScopedURLData(data, cache);
        error = registered.second;
      }
      if (error) {
        weakSelf->_context.alert(QStringLiteral("Failed to grant access"), zdOrgText(error->message));
      } else {
        granted = 1;
      }
      weakSelf->refreshList();
    }
    // Reported once, after the panel, whatever it answered.
    if (weakSelf->grantReported) weakSelf->grantReported(granted);
  };
  if (!_context.beginOpenPanel) {
    finish(QString());
    return;
  }
  _context.beginOpenPanel(finish);
}

void ZDOSXSSBManagementView::revokeSelected() {
  QStringList paths;
  for (auto const& row : _table->selectedRows()) {
    if (auto cell = row ? std::dynamic_pointer_cast<ZDOSXSSBManagementCellData>(row->primaryCell()) : nullptr) paths.append(cell->path());
  }
  revokePaths(paths);
}

void ZDOSXSSBManagementView::revokeAll() { revokePaths(listedPaths()); }

void ZDOSXSSBManagementView::revokePaths(QStringList const& paths) {
  if (paths.isEmpty()) return;
  auto const cache = zdOrgSharedCache(_context);
  if (!cache) return;
  QStringList failures;
  for (auto const& url : zd::LocalSharedFileSystem::allRegisteredURLs(cache)) {
    if (!paths.contains(zdOrgText(url.path))) continue;
    if (auto error = zd::LocalSharedFileSystem::unregisterSecurityScopedURL(url, cache)) {
      failures.append(QStringLiteral("%1: %2").arg(zdOrgText(url.path), zdOrgText(error->message)));
    }
  }
  // Every failure of one revoke in one alert.
  if (!failures.isEmpty()) _context.alert(QStringLiteral("Failed to revoke access"), failures.join(QLatin1Char('\n')));
  refreshList();
}
