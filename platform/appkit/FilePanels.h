// zdui::appkit::OpenPanel and SavePanel: the desktop's file dialogs with the platform's answers
// (1 for OK, 0 for cancel).
//
// The open panel chooses existing files (or folders), one or several, of the allowed extensions;
// the save panel chooses a new file name in a folder, appending the first allowed extension
// when the name has none of them. Native dialogs may be turned off for the process (tests use
// Qt's own dialogs, which they can drive).
//
// Threads: the main thread only.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace zdui::appkit {

inline constexpr int kModalResponseOK = 1;
inline constexpr int kModalResponseCancel = 0;

// Whether panels use the desktop's native dialogs (on by default).
void setUsesNativeFilePanels(bool native);

class FilePanel {
public:
  virtual ~FilePanel();
  FilePanel(FilePanel const&) = delete;
  FilePanel& operator=(FilePanel const&) = delete;

  void setTitle(QString const& title);
  void setDirectory(QString const& folder);
  // Extensions without the dot; empty allows every file.
  void setAllowedExtensions(QStringList const& extensions);
  [[nodiscard]] QStringList const& allowedExtensions() const { return _extensions; }

  // Runs the dialog modally; kModalResponseOK with the choice, or kModalResponseCancel.
  int runModal();
  // The dialog while it runs (tests answer it).
  [[nodiscard]] QFileDialog* dialog() const { return _dialog.get(); }
  // Called with the dialog right before it runs.
  void setWillRunHandler(std::function<void(QFileDialog&)> handler) { _willRun = std::move(handler); }

protected:
  FilePanel();
  virtual void prepare(QFileDialog& dialog) = 0;
  virtual void collect(QFileDialog& dialog) = 0;

  std::unique_ptr<QFileDialog> _dialog;
  QStringList _extensions;
  std::function<void(QFileDialog&)> _willRun;
};

class OpenPanel : public FilePanel {
public:
  OpenPanel() = default;
  void setAllowsMultipleSelection(bool multiple) { _multiple = multiple; }
  void setCanChooseDirectories(bool directories) { _directories = directories; }
  // The chosen paths after OK.
  [[nodiscard]] QStringList const& paths() const { return _paths; }

private:
  void prepare(QFileDialog& dialog) override;
  void collect(QFileDialog& dialog) override;
  bool _multiple = false;
  bool _directories = false;
  QStringList _paths;
};

class SavePanel : public FilePanel {
public:
  SavePanel() = default;
  // The name proposed in the name field.
  void setNameFieldStringValue(QString const& name) { _name = name; }
  // The chosen path after OK, with an allowed extension.
  [[nodiscard]] QString const& path() const { return _path; }

private:
  void prepare(QFileDialog& dialog) override;
  void collect(QFileDialog& dialog) override;
  QString _name;
  QString _path;
};

// The name with the first allowed extension appended unless it already ends in one of them
// (compared without regard to case).
[[nodiscard]] QString nameWithAllowedExtension(QString const& name, QStringList const& extensions);

} // namespace zdui::appkit
