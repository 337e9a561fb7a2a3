// ZDEditorLongLine: the layout of one long line of the editor (a block of many thousand
// characters, data pasted on one line) as runs of rows, each run a Qt layout of a few thousand
// characters of the line. Qt lays a block out whole: every key typed into a line of a megabyte had
// its whole text itemized, shaped and broken into rows again (about a quarter of a second). Here an
// edit lays out again only the runs from the one holding it until the rows meet those laid out
// before (in practice the run of the edit, a couple of thousand characters), and the runs after
// it keep their rows and move by the edit's length.
//
// An edit whose rows do not meet those laid out before within the runs around it (a word taken
// to the next row moves every row after it, in a text of repeated words for good) leaves the rest
// as it was: the runs laid out before stand for the rest's height until each is needed (a paint,
// a point, a caret there) or the event loop idles, and their rows are laid out again then.
//
// Invariants:
//   1. The exact runs cover the line's text from its start without gap or overlap, in order;
//      each ends where a row ends, so each run's first row starts where Qt's layout of the whole
//      line starts a row. What they do not cover yet (pending) the stale runs stand for: runs
//      laid out before an edit, after the exact ones, whose rows may be another text's.
//   2. A run's layout holds its text and, after it, enough of what follows for Qt's line
//      breaking to end the run's last row, and one row more (the next run's first, never
//      painted), so that the run's last row is none of its layout's last, as it is none of the
//      line's.
//   3. Each exact run's rows were laid out with the line's settings (its width, margins, the
//      first run's first-row indent, line heights) from the text the line holds now.
// Since each row is decided by the text from its start on (and a few characters after it), the
// exact runs' rows are those of Qt's layout of the whole line.
//
// Offsets are the block layout's (the completion preview, Qt's pre-edit text, counted in).
// Geometry is relative to the block's layout origin (the frame's left, the block's top).
//
// Main thread only.
#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ui/editor/ZDEditorRows.h"

class QPaintDevice;
class QPainter;

namespace zd {

class ZDEditorLongLine {
public:
  // The colours of the line's characters in [from, to), in its offsets.
  using FormatsFor = std::function<QList<QTextLayout::FormatRange>(int from, int to)>;

  // Characters a run aims at, and the characters of what follows it its layout holds.
  static constexpr int kRunLength = 2048;
  static constexpr int kLookahead = 512;
  // A run with more selections than this (spelling marks) is painted in strips of rows.
  static constexpr int kStripSelections = 16;
  static constexpr int kStripRows = 1;
  // The runs painted last that keep their glyphs (a view's worth and more).
  static constexpr size_t kRunsKeepingGlyphs = 12;

  // Whether the rows were laid out with these settings (otherwise the line is laid out anew).
  [[nodiscard]] bool sameSettings(ZDRowSettings const& settings) const;
  // Lays out the text: anew, or after an edit the runs around the part that differs from the
  // text laid out before (the settings' breaks are the line's own, found here) (the same text is coloured again when recolourUnchanged). Returns the
  // height of the rows (the stale runs' counted). Adds the characters it laid out.
  ZDLayoutFixed layOut(QString const& text, ZDRowSettings const& settings, QFont const& font, QPaintDevice* device,
                       FormatsFor const& formats, bool recolourUnchanged, ZDLayoutFixed& contentsWidth,
                       int64_t& charactersLaidOut);
  // Whether part of the line is still to be laid out again after an edit.
  [[nodiscard]] bool pending() const { return exactEnd() < static_cast<int>(_text.size()); }
  [[nodiscard]] int exactEnd() const { return _runs.empty() ? 0 : _runs.back().start + _runs.back().length; }
  // Lays out again what is pending until the exact rows reach the y (in the block), the offset,
  // or (within) the time; or all of it.
  void settleToY(double y, FormatsFor const& formats, ZDLayoutFixed& contentsWidth, int64_t& charactersLaidOut);
  void settleToOffset(int offset, FormatsFor const& formats, ZDLayoutFixed& contentsWidth, int64_t& charactersLaidOut);
  void settleFor(int64_t milliseconds, FormatsFor const& formats, ZDLayoutFixed& contentsWidth, int64_t& charactersLaidOut);
  void settleAll(FormatsFor const& formats, ZDLayoutFixed& contentsWidth, int64_t& charactersLaidOut);
  // New colours for the characters in [from, to).
  void recolour(int from, int to, FormatsFor const& formats);
  // New colours for every run whose colours differ from what formats gives now.
  void recolourAll(FormatsFor const& formats);

