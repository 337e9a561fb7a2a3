#include "ui/sidebar/ZDOSXProjectTextSearchView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/appkit/StringBridge.h"
#include "platform/appkit/WidgetHostView.h"
#include "ui/editor/ZDTextFormatting.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/kit/utilities/ZDImageUtilities.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/resources/ZDLocalisationManager.h"

namespace {
constexpr char const* kZDTextSearchRecentsKey = "Project Text Search Menu Recent Austosaves";

QImage zdTextSearchTickImage() {
  // A green tick, drawn once.
  static QImage const tick = [] {
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 160, 60), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(4, 10), QPointF(8, 15), QPointF(16, 5)}));
    return image;
  }();
  return tick;
}
} // namespace

// ---- The search field ----

ZDOSXProjectTextSearchSearchField::ZDOSXProjectTextSearchSearchField(hxc::UserDefaults* defaults) : _defaults(defaults) {
  setPlaceholderText(QStringLiteral("Search for text..."));
  setToolTip(zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->searchForText()));
  setAccessibleName(QStringLiteral("Global Search Input Field"));
  setClearButtonEnabled(true);
  QIcon icon = QIcon::fromTheme(QStringLiteral("edit-find"));
  if (icon.isNull()) icon = QIcon(QPixmap::fromImage(zdSidebarImage(zd::ArtworkManager::globalManager()->tableFilter())));
  auto* menuAction = addAction(icon, QLineEdit::LeadingPosition);
  menuAction->setToolTip(QStringLiteral("Search options and recent searches"));
  QObject::connect(menuAction, &QAction::triggered, this, [this] { searchMenu()->popup(mapToGlobal(QPoint(0, height()))); });
}

QMenu* ZDOSXProjectTextSearchSearchField::searchMenu() {
  _searchMenu = std::make_unique<QMenu>(QStringLiteral("Project Text Search Menu"));
  auto addSwitch = [this](QString const& title, int tag, bool on) {
    auto* action = _searchMenu->addAction(title);
    action->setCheckable(true);
    action->setChecked(on);
    action->setData(tag);
    QObject::connect(action, &QAction::triggered, this, [this, tag] { searchFieldMenuItemSelected(tag); });
  };
  addSwitch(QStringLiteral("Ignoring Case"), kIgnoreCaseMenuItemTag, _ignoreCase);
  addSwitch(QStringLiteral("Treat search term as a regex"), kRegularExpressionMenuItemTag, _treatAsRegex);
  _searchMenu->addSeparator();
  auto* title = _searchMenu->addAction(QStringLiteral("Recent Searches"));
  title->setEnabled(false);
  for (QString const& recent : recentSearches()) {
    auto* action = _searchMenu->addAction(recent);
    QObject::connect(action, &QAction::triggered, this, [this, recent] {
      setText(recent);
      if (_recentChosen) _recentChosen();
    });
  }
  _searchMenu->addSeparator();
  auto* clear = _searchMenu->addAction(QStringLiteral("Clear Recent Searches"));
  QObject::connect(clear, &QAction::triggered, this, [this] { clearRecentSearches(); });
  return _searchMenu.get();
}

void ZDOSXProjectTextSearchSearchField::searchFieldMenuItemSelected(int tag) {
  if (tag == kIgnoreCaseMenuItemTag) {
    _ignoreCase = !_ignoreCase;
    if (_caseSensitivitySetter) _caseSensitivitySetter(!_ignoreCase);
  } else if (tag == kRegularExpressionMenuItemTag) {
    _treatAsRegex = !_treatAsRegex;
  }
}

QStringList ZDOSXProjectTextSearchSearchField::recentSearches() const {
  if (!_defaults) return {};
  QString const stored = zdui::appkit::toQString(_defaults->stringForKey(hxc::String(kZDTextSearchRecentsKey)));
  return stored.isEmpty() ? QStringList() : stored.split(QLatin1Char('\n'));
}

void ZDOSXProjectTextSearchSearchField::addRecentSearch(QString const& text) {
  if (text.isEmpty() || text.contains(QLatin1Char('\n'))) return;
  QStringList recents = recentSearches();
  recents.removeAll(text);
  recents.prepend(text);
  while (recents.size() > kMaximumRecentSearches) recents.removeLast();
  storeRecents(recents);
}

void ZDOSXProjectTextSearchSearchField::clearRecentSearches() { storeRecents({}); }

