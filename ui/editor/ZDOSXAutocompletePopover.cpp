// ZDOSXAutocompletePopover: the completion list window.
#include "ui/editor/ZDOSXAutocompletePopover.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/editor/ZDOSXAutoCompleteInfoView.h"

namespace zd {

namespace {

// Holds the description panel (a kit view) in the window's layout, sizing it with itself.
class ZDAutocompleteInfoHolder : public QWidget {
public:
  explicit ZDAutocompleteInfoHolder(QWidget* parent) : QWidget(parent) {}
  ZDOSXAutoCompleteInfoView* info = nullptr;

protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (info) {
      info->setFrame(hxc::Rect(0, 0, width(), height()));
    }
  }
};

constexpr int kAutocompleteRowsShown = 8;
constexpr int kAutocompleteMinimumWidth = 300;
constexpr int kAutocompleteMaximumWidth = 500;

QString zdAutocompleteQString(hxc::String const& text) { return QString::fromStdString(text.getStdString()); }
} // namespace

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
  std::shared_ptr<AutocompleteItem> const previous = currentAutocompletion();
  if (&items != &_list) {
    _list = items;
  }
  _partial = partial;
  QFontMetrics const metrics(_table->font());
  int widest = kAutocompleteMinimumWidth;
  _table->blockSignals(true);
  _table->clear();
  for (auto const& item : _list) {
    QString const title = zdAutocompleteQString(item->title());
    _table->addItem(title);
    widest = std::max(widest, metrics.horizontalAdvance(title) + 40);
  }
  _table->blockSignals(false);
  _width = std::min({widest, kAutocompleteMaximumWidth, std::max(kAutocompleteMinimumWidth, static_cast<int>(maxWidth))});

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
      int64_t score = std::min<int64_t>(_list[i]->priority(), 49);
      QString const title = zdAutocompleteQString(_list[i]->title());
      if (!partial.isEmpty() && title.size() >= partial.size() && title.left(partial.size()) == partial) {
        score += 50;
      }
      if (score > best) {
        best = score;
        bestIndex = static_cast<int>(i);
      }
    }
    if (best > 0) {
      row = bestIndex;
    }
  }
  _relayout();
  _select(row, _currentlyShowing);
}

void ZDOSXAutocompletePopover::setVisibleRectOfWindow(QRect const& visible, QRect const& caret, QRect const& partial) {
  _visible = visible;
  _caret = caret;
  _partialRect = partial;
}

std::pair<QRect, bool> ZDOSXAutocompletePopover::placement(QRect const& visible, QRect const& partial, int width,
                                                           int height) {
  // Screen coordinates grow downwards: "below" starts at the partial word's bottom edge.
  QRect const below(partial.left(), partial.bottom() + 1, width, height);
  QRect const above(partial.left(), partial.top() - height, width, height);
  auto fits = [&visible](QRect const& r) { return visible.isNull() || visible.contains(r); };
  if (fits(below)) {
    return {below, false};
  }
  if (fits(above)) {
    return {above, true};
  }
  int const overflowAbove = visible.top() - above.top();
  int const overflowBelow = below.bottom() - visible.bottom();
  return overflowBelow > overflowAbove ? std::pair<QRect, bool>{above, true} : std::pair<QRect, bool>{below, false};
}

void ZDOSXAutocompletePopover::_relayout() {
  int const rows = std::clamp(static_cast<int>(_list.size()), 1, kAutocompleteRowsShown);
  int const measured = _table->count() > 0 ? _table->sizeHintForRow(0) : 0;
  int const rowHeight = std::max(10, measured > 0 ? measured : static_cast<int>(QFontMetrics(_table->font()).height() * 1.2));
  int const height = rows * rowHeight + 2 * _table->frameWidth() + 6;
  _table->setVerticalScrollBarPolicy(static_cast<int>(_list.size()) > kAutocompleteRowsShown ? Qt::ScrollBarAsNeeded
                                                                                             : Qt::ScrollBarAlwaysOff);
  _table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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

bool ZDOSXAutocompletePopover::infoViewShown() const { return !_infoHolder->isHidden(); }

void ZDOSXAutocompletePopover::setJumpDelegate(std::weak_ptr<DocumentWorkspaceLink> delegate) {
  _infoView->setJumpDelegate(std::move(delegate));
}

void ZDOSXAutocompletePopover::_updateInfoView() {
  auto const item = currentAutocompletion();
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
  _selectedRow = row;
  _table->blockSignals(true);
  _table->setCurrentRow(row);
  _table->blockSignals(false);
  if (row >= 0) {
    _table->scrollToItem(_table->item(row));
  }
  bool const wasShown = infoViewShown();
  _updateInfoView();
  if (wasShown != infoViewShown()) {
    _relayout();
  }
  if (report && _suggestion && row >= 0 && static_cast<size_t>(row) < _list.size()) {
    _suggestion(zdAutocompleteQString(_list[static_cast<size_t>(row)]->title()));
  }
}

void ZDOSXAutocompletePopover::updateTheme(QFont const& font, QPalette const& palette) {
  QFont rowFont = font;
  rowFont.setPointSizeF(std::min(18.0, font.pointSizeF()));
  _table->setFont(rowFont);
  _window->setPalette(palette);
  _table->setPalette(palette);
  _relayout();
}

void ZDOSXAutocompletePopover::show() {
  _autoChooseCompletion = true;
  _relayout();
  _window->show();
  _window->raise();
  _currentlyShowing = true;
  _select(_selectedRow, true);
}

void ZDOSXAutocompletePopover::hide() {
  _window->hide();
  _currentlyShowing = false;
}

void ZDOSXAutocompletePopover::selectAbove() {
  _autoChooseCompletion = false;
  if (_selectedRow <= 0) {
    return;
  }
  _select(_selectedRow - 1, true);
}

void ZDOSXAutocompletePopover::selectBelow() {
  _autoChooseCompletion = false;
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
