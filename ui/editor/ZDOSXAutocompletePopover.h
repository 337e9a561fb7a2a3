// ZDOSXAutocompletePopover: the completion list shown beside the partial word the user types.
// It keeps one row selected, picks the most likely item by itself until the user moves the
// selection (priority capped at 49, plus 50 for a title that begins with the partial word),
// places itself below the partial word or above it when it does not fit, and reports the
// selected item's title to its delegate, which previews it in the text.
//
// Each row shows its item's title cut from the start to fit ("...tion*", so the end stays in
// view) and coloured by the item's stage: a command (first stage) as plain text, an argument
// (second stage) as LaTeX, in the default theme of the appearance; the selected row in white on
// the selection colour.
//
// The window never takes the keyboard focus: the text view keeps the keys and drives the list.
// Main thread only.
#pragma once

#include <QFont>
#include <QFrame>
#include <QPalette>
#include <QRect>
#include <functional>
#include <memory>
#include <vector>

#include "core/editor/AutocompleteItem.h"
#include "ui/editor/ZDTextFormatting.h"

class QListWidget;
class QVBoxLayout;

namespace zd {

class DocumentWorkspaceLink;
class EditorTheme;
class ZDOSXAutoCompleteInfoView;

class ZDOSXAutocompletePopover {
public:
  ZDOSXAutocompletePopover();
  ~ZDOSXAutocompletePopover();
  ZDOSXAutocompletePopover(ZDOSXAutocompletePopover const&) = delete;
  ZDOSXAutocompletePopover& operator=(ZDOSXAutocompletePopover const&) = delete;

  // Receives the selected item's title when the list appears or changes.
  void setSuggestionHandler(std::function<void(QString const&)> handler) { _suggestion = std::move(handler); }

  void setAutocompleteList(std::vector<std::shared_ptr<AutocompleteItem>> const& items, QString const& partial,
                           double maxWidth);
  // Screen rectangles: the area the window must stay in, the caret and the partial word. A list
  // on screen is placed again at once.
  void setVisibleRectOfWindow(QRect const& visible, QRect const& caret, QRect const& partial);
  // The editor's font and colours, for the rows.
  void updateTheme(QFont const& font, QPalette const& palette);
  void show();
  void hide();
  [[nodiscard]] bool currentlyShowing() const { return _currentlyShowing; }
  void selectAbove();
  void selectBelow();
  [[nodiscard]] int selectedRow() const { return _selectedRow; }
  [[nodiscard]] std::shared_ptr<AutocompleteItem> currentAutocompletion() const;
  [[nodiscard]] std::vector<std::shared_ptr<AutocompleteItem>> const& autocompleteList() const { return _list; }
  [[nodiscard]] QWidget* window() const { return _window; }
  // The description panel of the selected item, on the far side of the list from the partial
  // word; shown only for an item with something to show.
  [[nodiscard]] ZDOSXAutoCompleteInfoView* infoView() const { return _infoView; }
  [[nodiscard]] bool infoViewShown() const;
  [[nodiscard]] bool infoViewOnTop() const { return _infoOnTop; }
  void setJumpDelegate(std::weak_ptr<DocumentWorkspaceLink> delegate);
  // Where the window goes: below the partial word when it fits, else above when that fits,
  // else the side that overflows less (below on a tie). Across, it starts under the partial
  // word, pulled in from the visible area's right edge, never past its left edge. The flag is
  // true for above.
  [[nodiscard]] static std::pair<QRect, bool> placement(QRect const& visible, QRect const& partial, int width,
                                                        int height);
  // The list's width for its items: 1.2 times the widest of the first 50 titles, between 300
  // and 500, and no more than the editor's width.
  [[nodiscard]] static int recommendedWidth(std::vector<std::shared_ptr<AutocompleteItem>> const& items,
                                            QFont const& font, double maxWidth);
  // While the text is wider than the width, its first character goes and "..." leads.
  [[nodiscard]] static QString truncatedFromStart(QString const& text, QFont const& font, double width);
  // A row's title as drawn: cut to the width, then coloured by the item's stage in the theme.
  [[nodiscard]] static ZDFormattedText rowTitle(AutocompleteItem const& item, std::shared_ptr<EditorTheme> const& theme,
                                                QFont const& font, double width);
  // The rows' theme: the default theme of the appearance over the editor's base font.
  [[nodiscard]] std::shared_ptr<EditorTheme> const& rowTheme() const { return _rowTheme; }

private:
  void _select(int row, bool report);
  void _relayout();
  void _updateInfoView();

  QFrame* _window = nullptr;
  QListWidget* _table = nullptr;
  QVBoxLayout* _layout = nullptr;
  QWidget* _infoHolder = nullptr;
  ZDOSXAutoCompleteInfoView* _infoView = nullptr;
  bool _infoOnTop = false;
  std::vector<std::shared_ptr<AutocompleteItem>> _list;
  QString _partial;
  int _selectedRow = -1;
  bool _currentlyShowing = false;
  bool _autoChooseCompletion = true;
  int _width = 300;
  QRect _visible;
  QRect _caret;
  QRect _partialRect;
  std::function<void(QString const&)> _suggestion;
  std::shared_ptr<EditorTheme> _rowTheme;
};

} // namespace zd
