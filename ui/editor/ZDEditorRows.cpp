// The rows of a block's text, laid out as Qt's document layout lays them out.
#include "ui/editor/ZDEditorRows.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLine>
#include <cmath>
#include <cstring>

namespace zd {

ZDRowsLaidOut zdLayOutRows(QTextLayout& layout, ZDRowSettings const& settings, bool firstRowOfBlock, int stopAt,
                           bool rowPast, ZDLayoutFixed& contentsWidth) {
  QTextOption option = settings.option;
  QTextBlockFormat const& format = settings.format;
  layout.setTextOption(option);
  bool const wordOrAnywhere = option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere;
  ZDLayoutFixed const l = settings.left;
  ZDLayoutFixed const r = settings.right;
  double const scaling = settings.scaling;
  ZDRowsLaidOut laid;
  ZDLayoutFixed y = 0;
  ZDLayoutFixed bottom = 0;
  layout.beginLayout();
  bool firstLine = firstRowOfBlock;
  bool past = false;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
      break;
    }
    line.setLeadingIncluded(true);
    ZDLayoutFixed left = l;
    ZDLayoutFixed right = r;
    ZDLayoutFixed textIndent = 0;
    if (firstLine) {
      textIndent = zdLayoutFixed(format.textIndent());
      firstLine = false;
    }
    if (settings.direction == Qt::LeftToRight) {
      left += textIndent;
    } else {
      right -= textIndent;
    }
    // Qt measures a word to its end before it breaks the word anywhere, and again for every row
    // the word fills: a word of a megabyte (data pasted on one line) took minutes. In a long block
    // a row that starts a word longer than the row can hold, at least one pixel a character, is
    // broken anywhere at once, which is what Qt comes to for it.
    bool brokenAnywhere = false;
    if (settings.breaks != nullptr && !settings.breaks->empty()) {
      std::vector<int> const& breaks = *settings.breaks;
      int const start = line.textStart() + settings.breakBase;
      auto const next = std::upper_bound(breaks.begin(), breaks.end(), start);
      double const reach = static_cast<double>((next == breaks.end() ? settings.blockLength : *next) - start);
      if (reach > std::max(256.0, zdLayoutReal(right - left))) {
        QTextOption anywhere = option;
        anywhere.setWrapMode(QTextOption::WrapAnywhere);
        layout.setTextOption(anywhere);
        line.setLineWidth(zdLayoutReal(right - left));
        layout.setTextOption(option);
        brokenAnywhere = true;
      }
    }
    if (!brokenAnywhere) {
      line.setLineWidth(zdLayoutReal(right - left));
    }
    if (!brokenAnywhere && zdLayoutFixed(line.naturalTextWidth()) > right - left) {
      line.setLineWidth(zdLayoutReal(right - left));
      if (zdLayoutFixed(line.naturalTextWidth()) > right - left) {
        // A word wider than the line: broken anywhere, as Qt's layout does it.
        if (wordOrAnywhere) {
          option.setWrapMode(QTextOption::WrapAnywhere);
          layout.setTextOption(option);
        }
        line.setLineWidth(std::max<double>(line.naturalTextWidth(), zdLayoutReal(right - left)));
        if (wordOrAnywhere) {
          option.setWrapMode(QTextOption::WordWrap);
          layout.setTextOption(option);
        }
      }
    }
    double const height = line.height();
    double const rawHeight = std::ceil(line.ascent() + line.descent() + line.leading());
    ZDLayoutFixed const lineHeight = zdLayoutFixed(format.lineHeight(rawHeight, scaling));
    ZDLayoutFixed const lineBottom = zdLayoutFixed(format.lineHeight(height, scaling));
    ZDLayoutFixed adjustment = 0;
    int const type = format.lineHeightType();
    if (type == QTextBlockFormat::FixedHeight) {
      adjustment = zdLayoutFixed(line.ascent() + std::max(line.leading(), 0.0)) - (lineHeight * 4) / 5;
    } else if (type == QTextBlockFormat::MinimumHeight) {
      adjustment = zdLayoutFixed(height) - lineHeight;
    }
    line.setPosition(QPointF(zdLayoutReal(left - settings.frameLeft), zdLayoutReal(y - adjustment)));
    laid.pastEnd = line.textStart() + line.textLength();
    if (past) {
      break;
    }
    bottom = y + lineBottom;
    y += lineHeight;
    contentsWidth = std::max(contentsWidth, zdLayoutFixed(line.x() + line.naturalTextWidth()) + settings.rightMargin);
    laid.end = laid.pastEnd;
    if (laid.end >= stopAt) {
      if (!rowPast) {
        break;
      }
      past = true;
    }
  }
  layout.endLayout();
  laid.advance = y;
  laid.bottom = bottom;
  return laid;
}

