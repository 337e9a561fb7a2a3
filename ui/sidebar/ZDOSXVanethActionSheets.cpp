#include "ui/sidebar/ZDOSXVanethActionSheets.h"
#include "platform/appkit/StringBridge.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

QFrame* zdActionSheetRule(QWidget* parent) {
  auto* rule = new QFrame(parent);
  rule->setFrameShape(QFrame::HLine);
  rule->setFixedHeight(2);
  return rule;
}

} // namespace

ZDOSXVanethActionSheet::ZDOSXVanethActionSheet(QString const& title, double customControlsViewHeight,
                                               QString const& okButtonTitle, QString const& cancelButtonTitle, double width)
    : Sheet(hxc::Size(width, kRequiredHeightMinusCustomControls + customControlsViewHeight)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  _titleLabel = new QLabel(title, this);
  QFont bold = _titleLabel->font();
  bold.setBold(true);
  _titleLabel->setFont(bold);
  _titleLabel->setFixedHeight(30);
  _titleLabel->setContentsMargins(10, 0, 10, 0);
  layout->addWidget(_titleLabel);
  layout->addWidget(zdActionSheetRule(this));
  layout->addSpacing(5);
  _customControlsView = new QVBoxLayout();
  _customControlsView->setContentsMargins(10, 0, 10, 0);
  layout->addLayout(_customControlsView, 1);
  layout->addSpacing(5);
  layout->addWidget(zdActionSheetRule(this));
  auto* footer = new QHBoxLayout();
  footer->setContentsMargins(0, 8, 0, 8);
  footer->addStretch(1);
  _cancelButton = new QPushButton(cancelButtonTitle.isEmpty() ? QStringLiteral("Cancel") : cancelButtonTitle, this);
  _okButton = new QPushButton(okButtonTitle.isEmpty() ? QStringLiteral("OK") : okButtonTitle, this);
  for (auto* button : {_cancelButton, _okButton}) {
    button->setFixedWidth(90);
    footer->addWidget(button);
    footer->addSpacing(10);
  }
  layout->addLayout(footer);
  QObject::connect(_okButton, &QPushButton::clicked, this, [this] { saveButtonPressed(); });
  QObject::connect(_cancelButton, &QPushButton::clicked, this, [this] { cancelButtonPressed(); });
}

ZDOSXVanetAddCollaboratorSheet::ZDOSXVanetAddCollaboratorSheet()
    : ZDOSXVanethActionSheet(QStringLiteral("Added a collaborator to this project..."), 40, QStringLiteral("Add"),
                             QStringLiteral("Cancel")) {
  _collaboratorHandlerInputField = new QLineEdit(this);
  _collaboratorHandlerInputField->setPlaceholderText(
      QStringLiteral("Enter the e-mail address of a user of the Zendri web service..."));
  _collaboratorHandlerInputField->setAccessibleName(QStringLiteral("Username"));
  _collaboratorHandlerInputField->setFixedHeight(30);
  customControlsView()->addWidget(_collaboratorHandlerInputField);
}

hxc::String ZDOSXVanetAddCollaboratorSheet::collaboratorHandle() const {
  return hxc::String(_collaboratorHandlerInputField->text().toStdString());
}

ZDOSXVanethMetadataEditSheet::ZDOSXVanethMetadataEditSheet(hxc::String const& title, hxc::String const& description)
    : ZDOSXVanethActionSheet(QStringLiteral("Update the project title and description..."), 210, QStringLiteral("Update"),
                             QStringLiteral("Cancel")),
      _givenDescription(description) {
  _titleInputField = new QLineEdit(zdui::appkit::toQString(title), this);
  _titleInputField->setPlaceholderText(QStringLiteral("Enter project title..."));
  _titleInputField->setFixedHeight(30);
  customControlsView()->addWidget(_titleInputField);
  customControlsView()->addSpacing(10);
  _descTextView = new QPlainTextEdit(this);
  _crlf = description.getStdString().find("\r\n") != std::string::npos;
  // The document makes a paragraph of every line; one break per line end.
  QString shown = zdui::appkit::toQString(description);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  _descTextView->setPlainText(shown);
  customControlsView()->addWidget(_descTextView, 1);
  QObject::connect(_descTextView->document(), &QTextDocument::contentsChanged, this, [this] { _descriptionEdited = true; });
}

hxc::String ZDOSXVanethMetadataEditSheet::currentTitle() const { return hxc::String(_titleInputField->text().toStdString()); }

hxc::String ZDOSXVanethMetadataEditSheet::currentDescription() const {
  if (!_descriptionEdited) return _givenDescription;
  // The raw text keeps no-break spaces (toPlainText would make them blanks).
  QString text = _descTextView->document()->toRawText();
  QString const lineEnd = _crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
  text.replace(QChar(QChar::ParagraphSeparator), lineEnd);
  text.replace(QChar(QChar::LineSeparator), lineEnd);
  return hxc::String(text.toStdString());
}
