// zendri-desktop-entry: writes the desktop entry of the program (its launcher, and its handling of
// "zendri://" links and TeX files) into a folder, with a mimeapps.list fragment that makes it the
// handler of the URL scheme. The build writes them into its own folder; installing them (copying
// to ~/.local/share/applications and running update-desktop-database) is the user's choice.
//
// Usage: zendri-desktop-entry PROGRAM FOLDER
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <iostream>

#include "platform/appkit/AtomicFileWriter.h"
#include "platform/appkit/URLSchemeRegistration.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QStringList const arguments = QCoreApplication::arguments();
  if (arguments.size() != 3) {
    std::cerr << "usage: zendri-desktop-entry PROGRAM FOLDER\n";
    return 2;
  }
  QString const program = QFileInfo(arguments.at(1)).absoluteFilePath();
  QString const folder = QFileInfo(arguments.at(2)).absoluteFilePath();
  QString entry;
  if (auto error = zdui::appkit::writeURLSchemeDesktopEntry(folder, program, QStringLiteral("zendri"), entry)) {
    std::cerr << "zendri-desktop-entry: " << error->message.getStdString() << "\n";
    return 1;
  }
  QString const list = QStringLiteral("[Default Applications]\nx-scheme-handler/zendri=") + QFileInfo(entry).fileName() + "\n";
  if (auto error = zdui::appkit::writeFileAtomically(folder + "/zendri-mimeapps.list", list.toUtf8())) {
    std::cerr << "zendri-desktop-entry: " << error->message.getStdString() << "\n";
    return 1;
  }
  std::cout << entry.toStdString() << "\n";
  return 0;
}
