// ZDOSXLineNumberView: the line-number ruler beside the editor's text. It numbers source lines
// (a soft-wrapped line keeps one number), shades the numbers near the caret's line (the caret
// line in the text colour, blending to the plain number colour three lines away), marks the
// lines typeset issues name in the colour of the line's first issue (red for an error or a
// missing bundle, amber for a warning or a folder that cannot be read, green for a layout
// alert; the number on a marker is white) and keeps out of the way while typing: an edit that
// changes no line count and no layout height repaints no numbers.
//
// It follows the text storage through its diff observable; main thread only.
#pragma once

#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "common/core/Deferred.h"

class ZDOSXPopover;

namespace zd {

class EditorColourscheme;
class ZDOSXTextView;
class ZendriTypesetIssue;

class ZDOSXLineNumberView : public QWidget {
public:
  explicit ZDOSXLineNumberView(ZDOSXTextView* textView, QWidget* parent = nullptr);
  ~ZDOSXLineNumberView() override;

  void setIssues(std::vector<std::shared_ptr<ZendriTypesetIssue>> const& issues);
  // The issues on a one-based line.
  [[nodiscard]] std::vector<std::shared_ptr<ZendriTypesetIssue>> issuesOnLine(int64_t line) const;
  // The most severe mark of a one-based line: -1 none, else the issue's severity.
  [[nodiscard]] int64_t markerOnLine(int64_t line) const;
  // The colour of a one-based line's marker: that of its first issue's type (invalid for none).
  [[nodiscard]] QColor markerColourOnLine(int64_t line) const;
  void setColours(QColor const& background, QColor const& foreground, QColor const& current);
  // The theme's scheme, whose number colours shade by the distance from the caret's line.
  void setColourScheme(std::shared_ptr<EditorColourscheme> scheme);
  // The caret's zero-based line; the ruler repaints when it changes.
  void setHighlightedLine(int64_t line);
  [[nodiscard]] int64_t highlightedLine() const { return _highlightedLine; }
  // The colour of a zero-based line's number (without a marker).
  [[nodiscard]] QColor numberColourForLine(int64_t line) const;

  // The width the numbers of the text need.
  [[nodiscard]] int requiredWidth() const;
  // The width the numbers of a text of that many lines need (two digit columns at the least).
  [[nodiscard]] int requiredWidthForLineCount(int64_t lines) const;
  // Paint passes that drew numbers, for checking that typing leaves the ruler alone.
  [[nodiscard]] int numberRepaints() const { return _numberRepaints; }
  // The one-based line at a point of the ruler (0 when below the text).
  [[nodiscard]] int64_t lineAtPoint(QPoint const& point) const;
  // The centres (y, ruler coordinates) of the markers the last paint drew, with their issues.
  [[nodiscard]] std::map<double, std::vector<std::shared_ptr<ZendriTypesetIssue>>> const& markersByYCoordinate() const {
    return _errorsByYCoordinate;
  }
  // The issues of the marker nearest to y, when its centre is less than 40 points away.
  [[nodiscard]] std::vector<std::shared_ptr<ZendriTypesetIssue>> issuesNearY(double y, double* markerY = nullptr) const;
  // The popover of the last marker clicked (null before the first).
  [[nodiscard]] ZDOSXPopover* issuePopover() const { return _popover.get(); }

  QSize sizeHint() const override { return QSize(requiredWidth(), 0); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  void _shiftIssues(int64_t afterLine, int64_t delta);

  ZDOSXTextView* _textView;
  std::shared_ptr<hxc::Deferred> _diffToken;
  std::map<int64_t, std::vector<std::shared_ptr<ZendriTypesetIssue>>> _issues;
  QColor _background{245, 245, 245};
  QColor _foreground{150, 150, 150};
  QColor _current{40, 40, 40};
  std::shared_ptr<EditorColourscheme> _scheme;
  int64_t _highlightedLine = -10000;
  std::map<double, std::vector<std::shared_ptr<ZendriTypesetIssue>>> _errorsByYCoordinate;
  std::unique_ptr<ZDOSXPopover> _popover;
  int _numberRepaints = 0;
  int64_t _lastLineCount = 1;
};

} // namespace zd
