// The Typeset Result pane: when the last run's log arrived and how long the run took, above two
// tabs, the issue list and the run's whole log as text. A placeholder stands in until the first
// log arrives.
//
// ZDOSXProjectSidebarTypesetLogView shows every step's log in order (titles in bold, in a
// monospaced font). While it formats, it records where each step's text starts, so that an
// issue's log line (counted in the last TeX engine step's log) is found inside that step's
// text even when converter or bibliography steps follow it.
//
// Threads: the main thread.
#pragma once

#include <QString>
#include <QPointer>
#include <memory>
#include <vector>

#include "core/typeset/TypesetLog.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/tabs/ZDOSXTabView.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/sidebar/ZDOSXProjectSidebarTypesetIssueList.h"

class QPlainTextEdit;
class ZDOSXLabel;
class ZDOSXPlaceholderView;

class ZDOSXProjectSidebarTypesetLogView : public ZDOSXView {
public:
  // Where a range was not found.
  static constexpr int64_t kNotFound = -1;
  struct LogRange {
    int64_t location = kNotFound;
    int64_t length = 0;
  };
  // One step of the text on show: its kind and where its own text (after its title) starts.
  struct StepSpan {
    zd::ETypesetLogType type = zd::TypesetLogTypeTex;
    int64_t textStart = 0;
    int64_t textLength = 0;
  };

  explicit ZDOSXProjectSidebarTypesetLogView(hxc::Rect const& frame);
  // The text is made when the view shows (or is asked for): a live run hands a new log over at
  // every keystroke, and making the text of a long log took the main thread tens of milliseconds.
  void setLog(std::shared_ptr<zd::TypesetLog> log);
  [[nodiscard]] std::shared_ptr<zd::TypesetLog> const& typesetLog() const { return _typesetLog; }
  void filterLines();
  // The range (UTF-16 units of the text on show) of line n (from 1) of the last TeX engine
  // step's log.
  [[nodiscard]] LogRange logRangeInLogView(int64_t lineNumber);
  void highlightIssueInRawLog(ZDTypesetIssuePtr const& issue);
  [[nodiscard]] QPlainTextEdit* logTextView() {
    _fillIfStale();
    return _logTextView;
  }
  [[nodiscard]] std::vector<StepSpan> const& stepSpans() {
    _fillIfStale();
    return _stepSpans;
  }

protected:
  void showEvent(QShowEvent* event) override;
  // A paint of the text's area while the text is stale (its tab slid into view) fills it.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void _fillIfStale() {
    if (_stale) {
      filterLines();
    }
  }

  ZDOSXTessellation* _contentView;
  QPlainTextEdit* _logTextView;
  std::shared_ptr<zd::TypesetLog> _typesetLog;
  bool _stale = false; // the log changed since the text was made
  std::vector<StepSpan> _stepSpans;
  QString _shownText;
};

class ZDOSXProjectSidebarTypesetResultView : public ZDOSXView {
public:
  ZDOSXProjectSidebarTypesetResultView(hxc::Rect const& frame, std::shared_ptr<ZDProjectSidebarJumpDelegate> const& jumpDelegate);
  void setTypesetLog(std::shared_ptr<zd::TypesetLog> const& log);
  void highlightIssueInRawLog(ZDTypesetIssuePtr const& issue);
  void jumpToIssueInRawLog(ZDTypesetIssuePtr const& issue);
  void showIssuesPane();
  void showRawLogPane();

  [[nodiscard]] ZDOSXPlaceholderView* placeholderView() const { return _placeholderView; }
  [[nodiscard]] ZDOSXTessellation* typesetResultsContainer() const { return _typesetResultsContainer; }
  [[nodiscard]] ZDOSXLabel* lastTypesetDateLabel() const { return _lastTypesetDateLabel; }
  [[nodiscard]] ZDOSXTabView* tabContainerView() const { return _tabContainerView; }
  [[nodiscard]] ZDOSXProjectSidebarTypesetIssueListView* issueListView() const { return _issueListView; }
  [[nodiscard]] ZDOSXProjectSidebarTypesetLogView* logView() const { return _logView; }
  [[nodiscard]] int64_t issueListViewTabIndex() const { return _issueListViewTabIndex; }
  [[nodiscard]] int64_t logViewTabIndex() const { return _logViewTabIndex; }
  // The time text of the date label; tests fix it.
  void setDateTextProvider(std::function<QString()> provider) { _dateTextProvider = std::move(provider); }

private:
  void setupTabs();

  std::weak_ptr<ZDProjectSidebarJumpDelegate> _jumpDelegate;
  ZDOSXPlaceholderView* _placeholderView;
  ZDOSXTessellation* _typesetResultsContainer;
  ZDOSXLabel* _lastTypesetDateLabel;
  ZDOSXTabView* _tabContainerView = nullptr;
  ZDOSXProjectSidebarTypesetIssueListView* _issueListView = nullptr;
  ZDOSXProjectSidebarTypesetLogView* _logView = nullptr;
  int64_t _issueListViewTabIndex = 0;
  int64_t _logViewTabIndex = 1;
  std::function<QString()> _dateTextProvider;
};
