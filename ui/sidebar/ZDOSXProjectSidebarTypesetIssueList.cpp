/*
 * Turns a typeset log into a table of issue rows with a coloured count above it, and routes what
 * the user does on a row to the editor, the raw log, the bundle manager, a folder grant or the
 * clipboard. updateIssues wraps each issue in a cell data object and puts the rows under one
 * lasting root row; the table then fills reusable cell views from that data. A cell view owns a
 * fixed set of tiles and switches them on or off for the issue it currently holds. Callbacks reach
 * the list through a QPointer, so one that fires after the list is gone does nothing.
 */
#include "ui/sidebar/ZDOSXProjectSidebarTypesetIssueList.h"

#include <QMenu>
#include <QPushButton>

#include "common/system/Log.h"
#include "core/app/AppController.h"
#include "core/libraries/BundleList.h"
#include "core/libraries/BundleListChoices.h"
#include "core/libraries/BundleManager.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/StringBridge.h"
#include "platform/appkit/WidgetHostView.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/categories/ZDOSXViewCategories.h"
#include "ui/kit/fields/ZDOSXFilterField.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/resources/ZDLocalisationManager.h"
#include "ui/shared/ZDOSXSSBUtils.h"

namespace {
// Makes a flat button that shows the image, or the fallback word when there is no image to show.
// The size applies to the icon alone. The button has no parent yet: the callers put it in a
// WidgetHostView straight away.
QPushButton* zdIssueButton(QImage const& image, QString const& fallback, QSize size) {
  auto* button = new QPushButton();
  button->setFlat(true);
  if (image.isNull()) {
    button->setText(fallback);
  } else {
    button->setIcon(QIcon(QPixmap::fromImage(image)));
    button->setIconSize(size);
  }
  return button;
}
} // namespace

// ---- Cell data ----

QImage ZDOSXProjectSidebarTypesetIssueListCellData::iconForType(hxt::ETypesetIssueType type) {
  // There is no default case: a value outside the enumerators falls through to the null image
  // below, and a null icon makes the cell view switch its icon tile off. Warnings and inaccessible
  // folders share the amber bug.
  auto* artwork = zd::ArtworkManager::globalManager();
  switch (type) {
    case hxt::kError: return zdSidebarImage(artwork->outlineRedBug());
    case hxt::kWarning: return zdSidebarImage(artwork->outlineAmberBug());
    case hxt::kSplitHairs: return zdSidebarImage(artwork->outlineGreenBug());
    case hxt::kMissingBundle: return zdSidebarImage(artwork->outlineMissingBundle());
    case hxt::kFolderNotAccessible: return zdSidebarImage(artwork->outlineAmberBug());
  }
  return QImage();
}

// A null issue is accepted and shows the localised word for unknown without an icon. The base
// class is initialised before the members, so its title and icon are read from the issue before it
// is moved into _issue.
ZDOSXProjectSidebarTypesetIssueListCellData::ZDOSXProjectSidebarTypesetIssueListCellData(ZDTypesetIssuePtr issue, uint64_t index)
    : ZDOSXTableCellData(issue ? zdui::appkit::toQString(issue->displayTitle()) : zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->unknown()),
                         issue ? iconForType(issue->type()) : QImage()),
      _issue(std::move(issue)),
      _index(index) {}

// The base class tests first and its yes is final. Only then is the issue's text converted and
// searched, so a row without an issue or without text depends on the base test alone.
bool ZDOSXProjectSidebarTypesetIssueListCellData::survivesFilter(QString const& filter) const {
  if (ZDOSXTableCellData::survivesFilter(filter)) return true;
  if (!_issue || _issue->text().length() == 0) return false;
  return textContainsFilter(zdui::appkit::toQString(_issue->text()), filter);
}

// ---- Cell view ----

