// ZDOSXGlobals: process-wide constants and small services of the interface that several windows
// share: the style mask of the application's modern windows, the editor's font and size lists, a
// few fixed colours, the last save-panel folder, fixed names, and the switch and page of the
// advertisement of the program's iOS edition.
//
// Threads: the constants from any thread; the user-defaults switches from any (the store
// locks); visitIOSPage on the main thread.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace hxc {
class UserDefaults;
}
namespace zd {
class ZDColour;
}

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
  // The start and end of a flat gradient: one device RGB colour (0.8340, 0.8604, 0.8868), opaque.
  [[nodiscard]] static std::shared_ptr<zd::ZDColour> const& fromColour();
  [[nodiscard]] static std::shared_ptr<zd::ZDColour> const& toColour();
  // A highlighted row's gradient: (0.6415, 0.6981, 0.7925) to (0.4868, 0.5660, 0.6868), opaque.
  [[nodiscard]] static std::shared_ptr<zd::ZDColour> const& rowHighlightFromColour();
  [[nodiscard]] static std::shared_ptr<zd::ZDColour> const& rowHighlightToColour();

  // The user default that records "never show the iOS edition's advertisement again".
  static constexpr char const* kIOSAdvertisementSuppressedKey = "ZDIOSAdvertisementSuppressIfTrue";
  // False once the user asked never to see it again (the store: the program's, unless given).
  [[nodiscard]] static bool shouldDisplayIOSAdvertisement();
  [[nodiscard]] static bool shouldDisplayIOSAdvertisement(hxc::UserDefaults const& defaults);
  // Records that, and writes the store at once (a failed write is logged).
  static void neverDisplayIOSAdvertisementAgain();
  static void neverDisplayIOSAdvertisementAgain(hxc::UserDefaults& defaults);
  // The iOS edition's page: "ios" on the deployment's web site, or the empty text when the
  // deployment sets no site (the page is then not offered).
  [[nodiscard]] static QString iOSPageAddress();
  // Opens that page in the desktop's browser (an alert says why when it cannot); nothing without
  // a web site.
  static void visitIOSPage();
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

