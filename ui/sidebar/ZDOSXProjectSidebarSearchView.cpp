/*
 * Shows the sidebar's search pane as two tabs and runs the tag search in the second. Each text
 * change in the search field queries the tag database through a weakly held provider, turns the
 * matches into table rows under one long-lived root row, reloads the table, rewrites the count and
 * decides whether the placeholder or the table is visible. A single click on a row hands its
 * location to the jump delegate. Key presses in the field pass through an event filter first, so
 * the table's selection can move while typing focus stays in the field.
 */
#include "ui/sidebar/ZDOSXProjectSidebarSearchView.h"

#include <QKeyEvent>

#include "platform/appkit/StringBridge.h"
#include "platform/appkit/WidgetHostView.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/resources/ZDLocalisationManager.h"

// ---- Results ----

ZDOSXProjectTagSearchResultsCellData::ZDOSXProjectTagSearchResultsCellData(std::shared_ptr<zd::TagSearchResult> item,
                                                                           uint64_t resultIndex)
    : ZDOSXTableCellData(item ? zdui::appkit::toQString(item->title()) : zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->unknown()),
                         item ? zdSidebarImage(zd::ArtworkManager::globalManager()->imageNamed(
                                    hxc::String("modules/jumpto/osx-") + item->iconName()))
                              : QImage()),
      _item(std::move(item)),
      _resultIndex(resultIndex) {}

// Builds the two labels and their tessellation once; later values only change their contents. The
// icon view is left out here because not every result has an icon.
ZDOSXProjectTagSearchResultsCellView::ZDOSXProjectTagSearchResultsCellView(
    hxc::Rect const& frame, std::shared_ptr<ZDOSXProjectTagSearchResultsCellData> data)
    : ZDOSXTableCellView(frame) {
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  _titleField = new ZDOSXLabel(hxc::Rect(0, 0, 100, 30));
  _titleField->setMultiline(false);
  _titleField->setTruncateWithEllipsis(true);
  _titleField->setTextColour(appearance.heavyForegroundColour());
  _titleField->setFont(appearance.smallFont()->boldVersion());
  _titleField->setHorizontalAlignment(1);
  _titleField->setVerticalAlignment(1);
  _detailField = new ZDOSXLabel(hxc::Rect(0, 0, 10, 10));
  _detailField->setMultiline(true);
  _detailField->setTruncateWithEllipsis(true);
  _detailField->setTextColour(appearance.mediumForegroundColour());
  _detailField->setFont(appearance.smallFont());
  _detailField->setHorizontalAlignment(1);
  _detailField->setVerticalAlignment(2);
  _labels = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), ZDOSXTessellationOrientationVertical);
  auto titleTile = std::make_shared<ZDOSXTile>(hxc::Size(0, _titleField->font()->oneLineHeightAtLeast(16)), defaultTextInsets(), _titleField);
  auto detailTile = std::make_shared<ZDOSXTile>(hxc::Size(0, _detailField->font()->oneLineHeightAtLeast(16)), defaultTextInsets(), _detailField);
  _labels->setHeadTiles({titleTile});
  _labels->setTailTiles({detailTile});
  _labels->designateTileAsMainTile(detailTile, hxc::Size(0, 10));
  // Stays last: acceptObjectValue() and recomputeContentViewTessellation() dereference
  // _titleField, _detailField and _labels, which have to exist before a value is set.
  setObjectValue(std::move(data));
}

// Takes only tag search results. Another cell data type, or null, fails the cast and returns false
// with _data unchanged. The accessibility labels carry the result's index, so the third match gets
// "Tag Search Results Table Result 3", with " Title" and " Detail" appended for its two labels.
bool ZDOSXProjectTagSearchResultsCellView::acceptObjectValue(ZDOSXTableCellDataPtr const& value) {
  auto data = std::dynamic_pointer_cast<ZDOSXProjectTagSearchResultsCellData>(value);
  if (!data) return false;
  _data = std::move(data);
  QString const label = QStringLiteral("Tag Search Results Table Result %1").arg(static_cast<qulonglong>(_data->resultIndex()));
  setAccessibilityLabel(label);
  _titleField->setAccessibilityLabel(QStringLiteral("%1 Title").arg(label));
  _detailField->setAccessibilityLabel(QStringLiteral("%1 Detail").arg(label));
  return true;
}

