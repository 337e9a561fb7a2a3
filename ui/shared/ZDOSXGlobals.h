// ZDOSXGlobals: process-wide constants of the interface that several windows share. For now the
// style mask of the application's modern windows.
//
// Threads: any (constants only).
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

class ZDOSXGlobals {
public:
  ZDOSXGlobals() = delete;

  // Titled, closable, miniaturisable and resizable, with a unified title bar and toolbar and a
  // full-size content view: 0x900F.
  [[nodiscard]] static uint64_t styleMaskForModernWindow();
  // The fonts offered for the editor, in menu order, "-" standing for a separator: the program's
  // list of eighteen (from "Lucida Grande" to "Source Code Pro", in three groups) and the
  // monospaced families of Linux desktops, whether installed or not, then a separator and every
  // installed family whose name holds "dyslexic" (any case), with "OpenDyslexic" among them
  // whether installed or not. Asks fontconfig at each call.
  [[nodiscard]] static QStringList editorFonts();
  // The same from a list of installed family names.
  [[nodiscard]] static QStringList editorFontsAmong(QStringList const& installedFamilies);
  // The editor font sizes offered, as texts.
  [[nodiscard]] static QStringList const& editorFontSizes();
  // The folder of the last save panel ("SavePanel"), else the home folder; and remembering one.
  [[nodiscard]] static QString lastSaveURL();
  static void rememberURL(QString const& folder);
  [[nodiscard]] static QString zendriGlobalBuildScriptFilename() { return QStringLiteral("zendri"); }
  [[nodiscard]] static QString outputPDFEnvVariable() { return QStringLiteral("ZENDRI_OUTPUT_PDF"); }
  // Whether every path of the list (",", ";" or ":" between them, "~" expanded) is an existing
  // folder; true for an empty list.
  [[nodiscard]] static bool allPathsExistInString(QString const& paths);
  // A new placeholder notification name: "dummyZendriNotification-<n>", n counting from 1.
  [[nodiscard]] static QString dummyZendriNotification();
};

// The permanent error log: "zendri-error-log.txt" in the application-support folder.
[[nodiscard]] QString OSXPermanentErrorLogPath();

namespace zd {
// Whether the machine is a desktop: the kernel reports no battery in its power-supply class
// (the folder is given for tests).
[[nodiscard]] bool isDesktop(QString const& powerSupplyFolder = QStringLiteral("/sys/class/power_supply"));
}