ZDOSXProjectSidebarTypesetIssueListCellView::ZDOSXProjectSidebarTypesetIssueListCellView(
    hxc::Rect const& frame, std::shared_ptr<ZDOSXProjectSidebarTypesetIssueListCellData> data)
    : ZDOSXTableCellView(frame) {
  // The order matters here: the labels and button tiles come first, buildTiles arranges them, and
  // the data goes in last, because the layout code uses the labels and tiles without null checks
  // once there is data.
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  auto* artwork = zd::ArtworkManager::globalManager();
  _titleField = new ZDOSXLabel(hxc::Rect(0, 0, 10, 10));
  _titleField->setMultiline(false);
  _titleField->setTruncateWithEllipsis(true);
  _titleField->setHorizontalAlignment(1);
  _titleField->setVerticalAlignment(1);
  _showInLogButton = zdIssueButton(zdSidebarImage(artwork->showTypesetIssueInLog()), QStringLiteral("Log"), QSize(16, 16));
  _showInLogButton->setToolTip(zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->seeFullLatexErrorLog()));
  // The view is the connection's context object, so Qt drops the connection when the view is
  // destroyed and the captured pointer is not used after that.
  QObject::connect(_showInLogButton, &QPushButton::clicked, this, [this] { jumpToRawLogButtonPressed(); });
  _showInLogTile = std::make_shared<ZDOSXTile>(hxc::Size(16, 16), ZDEdgeInsets{2, 0, 0, 0},
                                               new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 16, 16), _showInLogButton),
                                               ZDOSXTilePayloadPlacementStart);
  _downloadButton = zdIssueButton(zdSidebarImage(artwork->projectToolbarImport()), QStringLiteral("Get"), QSize(24, 24));
  _downloadButton->setToolTip(QStringLiteral("Download the missing bundle"));
  QObject::connect(_downloadButton, &QPushButton::clicked, this, [this] { jumpToBundleDownload(); });
  _downloadTile = std::make_shared<ZDOSXTile>(hxc::Size(30, 30), ZDEdgeInsets{},
                                              new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 30, 30), _downloadButton),
                                              ZDOSXTilePayloadPlacementCentre);
  // Outside the sandbox _fixButton and _fixTile stay null, which is why the code that arranges and
  // switches the tiles tests _fixTile first.
  if (ZDOSXSSBUtils::sandboxed()) {
    // A folder the sandbox keeps closed: "Fix" asks for a grant to it.
    _fixButton = new QPushButton(QStringLiteral("Fix"));
    _fixButton->setFont(appearance.normalFont()->platformFont());
    zdosx::applyStylingForContentType(_fixButton, 0, false);
    _fixButton->setAccessibleName(QStringLiteral("Fix"));
    QObject::connect(_fixButton, &QPushButton::clicked, this, [this] { addSSB(); });
    _fixTile = std::make_shared<ZDOSXTile>(hxc::Size(44, 30), ZDEdgeInsets{5, 2, 5, 2},
                                           new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 40, 20), _fixButton),
                                           ZDOSXTilePayloadPlacementCentre);
  }
  _detailField = new ZDOSXLabel(hxc::Rect(0, 0, 10, 10));
  _detailField->setMultiline(true);
  _detailField->setTruncateWithEllipsis(true);
  _detailField->setHorizontalAlignment(1);
  _detailField->setVerticalAlignment(2);
  _iconImageView = new ZDOSXImageView(hxc::Rect(0, 0, 100, 100));
  _iconImageView->setHorizontalAlignment(2);
  _iconImageView->setVerticalAlignment(2);
  // The view is the menu's parent, so the menu is destroyed with it and the captured pointer does
  // not outlast the view.
  auto* menu = new QMenu(QStringLiteral("ZDOSXProjectSidebarTypesetIssueListCellView-context-menu"), this);
  menu->addAction(QStringLiteral("Copy to Clipboard"), [this] { copyToClipboard(); });
  setContextMenu(menu);
  buildTiles();
  setObjectValue(std::move(data));
}

std::vector<ZDOSXLabel*> ZDOSXProjectSidebarTypesetIssueListCellView::secondaryLabels() const { return {_detailField}; }

