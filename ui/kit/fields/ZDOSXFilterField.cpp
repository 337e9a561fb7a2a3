// ZDOSXTextField, ZDOSXFilterTextField and ZDOSXFilterField.
#include "ui/kit/fields/ZDOSXFilterField.h"

#include <QFocusEvent>
#include <QToolButton>

#include "platform/appkit/WidgetHostView.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/categories/ZDOSXPlatformChecks.h"
#include "ui/kit/labels/ZDOSXLabel.h"

// ---- ZDOSXTextField ----

ZDOSXTextField::ZDOSXTextField(hxc::Rect const& frame) : ZDOSXView(frame) {
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  _textField = new QLineEdit();
  _textField->setReadOnly(true);
  _textField->setFrame(false);
  // The line edit paints no background of its own, so the one drawn by the surrounding view shows
  // through.
  _textField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
  setFont(appearance.normalFont());
  setTextColour(appearance.primaryForegroundColour());
  auto* host = new zdui::appkit::WidgetHostView(bounds(), _textField);
  // The host starts at the view's bounds and follows its width and height from then on.
  host->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  addSubview(host);
}

QString ZDOSXTextField::text() const { return _textField->text(); }

void ZDOSXTextField::setText(QString const& text) { _textField->setText(text); }

void ZDOSXTextField::setTextColour(zd::ui::ColourPtr const& colour) {
  // A null colour keeps the present one.
  if (colour) {
    // The palette is copied, changed in one role and set again, so the other roles keep their
    // colours.
    QPalette palette = _textField->palette();
    palette.setColor(QPalette::Text, colour->platformColour());
    _textField->setPalette(palette);
  }
}

void ZDOSXTextField::setFont(zd::ui::FontPtr const& font) {
  if (font) {
    _textField->setFont(font->platformFont());
  }
}

// ---- ZDOSXFilterTextField ----

void ZDOSXFilterTextField::focusInEvent(QFocusEvent* event) {
  // Qt's own handling comes first, so the delegate is told about a field that has already
  // processed its focus change.
  QLineEdit::focusInEvent(event);
  if (_focusDelegate != nullptr) {
    _focusDelegate->textFieldDidBecomeFirstResponder(this);
  }
}

void ZDOSXFilterTextField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // The delegate is null once the owning field has begun its destruction.
  if (_focusDelegate != nullptr) {
    _focusDelegate->textFieldDidResignFirstResponder(this);
  }
}

// ---- ZDOSXFilterField ----

