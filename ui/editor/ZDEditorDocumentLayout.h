// ZDEditorDocumentLayout: the layout of the editor's text document. It places the blocks (source
// lines) one under the other in the root frame, wrapping each to the view's width, exactly as
// Qt's own document layout places them for the editor's plain document (no tables, frames, lists
// or floats; block margins, indents and the first line's text indent honoured). What it does
// differently is the bookkeeping: each block's height is kept in a table by block number, so an
// edit lays out only the blocks it changed and moves the tops of the blocks after them in that
// table, where Qt's layout walks and repositions every later block on each key (on a text of
// tens of thousands of lines, most of the cost of a keystroke).
//
// A new text (or a new width or font) is laid out from its start as it is needed: what a caller
// asks about (a block's rectangle, a point, the part to paint) is laid out at once, the rest in
// short steps while the event loop idles. Until then the document's height counts each block not
// yet laid out as high as it was before (at the former width or font), or as one line when it
// never was: a new width then keeps the document about as high as it was, so the vertical
// scroll bar the old height called for stays (had it gone with the estimate, the wider view
// would have been laid out again and brought it back, two layouts of a long line for each key).
// What is laid out without being shown or asked about is only measured: an ordinary line's rows
// are laid out in a layout of their own, its height kept and the rows dropped. A line gets rows
// of its own (its block's layout) once it is painted, hit or asked where it is, as Qt's text
// control asks for the caret's line; the layouts kept for every line took some 750 bytes a line.
//
// A line of many thousand characters is laid out in runs of rows of its own (ZDEditorLongLine):
// an edit lays out the runs around it, where Qt's layout of the block shaped and broke the whole
// line again (a quarter of a second a key in a line of a megabyte). Its block's own layout then
// has no rows: what Qt's text control asks of those (the caret's rectangle, moves by rows) the
// text view asks of this layout instead (caretRect, rowAround, laysOutInRuns).
//
// Qt's text layout frees a block's glyphs after each layout and each paint unless it is told to
// keep them, and every later question about the block (where the caret stands, a paint, a click)
// then itemizes and measures the whole block again: for a line of a megabyte, tens of ms for each.
// One long block at a time keeps its glyphs, the one laid out last (in practice the line being
// typed into): its glyphs take tens of bytes a character, too much to keep for every long line.
//
// Main thread only.
#pragma once

#include <QAbstractTextDocumentLayout>
#include <QString>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "ui/editor/ZDEditorLongLine.h"

class QTextBlock;
class QTextBlockFormat;
class QTextDocument;

namespace zd {

class ZDEditorDocumentLayout : public QAbstractTextDocumentLayout {
public:
  explicit ZDEditorDocumentLayout(QTextDocument* document);

  void draw(QPainter* painter, PaintContext const& context) override;
  [[nodiscard]] int hitTest(QPointF const& point, Qt::HitTestAccuracy accuracy) const override;
  [[nodiscard]] int pageCount() const override { return 1; }
  [[nodiscard]] QSizeF documentSize() const override;
  [[nodiscard]] QRectF frameBoundingRect(QTextFrame* frame) const override;
  [[nodiscard]] QRectF blockBoundingRect(QTextBlock const& block) const override;

  // Whether every block has its layout (no step left for the idle loop).
  [[nodiscard]] bool layoutFinished() const;
  // Lays out every block not yet laid out.
  void finishLayout() const;
  // Lines the document is still to be given (a long text shown from its start while the rest
  // is put into the document in steps): counted into the document's height, one line each,
  // until they come.
  void setLinesToCome(int64_t lines);
  // The height of the blocks the document holds now (those not laid out yet as estimated).
  [[nodiscard]] double heightOfBlocks() const;
  // The characters laid out since the layout was made, in all: a measure of its work.
  [[nodiscard]] int64_t charactersLaidOut() const { return _charactersLaidOut; }

