/*
 * Copies the core's document tree into light nodes, turns those into nested table rows, and keeps
 * the rows, the header title and each row's icon current through observers. setupTable installs
 * the generators, handlers and observers and then passes the current tree on; later trees enter
 * through documentTreeDidChange. Both paths end in recomputeProjectFileListRow, which replaces the
 * child rows, picks table or placeholder, and reloads. The header cell and its row are created
 * once and reused for every tree, so they must exist before an observer can run. Each file's cell
 * view watches its own document and swaps between two prepared icons.
 */
#include "ui/sidebar/ZDOSXProjectSidebarSubfilesView.h"

#include <QApplication>

#include "core/commands/DocumentStructureTree.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/fields/ZDOSXFilterField.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/kit/utilities/ZDImageUtilities.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/resources/ZDLocalisationManager.h"

namespace {
// Appends to out without clearing it. A node without a marker adds nothing itself, but its
// children are still visited, so the result can be shorter than the number of nodes. A root A with
// children B and C, where B includes D, gives A, B, D, C.
void zdSubfilesFlatten(std::shared_ptr<ZDProjectSidebarFileTreeNode> const& node,
                       std::vector<std::shared_ptr<zd::DocumentMarker>>& out) {
  if (!node) return;
  if (node->marker) out.push_back(node->marker);
  for (auto const& child : node->children) zdSubfilesFlatten(child, out);
}

QString zdSubfilesUnknown() { return zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->unknown()); }

// Returns an empty string when there is no metadata or no title, so that callers can test
// isEmpty() and choose their own fallback. With lastComponent set, "book/main.tex" becomes
// "main.tex".
QString zdSubfilesProjectTitle(std::shared_ptr<zd::ProjectMetadata> const& metadata, bool lastComponent) {
  if (!metadata || !metadata->projectTitle()) return QString();
  hxc::String const title = metadata->projectTitle()->value();
  return zdui::appkit::toQString(lastComponent ? title.lastPathComponent() : title);
}

// The marker must not be null; the cell data's constructor checks it before calling. The icon is
// the first that exists of three: the one for the document's file path, the marker's own, then the
// general structure marker. Only the first is scaled to 16 by 16. The last is returned unchecked,
// so callers must still cope with a null image.
QImage zdSubfilesIcon(std::shared_ptr<zd::Marker> const& marker) {
  auto const model = marker->model();
  auto const document = model ? model->documentCommon() : nullptr;
  hxc::String const path = document ? document->filePath() : hxc::String();
  if (path.length() > 0) {
    QImage const icon = zdSidebarImage(zd::ArtworkManager::globalManager()->iconForFile(path));
    if (!icon.isNull()) return zd::ui::imageProportionallyScaledIntoImageOfSize(icon, hxc::Size(16, 16));
  }
  QImage const own = zdSidebarImage(marker->icon());
  if (!own.isNull()) return own;
  return zdSidebarImage(zd::ArtworkManager::globalManager()->structureMarkerTex());
}
} // namespace

namespace {
// Copies the nodes recursively but shares the markers, so a row refers to the same marker objects
// as the core. Null children are dropped here, while a node whose marker is null is kept, because
// its children may still matter. The recursion ends only because a tree has no cycles.
std::shared_ptr<ZDProjectSidebarFileTreeNode> zdSubfilesCopyNode(std::shared_ptr<zd::DocumentStructure::DocumentTree::Node> const& node) {
  if (!node) return nullptr;
  auto copy = std::make_shared<ZDProjectSidebarFileTreeNode>();
  copy->marker = node->marker();
  for (auto const& child : node->children()) {
    if (auto childCopy = zdSubfilesCopyNode(child)) copy->children.push_back(std::move(childCopy));
  }
  return copy;
}
} // namespace

// A tree without a root counts as no tree, so a non-null result from here has a root and callers
// need to test only one pointer.
std::shared_ptr<ZDProjectSidebarFileTree> ZDProjectSidebarFileTree::fromDocumentTree(
    std::shared_ptr<zd::DocumentStructure::DocumentTree> const& tree) {
  if (!tree || !tree->root()) return nullptr;
  return std::make_shared<ZDProjectSidebarFileTree>(zdSubfilesCopyNode(tree->root()));
}