void ZDOSXProjectTextSearchSearchField::storeRecents(QStringList const& recents) {
  if (!_defaults) return;
  _defaults->setString(hxc::String(kZDTextSearchRecentsKey), zdui::appkit::toHXString(recents.join(QLatin1Char('\n'))));
  (void)_defaults->synchronize();
}

// ---- Cells ----

ZDOSXProjectTextSearchResultsHeaderCellData::ZDOSXProjectTextSearchResultsHeaderCellData(std::shared_ptr<zd::GlobalSearchResultSet> set)
    : ZDOSXTableHeaderCellData(
          set ? zdui::appkit::toQString(set->displayName()) : zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->unknown()),
          set ? zd::ui::imageProportionallyScaledIntoImageOfSize(
                    zdSidebarImage(zd::ArtworkManager::globalManager()->iconForFile(set->filePath())), hxc::Size(16, 16))
              : QImage(),
          set ? QString::number(static_cast<qlonglong>(set->results().size())) : QString()),
      _resultSet(std::move(set)) {}

ZDOSXProjectTextSearchResultsCellData::ZDOSXProjectTextSearchResultsCellData(std::shared_ptr<zd::GlobalSearchResult> result,
                                                                             QString fileName, uint64_t resultIndex)
    : ZDOSXTableCellData(result ? zdui::appkit::toQString(result->plainTitle())
                                : zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->unknown()),
                         QImage()),
      _result(std::move(result)),
      _fileName(std::move(fileName)),
      _resultIndex(resultIndex) {}

ZDOSXProjectTextSearchResultsCellView::ZDOSXProjectTextSearchResultsCellView(
    hxc::Rect const& frame, std::shared_ptr<ZDOSXProjectTextSearchResultsCellData> data)
    : ZDOSXTableCellView(frame) {
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  _lineNumberField = new ZDOSXLabel(hxc::Rect(0, 0, 10, 10));
  _lineNumberField->setFont(appearance.normalFont()->boldVersion());
  _lineNumberField->setTextColour(appearance.heavyForegroundColour());
  _lineNumberField->setHorizontalAlignment(0);
  _lineNumberField->setVerticalAlignment(1);
  _lineNumberField->setMultiline(false);
  _titleField = new ZDOSXAttributedLabel(hxc::Rect(0, 0, 10, 10));
  _titleField->setMultiline(false);
  _titleField->setTruncateWithEllipsis(true);
  _titleField->setHorizontalAlignment(1);
  _titleField->setVerticalAlignment(1);
  _tickView = new ZDOSXImageView(hxc::Rect(0, 0, 10, 10));
  _tickView->setImage(zdTextSearchTickImage());
  _tickView->setHorizontalAlignment(2);
  _tickView->setVerticalAlignment(2);
  _tickViewTile = std::make_shared<ZDOSXTile>(hxc::Size(20, 0), ZDEdgeInsets{3, 0, 0, 0}, _tickView);
  setObjectValue(std::move(data));
}

bool ZDOSXProjectTextSearchResultsCellView::ticked() const { return _tickViewTile->active(); }

void ZDOSXProjectTextSearchResultsCellView::drawRect(QPainter& painter, hxc::Rect const& dirty) {
  bool const white = backgroundStyle() == 1;
  _titleField->setWhiteout(white);
  _lineNumberField->setWhiteout(white);
  ZDOSXTableCellView::drawRect(painter, dirty);
}

bool ZDOSXProjectTextSearchResultsCellView::acceptObjectValue(ZDOSXTableCellDataPtr const& value) {
  auto data = std::dynamic_pointer_cast<ZDOSXProjectTextSearchResultsCellData>(value);
  if (!data) return false;
  _data = std::move(data);
  if (auto const& result = _data->result()) {
    QString const file = _data->fileName().isEmpty() ? QStringLiteral("unsaved") : _data->fileName();
    QString const label =
        QStringLiteral("Search Results Table File %1 Result %2").arg(file).arg(static_cast<qulonglong>(_data->resultIndex()));
    setAccessibilityLabel(label);
    _lineNumberField->setAccessibilityLabel(QStringLiteral("%1 Line Number").arg(label));
    _lineNumberField->setAccessibleDescription(QString::number(result->lineNumber()));
    _titleField->setAccessibilityLabel(QStringLiteral("%1 Text Found").arg(label));
    _titleField->setAccessibleDescription(zdui::appkit::toQString(result->plainTitle()));
  }
  return true;
}

