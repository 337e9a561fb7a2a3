// ZDOSXAutocompletePopover: the completion list window.
#include "ui/editor/ZDOSXAutocompletePopover.h"

#include <QApplication>
#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/editor/EditorTheme.h"
#include "core/settings/Settings.h"
#include "platform/appkit/StringBridge.h"
#include "ui/editor/ZDOSXAutoCompleteInfoView.h"

namespace zd {

namespace {

// Holds the description panel (a kit view) in the window's layout, sizing it with itself.
class ZDAutocompleteInfoHolder : public QWidget {
public:
  // Shows completion items in a frameless window that does not take the focus, with a description
  // panel beside the list. A new list goes through setAutocompleteList, which picks a row, lays
  // the window out and passes the row to _select; clicks and the up and down moves end there too.
  // _select brings table, panel and window into step, then reports the title through the
  // suggestion callback. The list and the selected row are the shared state from which painting,
  // layout and the panel work. The position comes from setVisibleRectOfWindow, which should run
  // before show.
  explicit ZDAutocompleteInfoHolder(QWidget* parent) : QWidget(parent) {}
  ZDOSXAutoCompleteInfoView* info = nullptr;

protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Null until the popover's constructor has made the panel.
    if (info) {
      info->setFrame(hxc::Rect(0, 0, width(), height()));
    }
  }
};

constexpr int kAutocompleteRowsShown = 8;
constexpr int kAutocompleteMinimumWidth = 300;
constexpr int kAutocompleteMaximumWidth = 500;

// Draws a row: the selection as the style draws it, then the item's title as rowTitle gives it.
class ZDAutocompleteRowDelegate : public QStyledItemDelegate {
public:
  ZDAutocompleteRowDelegate(ZDOSXAutocompletePopover* popover, QObject* parent)
      : QStyledItemDelegate(parent), _popover(popover) {}

  void paint(QPainter* painter, QStyleOptionViewItem const& option, QModelIndex const& index) const override {
    QStyleOptionViewItem background(option);
    initStyleOption(&background, index);
    // initStyleOption has just filled in the item's text; left there, the style would draw it
    // under the coloured title.
    background.text.clear();
    QWidget const* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    auto const& list = _popover->autocompleteList();
    // The table's rows and the popover's list are separate copies matched by index; a row with no
    // item behind it keeps just its background.
    if (index.row() < 0 || static_cast<size_t>(index.row()) >= list.size()) {
      return;
    }
    QRectF const box = QRectF(option.rect).adjusted(3, 0, -3, 0);
    ZDFormattedText title = ZDOSXAutocompletePopover::rowTitle(*list[static_cast<size_t>(index.row())],
                                                               _popover->rowTheme(), option.font, box.width());
    bool const selected = (option.state & QStyle::State_Selected) != 0;
    QTextLayout layout(title.text, option.font);
    // The theme's colours alone, in the row's font; the selected row's title in white.
    QList<QTextLayout::FormatRange> formats;
    // Taking the foreground alone also keeps the widths right: rowTitle cut the title to fit as
    // measured in option.font, and a bold range would run wider.
    for (QTextLayout::FormatRange const& range : title.formats) {
      QTextLayout::FormatRange coloured{range.start, range.length, QTextCharFormat()};
      coloured.format.setForeground(selected ? QBrush(Qt::white) : range.format.foreground());
      formats.append(coloured);
    }
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) {
      return;
    }
    double const y = box.top() + (box.height() - line.height()) / 2;
    painter->save();
    painter->setClipRect(option.rect);
    layout.draw(painter, QPointF(box.left(), y));
    painter->restore();
  }

private:
  ZDOSXAutocompletePopover* _popover;
};

} // namespace

// Measures the first 50 titles with a fifth added, holds the result between 300 and 500, and
// applies maxWidth last, so the caller's limit can go below 300. A widest title of 350 gives 420,
// or 250 under a maxWidth of 250; an empty list gives 300 if maxWidth allows.
int ZDOSXAutocompletePopover::recommendedWidth(std::vector<std::shared_ptr<AutocompleteItem>> const& items,
                                               QFont const& font, double maxWidth) {
  QFontMetricsF const metrics(font);
  double widest = 0;
  for (size_t i = 0; i < items.size() && i < 50; ++i) {
    widest = std::max(widest, 1.2 * metrics.horizontalAdvance(zdui::appkit::toQString(items[i]->title())));
  }
  double const width = std::clamp(widest, static_cast<double>(kAutocompleteMinimumWidth),
                                  static_cast<double>(kAutocompleteMaximumWidth));
  return static_cast<int>(std::lround(std::min(maxWidth, width)));
}

