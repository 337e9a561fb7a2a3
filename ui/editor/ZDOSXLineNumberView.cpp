// ZDOSXLineNumberView: line numbers and issue markers beside the editor's text.
#include "ui/editor/ZDOSXLineNumberView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPointer>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>
#include <cmath>

#include "core/editor/EditorColourscheme.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/editor/ZDOSXIssueMiniView.h"
#include "ui/kit/popovers/ZDOSXPopover.h"
#include "ui/editor/ZDOSXTextView.h"

namespace zd {

// Draws the ruler and turns clicks on it into issue popovers or into clicks on the text. Issues
// are kept by one-based line in _issues; setIssues fills it and edits that change the line count
// shift its keys. Each paint walks the blocks in view, draws numbers and markers, and records the
// markers' centres in _errorsByYCoordinate, which mousePressEvent then searches, so a click is
// resolved against what was last painted. Line numbers are zero-based for the highlight and number
// colours but one-based for issues. The text view is held as a plain pointer and must outlive the
// ruler's use of it.
ZDOSXLineNumberView::ZDOSXLineNumberView(ZDOSXTextView* textView, QWidget* parent) : QWidget(parent), _textView(textView) {
  QPointer<ZDOSXLineNumberView> self(this);
  _diffToken = textView->textStorage().diffObservable().addObserverBlock([self](StorageDiff const& diff) {
    if (!self) {
      return;
    }
    int64_t const lines = self->_textView->textStorage().numberOfLines();
    if (lines != self->_lastLineCount) {
      // Marks below the edited line move with their lines until the next typeset replaces them.
      int64_t const editedLine = self->_textView->textStorage().lineForIndexInUtf16(diff.range.location) + 1;
      // Runs before _lastLineCount is updated, since the shift is the difference between the two
      // counts. Edits that keep the count never get here and cause no repaint from this observer.
      self->_shiftIssues(editedLine, lines - self->_lastLineCount);
      self->_lastLineCount = lines;
      // sizeHint depends on the number of digits, so the layout has to ask for it again when the
      // count changes.
      self->updateGeometry();
      self->update();
    }
  });
  QObject::connect(textView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
  // Rewrapping can move lines without changing their count, which the diff observer above would
  // not notice.
  QObject::connect(textView->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                   [this] { update(); });
}

// Defined here because the header only forward-declares ZDOSXPopover, and the unique_ptr needs the
// complete type to delete it.
ZDOSXLineNumberView::~ZDOSXLineNumberView() = default;

void ZDOSXLineNumberView::setIssues(std::vector<std::shared_ptr<ZendriTypesetIssue>> const& issues) {
  // Replaces all earlier marks. Null issues and those without a positive line are dropped; several
  // on one line keep their given order, which matters because the first one decides the marker's
  // colour.
  _issues.clear();
  for (auto const& issue : issues) {
    if (issue && issue->texLineNumber() > 0) {
      _issues[issue->texLineNumber()].push_back(issue);
    }
  }
  update();
}

void ZDOSXLineNumberView::_shiftIssues(int64_t afterLine, int64_t delta) {
  // Built as a new map, since moving keys in place could run into lines not yet visited. Lines are
  // visited in ascending order, so lists that end up on one line are joined in line order.
  std::map<int64_t, std::vector<std::shared_ptr<ZendriTypesetIssue>>> moved;
  for (auto& [line, issues] : _issues) {
    int64_t target = line;
    if (line > afterLine) {
      target = std::max(afterLine + 1, line + delta);
    }
    auto& list = moved[target];
    list.insert(list.end(), issues.begin(), issues.end());
  }
  _issues = std::move(moved);
}

std::vector<std::shared_ptr<ZendriTypesetIssue>> ZDOSXLineNumberView::issuesOnLine(int64_t line) const {
  auto found = _issues.find(line);
  return found == _issues.end() ? std::vector<std::shared_ptr<ZendriTypesetIssue>>() : found->second;
}

int64_t ZDOSXLineNumberView::markerOnLine(int64_t line) const {
  auto found = _issues.find(line);
  if (found == _issues.end()) {
    return -1;
  }
  // Lower numbers are more severe, and 3 is the ceiling: severities 2 and 1 give 1, and a line
  // whose issues are all above 3 reports 3.
  int64_t best = 3;
  for (auto const& issue : found->second) {
    best = std::min(best, issue->severity());
  }
  return best;
}

void ZDOSXLineNumberView::setColours(QColor const& background, QColor const& foreground, QColor const& current) {
  _background = background;
  _foreground = foreground;
  _current = current;
  update();
}

void ZDOSXLineNumberView::setColourScheme(std::shared_ptr<EditorColourscheme> scheme) {
  _scheme = std::move(scheme);
  update();
}

void ZDOSXLineNumberView::setHighlightedLine(int64_t line) {
  if (line == _highlightedLine) {
    return;
  }
  _highlightedLine = line;
  update();
}

QColor ZDOSXLineNumberView::numberColourForLine(int64_t line) const {
  if (!_scheme) {
    return line == _highlightedLine ? _current : _foreground;
  }
  auto const colour = _scheme->lineNumberForegroundColour(_highlightedLine - line);
  return QColor::fromRgbF(static_cast<float>(colour->red()), static_cast<float>(colour->green()),
                          static_cast<float>(colour->blue()), static_cast<float>(colour->alpha()));
}

QColor ZDOSXLineNumberView::markerColourOnLine(int64_t line) const {
  auto found = _issues.find(line);
  if (found == _issues.end() || found->second.empty()) {
    // The invalid colour is how paintEvent learns that the line has no marker.
    return QColor();
  }
  auto const& appearance = ui::AppAppearance::defaultAppearance();
  // The first issue decides even if a later one is more severe, so this can differ from what
  // markerOnLine ranks highest: a warning followed by an error is amber.
  switch (found->second.front()->type()) {
  case hxt::kError:
  case hxt::kMissingBundle:
    return appearance.errorRedColour()->platformColour();
  case hxt::kWarning:
  case hxt::kFolderNotAccessible:
    return appearance.warningAmberColour()->platformColour();
  default:
    return appearance.greenColour()->platformColour();
  }
}

int ZDOSXLineNumberView::requiredWidth() const { return requiredWidthForLineCount(_textView->textStorage().numberOfLines()); }

int ZDOSXLineNumberView::requiredWidthForLineCount(int64_t lines) const {
  int digits = 1;
  // Each division by ten adds a digit: 1234 goes to 123, 12 and 1, giving 4.
  for (int64_t n = lines; n >= 10; n /= 10) {
    ++digits;
  }
  digits = std::max(digits, 2);
  // Of the 18 extra pixels, 10 are the right margin paintEvent leaves beside the numbers. Three
  // digits of 8 pixels need 3 * 8 + 18 = 42.
  return _textView->fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits + 18;
}

int64_t ZDOSXLineNumberView::lineAtPoint(QPoint const& point) const {
  QTextCursor const cursor = _textView->cursorForPosition(QPoint(0, point.y()));
  QRect const rect = _textView->caretRectOf(cursor);
  // cursorForPosition returns the nearest position, so a point below the text still yields the
  // last line; the caret's rectangle, with 2 pixels of tolerance, tells the two apart.
  if (point.y() > rect.bottom() + 2) {
    return 0;
  }
  return cursor.block().blockNumber() + 1;
}

void ZDOSXLineNumberView::paintEvent(QPaintEvent* event) {
  ++_numberRepaints;
  // Rebuilt on each paint. The loop below covers every line in view whatever part the event asks
  // for, so the map stays complete after a partial repaint and holds no markers scrolled away.
  _errorsByYCoordinate.clear();
  QPainter painter(this);
  painter.fillRect(event->rect(), _background);
  painter.setFont(_textView->font());
  QTextDocument* doc = _textView->document();
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  int const scroll = _textView->verticalScrollBar()->value();
  int const viewportTop = _textView->viewport()->y();
  // Blocks and source lines agree, as the mirror keeps one block per line: a block's number is
  // its line, found without counting the line breaks before it.
  // The first block reaching into view: the one the layout finds at the view's top, which it
  // lays out only as far down as that (a search over the blocks' boxes had half the document
  // laid out for its first probe), or a neighbour of it when that one ends above the view.
  QTextBlock block = doc->findBlock(std::max(0, layout->hitTest(QPointF(0, scroll), Qt::FuzzyHit)));
  while (block.previous().isValid() && layout->blockBoundingRect(block.previous()).bottom() >= scroll) {
    block = block.previous();
  }
  while (block.next().isValid() && layout->blockBoundingRect(block).bottom() < scroll) {
    block = block.next();
  }
  int64_t line = block.blockNumber();
  QFontMetrics const metrics(_textView->font());
  while (block.isValid()) {
    QRectF const box = layout->blockBoundingRect(block);
    // From document to ruler coordinates: a block at 500 with the scroll at 480 and the viewport 4
    // pixels down is drawn at 24.
    int const top = static_cast<int>(box.top()) - scroll + viewportTop;
    if (top > height()) {
      break;
    }
    // One row of the font, not the height of the block, so a wrapped line has its number beside
    // its first row.
    int const lineHeight = metrics.height();
    QColor const colour = markerColourOnLine(line + 1);
    if (colour.isValid()) {
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setBrush(colour);
      painter.setPen(Qt::NoPen);
      // The marker is a bar with a point on the right. For a ruler 42 wide and rows of 16, it
      // spans x 1 to 39, and its slanted edges start at 39 - 8 = 31.
      QRectF const mark(1, top + 1, width() - 4, lineHeight - 1);
      QPainterPath path;
      path.moveTo(mark.left(), mark.top());
      path.lineTo(mark.right() - lineHeight / 2.0, mark.top());
      path.lineTo(mark.right(), mark.center().y());
      path.lineTo(mark.right() - lineHeight / 2.0, mark.bottom());
      path.lineTo(mark.left(), mark.bottom());
      path.closeSubpath();
      painter.drawPath(path);
      // Outlining was switched off for the shape; without a pen the number would not be drawn.
      painter.setPen(Qt::white);
      _errorsByYCoordinate[mark.center().y()] = issuesOnLine(line + 1);
    } else {
      painter.setPen(numberColourForLine(line));
    }
    painter.drawText(QRect(0, top, width() - 10, lineHeight), Qt::AlignRight | Qt::AlignVCenter, QString::number(line + 1));
    block = block.next();
    ++line;
  }
}

std::vector<std::shared_ptr<ZendriTypesetIssue>> ZDOSXLineNumberView::issuesNearY(double y, double* markerY) const {
  // The comparison is strict, so a marker exactly 40 away does not count, and of two equally near
  // the upper one wins. Without a match the result is empty and *markerY keeps the caller's value.
  double bestDistance = 40;
  std::vector<std::shared_ptr<ZendriTypesetIssue>> const* best = nullptr;
  for (auto const& [centre, issues] : _errorsByYCoordinate) {
    double const distance = std::abs(y - centre);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = &issues;
      if (markerY) {
        *markerY = centre;
      }
    }
  }
  return best ? *best : std::vector<std::shared_ptr<ZendriTypesetIssue>>();
}

void ZDOSXLineNumberView::mousePressEvent(QMouseEvent* event) {
  double markerY = 0;
  // A copy, so a repaint that clears the marker map does not touch the list handed to the popover.
  auto const issues = issuesNearY(event->position().y(), &markerY);
  if (issues.empty()) {
    // Not on a marker: the click belongs to the text beside it.
    QPoint const inText = _textView->viewport()->mapFromGlobal(event->globalPosition().toPoint());
    // Points on the ruler can lie left of the viewport and map to a negative x; clamped to 0, the
    // click lands at the start of the row.
    QMouseEvent forwarded(event->type(), QPointF(std::max(0, inText.x()), inText.y()), event->globalPosition(),
                          event->button(), event->buttons(), event->modifiers());
    QApplication::sendEvent(_textView->viewport(), &forwarded);
    // The press was delivered to the ruler, so the text has to be given the focus explicitly.
    _textView->setFocus();
    return;
  }
  ZDOSXPopover::dismiss();
  // Assigning the new popover destroys the previous one, so at most one is held.
  _popover = std::make_unique<ZDOSXPopover>();
  _popover->setContentWidget(new ZDOSXIssueMiniViewController(issues));
  // A strip 2 pixels high about the marker's centre and as wide as the ruler, so the popover
  // points at the marker from the ruler's right edge.
  QRect const anchor(0, static_cast<int>(std::lround(markerY)) - 1, width(), 2);
  if (!_popover->tryShowRelativeToWidgetRect(anchor, this, zdui::appkit::PopoverEdge::maxX)) {
    (void)_popover->tryShowRelativeToWidgetRect(anchor, this, zdui::appkit::PopoverEdge::maxX);
  }
}

} // namespace zd
