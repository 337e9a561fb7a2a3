/*
 * Keeps an index into a list of strings and mirrors it on a combo box that fills the view. User
 * picks and calls from code both go through setSelectedChoice, the one place that runs the click
 * handler. Writes back to the box are made with its signals blocked.
 */
#include "ui/projectwindow/ZDOSXTypesetConfigChoicesButton.h"

#include <QSignalBlocker>

#include "ui/kit/appearance/KitAppearance.h"

ZDOSXTypesetConfigChoicesButton::ZDOSXTypesetConfigChoicesButton(hxc::Rect const& frame, QStringList const& choices)
    : ZDOSXView(frame), _box(new QComboBox(this)) {
  _box->setFont(zd::ui::AppAppearance::defaultAppearance().normalFont()->platformFont());
  _box->setGeometry(0, 0, static_cast<int>(frame.size.width), static_cast<int>(frame.size.height));
  _box->show();
  // activated comes from the user's pick only, never from code.
  QObject::connect(_box, &QComboBox::activated, this, [this](int index) { setSelectedChoice(index); });
  setChoices(choices);
  // setChoices has just turned the initial kNoSelection into 0, so without this reset
  // setSelectedChoice(0) would find the same index and return early.
  _selectedChoice = kNoSelection;
  if (!_choices.isEmpty()) {
    setSelectedChoice(0);
  }
}

void ZDOSXTypesetConfigChoicesButton::setChoices(QStringList const& choices) {
  _choices = choices;
  {
    QSignalBlocker const quiet(_box);
    _box->clear();
    _box->addItems(_choices);
  }
  // With index 4 and three new entries the selection becomes 0; with index 2 it stays, though it
  // may now name another text.
  if (_selectedChoice >= _choices.size()) {
    _selectedChoice = 0;
  }
  updateFromSelectedChoice();
}

void ZDOSXTypesetConfigChoicesButton::setSelectedChoice(int64_t index) {
  if (index < 0 || index >= _choices.size()) {
    // The combo box may show the pick already: put the stored selection back.
    updateFromSelectedChoice();
    return;
  }
  if (index == _selectedChoice) {
    return;
  }
  _selectedChoice = index;
  updateFromSelectedChoice();
  if (_clickHandler) {
    _clickHandler();
  }
}

void ZDOSXTypesetConfigChoicesButton::updateFromSelectedChoice() {
  if (_choices.isEmpty()) {
    return;
  }
  QSignalBlocker const quiet(_box);
  _box->setCurrentIndex(_selectedChoice < _choices.size() ? static_cast<int>(_selectedChoice) : -1);
}

void ZDOSXTypesetConfigChoicesButton::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  _box->setGeometry(0, 0, static_cast<int>(bounds().size.width), static_cast<int>(bounds().size.height));
}