void ZDOSXProjectTextSearchResultsCellView::recomputeContentViewTessellation() {
  if (!_data) return;
  auto const& result = _data->result();
  QString const line = result ? QStringLiteral("%1.").arg(result->lineNumber()) : QString();
  _lineNumberField->setText(line);
  ZDAttributedString title;
  if (result) {
    // The line before the match, the match on its highlight, the line after it, at 12 points.
    constexpr double kTitleSize = 12;
    zd::ZDFormattedText const formatted = zd::formattedGlobalSearchTitleAtSize(result, kTitleSize);
    auto const font = zd::ui::Font::systemFontAtSize(kTitleSize);
    for (auto const& range : formatted.formats) {
      QBrush const background = range.format.background();
      title.runs.push_back({formatted.text.mid(range.start, range.length), font,
                            zd::ZDColour::colourWithPlatformColour(range.format.foreground().color()),
                            background.style() == Qt::NoBrush || background.color().alpha() == 0
                                ? nullptr
                                : zd::ZDColour::colourWithPlatformColour(background.color())});
    }
  }
  _titleField->setAttributedString(title);
  double const lineWidth = _lineNumberField->font() ? _lineNumberField->font()->widthOfText(line) + 6 : 20;
  auto lineTile = std::make_shared<ZDOSXTile>(hxc::Size(lineWidth, 0), ZDEdgeInsets{0, 3, 0, 3}, _lineNumberField);
  auto titleTile = std::make_shared<ZDOSXTile>(hxc::Size(20, 0), defaultTextInsets(), _titleField);
  _tickViewTile->setActive(result && result->ticked());
  contentView()->setHeadTiles({lineTile, titleTile});
  contentView()->setTailTiles({_tickViewTile});
  contentView()->designateTileAsMainTile(titleTile, hxc::Size(20, 0));
}

// ---- The pane ----

ZDOSXProjectTextSearchView::ZDOSXProjectTextSearchView(hxc::Rect const& frame,
                                                       std::weak_ptr<ZDProjectSidebarJumpDelegate> jumpDelegate,
                                                       hxc::UserDefaults* defaults)
    : ZDOSXView(frame), _jumpDelegate(std::move(jumpDelegate)) {
  setAutoresizesSubviews(true);
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  _contentView = new ZDOSXTessellation(bounds(), ZDOSXTessellationOrientationVertical);
  _contentView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  addSubview(_contentView);
  _searchField = new ZDOSXProjectTextSearchSearchField(defaults);
  setupInput();
  _resultsContainer = new ZDOSXView(hxc::Rect(0, 0, 10, 10));
  _resultsContainer->setAutoresizesSubviews(true);
  _resultsContainer->setBorderComponents(hxc::EBorderComponents::None);
  _placeholderView = new ZDOSXPlaceholderView(_resultsContainer->bounds());
  _placeholderView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  auto hint = zd::PlaceholderMessageAppearance::defaultAppearance();
  hint.scale = 0;
  _placeholderView->setMessages(
      {ZDPlaceholderMessage::withTitle(QStringLiteral("Text Search"), zd::PlaceholderMessageAppearance::defaultAppearance()),
       ZDPlaceholderMessage::withTitle(QStringLiteral("Search the document source across whole project"), hint)});
  _resultsContainer->addSubview(_placeholderView);
  _tableContainer = new ZDOSXTessellation(_resultsContainer->bounds(), ZDOSXTessellationOrientationVertical);
  _tableContainer->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  _resultsContainer->addSubview(_tableContainer);
  _summaryLabel = new ZDOSXLabel(hxc::Rect(0, 0, 100, 100));
  _summaryLabel->setFont(appearance.smallFont());
  _summaryLabel->setTextColour(appearance.primaryForegroundColour());
  _summaryLabel->setMultiline(false);
  _summaryLabel->setTruncateWithEllipsis(true);
  _summaryLabel->setHorizontalAlignment(2);
  _summaryLabel->setVerticalAlignment(1);
  _summaryLabel->setAccessibilityLabel(QStringLiteral("Text Search Result Count"));
  auto summaryTile =
      std::make_shared<ZDOSXTileWithBackingView>(hxc::Size(0, _summaryLabel->font()->oneLineHeightAtLeast(20)), ZDEdgeInsets{}, _summaryLabel);
  summaryTile->addBorder(hxc::EBorderComponents::MinYEdge);
  setupTable();
  auto tableTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 10), ZDEdgeInsets{}, _table);
  _tableContainer->setHeadTiles({summaryTile, tableTile});
  _tableContainer->designateTileAsMainTile(tableTile, hxc::Size(0, 10));
  _tableContainer->setHidden(true);
  auto inputTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 108), ZDEdgeInsets{}, _inputView);
  auto resultsTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 400), ZDEdgeInsets{}, _resultsContainer);
  _contentView->setHeadTiles({inputTile, resultsTile});
  _contentView->designateTileAsMainTile(resultsTile, hxc::Size(0, 400));
}