int zdCommonPrefix(QStringView a, QStringView b) {
  qsizetype const shorter = std::min(a.size(), b.size());
  constexpr qsizetype kBlock = 1024;
  qsizetype p = 0;
  while (p + kBlock <= shorter && std::memcmp(a.data() + p, b.data() + p, kBlock * sizeof(QChar)) == 0) {
    p += kBlock;
  }
  while (p < shorter && a[p] == b[p]) {
    ++p;
  }
  return static_cast<int>(p);
}

int zdCommonSuffix(QStringView a, QStringView b, int prefix) {
  qsizetype const most = std::min(a.size(), b.size()) - prefix;
  constexpr qsizetype kBlock = 1024;
  qsizetype s = 0;
  while (s + kBlock <= most &&
         std::memcmp(a.data() + a.size() - s - kBlock, b.data() + b.size() - s - kBlock, kBlock * sizeof(QChar)) == 0) {
    s += kBlock;
  }
  while (s < most && a[a.size() - 1 - s] == b[b.size() - 1 - s]) {
    ++s;
  }
  return static_cast<int>(s);
}

int zdOffsetInLayout(QTextLayout const* layout, QPointF const& at, Qt::HitTestAccuracy accuracy, bool* exact) {
  int offset = 0;
  for (int i = 0; i < layout->lineCount(); ++i) {
    QTextLine const line = layout->lineAt(i);
    QRectF const lineRect = line.naturalTextRect();
    if (lineRect.top() > at.y()) {
      offset = std::min(offset, line.textStart());
    } else if (lineRect.bottom() <= at.y()) {
      offset = std::max(offset, line.textStart() + line.textLength());
    } else {
      *exact = lineRect.left() <= at.x() && lineRect.right() >= at.x();
      return accuracy == Qt::ExactHit ? line.xToCursor(at.x(), QTextLine::CursorOnCharacter) : line.xToCursor(at.x());
    }
  }
  return offset;
}