ZDOSXFilterField::ZDOSXFilterField(hxc::Rect const& frame, QImage const& icon) : ZDOSXView(frame) {
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  setOutlineShape(kOutlineShapeRoundedRectangle);
  setBorderComponents(hxc::EBorderComponents::All);
  setBorderColour(appearance.borderColour());
  setBorderWidth(appearance.standardBorderWidth());

  // The colours are fetched once and kept; later changes of focus, text and count only choose
  // among these stored ones.
  _backgroundColourWhenNotInFocus = appearance.lighterBackgroundColour();
  _backgroundColourWhenInFocus = appearance.lightBackgroundColour();
  _filterIconColourWhenNoSearchText = appearance.heavyForegroundColour();
  _filterIconColourForEmptyResultSet = zd::ZDColour::redColour()->lighterColour(0.2);
  _filterIconColourForNonEmptyResultSet = zd::ZDColour::zendriBlue()->lighterColour(0.2);

  _tessellation = new ZDOSXTessellation(bounds(), ZDOSXTessellationOrientationHorizontal);
  _tessellation->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  addSubview(_tessellation);

  _filterIconView = new ZDOSXImageView(hxc::Rect(0, 0, 12, 12));
  _filterIconView->setImage(icon);
  _filterIconView->setTintColour(_filterIconColourWhenNoSearchText);
  _filterIconView->setVerticalAlignment(2);
  _filterIconView->setHorizontalAlignment(2);
  _filterIconView->setToolTip(QStringLiteral("Filter the table..."));

  // The filter field passes itself as the focus delegate, which is why its destructor has to
  // withdraw it again.
  _textField = new ZDOSXFilterTextField(this);
  _textField->setFrame(false);
  _textField->setAttribute(Qt::WA_MacShowFocusRect, false);
  _textField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
  QPalette palette = _textField->palette();
  palette.setColor(QPalette::Text, appearance.heavyForegroundColour()->platformColour());
  if (zdosx::isMojave()) {
    palette.setColor(QPalette::PlaceholderText, appearance.heavyForegroundColour()->platformColour());
  }
  _textField->setPalette(palette);
  _textField->setFont(appearance.smallFont()->platformFont());
  _textField->setPlaceholderText(QStringLiteral("Filter"));
  // textEdited is sent for the user's edits but not for setText, so a text set by code does not
  // reach the change handler this way.
  QObject::connect(_textField, &QLineEdit::textEdited, this, [this](QString const&) { filterTextChanged(); });

  auto* textHost = new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 10, 10), _textField);
  auto const textTile = std::make_shared<ZDOSXTile>(hxc::Size(minimumTextFieldWidth(), 0), ZDEdgeInsets{}, textHost);
  // The insets are top 5, left 4, bottom 5 and right 2: of the 18 in width, 4 and 2 go to the
  // sides and 12 remain, the width of the icon view.
  auto const iconTile = std::make_shared<ZDOSXTile>(hxc::Size(18, 0), ZDEdgeInsets{5, 4, 5, 2}, _filterIconView);
  _tessellation->setHeadTiles({iconTile, textTile});

  _resultCountLabel = new ZDOSXLabel(hxc::Rect(0, 0, 20, 20));
  _resultCountLabel->setTextColour(appearance.mediumForegroundColour());
  _resultCountLabel->setHorizontalAlignment(0);

  _clearButton = makeZDOSXClearButton(QStringLiteral("Clear the current search results"), appearance.mediumForegroundColour());
  // With this field as the context object, Qt drops the connection when the field is destroyed.
  QObject::connect(_clearButton, &QToolButton::clicked, this, [this] { clearButtonPressed(); });
  auto* buttonHost = new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 11, 11), _clearButton);

  _clearButtonTile = std::make_shared<ZDOSXTile>(hxc::Size(20, 0), ZDEdgeInsets{}, buttonHost, ZDOSXTilePayloadPlacementCentre);
  _resultCountLabelTile = std::make_shared<ZDOSXTile>(hxc::Size(20, 0), ZDEdgeInsets{}, _resultCountLabel);
  _tessellation->setTailTiles({_clearButtonTile, _resultCountLabelTile});
  // The field starts empty, so both tail tiles are present but switched off until there is text,
  // and for the count also a reported result.
  _clearButtonTile->setActive(false);
  _resultCountLabelTile->setActive(false);

  _tessellation->designateTileAsMainTile(textTile, textTile->size());
  // Needs the label, its tile and the text field, so it comes after all three are made. It writes
  // the first "0" and gives the count tile a width measured from it.
  setFilterCount(0);
  setBackgroundColour(_backgroundColourWhenNotInFocus);
}

// The line edit can still exist after this class's own members are gone, and losing the focus
// during that teardown would call back into a half-destroyed delegate.
ZDOSXFilterField::~ZDOSXFilterField() { _textField->forgetFocusDelegate(); }

void ZDOSXFilterField::setTextFieldPlaceholderString(QString const& placeholder) { _textField->setPlaceholderText(placeholder); }

void ZDOSXFilterField::clearButtonPressed() {
  // An empty field returns early, so the change handler is not called for a clear that changes
  // nothing.
  if (_textField->text().isEmpty()) {
    return;
  }
  _textField->setText(QString());
  // setText does not send textEdited, so the change is reported by hand.
  filterTextChanged();
}

// Runs after each edit by the user and after a clear. The handler comes first and may report its
// count from inside the call; the clear button is then switched and the tiles are laid out for
// both at once.
void ZDOSXFilterField::filterTextChanged() {
  QString const text = _textField->text();
  if (_textChangeHandler) {
    // The copy keeps the running function alive if the handler sets another one during its own
    // call.
    TextChangeHandler const handler = _textChangeHandler;
    handler(text);
  }
  _clearButtonTile->setActive(!text.isEmpty());
  if (!text.isEmpty()) {
    // The clear button may just have appeared, and updateFilterResultCount lays the tiles out only
    // when the count appears or goes.
    recomputeTessellation();
  } else {
    // With no text there is no result to wait for, so the icon colour and the count are reset here
    // without the owner's help.
    updateFilterResultCount(0);
    recomputeTessellation(); // the clear button went as well
  }
}

