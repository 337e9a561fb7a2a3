/*
 * Shows the outcome of a typeset run: a line saying when it ended and how long it took, over an
 * Issues tab and a Log tab. setTypesetLog hands the same log to both. The log tab puts off
 * formatting its text until it can be seen, or until an issue has to be found in it. Formatting
 * also records where each step's text lies in the whole, and a jump from an issue uses those spans
 * to turn the issue's log line number into a selection.
 */
#include "ui/sidebar/ZDOSXProjectSidebarTypesetResultView.h"

#include <QDateTime>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QTextCursor>
#include <QPlainTextEdit>
#include <optional>

#include "platform/appkit/WidgetHostView.h"
#include "ui/editor/ZDTextFormatting.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"

namespace {
// The range of line `index` (from 0) of the text, its line end included; nothing past the end.
std::optional<std::pair<int64_t, int64_t>> zdTypesetLogRangeOfLine(QString const& text, int64_t index) {
  int64_t line = 0;
  int64_t start = 0;
  int64_t const length = text.size();
  for (int64_t i = 0; i < length; ++i) {
    QChar const c = text[i];
    if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) continue;
    int64_t end = i + 1;
    if (c == QLatin1Char('\r') && end < length && text[end] == QLatin1Char('\n')) ++end;
    if (line == index) return std::make_pair(start, end - start);
    ++line;
    start = end;
    // Steps to the last character of the line end, so that the loop's increment lands on the next
    // line's start and the \n of a \r\n is not counted again.
    i = end - 1;
  }
  if (line == index && start < length) return std::make_pair(start, length - start);
  return std::nullopt;
}
} // namespace

// ---- The log ----

ZDOSXProjectSidebarTypesetLogView::ZDOSXProjectSidebarTypesetLogView(hxc::Rect const& frame) : ZDOSXView(frame) {
  setAutoresizesSubviews(true);
  _contentView = new ZDOSXTessellation(bounds(), ZDOSXTessellationOrientationVertical);
  _contentView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  addSubview(_contentView);
  _logTextView = new QPlainTextEdit();
  _logTextView->setReadOnly(true);
  _logTextView->setUndoRedoEnabled(false);
  _logTextView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  _logTextView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _logTextView->setFrameShape(QFrame::NoFrame);
  _logTextView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  _logTextView->setAccessibleName(QStringLiteral("Typeset Log"));
  // A QPlainTextEdit paints on its viewport, so the paint events that eventFilter waits for arrive
  // there and not at the edit itself.
  _logTextView->viewport()->installEventFilter(this);
  auto* host = new zdui::appkit::WidgetHostView(bounds(), _logTextView);
  auto tile = std::make_shared<ZDOSXTile>(hxc::Size(0, 200), ZDEdgeInsets{}, host);
  _contentView->setHeadTiles({tile});
  _contentView->designateTileAsMainTile(tile, hxc::Size(0, 200));
}

void ZDOSXProjectSidebarTypesetLogView::setLog(std::shared_ptr<zd::TypesetLog> log) {
  _typesetLog = std::move(log);
  // A new log only marks the text as out of date. It is formatted at once if some of the text view
  // can be seen; otherwise the work waits for a show event, a paint or a jump to an issue.
  _stale = _typesetLog != nullptr;
  // Not on show: hidden, or its tab slid out of the sidebar's bounds.
  if (_stale && isVisible() && !_logTextView->visibleRegion().isEmpty()) filterLines();
}

void ZDOSXProjectSidebarTypesetLogView::showEvent(QShowEvent* event) {
  ZDOSXView::showEvent(event);
  _fillIfStale();
}

