// zdui::appkit URL-scheme registration: the desktop entry's text and its atomic write.
#include "platform/appkit/URLSchemeRegistration.h"

#include <QDir>
#include <QFileInfo>

#include "common/system/FileUtilities.h"

namespace zdui::appkit {

// The emptiness test comes first because scheme[0] needs a character. Accepts "x-tex2"; refuses
// "2x", "Http" and more than 64 characters. Since "/" and ";" are refused too, the scheme can
// serve as a file name and as part of the MimeType list.
bool isValidURLScheme(QString const& scheme) {
  if (scheme.isEmpty() || scheme.size() > 64 || !(scheme[0] >= 'a' && scheme[0] <= 'z')) {
    return false;
  }
  for (QChar const c : scheme) {
    bool const allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!allowed) {
      return false;
    }
  }
  return true;
}

QString desktopEntryExecValue(QString const& program) {
  // Inside the quotes, '"', '`', '$' and '\' take a backslash; '%' is doubled. Then the
  // value itself is a desktop-entry string, in which each backslash is written twice.
  QString quoted;
  for (QChar const c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '%') {
      quoted += "%%";
    } else {
      quoted += c;
    }
  }
  // Must follow the loop, so that the backslashes added there are doubled as well: a "$" ends up
  // behind two backslashes, and a backslash in the path becomes four.
  quoted.replace("\\", "\\\\");
  return "\"" + quoted + "\"";
}

QString desktopEntryText(QString const& program, QString const& scheme) {
  // A line break in the path would start a new line of the entry. The empty result is how
  // writeURLSchemeDesktopEntry learns of the refusal.
  if (!isValidURLScheme(scheme) || !QFileInfo(program).isAbsolute() || program.contains('\n') || program.contains('\r')) {
    return {};
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Zendri\n"
         "Comment=LaTeX editing and typesetting\n"
         "Exec=" +
         desktopEntryExecValue(program) +
         " %U\n"
         "Terminal=false\n"
         "Categories=Office;Publishing;\n"
         "MimeType=x-scheme-handler/" +
         scheme + ";text/x-tex;\n";
}

// Answers null on success, and sets entryPath only then. The input is checked before the folder is
// made, so a refused call leaves the disk untouched.
std::shared_ptr<hxc::BaseError<>> writeURLSchemeDesktopEntry(QString const& applicationsFolder, QString const& program,
                                                              QString const& scheme, QString& entryPath) {
  QString const text = desktopEntryText(program, scheme);
  if (text.isEmpty()) {
    return hxc::makeError(hxc::String(
        ("Cannot register the URL scheme \"" + scheme + "\" for \"" + program + "\": the scheme or the program's path is not valid")
            .toStdString()));
  }
  hxc::String const folder(applicationsFolder.toStdString());
  if (auto error = hxc::ensureFolderExists(folder)) {
    return error;
  }
  QString const path = QDir(applicationsFolder).filePath(scheme + ".desktop");
  if (auto error = hxc::writeStringAtomicallyToPath(hxc::String(text.toStdString()), hxc::String(path.toStdString()))) {
    return error;
  }
  entryPath = path;
  return nullptr;
}

} // namespace zdui::appkit
