// ZDOSXGlobals: process-wide constants and small services of the interface that several windows
// share: the style mask of the application's modern windows, the editor's font and size lists,
// the last save-panel folder, and the page of the program's iOS edition.
//
// Threads: the constants from any thread; the save-panel folder from any (the store locks);
// visitIOSPage on the main thread.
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
  // The iOS edition's page: "ios" on the deployment's web site, or the empty text when the
  // deployment sets no site (the page is then not offered).
  [[nodiscard]] static QString iOSPageAddress();
  // Opens that page in the desktop's browser (an alert says why when it cannot); nothing without
  // a web site.
  static void visitIOSPage();
};

// The permanent error log: "zendri-error-log.txt" in the application-support folder.
[[nodiscard]] QString OSXPermanentErrorLogPath();