// Refills the labels and rebuilds the head and tail tiles from _data on every call, so a cell
// given a new value keeps nothing of the previous one. Without data it leaves the layout as it is.
void ZDOSXProjectTagSearchResultsCellView::recomputeContentViewTessellation() {
  if (!_data) return;
  _titleField->setText(_data->title());
  // A result without an item still shows its title; the detail is cleared rather than left from an
  // earlier value.
  _detailField->setText(_data->item() ? zdui::appkit::toQString(_data->item()->fileDetails()) : QString());
  std::vector<ZDOSXTilePtr> head;
  if (!_data->icon().isNull()) {
    // The image view is created at the first icon and reused afterwards. When a later value has no
    // icon, the view is simply not put in a tile and the head stays empty.
    if (!_iconImageView) {
      _iconImageView = new ZDOSXImageView(hxc::Rect(0, 0, 100, 30));
      _iconImageView->setHorizontalAlignment(2);
      _iconImageView->setVerticalAlignment(2);
    }
    _iconImageView->setImage(_data->icon());
    head.push_back(std::make_shared<ZDOSXTile>(hxc::Size(24, 0), ZDEdgeInsets{3, 0, 0, 0}, _iconImageView));
  }
  auto labelsTile = std::make_shared<ZDOSXTile>(hxc::Size(10, 0), ZDEdgeInsets{}, _labels);
  contentView()->setHeadTiles(head);
  contentView()->setTailTiles({labelsTile});
  contentView()->designateTileAsMainTile(labelsTile, hxc::Size(10, 0));
}

// ---- The tag search ----