// Null, or a cell of another kind, is refused and the data already held stays. After construction
// with null data the view therefore has no _data until the table supplies a cell.
bool ZDOSXProjectSidebarTypesetIssueListCellView::acceptObjectValue(ZDOSXTableCellDataPtr const& value) {
  auto data = std::dynamic_pointer_cast<ZDOSXProjectSidebarTypesetIssueListCellData>(value);
  if (!data) return false;
  _data = std::move(data);
  return true;
}

// Runs once, from the constructor. Every tile that any kind of issue may need is put in place
// here; later layouts only change which are active, which one is the main tile of the text stack
// and how high the title row is.
void ZDOSXProjectSidebarTypesetIssueListCellView::buildTiles() {
  _titleRow = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), ZDOSXTessellationOrientationHorizontal);
  auto titleTile = std::make_shared<ZDOSXTile>(hxc::Size(10, 0), defaultTextInsets(), _titleField);
  _titleRow->setHeadTiles({titleTile});
  _titleRow->setTailTiles({_showInLogTile});
  // The title is the row's main tile, so the spare width goes to it and the log button keeps its
  // 16 points at the end.
  _titleRow->designateTileAsMainTile(titleTile, titleTile->size());
  _textStack = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), ZDOSXTessellationOrientationVertical);
  _titleRowTile = std::make_shared<ZDOSXTile>(hxc::Size(0, _titleField->font()->oneLineHeightAtLeast(18)), defaultTextInsets(), _titleRow);
  _detailTile = std::make_shared<ZDOSXTile>(hxc::Size(0, _detailField->font()->oneLineHeightAtLeast(18)), defaultTextInsets(), _detailField);
  _textStack->setHeadTiles({_titleRowTile});
  _textStack->setTailTiles({_detailTile});
  auto column = std::make_shared<ZDOSXTile>(hxc::Size(0, 0), ZDEdgeInsets{}, _textStack);
  _iconTile = std::make_shared<ZDOSXTile>(hxc::Size(20, 0), ZDEdgeInsets{4, 4, 0, 4}, _iconImageView);
  std::vector<ZDOSXTilePtr> head{_iconTile, column, _downloadTile};
  // Added only when it was made, so that no null tile enters the list.
  if (_fixTile) head.push_back(_fixTile);
  contentView()->setHeadTiles(head);
  // The text column is the main tile: it takes the width that the icon and the active button tiles
  // leave over.
  contentView()->designateTileAsMainTile(column, hxc::Size(0, 0));
}

// Fills the view from _data and chooses its tiles. Because views are reused, every text, image and
// active flag is set on each pass, also to empty or off; a value set only when present would leave
// the previous issue's content in the row. Without data there is nothing to lay out yet.
void ZDOSXProjectSidebarTypesetIssueListCellView::recomputeContentViewTessellation() {
  if (!_data) return;
  auto const& issue = _data->issue();
  // The index counts from 1, as updateIssues hands it out, so the first row is announced as
  // "Typeset Issue Number 1". The other accessibility names in the row are built on this label.
  QString const label = QStringLiteral("Typeset Issue Number %1").arg(static_cast<qulonglong>(_data->index()));
  _titleField->setText(_data->title());
  QString const text = issue ? zdui::appkit::toQString(issue->text()) : QString();
  _detailField->setText(text);
  _detailField->setToolTip(issue ? zdui::appkit::toQString(issue->tooltip()) : QString());
  _iconImageView->setImage(_data->icon());
  _iconImageView->setAccessibilityLabel(QStringLiteral("%1 Icon").arg(label));
  _iconImageView->setAccessibleDescription(issue ? zdui::appkit::toQString(hxt::TypesetIssueTypeString(issue->type())) : QString());
  // A view that showed another issue may have had its text or icon: the tiles follow this one.
  // Without a text the title row takes the whole height; with one it keeps one line over it.
  _iconTile->setActive(!_data->icon().isNull());
  _detailTile->setActive(!text.isEmpty());
  // Measured again from the font the title has now, instead of relying on the height found in
  // buildTiles.
  _titleRowTile->setSize(hxc::Size(0, _titleField->font()->oneLineHeightAtLeast(18)));
  if (text.isEmpty()) {
    _textStack->designateTileAsMainTile(_titleRowTile, _titleRowTile->size());
  } else {
    _textStack->designateTileAsMainTile(_detailTile, _detailTile->size());
  }
  // A missing issue becomes -1, which matches none of the tests below, so its row shows no button.
  int32_t const type = issue ? static_cast<int32_t>(issue->type()) : -1;
  // The log and download tests compare plain numbers, so they depend on how hxt::ETypesetIssueType
  // is numbered: type 1 turns the log button on and the download button off, type 3 the other way
  // round. Reordering the enumerators would move the buttons to other kinds of issue.
  _showInLogTile->setActive(type >= 0 && type <= 2);
  _downloadTile->setActive(type == 3);
  if (_fixTile) _fixTile->setActive(type == hxt::kFolderNotAccessible);
  // Tiled from the outside in, following the nesting: the content view holds the text stack, and
  // the text stack holds the title row.
  contentView()->retile();
  _textStack->retile();
  _titleRow->retile();
  setAccessibilityLabel(label);
  _titleField->setAccessibilityLabel(QStringLiteral("%1 Location").arg(label));
  _titleField->setAccessibleDescription(_titleField->text());
  _detailField->setAccessibilityLabel(QStringLiteral("%1 Detail").arg(label));
  _detailField->setAccessibleDescription(text);
  _showInLogButton->setAccessibleName(QStringLiteral("%1 Jumpto Button").arg(label));
}