  // The revision of the block the line was laid out from (QTextBlock::revision), which moves on
  // with an edit before the layout sees it (at the end of the edit block).
  [[nodiscard]] int revision() const { return _revision; }
  void setRevision(int revision) { _revision = revision; }
  // Colours changed within an edit the line has not been laid out after yet: in [from, to) of the
  // text after it, recoloured once it is laid out. Returns and forgets what is owed (empty: none).
  void oweColours(int from, int to);
  [[nodiscard]] std::pair<int, int> takeOwedColours();

  [[nodiscard]] ZDLayoutFixed height() const { return _height; }
  [[nodiscard]] QString const& text() const { return _text; }
  // The rows' bounding rectangle, as Qt's layout of the whole line gives its own (what is
  // pending counted as high as the stale runs). The questions below are about the exact rows.
  [[nodiscard]] QRectF boundingRect() const;
  // The offset at a point; exact when on a row's text.
  [[nodiscard]] int hitTest(QPointF const& at, Qt::HitTestAccuracy accuracy, bool* exact) const;
  // The row holding the offset (a row's end is the next row's start): its first offset and length.
  [[nodiscard]] std::pair<int, int> rowAround(int offset) const;
  // The caret's rectangle at the offset, as Qt's text control computes it.
  [[nodiscard]] QRectF caretRect(int offset, int cursorWidth) const;
  // Paints the runs in the clip (at the block's origin), each with the selections that reach it
  // (in the line's offsets), and the caret at the offset (-1: none).
  void draw(QPainter* painter, QPointF const& origin, QList<QTextLayout::FormatRange> const& selections, QRectF const& clip,
            int caret, int cursorWidth) const;

  // One row as laid out (tests, and the moves over the rows): its text and place in the block.
  struct Row {
    int textStart = 0;
    int textLength = 0;
    QPointF position;
    double width = 0;
  };
  [[nodiscard]] std::vector<Row> rows() const;
  [[nodiscard]] size_t runCount() const { return _runs.size(); }

private:
  struct Run {
    int start = 0;
    int length = 0;
    std::unique_ptr<QTextLayout> layout;
    ZDLayoutFixed top = 0;
    ZDLayoutFixed advance = 0;
    ZDLayoutFixed bottom = 0;
    QRectF bounds; // its layout's bounding rectangle (in its own coordinates)
    mutable bool keepsGlyphs = false;
    mutable uint64_t painted = 0; // when it was last painted
  };

  // A run of the text from start, its rows laid out until one reaches stop.
  [[nodiscard]] Run _layOutRun(int start, int stop, bool firstOfLine, FormatsFor const& formats, ZDLayoutFixed& contentsWidth,
                               int64_t& charactersLaidOut) const;
  // Lays out runs after the exact ones: until the rows meet one of the targets (runs laid out
  // before, moved to the text's offsets now) at or after editEnd, whose runs then stay, or once
  // past editEnd until enough says so; the targets not reached become the stale runs.
  void _layOutFrom(std::vector<Run> targets, int editEnd, std::function<bool()> const& enough, FormatsFor const& formats,
                   ZDLayoutFixed& contentsWidth, int64_t& charactersLaidOut);
  void _setColours(Run& run, FormatsFor const& formats) const;
  void _keepGlyphs(Run const& run) const;
  void _releaseGlyphs() const;
  void _placeRuns();
  // The run holding the offset (a run's end belongs to the next run).
  [[nodiscard]] size_t _runAt(int offset) const;
  [[nodiscard]] size_t _runAtY(double y) const;
  // The line's settings for a layout of its text from start on (with the line's own breaks).
  [[nodiscard]] ZDRowSettings _settingsFrom(int start) const;
  [[nodiscard]] ZDLayoutFixed _exactAdvance() const { return _runs.empty() ? 0 : _runs.back().top + _runs.back().advance; }

  QString _text;
  ZDRowSettings _settings;
  // Where the text may break, when it wraps at words or anywhere (see zdLayOutRows).
  bool _looksForBreaks = false;
  std::vector<int> _breaks;
  QFont _font;
  QPaintDevice* _device = nullptr;
  std::vector<Run> _runs;
  std::vector<Run> _stale;
  ZDLayoutFixed _height = 0;
  QRectF _bounds;
  int _revision = -1;
  int _owedFrom = 0;
  int _owedTo = 0;
  mutable uint64_t _paints = 0;
};

} // namespace zd