ZDOSXProjectTagSearchView::ZDOSXProjectTagSearchView(hxc::Rect const& frame,
                                                     std::weak_ptr<zd::TagSearchDatabaseProvider> provider,
                                                     std::weak_ptr<ZDProjectSidebarJumpDelegate> jumpDelegate)
    : ZDOSXTessellation(frame, ZDOSXTessellationOrientationVertical),
      _tagDatabaseProvider(std::move(provider)),
      _jumpDelegate(std::move(jumpDelegate)) {
  setAutoresizesSubviews(true);
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  _searchField = new QLineEdit();
  _searchField->setPlaceholderText(QStringLiteral("Search for a tag..."));
  _searchField->setToolTip(QStringLiteral("Search for a tag..."));
  _searchField->setAccessibleName(QStringLiteral("Tag Search Input Field"));
  _searchField->setClearButtonEnabled(true);
  if (auto font = appearance.smallFont()) _searchField->setFont(font->platformFont());
  // The filter lets eventFilter() see the arrow, Return and Escape keys before the line edit
  // handles them.
  _searchField->installEventFilter(this);
  // textChanged also fires for the clear button and for text set by code, so the results follow
  // these too. fetchMatchingTags() uses the table, root row and summary label made further down,
  // so the field's text must not be changed before they exist.
  QObject::connect(_searchField, &QLineEdit::textChanged, this, [this] { fetchMatchingTags(); });
  _inputView = new ZDOSXView(hxc::Rect(0, 0, 100, 30));
  _inputView->setBorderComponents(hxc::EBorderComponents::MinYEdge);
  _inputView->setBorderColour(appearance.borderColour());
  _inputView->setAutoresizesSubviews(true);
  auto* host = new zdui::appkit::WidgetHostView(hxc::Rect(4, 4, 92, 22), _searchField);
  host->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  _inputView->addSubview(host);
  _resultsContainer = new ZDOSXView(hxc::Rect(0, 0, 10, 10));
  _resultsContainer->setAutoresizesSubviews(true);
  _resultsContainer->setBorderComponents(hxc::EBorderComponents::None);
  _placeholderView = new ZDOSXPlaceholderView(_resultsContainer->bounds());
  _placeholderView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  // A copy of the default appearance, so the changed scale applies to the two hint messages and
  // not to the title, which asks for the default again.
  auto hint = zd::PlaceholderMessageAppearance::defaultAppearance();
  hint.scale = 0;
  _placeholderView->setMessages(
      {ZDPlaceholderMessage::withTitle(QStringLiteral("Tag Search"), zd::PlaceholderMessageAppearance::defaultAppearance()),
       ZDPlaceholderMessage::withTitle(
           QStringLiteral("Search for navigation tags such as sections, labels, etc across the whole project"), hint),
       ZDPlaceholderMessage::withTitle(QStringLiteral("Type the first two letters of the navigation tag to start the search"),
                                       hint)});
  _resultsContainer->addSubview(_placeholderView);
  // Covers the same bounds as the placeholder. The two are alternatives, and fetchMatchingTags()
  // switches between them.
  _tableContainer = new ZDOSXTessellation(_resultsContainer->bounds(), ZDOSXTessellationOrientationVertical);
  _tableContainer->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  _resultsContainer->addSubview(_tableContainer);
  // Has to run before the table's tile is made below, since _table is null until then.
  setupTable();
  _summaryLabel = new ZDOSXLabel(hxc::Rect(0, 0, 100, 100));
  _summaryLabel->setFont(appearance.smallFont());
  _summaryLabel->setMultiline(false);
  _summaryLabel->setTruncateWithEllipsis(true);
  _summaryLabel->setTextColour(appearance.primaryForegroundColour());
  _summaryLabel->setHorizontalAlignment(2);
  _summaryLabel->setVerticalAlignment(1);
  auto summaryTile =
      std::make_shared<ZDOSXTileWithBackingView>(hxc::Size(0, _summaryLabel->font()->oneLineHeightAtLeast(20)), ZDEdgeInsets{}, _summaryLabel);
  summaryTile->addBorder(hxc::EBorderComponents::MinYEdge);
  auto tableTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 10), ZDEdgeInsets{}, _table);
  _tableContainer->setHeadTiles({summaryTile, tableTile});
  _tableContainer->designateTileAsMainTile(tableTile, hxc::Size(0, 10));
  // Matches the empty search field: the placeholder is what shows until a search has something to
  // report.
  _tableContainer->setHidden(true);
  auto inputTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 30), ZDEdgeInsets{}, _inputView);
  auto resultsTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 400), ZDEdgeInsets{}, _resultsContainer);
  setHeadTiles({inputTile, resultsTile});
  designateTileAsMainTile(resultsTile, hxc::Size(0, 400));
}