// The callback travels with the cell data, not with the view, so a reused view calls the one that
// belongs to the issue it shows now.
void ZDOSXProjectSidebarTypesetIssueListCellView::jumpToRawLogButtonPressed() {
  if (_data && _data->rawTypesetLogJumpCallback()) _data->rawTypesetLogJumpCallback()(_data->issue());
}

// The handler belongs to the view and is set once when the table makes it; the bundle id is read
// from the current issue at the moment of the press.
void ZDOSXProjectSidebarTypesetIssueListCellView::jumpToBundleDownload() {
  if (_data && _data->issue() && _bundleDownloadRequested) _bundleDownloadRequested(_data->issue()->bundleId());
}

// The sandbox test is repeated because the method is public and can be called without the button,
// which exists only in the sandbox.
void ZDOSXProjectSidebarTypesetIssueListCellView::addSSB() {
  if (!ZDOSXSSBUtils::sandboxed() || !_data || !_data->issue()) return;
  // The chosen folder is registered as a granted location; the list changes with the next log.
  SSBSeekingPanelParams params;
  // The panel starts from the path the issue suggests and accepts exactly one folder, no files.
  params.path = _data->issue()->suggestedPath();
  params.canSelectFiles = false;
  params.canSelectFolders = true;
  params.allowsMultipleSelection = false;
  params.openSelectedFile = false;
  ZDOSXSSBUtils::presentSSBSeekingPanel(std::move(params));
}

// _data may still be null here; the list's handler copes with that by copying a fixed text for an
// unknown issue.
void ZDOSXProjectSidebarTypesetIssueListCellView::copyToClipboard() {
  if (_copyToClipboardPressed) _copyToClipboardPressed(_data);
}

ZDOSXProjectSidebarTypesetIssueListUtilityBar::ZDOSXProjectSidebarTypesetIssueListUtilityBar(hxc::Rect const& frame)
    : ZDOSXUtilityBar(frame) {
  _filterField = new ZDOSXFilterField(hxc::Rect(0, 0, 10, 10), zdSidebarImage(zd::ArtworkManager::globalManager()->tableFilter()));
  (void)addLeftItem(_filterField, minimumFilterFieldWidth(), ZDEdgeInsets{4, 3, 3, 3}, true);
}

// ---- The list ----

