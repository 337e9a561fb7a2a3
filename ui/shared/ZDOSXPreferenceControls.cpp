/*
 * Wraps Qt input widgets as kit views and builds the rows that hold them. Each control hands a new
 * widget to the widget host, which parents it and keeps it at the view's size, then casts it back
 * to its own type and connects the signal or handler that runs the action. Loading a value from
 * code does not run that action, so refreshing a pane does not look like a user's edit. The item
 * view sets a wrapped description beside a column of title and control, and derives the row's
 * height from both.
 */
#include "ui/shared/ZDOSXPreferenceControls.h"

#include <algorithm>
#include <cmath>

#include "ui/kit/appearance/KitAppearance.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;

namespace {

zd::ui::AppAppearance const& zdPrefsAppearance() { return zd::ui::AppAppearance::defaultAppearance(); }

void zdPrefsStyleLabel(ZDOSXLabel& label, QString const& title, zd::ui::FontPtr const& font) {
  label.setText(title);
  label.setMultiline(false);
  label.setTruncateWithEllipsis(true);
  label.setVerticalAlignment(2);
  label.setHorizontalAlignment(zd::ui::kAlignLeft);
  label.setFont(font);
  label.setTextColour(zdPrefsAppearance().primaryForegroundColour());
}

} // namespace

ZDOSXPreferenceWidgetHost::ZDOSXPreferenceWidgetHost(hxc::Rect const& frame, QWidget* widget)
    : ZDOSXView(frame), _widget(widget) {
  // The host owns the widget from here on and deletes it. Reparenting also hides a widget, hence
  // the show() below.
  widget->setParent(this);
  widget->setGeometry(0, 0, static_cast<int>(frame.size.width), static_cast<int>(frame.size.height));
  widget->show();
}

void ZDOSXPreferenceWidgetHost::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  _widget->setGeometry(0, 0, static_cast<int>(bounds().size.width), static_cast<int>(bounds().size.height));
}

ZDOSXPreferenceCheckbox::ZDOSXPreferenceCheckbox(QString const& title)
    : ZDOSXPreferenceWidgetHost(hxc::Rect(0, 0, 100, 20), new QCheckBox(title)) {
  _box = static_cast<QCheckBox*>(hostedWidget());
  QFont font = zdPrefsAppearance().smallFont()->boldVersion()->platformFont();
  _box->setFont(font);
  // clicked comes from the user only (a click or the space bar), never from setChecked.
  QObject::connect(_box, &QCheckBox::clicked, this, [this](bool) { runAction(); });
}

void ZDOSXPreferenceCheckbox::setState(bool on) {
  if (_box->isChecked() != on) {
    _box->setChecked(on);
  }
}

ZDOSXPreferenceButton::ZDOSXPreferenceButton(QString const& title)
    : ZDOSXPreferenceWidgetHost(hxc::Rect(0, 0, 100, 20), new QPushButton(title)) {
  _button = static_cast<QPushButton*>(hostedWidget());
  _button->setFont(zdPrefsAppearance().normalFont()->platformFont());
  QObject::connect(_button, &QPushButton::clicked, this, [this](bool) { runAction(); });
}

ZDOSXPreferencePopUpButton::ZDOSXPreferencePopUpButton(hxc::Rect const& frame)
    : ZDOSXPreferenceWidgetHost(frame, new QComboBox()) {
  _box = static_cast<QComboBox*>(hostedWidget());
  _box->setFont(zdPrefsAppearance().normalFont()->platformFont());
  // activated comes from the user's choice only, also when the same entry is chosen again.
  QObject::connect(_box, &QComboBox::activated, this, [this](int) { runAction(); });
}

// Rebuilding the list selects the first entry, whatever was chosen before, or nothing when titles
// is empty. The caller has to select the wanted entry again; the blocker keeps the box's signals
// quiet meanwhile.
void ZDOSXPreferencePopUpButton::setChoices(QStringList const& titles) {
  QSignalBlocker const quiet(_box);
  _box->clear();
  _box->addItems(titles);
}

// Shows an entry without running the action. An index out of range, such as 3 in a list of three,
// keeps the present choice.
void ZDOSXPreferencePopUpButton::selectIndex(int index) {
  if (index < 0 || index >= _box->count() || index == _box->currentIndex()) {
    return;
  }
  QSignalBlocker const quiet(_box);
  _box->setCurrentIndex(index);
}

// Acts as a user's choice would. setCurrentIndex does not emit activated, so the signal is emitted
// by hand, and the action runs even when the entry was already current.
void ZDOSXPreferencePopUpButton::chooseIndex(int index) {
  if (index < 0 || index >= _box->count()) {
    return;
  }
  _box->setCurrentIndex(index);
  emit _box->activated(index);
}

ZDOSXPreferenceTextField::ZDOSXPreferenceTextField() : ZDOSXPreferenceWidgetHost(hxc::Rect(0, 0, 10, 10), new QLineEdit()) {
  _field = static_cast<QLineEdit*>(hostedWidget());
  _field->setFont(zdPrefsAppearance().normalFont()->platformFont());
  QObject::connect(_field, &QLineEdit::editingFinished, this, [this] { runAction(); });
}