// Creates the table with its generators, root row and click handler, then loads it once. The order
// matters at the end: reloadTable() needs both _table and _rootRow.
void ZDOSXProjectTagSearchView::setupTable() {
  _table = new ZDOSXTableView(hxc::Rect(0, 0, 100, 100));
  _table->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  _table->underlyingOutlineView()->setAccessibleName(QStringLiteral("Tag Search Results Table"));
  _table->setRowViewGenerator([](ZDOSXTableRowDataPtr const&) -> ZDOSXTableRowView* { return nullptr; });
  // Result data gets the two-line result cell; any other cell data falls back to an empty plain
  // cell, so the generator never returns null.
  _table->setCellViewGenerator([](ZDOSXTableRowDataPtr const&, ZDOSXTableCellDataPtr const& cell) -> ZDOSXTableCellView* {
    if (auto result = std::dynamic_pointer_cast<ZDOSXProjectTagSearchResultsCellData>(cell)) {
      return new ZDOSXProjectTagSearchResultsCellView(hxc::Rect(0, 0, 0, 0), result);
    }
    return new ZDOSXTableCellView(hxc::Rect(0, 0, 0, 0));
  });
  _rootRow = std::make_shared<ZDOSXTableRowData>(true);
  _table->setRootRow(_rootRow);
  // The handler captures a weak copy of the delegate instead of this view, so it neither keeps the
  // delegate alive nor depends on the view's lifetime.
  std::weak_ptr<ZDProjectSidebarJumpDelegate> jumpDelegate = _jumpDelegate;
  _table->setClickHandler([jumpDelegate](ZDOSXTableRowDataPtr const&, ZDOSXTableCellDataPtr const& cell, int32_t clicks) {
    // Only a click count of 1 jumps; a call reporting 2 for a double click is ignored.
    if (clicks != 1) return;
    auto result = std::dynamic_pointer_cast<ZDOSXProjectTagSearchResultsCellData>(cell);
    auto delegate = jumpDelegate.lock();
    // A row without an item, or a delegate that has gone away, makes the click do nothing. The
    // outcome passed to the callback is not used.
    if (result && result->item() && delegate) delegate->jumpToLocation(result->item()->location(), true, [](bool) {});
  });
  // The observer block may be called after the view is destroyed; the QPointer is null by then and
  // the block does nothing.
  QPointer<ZDOSXProjectTagSearchView> weakSelf(this);
  if (auto const& observable = zd::ui::AppAppearance::defaultAppearance().observable()) {
    _appAppearanceSizeScaleObservableToken = observable->addObserverBlock([weakSelf] {
      if (weakSelf) weakSelf->reloadTable();
    });
  }
  reloadTable();
}

// The results are children of the root row, so the root is expanded again after each reload to
// keep them visible.
void ZDOSXProjectTagSearchView::reloadTable() {
  _table->reloadData();
  _table->expandRow(_rootRow, true);
}

// Replaces all results with the matches for the current text. If the provider is gone it returns
// before touching anything, so the previous rows and count remain. Empty text or a null database
// instead gives an empty list, which clears the rows and sets the count to 0.
void ZDOSXProjectTagSearchView::fetchMatchingTags() {
  auto provider = _tagDatabaseProvider.lock();
  if (!provider) return;
  QString const text = _searchField->text();
  zd::TagSearchDatabase::Items items;
  if (!text.isEmpty()) {
    if (auto database = provider->tagSearchDatabase()) items = database->itemsForString(zdui::appkit::toHXString(text));
  }
  std::vector<ZDOSXTableRowDataPtr> rows;
  // Counts from 1, because the number ends up in the accessibility labels of the cells.
  uint64_t index = 1;
  for (auto const& item : items) {
    auto row = std::make_shared<ZDOSXTableRowData>(false);
    row->setCells({std::make_shared<ZDOSXProjectTagSearchResultsCellData>(item, index++)});
    row->setRowHeight({false, kSingleRowHeight});
    rows.push_back(std::move(row));
  }
  // The new rows go in before the reload, which is what makes the table read them.
  _rootRow->setChildRows(std::move(rows));
  reloadTable();
  updateSearchSummaryWithResultCount(static_cast<int64_t>(items.size()));
  // The table shows once there is a match or at least two characters. Empty text, or "s" without a
  // match, keeps the placeholder; "s" with a match shows the table; "se" without a match also
  // shows it, under "0 results".
  bool const hidePlaceholder = !items.empty() || text.size() > 1;
  _placeholderView->setHidden(hidePlaceholder);
  _tableContainer->setHidden(!hidePlaceholder);
}

// Only a count of exactly 1 drops the plural: "0 results", "1 result", "2 results". The
// accessibility label is a fixed name, so the changing text goes into the description.
void ZDOSXProjectTagSearchView::updateSearchSummaryWithResultCount(int64_t count) {
  QString const text = QStringLiteral("%1 result%2").arg(count).arg(count == 1 ? "" : "s");
  _summaryLabel->setText(text);
  _summaryLabel->setAccessibilityLabel(QStringLiteral("Tag Search Result Count"));
  _summaryLabel->setAccessibleDescription(text);
}

