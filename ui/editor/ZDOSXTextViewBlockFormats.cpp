// ZDOSXTextView: the per-block formats, hanging indent (the block margins that make a wrapped
// line continue under the first non-blank character of its source line) and the syntax colours
// of a long stretch of blocks. Owned by the text view; main thread only.
//
// A block's margins are its block format and its colours its layout's formats; setting either is
// a change of the document, which the layout takes by laying that block out again. Set over a
// whole document, that lays the whole document out at once. So:
//  1. the formats of one change are set in one edit of the document (nested in the change's own
//     edit when there is one);
//  2. only the blocks a change made, and those in or near the view, are formatted: a block far
//     from the view keeps the margins it had, and a long stretch of new colours is marked on its
//     blocks (their user state), until a scroll, a resize or an edit brings them near; the pass
//     that runs then formats them, before the view is painted;
//  3. formatting the blocks above the view changes their height: the view is scrolled by the
//     same amount, so what shows does not move.
#include "ui/editor/ZDOSXTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <optional>

namespace zd {

namespace {

// Blocks within this many view heights above and below the view are formatted with it, so that
// a scroll by a line or a page shows blocks already formatted.
constexpr int kZDBlockFormatsViewMargin = 1;

// A change of more blocks than this (a large paste, a whole new text's colours) formats only
// what is near the view at once; the rest waits to come near it.
constexpr int kZDBlockFormatsEagerLimit = 512;

// The lines of text a view height holds: every block is at least one line high.
int zdBlockFormatsLinesInView(QTextDocument* doc, int height) {
  double const line = QFontMetricsF(doc->defaultFont()).lineSpacing();
  return line > 0 ? static_cast<int>(std::ceil(height / line)) + 1 : 64;
}

} // namespace

void ZDOSXTextView::setHangingIndent(bool on, double extraIndent) {
  _hangingIndentOn = on;
  _hangingIndentExtra = extraIndent;
  _formatBlocksInView();
}

int ZDOSXTextView::_formatBlocks(QTextBlock block, QTextBlock const& last, int limit) {
  QTextDocument* doc = document();
  double const space = QFontMetricsF(doc->defaultFont()).horizontalAdvance(QLatin1Char(' '));
  std::optional<QTextCursor> edit;
  auto const begin = [&] {
    if (!edit) {
      edit.emplace(doc);
      edit->beginEditBlock();
    }
  };
  int formatted = 0;
  for (int seen = 0; block.isValid() && seen < limit; ++seen, block = block.next()) {
    double margin = 0;
    if (_hangingIndentOn) {
      margin = static_cast<double>(_storage->leadingSpacesAroundIndex(block.position())) * space + _hangingIndentExtra;
    }
    QTextBlockFormat format = block.blockFormat();
    if (format.leftMargin() != margin || format.textIndent() != -margin) {
      begin();
      format.setLeftMargin(margin);
      format.setTextIndent(-margin);
      edit->setPosition(block.position());
      edit->setBlockFormat(format);
      ++formatted;
    }
    if (block.userState() == kBlockAwaitingColours) {
      begin();
      _colourBlock(block);
      ++formatted;
    }
    if (block == last) {
      break;
    }
  }
  if (edit) {
    edit->endEditBlock();
  }
  return formatted;
}

void ZDOSXTextView::_applyHangingIndent(int64_t start, int64_t end) {
  QTextDocument* doc = document();
  QTextBlock const first = doc->findBlock(static_cast<int>(start));
  QTextBlock const last = doc->findBlock(static_cast<int>(std::min<int64_t>(end, _storage->length())));
  if (last.blockNumber() - first.blockNumber() >= kZDBlockFormatsEagerLimit) {
    _blocksAwaitView = true;
  }
  (void)_formatBlocks(first, last, kZDBlockFormatsEagerLimit);
}

void ZDOSXTextView::_applyHangingIndentToFirstScreen() {
  // Before the layout knows where anything is: a view height in lines of blocks from the start,
  // with the margin below, covers what shows first.
  QTextDocument* doc = document();
  int const lines = zdBlockFormatsLinesInView(doc, viewport()->height());
  (void)_formatBlocks(doc->begin(), doc->lastBlock(), lines * (1 + kZDBlockFormatsViewMargin));
}

bool ZDOSXTextView::_deferLongBlockRun(QTextBlock const& first, QTextBlock const& last) {
  if (last.blockNumber() - first.blockNumber() < kZDBlockFormatsEagerLimit) {
    return false;
  }
  for (QTextBlock block = first; block.isValid(); block = block.next()) {
    block.setUserState(kBlockAwaitingColours);
    if (block == last) {
      break;
    }
  }
  _blocksAwaitView = true;
  if (_editBlocksOpen == 0) {
    _formatBlocksInView();
  }
  return true;
}

void ZDOSXTextView::_formatBlocksInView() {
  // Within an edit the layout is not yet current; the edit's end runs the pass.
  if (_replaceDepth > 0 || _editBlocksOpen > 0 || _formattingInView) {
    return;
  }
  _formattingInView = true;
  _blocksAwaitView = false;
  QTextDocument* doc = document();
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  int const height = viewport()->height();
  int const inView = zdBlockFormatsLinesInView(doc, height);
  int const around = inView * kZDBlockFormatsViewMargin;
  QTextBlock const top = cursorForPosition(QPoint(0, 0)).block();
  QTextBlock first = top;
  QTextBlock last = cursorForPosition(QPoint(viewport()->width(), height)).block();
  for (int i = 0; i < around && first.previous().isValid(); ++i) {
    first = first.previous();
  }
  for (int i = 0; i < around && last.next().isValid(); ++i) {
    last = last.next();
  }
  // No more blocks than lines fit in the view and its margins.
  int const count = std::min(last.blockNumber() - first.blockNumber() + 1, inView + 2 * around);
  double const topBefore = top.isValid() ? layout->blockBoundingRect(top).top() : 0;
  if (_formatBlocks(first, last, count) > 0 && top.isValid() && first != top) {
    // Blocks above the view may have grown or shrunk: what showed stays where it was.
    double const moved = layout->blockBoundingRect(top).top() - topBefore;
    if (moved != 0) {
      QScrollBar* bar = verticalScrollBar();
      bar->setValue(bar->value() + static_cast<int>(std::lround(moved)));
    }
  }
  _formattingInView = false;
}

} // namespace zd
