// The cloud-project pane's small sheets: ZDOSXVanethActionSheet (a title line, a custom-controls
// area of the subclass's height, a 45-high footer with OK and Cancel, in the appearance's sheet
// title and normal fonts), ZDOSXVanetAddCollaboratorSheet (one field for the collaborator's
// e-mail address) and ZDOSXVanethMetadataEditSheet (the project's title and description). The
// sheets' titles are English; their buttons' titles and the handle field's accessibility title
// are the catalogue's, in the user's language. They validate nothing; the caller reads the
// values when the sheet ends as done.
//
// The description comes back exactly as shown: untouched, it is the text given; edited, it
// keeps its no-break spaces and the line ends (LF or CR LF) of the text given.
//
// Threads: the main thread.
#pragma once

#include "common/core/String.h"
#include "platform/appkit/Sheet.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

class ZDOSXVanethActionSheet : public zdui::appkit::Sheet {
public:
  static constexpr double kStandardWidth = 500;
  static constexpr double kRequiredHeightMinusCustomControls = 89;

  // Empty button titles mean the catalogue's "OK" and "Cancel" in the user's language.
  ZDOSXVanethActionSheet(QString const& title, double customControlsViewHeight, QString const& okButtonTitle,
                         QString const& cancelButtonTitle, double width = kStandardWidth);

  [[nodiscard]] QVBoxLayout* customControlsView() const { return _customControlsView; }
  [[nodiscard]] QPushButton* okButton() const { return _okButton; }
  [[nodiscard]] QPushButton* cancelButton() const { return _cancelButton; }
  [[nodiscard]] QLabel* titleLabel() const { return _titleLabel; }
  virtual void saveButtonPressed() { closeSheetAsDone(); }
  virtual void cancelButtonPressed() { closeSheetAsCancelled(); }

private:
  QLabel* _titleLabel;
  QVBoxLayout* _customControlsView;
  QPushButton* _okButton;
  QPushButton* _cancelButton;
};

class ZDOSXVanetAddCollaboratorSheet : public ZDOSXVanethActionSheet {
public:
  ZDOSXVanetAddCollaboratorSheet();
  [[nodiscard]] hxc::String collaboratorHandle() const;
  [[nodiscard]] QLineEdit* inputField() const { return _collaboratorHandlerInputField; }

private:
  QLineEdit* _collaboratorHandlerInputField;
};

class ZDOSXVanethMetadataEditSheet : public ZDOSXVanethActionSheet {
public:
  ZDOSXVanethMetadataEditSheet(hxc::String const& title, hxc::String const& description);
  [[nodiscard]] hxc::String currentTitle() const;
  [[nodiscard]] hxc::String currentDescription() const;
  [[nodiscard]] QLineEdit* titleInputField() const { return _titleInputField; }
  [[nodiscard]] QPlainTextEdit* descriptionTextView() const { return _descTextView; }

private:
  QLineEdit* _titleInputField;
  QPlainTextEdit* _descTextView;
  hxc::String _givenDescription;
  bool _descriptionEdited = false;
  bool _crlf = false;
};
