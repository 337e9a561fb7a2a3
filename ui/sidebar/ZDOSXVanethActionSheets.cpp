/*
 * Builds the common frame of a sheet (title, controls area, footer) and fills it for two uses:
 * entering a collaborator and editing a project's title and description. The base constructor runs
 * first and creates the controls layout, so a subclass constructor can add its fields to it
 * straight away. A click on a footer button reaches a virtual method that ends the sheet as done
 * or cancelled. The typed values stay in the widgets until the caller reads them through the
 * accessors, so that must happen while the sheet exists.
 */
#include "ui/sidebar/ZDOSXVanethActionSheets.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/resources/ZDLocalisationManager.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

QString zdCatalogueText(hxc::String const& text) { return zdui::appkit::toQString(text); }

// The fixed height of 2 counts twice in kRequiredHeightMinusCustomControls.
QFrame* zdActionSheetRule(QWidget* parent) {
  auto* rule = new QFrame(parent);
  rule->setFrameShape(QFrame::HLine);
  rule->setFixedHeight(2);
  return rule;
}

} // namespace

// The rows other than the controls area must add up to kRequiredHeightMinusCustomControls: title
// 30, rule 2, gap 5, gap 5, rule 2, footer 45, together 89. Whoever changes one of these heights
// has to change the constant too, or the subclass's area gets a different height from the one it
// asked for.
ZDOSXVanethActionSheet::ZDOSXVanethActionSheet(QString const& title, double customControlsViewHeight,
                                               QString const& okButtonTitle, QString const& cancelButtonTitle, double width)
    : Sheet(hxc::Size(width, kRequiredHeightMinusCustomControls + customControlsViewHeight)) {
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  QPalette background = palette();
  background.setColor(QPalette::Window, appearance.basicBackgroundColour()->platformColour());
  setPalette(background);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  _titleLabel = new QLabel(title, this);
  auto const [titleFont, titleColour] = appearance.sheetTitleTextFontColourPair();
  _titleLabel->setFont(titleFont->platformFont());
  QPalette titlePalette = _titleLabel->palette();
  titlePalette.setColor(QPalette::WindowText, titleColour->platformColour());
  _titleLabel->setPalette(titlePalette);
  _titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  _titleLabel->setFixedHeight(30);
  _titleLabel->setContentsMargins(10, 0, 10, 0);
  layout->addWidget(_titleLabel);
  layout->addWidget(zdActionSheetRule(this));
  layout->addSpacing(5);
  _customControlsView = new QVBoxLayout();
  _customControlsView->setContentsMargins(10, 0, 10, 0);
  // Stretch 1 gives the controls area all the height the fixed rows leave, which is
  // customControlsViewHeight at the initial size.
  layout->addLayout(_customControlsView, 1);
  layout->addSpacing(5);
  layout->addWidget(zdActionSheetRule(this));
  // The footer is 45 high; its buttons sit at the right end, OK last, each in a 90-wide slot
  // that keeps 10 free on its right.
  auto* footerView = new QWidget(this);
  footerView->setFixedHeight(45);
  auto* footer = new QHBoxLayout(footerView);
  footer->setContentsMargins(0, 0, 0, 0);
  footer->setSpacing(0);
  footer->addStretch(1);
  ZDLocalisationManager* const texts = ZDLocalisationManager::defaultManager();
  // Adding the buttons to the footer's layout below makes footerView their parent in place of the
  // sheet.
  _cancelButton = new QPushButton(cancelButtonTitle.isEmpty() ? zdCatalogueText(texts->cancel()) : cancelButtonTitle, this);
  _okButton = new QPushButton(okButtonTitle.isEmpty() ? zdCatalogueText(texts->ok()) : okButtonTitle, this);
  for (auto* button : {_cancelButton, _okButton}) {
    button->setFont(appearance.normalFont()->platformFont());
    button->setFixedWidth(80);
    footer->addWidget(button);
    footer->addSpacing(10);
  }
  layout->addWidget(footerView);
  // The lambdas call the virtual methods at click time, so a subclass's override takes effect
  // although the connection is made in the base constructor.
  QObject::connect(_okButton, &QPushButton::clicked, this, [this] { saveButtonPressed(); });
  QObject::connect(_cancelButton, &QPushButton::clicked, this, [this] { cancelButtonPressed(); });
}