ZDOSXProjectSidebarTypesetIssueListView::ZDOSXProjectSidebarTypesetIssueListView(
    hxc::Rect const& frame, std::weak_ptr<ZDProjectSidebarJumpDelegate> jumpDelegate)
    : ZDOSXView(frame), _jumpDelegate(std::move(jumpDelegate)) {
  // The pane is a vertical stack: the count on top and a results area that takes the rest. The
  // placeholder and the table fill the same area, so one of them has to be hidden at any time.
  // Until a log arrives it looks as it does for a log without issues.
  setAutoresizesSubviews(true);
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  _contentView = new ZDOSXTessellation(bounds(), ZDOSXTessellationOrientationVertical);
  _contentView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  addSubview(_contentView);
  _summaryLabel = new ZDOSXLabel(hxc::Rect(0, 0, 100, 100));
  _summaryLabel->setFont(appearance.smallFont());
  _summaryLabel->setMultiline(false);
  _summaryLabel->setTruncateWithEllipsis(true);
  _summaryLabel->setTextColour(appearance.mediumForegroundColour());
  _summaryLabel->setHorizontalAlignment(2);
  _summaryLabel->setVerticalAlignment(1);
  // The tile's height is measured from the label's font, so the small font has to be set before
  // this.
  auto summaryTile =
      std::make_shared<ZDOSXTileWithBackingView>(hxc::Size(0, _summaryLabel->font()->oneLineHeightAtLeast(20)), ZDEdgeInsets{}, _summaryLabel);
  summaryTile->addBorder(hxc::EBorderComponents::MinYEdge);
  // Gives the label its text, colour and accessibility description before the first log: "0 errors
  // and 0 warnings" in green.
  updateLabelsWithErrors(0, 0);
  _resultsContainer = new ZDOSXView(hxc::Rect(0, 0, 10, 10));
  _resultsContainer->setAutoresizesSubviews(true);
  _resultsContainer->setBorderComponents(hxc::EBorderComponents::None);
  _placeholderView = new ZDOSXPlaceholderView(_resultsContainer->bounds());
  _placeholderView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  _placeholderView->setMessages(
      {ZDPlaceholderMessage::withTitle(QStringLiteral("Typeset Successful"), zd::PlaceholderMessageAppearance::defaultAppearance())});
  _resultsContainer->addSubview(_placeholderView);
  _table = new ZDOSXTableView(_resultsContainer->bounds(), nullptr, new ZDOSXProjectSidebarTypesetIssueListUtilityBar());
  _table->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  _resultsContainer->addSubview(_table);
  // This is the starting state that updateIssues relies on: it looks only at whether the table is
  // hidden and takes the placeholder to be the opposite.
  _table->setHidden(true);
  setupTable();
  _table->underlyingOutlineView()->setAccessibleName(QStringLiteral("Typeset Issue Table"));
  auto resultsTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 400), ZDEdgeInsets{}, _resultsContainer);
  _contentView->setHeadTiles({summaryTile, resultsTile});
  _contentView->designateTileAsMainTile(resultsTile, hxc::Size(0, 400));
}