void ZDOSXProjectTagSearchView::focusSearchField() { _searchField->setFocus(Qt::OtherFocusReason); }

// Returning true consumes the key, returning false passes it on to the line edit as normal typing.
// Events of other objects or other types go to the base class, and the type check is what makes
// the cast to QKeyEvent valid.
bool ZDOSXProjectTagSearchView::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _searchField || event->type() != QEvent::KeyPress) return ZDOSXTessellation::eventFilter(watched, event);
  switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Return moves the selection only when no row is selected. With a selection it changes
      // nothing, yet the key is still consumed.
      if (!_table->selectedRow()) _table->selectNextRow();
      return true;
    case Qt::Key_Escape:
      // Escape is consumed even if no handler is set, so it never reaches the line edit.
      if (_escapeKeyHandler) _escapeKeyHandler();
      return true;
    case Qt::Key_Down:
      _table->selectNextRow();
      return true;
    case Qt::Key_Up:
      _table->selectPreviousRow();
      return true;
    default:
      return false;
  }
}

// ---- The pane ----

ZDOSXProjectSidebarSearchView::ZDOSXProjectSidebarSearchView(hxc::Rect const& frame,
                                                             std::weak_ptr<zd::TagSearchDatabaseProvider> provider,
                                                             std::shared_ptr<ZDProjectSidebarJumpDelegate> const& jumpDelegate,
                                                             hxc::UserDefaults* defaults)
    : ZDOSXView(frame), _jumpDelegate(jumpDelegate) {
  setAutoresizesSubviews(true);
  _tabContainerView = new ZDOSXTabView(bounds(), true, 0);
  _tabContainerView->setHeaderButtonHeight(20, 3);
  _tabContainerView->setMinimumHeaderButtonWidth(16);
  _tabContainerView->setInterHeaderButtonSpacing(6);
  _tabContainerView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  // The height left below the 20-point header buttons, held at zero for a very small pane: a
  // height of 300 gives 280, a height of 15 gives 0.
  hxc::Rect const paneFrame(0, 0, bounds().size.width, std::max(0.0, bounds().size.height - 20));
  _textSearchView = new ZDOSXProjectTextSearchView(paneFrame, _jumpDelegate, defaults);
  auto* textTab = new ZDOSXTabViewTab(_textSearchView, QStringLiteral("Text Search"), QImage(),
                                      QStringLiteral("Search the text in your project files..."));
  _tagSearchView = new ZDOSXProjectTagSearchView(paneFrame, std::move(provider), _jumpDelegate);
  auto* tagTab = new ZDOSXTabViewTab(_tagSearchView, QStringLiteral("Tag Search"), QImage(),
                                     QStringLiteral("Search for navigation tags across your project..."));
  // The order is fixed by textSearchViewTabIndex() and tagSearchViewTabIndex(), which return 0 and
  // 1. Moving or inserting a tab means changing them as well.
  _tabContainerView->setTabs({textTab, tagTab});
  addSubview(_tabContainerView);
}

// The tab is switched before focus is requested, so the field is on the current tab when it
// receives it. With focus false the keyboard focus is not requested.
void ZDOSXProjectSidebarSearchView::showTextSearchPaneFocusingSearchField(bool focus) {
  _tabContainerView->setCurrentTabIndex(textSearchViewTabIndex());
  if (focus) _textSearchView->focusSearchField();
}

// Same order as for the text search: first the tab, then the focus.
void ZDOSXProjectSidebarSearchView::showTagSearchPaneFocusingSearchField(bool focus) {
  _tabContainerView->setCurrentTabIndex(tagSearchViewTabIndex());
  if (focus) _tagSearchView->focusSearchField();
}
