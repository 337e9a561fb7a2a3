// ZDOSXTextView: long lines, which the document layout lays out in runs of rows of their own. Qt's
// text control knows the rows of a block only from the block's layout, which such a line leaves
// empty: the view answers for it where the caret is (the control's scroll and paint requests,
// through a relay, and the input method's question), moves by rows over it (Up, Down, the pages,
// Home and End), and gives the runs their colours from the syntax classes, a run at a time,
// rather than setting a megabyte's colours on the block on every key.
#include <QMetaObject>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <utility>

#include "ui/editor/ZDEditorDocumentLayout.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/editor/ZDTextControlRelay.h"

namespace zd {

namespace {

ZDEditorDocumentLayout* zdLongLinesLayout(QTextDocument* document) {
  return static_cast<ZDEditorDocumentLayout*>(document->documentLayout());
}

} // namespace

void ZDOSXTextView::_installLongLineSupport() {
  ZDEditorDocumentLayout* layout = zdLongLinesLayout(document());
  layout->setFormatsProvider([this](QTextBlock const& block, int from, int to) { return _coloursInLayout(block, from, to); });
  auto const visibility = [this](QRectF const& rect) {
    // The caret in a long line: shown with the control's margin around it, not the line's top.
    QRectF const caret = zdLongLinesLayout(document())->caretRect(textCursor().position());
    return caret.isNull() ? rect : caret.adjusted(-5, -5, 5, 5);
  };
  auto const update = [this](QRectF const& rect) {
    if (!rect.isValid()) {
      return rect; // the whole view
    }
    ZDEditorDocumentLayout* layout = zdLongLinesLayout(document());
    QTextCursor const cursor = textCursor();
    QRectF painted = rect;
    if (cursor.hasSelection() && (layout->laysOutInRuns(document()->findBlock(cursor.selectionStart())) ||
                                  layout->laysOutInRuns(document()->findBlock(cursor.selectionEnd())))) {
      // A selection in a long line: the part of it in view.
      painted = QRectF(horizontalScrollBar()->value(), verticalScrollBar()->value(), viewport()->width(), viewport()->height());
    }
    // The caret where it is now and where it was last painted (the control names the line's top
    // for both), with the control's margin for a caret beside a direction mark.
    QRectF const caret = layout->caretRect(cursor.position());
    if (!_longLineCaret.isNull()) {
      painted |= _longLineCaret;
    }
    _longLineCaret = caret.isNull() ? QRectF() : caret.adjusted(-4, 0, 4, 0);
    return painted | _longLineCaret;
  };
  _controlRelay = new ZDTextControlRelay(this, visibility, update);
}

QList<QTextLayout::FormatRange> ZDOSXTextView::_coloursInLayout(QTextBlock const& block, int from, int to) const {
  QTextLayout const* layout = block.layout();
  int const at = layout->preeditAreaText().isEmpty() ? -1 : layout->preeditAreaPosition();
  int const length = static_cast<int>(layout->preeditAreaText().size());
  // The layout's offsets count the preview's units, which the block's do not.
  auto const inBlock = [&](int offset) { return at >= 0 && offset > at ? std::max(at, offset - length) : offset; };
  int const start = inBlock(from);
  int const end = inBlock(to);
  QList<QTextLayout::FormatRange> formats = _classRuns(block, start, end);
  // The spelling marks in reach, over the colours (Qt merges the formats of a character).
  int const first = block.position() + start;
  int const last = block.position() + end;
  auto mark = std::lower_bound(_spellingSelections.begin(), _spellingSelections.end(), first,
                               [](QTextEdit::ExtraSelection const& s, int position) { return s.cursor.selectionEnd() <= position; });
  for (; mark != _spellingSelections.end() && mark->cursor.selectionStart() < last; ++mark) {
    QTextLayout::FormatRange range;
    range.start = mark->cursor.selectionStart() - block.position();
    range.length = mark->cursor.selectionEnd() - mark->cursor.selectionStart();
    range.format = mark->format;
    formats.append(range);
  }
  return at >= 0 ? _formatsAroundPreview(formats, at, length) : formats;
}

QList<QTextEdit::ExtraSelection> ZDOSXTextView::_spellingSelectionsOutsideLongLines() {
  ZDEditorDocumentLayout* layout = zdLongLinesLayout(document());
  QList<QTextEdit::ExtraSelection> outside;
  int from = -1;
  int to = -1;
  QTextBlock block;
  bool inRuns = false;
  for (QTextEdit::ExtraSelection const& selection : _spellingSelections) {
    int const start = selection.cursor.selectionStart();
    if (!block.isValid() || start < block.position() || start >= block.position() + block.length()) {
      block = document()->findBlock(start);
      inRuns = layout->laysOutInRuns(block);
    }
    if (!inRuns) {
      outside.append(selection);
      continue;
    }
    from = from < 0 ? start : std::min(from, start);
    to = std::max(to, selection.cursor.selectionEnd());
  }
  // The long lines' runs take their marks as formats: coloured again where the marks were and
  // where they are.
  int const oldFrom = std::exchange(_longLineMarksFrom, from);
  int const oldTo = std::exchange(_longLineMarksTo, to);
  if (oldFrom >= 0) {
    from = from < 0 ? oldFrom : std::min(from, oldFrom);
    to = std::max(to, oldTo);
  }
  if (from >= 0) {
    layout->coloursChanged(from, to);
  }
  return outside;
}

void ZDOSXTextView::scrollCaretIntoView() {
  QRectF const caret = zdLongLinesLayout(document())->caretRect(textCursor().position());
  if (caret.isNull() || _controlRelay == nullptr || !_controlRelay->connected()) {
    ensureCursorVisible();
    return;
  }
  // As Qt's text control asks it of the text edit: the caret with five points either side.
  QMetaObject::invokeMethod(this, "_q_ensureVisible", Qt::DirectConnection, Q_ARG(QRectF, caret.adjusted(-5, -5, 5, 5)));
}

QRect ZDOSXTextView::caretRectOf(QTextCursor const& cursor) const {
  QRectF const caret = zdLongLinesLayout(document())->caretRect(cursor.position());
  if (caret.isNull()) {
    return cursorRect(cursor);
  }
  return caret.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value()).toRect();
}