std::vector<std::shared_ptr<zd::DocumentMarker>> ZDProjectSidebarFileTree::flatListOfFiles() const {
  std::vector<std::shared_ptr<zd::DocumentMarker>> files;
  zdSubfilesFlatten(_root, files);
  return files;
}

// ---- Cell data ----

ZDOSXProjectSidebarSubfilesHeaderCellData::ZDOSXProjectSidebarSubfilesHeaderCellData(std::shared_ptr<zd::ProjectMetadata> metadata)
    : ZDOSXTableHeaderCellData(
          zdSubfilesProjectTitle(metadata, true).isEmpty() ? zdSubfilesUnknown() : zdSubfilesProjectTitle(metadata, true),
          zdSubfilesProjectTitle(metadata, true).isEmpty()
              ? QImage()
              : zdSidebarImage(zd::ArtworkManager::globalManager()->structureMarkerTarget()),
          QStringLiteral("ROOT")),
      _metadata(std::move(metadata)) {}

// The fallback to the "unknown" text matches the one used at construction, so a title that becomes
// empty later reads the same as one that was empty from the start.
QString ZDOSXProjectSidebarSubfilesHeaderCellData::displayTitle() const {
  QString const title = zdSubfilesProjectTitle(_metadata, true);
  return title.isEmpty() ? zdSubfilesUnknown() : title;
}

// The base class is initialised before _marker, so marker is still intact while the title and icon
// are worked out; the move comes last. A null marker gives an "unknown" row with no icon.
ZDOSXProjectSidebarSubfilesCellData::ZDOSXProjectSidebarSubfilesCellData(std::shared_ptr<zd::Marker> marker)
    : ZDOSXTableCellData(marker ? zdui::appkit::toQString(marker->title()) : zdSubfilesUnknown(),
                         marker ? zdSubfilesIcon(marker) : QImage()),
      _marker(std::move(marker)) {}

// ---- A file's cell ----

ZDOSXProjectSidebarSubfilesCellView::ZDOSXProjectSidebarSubfilesCellView(
    hxc::Rect const& frame, std::shared_ptr<ZDOSXProjectSidebarSubfilesCellData> data)
    : ZDOSXTableCellView(frame) {
  _titleField = new ZDOSXLabel(hxc::Rect(0, 0, 10, 10));
  _titleField->setMultiline(false);
  _titleField->setTruncateWithEllipsis(true);
  _titleField->setVerticalAlignment(1);
  // Comes after the label is set up, because acceptObjectValue writes the accessibility texts into
  // _titleField.
  setObjectValue(std::move(data));
}

// Data of another kind is refused before anything is changed, so the view keeps its previous file,
// icons and observer.
bool ZDOSXProjectSidebarSubfilesCellView::acceptObjectValue(ZDOSXTableCellDataPtr const& value) {
  auto data = std::dynamic_pointer_cast<ZDOSXProjectSidebarSubfilesCellData>(value);
  if (!data) return false;
  _data = std::move(data);
  _savedIcon = _data->icon();
  // The tinted copy is made once per file, so a change of dirty state only swaps two ready images.
  // A null icon is not tinted and stays null.
  _unsavedIcon = _savedIcon.isNull() ? QImage() : zd::ui::imageTintedForUnsavedStatus(_savedIcon);
  _titleField->setAccessibilityLabel(QStringLiteral("Subfile %1").arg(_data->title()));
  _titleField->setAccessibleDescription(_data->title());
  // Reads the marker from _data, so it has to follow the assignment above.
  observeDocumentDirtyState();
  return true;
}