// Gives the table its generators, root row and click handler, then loads it once while it is
// empty. The handlers hold no owning pointer to the list or to the jump delegate, so the table
// does not keep either alive.
void ZDOSXProjectSidebarTypesetIssueListView::setupTable() {
  QPointer<ZDOSXProjectSidebarTypesetIssueListView> weakSelf(this);
  _table->setRowViewGenerator([](ZDOSXTableRowDataPtr const&) -> ZDOSXTableRowView* { return nullptr; });
  ZDOSXTableView* const cells = _table; // the generator lives in the table
  _table->setCellViewGenerator([weakSelf, cells](ZDOSXTableRowDataPtr const&, ZDOSXTableCellDataPtr const& cell) -> ZDOSXTableCellView* {
    // Cells of any other kind get an empty plain view, so the code below deals with issue cells
    // alone.
    if (!std::dynamic_pointer_cast<ZDOSXProjectSidebarTypesetIssueListCellData>(cell)) return new ZDOSXTableCellView(hxc::Rect(0, 0, 0, 0));
    // The table hands the view its cell; what the view's buttons do does not depend on it.
    return cells->makeCellView(QString::fromLatin1(ZDOSXProjectSidebarTypesetIssueListCellView::kReuseIdentifier), [weakSelf] {
      auto* view = new ZDOSXProjectSidebarTypesetIssueListCellView(hxc::Rect(0, 0, 0, 0), nullptr);
      // These handlers are attached when a view is made and stay with it through reuse, so they
      // take the cell or bundle id as an argument and capture nothing of a particular issue.
      view->setCopyToClipboardPressed([weakSelf](std::shared_ptr<ZDOSXProjectSidebarTypesetIssueListCellData> const& pressed) {
        if (weakSelf) weakSelf->copyRowToClipboardPressed(pressed);
      });
      view->setBundleDownloadRequested([weakSelf](hxc::String const& bundleId) {
        if (!weakSelf) return;
        // Looked up at the press, so a handler set after the views were made still takes effect.
        // Without one the bundle manager is opened.
        if (weakSelf->_bundleDownloadHandler) {
          weakSelf->_bundleDownloadHandler(bundleId);
        } else {
          ZDOSXProjectSidebarTypesetIssueListView::showBundleInBundleManager(bundleId);
        }
      });
      return view;
    });
  });
  // The same root row stays in the table for good; a new log only replaces its child rows.
  _rootRow = std::make_shared<ZDOSXTableRowData>(true);
  _table->setRootRow(_rootRow);
  std::weak_ptr<ZDProjectSidebarJumpDelegate> jumpDelegate = _jumpDelegate;
  ZDOSXTableView* table = _table; // the handler lives in the table
  _table->setClickHandler([jumpDelegate, table](ZDOSXTableRowDataPtr const&, ZDOSXTableCellDataPtr const& cell, int32_t clicks) {
    // Reports of a double or triple click are ignored, so they do not repeat the jump.
    if (clicks != 1) return;
    auto data = std::dynamic_pointer_cast<ZDOSXProjectSidebarTypesetIssueListCellData>(cell);
    // The locked pointer keeps the delegate alive through both calls below. If the delegate is
    // gone, or the cell has no issue, the click does nothing.
    auto delegate = jumpDelegate.lock();
    if (!data || !data->issue() || !delegate) return;
    // The workspace counts lines from 0; an issue without a line (-1) goes to the first line.
    int64_t const line = std::max<int64_t>(0, data->issue()->texLineNumber() - 1);
    delegate->jumpToLineOfFile(line, data->issue()->file());
    // A click on an issue is a wish to mend it: the keys go to the line it selected. The arrow
    // keys walk the list and leave the keys here.
    if (table->underlyingOutlineView()->handlingPointerPress()) delegate->switchFocusToEditor();
  });
  reloadTable();
}

void ZDOSXProjectSidebarTypesetIssueListView::showBundleInBundleManager(hxc::String const& bundleId) {
  auto const manager = zd::BundleManager::sharedManager();
  // Without a manager the result is null too, so that case takes the same path as an id the list
  // lacks.
  auto const bundle = manager ? manager->bundleList().bundleById(bundleId) : nullptr;
  if (!bundle) {
    // Nothing is selected for a bundle the list does not know.
    hxc::cerr << "[ZDOSXProjectSidebarTypesetIssueListView jumpToBundleDownload:] could not find bundle with id: "
              << bundleId << '\n';
    return;
  }
  // The choices and the application are fetched and tested separately: if one is absent, the other
  // step still runs.
  if (auto choices = zd::BundleManager::sharedChoices()) choices->selectBundle(bundle);
  if (auto application = zd::AppController::thisApplication()) application->navigateToBundleManager(bundle);
}

// The issue rows are children of the root row, so the root is expanded again after each reload.
// Callers must set the child rows first.
void ZDOSXProjectSidebarTypesetIssueListView::reloadTable() {
  _table->reloadData();
  _table->expandRow(_rootRow, true);
}

