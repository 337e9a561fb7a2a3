// ZDOSXInputField: a line edit with a clear button in a tile layout.
#include "ui/kit/labels/ZDOSXInputField.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QToolButton>

#include "platform/appkit/ImageSupport.h"
#include "platform/appkit/WidgetHostView.h"
#include "ui/kit/utilities/ZDImageUtilities.h"

void ZDOSXFocusReportingLineEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (_focusHandler) {
    FocusHandler const handler = _focusHandler;
    handler(true);
  }
}

void ZDOSXFocusReportingLineEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (_focusHandler) {
    FocusHandler const handler = _focusHandler;
    handler(false);
  }
}

QToolButton* makeZDOSXClearButton(QString const& tooltip, zd::ui::ColourPtr const& colour) {
  auto* button = new QToolButton();
  double const ratio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
  QImage image = zdui::appkit::stopProgressFreestandingTemplateImage(hxc::Size(11, 11), std::max(1.0, ratio));
  if (colour) {
    image = zd::ui::imageRecolouredWithColour(image, colour);
  }
  button->setIcon(QIcon(QPixmap::fromImage(image)));
  button->setIconSize(QSize(11, 11));
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0px; }"));
  button->setToolTip(tooltip);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

ZDOSXInputField::ZDOSXInputField(hxc::Rect const& frame, QString const& placeholder, bool secure, bool showClearButtonWhenFilled)
    : ZDOSXView(frame), _showClearButtonWhenFilled(showClearButtonWhenFilled) {
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  setOutlineShape(kOutlineShapeRoundedRectangle);
  setBorderColour(appearance.lightForegroundColour());
  setBorderWidth(appearance.standardBorderWidth());
  setBackgroundColour(appearance.basicBackgroundColour());

  _tessellation = new ZDOSXTessellation(bounds(), ZDOSXTessellationOrientationHorizontal);
  _tessellation->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  addSubview(_tessellation);

  _textField = new ZDOSXFocusReportingLineEdit();
  _textField->setFrame(false);
  _textField->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
  _textField->setPlaceholderText(placeholder);
  _textField->setAttribute(Qt::WA_MacShowFocusRect, false);
  QPalette palette = _textField->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, appearance.primaryForegroundColour()->platformColour());
  _textField->setPalette(palette);
  _textField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
  QObject::connect(_textField, &QLineEdit::textEdited, this, [this](QString const&) { textChanged(); });
  QObject::connect(_textField, &QLineEdit::returnPressed, this, [this] {
    if (_editingCompletionHandler) {
      TextHandler const handler = _editingCompletionHandler;
      handler(text());
    }
  });
  _textField->setFocusHandler([this](bool gained) {
    if (!gained && _focusMovedAwayHandler) {
      TextHandler const handler = _focusMovedAwayHandler;
      handler(text());
    }
  });
  auto* textHost = new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 10, 10), _textField);
  _textFieldTile = std::make_shared<ZDOSXTile>(hxc::Size(minimumTextFieldWidth(), 0), ZDEdgeInsets{3, 3, 0, 3}, textHost);

  std::vector<ZDOSXTilePtr> tiles{_textFieldTile};
  if (_showClearButtonWhenFilled) {
    _clearButton = makeZDOSXClearButton(QStringLiteral("Clear the text"), appearance.mediumForegroundColour());
    QObject::connect(_clearButton, &QToolButton::clicked, this, [this] { clearButtonPressed(); });
    auto* buttonHost = new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 11, 11), _clearButton);
    _clearButtonTile = std::make_shared<ZDOSXTile>(hxc::Size(20, 0), ZDEdgeInsets{}, buttonHost, ZDOSXTilePayloadPlacementCentre);
    _clearButtonTile->setActive(false);
    tiles.push_back(_clearButtonTile);
  }
  _tessellation->setHeadTiles(tiles);
  _tessellation->designateTileAsMainTile(_textFieldTile, hxc::Size(minimumTextFieldWidth(), 0));
  setFont(appearance.normalFont());
}

ZDOSXInputField::~ZDOSXInputField() = default;

QString ZDOSXInputField::text() const { return _textField->text(); }

void ZDOSXInputField::setText(QString const& text) { _textField->setText(text); }

bool ZDOSXInputField::enabled() const { return _textField->isEnabled(); }

void ZDOSXInputField::setEnabled(bool enabled) { _textField->setEnabled(enabled); }

Qt::Alignment ZDOSXInputField::alignment() const { return _textField->alignment(); }

void ZDOSXInputField::setAlignment(Qt::Alignment alignment) { _textField->setAlignment(alignment); }

void ZDOSXInputField::setFont(zd::ui::FontPtr font) {
  _font = std::move(font);
  if (_font) {
    _textField->setFont(_font->platformFont());
  }
}

void ZDOSXInputField::setAccessibilityTitle(QString const& title) {
  _textField->setAccessibleName(title);
  setAccessibleName(title);
}

bool ZDOSXInputField::clearButtonShown() const { return _clearButtonTile && _clearButtonTile->active() && !_clearButtonTile->shouldHide(); }

void ZDOSXInputField::textChanged() {
  if (_textChangeHandler) {
    TextHandler const handler = _textChangeHandler;
    handler(text());
  }
  if (_clearButtonTile) {
    _clearButtonTile->setActive(!text().isEmpty());
    recomputeTessellation();
  }
}

void ZDOSXInputField::clearButtonPressed() {
  if (text().isEmpty()) {
    return;
  }
  _textField->setText(QString());
  textChanged();
}

void ZDOSXInputField::recomputeTessellation() {
  _textField->update();
  _tessellation->retile();
}

void ZDOSXInputField::frameSizeChanged(hxc::Size const& oldSize) {
  recomputeTessellation();
  ZDOSXView::frameSizeChanged(oldSize);
}