ZDOSXProjectTextSearchView::~ZDOSXProjectTextSearchView() = default;

void ZDOSXProjectTextSearchView::setupInput() {
  auto* strings = ZDLocalisationManager::defaultManager();
  auto* box = new QWidget();
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);
  layout->addWidget(_searchField);
  _searchButton = new QPushButton(zdui::appkit::toQString(strings->search()));
  _searchButton->setAccessibleName(QStringLiteral("Start Global Search"));
  auto* searchRow = new QHBoxLayout();
  searchRow->addStretch(1);
  searchRow->addWidget(_searchButton);
  layout->addLayout(searchRow);
  _replacementField = new QLineEdit();
  _replacementField->setPlaceholderText(zdui::appkit::toQString(strings->replacementText()));
  _replacementField->setToolTip(zdui::appkit::toQString(strings->replacementText()));
  _replacementField->setAccessibleName(QStringLiteral("Global Search Replacement Input Field"));
  layout->addWidget(_replacementField);
  _replaceButton = new QPushButton(zdui::appkit::toQString(strings->replace()));
  _replaceButton->setAccessibleName(QStringLiteral("Start Global Replace"));
  _replaceAllButton = new QPushButton(zdui::appkit::toQString(strings->replaceAll()));
  _replaceAllButton->setAccessibleName(QStringLiteral("Start Global Replace All"));
  _replaceButton->setEnabled(false);
  _replaceAllButton->setEnabled(false);
  auto* replaceRow = new QHBoxLayout();
  replaceRow->addStretch(1);
  replaceRow->addWidget(_replaceButton);
  replaceRow->addWidget(_replaceAllButton);
  layout->addLayout(replaceRow);
  for (auto* button : {_searchButton, _replaceButton, _replaceAllButton}) {
    if (auto font = zd::ui::AppAppearance::defaultAppearance().smallFont()) button->setFont(font->platformFont());
  }
  auto* host = new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 100, 108), box);
  auto* input = new ZDOSXView(hxc::Rect(0, 0, 100, 108));
  input->setAutoresizesSubviews(true);
  input->setBorderComponents(hxc::EBorderComponents::MinYEdge);
  input->setBorderColour(zd::ui::AppAppearance::defaultAppearance().borderColour());
  host->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  host->setFrame(hxc::Rect(0, 1, 100, 107));
  input->addSubview(host);
  _inputView = input;
  _searchField->installEventFilter(this);
  QObject::connect(_searchField, &QLineEdit::textEdited, this, [this] { searchTextDidChange(); });
  QObject::connect(_searchField, &QLineEdit::returnPressed, this, [this] { initiateSearch(); });
  QObject::connect(_searchButton, &QPushButton::clicked, this, [this] { initiateSearch(); });
  QObject::connect(_replacementField, &QLineEdit::textChanged, this, [this] { updateReplaceButtons(); });
  QObject::connect(_replaceButton, &QPushButton::clicked, this, [this] { replace(); });
  QObject::connect(_replaceAllButton, &QPushButton::clicked, this, [this] { replaceAll(); });
  _searchField->setRecentSearchChosen([this] {
    searchTextDidChange();
    initiateSearch();
  });
}

bool ZDOSXProjectTextSearchView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _searchField && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    // Handled whether or not a handler is set.
    if (_escapeKeyHandler) _escapeKeyHandler();
    return true;
  }
  return ZDOSXView::eventFilter(watched, event);
}

