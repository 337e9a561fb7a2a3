// ZDOSXAutocompletePopover: the completion list shown beside the partial word the user types.
// It keeps one row selected, picks the most likely item by itself until the user moves the
// selection (priority capped at 49, plus 50 for a title that begins with the partial word),
// places itself below the partial word or above it when it does not fit, and reports the
// selected item's title to its delegate, which previews it in the text.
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

class QListWidget;
class QVBoxLayout;

namespace zd {

class DocumentWorkspaceLink;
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
  // Screen rectangles: the area the window must stay in, the caret and the partial word.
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
  // else the side that overflows less (below on a tie). The flag is true for above.
  [[nodiscard]] static std::pair<QRect, bool> placement(QRect const& visible, QRect const& partial, int width,
                                                        int height);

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
};

} // namespace zd