void ZDOSXProjectSidebarSubfilesCellView::observeDocumentDirtyState() {
  // The previous file's token and state go first. If the new file has no marker, model, document
  // or observable, the early return then leaves both empty and updateDocumentDirty falls back to
  // the saved icon.
  _documentDirtyToken.reset();
  _documentDirtyState.reset();
  auto const& marker = _data ? _data->marker() : nullptr;
  auto const model = marker ? marker->model() : nullptr;
  auto const document = model ? model->documentCommon() : nullptr;
  auto const state = document ? document->documentDirtyStateObservable() : nullptr;
  if (!state || !state->observable()) return;
  _documentDirtyState = state;
  QPointer<ZDOSXProjectSidebarSubfilesCellView> weakSelf(this);
  // The queued call carries no value: updateDocumentDirty reads the state when it runs, so several
  // quick changes end on the latest one. The view may be deleted while the call waits, which is
  // why the pointer is tested inside the inner block and not when the change is reported.
  _documentDirtyToken = state->observable()->addObserverBlock([weakSelf] {
    // The state may change on a thread of the document's: the icon changes on the view's.
    QMetaObject::invokeMethod(
        qApp,
        [weakSelf] {
          if (weakSelf) weakSelf->updateDocumentDirty();
        },
        Qt::QueuedConnection);
  });
}

// Can run many times for one view: the image view is created on first need and reused, while the
// tiles are made anew. Without an icon the head list is empty, which leaves the title as the only
// tile.
void ZDOSXProjectSidebarSubfilesCellView::recomputeContentViewTessellation() {
  if (!_data) return;
  _titleField->setText(_data->title());
  std::vector<ZDOSXTilePtr> head;
  if (!_savedIcon.isNull()) {
    if (!_iconImageView) {
      _iconImageView = new ZDOSXImageView(hxc::Rect(0, 0, 10, 10));
      _iconImageView->setHorizontalAlignment(2);
      _iconImageView->setVerticalAlignment(1);
    }
    head.push_back(std::make_shared<ZDOSXTile>(hxc::Size(23, 0), ZDEdgeInsets{3, 0, 0, 1}, _iconImageView));
  }
  contentView()->setHeadTiles(head);
  auto title = std::make_shared<ZDOSXTile>(hxc::Size(10, 0), defaultTextInsets(), _titleField);
  contentView()->setTailTiles({title});
  contentView()->designateTileAsMainTile(title, title->size());
  // The image view receives its picture only here, so this must follow its creation.
  updateDocumentDirty();
}

// The state is held weakly, so it may have gone with its document; that counts as saved. Before
// the first layout there is no image view, and only the flag is updated.
void ZDOSXProjectSidebarSubfilesCellView::updateDocumentDirty() {
  auto const state = _documentDirtyState.lock();
  _showsUnsaved = state && state->value();
  if (_iconImageView) _iconImageView->setImage(_showsUnsaved ? _unsavedIcon : _savedIcon);
}

ZDOSXProjectSidebarSubfilesUtilityBar::ZDOSXProjectSidebarSubfilesUtilityBar(hxc::Rect const& frame) : ZDOSXUtilityBar(frame) {
  _filterField = new ZDOSXFilterField(hxc::Rect(0, 0, 10, 10), zdSidebarImage(zd::ArtworkManager::globalManager()->tableFilter()));
  (void)addLeftItem(_filterField, minimumFilterFieldWidth(), ZDEdgeInsets{4, 3, 3, 3}, true);
}

// ---- The pane ----