  // Whether the block is a long line laid out in runs (its own layout then has no rows), as far
  // as the layout went (it lays nothing out to answer).
  [[nodiscard]] bool laysOutInRuns(QTextBlock const& block) const;
  // The caret's rectangle at a position of a block laid out in runs, in the document, as Qt's
  // text control computes it for other blocks; a null rectangle for other blocks.
  [[nodiscard]] QRectF caretRect(int position) const;
  // The row around a position of a block laid out in runs: its first position and its length
  // (trailing spaces included); (-1, 0) for other blocks.
  [[nodiscard]] std::pair<int, int> rowAround(int position) const;
  // A block's rows as laid out: each one's text (in its layout's offsets) and place in the block.
  [[nodiscard]] std::vector<ZDEditorLongLine::Row> rowsOf(QTextBlock const& block) const;
  // The colours of a long line's characters in [from, to) (its layout's offsets), when the
  // document's owner gives them rather than setting them on the block's layout; then it says
  // which positions changed colour (within an edit of a long line too: its runs take the new
  // colours once they are laid out after the edit).
  using FormatsProvider = std::function<QList<QTextLayout::FormatRange>(QTextBlock const& block, int from, int to)>;
  void setFormatsProvider(FormatsProvider provider) { _formatsProvider = std::move(provider); }
  void coloursChanged(int from, int to);

protected:
  void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
  // Lengths are kept as Qt's layout keeps them, in 64ths of a pixel, so that the positions are
  // the same to the bit.
  using Fixed = int64_t;

  struct Frame {
    Fixed left = 0;    // the x of every block's layout
    Fixed right = 0;   // the right edge of the text column
    Fixed top = 0;     // the y of the first block
    Fixed bottom = 0;  // below the last block
    Fixed width = 0;   // the frame's width
    Fixed leftMargin = 0;
    Fixed rightMargin = 0;
    double dpiScale = 1;
    double lineSpacing = 0; // of the default font, for the blocks not yet laid out
  };

  [[nodiscard]] bool _canLayout() const;
  // Forgets every block's layout; they are laid out again from the start, their former heights
  // kept as estimates when the document has as many blocks as the table.
  void _restart();
  // Counts the estimates of the blocks not laid out (after the table or the count changed).
  void _recountRest() const;
  [[nodiscard]] QTextOption _textOption(QTextBlockFormat const& format, Qt::LayoutDirection direction) const;
  // The painted selections of the context that fall in the block, in its own offsets.
  [[nodiscard]] QList<QTextLayout::FormatRange> _selectionsIn(QTextBlock const& block, PaintContext const& context) const;
  // Whether a block of the text (with its pre-edit text) and settings is laid out in runs.
  [[nodiscard]] bool _laysOutInRuns(QString const& text, QTextOption const& option, ZDRowSettings const& settings) const;
  [[nodiscard]] ZDEditorLongLine::FormatsFor _formatsOfRuns(QTextBlock const& block) const;
  // The long line of the block, when it is laid out in runs.
  [[nodiscard]] ZDEditorLongLine const* _longLine(QTextBlock const& block) const;
  // Lays out again some of what an edit left pending in the block's long line (the step), and
  // moves the blocks after it when its height changed.
  using SettleStep = std::function<void(ZDEditorLongLine& line, ZDEditorLongLine::FormatsFor const& formats)>;
  void _settle(QTextBlock const& block, SettleStep const& step) const;
  // Lays out again what edits left pending in long lines, within the time (every part, for -1).
  void _settleLongLines(int64_t milliseconds) const;
  // The block's rows' rectangle in the document (its layout placed).
  [[nodiscard]] QRectF _textRect(QTextBlock const& block) const;
  // The offset in the block of a point in the document.
  [[nodiscard]] int _offsetInBlock(QTextBlock const& block, QPointF const& at, Qt::HitTestAccuracy accuracy, bool* exact) const;
  void _readFrame() const;
  // Lays out the block at its table's top; returns its height (the next block's top less its own).
  // A short block that need not be own (its rows shown, hit or asked about) is measured only.
  Fixed _layoutBlock(QTextBlock const& block, Fixed top, QTextBlock const& previous, bool own = true) const;
  // Gives a block that was measured only its own layout (its rows, at its place).
  void _ensureOwnLayout(QTextBlock const& block) const;
  // A plain line (printable ASCII characters of the document's font, of a width well within its
  // first row) is one row as high as every such row: measured without a layout. Whether the
  // format and wrapping allow it, the line's width (-1 when it is not plain), and its height
  // (-1 when it is not known to be one row, or no such row has been laid out yet).
  [[nodiscard]] bool _plainRowsApply(QTextBlockFormat const& format, QTextOption const& option) const;
  [[nodiscard]] double _plainWidth(QString const& text) const;
  [[nodiscard]] Fixed _plainRowHeight(QString const& text, ZDRowSettings const& settings, QTextBlockFormat const& format) const;
  // Lays out the blocks up to and including the numbered one (each needs the one above it).
  void _ensureLaidOutTo(int blockNumber) const;
  // Lays out blocks until the y is below the last one laid out.
  void _ensureLaidOutToY(Fixed y) const;
  [[nodiscard]] Fixed _topOf(int blockNumber) const;
  // Brings the tops up to date as far as the numbered block.
  void _refreshTops(int upTo) const;
  [[nodiscard]] Fixed _estimatedRestHeight() const;
  // The number of the block shown at the y (the last block laid out when the y is below it).
  [[nodiscard]] int _blockAtY(Fixed y) const;
  void _placeLayout(QTextBlock const& block) const;
  // Whether the block's layout keeps its glyphs (it is long); the block kept before lets its go.
  void _keepGlyphsOf(QTextBlock const& block, bool keep) const;
  // The kept block lets its glyphs go.
  void _releaseKeptGlyphs() const;
  void _layoutStep();
  void _reportSize() const;