QString ZDOSXAutocompletePopover::truncatedFromStart(QString const& text, QFont const& font, double width) {
  QFontMetricsF const metrics(font);
  if (metrics.horizontalAdvance(text) <= width) {
    return text;
  }
  // The fewest units to drop so that "..." and the rest fit, found by halving (the text only
  // narrows as its start goes).
  qsizetype low = 1;
  // The answer stays within low to high. Dropping nothing is already ruled out, and dropping the
  // whole text is accepted unmeasured, so a very narrow width gives "..." alone. With 10 units of
  // which 4 must go: 5 fits, 3 does not, 4 fits, and low ends at 4.
  qsizetype high = text.size();
  while (low < high) {
    qsizetype const mid = (low + high) / 2;
    if (metrics.horizontalAdvance(QStringLiteral("...") + text.mid(mid)) <= width) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return QStringLiteral("...") + text.mid(low);
}

ZDFormattedText ZDOSXAutocompletePopover::rowTitle(AutocompleteItem const& item, std::shared_ptr<EditorTheme> const& theme,
                                                   QFont const& font, double width) {
  // Cut before highlighting, so that the format ranges index the text that is drawn.
  QString const title = truncatedFromStart(zdui::appkit::toQString(item.title()), font, width);
  switch (item.stage()) {
  case AutocompleteItem::FirstStage:
    return highlightStringWithTheme(title, ZDHighlighterEnginePlainText, theme);
  case AutocompleteItem::SecondStage:
    return highlightStringWithTheme(title, ZDHighlighterEngineLatex, theme);
  default: {
    ZDFormattedText plain;
    plain.text = title;
    return plain;
  }
  }
}

ZDOSXAutocompletePopover::ZDOSXAutocompletePopover() {
  _window = new QFrame(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
  _window->setAttribute(Qt::WA_ShowWithoutActivating);
  _window->setFrameShape(QFrame::Box);
  _layout = new QVBoxLayout(_window);
  _layout->setContentsMargins(1, 1, 1, 1);
  _layout->setSpacing(0);
  _table = new QListWidget(_window);
  _table->setFocusPolicy(Qt::NoFocus);
  _table->setUniformItemSizes(true);
  _table->setItemDelegate(new ZDAutocompleteRowDelegate(this, _table));
  // The window's height is the rows' height: the list's own minimum must not stretch it.
  _table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  _layout->addWidget(_table);
  auto* holder = new ZDAutocompleteInfoHolder(_window);
  _infoView = new ZDOSXAutoCompleteInfoView(hxc::Rect(0, 0, 10, 10), QString(), false);
  _infoView->setParent(holder);
  holder->info = _infoView;
  _infoHolder = holder;
  _infoHolder->hide();
  _layout->addWidget(_infoHolder);
  // Changes made by the code run with the table's signals blocked, so what arrives here is the
  // user's own pick, and it ends the automatic choice.
  QObject::connect(_table, &QListWidget::currentRowChanged, _window, [this](int row) {
    if (row >= 0 && row != _selectedRow) {
      _autoChooseCompletion = false;
      _select(row, true);
    }
  });
}

ZDOSXAutocompletePopover::~ZDOSXAutocompletePopover() { delete _window; }

void ZDOSXAutocompletePopover::setAutocompleteList(std::vector<std::shared_ptr<AutocompleteItem>> const& items,
                                                   QString const& partial, double maxWidth) {
  // Has to be read before the list is replaced, as it is looked up by row in the old one.
  std::shared_ptr<AutocompleteItem> const previous = currentAutocompletion();
  if (&items != &_list) {
    _list = items;
  }
  _partial = partial;
  // Clearing and filling can move the current row, which the handler above would take for a pick
  // by the user.
  _table->blockSignals(true);
  _table->clear();
  for (auto const& item : _list) {
    // The row's text is for accessibility; the delegate draws the title.
    _table->addItem(zdui::appkit::toQString(item->title()));
  }
  _table->blockSignals(false);
  _width = recommendedWidth(_list, _table->font(), maxWidth);

  // The previous item stays selected when it is still listed; else the first row.
  int row = _list.empty() ? -1 : 0;
  for (size_t i = 0; previous && i < _list.size(); ++i) {
    if (_list[i]->title() == previous->title()) {
      row = static_cast<int>(i);
      break;
    }
  }
  if (_autoChooseCompletion) {
    int64_t best = -1;
    int bestIndex = -1;
    for (size_t i = 0; i < _list.size(); ++i) {
      // Capping the priority at 49 and adding 50 for a title that starts with the partial word,
      // case included, puts such a title first whenever its priority is not negative: priority 0
      // with the prefix scores 50, priority 80 without it 49. On a tie the earlier row stays.
      int64_t score = std::min<int64_t>(_list[i]->priority(), 49);
      QString const title = zdui::appkit::toQString(_list[i]->title());
      if (!partial.isEmpty() && title.size() >= partial.size() && title.left(partial.size()) == partial) {
        score += 50;
      }
      if (score > best) {
        best = score;
        bestIndex = static_cast<int>(i);
      }
    }
    // With no score above 0 the row found before stands: the previous item's, or the first.
    if (best > 0) {
      row = bestIndex;
    }
  }
  _relayout();
  // While the window is hidden the row is selected without being reported; show reports it.
  _select(row, _currentlyShowing);
}

void ZDOSXAutocompletePopover::setVisibleRectOfWindow(QRect const& visible, QRect const& caret, QRect const& partial) {
  _visible = visible;
  _caret = caret;
  _partialRect = partial;
  if (_currentlyShowing) {
    _relayout(); // a list on screen goes with the word it completes
  }
}

// Returns the frame and whether it lies above the word. QRect's right and bottom are the last
// pixels inside, hence the + 1: on a screen 1000 wide from 0, a list 300 wide for a word at 800
// starts at 700. With a null screen rectangle the frame goes below.
std::pair<QRect, bool> ZDOSXAutocompletePopover::placement(QRect const& visible, QRect const& partial, int width,
                                                           int height) {
  // Screen coordinates grow downwards: "below" starts at the partial word's bottom edge.
  // Across, the list starts at the partial word, pulled left as far as the screen's right edge
  // asks, never past its left edge.
  int left = partial.left();
  if (!visible.isNull()) {
    left = std::max(std::min(left, visible.right() + 1 - width), visible.left());
  }
  QRect const below(left, partial.bottom() + 1, width, height);
  QRect const above(left, partial.top() - height, width, height);
  auto fits = [&visible](QRect const& r) {
    return visible.isNull() || (r.top() >= visible.top() && r.bottom() <= visible.bottom());
  };
  if (fits(below)) {
    return {below, false};
  }
  if (fits(above)) {
    return {above, true};
  }
  // Neither side fits, so the one that sticks out less is taken, and below on a tie. On a screen
  // from 0 to 599, a word from 300 to 319 and a height of 400 overflow by 120 below and 100 above,
  // so the list goes above.
  int const overflowAbove = visible.top() - above.top();
  int const overflowBelow = below.bottom() - visible.bottom();
  return overflowBelow > overflowAbove ? std::pair<QRect, bool>{above, true} : std::pair<QRect, bool>{below, false};
}

void ZDOSXAutocompletePopover::_relayout() {
  // An empty list still gets the height of one row, and a long one stops at eight and scrolls.
  int const rows = std::clamp(static_cast<int>(_list.size()), 1, kAutocompleteRowsShown);
  int const measured = _table->count() > 0 ? _table->sizeHintForRow(0) : 0;
  int const rowHeight = std::max(10, measured > 0 ? measured : static_cast<int>(QFontMetrics(_table->font()).height() * 1.2));
  int const height = rows * rowHeight + 2 * _table->frameWidth() + 6;
  _table->setVerticalScrollBarPolicy(static_cast<int>(_list.size()) > kAutocompleteRowsShown ? Qt::ScrollBarAsNeeded
                                                                                             : Qt::ScrollBarAlwaysOff);
  _table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The minimum height is what _updateInfoView fixed, and is right even before the layout has
  // resized the holder.
  int const infoHeight = infoViewShown() ? _infoHolder->minimumHeight() : 0;
  auto [frame, above] = placement(_visible, _partialRect, _width, height + infoHeight);
  // The list lies next to the partial word, the description on the far side.
  if (above != _infoOnTop) {
    _infoOnTop = above;
    _layout->removeWidget(_infoHolder);
    _layout->insertWidget(above ? 0 : 1, _infoHolder);
  }
  _window->setGeometry(frame);
}

// Asks for the holder's own hidden flag, not isVisible, which is false while the window is hidden
// and would make the layout before show leave out the panel's height.
bool ZDOSXAutocompletePopover::infoViewShown() const { return !_infoHolder->isHidden(); }

void ZDOSXAutocompletePopover::setJumpDelegate(std::weak_ptr<DocumentWorkspaceLink> delegate) {
  _infoView->setJumpDelegate(std::move(delegate));
}

void ZDOSXAutocompletePopover::_updateInfoView() {
  auto const item = currentAutocompletion();
  // The size must precede setItem, which lays the panel out from it. The 50 is raised to the
  // panel's minimum, so a width of 300 gives 300 x 150, and 150 is the height read back below.
  _infoView->setWindowSize(hxc::Size(_width, 50));
  if (item && item->canDisplay()) {
    _infoView->setItem(item);
    int const height = static_cast<int>(std::lround(_infoView->frame().size.height));
    _infoHolder->setFixedHeight(height);
    _infoHolder->show();
  } else {
    _infoHolder->hide();
  }
}

void ZDOSXAutocompletePopover::_select(int row, bool report) {
  // Set before the table changes, so that code reading currentAutocompletion from here on sees the
  // new row; -1 selects none.
  _selectedRow = row;
  _table->blockSignals(true);
  _table->setCurrentRow(row);
  _table->blockSignals(false);
  if (row >= 0) {
    _table->scrollToItem(_table->item(row));
  }
  bool const wasShown = infoViewShown();
  _updateInfoView();
  // The window's height depends on whether the panel shows, so a change there needs a new layout,
  // which may also move the list to the other side of the word.
  if (wasShown != infoViewShown()) {
    _relayout();
  }
  // Reported last, when selection, panel and window agree. Selecting the same row again reports it
  // again, which show relies on.
  if (report && _suggestion && row >= 0 && static_cast<size_t>(row) < _list.size()) {
    _suggestion(zdui::appkit::toQString(_list[static_cast<size_t>(row)]->title()));
  }
}

void ZDOSXAutocompletePopover::updateTheme(QFont const& font, QPalette const& palette) {
  QFont rowFont = font;
  rowFont.setPointSizeF(std::min(18.0, font.pointSizeF()));
  _table->setFont(rowFont);
  // The rows' colours are those of the appearance's default theme, whatever theme the editor
  // has; the selected row is always drawn in the active selection colour.
  auto settings = Settings::sharedSettings();
  ZDEditorThemeType const type = resolveEditorThemeType(EditorThemeAutomatic);
  Font const base = settings->editorBaseFont();
  // Made again only when the appearance or the editor's font changed (this runs on every key
  // while the list shows).
  if (!_rowTheme || _rowTheme->type() != type || _rowTheme->font().name() != base.name() ||
      _rowTheme->font().pointSize() != base.pointSize()) {
    auto theme = std::make_shared<EditorTheme>();
    // The new theme is taken when safeInit returns null; otherwise the former one stays, or none,
    // which is why the colours below are checked for null.
    if (theme->safeInit(type, base) == nullptr) {
      _rowTheme = theme;
    }
  }
  QPalette rows = palette;
  if (_rowTheme && _rowTheme->colourScheme() && _rowTheme->colourScheme()->backgroundColour()) {
    auto const background = _rowTheme->colourScheme()->backgroundColour();
    rows.setColor(QPalette::Base, QColor::fromRgbF(static_cast<float>(background->red()), static_cast<float>(background->green()),
                                                   static_cast<float>(background->blue())));
  }
  rows.setColor(QPalette::Highlight, QApplication::palette().color(QPalette::Active, QPalette::Highlight));
  // The window is shown without being activated, so the style may take the inactive group's colour
  // for its rows.
  rows.setColor(QPalette::Inactive, QPalette::Highlight, QApplication::palette().color(QPalette::Active, QPalette::Highlight));
  rows.setColor(QPalette::HighlightedText, Qt::white);
  _window->setPalette(rows);
  _table->setPalette(rows);
  // Row height is measured from the table's font, which may just have changed.
  _relayout();
}

void ZDOSXAutocompletePopover::show() {
  // Each showing starts with the automatic choice on; it acts at the next setAutocompleteList,
  // while the row already selected is reported below.
  _autoChooseCompletion = true;
  _relayout();
  _window->show();
  _window->raise();
  _currentlyShowing = true;
  _select(_selectedRow, true);
}

void ZDOSXAutocompletePopover::hide() {
  _window->hide();
  // List and selection are kept; later lists are still taken in, but not reported.
  _currentlyShowing = false;
}

void ZDOSXAutocompletePopover::selectAbove() {
  // Even a move that the first row stops counts as the user's choice, so the next list keeps the
  // selected item if it is still there.
  _autoChooseCompletion = false;
  if (_selectedRow <= 0) {
    return;
  }
  _select(_selectedRow - 1, true);
}

void ZDOSXAutocompletePopover::selectBelow() {
  _autoChooseCompletion = false;
  // No wrapping at the end; an empty list, with row -1, stops here as well.
  if (_selectedRow + 1 >= static_cast<int>(_list.size())) {
    return;
  }
  _select(_selectedRow + 1, true);
}

std::shared_ptr<AutocompleteItem> ZDOSXAutocompletePopover::currentAutocompletion() const {
  if (_selectedRow < 0 || static_cast<size_t>(_selectedRow) >= _list.size()) {
    return nullptr;
  }
  return _list[static_cast<size_t>(_selectedRow)];
}

} // namespace zd
