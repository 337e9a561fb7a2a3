// ZDOSXAboutPanel: the About window.
#include "ui/shell/ZDOSXAboutPanel.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "common/system/ServerTable.h"
#include "core/settings/ApplicationFacts.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/shared/ZDOSXPreferencesSet.h"

// CustomizeWindowHint switches off the default title bar buttons, so just the title and the close
// button asked for here appear. The window has no parent; ZDOSXAboutPanel owns it through a
// unique_ptr.
ZDOSXAboutWindow::ZDOSXAboutWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("About Zendri"));
  setFixedSize(500, 220);
  // In the middle of the screen, not wherever a new window lands (its top left corner).
  if (QScreen const* screen = QGuiApplication::primaryScreen()) {
    // availableGeometry leaves out panels and docks, and its origin need not be 0,0, so area.x()
    // and area.y() are added. For an area of 1920 × 1050 starting at 0,30 the window goes to x =
    // (1920 - 500) / 2 = 710 and y = 30 + (1050 - 220) / 2 = 445.
    QRect const area = screen->availableGeometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 20, 0);
  auto* logo = new QLabel;
  // The width is fixed on the label, not taken from the picture, so the text column stays in place
  // when no logo could be loaded.
  logo->setFixedWidth(180);
  logo->setAlignment(Qt::AlignCenter);
  if (auto* artwork = zd::ArtworkManager::globalManager()) {
    QImage const image = zdPrefsArtworkIcon(artwork->aboutZendriWindowLogo());
    if (!image.isNull()) {
      // The ratio is kept inside 120 × 120: a 240 × 120 picture becomes 120 × 60.
      logo->setPixmap(QPixmap::fromImage(image).scaled(120, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
  }
  row->addWidget(logo);
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  auto* title = new QLabel(QStringLiteral("Zendri"));
  QFont titleFont = title->font();
  titleFont.setPointSize(30);
  title->setFont(titleFont);
  title->setFixedHeight(60);
  // This stretch and the equal one after the buttons share the spare height, which centres the
  // text block vertically.
  column->addStretch(1);
  column->addWidget(title);
  auto* version = new QLabel(QStringLiteral("Version %1").arg(QString::fromStdString(zd::versionString().getStdString())));
  version->setObjectName(QStringLiteral("versionLabel"));
  version->setFixedHeight(20);
  // The version and the notice can be selected and copied (into a report, say), not edited.
  version->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(version);
  auto* notice = new QLabel(QString::fromStdString(zd::shortCopyrightString().getStdString()));
  QFont small = notice->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  notice->setFont(small);
  notice->setObjectName(QStringLiteral("noticeLabel"));
  QPalette quiet = notice->palette();
  quiet.setColor(QPalette::WindowText, zd::ui::AppAppearance::defaultAppearance().mediumForegroundColour()->platformColour());
  notice->setPalette(quiet);
  notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
  notice->setMinimumHeight(20);
  column->addWidget(notice);
  auto* buttons = new QHBoxLayout;
  licenceButton = new QPushButton(QStringLiteral("Terms && Conditions")); // "&&": one ampersand shown, no mnemonic
  acknowledgementsButton = new QPushButton(QStringLiteral("Acknowledgements"));
  for (auto* button : {licenceButton, acknowledgementsButton}) {
    button->setFixedSize(150, 24);
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  column->addSpacing(8);
  column->addLayout(buttons);
  column->addStretch(1);
  row->addLayout(column, 1);
}

// The base class handles the event first, so willClose runs for a close that was accepted and not
// for one that was refused.
void ZDOSXAboutWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (event->isAccepted() && willClose) {
    willClose();
  }
}

QString ZDOSXAboutPanel::defaultWebSite() { return QString::fromStdString(hxc::WebappURL().getStdString()); }

// The lambdas may hold a bare this: the panel owns the window and its buttons, and it can be
// neither copied nor moved. closeHandler and openURL are looked up when the event comes, so the
// owner can set them after construction.
ZDOSXAboutPanel::ZDOSXAboutPanel(QString webSite)
    : _webSite(std::move(webSite)), _window(std::make_unique<ZDOSXAboutWindow>()) {
  _window->willClose = [this] {
    if (closeHandler) {
      closeHandler();
    }
  };
  bool const site = !_webSite.isEmpty();
  _window->licenceButton->setVisible(site);
  _window->acknowledgementsButton->setVisible(site);
  auto page = [this](char const* name) {
    QString base = _webSite;
    if (!base.endsWith('/')) base += '/';
    return base + QString::fromLatin1(name);
  };
  QObject::connect(_window->licenceButton, &QPushButton::clicked, [this, page] {
    if (openURL && !_webSite.isEmpty()) {
      openURL(page(kTermsPage));
    }
  });
  QObject::connect(_window->acknowledgementsButton, &QPushButton::clicked, [this, page] {
    if (openURL && !_webSite.isEmpty()) {
      openURL(page(kAcknowledgementsPage));
    }
  });
}

ZDOSXAboutPanel::~ZDOSXAboutPanel() = default;

// Also brings back a window that is already open but covered: show alone would leave it behind the
// others.
void ZDOSXAboutPanel::showWindow() {
  _window->show();
  _window->raise();
  _window->activateWindow();
}
