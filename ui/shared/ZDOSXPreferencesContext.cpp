/*
 * Builds the context that works on the process's shared settings, standard user defaults and
 * global alert queue, and answers the two file panels with real ones. The save panel blocks and
 * returns its path, while the open panel returns at once and reports through a completion. The two
 * manager pointers are left null, which selects the process's own.
 */
#include "ui/shared/ZDOSXPreferencesContext.h"

#include <QFileDialog>

#include "common/platform/UserDefaults.h"
#include "common/system/AppFolders.h"
#include "core/settings/AlertInstanceManager.h"
#include "core/settings/SandboxFlag.h"
#include "core/settings/Settings.h"
#include "core/workspace/Workspace.h"
#include "platform/appkit/FilePanels.h"

ZDOSXPreferencesContext ZDOSXPreferencesContext::standard() {
  ZDOSXPreferencesContext context;
  context.settings = zd::Settings::sharedSettings();
  context.userDefaults = &hxc::UserDefaults::standard();
  context.queueAlert = [](zd::AlertInstance const& alert) {
    (void)zd::AlertInstanceManager::globalManager()->queueAlert(alert);
  };
  context.runSavePanel = [](QString const& name, QString const& folder, QStringList const& extensions) {
    zdui::appkit::SavePanel panel;
    panel.setDirectory(folder);
    panel.setAllowedExtensions(extensions);
    panel.setNameFieldStringValue(name);
    return panel.runModal() == zdui::appkit::kModalResponseOK ? panel.path() : QString();
  };
  // A free-standing panel: the preferences stay usable while it is open.
  context.beginOpenPanel = [](bool folders, QString const& prompt, std::function<void(QString const&)> completion) {
    // The dialog has no parent and deletes itself on closing, so nothing here keeps or frees it.
    auto* dialog = new QFileDialog();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(folders ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (!prompt.isEmpty()) dialog->setLabelText(QFileDialog::Accept, prompt);
    // The completion is copied into the slot, so it outlives this call. It runs for a cancelled
    // dialog as well, which lets a caller finish its work on either outcome.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion](int result) {
      QStringList const chosen = dialog->selectedFiles();
      completion(result == QDialog::Accepted && !chosen.isEmpty() ? chosen.front() : QString());
    });
    dialog->show();
  };
  context.applicationSupportFolder = hxc::applicationSupportDirectory();
  context.workspacesFolder = zd::Workspace::workspacesStorageDirectory();
  context.sandboxed = zd::macOSSandboxEnabled();
  return context;
}
