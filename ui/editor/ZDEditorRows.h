// The rows of a text laid out as the editor's document layout lays out a block: Qt's own line
// breaking with the block's margins, first-row indent and line heights, lengths kept in Qt's 64ths
// of a pixel, and a row that starts a word wider than the row broken anywhere at once. Shared by
// the layout of an ordinary block (one Qt layout for the whole block) and of the runs of a long
// line (one Qt layout for each run of rows), so that both place every row to the bit where Qt's
// document layout places it.
//
// Main thread only.
#pragma once

#include <QList>
#include <QPointF>
#include <QStringView>
#include <QRectF>
#include <QTextBlockFormat>
#include <QTextLayout>
#include <QTextOption>

class QPainter;
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace zd {

using ZDLayoutFixed = int64_t;

// Qt's layout rounds every length towards zero to a 64th of a pixel (held in an int; a length
// beyond it, such as a point far below everything, is taken as the largest).
inline ZDLayoutFixed zdLayoutFixed(double value) {
  double const fixed = std::clamp(value * 64.0, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX));
  return static_cast<ZDLayoutFixed>(static_cast<int>(fixed));
}
inline double zdLayoutReal(ZDLayoutFixed value) { return static_cast<double>(value) / 64.0; }
inline ZDLayoutFixed zdLayoutRound(ZDLayoutFixed value) { return (value + 32) & ~ZDLayoutFixed{63}; }

// How the rows of one block are laid out.
struct ZDRowSettings {
  QTextOption option;
  QTextBlockFormat format;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  ZDLayoutFixed left = 0;        // the rows' left edge, in the frame
  ZDLayoutFixed right = 0;       // and their right edge
  ZDLayoutFixed frameLeft = 0;   // the x of the layouts
  ZDLayoutFixed rightMargin = 0; // the block's, counted into the contents' width
  double scaling = 1;
  // Where the block's text may break (in the block's offsets; null: Qt alone decides), the
  // offset in the block of the laid-out layout's first character, and the block's length.
  std::vector<int> const* breaks = nullptr;
  int breakBase = 0;
  int blockLength = 0;
};

struct ZDRowsLaidOut {
  ZDLayoutFixed advance = 0; // the rows' heights added up (where a next row would stand)
  ZDLayoutFixed bottom = 0;  // the last row's bottom (below the advance for some line heights)
  int end = 0;               // the offset after the last row laid out (its trailing spaces included)
  int pastEnd = 0;           // the offset after the row laid out past stopAt, or end
  [[nodiscard]] ZDLayoutFixed height() const { return std::max(advance, bottom); }
};

// Lays out the layout's rows from its first character, the first row indented as a block's first
// row when firstRowOfBlock, and stops after the row that reaches stopAt (INT_MAX: every row), or
// one row past it when rowPast (a row counted in nothing: the rows before it are then none of
// the layout's last, which Qt paints and hit-tests otherwise). Rows are placed from y = 0 in the
// layout; the contents' width grows to the widest row.
ZDRowsLaidOut zdLayOutRows(QTextLayout& layout, ZDRowSettings const& settings, bool firstRowOfBlock, int stopAt,
                           bool rowPast, ZDLayoutFixed& contentsWidth);

// The length of the longest common start of two texts, and of the longest common end (no longer
// than what the start leaves of the shorter). Compared a block at a time: a line of a megabyte
// is compared on each key.
int zdCommonPrefix(QStringView a, QStringView b);
int zdCommonSuffix(QStringView a, QStringView b, int prefix);

// Where a line may break in the text, in order (every place after which Qt's line breaking may
// end a line).
std::vector<int> zdLayoutBreakOpportunities(QString const& text);
// The same for a text after an edit, from those of the text before it and the lengths of the two
// texts' common start and end (zdCommonPrefix, zdCommonSuffix): looked for again only around the
// part that differs.
std::vector<int> zdLayoutBreaksAfterEdit(QString const& before, std::vector<int> const& breaksBefore, QString const& text,
                                         int commonPrefix, int commonSuffix);

// The offset in a layout of a point in its coordinates (exact when on a row's text).
int zdOffsetInLayout(QTextLayout const* layout, QPointF const& at, Qt::HitTestAccuracy accuracy, bool* exact);

// Paints the layout's rows in the clip strip by strip, stripRows rows each, each strip with the
// selections of its rows and of the rows beside it (whose glyphs and marks may reach into it),
// clipped to the strip: every pixel as the whole layout paints it. Qt paints each selection of a
// layout over every row in the clip and adds its region to those of the selections before it:
// with the hundreds of spelling marks a long line shows, a paint took about a tenth of a second.
void zdDrawRowsInStrips(QPainter* painter, QTextLayout* layout, QList<QTextLayout::FormatRange> const& selections,
                        QRectF const& clip, int stripRows);

} // namespace zd