// Leaves a focused field alone so that a refresh cannot overwrite what is being typed; the skipped
// text is not kept for later. Equal text is skipped too, as setting it would move the cursor.
// setText does not emit editingFinished, so no action runs.
void ZDOSXPreferenceTextField::reloadText(QString const& text) {
  if (_field->hasFocus() || _field->text() == text) {
    return;
  }
  _field->setText(text);
}

ZDOSXPreferenceTokenField::ZDOSXPreferenceTokenField()
    : ZDOSXPreferenceWidgetHost(hxc::Rect(0, 0, 10, 10), new zdui::appkit::TokenField()) {
  _field = static_cast<zdui::appkit::TokenField*>(hostedWidget());
  _field->setFont(zdPrefsAppearance().normalFont()->platformFont());
  _field->setCommitHandler([this] { runAction(); });
}

QLineEdit* ZDOSXPreferenceTokenField::lineEdit() const { return _field->editor(); }

ZDOSXPreferenceNormalLabel::ZDOSXPreferenceNormalLabel(QString const& title) {
  zdPrefsStyleLabel(*this, title, zdPrefsAppearance().smallFont());
}

ZDOSXPreferenceSmallHeadingLabel::ZDOSXPreferenceSmallHeadingLabel(QString const& title) {
  zdPrefsStyleLabel(*this, title, zdPrefsAppearance().smallFont()->boldVersion());
}

ZDOSXPreferenceHeadingLabel::ZDOSXPreferenceHeadingLabel(QString const& title) {
  zdPrefsStyleLabel(*this, title, zdPrefsAppearance().largeFont());
}

ZDOSXPreferenceHeadingTile::ZDOSXPreferenceHeadingTile(QString const& title)
    : ZDOSXTileWithBackingView(hxc::Size(0, zdPrefsAppearance().largeFont()->oneLineHeightAtLeast(20)), ZDEdgeInsets{0, 10, 0, 10},
                               new ZDOSXPreferenceHeadingLabel(title)) {
  addBorder(hxc::EBorderComponents::MinYEdge);
}

ZDOSXPreferenceItemView::ZDOSXPreferenceItemView(hxc::Rect const& frame, zdui::appkit::View* control, QString const& title,
                                                 QString const& description, double controlHeight)
    : ZDOSXView(frame), _control(control), _title(title), _description(description) {
  _container = new ZDOSXTessellation(bounds(), 1);
  _container->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  addSubview(_container);
  auto* column = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), 2);
  std::vector<ZDOSXTilePtr> columnTiles;
  if (!title.isEmpty()) {
    _titleLabel = new ZDOSXLabel();
    zdPrefsStyleLabel(*_titleLabel, title, zdPrefsAppearance().smallFont()->boldVersion());
    columnTiles.push_back(std::make_shared<ZDOSXTile>(hxc::Size(0, _titleLabel->font()->oneLineHeightAtLeast(18)), ZDEdgeInsets{}, _titleLabel));
    _columnHeight += columnTiles.back()->size().height;
  }
  // Title row plus control, kept for requiredHeightForWidth: a title of 18 over a control of 24
  // gives 42, and without a title 24.
  _columnHeight += controlHeight;
  columnTiles.push_back(std::make_shared<ZDOSXTile>(hxc::Size(0, controlHeight), ZDEdgeInsets{0, 0, 0, 10}, control));
  column->setHeadTiles(columnTiles);
  _descriptionLabel = new ZDOSXLabel();
  // Sets one line and left alignment, so the two overrides for the description have to follow it.
  zdPrefsStyleLabel(*_descriptionLabel, description, zdPrefsAppearance().smallFont());
  // The description wraps over the row's height, set flush right against the column.
  _descriptionLabel->setMultiline(true);
  _descriptionLabel->setHorizontalAlignment(zd::ui::kAlignRight);
  auto descriptionTile = std::make_shared<ZDOSXTile>(hxc::Size(100, 0), ZDEdgeInsets{0, 10, 0, 10}, _descriptionLabel);
  // A control wider than the column (a checkbox with a long title) widens its own row's column
  // rather than being cut off at the window's edge.
  if (auto* host = dynamic_cast<ZDOSXPreferenceWidgetHost*>(control); host && host->hostedWidget()) {
    // The 10 covers the control tile's inset. A hint of 200 gives 280, 300 gives 310 and 450 gives
    // 400. The width must be settled before the column's tile is made from it.
    _columnWidth = std::clamp<double>(host->hostedWidget()->sizeHint().width() + 10, 280, 400);
  }
  auto columnTile = std::make_shared<ZDOSXTile>(hxc::Size(_columnWidth, 0), ZDEdgeInsets{}, column);
  _container->setHeadTiles({descriptionTile, columnTile});
  _container->designateTileAsMainTile(descriptionTile, hxc::Size(100, 0));
}

double ZDOSXPreferenceItemView::requiredHeightForWidth(double width) const {
  // The description's tile: what the column leaves, less its insets, at least its minimum.
  double const descriptionWidth = std::max(100.0, width - _columnWidth) - 20;
  // (And a little room under it, as the rows' designed heights leave, before the next row's.)
  double const gap = std::ceil(_descriptionLabel->font()->oneLineHeight() * 0.5);
  // The taller side decides: a description of 40 with a gap of 8 needs 48 and beats a column of
  // 42, which gets no gap.
  return std::max(_columnHeight, _descriptionLabel->requiredHeightForWidth(descriptionWidth) + gap);
}
