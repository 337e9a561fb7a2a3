// ZDEditorLongLine: a long line laid out as runs of rows, each edit laying out the runs around it.
#include "ui/editor/ZDEditorLongLine.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLine>
#include <climits>

namespace zd {

namespace {

bool zdLongLineSameOption(QTextOption const& a, QTextOption const& b) {
  return a.wrapMode() == b.wrapMode() && a.alignment() == b.alignment() && a.flags() == b.flags() &&
         a.textDirection() == b.textDirection() && a.tabStopDistance() == b.tabStopDistance() && a.tabs() == b.tabs();
}

// The ranges that reach [from, to], in offsets from from (a range before from cut at it).
QList<QTextLayout::FormatRange> zdLongLineRangesIn(QList<QTextLayout::FormatRange> const& ranges, int from, int to) {
  QList<QTextLayout::FormatRange> found;
  for (QTextLayout::FormatRange range : ranges) {
    if (range.start <= to && range.start + range.length >= from) {
      int const start = std::max(range.start, from);
      range.length -= start - range.start;
      range.start = start - from;
      found.append(range);
    }
  }
  return found;
}

} // namespace

bool ZDEditorLongLine::sameSettings(ZDRowSettings const& s) const {
  ZDRowSettings const& t = _settings;
  return !_runs.empty() && zdLongLineSameOption(s.option, t.option) && s.format == t.format && s.direction == t.direction &&
         s.left == t.left && s.right == t.right && s.frameLeft == t.frameLeft && s.rightMargin == t.rightMargin &&
         s.scaling == t.scaling;
}

ZDEditorLongLine::Run ZDEditorLongLine::_layOutRun(int start, int stop, bool firstOfLine, FormatsFor const& formats,
                                                  ZDLayoutFixed& contentsWidth, int64_t& charactersLaidOut) const {
  int const n = static_cast<int>(_text.size());
  Run run;
  run.start = start;
  // What follows the run must reach past where Qt looks to end its last row: at least a row's
  // length after it (a row of narrow characters is long), or the line's end.
  int lookahead = kLookahead;
  for (;;) {
    int const end = stop >= n - lookahead ? n : stop + lookahead;
    run.layout = std::make_unique<QTextLayout>(_text.mid(start, end - start), _font, _device);
    // A run's glyphs go after each layout and paint: a paint shapes again the few runs it shows.
    run.layout->setCacheEnabled(false);
    _setColours(run, formats);
    ZDRowSettings const settings = _settingsFrom(start);
    int const stopInRun = stop >= n ? INT_MAX : stop - start;
    ZDLayoutFixed width = contentsWidth;
    // A row past the run's (the first of the next run's) makes the run's last row none of its
    // layout's last, as it is none of the line's.
    ZDRowsLaidOut const laid = zdLayOutRows(*run.layout, settings, firstOfLine, stopInRun, true, width);
    charactersLaidOut += end - start;
    if (end < n && end - (start + laid.pastEnd) < 64) {
      lookahead *= 2;
      continue;
    }
    contentsWidth = width;
    run.length = laid.end;
    run.advance = laid.advance;
    run.bottom = laid.bottom;
    run.bounds = run.layout->boundingRect();
    return run;
  }
}

ZDRowSettings ZDEditorLongLine::_settingsFrom(int start) const {
  ZDRowSettings settings = _settings;
  settings.breaks = _looksForBreaks ? &_breaks : nullptr;
  settings.breakBase = start;
  settings.blockLength = static_cast<int>(_text.size());
  return settings;
}

void ZDEditorLongLine::_setColours(Run& run, FormatsFor const& formats) const {
  if (!formats) {
    return;
  }
  int const length = static_cast<int>(run.layout->text().size());
  QList<QTextLayout::FormatRange> ranges;
  for (QTextLayout::FormatRange range : formats(run.start, run.start + length)) {
    int const from = std::max(range.start, run.start);
    int const to = std::min(range.start + range.length, run.start + length);
    if (to > from) {
      range.start = from - run.start;
      range.length = to - from;
      ranges.append(range);
    }
  }
  if (ranges == run.layout->formats()) {
    return;
  }
  bool const laidOut = run.layout->lineCount() > 0;
  run.layout->setFormats(ranges);
  if (laidOut) {
    // New formats take a layout's rows away: the same rows again (colours take no room).
    ZDRowSettings const settings = _settingsFrom(run.start);
    bool const last = run.start + run.length >= static_cast<int>(_text.size());
    ZDLayoutFixed width = 0;
    (void)zdLayOutRows(*run.layout, settings, run.start == 0, last ? INT_MAX : run.length, true, width);
    run.bounds = run.layout->boundingRect();
  }
}

void ZDEditorLongLine::_placeRuns() {
  ZDLayoutFixed top = 0;
  for (Run& run : _runs) {
    run.top = top;
    top += run.advance;
  }
  for (Run const& run : _stale) {
    top += run.advance;
  }
  // Below the last row: its bottom, which some line heights put below the advance.
  Run const* last = !_stale.empty() ? &_stale.back() : !_runs.empty() ? &_runs.back() : nullptr;
  _height = last == nullptr ? 0 : top - last->advance + std::max(last->advance, last->bottom);
  // The rows' rectangle, as Qt's layout of the whole line gives its own (a run's row past its own
  // is the next run's first, in the union all the same); what is pending as high as the stale.
  _bounds = QRectF();
  for (Run const& run : _runs) {
    QRectF const own = run.bounds.translated(0, zdLayoutReal(run.top));
    _bounds = _bounds.isNull() ? own : _bounds.united(own);
  }
  if (pending()) {
    _bounds.setBottom(_bounds.top() + zdLayoutReal(_height));
  }
}

void ZDEditorLongLine::_layOutFrom(std::vector<Run> targets, int editEnd, std::function<bool()> const& enough,
                                   FormatsFor const& formats, ZDLayoutFixed& contentsWidth, int64_t& charactersLaidOut) {
  int const n = static_cast<int>(_text.size());
  int pos = exactEnd();
  bool first = _runs.empty();
  size_t next = 0;
  while (pos < n) {
    while (next < targets.size() && targets[next].start < pos) {
      ++next;
    }
    if (next < targets.size() && targets[next].start == pos && pos >= editEnd) {
      // The rows meet those of a run laid out before: it and every run after it stay.
      for (size_t i = next; i < targets.size(); ++i) {
        _runs.push_back(std::move(targets[i]));
      }
      next = targets.size();
      break;
    }
    if (pos >= editEnd && enough()) {
      break;
    }
    int const aim = next < targets.size() ? targets[next].start : n;
    int const stop = aim - pos <= 2 * kRunLength ? aim : pos + kRunLength;
    Run run = _layOutRun(pos, stop, first, formats, contentsWidth, charactersLaidOut);
    if (run.length <= 0) {
      // (Qt always puts a character on a row; the rest on rows of its own all the same.)
      run = _layOutRun(pos, n, first, formats, contentsWidth, charactersLaidOut);
    }
    first = false;
    pos = run.start + run.length;
    run.top = _exactAdvance();
    _runs.push_back(std::move(run));
  }
  _stale.clear();
  for (size_t i = next; i < targets.size(); ++i) {
    if (targets[i].start >= pos) {
      _stale.push_back(std::move(targets[i]));
    }
  }
  _placeRuns();
}

ZDLayoutFixed ZDEditorLongLine::layOut(QString const& text, ZDRowSettings const& settings, QFont const& font,
                                       QPaintDevice* device, FormatsFor const& formats, bool recolourUnchanged,
                                       ZDLayoutFixed& contentsWidth, int64_t& charactersLaidOut) {
  bool const fresh = !sameSettings(settings) || font != _font || device != _device;
  int const n = static_cast<int>(text.size());
  // (The settings the layout of the line compares are the same; the rest are taken again.)
  _settings = settings;
  _settings.breaks = nullptr;
  _looksForBreaks = settings.option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere;
  if (fresh) {
    _runs.clear();
    _stale.clear();
    _text = text;
    _font = font;
    _device = device;
    _breaks = _looksForBreaks ? zdLayoutBreakOpportunities(text) : std::vector<int>();
    // A new line lays out whole: its height is all Qt's.
    _layOutFrom({}, 0, [] { return false; }, formats, contentsWidth, charactersLaidOut);
    return _height;
  }
  if (text == _text) {
    // The same text: only its colours may have changed.
    if (recolourUnchanged) {
      recolourAll(formats);
    }
    return _height;
  }
  // The part that differs: [p, oldSize - s) before, [p, n - s) now.
  int const oldSize = static_cast<int>(_text.size());
  int const p = zdCommonPrefix(_text, text);
  int const s = zdCommonSuffix(_text, text, p);
  int const delta = n - oldSize;
  int const oldEditEnd = oldSize - s;
  if (_looksForBreaks) {
    _breaks = zdLayoutBreaksAfterEdit(_text, _breaks, text, p, s);
  }
  _text = text;
  // The runs laid out before that start after the edit may meet the new rows, moved by it.
  std::vector<Run> targets;
  auto const keepAfterEdit = [&](std::vector<Run>& runs, size_t from) {
    for (size_t i = from; i < runs.size(); ++i) {
      if (runs[i].start >= oldEditEnd) {
        runs[i].start += delta;
        targets.push_back(std::move(runs[i]));
      }
    }
  };
  if (pending() && p >= exactEnd() + kLookahead) {
    // In what is pending, beyond what the exact rows' last looks at: they stay; the stale runs
    // after the edit move with it.
    std::vector<Run> stale = std::move(_stale);
    keepAfterEdit(stale, 0);
    _stale = std::move(targets);
    _placeRuns();
    return _height;
  }
  // The run of the edit; and the run before when the edit is in a run's first row, whose first
  // word the row before may now take.
  size_t k = _runAt(p);
  if (k > 0) {
    QTextLayout const* layout = _runs[k].layout.get();
    int const firstRow = layout->lineCount() > 0 ? layout->lineAt(0).textLength() : 0;
    if (p < _runs[k].start + firstRow + 64) {
      --k;
    }
  }
  keepAfterEdit(_runs, k + 1);
  keepAfterEdit(_stale, 0);
  _runs.resize(k);
  _stale.clear();
  // The rows of the edit now; those after it that do not meet the runs laid out before are laid
  // out again as they are needed.
  _layOutFrom(std::move(targets), n - s, [] { return true; }, formats, contentsWidth, charactersLaidOut);
  return _height;
}

void ZDEditorLongLine::settleToY(double y, FormatsFor const& formats, ZDLayoutFixed& contentsWidth, int64_t& charactersLaidOut) {
  if (pending() && zdLayoutReal(_exactAdvance()) <= y) {
    _layOutFrom(std::move(_stale), 0, [&] { return zdLayoutReal(_exactAdvance()) > y; }, formats, contentsWidth,
                charactersLaidOut);
  }
}

void ZDEditorLongLine::settleToOffset(int offset, FormatsFor const& formats, ZDLayoutFixed& contentsWidth,
                                      int64_t& charactersLaidOut) {
  if (pending() && exactEnd() <= offset) {
    _layOutFrom(std::move(_stale), 0, [&] { return exactEnd() > offset; }, formats, contentsWidth, charactersLaidOut);
  }
}

void ZDEditorLongLine::settleFor(int64_t milliseconds, FormatsFor const& formats, ZDLayoutFixed& contentsWidth,
                                 int64_t& charactersLaidOut) {
  if (pending()) {
    QElapsedTimer clock;
    clock.start();
    _layOutFrom(std::move(_stale), 0, [&] { return clock.elapsed() >= milliseconds; }, formats, contentsWidth,
                charactersLaidOut);
  }
}

void ZDEditorLongLine::settleAll(FormatsFor const& formats, ZDLayoutFixed& contentsWidth, int64_t& charactersLaidOut) {
  if (pending()) {
    _layOutFrom(std::move(_stale), 0, [] { return false; }, formats, contentsWidth, charactersLaidOut);
  }
}

void ZDEditorLongLine::recolour(int from, int to, FormatsFor const& formats) {
  for (Run& run : _runs) {
    if (run.start < to && run.start + static_cast<int>(run.layout->text().size()) > from) {
      _setColours(run, formats);
    }
  }
}

void ZDEditorLongLine::oweColours(int from, int to) {
  if (from >= to) {
    return;
  }
  bool const owing = _owedFrom < _owedTo;
  _owedFrom = owing ? std::min(_owedFrom, from) : from;
  _owedTo = owing ? std::max(_owedTo, to) : to;
}

std::pair<int, int> ZDEditorLongLine::takeOwedColours() {
  std::pair<int, int> const owed{_owedFrom, _owedTo};
  _owedFrom = _owedTo = 0;
  return owed;
}

void ZDEditorLongLine::recolourAll(FormatsFor const& formats) {
  for (Run& run : _runs) {
    _setColours(run, formats);
  }
}

size_t ZDEditorLongLine::_runAt(int offset) const {
  // The last run starting at or before the offset.
  auto const it = std::upper_bound(_runs.begin(), _runs.end(), offset, [](int at, Run const& run) { return at < run.start; });
  return it == _runs.begin() ? 0 : static_cast<size_t>(it - _runs.begin()) - 1;
}

size_t ZDEditorLongLine::_runAtY(double y) const {
  for (size_t i = 0; i < _runs.size(); ++i) {
    if (y < zdLayoutReal(_runs[i].top + _runs[i].advance)) {
      return i;
    }
  }
  return _runs.empty() ? 0 : _runs.size() - 1;
}

QRectF ZDEditorLongLine::boundingRect() const { return _bounds; }

int ZDEditorLongLine::hitTest(QPointF const& at, Qt::HitTestAccuracy accuracy, bool* exact) const {
  if (_runs.empty()) {
    return 0;
  }
  size_t const index = _runAtY(at.y());
  Run const& run = _runs[index];
  _keepGlyphs(run);
  _releaseGlyphs();
  QPointF const inRun = at - QPointF(0, zdLayoutReal(run.top));
  int const offset = zdOffsetInLayout(run.layout.get(), inRun, accuracy, exact);
  return run.start + offset;
}

std::pair<int, int> ZDEditorLongLine::rowAround(int offset) const {
  if (_runs.empty()) {
    return {0, 0};
  }
  Run const& run = _runs[_runAt(offset)];
  QTextLine const line = run.layout->lineForTextPosition(std::clamp(offset - run.start, 0, run.length));
  if (!line.isValid()) {
    return {run.start, 0};
  }
  return {run.start + line.textStart(), line.textLength()};
}

QRectF ZDEditorLongLine::caretRect(int offset, int cursorWidth) const {
  if (_runs.empty()) {
    return {};
  }
  Run const& run = _runs[_runAt(offset)];
  _keepGlyphs(run);
  _releaseGlyphs();
  int const inRun = std::clamp(offset - run.start, 0, run.length);
  QTextLine const line = run.layout->lineForTextPosition(inRun);
  if (!line.isValid()) {
    // (A run has rows; were it to have none, the caret as high as a row of the line's font.)
    return QRectF(0, zdLayoutReal(run.top), cursorWidth, QFontMetricsF(_font, _device).height());
  }
  return QRectF(line.cursorToX(inRun), zdLayoutReal(run.top) + line.y(), cursorWidth, line.height());
}

void ZDEditorLongLine::draw(QPainter* painter, QPointF const& origin, QList<QTextLayout::FormatRange> const& selections,
                            QRectF const& clip, int caret, int cursorWidth) const {
  size_t const caretRun = caret >= 0 ? _runAt(caret) : _runs.size();
  for (size_t i = 0; i < _runs.size(); ++i) {
    Run const& run = _runs[i];
    run.layout->setPosition(origin + QPointF(0, zdLayoutReal(run.top)));
    QRectF const rect = run.bounds.translated(run.layout->position());
    if (rect.top() > clip.bottom()) {
      break;
    }
    if (rect.bottom() < clip.top()) {
      continue;
    }
    // The clip leaves out the row past the run's, which the next run paints (Qt's layout paints
    // the rows that start in the clip).
    QRectF own = clip;
    own.setBottom(std::min(clip.bottom(), run.layout->position().y() + zdLayoutReal(run.advance) - 0.5));
    if (own.bottom() < own.top()) {
      // Only the row past the run's reaches into the clip: the next run paints it. (Handed to
      // Qt, an upside-down clip would count as none, and every row of the run would be painted
      // over its neighbours.)
      continue;
    }
    _keepGlyphs(run);
    QList<QTextLayout::FormatRange> const inRun = zdLongLineRangesIn(selections, run.start, run.start + run.length);
    if (inRun.size() > kStripSelections && run.layout->lineCount() > 2 * kStripRows) {
      // (The spelling marks of a run's rows, a strip of rows at a time: see zdDrawRowsInStrips.)
      zdDrawRowsInStrips(painter, run.layout.get(), inRun, own, kStripRows);
    } else {
      run.layout->draw(painter, QPointF(), inRun, own);
    }
    if (i == caretRun) {
      run.layout->drawCursor(painter, QPointF(), std::clamp(caret - run.start, 0, run.length), cursorWidth);
    }
  }
  _releaseGlyphs();
}

void ZDEditorLongLine::_keepGlyphs(Run const& run) const {
  // The runs used last keep their glyphs from one question to the next (each strip of a paint,
  // the caret, a point would shape the run again).
  run.painted = ++_paints;
  if (!run.keepsGlyphs) {
    run.keepsGlyphs = true;
    run.layout->setCacheEnabled(true);
  }
}

void ZDEditorLongLine::_releaseGlyphs() const {
  // The glyphs take tens of bytes a character: only the runs painted last keep theirs.
  std::vector<Run const*> keeping;
  for (Run const& run : _runs) {
    if (run.keepsGlyphs) {
      keeping.push_back(&run);
    }
  }
  if (keeping.size() <= kRunsKeepingGlyphs) {
    return;
  }
  std::sort(keeping.begin(), keeping.end(), [](Run const* a, Run const* b) { return a->painted > b->painted; });
  for (size_t i = kRunsKeepingGlyphs; i < keeping.size(); ++i) {
    Run const& run = *keeping[i];
    run.keepsGlyphs = false;
    run.layout->setCacheEnabled(false);
    // Qt lets a layout's glyphs go at the end of a paint: one that paints none of its rows (the
    // clip above them) lets them go at once.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    QPointF const at = run.layout->position();
    run.layout->draw(&painter, QPointF(), {}, QRectF(at.x(), at.y() - 16, 1, 1));
  }
}

std::vector<ZDEditorLongLine::Row> ZDEditorLongLine::rows() const {
  std::vector<Row> rows;
  for (Run const& run : _runs) {
    for (int i = 0; i < run.layout->lineCount(); ++i) {
      QTextLine const line = run.layout->lineAt(i);
      if (line.textStart() >= run.length) {
        break; // the next run's
      }
      rows.push_back(Row{run.start + line.textStart(), line.textLength(), line.position() + QPointF(0, zdLayoutReal(run.top)),
                         line.width()});
    }
  }
  return rows;
}

} // namespace zd
