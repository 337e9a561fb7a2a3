// zdui::appkit file panels over QFileDialog.
#include "platform/appkit/FilePanels.h"

#include <QFileInfo>
#include <QLineEdit>

namespace zdui::appkit {

namespace {

// One flag for the process, read at the start of each runModal, so a change reaches panels that
// already exist the next time they run.
bool& usesNative() {
  static bool native = true;
  return native;
}

// Builds one filter for all the extensions: "tex" and "bib" give "Documents (*.tex *.bib)".
// Without extensions the result is empty and runModal sets no filter.
QString nameFilter(QStringList const& extensions) {
  if (extensions.isEmpty()) {
    return {};
  }
  QStringList patterns;
  for (QString const& extension : extensions) {
    patterns.push_back("*." + extension);
  }
  return "Documents (" + patterns.join(' ') + ")";
}

} // namespace

void setUsesNativeFilePanels(bool native) { usesNative() = native; }

FilePanel::FilePanel() : _dialog(std::make_unique<QFileDialog>()) {}

FilePanel::~FilePanel() = default;

void FilePanel::setTitle(QString const& title) { _dialog->setWindowTitle(title); }

void FilePanel::setDirectory(QString const& folder) { _dialog->setDirectory(folder); }

void FilePanel::setAllowedExtensions(QStringList const& extensions) { _extensions = extensions; }

int FilePanel::runModal() {
  // Must come before prepare: the save panel tests this option to decide how to fill in the
  // proposed name.
  _dialog->setOption(QFileDialog::DontUseNativeDialog, !usesNative());
  QString const filter = nameFilter(_extensions);
  if (!filter.isEmpty()) {
    _dialog->setNameFilter(filter);
  }
  prepare(*_dialog);
  // Called after prepare, so the handler sees the dialog fully set up and its own changes are the
  // last before the dialog runs.
  if (_willRun) {
    _willRun(*_dialog);
  }
  // On cancel collect is not called, so the panel's result stays as prepare left it: empty, not
  // the choice of an earlier run.
  if (_dialog->exec() != QDialog::Accepted) {
    return kModalResponseCancel;
  }
  collect(*_dialog);
  return kModalResponseOK;
}

void OpenPanel::prepare(QFileDialog& dialog) {
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Choosing directories takes precedence: the multiple-selection setting is not looked at then.
  if (_directories) {
    dialog.setFileMode(QFileDialog::Directory);
  } else {
    dialog.setFileMode(_multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  }
  _paths.clear();
}

void OpenPanel::collect(QFileDialog& dialog) {
  _paths.clear();
  for (QString const& path : dialog.selectedFiles()) {
    // Paths that do not exist are left out, so the list can be shorter than the selection, or even
    // empty after OK.
    if (QFileInfo::exists(path)) {
      _paths.push_back(path);
    }
  }
}

void SavePanel::prepare(QFileDialog& dialog) {
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!_name.isEmpty()) {
    // Qt's own panel: the name goes into the name field only. Selecting it would also select the
    // file of that name in the list once the folder has loaded, and a selected file wins over a
    // name typed meanwhile.
    auto* field = dialog.testOption(QFileDialog::DontUseNativeDialog)
                      ? dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                      : nullptr;
    // The name field is found by the object name it has inside Qt's dialog. For a native dialog,
    // or if no such field is found, selectFile proposes the name instead.
    if (field) {
      field->setText(_name);
      field->selectAll();
    } else {
      dialog.selectFile(_name);
    }
  }
  _path.clear();
}

void SavePanel::collect(QFileDialog& dialog) {
  QStringList const chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) {
    _path.clear();
    return;
  }
  QFileInfo const info(chosen.front());
  // Only the file name gets the extension, the folder stays: "/a/report" with "tex" allowed
  // becomes "/a/report.tex".
  _path = info.dir().filePath(nameWithAllowedExtension(info.fileName(), _extensions));
}

QString nameWithAllowedExtension(QString const& name, QStringList const& extensions) {
  if (extensions.isEmpty() || name.isEmpty()) {
    return name;
  }
  for (QString const& extension : extensions) {
    // The dot is part of the comparison, so "mylatex" does not count as ending in "tex".
    // "notes.TEX" is kept as it is, while "notes.txt" becomes "notes.txt.tex" when only "tex" is
    // allowed.
    if (name.endsWith("." + extension, Qt::CaseInsensitive)) {
      return name;
    }
  }
  return name + "." + extensions.front();
}

} // namespace zdui::appkit