bool ZDOSXProjectSidebarTypesetLogView::eventFilter(QObject* watched, QEvent* event) {
  // A tab that slides into view need not get a show event, so a paint while the text is out of
  // date also counts as a sign that it is on show.
  if (_stale && event->type() == QEvent::Paint && watched == _logTextView->viewport()) {
    // Not inside the paint: the text is made right after it, and painted again.
    QPointer<ZDOSXProjectSidebarTypesetLogView> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->_fillIfStale();
    });
  }
  // The paint itself is passed on as usual, so the old text may be drawn once more before the new
  // one replaces it.
  return ZDOSXView::eventFilter(watched, event);
}

// Builds the text on show from the log's steps, together with _stepSpans and _shownText, which
// must always describe that same text. The mark for stale text is cleared first, and both records
// are emptied even when there is no log.
void ZDOSXProjectSidebarTypesetLogView::filterLines() {
  _stale = false;
  _stepSpans.clear();
  _shownText.clear();
  if (!_typesetLog) return;
  std::vector<zd::ZDTypesetLogStepSpan> spans;
  zd::ZDFormattedText const formatted = zd::formatTypesetLog(_typesetLog->plainLog(), &spans);
  auto const& steps = _typesetLog->plainLog();
  // Steps and spans are paired by position, and the loop stops at the shorter list.
  // logRangeInLogView later compares the two sizes to see whether each step got its span.
  for (size_t i = 0; i < steps.size() && i < spans.size(); ++i) {
    _stepSpans.push_back(StepSpan{steps[i].logType(), spans[i].start, spans[i].length});
  }
  formatted.applyToDocument(_logTextView->document());
  // Offsets into this copy are used as cursor positions in the document, so both have to come from
  // the same formatted text.
  _shownText = formatted.text;
}

// Translates a line number, counted from 1 within the last TeX step, into a range of the whole
// text on show. An empty LogRange is the answer whenever the line cannot be placed.
ZDOSXProjectSidebarTypesetLogView::LogRange ZDOSXProjectSidebarTypesetLogView::logRangeInLogView(int64_t lineNumber) {
  if (!_typesetLog || lineNumber < 1) return {};
  _fillIfStale();
  // The last TeX engine step, as the log's own lookup of raw logs picks it.
  auto const& steps = _typesetLog->plainLog();
  // Without one span for each step the indices below would not belong together, so no range is
  // given.
  if (steps.size() != _stepSpans.size()) return {};
  // Walks backwards to reach the last TeX step first. The test comes before the decrement, so the
  // unsigned index does not wrap inside the loop and an empty log skips it altogether.
  for (size_t i = steps.size(); i-- > 0;) {
    if (steps[i].logType() != zd::TypesetLogTypeTex) continue;
    // The step's own text, as it stands in the text on show.
    QString const raw = _shownText.mid(static_cast<qsizetype>(_stepSpans[i].textStart),
                                       static_cast<qsizetype>(_stepSpans[i].textLength));
    auto const range = zdTypesetLogRangeOfLine(raw, lineNumber - 1);
    // The search ends with this step: if it has no such line, earlier TeX steps are not tried.
    if (!range) return {};
    int64_t const location = _stepSpans[i].textStart + range->first;
    int64_t const shown = _shownText.size();
    if (location < 0 || location >= shown) return {};
    return LogRange{location, range->second};
  }
  return {};
}

