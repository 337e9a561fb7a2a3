// ZDOSXEditorFindBar: the find bar of the editor pane, above the text. It finds in the shown
// document as the user types (plain or regular expression, with or without case), paints every
// match, counts them ("3 of 12"), goes to the next and previous match with wrap, replaces one
// match or all of them (one undo step), and takes the selection as its search text. Return finds
// the next match, Shift+Return the previous, Escape closes the bar and gives the keys back to
// the text.
//
// The Edit menu's find items reach it through the editor pane with their tags, which follow
// the platform's text-finder actions (FindAction below). Every edit goes through the text view's
// edit entry, so it reaches the editor controller and the undo stack like typing.
//
// Main thread only; owned by the editor pane, over the pane's text view.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "common/core/Range.h"
#include "ui/editor/ZDEditorTextFinder.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace zd {

class ZDOSXTextView;

class ZDOSXEditorFindBar : public QWidget {
public:
  // The tags of the find items.
  enum FindAction : int {
    kShowFindInterface = 1,
    kNextMatch = 2,
    kPreviousMatch = 3,
    kReplaceAll = 4,
    kReplace = 5,
    kReplaceAndFind = 6,
    kSetSearchString = 7,
    kReplaceAllInSelection = 8,
    kHideFindInterface = 11,
    kShowReplaceInterface = 12,
    kHideReplaceInterface = 13,
  };

  explicit ZDOSXEditorFindBar(ZDOSXTextView* textView, QWidget* parent = nullptr);
  ~ZDOSXEditorFindBar() override;

  // Carries out a find item's action; false when the tag is not one of FindAction's.
  bool performFindAction(int tag);

  // Shown with its search field focused and selected; hidden, its paint goes and the caret
  // returns to the text.
  void setFindBarVisible(bool visible);
  [[nodiscard]] bool findBarVisible() const { return !isHidden(); }
  void setReplaceShown(bool shown);
  [[nodiscard]] bool replaceShown() const;

  void setFindString(QString const& text);
  [[nodiscard]] QString findString() const;
  void setReplaceString(QString const& text);
  void setCaseSensitive(bool on);
  void setRegularExpression(bool on);

  // Selects the next (or previous) match from the selection, wrapping at the ends; false when
  // there is none.
  bool findNext(bool forward);
  // Replaces the selected match and, with andFind, selects the next one; a selection that is no
  // match is only moved to the next match. False when there is nothing to replace.
  bool replaceCurrent(bool andFind);
  // Replaces every match (or those inside the selection) in one edit; answers how many.
  int64_t replaceAll(bool inSelection);

  // The matches of the present search in the present text, in order.
  [[nodiscard]] std::vector<hxc::Range> const& matches() const { return _matches; }
  // What the bar says: "No matches", "1 match", "12 matches", "3 of 12", a bad pattern's error.
  [[nodiscard]] QString statusText() const;
  [[nodiscard]] QLineEdit* findField() const { return _findField; }
  [[nodiscard]] QLineEdit* replaceField() const { return _replaceField; }

  // The text changed: the matches are found again soon (at once when asked).
  void textDidChange();
  void refreshNow();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  [[nodiscard]] ZDEditorTextFinder _finder() const;
  void _searchAsTyped();
  void _select(hxc::Range const& range);
  void _updateStatus();

  ZDOSXTextView* _textView;
  QLineEdit* _findField = nullptr;
  QLineEdit* _replaceField = nullptr;
  QLabel* _status = nullptr;
  QToolButton* _caseButton = nullptr;
  QToolButton* _regexButton = nullptr;
  QToolButton* _replaceToggle = nullptr;
  QWidget* _replaceRow = nullptr;
  QTimer* _refreshTimer = nullptr;
  std::vector<hxc::Range> _matches;
  QString _error;
  // Where typing in the search field searches from: the selection's start when typing began.
  std::optional<int64_t> _typingAnchor;
};

} // namespace zd