ZDOSXProjectSidebarSubfilesView::ZDOSXProjectSidebarSubfilesView(hxc::Rect const& frame,
                                                                 std::shared_ptr<zd::ProjectMetadata> metadata,
                                                                 std::weak_ptr<ZDProjectSidebarJumpDelegate> jumpDelegate)
    : ZDOSXView(frame), _metadata(std::move(metadata)), _jumpDelegate(std::move(jumpDelegate)) {
  setAutoresizesSubviews(true);
  _placeholderView = new ZDOSXPlaceholderView(bounds());
  _placeholderView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  // A copy, so changing its scale leaves the default appearance used for the first message as it
  // was.
  auto hint = zd::PlaceholderMessageAppearance::defaultAppearance();
  hint.scale = 0;
  _placeholderView->setMessages(
      {ZDPlaceholderMessage::withTitle(QStringLiteral("No Subfiles"), zd::PlaceholderMessageAppearance::defaultAppearance()),
       ZDPlaceholderMessage::withTitle(QStringLiteral("Root file %1 does not include any subfiles.")
                                           .arg(zdSubfilesProjectTitle(_metadata, true)),
                                       hint)});
  addSubview(_placeholderView);
  auto parameters = std::make_shared<ZDOSXTableDisplayParameters>();
  parameters->setIndentationPerLevel(14);
  _table = new ZDOSXTableView(bounds(), parameters, new ZDOSXProjectSidebarSubfilesUtilityBar());
  _table->underlyingOutlineView()->setAccessibleName(QStringLiteral("Document Subfiles Table"));
  _table->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  addSubview(_table);
  // Hidden after being added, so that the pane starts with the placeholder alone.
  // recomputeProjectFileListRow compares against this state and switches the two views only when
  // it no longer fits.
  _table->setHidden(true);
  setupTable();
}

ZDOSXProjectSidebarSubfilesView::~ZDOSXProjectSidebarSubfilesView() = default;

// The callbacks hold the pane through a QPointer, which turns null when the pane is destroyed, so
// a late call does nothing. The rows and header cell are made before the observers that use them.
void ZDOSXProjectSidebarSubfilesView::setupTable() {
  QPointer<ZDOSXProjectSidebarSubfilesView> weakSelf(this);
  // The cell data's type decides the view. Data of neither kind gets a plain cell view, so the
  // table is not handed a null.
  _table->setCellViewGenerator([weakSelf](ZDOSXTableRowDataPtr const&, ZDOSXTableCellDataPtr const& cell) -> ZDOSXTableCellView* {
    if (auto header = std::dynamic_pointer_cast<ZDOSXProjectSidebarSubfilesHeaderCellData>(cell)) {
      auto* view = new ZDOSXTableHeaderCellView(hxc::Rect(0, 0, 10, 10));
      view->setAccessibilityLabel(QStringLiteral("Root file %1").arg(header->displayTitle()));
      return view;
    }
    if (auto file = std::dynamic_pointer_cast<ZDOSXProjectSidebarSubfilesCellData>(cell)) {
      return new ZDOSXProjectSidebarSubfilesCellView(hxc::Rect(0, 0, 0, 0), file);
    }
    return new ZDOSXTableCellView(hxc::Rect(0, 0, 0, 0));
  });
  _headerCell = std::make_shared<ZDOSXProjectSidebarSubfilesHeaderCellData>(_metadata);
  _documentTreeRow = std::make_shared<ZDOSXProjectSidebarSubfilesRowData>(true);
  _documentTreeRow->setCells({_headerCell});
  _documentTreeRow->setRowHeight({false, kSingleRowHeight});
  _rootRow = std::make_shared<ZDOSXTableRowData>(true);
  _table->setRootRow(_rootRow);
  std::weak_ptr<ZDProjectSidebarJumpDelegate> jumpDelegate = _jumpDelegate;
  // The delegate is held weakly, and once it is gone clicks do nothing. A row whose marker has no
  // model causes no jump, yet a double click on it still moves the focus. The jump comes before
  // the focus change.
  _table->setClickHandler([weakSelf, jumpDelegate](ZDOSXTableRowDataPtr const&, ZDOSXTableCellDataPtr const& cell, int32_t clicks) {
    auto delegate = jumpDelegate.lock();
    if (!weakSelf || !delegate) return;
    if (auto header = std::dynamic_pointer_cast<ZDOSXProjectSidebarSubfilesHeaderCellData>(cell)) {
      auto const marker = header->metadata() ? header->metadata()->rootDocumentMarker() : nullptr;
      if (auto model = marker ? marker->model() : nullptr) delegate->jumpToLastLocationVisitedInModel(model);
    } else if (auto file = std::dynamic_pointer_cast<ZDOSXProjectSidebarSubfilesCellData>(cell)) {
      if (auto model = file->marker() ? file->marker()->model() : nullptr) delegate->jumpToLastLocationVisitedInModel(model);
    }
    if (clicks == 2) delegate->switchFocusToEditor();
  });
  if (_metadata && _metadata->projectTitle() && _metadata->projectTitle()->observable()) {
    _titleObserverToken = _metadata->projectTitle()->observable()->addObserverBlock([weakSelf] {
      if (!weakSelf) return;
      // The base class was given its title at construction, so the new one has to be computed and
      // stored before the row is reloaded.
      weakSelf->_headerCell->setTitle(weakSelf->_headerCell->displayTitle());
      weakSelf->_table->reloadRow(weakSelf->_documentTreeRow, false);
    });
  }
  // Before the root has been analysed there is no tree: the placeholder shows until one comes.
  auto const structure = _metadata ? _metadata->documentStructure() : nullptr;
  if (structure && structure->documentTreeObservable()) {
    _documentTreeObserverToken = structure->documentTreeObservable()->addObserverBlock(
        [weakSelf](std::shared_ptr<zd::DocumentStructure::DocumentTree> const& tree) {
          if (weakSelf) weakSelf->documentTreeDidChange(ZDProjectSidebarFileTree::fromDocumentTree(tree));
        });
  }
  // The observer only delivers later trees, so one that already exists is fetched here.
  _tree = structure ? ZDProjectSidebarFileTree::fromDocumentTree(structure->documentTree()) : nullptr;
  recomputeProjectFileListRow(_tree);
}