// Selects the issue's line in the log and scrolls it to the centre. With a null issue, or one
// whose line cannot be found, the earlier selection is still cleared and nothing is selected.
void ZDOSXProjectSidebarTypesetLogView::highlightIssueInRawLog(ZDTypesetIssuePtr const& issue) {
  if (!_typesetLog) return;
  // A fresh start: no earlier selection (the text on show is the log's own, kept since setLog).
  _fillIfStale();
  // If the spans do not match the log's steps, the text is formatted anew before any position is
  // looked up.
  if (_stepSpans.size() != _typesetLog->plainLog().size()) filterLines();
  // A new cursor stands at the start of the document without a selection, so setting it removes
  // the old one.
  QTextCursor none(_logTextView->document());
  _logTextView->setTextCursor(none);
  if (!issue) return;
  LogRange const range = logRangeInLogView(issue->logLineNumber());
  if (range.location == kNotFound) return;
  QTextCursor cursor(_logTextView->document());
  cursor.setPosition(static_cast<int>(range.location));
  // The first setPosition placed the anchor; KeepAnchor leaves it there and moves only the cursor,
  // which selects the line with its line end.
  cursor.setPosition(static_cast<int>(range.location + range.length), QTextCursor::KeepAnchor);
  _logTextView->setTextCursor(cursor);
  _logTextView->centerCursor();
  // A view not laid out yet (the tab only now coming forward) scrolls once it is.
  QPointer<QPlainTextEdit> text(_logTextView);
  QTimer::singleShot(0, _logTextView, [text] {
    if (text) text->centerCursor();
  });
  _logTextView->setFocus(Qt::OtherFocusReason);
}

// ---- The pane ----

ZDOSXProjectSidebarTypesetResultView::ZDOSXProjectSidebarTypesetResultView(
    hxc::Rect const& frame, std::shared_ptr<ZDProjectSidebarJumpDelegate> const& jumpDelegate)
    : ZDOSXView(frame), _jumpDelegate(jumpDelegate) {
  // The placeholder and the results container fill the same bounds. The container stays hidden
  // until the first log arrives, and setTypesetLog then swaps the two.
  setAutoresizesSubviews(true);
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  _placeholderView = new ZDOSXPlaceholderView(bounds());
  _placeholderView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  auto hint = zd::PlaceholderMessageAppearance::defaultAppearance();
  hint.scale = 0;
  _placeholderView->setMessages(
      {ZDPlaceholderMessage::withTitle(QStringLiteral("No Typeset Results"), zd::PlaceholderMessageAppearance::defaultAppearance()),
       ZDPlaceholderMessage::withTitle(QStringLiteral("Typeset your document to see errors and warnings that may need fixing."), hint)});
  addSubview(_placeholderView);
  _typesetResultsContainer = new ZDOSXTessellation(bounds(), ZDOSXTessellationOrientationVertical);
  _typesetResultsContainer->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  addSubview(_typesetResultsContainer);
  _typesetResultsContainer->setHidden(true);
  _lastTypesetDateLabel = new ZDOSXLabel(hxc::Rect(0, 0, 10, 10));
  _lastTypesetDateLabel->setHorizontalAlignment(2);
  _lastTypesetDateLabel->setVerticalAlignment(1);
  _lastTypesetDateLabel->setMultiline(true);
  _lastTypesetDateLabel->setTruncateWithEllipsis(true);
  _lastTypesetDateLabel->setFont(appearance.smallFont());
  _lastTypesetDateLabel->setTextColour(appearance.heavyForegroundColour());
  // Room for three lines: in a narrow sidebar the date's line wraps, and the time it took must
  // still show below it.
  auto dateTile = std::make_shared<ZDOSXTileWithBackingView>(hxc::Size(0, 46), ZDEdgeInsets{}, _lastTypesetDateLabel);
  dateTile->addBorder(hxc::EBorderComponents::MinYEdge);
  // Creates _tabContainerView, so it has to run before the tab tile below is made from it.
  setupTabs();
  auto tabTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 400), ZDEdgeInsets{}, _tabContainerView);
  _typesetResultsContainer->setHeadTiles({dateTile, tabTile});
  _typesetResultsContainer->designateTileAsMainTile(tabTile, hxc::Size(0, 400));
}

