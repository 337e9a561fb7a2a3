/*
 * Stacks two tiles: the statistics at the head and the tab view, as the main tile, in the rest.
 * The constructor reads the counts once, then keeps them current through observers on the
 * metadata; a third observer follows the height of the statistics and resizes their tile. The jump
 * delegate is held weakly and handed on to both tab panes.
 */
#include "ui/sidebar/ZDOSXProjectSidebarContentsView.h"

#include <QPointer>

#include "platform/appkit/StringBridge.h"
#include "ui/resources/ZDLocalisationManager.h"

ZDOSXProjectSidebarContentsView::ZDOSXProjectSidebarContentsView(hxc::Rect const& frame,
                                                                 std::shared_ptr<zd::Workspace> const& workspace,
                                                                 std::shared_ptr<zd::ProjectMetadata> metadata,
                                                                 std::shared_ptr<ZDProjectSidebarJumpDelegate> const& jumpDelegate)
    : ZDOSXView(frame), _metadata(std::move(metadata)), _jumpDelegate(jumpDelegate) {
  setAutoresizesSubviews(true);
  _contentView = new ZDOSXTessellation(bounds(), ZDOSXTessellationOrientationVertical);
  _contentView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  addSubview(_contentView);
  auto* strings = ZDLocalisationManager::defaultManager();
  // Without metadata both counts start at 0 and no count observers are added, so they stay there.
  int64_t const files = _metadata ? _metadata->fileCount()->value() : 0;
  int64_t const words = _metadata ? _metadata->wordCount()->value() : 0;
  _fileCountStat = std::make_shared<ZDOSXProjectSidebarStatsDataEntry>(zdui::appkit::toQString(strings->file()), zdui::appkit::toQString(strings->files()),
                                                                      files, zdui::appkit::toQString(strings->fileCount()));
  _fileCountStat->setMinimumDisplayValue(2);
  _wordCountStat = std::make_shared<ZDOSXProjectSidebarStatsDataEntry>(zdui::appkit::toQString(strings->word()), zdui::appkit::toQString(strings->words()),
                                                                      words, zdui::appkit::toQString(strings->wordCount()));
  _wordCountStat->setMinimumDisplayValue(0);
  _statsView = new ZDOSXProjectSidebarStatsView(hxc::Rect(0, 0, 100, 200), {_fileCountStat, _wordCountStat});
  // The observer blocks hold the view through a QPointer, which turns null when the view is
  // destroyed, so a late notification does nothing.
  QPointer<ZDOSXProjectSidebarContentsView> weakSelf(this);
  if (_metadata) {
    _fileCountObserverToken = _metadata->fileCount()->observable()->addObserverBlock([weakSelf] {
      if (weakSelf) weakSelf->_fileCountStat->setValue(weakSelf->_metadata->fileCount()->value());
    });
    _wordCountObserverToken = _metadata->wordCount()->observable()->addObserverBlock([weakSelf] {
      if (weakSelf) weakSelf->_wordCountStat->setValue(weakSelf->_metadata->wordCount()->value());
    });
  }
  // Must run before the tiles are made: it creates _tabContainerView, which tabTile takes.
  setupTabs(workspace);
  auto tabTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 200), ZDEdgeInsets{}, _tabContainerView);
  _statsViewTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 40), ZDEdgeInsets{}, _statsView);
  _contentView->setHeadTiles({_statsViewTile, tabTile});
  _contentView->designateTileAsMainTile(tabTile, hxc::Size(0, 200));
  _statViewHeightObserverToken = _statsView->heightObservable()->addObserverBlock([weakSelf] {
    if (weakSelf) weakSelf->statViewHeightChanged();
  });
  // Replaces the tile's starting height of 40 with the real height of the statistics, without
  // waiting for a first change.
  statViewHeightChanged();
}

void ZDOSXProjectSidebarContentsView::setupTabs(std::shared_ptr<zd::Workspace> const& workspace) {
  _tabContainerView = new ZDOSXTabView(bounds(), true, 0);
  _tabContainerView->setHeaderButtonHeight(20, 3);
  _tabContainerView->setMinimumHeaderButtonWidth(16);
  _tabContainerView->setInterHeaderButtonSpacing(6);
  _tabContainerView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  // The panes leave room for the header row of 20: a height of 300 gives 280, and a height under
  // 20 gives 0, not a negative one.
  hxc::Rect const paneFrame(0, 0, bounds().size.width, std::max(0.0, bounds().size.height - 20));
  _structureView = new ZDOSXProjectSidebarStructureView(paneFrame, workspace, _metadata, _jumpDelegate);
  auto* structureTab = new ZDOSXTabViewTab(_structureView, QStringLiteral("Structure"), QImage(),
                                                                     QStringLiteral("Document structure"));
  _filesView = new ZDOSXProjectSidebarSubfilesView(paneFrame, _metadata, _jumpDelegate);
  auto* filesTab = new ZDOSXTabViewTab(_filesView, QStringLiteral("Subfiles"), QImage(), QStringLiteral("Files included by the root file"));
  // The order fixes the indices that structureViewTabIndex (0) and filesViewTabIndex (1) return as
  // constants; change them together.
  _tabContainerView->setTabs({structureTab, filesTab});
}

void ZDOSXProjectSidebarContentsView::statViewHeightChanged() {
  if (!_statsViewTile) return;
  // Only the height follows the statistics; the width is kept, and the change takes effect in the
  // layout with the retile.
  _statsViewTile->setSize(hxc::Size(_statsViewTile->size().width, _statsView->height()));
  _contentView->retile();
}

void ZDOSXProjectSidebarContentsView::documentLoadingDidComplete() { _structureView->documentLoadingDidComplete(); }