QVariant ZDOSXTextView::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImCursorRectangle) {
    QRectF const caret = zdLongLinesLayout(document())->caretRect(textCursor().position());
    if (!caret.isNull()) {
      return caret.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value()).toRect();
    }
  }
  return QTextEdit::inputMethodQuery(query);
}

bool ZDOSXTextView::_moveInLongLine(QKeyEvent* event) {
  int const key = event->key();
  Qt::KeyboardModifiers const modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if ((modifiers & ~Qt::ShiftModifier) != 0) {
    return false;
  }
  bool const vertical = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
  if (!vertical && key != Qt::Key_Home && key != Qt::Key_End) {
    return false;
  }
  ZDEditorDocumentLayout* layout = zdLongLinesLayout(document());
  QTextCursor cursor = textCursor();
  int const position = cursor.position();
  QTextBlock const block = cursor.block();
  QRectF caret = layout->caretRect(position);
  int target = -1;
  if (!vertical) {
    if (caret.isNull()) {
      return false;
    }
    auto const [start, length] = layout->rowAround(position);
    target = start;
    if (key == Qt::Key_End) {
      // The row's end: before the space it breaks at, as Qt's End does on a row that is not the
      // line's last (and before its last character where it breaks within a word, whose end is
      // where the next row starts).
      target = start + length;
      if (target < block.position() + block.length() - 1 && target > start) {
        --target;
      }
    }
    _rowMoveX = -1;
  } else {
    bool const up = key == Qt::Key_Up || key == Qt::Key_PageUp;
    if (caret.isNull()) {
      // From an ordinary line's first or last row into a long line: otherwise Qt moves.
      QTextBlock const next = up ? block.previous() : block.next();
      QTextLayout const* own = block.layout();
      QTextLine const row = own->lineForTextPosition(position - block.position());
      bool const edge = row.isValid() && (up ? row.lineNumber() == 0 : row.lineNumber() == own->lineCount() - 1);
      if (!edge || !next.isValid() || !layout->laysOutInRuns(next) || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        return false;
      }
      caret = QRectF(cursorRect(cursor)).translated(horizontalScrollBar()->value(), verticalScrollBar()->value());
    }
    // The point a row (or a page) above or below the caret, at the column the moves keep.
    double const x = _rowMoveX >= 0 && _rowMoveEnd == position ? _rowMoveX : caret.left();
    double const page = viewport()->height();
    double y = up ? caret.top() - 1 : caret.bottom() + 1;
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
      y = caret.center().y() + (up ? -page : page);
      verticalScrollBar()->setValue(verticalScrollBar()->value() + static_cast<int>(up ? -page : page));
    }
    if (y < 0) {
      target = up ? 0 : position;
    } else {
      target = layout->hitTest(QPointF(x, y), Qt::FuzzyHit);
    }
    if (target < 0) {
      return false;
    }
    _rowMoveX = x;
  }
  cursor.setPosition(target, (modifiers & Qt::ShiftModifier) != 0 ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
  setTextCursor(cursor);
  _rowMoveEnd = cursor.position();
  return true;
}

} // namespace zd