void ZDOSXProjectSidebarTypesetResultView::setupTabs() {
  _tabContainerView = new ZDOSXTabView(bounds(), true, 0);
  _tabContainerView->setHeaderButtonHeight(20, 3);
  _tabContainerView->setMinimumHeaderButtonWidth(16);
  _tabContainerView->setInterHeaderButtonSpacing(6);
  _tabContainerView->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  // Leaves out the 20 points of the tab header and never goes below zero: a height of 400 gives
  // 380, and a height of 12 gives 0.
  hxc::Rect const paneFrame(0, 0, bounds().size.width, std::max(0.0, bounds().size.height - 20));
  _issueListView = new ZDOSXProjectSidebarTypesetIssueListView(paneFrame, _jumpDelegate);
  auto* issuesTab = new ZDOSXTabViewTab(_issueListView, QStringLiteral("Issues"), QImage(),
                                        QStringLiteral("Issues arising from the last typeset"));
  _logView = new ZDOSXProjectSidebarTypesetLogView(paneFrame);
  auto* logTab = new ZDOSXTabViewTab(_logView, QStringLiteral("Log"), QImage(),
                                     QStringLiteral("Full compilation log from the last typeset"));
  _tabContainerView->setTabs({issuesTab, logTab});
  // The two indices must follow the order of the tabs in setTabs above, because showIssuesPane and
  // showRawLogPane select a tab by them.
  _issueListViewTabIndex = 0;
  _logViewTabIndex = 1;
  QPointer<ZDOSXProjectSidebarTypesetResultView> weakSelf(this);
  // Closes the path from a row's log button to the log tab: cell view, cell data, issue list, and
  // from there this pane.
  _issueListView->setRawTypesetLogJumpCallback([weakSelf](ZDTypesetIssuePtr const& issue) {
    if (weakSelf) weakSelf->jumpToIssueInRawLog(issue);
  });
}

// Fills the date line and both tabs from one log. A null log is ignored, so the last results stay;
// once a log has been shown, the placeholder does not come back.
void ZDOSXProjectSidebarTypesetResultView::setTypesetLog(std::shared_ptr<zd::TypesetLog> const& log) {
  if (!log) return;
  _placeholderView->setHidden(true);
  _typesetResultsContainer->setHidden(false);
  // When the run ended, not when the log was shown again (a click on an issue shows it again).
  QDateTime const ended = log->finishedAt() > 0
                              ? QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(log->finishedAt() * 1000.0))
                              : QDateTime::currentDateTime();
  // A provider's text replaces the date altogether. Otherwise the end of the run is used,
  // converted from seconds to milliseconds, or the present time when the log has no end time above
  // zero.
  QString date = _dateTextProvider ? _dateTextProvider() : ended.toString(QStringLiteral("dd-MMM-yyyy HH:mm:ss"));
  // Only a text that begins with a digit gets "on " before it, so a provider may also return words
  // such as "just now", which read well without it.
  if (!date.isEmpty() && date[0].isDigit()) date = QStringLiteral("on ") + date;
  // Two lines: the label breaks at a line separator.
  _lastTypesetDateLabel->setText(QStringLiteral("Last typeset %1%2%3 seconds")
                                     .arg(date)
                                     .arg(QChar(QChar::LineSeparator))
                                     .arg(log->elapsedTime(), 0, 'f', 1));
  _issueListView->updateIssues(log);
  _logView->setLog(log);
}

void ZDOSXProjectSidebarTypesetResultView::highlightIssueInRawLog(ZDTypesetIssuePtr const& issue) {
  _logView->highlightIssueInRawLog(issue);
}

// The line is selected before its tab comes forward, so the text view may not be laid out yet; the
// second, delayed centring in the log view covers that case.
void ZDOSXProjectSidebarTypesetResultView::jumpToIssueInRawLog(ZDTypesetIssuePtr const& issue) {
  highlightIssueInRawLog(issue);
  showRawLogPane();
}

void ZDOSXProjectSidebarTypesetResultView::showIssuesPane() { _tabContainerView->setCurrentTabIndex(_issueListViewTabIndex); }
void ZDOSXProjectSidebarTypesetResultView::showRawLogPane() { _tabContainerView->setCurrentTabIndex(_logViewTabIndex); }
