// ZDOSXTypesetConfigChoicesButton: the typeset configuration sheet's pop-up menu of text choices,
// over a QComboBox that fills the view. It keeps the choices as a list of strings, reports the
// selection as an index and calls its click handler whenever the selection changes:
//   - setChoices replaces the entries without calling the handler; a selection beyond the new
//     end becomes 0 (also when there are no entries: owners check the index against their
//     list), one inside keeps its index;
//   - setSelectedChoice stores a different index, shows it and calls the handler; the same
//     index does nothing; an index outside the choices is refused;
//   - the user's pick of an entry selects it through setSelectedChoice, so picking the entry
//     already selected does nothing.
// A new button with choices selects the first (calling the handler, which is not set yet); one
// without has nothing selected (kNoSelection).
//
// Threads: the main thread.
#pragma once

#include <QComboBox>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <limits>

#include "ui/kit/base/ZDOSXView.h"

class ZDOSXTypesetConfigChoicesButton : public ZDOSXView {
public:
  static constexpr int64_t kNoSelection = std::numeric_limits<int64_t>::max();

  explicit ZDOSXTypesetConfigChoicesButton(hxc::Rect const& frame, QStringList const& choices = {});

  [[nodiscard]] QStringList const& choices() const { return _choices; }
  void setChoices(QStringList const& choices);
  [[nodiscard]] int64_t selectedChoice() const { return _selectedChoice; }
  void setSelectedChoice(int64_t index);
  void setClickHandler(std::function<void()> handler) { _clickHandler = std::move(handler); }
  [[nodiscard]] bool isControlEnabled() const { return _box->isEnabled(); }
  void setControlEnabled(bool enabled) { _box->setEnabled(enabled); }
  void setAccessibilityTitle(QString const& title) { _box->setAccessibleName(title); }
  [[nodiscard]] QComboBox* comboBox() const { return _box; }

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  void updateFromSelectedChoice();

  QComboBox* _box;
  QStringList _choices;
  int64_t _selectedChoice = kNoSelection;
  std::function<void()> _clickHandler;
};
