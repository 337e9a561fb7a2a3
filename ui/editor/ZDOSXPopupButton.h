// ZDOSXPopupButton: the kit's pop-up menu of text choices. It wraps a platform pop-up button
// (a combo box), keeps the choices as a list of strings, reports the selection as an index and
// fires its click handler, or its target and action, whenever the selection changes.
//
// Each entry carries as its tag the index of the first choice equal to its title, so of two
// equal choices the second selects the first. A selection outside the list (a negative index,
// an index past the end, or any index while the list is empty) is ignored: nothing changes and
// nothing fires.
//
// Threads: the main thread only.
#pragma once

#include <QComboBox>
#include <QStringList>
#include <cstdint>
#include <limits>

#include "ui/kit/base/ZDOSXControl.h"

class ZDOSXPopupButton : public ZDOSXControl {
public:
  // The index that stands for no selection.
  static constexpr int64_t kNoSelection = std::numeric_limits<int64_t>::max();

  // Style 0 is the pop-up style, the only one callers use. With at least one choice the first is
  // selected, which fires the handler (or target and action) once.
  ZDOSXPopupButton(hxc::Rect const& frame, QStringList const& choices, int64_t style = 0);

  [[nodiscard]] QStringList const& choices() const { return _choices; }
  // Replaces the entries; keeps the selected index while it is still inside the list, else
  // selects the first entry. Nothing fires.
  void setChoices(QStringList const& choices);

  [[nodiscard]] int64_t selectedChoice() const { return _selectedChoice; }
  // Selects the entry and fires; the selected index, or one outside the list, does nothing.
  void setSelectedChoice(int64_t index);
  // The selected choice; empty while nothing is selected.
  [[nodiscard]] QString selectedString() const;
  // Selects the first choice equal to the string; nothing when none is.
  void setSelectedString(QString const& string);
  // The action of every entry: selects the entry's tag.
  void didSelect(int64_t tag);

  [[nodiscard]] zd::ui::FontPtr font() const { return _font; }
  void setFont(zd::ui::FontPtr font);
  [[nodiscard]] int64_t style() const { return _style; }
  [[nodiscard]] bool bordered() const { return _popupButton->hasFrame(); }
  void setBordered(bool bordered) { _popupButton->setFrame(bordered); }
  [[nodiscard]] bool enabled() const { return _popupButton->isEnabled(); }
  void setEnabled(bool enabled) { _popupButton->setEnabled(enabled); }
  [[nodiscard]] QString accessibilityTitle() const { return _popupButton->accessibleName(); }
  void setAccessibilityTitle(QString const& title) { _popupButton->setAccessibleName(title); }
  // The platform control (tests drive it with synthesised keys and clicks).
  [[nodiscard]] QComboBox* popupButton() const { return _popupButton; }

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  void updateFromFont();
  void updateFromSelectedChoice();

  zd::ui::FontPtr _font;
  int64_t _style;
  QComboBox* _popupButton;
  int64_t _selectedChoice = kNoSelection;
  QStringList _choices;
};
