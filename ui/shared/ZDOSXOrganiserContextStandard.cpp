/*
 * Fills an Organiser context from the process's shared managers and gives its hooks working
 * bodies. The stores are fetched once, when the context is built, while the hooks look up or
 * create what they need at each call. Questions block until answered; the open panel returns at
 * once and reports through its completion. The openers, the update and closing hooks and the lists
 * of waiting cloud projects stay unset here.
 */
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "common/system/ServerTable.h"
#include "core/app/AppController.h"
#include "core/libraries/TemplateManager.h"
#include "core/settings/AlertInstanceManager.h"
#include "core/settings/Settings.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/utilities/ZDRevealInFileManager.h"
#include "ui/shared/ZDOSXHelpCentre.h"
#include "ui/shared/ZDOSXOrganiserContext.h"
#include "ui/shared/ZDOSXSSBUtils.h"
#include "web/AccountManager.h"
#include "ui/kit/utilities/ZDOpenWithDesktop.h"

ZDOSXOrganiserContext ZDOSXOrganiserContext::standard() {
  ZDOSXOrganiserContext context;
  if (auto controller = zd::AppController::thisApplication()) context.appState = controller->state();
  context.settings = zd::Settings::sharedSettings();
  if (auto templates = zd::TemplateManager::sharedManager()) context.templates = templates->templates();
  context.accountManager = zdw::AccountManager::defaultManager();
  // Asks the application at each call, so the answer follows projects opened or closed later;
  // without an application it is false.
  context.cloudProjectsOpen = [] {
    auto const app = zd::AppController::thisApplication();
    return app && app->vanethProjectsCurrentlyOpen();
  };
  context.queueAlert = [](QString const& title, QString const& text) { (void)zd::UserAlert::alertWithTitleText(zdui::appkit::toHXString(title), zdui::appkit::toHXString(text)); };
  context.askQuestion = [](QString const& title, QString const& text, std::vector<QString> const& buttons) {
    QMessageBox box(QMessageBox::Question, title, text);
    std::vector<QAbstractButton*> made;
    // The first button accepts and the rest reject. With two buttons Escape therefore picks the
    // second, the sole reject button, and the answer is 1.
    for (size_t i = 0; i < buttons.size(); ++i) made.push_back(box.addButton(buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    (void)box.exec();
    for (size_t i = 0; i < made.size(); ++i)
      if (box.clickedButton() == made[i]) return static_cast<int>(i);
    // Reached when none of the buttons made here was clicked: one past the last index, so 2 for
    // two buttons.
    return static_cast<int>(buttons.size());
  };
  context.revealPath = [](QString const& path) { (void)zd::ui::revealInFileManager(path); };
  context.openURL = [](QString const& url) {
    // Help opens the bundled help centre's article; anything else goes to the desktop.
    if (!ZDOSXHelpCentre::openHelpLink(QUrl(url))) (void)zd::ui::openLinkWithDesktop(QUrl(url));
  };
  context.beginOpenPanel = [](std::function<void(QString const&)> completion) {
    auto* panel = new QFileDialog(nullptr, QStringLiteral("Grant Zendri access"));
    panel->setFileMode(QFileDialog::Directory);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(panel, &QFileDialog::finished, [panel, completion](int result) {
      // A cancelled panel can still report a path here, so the result is tested before the list.
      QStringList const chosen = panel->selectedFiles();
      completion(result == QDialog::Accepted && !chosen.isEmpty() ? chosen.front() : QString());
    });
    panel->open();
  };
  context.sandboxed = ZDOSXSSBUtils::sandboxed();
  context.webServiceConfigured = hxc::APIServerURL().length() > 0;
  return context;
}