void ZDOSXProjectTextSearchView::setupTable() {
  _table = new ZDOSXTableView(hxc::Rect(0, 0, 100, 100));
  _table->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  _table->underlyingOutlineView()->setAccessibleName(QStringLiteral("Global Search Results Table"));
  _table->setRowViewGenerator([](ZDOSXTableRowDataPtr const&) -> ZDOSXTableRowView* { return nullptr; });
  _table->setCellViewGenerator([](ZDOSXTableRowDataPtr const&, ZDOSXTableCellDataPtr const& cell) -> ZDOSXTableCellView* {
    if (std::dynamic_pointer_cast<ZDOSXProjectTextSearchResultsHeaderCellData>(cell)) {
      return new ZDOSXTableHeaderCellView(hxc::Rect(0, 0, 10, 10));
    }
    if (auto match = std::dynamic_pointer_cast<ZDOSXProjectTextSearchResultsCellData>(cell)) {
      return new ZDOSXProjectTextSearchResultsCellView(hxc::Rect(0, 0, 0, 0), match);
    }
    return new ZDOSXTableCellView(hxc::Rect(0, 0, 0, 0));
  });
  _rootRow = std::make_shared<ZDOSXTableRowData>(true);
  _table->setRootRow(_rootRow);
  std::weak_ptr<ZDProjectSidebarJumpDelegate> jumpDelegate = _jumpDelegate;
  _table->setClickHandler([jumpDelegate](ZDOSXTableRowDataPtr const&, ZDOSXTableCellDataPtr const& cell, int32_t clicks) {
    if (clicks != 1) return;
    auto match = std::dynamic_pointer_cast<ZDOSXProjectTextSearchResultsCellData>(cell);
    auto delegate = jumpDelegate.lock();
    if (match && match->result() && delegate) delegate->jumpToLocation(match->result(), true, {});
  });
  QPointer<ZDOSXProjectTextSearchView> weakSelf(this);
  if (auto const& observable = zd::ui::AppAppearance::defaultAppearance().observable()) {
    _appAppearanceSizeScaleObservableToken = observable->addObserverBlock([weakSelf] {
      if (weakSelf) weakSelf->reloadTable();
    });
  }
  reloadTable();
}

void ZDOSXProjectTextSearchView::reloadTable() {
  _table->reloadData();
  _table->expandRow(_rootRow, true);
}

void ZDOSXProjectTextSearchView::clearTable() {
  _rootRow->setChildRows({});
  reloadTable();
}

void ZDOSXProjectTextSearchView::focusSearchField() { _searchField->setFocus(Qt::OtherFocusReason); }

void ZDOSXProjectTextSearchView::initiateSearch() {
  if (!_initiator) return;
  QString const text = _searchField->text();
  _searchField->addRecentSearch(text);
  _initiator(zd::GlobalSearchInput{zdui::appkit::toHXString(text), _searchField->treatAsRegex()});
}

void ZDOSXProjectTextSearchView::searchTextDidChange() {
  // The outcome on show answers an older text: it goes, and nothing can be replaced until the
  // next search.
  clearTable();
  _outcome.reset();
  _searchResultCount = 0;
  _summaryLabel->setText(QString());
  updateReplaceButtons();
}

QString ZDOSXProjectTextSearchView::summaryText(int64_t fileCount, int64_t resultCount, bool endedEarly, int64_t limit) {
  if (endedEarly) return QStringLiteral("%1+ results (stopped at the limit)").arg(limit);
  if (resultCount == 0) return QStringLiteral("0 results");
  return QStringLiteral("%1 result%2 in %3 file%4")
      .arg(resultCount)
      .arg(resultCount == 1 ? "" : "s")
      .arg(fileCount)
      .arg(fileCount == 1 ? "" : "s");
}

void ZDOSXProjectTextSearchView::setGlobalSearchResultOutcome(std::shared_ptr<zd::GlobalSearchOutcome> const& outcome) {
  _outcome = outcome;
  if (!_outcome) {
    // The core cleared its results: nothing is on show, nothing can be replaced.
    clearTable();
    _searchResultCount = 0;
    _summaryLabel->setText(QString());
    updateReplaceButtons();
    return;
  }
  std::vector<ZDOSXTableRowDataPtr> files;
  uint64_t index = 1;
  auto const sets = _outcome->resultSets();
  for (auto const& set : sets) {
    auto fileRow = std::make_shared<ZDOSXTableRowData>(true);
    fileRow->setCells({std::make_shared<ZDOSXProjectTextSearchResultsHeaderCellData>(set)});
    fileRow->setRowHeight({false, kSingleRowHeight});
    std::vector<ZDOSXTableRowDataPtr> matches;
    if (set) {
      QString const name = zdui::appkit::toQString(set->displayName());
      for (auto const& result : set->results()) {
        auto row = std::make_shared<ZDOSXTableRowData>(false);
        row->setCells({std::make_shared<ZDOSXProjectTextSearchResultsCellData>(result, name, index++)});
        row->setRowHeight({false, kSingleRowHeight});
        matches.push_back(std::move(row));
      }
    }
    fileRow->setChildRows(std::move(matches));
    files.push_back(std::move(fileRow));
  }
  _rootRow->setChildRows(std::move(files));
  reloadTable();
  int64_t const count = _outcome->numberOfSearchResults();
  _searchResultCount = count;
  auto const controller = _outcome->controller();
  int64_t const limit = controller ? controller->configuration().resultLimit : count;
  QString const summary = summaryText(static_cast<int64_t>(sets.size()), count, _outcome->endedEarly(), limit);
  _summaryLabel->setText(summary);
  _summaryLabel->setAccessibleDescription(summary);
  updateReplaceButtons();
  if (!_searchField->text().isEmpty()) {
    _placeholderView->setHidden(true);
    _tableContainer->setHidden(false);
  }
}

