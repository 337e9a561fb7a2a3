// ZDOSXGlobals: the interface's shared constants.
#include "ui/shared/ZDOSXGlobals.h"

#include <QDir>
#include <QUrl>

#include "common/platform/UserDefaults.h"
#include "common/system/AppFolders.h"
#include "common/system/ServerTable.h"
#include "platform/appkit/StringBridge.h"
#include "platform/appkit/Window.h"
#include "platform/coretext/CoreText.h"
#include "ui/kit/utilities/ZDOpenWithDesktop.h"

// Holds the window style, the editor's font and size lists, and small wrappers over the user
// defaults, the server table and the log path. editorFonts collects the installed families and
// leaves the building of the menu to editorFontsAmong, which works from its argument alone.
// lastSaveURL and rememberURL share the "SavePanel" entry, so its name must stay the same in both.
uint64_t ZDOSXGlobals::styleMaskForModernWindow() {
  using namespace zdui::appkit;
  return kWindowStyleMaskTitled | kWindowStyleMaskClosable | kWindowStyleMaskMiniaturizable |
         kWindowStyleMaskResizable | kWindowStyleMaskUnifiedTitleAndToolbar | kWindowStyleMaskFullSizeContentView;
}

QStringList ZDOSXGlobals::editorFonts() {
  QStringList installed;
  for (hxc::String const& family : hxt::coretext::installedFontFamilies()) {
    installed.append(zdui::appkit::toQString(family));
  }
  return editorFontsAmong(installed);
}

QStringList ZDOSXGlobals::editorFontsAmong(QStringList const& installedFamilies) {
  // The program's own list, whether or not each font is installed (the preferences offer the
  // installed ones), then the monospaced families of Linux desktops.
  QStringList fonts{"Lucida Grande", "Arial", "Helvetica", "Gill Sans", "Source Sans Pro", "-",
                    "Garamond", "Georgia", "Times", "Times New Roman", "-",
                    "Courier", "Courier New", "Menlo", "Monaco", "Andale Mono", "Consolas", "Source Code Pro", "-",
                    "DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "Ubuntu Mono", "Latin Modern Mono", "Monospace"};
  // Fonts made for readers with dyslexia, as the desktop has them.
  QStringList dyslexic;
  bool openDyslexic = false;
  for (QString const& family : installedFamilies) {
    // The second test keeps a family that is listed twice from appearing twice in the menu.
    if (family.contains(QStringLiteral("dyslexic"), Qt::CaseInsensitive) && !dyslexic.contains(family)) {
      dyslexic.append(family);
      // Only the exact name sets the flag: with "OpenDyslexic Mono" alone installed, the menu
      // shows that family and then "OpenDyslexic".
      openDyslexic = openDyslexic || family == QStringLiteral("OpenDyslexic");
    }
  }
  if (!openDyslexic) {
    dyslexic.append(QStringLiteral("OpenDyslexic"));
  }
  // The list after this separator is never empty, since "OpenDyslexic" has been added by now if it
  // was not found.
  fonts.append(QStringLiteral("-"));
  fonts.append(dyslexic);
  return fonts;
}

QStringList const& ZDOSXGlobals::editorFontSizes() {
  static QStringList const sizes{"9", "10", "11", "12", "13", "14", "16", "20", "22", "24", "26", "28", "30", "32"};
  return sizes;
}

QString ZDOSXGlobals::lastSaveURL() {
  QString const stored = QString::fromStdString(hxc::UserDefaults::standard().stringForKey("SavePanel").getStdString());
  // An empty stored text counts as none, so remembering an empty folder brings back the home
  // folder.
  return stored.isEmpty() ? QDir::homePath() : stored;
}

void ZDOSXGlobals::rememberURL(QString const& folder) {
  hxc::UserDefaults::standard().setString("SavePanel", hxc::String(folder.toStdString()));
}

QString ZDOSXGlobals::iOSPageAddress() {
  // On the deployment's own site, beside its release notes: no host it did not choose.
  return zdui::appkit::toQString(hxc::WebappPageURL(hxc::String("ios")));
}

void ZDOSXGlobals::visitIOSPage() {
  QString const page = iOSPageAddress();
  // Without a web site there is no address, and the desktop is not asked to open an empty link.
  if (page.isEmpty()) return;
  (void)zd::ui::openLinkWithDesktop(QUrl(page));
}

QString OSXPermanentErrorLogPath() {
  return QString::fromStdString(hxc::applicationErrorLogPath().getStdString());
}