// The area of 40 makes the sheet 89 + 40 = 129 high and leaves 10 beside the 30-high field.
ZDOSXVanetAddCollaboratorSheet::ZDOSXVanetAddCollaboratorSheet()
    : ZDOSXVanethActionSheet(QStringLiteral("Added a collaborator to this project..."), 40,
                             zdCatalogueText(ZDLocalisationManager::defaultManager()->add()),
                             zdCatalogueText(ZDLocalisationManager::defaultManager()->cancel())) {
  _collaboratorHandlerInputField = new QLineEdit(this);
  _collaboratorHandlerInputField->setPlaceholderText(
      QStringLiteral("Enter the e-mail address of a user of the Zendri web service..."));
  _collaboratorHandlerInputField->setAccessibleName(zdCatalogueText(ZDLocalisationManager::defaultManager()->username()));
  _collaboratorHandlerInputField->setFixedHeight(30);
  customControlsView()->addWidget(_collaboratorHandlerInputField);
}

// Returns the field's text as typed, in UTF-8; an empty field gives an empty string.
hxc::String ZDOSXVanetAddCollaboratorSheet::collaboratorHandle() const {
  return hxc::String(_collaboratorHandlerInputField->text().toStdString());
}

// Of the 210 for the controls, the title field takes 30 and the gap 10; the description stretches
// over the remaining 170.
ZDOSXVanethMetadataEditSheet::ZDOSXVanethMetadataEditSheet(hxc::String const& title, hxc::String const& description)
    : ZDOSXVanethActionSheet(QStringLiteral("Update the project title and description..."), 210,
                             zdCatalogueText(ZDLocalisationManager::defaultManager()->update()),
                             zdCatalogueText(ZDLocalisationManager::defaultManager()->cancel())),
      _givenDescription(description) {
  _titleInputField = new QLineEdit(zdui::appkit::toQString(title), this);
  _titleInputField->setPlaceholderText(QStringLiteral("Enter project title..."));
  _titleInputField->setFixedHeight(30);
  customControlsView()->addWidget(_titleInputField);
  customControlsView()->addSpacing(10);
  _descTextView = new QPlainTextEdit(this);
  // Remembered here because the document drops the difference between CR LF and LF;
  // currentDescription needs it after an edit.
  _crlf = description.getStdString().find("\r\n") != std::string::npos;
  // The document makes a paragraph of every line; one break per line end.
  QString shown = zdui::appkit::toQString(description);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  _descTextView->setPlainText(shown);
  customControlsView()->addWidget(_descTextView, 1);
  // Connected only after setPlainText, so filling the view does not count as an edit. The flag is
  // never cleared: typing a letter and deleting it again still counts.
  QObject::connect(_descTextView->document(), &QTextDocument::contentsChanged, this, [this] { _descriptionEdited = true; });
}

hxc::String ZDOSXVanethMetadataEditSheet::currentTitle() const { return hxc::String(_titleInputField->text().toStdString()); }

hxc::String ZDOSXVanethMetadataEditSheet::currentDescription() const {
  // Skips the trip through the document, which would not preserve every line end, such as a lone
  // CR.
  if (!_descriptionEdited) return _givenDescription;
  // The raw text keeps no-break spaces (toPlainText would make them blanks).
  QString text = _descTextView->document()->toRawText();
  QString const lineEnd = _crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
  // Return makes a paragraph separator and Shift+Return a line separator; both become the same
  // line end. With _crlf set, "a", separator, "b" is returned as "a\r\nb".
  text.replace(QChar(QChar::ParagraphSeparator), lineEnd);
  text.replace(QChar(QChar::LineSeparator), lineEnd);
  return hxc::String(text.toStdString());
}