// Rebuilds all rows from the log, swaps table and placeholder if needed, reloads, then updates the
// count. A null log changes nothing, so the previous issues stay on show.
void ZDOSXProjectSidebarTypesetIssueListView::updateIssues(std::shared_ptr<zd::TypesetLog> const& log) {
  if (!log) return;
  QPointer<ZDOSXProjectSidebarTypesetIssueListView> weakSelf(this);
  std::vector<ZDOSXTableRowDataPtr> rows;
  // Counts from 1 and follows the log's order; the cell view uses it in its accessibility labels.
  uint64_t index = 1;
  for (auto const& issue : log->allIssues()) {
    auto data = std::make_shared<ZDOSXProjectSidebarTypesetIssueListCellData>(issue, index++);
    // Goes through the list and reads _rawLogCallback at the press, so the callback may be set
    // before or after the rows are built.
    data->setRawTypesetLogJumpCallback([weakSelf](ZDTypesetIssuePtr const& jumped) {
      if (weakSelf && weakSelf->_rawLogCallback) weakSelf->_rawLogCallback(jumped);
    });
    auto row = std::make_shared<ZDOSXTableRowData>(false);
    row->setCells({data});
    row->setRowHeight({false, kSingleRowHeight});
    rows.push_back(std::move(row));
  }
  // Taken before the rows are moved into the root row, since the vector's content cannot be relied
  // on afterwards.
  bool const any = !rows.empty();
  _rootRow->setChildRows(std::move(rows));
  // Visibility changes only when the state does. A first log with three issues hides the
  // placeholder and shows the table; a second with two takes neither branch; one with none swaps
  // them back.
  if (!any && !_table->isHidden()) {
    _placeholderView->setHidden(false);
    _table->setHidden(true);
  } else if (any && _table->isHidden()) {
    _placeholderView->setHidden(true);
    _table->setHidden(false);
  }
  reloadTable();
  // The counts come from the log's own two lists, not from the rows, and everything the log files
  // under nonErrors() is counted as a warning.
  updateLabelsWithErrors(static_cast<int64_t>(log->errors().size()), static_cast<int64_t>(log->nonErrors().size()));
}

// The worst kind present decides the colour. One error and two warnings give "1 error and 2
// warnings" in red; no errors and one warning give "0 errors and 1 warning" in amber; nothing at
// all is green. Zero takes the plural.
void ZDOSXProjectSidebarTypesetIssueListView::updateLabelsWithErrors(int64_t errors, int64_t warnings) {
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  QString const text = QStringLiteral("%1 error%2 and %3 warning%4")
                           .arg(errors)
                           .arg(errors == 1 ? "" : "s")
                           .arg(warnings)
                           .arg(warnings == 1 ? "" : "s");
  _summaryLabel->setText(text);
  _summaryLabel->setTextColour(errors > 0     ? appearance.errorRedColour()
                               : warnings > 0 ? appearance.warningAmberColour()
                                              : appearance.greenColour());
  _summaryLabel->setAccessibilityLabel(QStringLiteral("Typeset Issue Count"));
  _summaryLabel->setAccessibleDescription(text);
}

QString ZDOSXProjectSidebarTypesetIssueListView::clipboardTextForCell(
    std::shared_ptr<ZDOSXProjectSidebarTypesetIssueListCellData> const& data) {
  if (!data) return QStringLiteral("Unknown typeset issue");
  // Both values go in with a single arg call, which replaces them in one pass. With two chained
  // calls, a "%2" inside the title would itself be taken for a placeholder. A missing issue leaves
  // the second line empty.
  return QStringLiteral("%1\n%2").arg(data->title(), data->issue() ? zdui::appkit::toQString(data->issue()->text()) : QString());
}

// Accepts null, for which the fixed unknown-issue text is put on the pasteboard.
void ZDOSXProjectSidebarTypesetIssueListView::copyRowToClipboardPressed(
    std::shared_ptr<ZDOSXProjectSidebarTypesetIssueListCellData> const& data) {
  zdui::appkit::Pasteboard::setString(clipboardTextForCell(data));
}
