// ZDOSXGlobals: the interface's shared constants.
#include "ui/shared/ZDOSXGlobals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <atomic>

#include "common/platform/UserDefaults.h"
#include "common/system/AppFolders.h"
#include "common/system/Log.h"
#include "common/system/ServerTable.h"
#include "core/settings/ApplicationFacts.h"
#include "platform/appkit/StringBridge.h"
#include "platform/appkit/Window.h"
#include "platform/coretext/CoreText.h"
#include "ui/kit/appearance/ZDColour.h"
#include "ui/kit/utilities/ZDOpenWithDesktop.h"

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
    if (family.contains(QStringLiteral("dyslexic"), Qt::CaseInsensitive) && !dyslexic.contains(family)) {
      dyslexic.append(family);
      openDyslexic = openDyslexic || family == QStringLiteral("OpenDyslexic");
    }
  }
  if (!openDyslexic) {
    dyslexic.append(QStringLiteral("OpenDyslexic"));
  }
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
  return stored.isEmpty() ? QDir::homePath() : stored;
}

void ZDOSXGlobals::rememberURL(QString const& folder) {
  hxc::UserDefaults::standard().setString("SavePanel", hxc::String(folder.toStdString()));
}

bool ZDOSXGlobals::allPathsExistInString(QString const& paths) {
  if (paths.isEmpty()) {
    return true;
  }
  for (auto const& each : zd::pathsFromPathString(hxc::String(paths.toStdString()))) {
    QString path = QString::fromStdString(each.getStdString());
    if (path.startsWith('~')) {
      path = QDir::homePath() + path.mid(1);
    }
    if (!QFileInfo(path).isDir()) {
      return false;
    }
  }
  return true;
}

std::shared_ptr<zd::ZDColour> const& ZDOSXGlobals::fromColour() {
  static auto const colour = zd::ZDColour::colourWithComponents(0.8340, 0.8604, 0.8868, 1.0);
  return colour;
}

std::shared_ptr<zd::ZDColour> const& ZDOSXGlobals::toColour() { return fromColour(); }

std::shared_ptr<zd::ZDColour> const& ZDOSXGlobals::rowHighlightFromColour() {
  static auto const colour = zd::ZDColour::colourWithComponents(0.6415, 0.6981, 0.7925, 1.0);
  return colour;
}

std::shared_ptr<zd::ZDColour> const& ZDOSXGlobals::rowHighlightToColour() {
  static auto const colour = zd::ZDColour::colourWithComponents(0.4868, 0.5660, 0.6868, 1.0);
  return colour;
}

bool ZDOSXGlobals::shouldDisplayIOSAdvertisement() { return shouldDisplayIOSAdvertisement(hxc::UserDefaults::standard()); }

bool ZDOSXGlobals::shouldDisplayIOSAdvertisement(hxc::UserDefaults const& defaults) {
  return !defaults.boolForKey(kIOSAdvertisementSuppressedKey);
}

void ZDOSXGlobals::neverDisplayIOSAdvertisementAgain() { neverDisplayIOSAdvertisementAgain(hxc::UserDefaults::standard()); }

void ZDOSXGlobals::neverDisplayIOSAdvertisementAgain(hxc::UserDefaults& defaults) {
  defaults.setBool(kIOSAdvertisementSuppressedKey, true);
  if (auto error = defaults.synchronize()) {
    ZDErr("ZDOSXGlobals::neverDisplayIOSAdvertisementAgain: the user defaults could not be written: %@", error->message);
  }
}

QString ZDOSXGlobals::iOSPageAddress() {
  // On the deployment's own site, beside its release notes: no host it did not choose.
  return zdui::appkit::toQString(hxc::WebappPageURL(hxc::String("ios")));
}

void ZDOSXGlobals::visitIOSPage() {
  QString const page = iOSPageAddress();
  if (page.isEmpty()) return;
  (void)zd::ui::openLinkWithDesktop(QUrl(page));
}

QString ZDOSXGlobals::dummyZendriNotification() {
  static std::atomic<int64_t> counter{0};
  return QStringLiteral("dummyZendriNotification-%1").arg(++counter);
}

QString OSXPermanentErrorLogPath() {
  return QString::fromStdString(hxc::applicationSupportDirectory().getStdString()) + "/zendri-error-log.txt";
}

namespace zd {

bool isDesktop(QString const& powerSupplyFolder) {
  QDir const folder(powerSupplyFolder);
  for (auto const& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile type(folder.filePath(name + "/type"));
    if (type.open(QIODevice::ReadOnly) && type.readAll().trimmed() == "Battery") {
      return false;
    }
  }
  return true;
}

} // namespace zd