void zdDrawRowsInStrips(QPainter* painter, QTextLayout* layout, QList<QTextLayout::FormatRange> const& selections,
                        QRectF const& clip, int stripRows) {
  // The strips meet on whole pixels, where a pixel cannot be painted by two of them.
  QTransform const device = painter->deviceTransform();
  if (device.type() > QTransform::TxTranslate || device.dx() != std::round(device.dx()) ||
      device.dy() != std::round(device.dy())) {
    layout->draw(painter, QPointF(), selections, clip);
    return;
  }
  QPointF const at = layout->position();
  int const lines = layout->lineCount();
  auto const top = [&](int i) { return at.y() + layout->lineAt(i).y(); };
  auto const bottom = [&](int i) {
    QTextLine const line = layout->lineAt(i);
    return at.y() + line.y() + line.height();
  };
  // The rows in the clip, [first, last].
  int lo = 0;
  int hi = lines;
  while (lo < hi) {
    int const mid = lo + (hi - lo) / 2;
    if (bottom(mid) < clip.top()) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  int const first = lo;
  hi = lines;
  while (lo < hi) {
    int const mid = lo + (hi - lo) / 2;
    if (top(mid) <= clip.bottom()) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  int const last = lo - 1;
  if (first > last) {
    layout->draw(painter, QPointF(), selections, clip);
    return;
  }
  // Qt clips the block's text to its rows and the clip when it has selections to leave out.
  QRectF bounds = layout->boundingRect().translated(at);
  bounds.setLeft(clip.left());
  bounds.setRight(clip.right());
  bounds &= clip;
  double stripTop = std::floor(bounds.top());
  for (int a = first; a <= last; a += stripRows) {
    int const b = std::min(a + stripRows, last + 1);
    double const stripBottom = b > last ? std::ceil(bounds.bottom()) : std::floor(top(b));
    if (stripBottom <= stripTop) {
      continue;
    }
    int const from = std::max(a - 1, 0);
    int const to = std::min(b, lines - 1);
    int const textFrom = layout->lineAt(from).textStart();
    int const textTo = layout->lineAt(to).textStart() + layout->lineAt(to).textLength() + 1;
    QList<QTextLayout::FormatRange> near;
    for (QTextLayout::FormatRange const& range : selections) {
      if (range.start <= textTo && range.start + range.length >= textFrom) {
        near.append(range);
      }
    }
    QRectF const rows(clip.left(), top(from), clip.width(), bottom(to) - top(from));
    painter->save();
    painter->setClipRect(QRectF(bounds.left(), stripTop, bounds.width(), stripBottom - stripTop), Qt::IntersectClip);
    layout->draw(painter, QPointF(), near, rows);
    painter->restore();
    stripTop = stripBottom;
  }
}

// Where a line may break in the text, in order (every place after which Qt's line breaking may
// end a line). Made once per layout of a long block.
std::vector<int> zdLayoutBreakOpportunities(QString const& text) {
  std::vector<int> breaks;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
  for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary()) {
    breaks.push_back(static_cast<int>(at));
  }
  return breaks;
}

// The break opportunities of a text after an edit, from those of the text before it: looked for
// again only in a window around the part that differs, from a margin before it to one after it.
// Two stretches of the window, a margin away from the edit and from the window's ends, must give
// the breaks the old text gave there (what decides a break looks only a few characters around
// it); when they do not, or when the part that differs is long, all are looked for again.
std::vector<int> zdLayoutBreaksAfterEdit(QString const& before, std::vector<int> const& breaksBefore, QString const& text,
                                         int commonPrefix, int commonSuffix) {
  constexpr qsizetype kMargin = 64;
  constexpr qsizetype kLongestEdit = 1 << 16;
  qsizetype const oldSize = before.size();
  qsizetype const newSize = text.size();
  qsizetype const prefix = commonPrefix;
  qsizetype const suffix = commonSuffix;
  qsizetype const newEnd = newSize - suffix;
  if (newEnd - prefix > kLongestEdit || oldSize - suffix - prefix > kLongestEdit) {
    return zdLayoutBreakOpportunities(text);
  }
  qsizetype const shift = newSize - oldSize;
  qsizetype const windowStart = std::max<qsizetype>(0, prefix - 3 * kMargin);
  qsizetype const windowEnd = std::min(newSize, newEnd + 3 * kMargin);
  std::vector<int> window = zdLayoutBreakOpportunities(text.mid(windowStart, windowEnd - windowStart));
  for (int& at : window) {
    at += static_cast<int>(windowStart);
  }
  // [left, right): the window's breaks; before it and after it, the old ones (moved by the edit).
  qsizetype const left = windowStart == 0 ? 0 : windowStart + 2 * kMargin;
  qsizetype const right = windowEnd == newSize ? newSize + 1 : windowEnd - 2 * kMargin;
  auto const inRange = [](std::vector<int> const& breaks, qsizetype from, qsizetype to, qsizetype by) {
    std::vector<int> found;
    for (int const at : breaks) {
      if (at + by >= from && at + by < to) {
        found.push_back(static_cast<int>(at + by));
      }
    }
    return found;
  };
  bool const agrees =
      (windowStart == 0 ||
       inRange(window, windowStart + kMargin, left, 0) == inRange(breaksBefore, windowStart + kMargin, left, 0)) &&
      (windowEnd == newSize ||
       inRange(window, right, windowEnd - kMargin, 0) == inRange(breaksBefore, right, windowEnd - kMargin, shift));
  if (!agrees) {
    return zdLayoutBreakOpportunities(text);
  }
  std::vector<int> breaks;
  breaks.reserve(breaksBefore.size() + window.size());
  for (int const at : breaksBefore) {
    if (at >= left) {
      break;
    }
    breaks.push_back(at);
  }
  for (int const at : window) {
    if (at >= left && at < right) {
      breaks.push_back(at);
    }
  }
  for (int const at : breaksBefore) {
    if (at + shift >= right) {
      breaks.push_back(static_cast<int>(at + shift));
    }
  }
  return breaks;
}

} // namespace zd
