/*
 * Keeps a string list and a selected index in step with a combo box. User picks, code selections
 * by index and selections by string all end in setSelectedChoice, which checks the index, stores
 * it, moves the combo box and then fires. setChoices bypasses that path and so changes the
 * selection silently.
 */
#include "ui/editor/ZDOSXPopupButton.h"

#include <cmath>

ZDOSXPopupButton::ZDOSXPopupButton(hxc::Rect const& frame, QStringList const& choices, int64_t style)
    : ZDOSXControl(frame), _font(zd::ui::AppAppearance::defaultAppearance().normalFont()), _style(style) {
  _popupButton = new QComboBox(this);
  _popupButton->setGeometry(0, 0, static_cast<int>(std::lround(frame.size.width)), static_cast<int>(std::lround(frame.size.height)));
  // Only a pick by the user comes here; selections made from code go through setSelectedChoice.
  QObject::connect(_popupButton, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || index >= _popupButton->count()) return;
    didSelect(_popupButton->itemData(index).toLongLong());
  });
  setChoices(choices);
  // setChoices has just turned kNoSelection into 0, and setSelectedChoice ignores an unchanged
  // index. Resetting here lets the first choice go through as a change and fire.
  _selectedChoice = kNoSelection;
  if (!_choices.isEmpty()) setSelectedChoice(0);
}

void ZDOSXPopupButton::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXControl::frameSizeChanged(oldSize);
  _popupButton->setGeometry(0, 0, static_cast<int>(std::lround(bounds().size.width)), static_cast<int>(std::lround(bounds().size.height)));
}

void ZDOSXPopupButton::setChoices(QStringList const& choices) {
  _choices = choices;
  QSignalBlocker const quiet(_popupButton);
  _popupButton->clear();
  for (qsizetype i = 0; i < _choices.size(); ++i) {
    // For the choices A, B, A the tags are 0, 1, 0, so picking the third entry selects index 0.
    _popupButton->addItem(_choices[i], QVariant::fromValue<qlonglong>(_choices.indexOf(_choices[i])));
  }
  updateFromFont();
  // kNoSelection is the largest int64_t, so it also lands on 0 here. An emptied list leaves 0 as
  // well, which is why the readers check the range again.
  if (_selectedChoice >= static_cast<int64_t>(_choices.size())) _selectedChoice = 0;
  updateFromSelectedChoice();
}

void ZDOSXPopupButton::setSelectedChoice(int64_t index) {
  if (index == _selectedChoice) return;
  // Nothing outside the list can be selected (an empty pop-up has nothing at all).
  if (index < 0 || index >= static_cast<int64_t>(_choices.size())) return;
  // Index and combo box are both updated before the action runs, so a handler that reads the
  // selection sees the new one.
  _selectedChoice = index;
  updateFromSelectedChoice();
  (void)invokeTargetAction(nullptr);
}

QString ZDOSXPopupButton::selectedString() const {
  if (_selectedChoice < 0 || _selectedChoice >= static_cast<int64_t>(_choices.size())) return {};
  return _choices[static_cast<qsizetype>(_selectedChoice)];
}

void ZDOSXPopupButton::setSelectedString(QString const& string) {
  qsizetype const found = _choices.indexOf(string);
  if (found < 0) return;
  setSelectedChoice(found);
}

void ZDOSXPopupButton::didSelect(int64_t tag) { setSelectedChoice(tag); }

void ZDOSXPopupButton::setFont(zd::ui::FontPtr font) {
  _font = std::move(font);
  updateFromFont();
}

void ZDOSXPopupButton::updateFromFont() {
  // A null font leaves the combo box with the font it has.
  if (_font) _popupButton->setFont(_font->platformFont());
}

void ZDOSXPopupButton::updateFromSelectedChoice() {
  if (_choices.isEmpty()) return;
  if (_selectedChoice < 0 || _selectedChoice >= static_cast<int64_t>(_choices.size())) return;
  QSignalBlocker const quiet(_popupButton);
  _popupButton->setCurrentIndex(static_cast<int>(_selectedChoice));
}