  mutable Frame _frame;
  // Per block, by number: its height (for a block not laid out, an estimate, 0 when there is
  // none). The top of every kTopsStride-th block, from which the top of any block is its entry
  // and at most kTopsStride - 1 heights (a table of every block's top was 8 MB for a source of
  // a million lines): _tops[j] (the top of block j * kTopsStride, or the bottom of the last
  // block when that is the count), and the tops of the blocks i <= _topsValidTo, are valid.
  static constexpr size_t kTopsStride = 64;
  mutable std::vector<Fixed> _heights;
  mutable std::vector<Fixed> _tops;
  mutable int _topsValidTo = 0;
  // The blocks before this number are laid out.
  mutable int _laidOut = 0;
  // Of the blocks not laid out: the estimated heights added up, and how many have none.
  mutable Fixed _restEstimated = 0;
  mutable int _restUnknown = 0;
  mutable int64_t _charactersLaidOut = 0;
  int64_t _linesToCome = 0;
  // The text of the long block laid out whole last (one not laid out in runs, which keep their
  // own) and the places where its lines may break: after an edit of that line they are looked
  // for again only around the edit.
  mutable QString _breaksText;
  mutable std::vector<int> _breaks;
  // The number of the long block whose layout keeps its glyphs; -1 for none.
  mutable int _keptBlock = -1;
  mutable Fixed _contentsWidth = 0;
  mutable QSizeF _reportedSize;
  // The advances of the printable ASCII characters in the document's font, and the height of a
  // row of them (laid out once; -1 until then), for the plain lines.
  struct PlainRows {
    bool ready = false;
    bool usable = false;
    double advances[0x7F - 0x20] = {};
    double widest = 0;
    Fixed rowHeight = -1;
  };
  mutable PlainRows _plainRows;
  // The long lines laid out in runs, by block number.
  mutable std::map<int, ZDEditorLongLine> _longLines;
  FormatsProvider _formatsProvider;
  QTimer _stepTimer;
};

} // namespace zd
