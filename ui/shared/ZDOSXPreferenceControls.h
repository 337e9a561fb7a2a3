// The rows and controls every preference pane is made of:
//   ZDOSXPreferenceItemView: a row: the description on the left, set flush right, and a
//     280-point column on the right with an optional bold title over the control.
//   ZDOSXPreferenceCheckbox, ZDOSXPreferenceButton, ZDOSXPreferencePopUpButton: the controls.
//     Each runs its action only for the user's own clicks and choices; setting a state or a
//     selection from code runs nothing and touches the widget only when the value differs, so
//     reloading after a settings change never disturbs a control whose value did not change.
//   ZDOSXPreferenceTextField: a one-line field whose text is committed when editing ends; a
//     reload leaves it alone while the user is editing it.
//   ZDOSXPreferenceTokenField: a token field whose every change by the user runs the action.
//   ZDOSXPreferenceNormalLabel, ZDOSXPreferenceSmallHeadingLabel, ZDOSXPreferenceHeadingLabel:
//     the label styles; ZDOSXPreferenceHeadingTile: a 20-point section heading with a line under it.
//
// Threads: the main thread.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "platform/appkit/TokenField.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/kit/tiles/ZDOSXTile.h"

// A view that hosts one Qt widget filling it.
class ZDOSXPreferenceWidgetHost : public ZDOSXView {
public:
  explicit ZDOSXPreferenceWidgetHost(hxc::Rect const& frame, QWidget* widget);
  [[nodiscard]] QWidget* hostedWidget() const { return _widget; }
  void setAction(std::function<void()> action) { _action = std::move(action); }

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;
  void runAction() {
    if (_action) _action();
  }

private:
  QWidget* _widget;
  std::function<void()> _action;
};

class ZDOSXPreferenceCheckbox : public ZDOSXPreferenceWidgetHost {
public:
  explicit ZDOSXPreferenceCheckbox(QString const& title);
  [[nodiscard]] bool state() const { return _box->isChecked(); }
  void setState(bool on);
  [[nodiscard]] QCheckBox* button() const { return _box; }

private:
  QCheckBox* _box;
};

class ZDOSXPreferenceButton : public ZDOSXPreferenceWidgetHost {
public:
  explicit ZDOSXPreferenceButton(QString const& title);
  [[nodiscard]] QPushButton* button() const { return _button; }

private:
  QPushButton* _button;
};

class ZDOSXPreferencePopUpButton : public ZDOSXPreferenceWidgetHost {
public:
  explicit ZDOSXPreferencePopUpButton(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 10));
  void setChoices(QStringList const& titles);
  [[nodiscard]] int selectedIndex() const { return _box->currentIndex(); }
  // Selects the choice without running the action; an index outside the choices is ignored.
  void selectIndex(int index);
  // The user's choice of the entry at the index, as a click would make it (tests).
  void chooseIndex(int index);
  [[nodiscard]] QComboBox* comboBox() const { return _box; }
  void setAccessibilityTitle(QString const& title) { _box->setAccessibleName(title); }

private:
  QComboBox* _box;
};

class ZDOSXPreferenceTextField : public ZDOSXPreferenceWidgetHost {
public:
  ZDOSXPreferenceTextField();
  [[nodiscard]] QString text() const { return _field->text(); }
  // Shows the text unless the user is editing the field (it has the keyboard focus).
  void reloadText(QString const& text);
  [[nodiscard]] QLineEdit* lineEdit() const { return _field; }

private:
  QLineEdit* _field;
};

// A token field (one token per entry, typed or removed by the user) whose changes run the action.
class ZDOSXPreferenceTokenField : public ZDOSXPreferenceWidgetHost {
public:
  ZDOSXPreferenceTokenField();
  [[nodiscard]] zdui::appkit::TokenField* tokenField() const { return _field; }
  // Where the next tokens are typed.
  [[nodiscard]] QLineEdit* lineEdit() const;
  [[nodiscard]] QStringList tokens() const { return _field->tokens(); }
  // The tokens joined by "; " (as the field reads aloud and tests compare).
  [[nodiscard]] QString text() const { return _field->joinedTokens(QStringLiteral("; ")); }
  // Shows the tokens; text being typed stays as it is.
  void reloadTokens(QStringList const& tokens) { _field->setTokens(tokens); }

private:
  zdui::appkit::TokenField* _field;
};

class ZDOSXPreferenceNormalLabel : public ZDOSXLabel {
public:
  explicit ZDOSXPreferenceNormalLabel(QString const& title);
};

class ZDOSXPreferenceSmallHeadingLabel : public ZDOSXLabel {
public:
  explicit ZDOSXPreferenceSmallHeadingLabel(QString const& title);
};

class ZDOSXPreferenceHeadingLabel : public ZDOSXLabel {
public:
  explicit ZDOSXPreferenceHeadingLabel(QString const& title);
};

class ZDOSXPreferenceHeadingTile : public ZDOSXTileWithBackingView {
public:
  explicit ZDOSXPreferenceHeadingTile(QString const& title);
};

class ZDOSXPreferenceItemView : public ZDOSXView {
public:
  ZDOSXPreferenceItemView(hxc::Rect const& frame, zdui::appkit::View* control, QString const& title,
                          QString const& description, double controlHeight = 25);
  [[nodiscard]] zdui::appkit::View* control() const { return _control; }
  [[nodiscard]] ZDOSXLabel* titleLabel() const { return _titleLabel; }
  [[nodiscard]] ZDOSXLabel* descriptionLabel() const { return _descriptionLabel; }
  [[nodiscard]] ZDOSXTessellation* container() const { return _container; }
  // The height the row needs at the width to show its description whole beside its column (at
  // least the column's title and control).
  [[nodiscard]] double requiredHeightForWidth(double width) const;
  // Accepted and ignored: the row's owner enables its control itself.
  void setEnableOnEntireView(bool) {}

private:
  ZDOSXTessellation* _container;
  zdui::appkit::View* _control;
  QString _title;
  QString _description;
  double _columnWidth = 280;
  double _columnHeight = 0;
  ZDOSXLabel* _titleLabel = nullptr;
  ZDOSXLabel* _descriptionLabel;
};