void ZDOSXProjectTextSearchView::updateReplaceButtons() {
  bool const enabled = _outcome && !_replacementField->text().isEmpty() && _searchResultCount > 0;
  _replaceButton->setEnabled(enabled);
  _replaceAllButton->setEnabled(enabled);
}

QString ZDOSXProjectTextSearchView::validatedReplaceString() const { return _replacementField->text(); }

void ZDOSXProjectTextSearchView::replace() {
  QString const replacement = validatedReplaceString();
  if (replacement.isEmpty() || !_outcome) return;
  ZDOSXTableRowDataPtr target;
  if (auto selected = _table->selectedRow()) {
    if (!std::dynamic_pointer_cast<ZDOSXProjectTextSearchResultsCellData>(selected->primaryCell())) return;
    target = selected;
  } else {
    for (auto const& file : _rootRow->childRows()) {
      for (auto const& row : file->childRows()) {
        auto match = std::dynamic_pointer_cast<ZDOSXProjectTextSearchResultsCellData>(row->primaryCell());
        if (match && match->result() && !match->result()->ticked()) {
          target = row;
          break;
        }
      }
      if (target) break;
    }
  }
  if (!target) return;
  auto match = std::dynamic_pointer_cast<ZDOSXProjectTextSearchResultsCellData>(target->primaryCell());
  if (!match || !match->result() || match->result()->ticked()) return;
  auto const controller = match->result()->controller();
  if (!controller) return;
  QPointer<ZDOSXTableView> weakTable(_table);
  controller->replaceWithCompletion(match->result(), zdui::appkit::toHXString(replacement), [weakTable, target](bool) {
    if (weakTable) weakTable->reloadRow(target, false);
  });
}

void ZDOSXProjectTextSearchView::replaceAll() {
  QString const replacement = validatedReplaceString();
  if (replacement.isEmpty() || !_outcome) return;
  auto const outcome = _outcome;
  if (!outcome->endedEarly()) {
    replaceAllConfirmed(outcome, zdui::appkit::toHXString(replacement));
    return;
  }
  // The search stopped at its limit: more matches exist than are listed.
  QString const title = QStringLiteral("Replace the listed matches only?");
  QString const text = QStringLiteral("The search stopped at its limit, so the project holds more matches than the %1 "
                                      "listed. Only the listed matches will be replaced.")
                           .arg(_searchResultCount);
  QPointer<ZDOSXProjectTextSearchView> weakSelf(this);
  auto answer = [weakSelf, outcome, replacement](bool confirmed) {
    if (weakSelf && confirmed && weakSelf->_outcome == outcome) weakSelf->replaceAllConfirmed(outcome, zdui::appkit::toHXString(replacement));
  };
  if (_confirmationPresenter) {
    _confirmationPresenter(title, text, answer);
    return;
  }
  auto* box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Cancel, window());
  auto* proceed = box->addButton(zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->replaceAll()), QMessageBox::AcceptRole);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  QObject::connect(box, &QMessageBox::finished, box, [box, proceed, answer](int) { answer(box->clickedButton() == proceed); });
  box->open();
}

void ZDOSXProjectTextSearchView::replaceAllConfirmed(std::shared_ptr<zd::GlobalSearchOutcome> const& outcome,
                                                     hxc::String const& replacement) {
  auto const controller = outcome->controller();
  if (!controller) return;
  QPointer<ZDOSXTableView> weakTable(_table);
  controller->replaceResultsWithCompletion(outcome, replacement, [weakTable](bool) {
    if (weakTable) weakTable->reloadData();
  });
}
