// ZDOSXProjectWindowController, closing a cloud project whose edits have not been sent: while
// the window's documents cannot reach the collaboration service and the account holds commits
// the service has not confirmed, the close asks first, saying that the edits are kept on this
// computer and sent once the service answers (with or without the window, after a quit too,
// once signed in again to the same account). Main thread.
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "core/documents/DocumentCommon.h"
#include "core/vanethfs/VanethDocumentCloudAccount.h"
#include "core/workspace/WorkspaceController.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "web/AccountManager.h"
#include "web/ProjectManager.h"

namespace {

// The name of the first document of the project that cannot reach the service, or empty. The
// edits of each such document are stored first (they may still wait in its session's buffer),
// so that the account's count of unsent commits holds them.
QString zdUnsentOfflineDocumentName(zd::WorkspaceController& workspace) {
  QString name;
  for (auto const& document : workspace.allDocumentCommons()) {
    if (!document || !document->liveCollaborationOffline()) {
      continue;
    }
    if (auto const session = std::dynamic_pointer_cast<zd::VanethDocumentSyncSession>(document->vanethSyncController())) {
      session->manualSync();
    }
    if (name.isEmpty()) {
      name = QString::fromStdString(document->filePath().lastPathComponent().getStdString());
    }
  }
  return name;
}

bool zdAccountHoldsUnsentCommits() {
  auto const manager = zdw::AccountManager::defaultManager();
  auto const projects = manager ? manager->projectManagerSnapshot() : nullptr;
  return projects && projects->unsyncedCommitCount() > 0;
}

} // namespace

bool ZDOSXProjectWindowController::_closeWaitsOnUnsentCloudEdits() {
  if (_unsentCloudEditsAccepted || !_workspaceController) {
    return false;
  }
  // A local project never asks the account anything.
  QString const name = zdUnsentOfflineDocumentName(*_workspaceController);
  if (name.isEmpty() || !zdAccountHoldsUnsentCommits()) {
    return false;
  }
  std::weak_ptr<ZDOSXProjectWindowController> weak = shared_from_this();
  QTimer::singleShot(0, [weak, name] {
    auto self = weak.lock();
    if (!self || !self->_window) {
      return;
    }
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Zendri Vaneth"),
                                QStringLiteral("Your changes have not reached Zendri Vaneth yet."), QMessageBox::NoButton,
                                self->_window.get());
    box->setInformativeText(
        QStringLiteral("Zendri Vaneth cannot be reached, so the latest changes to \u201c%1\u201d have not been sent. They are "
                       "kept on this computer and sent as soon as the service can be reached again, also once this window "
                       "is closed or Zendri has quit (after a restart, sign in to the same account to send them).")
            .arg(name));
    auto* close = box->addButton(QStringLiteral("Close"), QMessageBox::AcceptRole);
    auto* keep = box->addButton(QStringLiteral("Keep Open"), QMessageBox::RejectRole);
    box->setDefaultButton(close);
    box->setEscapeButton(keep);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QObject::connect(box, &QMessageBox::finished, box, [weak, box, close](int) {
      auto controller = weak.lock();
      if (!controller || box->clickedButton() != close) {
        return;
      }
      controller->_unsentCloudEditsAccepted = true;
      // Not from inside the sheet's own end.
      QTimer::singleShot(0, [weak] {
        if (auto again = weak.lock()) {
          again->performClose();
        }
      });
    });
    box->open();
  });
  return true;
}