// Takes the owner's result for the present text and sets the icon colour, the count and whether
// the count is visible.
void ZDOSXFilterField::updateFilterResultCount(uint64_t count) {
  bool const countWasShown = _resultCountLabelTile->active();
  // The text decides, not the count: a report of 7 that comes in after the field was emptied is
  // stored as 0 and stays hidden.
  if (!_textField->text().isEmpty()) {
    // With text in the field, 0 results pick the colour for an empty result set and 3 results the
    // one for matches.
    _filterIconView->setTintColour(count > 0 ? _filterIconColourForNonEmptyResultSet : _filterIconColourForEmptyResultSet);
    setFilterCount(count);
    _resultCountLabelTile->setActive(true);
  } else {
    _filterIconView->setTintColour(_filterIconColourWhenNoSearchText);
    setFilterCount(0);
    _resultCountLabelTile->setActive(false);
  }
  // Compared with the state at the start, so a count that was visible and remains so causes no new
  // layout here.
  if (_resultCountLabelTile->active() != countWasShown) {
    recomputeTessellation();
  }
}

void ZDOSXFilterField::setFilterCount(uint64_t count) {
  _filterCount = count;
  QString const text = QString::number(count);
  _resultCountLabel->setText(text);
  // The user's text is put in last, so a "%1" typed into the field is shown as typed and not taken
  // for a placeholder.
  _resultCountLabel->setToolTip(QStringLiteral("%1 results found matching text '%2'").arg(count).arg(_textField->text()));
  // The tile gets a fifth more than the measured digits, so a text 10 wide gives 12; without a
  // font the width is 20.
  double const width = _resultCountLabel->font() ? _resultCountLabel->font()->widthOfText(text) * 1.2 : 20;
  _resultCountLabelTile->setSize(hxc::Size(width, _resultCountLabelTile->size().height));
}

std::shared_ptr<hxc::BaseError<>> ZDOSXFilterField::addLeftItem(zdui::appkit::View* view, double width, ZDEdgeInsets insets) {
  // A copy of the list is changed and handed back to the tessellation. Each new item goes to the
  // front, so adding A and then B gives B, A, icon, text.
  auto tiles = _tessellation->headTiles();
  tiles.insert(tiles.begin(), std::make_shared<ZDOSXTile>(hxc::Size(width, 0), insets, view));
  _tessellation->setHeadTiles(std::move(tiles));
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> ZDOSXFilterField::addRightItem(zdui::appkit::View* view, double width, ZDEdgeInsets insets) {
  auto tiles = _tessellation->tailTiles();
  // New items go to the end, behind the clear button and the count, and keep the order in which
  // they were added.
  tiles.push_back(std::make_shared<ZDOSXTile>(hxc::Size(width, 0), insets, view));
  _tessellation->setTailTiles(std::move(tiles));
  return nullptr;
}

void ZDOSXFilterField::recomputeTessellation() {
  _textField->update();
  _tessellation->retile();
}

void ZDOSXFilterField::frameSizeChanged(hxc::Size const& oldSize) {
  // The tiles are laid out for the new size before the base class renews its mouse tracking.
  recomputeTessellation();
  ZDOSXView::frameSizeChanged(oldSize);
}

void ZDOSXFilterField::textFieldDidBecomeFirstResponder(QLineEdit* field) {
  // Only the field's own line edit may change the background.
  if (field == _textField) {
    textFieldGainedFocus();
  }
}

void ZDOSXFilterField::textFieldDidResignFirstResponder(QLineEdit* field) {
  if (field == _textField) {
    textFieldLostFocus();
  }
}

void ZDOSXFilterField::textFieldGainedFocus() {
  setBackgroundColour(_backgroundColourWhenInFocus);
  setNeedsDisplay();
}

void ZDOSXFilterField::textFieldLostFocus() {
  // A field that still holds text keeps the focused background, so an active filter stays visible
  // after the focus has moved on.
  if (_textField->text().isEmpty()) {
    setBackgroundColour(_backgroundColourWhenNotInFocus);
  }
  setNeedsDisplay();
}
