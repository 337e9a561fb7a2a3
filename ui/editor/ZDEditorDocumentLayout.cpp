// ZDEditorDocumentLayout: the editor document's layout, with a table of block heights.
#include "ui/editor/ZDEditorDocumentLayout.h"

#include <QElapsedTimer>
#include <QImage>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "ui/editor/ZDEditorRows.h"

Q_GUI_EXPORT int qt_defaultDpi();

namespace zd {

namespace {

// Blocks laid out per idle step at most, and the time one step may take.
constexpr int kZDLayoutStepBlocks = 4000;
constexpr qint64 kZDLayoutStepBudgetMs = 4;
// The time a step gives the rows an edit left pending in long lines: short, since a key typed
// meanwhile waits for it, and each key leaves some.
constexpr qint64 kZDLayoutSettleBudgetMs = 2;
// A change of more blocks than this is laid out as it is needed rather than at once.
constexpr int kZDLayoutEagerBlocks = 256;
// Blocks longer than this look for their words wider than a line before Qt does (below).
constexpr int kZDLayoutLongBlock = 8192;

// A block with more selections than this (the spelling marks of a long line) and more than twice
// as many rows as a strip holds is painted in strips of that many rows (see _drawInStrips).
constexpr int kZDLayoutStripSelections = 16;
constexpr int kZDLayoutStripRows = 2;

// Makes room in a table of the blocks for the count, an eighth more than that when it grows: a
// text coming in steps grows the tables step by step, and by doubling they held twice what a
// million lines need (two tables of 8 MB each).
template <typename T> void zdLayoutGrowTable(std::vector<T>& table, size_t count) {
  if (table.capacity() < count) {
    table.reserve(count + count / 8);
  }
}

} // namespace

ZDEditorDocumentLayout::ZDEditorDocumentLayout(QTextDocument* document) : QAbstractTextDocumentLayout(document) {
  // What Qt's text edit asks of Qt's own layout by name: the caret's width, and that no block
  // is aligned otherwise than to its start (so that without wrapping the lines run on).
  setProperty("cursorWidth", 1);
  setProperty("contentHasAlignment", false);
  _stepTimer.setSingleShot(true);
  _stepTimer.setInterval(0);
  QObject::connect(&_stepTimer, &QTimer::timeout, this, [this] { _layoutStep(); });
}

bool ZDEditorDocumentLayout::_canLayout() const { return !document()->pageSize().isNull(); }

void ZDEditorDocumentLayout::_readFrame() const {
  QTextDocument* doc = document();
  QTextFrameFormat const format = doc->rootFrame()->frameFormat();
  QPaintDevice* device = paintDevice();
  _frame.dpiScale = device != nullptr ? static_cast<double>(device->logicalDpiY()) / qt_defaultDpi() : 1.0;
  auto const scaled = [this](double value) { return zdLayoutRound(zdLayoutFixed(value * _frame.dpiScale)); };
  Fixed const topMargin = scaled(format.topMargin());
  Fixed const bottomMargin = scaled(format.bottomMargin());
  _frame.leftMargin = scaled(format.leftMargin());
  _frame.rightMargin = scaled(format.rightMargin());
  Fixed const border = scaled(format.border());
  Fixed const padding = scaled(format.padding());
  double const pageWidth = std::max(0.0, doc->pageSize().width());
  Fixed const frameWidth = zdLayoutFixed(format.width().value(pageWidth));
  Fixed const contents = frameWidth - 2 * (border + padding) - _frame.leftMargin - _frame.rightMargin;
  _frame.left = _frame.leftMargin + border + padding;
  _frame.right = _frame.left + contents;
  _frame.top = topMargin + border + padding;
  _frame.bottom = border + padding + bottomMargin;
  _frame.width = contents + 2 * (border + padding) + _frame.leftMargin + _frame.rightMargin;
  _frame.lineSpacing = QFontMetricsF(doc->defaultFont(), device).lineSpacing();
}

QTextOption ZDEditorDocumentLayout::_textOption(QTextBlockFormat const& format, Qt::LayoutDirection direction) const {
  QTextDocument* doc = document();
  QTextOption option = doc->defaultTextOption();
  option.setTextDirection(direction);
  option.setTabs(format.tabPositions());
  Qt::Alignment alignment = doc->defaultTextOption().alignment();
  if (format.hasProperty(QTextFormat::BlockAlignment)) {
    alignment = format.alignment();
  }
  option.setAlignment(QStyle::visualAlignment(direction, alignment));
  if (format.nonBreakableLines() || doc->pageSize().width() < 0) {
    option.setWrapMode(QTextOption::ManualWrap);
  }
  return option;
}

ZDEditorDocumentLayout::Fixed ZDEditorDocumentLayout::_layoutBlock(QTextBlock const& block, Fixed top,
                                                                   QTextBlock const& previous, bool own) const {
  if (!block.isVisible()) {
    return 0;
  }
  QTextDocument* doc = document();
  QTextBlockFormat const format = block.blockFormat();
  Fixed y = top;
  if (previous.isValid()) {
    double margin = std::max(format.topMargin(), previous.blockFormat().bottomMargin());
    if (margin > 0) {
      margin *= _frame.dpiScale;
    }
    y += zdLayoutFixed(margin);
  }
  Qt::LayoutDirection const direction = block.textDirection();
  double indent = format.indent();
  if (QTextObject* object = doc->objectForFormat(format)) {
    indent += object->format().toListFormat().indent();
  }
  Fixed const blockIndent = indent == 0 ? 0 : zdLayoutFixed(indent * _frame.dpiScale * doc->indentWidth());
  Fixed const leftMargin = zdLayoutFixed(format.leftMargin()) + (direction == Qt::RightToLeft ? 0 : blockIndent);
  Fixed const rightMargin = zdLayoutFixed(format.rightMargin()) + (direction == Qt::RightToLeft ? blockIndent : 0);
  QTextOption const option = _textOption(format, direction);
  bool const wordOrAnywhere = option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere;
  ZDRowSettings settings;
  settings.option = option;
  settings.format = format;
  settings.direction = direction;
  settings.left = _frame.left + leftMargin;
  settings.right = _frame.right - rightMargin;
  settings.frameLeft = _frame.left;
  settings.rightMargin = rightMargin;
  settings.scaling = _frame.dpiScale;
  int const number = block.blockNumber();
  int laidText = block.length() - 1;
  if (!own && laidText <= kZDLayoutLongBlock) {
    // Measured only: the rows of the block's text laid out in a layout of their own, as the long
    // line's runs are (the block's font and paint device, no colours, which take no room), and
    // dropped; the block's own layout is made once something asks where its rows are
    // (_ensureOwnLayout). A layout kept for every block took about 750 bytes a line.
    QString const text = block.text();
    if (!text.contains(QChar::ObjectReplacementCharacter)) {
      _longLines.erase(number);
      bool const plain = _plainRowsApply(format, option);
      if (plain) {
        if (Fixed const row = _plainRowHeight(text, settings, format); row > 0) {
          return y + row - top;
        }
      }
      QTextLayout measure(text, doc->defaultFont(), paintDevice());
      measure.setCacheEnabled(false);
      _charactersLaidOut += block.length();
      ZDRowsLaidOut const rows = zdLayOutRows(measure, settings, true, INT_MAX, false, _contentsWidth);
      if (plain && _plainRows.rowHeight < 0 && measure.lineCount() == 1 && _plainWidth(text) >= 0) {
        _plainRows.rowHeight = rows.height();
      }
      return y + rows.height() - top;
    }
  }
  QTextLayout* layout = block.layout();
  layout->setPosition(QPointF(zdLayoutReal(_frame.left), zdLayoutReal(y)));
  // (The layout takes its text from the block when it lays out: the block's text, with the
  // pre-edit text where it stands, in the layout's offsets.)
  QString text;
  if (laidText > kZDLayoutLongBlock) {
    text = block.text();
    if (!layout->preeditAreaText().isEmpty()) {
      text.insert(layout->preeditAreaPosition(), layout->preeditAreaText());
    }
    laidText = static_cast<int>(text.size());
  }
  bool const inRuns = _laysOutInRuns(text, option, settings);
  if (!inRuns && wordOrAnywhere && laidText > kZDLayoutLongBlock) {
    // (A long line laid out in runs keeps the places where it may break itself.)
    if (text != _breaksText) {
      if (_breaksText.isEmpty()) {
        _breaks = zdLayoutBreakOpportunities(text);
      } else {
        int const prefix = zdCommonPrefix(_breaksText, text);
        _breaks = zdLayoutBreaksAfterEdit(_breaksText, _breaks, text, prefix, zdCommonSuffix(_breaksText, text, prefix));
      }
      _breaksText = text;
    }
    settings.breaks = &_breaks;
    settings.blockLength = laidText;
  }
  if (inRuns) {
    // A long line: its rows in runs of their own, the block's layout left without rows.
    layout->clearLayout();
    if (_keptBlock == number) {
      _releaseKeptGlyphs();
    }
    ZDEditorLongLine& line = _longLines[number];
    // (Colours set on the block's layout reach it only through a change of the block.)
    ZDEditorLongLine::FormatsFor const formats = _formatsOfRuns(block);
    Fixed const height =
        line.layOut(text, settings, doc->defaultFont(), paintDevice(), formats, !_formatsProvider, _contentsWidth, _charactersLaidOut);
    line.setRevision(block.revision());
    // The colours changed within the edit, now that the runs hold its text (colours take no room).
    if (auto const [from, to] = line.takeOwedColours(); from < to) {
      line.recolour(from, to, formats);
    }
    return y + height - top;
  }
  _longLines.erase(number);
  _charactersLaidOut += block.length();
  _keepGlyphsOf(block, laidText > kZDLayoutLongBlock);
  ZDRowsLaidOut const rows = zdLayOutRows(*layout, settings, true, INT_MAX, false, _contentsWidth);
  return y + rows.height() - top;
}

bool ZDEditorDocumentLayout::_laysOutInRuns(QString const& text, QTextOption const& option, ZDRowSettings const& settings) const {
  // Only a line that wraps (its runs are runs of rows), at a width, holding no inline object
  // (whose size the document's handlers give in its own layout only).
  return text.size() > kZDLayoutLongBlock && option.wrapMode() != QTextOption::NoWrap &&
         option.wrapMode() != QTextOption::ManualWrap && settings.right > settings.left &&
         !text.contains(QChar::ObjectReplacementCharacter);
}

ZDEditorLongLine::FormatsFor ZDEditorDocumentLayout::_formatsOfRuns(QTextBlock const& block) const {
  if (_formatsProvider) {
    return [provider = _formatsProvider, block](int from, int to) { return provider(block, from, to); };
  }
  // The formats set on the block's layout.
  return [layout = block.layout()](int from, int to) {
    QList<QTextLayout::FormatRange> found;
    for (QTextLayout::FormatRange const& range : layout->formats()) {
      if (range.start < to && range.start + range.length > from) {
        found.append(range);
      }
    }
    return found;
  };
}

bool ZDEditorDocumentLayout::_plainRowsApply(QTextBlockFormat const& format, QTextOption const& option) const {
  return option.wrapMode() != QTextOption::NoWrap && option.wrapMode() != QTextOption::ManualWrap &&
         format.lineHeightType() == QTextBlockFormat::SingleHeight;
}

double ZDEditorDocumentLayout::_plainWidth(QString const& text) const {
  if (!_plainRows.ready) {
    _plainRows.ready = true;
    QFontMetricsF const metrics(document()->defaultFont(), paintDevice());
    _plainRows.usable = true;
    for (char16_t unit = 0x20; unit <= 0x7E; ++unit) {
      _plainRows.usable = _plainRows.usable && metrics.inFont(QChar(unit));
      double const advance = metrics.horizontalAdvance(QChar(unit));
      _plainRows.advances[unit - 0x20] = advance;
      _plainRows.widest = std::max(_plainRows.widest, advance);
    }
  }
  if (!_plainRows.usable) {
    return -1;
  }
  double width = 0;
  for (QChar const character : text) {
    char16_t const unit = character.unicode();
    if (unit < 0x20 || unit > 0x7E) {
      return -1;
    }
    width += _plainRows.advances[unit - 0x20];
  }
  return width;
}

ZDEditorDocumentLayout::Fixed ZDEditorDocumentLayout::_plainRowHeight(QString const& text, ZDRowSettings const& settings,
                                                                      QTextBlockFormat const& format) const {
  if (_plainRows.ready && (!_plainRows.usable || _plainRows.rowHeight < 0)) {
    return -1;
  }
  double const width = _plainWidth(text);
  if (width < 0 || _plainRows.rowHeight < 0) {
    return -1;
  }
  // The first row's room (its indent taken off), with a margin for what shaping (kerning, the
  // place of the break) may make of the characters' own advances: a line near its row's end is
  // left to Qt's layout.
  Fixed const indent = zdLayoutFixed(format.textIndent());
  double const room = zdLayoutReal(settings.right - settings.left - (settings.direction == Qt::LeftToRight ? indent : 0));
  if (width + 2 * _plainRows.widest > room * 0.9) {
    return -1;
  }
  return _plainRows.rowHeight;
}

void ZDEditorDocumentLayout::_keepGlyphsOf(QTextBlock const& block, bool keep) const {
  block.layout()->setCacheEnabled(keep);
  // (A kept block that has become short keeps nothing any more: releasing it later costs nothing.)
  if (!keep) {
    return;
  }
  int const number = block.blockNumber();
  if (_keptBlock != number) {
    _releaseKeptGlyphs();
    _keptBlock = number;
  }
}

void ZDEditorDocumentLayout::_releaseKeptGlyphs() const {
  QTextBlock const block = _keptBlock >= 0 ? document()->findBlockByNumber(_keptBlock) : QTextBlock();
  _keptBlock = -1;
  if (!block.isValid()) {
    return;
  }
  QTextLayout* layout = block.layout();
  layout->setCacheEnabled(false);
  if (layout->lineCount() > 0) {
    // Qt frees a layout's glyphs at the end of a paint: one that paints none of its lines (clipped
    // away) frees them at once.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    QRectF const above(layout->position().x(), layout->position().y() - 16, 1, 1);
    layout->draw(&painter, QPointF(), {}, above);
  }
}

void ZDEditorDocumentLayout::_refreshTops(int upTo) const {
  size_t const n = _heights.size();
  zdLayoutGrowTable(_tops, n / kTopsStride + 1);
  _tops.resize(n / kTopsStride + 1);
  _tops[0] = _frame.top;
  size_t const end = std::min(static_cast<size_t>(std::max(upTo, 0)), n);
  // Each entry after the last one still valid: the one before and the heights between them.
  size_t const valid = static_cast<size_t>(std::clamp(_topsValidTo, 0, static_cast<int>(n))) / kTopsStride;
  for (size_t j = valid + 1; j <= end / kTopsStride; ++j) {
    Fixed top = _tops[j - 1];
    for (size_t i = (j - 1) * kTopsStride; i < j * kTopsStride; ++i) {
      top += _heights[i];
    }
    _tops[j] = top;
  }
  _topsValidTo = std::max(std::min(_topsValidTo, static_cast<int>(n)), static_cast<int>(end));
}

ZDEditorDocumentLayout::Fixed ZDEditorDocumentLayout::_topOf(int blockNumber) const {
  // A block past the table's end stands at its end (see blockBoundingRect).
  blockNumber = std::clamp(blockNumber, 0, static_cast<int>(_heights.size()));
  if (blockNumber > _topsValidTo || _tops.size() != _heights.size() / kTopsStride + 1) {
    _refreshTops(blockNumber);
  }
  size_t const entry = static_cast<size_t>(blockNumber) / kTopsStride;
  Fixed top = _tops[entry];
  for (size_t i = entry * kTopsStride; i < static_cast<size_t>(blockNumber); ++i) {
    top += _heights[i];
  }
  return top;
}

void ZDEditorDocumentLayout::_ensureLaidOutTo(int blockNumber) const {
  int const last = std::min(blockNumber, static_cast<int>(_heights.size()) - 1);
  if (last < _laidOut || !_canLayout()) {
    return;
  }
  QTextDocument* doc = document();
  QTextBlock block = doc->findBlockByNumber(_laidOut);
  QTextBlock previous = block.previous();
  Fixed top = _topOf(_laidOut);
  for (int i = _laidOut; i <= last && block.isValid(); ++i) {
    Fixed const height = _layoutBlock(block, top, previous, false);
    Fixed& entry = _heights[static_cast<size_t>(i)];
    if (entry == 0) {
      --_restUnknown;
    } else {
      _restEstimated -= entry;
    }
    entry = height;
    top += height;
    previous = block;
    block = block.next();
  }
  _topsValidTo = std::min(_topsValidTo, _laidOut);
  _laidOut = last + 1;
}

void ZDEditorDocumentLayout::_ensureOwnLayout(QTextBlock const& block) const {
  int const number = block.blockNumber();
  if (number < 0 || number >= _laidOut || !block.isVisible() || _longLine(block) != nullptr ||
      block.layout()->lineCount() > 0) {
    return;
  }
  Fixed const top = _topOf(number);
  Fixed const height = _layoutBlock(block, top, block.previous(), true);
  Fixed& entry = _heights[static_cast<size_t>(number)];
  if (height != entry) {
    // (What the measure could not see: a pre-edit text laid out after the block was measured.)
    entry = height;
    _topsValidTo = std::min(_topsValidTo, number);
    _reportSize();
    emit const_cast<ZDEditorDocumentLayout*>(this)->update(QRectF(0, zdLayoutReal(top), INT_MAX, INT_MAX));
  }
}

void ZDEditorDocumentLayout::_ensureLaidOutToY(Fixed y) const {
  if (!_canLayout()) {
    return;
  }
  while (!layoutFinished() && _topOf(_laidOut) <= y) {
    _ensureLaidOutTo(std::min(_laidOut + 63, static_cast<int>(_heights.size()) - 1));
  }
}

void ZDEditorDocumentLayout::finishLayout() const {
  _ensureLaidOutTo(static_cast<int>(_heights.size()) - 1);
  _settleLongLines(-1);
  _reportSize();
}

void ZDEditorDocumentLayout::_settleLongLines(int64_t milliseconds) const {
  QTextDocument* doc = document();
  std::vector<int> pending;
  for (auto const& [number, line] : _longLines) {
    if (line.pending()) {
      pending.push_back(number);
    }
  }
  for (int const number : pending) {
    _settle(doc->findBlockByNumber(number), [&](ZDEditorLongLine& line, auto const& formats) {
      if (milliseconds < 0) {
        line.settleAll(formats, _contentsWidth, _charactersLaidOut);
      } else {
        line.settleFor(milliseconds, formats, _contentsWidth, _charactersLaidOut);
      }
    });
  }
}

void ZDEditorDocumentLayout::_recountRest() const {
  _restEstimated = 0;
  _restUnknown = 0;
  for (size_t i = static_cast<size_t>(std::max(_laidOut, 0)); i < _heights.size(); ++i) {
    if (_heights[i] == 0) {
      ++_restUnknown;
    } else {
      _restEstimated += _heights[i];
    }
  }
}

ZDEditorDocumentLayout::Fixed ZDEditorDocumentLayout::_estimatedRestHeight() const {
  if (layoutFinished()) {
    return 0;
  }
  return _restEstimated + zdLayoutFixed(std::ceil(_frame.lineSpacing)) * _restUnknown;
}

void ZDEditorDocumentLayout::setLinesToCome(int64_t lines) {
  lines = std::max<int64_t>(lines, 0);
  if (lines > 0) {
    // The tables take room for the lines to come at once: grown as they came, each growth held
    // the old table beside the new one (16 MB at once for a source of a million lines).
    size_t const count = static_cast<size_t>(document()->blockCount()) + static_cast<size_t>(lines);
    zdLayoutGrowTable(_heights, count);
    zdLayoutGrowTable(_tops, count / kTopsStride + 1);
  }
  if (lines != _linesToCome) {
    _linesToCome = lines;
    _reportSize();
  }
}

double ZDEditorDocumentLayout::heightOfBlocks() const {
  return _canLayout() ? zdLayoutReal(_topOf(_laidOut) + _estimatedRestHeight()) : 0.0;
}

QSizeF ZDEditorDocumentLayout::documentSize() const {
  if (!_canLayout()) {
    return QSizeF();
  }
  Fixed const toCome = zdLayoutFixed(std::ceil(_frame.lineSpacing)) * _linesToCome;
  Fixed const height = _topOf(_laidOut) + _estimatedRestHeight() + toCome + _frame.bottom;
  Fixed const width = std::max(_frame.width, _contentsWidth + _frame.leftMargin + _frame.rightMargin);
  return QSizeF(zdLayoutReal(width), zdLayoutReal(height));
}

QRectF ZDEditorDocumentLayout::frameBoundingRect(QTextFrame* frame) const {
  if (!_canLayout() || frame != document()->rootFrame()) {
    return QRectF();
  }
  return QRectF(QPointF(0, 0), documentSize());
}

void ZDEditorDocumentLayout::_placeLayout(QTextBlock const& block) const {
  block.layout()->setPosition(QPointF(zdLayoutReal(_frame.left), zdLayoutReal(_topOf(block.blockNumber()))));
}

ZDEditorLongLine const* ZDEditorDocumentLayout::_longLine(QTextBlock const& block) const {
  auto const it = _longLines.find(block.blockNumber());
  return it == _longLines.end() ? nullptr : &it->second;
}

bool ZDEditorDocumentLayout::layoutFinished() const {
  if (_laidOut < static_cast<int>(_heights.size())) {
    return false;
  }
  return std::none_of(_longLines.begin(), _longLines.end(), [](auto const& entry) { return entry.second.pending(); });
}

void ZDEditorDocumentLayout::_settle(QTextBlock const& block, SettleStep const& step) const {
  int const number = block.blockNumber();
  auto const it = _longLines.find(number);
  if (it == _longLines.end() || !it->second.pending()) {
    return;
  }
  Fixed const before = it->second.height();
  step(it->second, _formatsOfRuns(block));
  Fixed const change = it->second.height() - before;
  if (change != 0 && number < _laidOut && number < static_cast<int>(_heights.size())) {
    _heights[static_cast<size_t>(number)] += change;
    _topsValidTo = std::min(_topsValidTo, number);
    _reportSize();
    emit const_cast<ZDEditorDocumentLayout*>(this)->update(QRectF(0, zdLayoutReal(_topOf(number)), INT_MAX, INT_MAX));
  }
}

QRectF ZDEditorDocumentLayout::_textRect(QTextBlock const& block) const {
  _ensureOwnLayout(block);
  _placeLayout(block);
  QTextLayout const* layout = block.layout();
  ZDEditorLongLine const* line = _longLine(block);
  return (line != nullptr ? line->boundingRect() : layout->boundingRect()).translated(layout->position());
}

QRectF ZDEditorDocumentLayout::blockBoundingRect(QTextBlock const& block) const {
  if (!_canLayout() || !block.isValid() || !block.isVisible()) {
    return QRectF();
  }
  int const number = block.blockNumber();
  if (number >= static_cast<int>(_heights.size())) {
    // Inside an edit block the document tells its layout of a change only when the block ends,
    // but a cursor moved within it asks for blocks the table does not hold yet: they have no
    // place until then (the change lays them out and repaints them).
    return QRectF();
  }
  _ensureLaidOutTo(number);
  _ensureOwnLayout(block);
  _placeLayout(block);
  QTextLayout const* layout = block.layout();
  ZDEditorLongLine const* line = _longLine(block);
  QRectF rect = line != nullptr ? line->boundingRect() : layout->boundingRect();
  rect.moveTopLeft(layout->position() + rect.topLeft());
  return rect;
}

bool ZDEditorDocumentLayout::laysOutInRuns(QTextBlock const& block) const {
  return block.isValid() && _longLine(block) != nullptr;
}

QRectF ZDEditorDocumentLayout::caretRect(int position) const {
  QTextBlock const block = document()->findBlock(position);
  if (blockBoundingRect(block).isNull() || !laysOutInRuns(block)) {
    return QRectF();
  }
  QTextLayout const* layout = block.layout();
  int offset = position - block.position();
  if (!layout->preeditAreaText().isEmpty() && offset > layout->preeditAreaPosition()) {
    offset += static_cast<int>(layout->preeditAreaText().size());
  }
  _settle(block, [&](ZDEditorLongLine& line, auto const& formats) {
    line.settleToOffset(offset, formats, _contentsWidth, _charactersLaidOut);
  });
  int const width = property("cursorWidth").toInt();
  // Where Qt's text control puts a caret: from the block's rectangle's top left.
  return _longLine(block)->caretRect(offset, width).translated(blockBoundingRect(block).topLeft());
}

std::pair<int, int> ZDEditorDocumentLayout::rowAround(int position) const {
  QTextBlock const block = document()->findBlock(position);
  if (blockBoundingRect(block).isNull() || !laysOutInRuns(block)) {
    return {-1, 0};
  }
  QTextLayout const* layout = block.layout();
  int offset = position - block.position();
  int const preeditAt = layout->preeditAreaText().isEmpty() ? -1 : layout->preeditAreaPosition();
  int const preeditLength = static_cast<int>(layout->preeditAreaText().size());
  if (preeditAt >= 0 && offset > preeditAt) {
    offset += preeditLength;
  }
  _settle(block, [&](ZDEditorLongLine& line, auto const& formats) {
    line.settleToOffset(offset, formats, _contentsWidth, _charactersLaidOut);
  });
  auto [start, length] = _longLine(block)->rowAround(offset);
  // Back from the layout's offsets to the block's: the pre-edit text is no character of it.
  auto const toBlock = [&](int at) { return preeditAt >= 0 && at > preeditAt ? std::max(preeditAt, at - preeditLength) : at; };
  int const end = toBlock(start + length);
  start = toBlock(start);
  return {block.position() + start, end - start};
}

std::vector<ZDEditorLongLine::Row> ZDEditorDocumentLayout::rowsOf(QTextBlock const& block) const {
  if (blockBoundingRect(block).isNull()) {
    return {};
  }
  _settle(block, [&](ZDEditorLongLine& line, auto const& formats) { line.settleAll(formats, _contentsWidth, _charactersLaidOut); });
  if (ZDEditorLongLine const* line = _longLine(block)) {
    return line->rows();
  }
  std::vector<ZDEditorLongLine::Row> rows;
  QTextLayout const* layout = block.layout();
  for (int i = 0; i < layout->lineCount(); ++i) {
    QTextLine const line = layout->lineAt(i);
    rows.push_back(ZDEditorLongLine::Row{line.textStart(), line.textLength(), line.position(), line.width()});
  }
  return rows;
}

void ZDEditorDocumentLayout::coloursChanged(int from, int to) {
  QTextDocument* doc = document();
  for (auto& [number, line] : _longLines) {
    QTextBlock const block = doc->findBlockByNumber(number);
    if (!block.isValid() || block.position() > to || block.position() + block.length() <= from) {
      continue;
    }
    // (In the layout's offsets, the pre-edit text counted: a little more than the change is
    // coloured again, which costs nothing.)
    int const extra = static_cast<int>(block.layout()->preeditAreaText().size());
    int const start = std::max(0, from - block.position());
    int const end = std::min(block.length() + extra, to - block.position() + extra);
    if (block.revision() != line.revision()) {
      // Within an edit of the line (the document tells the layout at the edit's end): its runs
      // still hold the text before it, and would take the colours of other characters. The
      // runs the edit lays out again take their colours then, the rest once it is laid out.
      line.oweColours(start, end);
      continue;
    }
    line.recolour(start, end, _formatsOfRuns(block));
    _placeLayout(block);
    emit update(_textRect(block));
  }
}

int ZDEditorDocumentLayout::_blockAtY(Fixed y) const {
  if (_laidOut == 0) {
    return 0;
  }
  (void)_topOf(_laidOut);
  // The last block laid out whose top is at or above the y: the last entry of the tops at or
  // above it among those of blocks laid out, then the blocks from there.
  auto const begin = _tops.begin();
  auto const end = _tops.begin() + (_laidOut - 1) / static_cast<int>(kTopsStride) + 1;
  auto const it = std::upper_bound(begin, end, y);
  size_t const entry = it == begin ? 0 : static_cast<size_t>(it - begin) - 1;
  size_t number = entry * kTopsStride;
  Fixed top = _tops[entry];
  while (number + 1 < static_cast<size_t>(_laidOut) && top + _heights[number] <= y) {
    top += _heights[number];
    ++number;
  }
  return static_cast<int>(number);
}

int ZDEditorDocumentLayout::_offsetInBlock(QTextBlock const& block, QPointF const& at, Qt::HitTestAccuracy accuracy,
                                           bool* exact) const {
  QTextLayout const* layout = block.layout();
  if (ZDEditorLongLine const* line = _longLine(block)) {
    return line->hitTest(at - layout->position(), accuracy, exact);
  }
  return zdOffsetInLayout(layout, at - layout->position(), accuracy, exact);
}

int ZDEditorDocumentLayout::hitTest(QPointF const& point, Qt::HitTestAccuracy accuracy) const {
  if (!_canLayout()) {
    return -1;
  }
  Fixed const y = zdLayoutFixed(point.y());
  _ensureLaidOutToY(y);
  QTextDocument* doc = document();
  int const lastPosition = doc->rootFrame()->lastPosition();
  if (_laidOut == 0) {
    return accuracy == Qt::ExactHit ? -1 : 0;
  }
  int number = _blockAtY(y);
  QTextBlock block = doc->findBlockByNumber(number);
  if (QTextBlock const previous = block.previous(); previous.isValid() && previous.isVisible()) {
    // On the line where one block ends and the next begins, the point is the first block's.
    if (point.y() <= _textRect(previous).bottom()) {
      block = previous;
      --number;
    }
  }
  // A point in the margin above a block (or between two) belongs to the block below it.
  QTextLayout* layout = block.layout();
  _placeLayout(block);
  _settle(block, [&](ZDEditorLongLine& line, auto const& formats) {
    line.settleToY(point.y() - layout->position().y(), formats, _contentsWidth, _charactersLaidOut);
  });
  QRectF const textRect = _textRect(block);
  bool exact = false;
  int position = block.position();
  QTextLayout* hitLayout = nullptr;
  if (point.y() > textRect.bottom()) {
    QTextBlock const next = block.next();
    if (next.isValid() && number + 1 < _laidOut) {
      position = next.position();
    } else {
      position = block.position() + block.length();
    }
  } else if (point.y() >= textRect.top() - block.blockFormat().topMargin()) {
    hitLayout = layout;
    int offset = _offsetInBlock(block, point, accuracy, &exact);
    if (!layout->preeditAreaText().isEmpty() && offset > layout->preeditAreaPosition()) {
      // The layout's offsets count the pre-edit text, which is no character of the block.
      int const length = static_cast<int>(layout->preeditAreaText().size());
      offset = std::max(layout->preeditAreaPosition(), offset - length);
    }
    position += offset;
  }
  // (Above the first block the point is at the start.)
  if (accuracy == Qt::ExactHit && !exact) {
    return -1;
  }
  int last = lastPosition;
  if (hitLayout != nullptr && !hitLayout->preeditAreaText().isEmpty()) {
    last += static_cast<int>(hitLayout->preeditAreaText().length());
  }
  return std::clamp(position, 0, last);
}

QList<QTextLayout::FormatRange> ZDEditorDocumentLayout::_selectionsIn(QTextBlock const& block,
                                                                     PaintContext const& context) const {
  QList<QTextLayout::FormatRange> selections;
  QTextLayout const* layout = block.layout();
  ZDEditorLongLine const* longLine = _longLine(block);
  int const blockPosition = block.position();
  int const blockLength = block.length();
  // The layout's offsets count the pre-edit text before the block's characters after it.
  int const preeditAt = layout->preeditAreaText().isEmpty() ? -1 : layout->preeditAreaPosition();
  int const preeditLength = static_cast<int>(layout->preeditAreaText().size());
  for (Selection const& selection : context.selections) {
    int const start = selection.cursor.selectionStart() - blockPosition;
    int const end = selection.cursor.selectionEnd() - blockPosition;
    if (start < blockLength && end > 0 && end > start) {
      QTextLayout::FormatRange range;
      range.start = preeditAt >= 0 && start >= preeditAt ? start + preeditLength : start;
      range.length = (preeditAt >= 0 && end > preeditAt ? end + preeditLength : end) - range.start;
      range.format = selection.format;
      selections.append(range);
    } else if (!selection.cursor.hasSelection() && selection.format.hasProperty(QTextFormat::FullWidthSelection) &&
               block.contains(selection.cursor.position())) {
      // A full-width selection without a selected range marks the whole line of its caret.
      int const at = selection.cursor.position() - blockPosition;
      QTextLayout::FormatRange range;
      if (longLine != nullptr) {
        std::tie(range.start, range.length) = longLine->rowAround(at);
      } else {
        QTextLine const line = layout->lineForTextPosition(at);
        range.start = line.textStart();
        range.length = line.textLength();
      }
      if (range.start + range.length == blockLength - 1) {
        ++range.length;
      }
      range.format = selection.format;
      selections.append(range);
    }
  }
  return selections;
}

void ZDEditorDocumentLayout::draw(QPainter* painter, PaintContext const& context) {
  if (!_canLayout()) {
    return;
  }
  QTextDocument* doc = document();
  if (context.clip.isValid()) {
    _ensureLaidOutToY(zdLayoutFixed(context.clip.bottom()));
  } else {
    finishLayout();
  }
  QSizeF const size = documentSize();
  QRectF const frameClip =
      QRectF(QPointF(0, 0), size).adjusted(zdLayoutReal(_frame.leftMargin), 0, -zdLayoutReal(_frame.rightMargin), 0);
  QRectF const clip = context.clip.isValid() ? (context.clip & frameClip) : frameClip;
  int const cursorWidth = property("cursorWidth").toInt();
  int const first = context.clip.isValid() ? _blockAtY(zdLayoutFixed(context.clip.top())) : 0;
  QTextBlock block = doc->findBlockByNumber(first);
  for (int number = first; block.isValid() && number < _laidOut; ++number, block = block.next()) {
    if (!block.isVisible()) {
      continue;
    }
    QRectF rect = _textRect(block);
    QTextLayout* layout = block.layout();
    if (context.clip.isValid() && rect.top() > context.clip.bottom()) {
      break;
    }
    if (_longLine(block) != nullptr) {
      // What an edit left pending in a long line is laid out again as far as it is shown.
      double const bottom = context.clip.isValid() ? clip.bottom() : std::numeric_limits<double>::max();
      _settle(block, [&](ZDEditorLongLine& line, auto const& formats) {
        line.settleToY(bottom - layout->position().y(), formats, _contentsWidth, _charactersLaidOut);
      });
      rect = _textRect(block);
    }
    if (context.clip.isValid() && rect.bottom() < context.clip.y()) {
      continue;
    }
    QTextBlockFormat const format = block.blockFormat();
    QBrush const background = format.background();
    if (background != Qt::NoBrush) {
      painter->fillRect(rect, background);
    }
    int const blockPosition = block.position();
    int const blockLength = block.length();
    QList<QTextLayout::FormatRange> const selections = _selectionsIn(block, context);
    QPen const pen = painter->pen();
    painter->setPen(context.palette.color(QPalette::Text));
    int caret = -1;
    if ((context.cursorPosition >= blockPosition && context.cursorPosition < blockPosition + blockLength) ||
        (context.cursorPosition < -1 && !layout->preeditAreaText().isEmpty())) {
      caret = context.cursorPosition;
      if (caret < -1) {
        caret = layout->preeditAreaPosition() - (caret + 2);
      } else {
        caret -= blockPosition;
      }
    }
    if (ZDEditorLongLine const* line = _longLine(block)) {
      line->draw(painter, layout->position(), selections, clip, caret, cursorWidth);
      painter->setPen(pen);
      continue;
    }
    if (context.clip.isValid() && selections.size() > kZDLayoutStripSelections &&
        layout->lineCount() > 2 * kZDLayoutStripRows) {
      zdDrawRowsInStrips(painter, layout, selections, clip, kZDLayoutStripRows);
    } else {
      layout->draw(painter, QPointF(), selections, clip);
    }
    if (caret >= 0) {
      layout->drawCursor(painter, QPointF(), caret, cursorWidth);
    }
    painter->setPen(pen);
  }
}

void ZDEditorDocumentLayout::_restart() {
  // (A block without a layout object keeps none: asking for it would make one for every block.)
  QTextDocument* doc = document();
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    block.clearLayout();
  }
  _longLines.clear();
  _plainRows = PlainRows();
  if (_heights.size() != static_cast<size_t>(doc->blockCount())) {
    _heights.assign(static_cast<size_t>(doc->blockCount()), 0);
    // (The numbers are no longer those of the table: the kept block, if it is still there,
    // lets its glyphs go when it is laid out again.)
    _keptBlock = -1;
  }
  _laidOut = 0;
  _recountRest();
  _topsValidTo = 0;
  _contentsWidth = 0;
  if (!_canLayout()) {
    return;
  }
  _stepTimer.start();
  _reportSize();
  emit update(QRectF(0, 0, INT_MAX, INT_MAX));
}

void ZDEditorDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
  QTextDocument* doc = document();
  QTextBlock first = doc->findBlock(from);
  QTextBlock endBlock = doc->findBlock(std::max(0, from + charsAdded - 1));
  if (endBlock.isValid()) {
    endBlock = endBlock.next();
  }
  for (QTextBlock block = first; block.isValid() && block != endBlock; block = block.next()) {
    block.clearLayout();
  }
  int const blocks = doc->blockCount();
  int const documentLength = doc->characterCount();
  bool const whole = charsRemoved == 0 && charsAdded == documentLength;
  Frame const before = _frame;
  _readFrame();
  bool const frameChanged = before.left != _frame.left || before.right != _frame.right || before.top != _frame.top ||
                            before.bottom != _frame.bottom || before.dpiScale != _frame.dpiScale ||
                            before.lineSpacing != _frame.lineSpacing;
  if (whole || frameChanged || !_canLayout() || static_cast<int>(_heights.size()) == 0) {
    // A new text, width, font or margin: everything is laid out again, from the start.
    _restart();
    return;
  }
  // The blocks of the change: [firstNumber, lastNumber] now; the table held `removed` more or
  // fewer of them before.
  int const firstNumber = first.isValid() ? first.blockNumber() : 0;
  QTextBlock const lastBlock = doc->findBlock(std::max(from, from + charsAdded - 1));
  int const lastNumber = lastBlock.isValid() ? lastBlock.blockNumber() : blocks - 1;
  int const delta = blocks - static_cast<int>(_heights.size());
  if (_keptBlock > firstNumber) {
    // Blocks after the first of the change moved by the count; a block the change took away
    // took its layout with it.
    _keptBlock = delta < 0 && _keptBlock <= firstNumber - delta ? -1 : _keptBlock + delta;
  }
  if (delta != 0 && !_longLines.empty() && _longLines.rbegin()->first > firstNumber) {
    // The long lines after the change move by the count too, or went with the blocks it took.
    std::map<int, ZDEditorLongLine> moved;
    for (auto& [number, line] : _longLines) {
      if (number <= firstNumber) {
        moved.emplace(number, std::move(line));
      } else if (delta > 0 || number > firstNumber - delta) {
        moved.emplace(number + delta, std::move(line));
      }
    }
    _longLines = std::move(moved);
  }
  auto const at = _heights.begin() + std::min<std::ptrdiff_t>(firstNumber + 1, static_cast<std::ptrdiff_t>(_heights.size()));
  if (delta > 0) {
    size_t const offset = static_cast<size_t>(at - _heights.begin());
    zdLayoutGrowTable(_heights, _heights.size() + static_cast<size_t>(delta));
    _heights.insert(_heights.begin() + static_cast<std::ptrdiff_t>(offset), static_cast<size_t>(delta), 0);
  } else if (delta < 0) {
    _heights.erase(at, at + std::min<std::ptrdiff_t>(-delta, _heights.end() - at));
  }
  if (_laidOut > firstNumber) {
    _laidOut = std::clamp(_laidOut + delta, firstNumber, blocks);
  }
  _topsValidTo = std::min(_topsValidTo, firstNumber);
  if (lastNumber - firstNumber >= kZDLayoutEagerBlocks) {
    // A long run of new blocks (a new text, a large paste): laid out as it is needed.
    _laidOut = std::min(_laidOut, firstNumber);
    _recountRest();
    _stepTimer.start();
    _reportSize();
    emit update(QRectF(0, zdLayoutReal(_topOf(firstNumber)), INT_MAX, INT_MAX));
    return;
  }
  _recountRest();
  if (firstNumber >= _laidOut) {
    // Not laid out yet: the idle steps come to it.
    _reportSize();
    return;
  }
  bool sameHeights = delta == 0;
  QTextBlock block = first;
  QTextBlock previous = block.previous();
  Fixed top = _topOf(firstNumber);
  Fixed const changeTop = top;
  int const last = std::min(lastNumber, _laidOut - 1);
  for (int number = firstNumber; number <= last && block.isValid(); ++number) {
    Fixed const height = _layoutBlock(block, top, previous);
    if (height != _heights[static_cast<size_t>(number)]) {
      sameHeights = false;
    }
    _heights[static_cast<size_t>(number)] = height;
    top += height;
    previous = block;
    block = block.next();
  }
  if (lastNumber >= _laidOut) {
    // The change reaches past what was laid out: the rest comes with the idle steps.
    _laidOut = firstNumber + 1;
    _recountRest();
    _stepTimer.start();
  }
  _topsValidTo = std::min(_topsValidTo, firstNumber);
  if (!layoutFinished()) {
    // (What an edit left pending in a long line, once the loop idles.)
    _stepTimer.start();
  }
  _reportSize();
  QRectF updated(0, zdLayoutReal(changeTop), INT_MAX, INT_MAX);
  if (sameHeights) {
    updated.setBottom(zdLayoutReal(top));
  }
  emit update(updated);
}

void ZDEditorDocumentLayout::_layoutStep() {
  if (!_canLayout() || layoutFinished()) {
    return;
  }
  QElapsedTimer clock;
  clock.start();
  int const stop = std::min(static_cast<int>(_heights.size()), _laidOut + kZDLayoutStepBlocks);
  while (_laidOut < stop && clock.elapsed() < kZDLayoutStepBudgetMs) {
    _ensureLaidOutTo(std::min(_laidOut + 63, stop - 1));
  }
  if (clock.elapsed() < kZDLayoutStepBudgetMs) {
    _settleLongLines(std::min(kZDLayoutSettleBudgetMs, kZDLayoutStepBudgetMs - clock.elapsed()));
  }
  _reportSize();
  if (!layoutFinished()) {
    _stepTimer.start();
  }
}

void ZDEditorDocumentLayout::_reportSize() const {
  QSizeF const size = documentSize();
  if (size != _reportedSize) {
    _reportedSize = size;
    emit const_cast<ZDEditorDocumentLayout*>(this)->documentSizeChanged(size);
  }
}

} // namespace zd