void ZDOSXProjectSidebarSubfilesView::documentTreeDidChange(std::shared_ptr<ZDProjectSidebarFileTree> tree) {
  _tree = std::move(tree);
  // The count includes the root: a root with two subfiles shows 3.
  if (_tree) _headerCell->setBadge(QString::number(static_cast<qlonglong>(_tree->flatListOfFiles().size())));
  recomputeProjectFileListRow(_tree);
}

// Makes rows for the node's children, not for the node itself, since the header row already stands
// for the root. A child without a marker still gets a row, although flatListOfFiles leaves it out.
std::vector<ZDOSXTableRowDataPtr> ZDOSXProjectSidebarSubfilesView::childRowsForNode(
    std::shared_ptr<ZDProjectSidebarFileTreeNode> const& node) const {
  std::vector<ZDOSXTableRowDataPtr> rows;
  if (!node) return rows;
  for (auto const& child : node->children) {
    if (!child) continue;
    auto row = std::make_shared<ZDOSXProjectSidebarSubfilesRowData>(false);
    row->setCells({std::make_shared<ZDOSXProjectSidebarSubfilesCellData>(child->marker)});
    row->setRowHeight({false, kSingleRowHeight});
    row->setChildRows(childRowsForNode(child));
    rows.push_back(std::move(row));
  }
  return rows;
}

void ZDOSXProjectSidebarSubfilesView::recomputeProjectFileListRow(std::shared_ptr<ZDProjectSidebarFileTree> const& tree) {
  // No tree yet (the root has not been analysed): no rows, so the placeholder shows.
  _documentTreeRow->setChildRows(tree ? childRowsForNode(tree->root()) : std::vector<ZDOSXTableRowDataPtr>{});
  // A tree whose root has no children also yields no rows, so it shows the placeholder just as a
  // missing tree does.
  bool const any = !_documentTreeRow->childRows().empty();
  if (any && _table->isHidden()) {
    _placeholderView->setHidden(true);
    _table->setHidden(false);
  } else if (!any && !_table->isHidden()) {
    _placeholderView->setHidden(false);
    _table->setHidden(true);
  }
  reloadTable();
}

// Expanding comes after the reload, because a new tree brings new row objects that the table has
// to load first.
void ZDOSXProjectSidebarSubfilesView::reloadTable() {
  _rootRow->setChildRows({_documentTreeRow});
  _table->reloadData();
  _table->expandRow(_rootRow, true);
}
