// ZDOSXProjectWindowController: printing and exporting the output, zip archives, folder export
// and duplication, the LaTeX translation, and the folder-access request.
//
// Every failure of an export the user asked for is shown: a PDF that could not be written, a
// zip archive, an e-mailed archive or a folder export that failed, a mail that no mail program
// could start. A file system that vanished while the core wrote the PDF gives the no-PDF alert
// (the program goes on). A mail is only started with its attachment on the disk.
#include <QApplication>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include "common/core/Streams.h"
#include "common/system/FileUtilities.h"
#include "core/app/AppController.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"
#include "core/settings/AlertInstanceManager.h"
#include "core/typeset/TypesetController.h"
#include "core/workspace/Workspace.h"
#include "core/workspace/WorkspaceController.h"
#include "core/workspace/WorkspaceZipExport.h"
#include "platform/appkit/AtomicFileWriter.h"
#include "platform/appkit/DesktopServices.h"
#include "platform/appkit/FilePanels.h"
#include "platform/appkit/StringBridge.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/kit/utilities/ZDRevealInFileManager.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/resources/ZDLocalisationManager.h"
#include "ui/shared/ZDOSXSSBSlideshows.h"
#include "ui/shared/ZDOSXSSBUtils.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace {

// Both strings are converted to hxc::String, the type the core's UserAlert takes.
void zdExportAlert(QString const& title, QString const& text) {
  zd::UserAlert::alertWithTitleText(zdui::appkit::toHXString(title), zdui::appkit::toHXString(text));
}

// Tells which files an archive lacks because they could not be read, when there are any.
void zdExportMissingFilesAlert(QString const& archive, std::vector<hxc::String> const& unreadable) {
  // An empty list means the archive is complete, so callers can pass the result's list on without
  // testing it first.
  if (unreadable.empty()) {
    return;
  }
  QStringList names;
  for (auto const& each : unreadable) {
    names.push_back(QStringLiteral("\u2022 ") + zdui::appkit::toQString(each));
  }
  // The singular title is spelled out; from two on the count is filled in, so three unreadable
  // files give "3 files are missing from the zip archive."
  QString const title = unreadable.size() == 1 ? QStringLiteral("One file is missing from the zip archive.")
                                               : QStringLiteral("%1 files are missing from the zip archive.").arg(unreadable.size());
  // Both values go into a single arg call, which replaces the markers in one pass: a file name
  // that itself contains "%2" stays as it is. Two chained calls would substitute inside it.
  zdExportAlert(title, QStringLiteral("%1 was written without these files, which could not be read:\n\n%2")
                           .arg(QFileInfo(archive).fileName(), names.join(QLatin1Char('\n'))));
}

// The archives made to be e-mailed: the mail program reads its attachment after it has started,
// so each stays in the temporary folder until the program ends.
QStringList& zdMailedArchives() {
  // A function-local static, one list for the whole process: archives mailed from different
  // windows land together, and removeMailedArchives clears them in one go.
  static QStringList archives;
  return archives;
}

// Builds the handlers that talk to the real panels, the mail program, the file manager and the
// printer. Their results follow a convention the callers rely on: an empty path means the user
// cancelled, a null error means the call succeeded.
ZDOSXProjectWindowController::Services zdDefaultExportServices() {
  ZDOSXProjectWindowController::Services services;
  services.savePanel = [](QString const& name, QString const& folder, QStringList const& types) {
    zdui::appkit::SavePanel panel;
    panel.setNameFieldStringValue(name);
    panel.setDirectory(folder);
    panel.setAllowedExtensions(types);
    return panel.runModal() == zdui::appkit::kModalResponseOK ? panel.path() : QString();
  };
  services.folderPanel = [](QString const& title, QString const& folder) {
    zdui::appkit::OpenPanel panel;
    panel.setTitle(title);
    panel.setDirectory(folder);
    panel.setCanChooseDirectories(true);
    // An accepted panel without a path counts as a cancel; front() below would have no element to
    // return.
    if (panel.runModal() != zdui::appkit::kModalResponseOK || panel.paths().isEmpty()) {
      return QString();
    }
    QFileInfo const chosen(panel.paths().front());
    // Should the panel return a file, the folder that contains it is the answer:
    // /work/thesis/main.tex gives /work/thesis, and so does /work/thesis itself.
    return chosen.isDir() ? chosen.absoluteFilePath() : chosen.absolutePath();
  };
  services.revealPath = [](QString const& path) { (void)zd::ui::revealInFileManager(path); };
  services.mailAttachment = [](QString const& path) -> std::shared_ptr<hxc::BaseError<>> {
    // The application is looked up when a mail is sent, not when the handlers are built. A missing
    // one is reported as an ordinary error, so the caller can show it.
    auto app = zd::AppController::thisApplication();
    if (!app) {
      return hxc::makeError("The application is not running");
    }
    return app->launchMailClientWithAttachment(zdui::appkit::toHXString(path));
  };
  services.temporaryFolder = [] { return QDir::tempPath(); };
  services.printText = [](QTextDocument& text, QPageLayout const& layout) {
    QPrinter printer;
    // The layout goes to the printer before the dialog is made on it, so the dialog starts from
    // the caller's page size and margins and the user can still change them.
    printer.setPageLayout(layout);
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    // false stands for a dialog the user did not accept; true says that the text was handed to the
    // printer, not that it came out on paper.
    if (dialog.exec() != QDialog::Accepted) {
      return false;
    }
    text.print(&printer);
    return true;
  };
  return services;
}

} // namespace

ZDOSXProjectWindowController::Services& ZDOSXProjectWindowController::_services() {
  // Built on the first call and shared by all windows of the process. Callers get a reference, so
  // setServices also changes what callbacks already waiting will use.
  static Services services = zdDefaultExportServices();
  return services;
}

// Replaces all six handlers at once. One left empty gets its default, not the handler set before:
// after a call that gives only savePanel, the other five are the defaults again, and an empty
// Services restores everything. This leaves no handler empty, which lets the callers invoke them
// without a test.
void ZDOSXProjectWindowController::setServices(Services services) {
  auto defaults = zdDefaultExportServices();
  _services().savePanel = services.savePanel ? std::move(services.savePanel) : defaults.savePanel;
  _services().folderPanel = services.folderPanel ? std::move(services.folderPanel) : defaults.folderPanel;
  _services().revealPath = services.revealPath ? std::move(services.revealPath) : defaults.revealPath;
  _services().mailAttachment = services.mailAttachment ? std::move(services.mailAttachment) : defaults.mailAttachment;
  _services().temporaryFolder = services.temporaryFolder ? std::move(services.temporaryFolder) : defaults.temporaryFolder;
  _services().printText = services.printText ? std::move(services.printText) : defaults.printText;
}

// The common answer of the reveal and mail paths when the PDF is missing, could not be built, or
// sits on a file system that is gone.
void ZDOSXProjectWindowController::throwNoPDFAlert() {
  auto* strings = ZDLocalisationManager::defaultManager();
  zd::UserAlert::alertWithTitleText(strings->pdfDoesNotExist(), strings->pdfDoesNotExistDetail());
}

// The error may be null, since callers pass on whatever a failed step gave them; a general
// sentence then takes the place of the message.
void ZDOSXProjectWindowController::_showFailure(QString const& title, std::shared_ptr<hxc::BaseError<>> const& error) {
  zdExportAlert(title, error ? zdui::appkit::toQString(error->message) : QStringLiteral("The files could not be written."));
}

// The file name loses just its last suffix: thesis.v2.tex gives "thesis.v2", a space, the local
// time and ".zip". Dots separate the hours, minutes and seconds because not every platform allows
// a colon in a file name. Two archives named within the same second get the same name.
QString ZDOSXProjectWindowController::zipName() const {
  auto platform = _document.lock();
  QString const base = platform && !platform->filePath().isEmpty() ? QFileInfo(platform->filePath()).completeBaseName()
                                                                  : QStringLiteral("Untitled");
  return base + QLatin1Char(' ') + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")) +
         QStringLiteral(".zip");
}

// ---- Printing and the PDF ----

void ZDOSXProjectWindowController::printPDF() {
  if (!_workspaceController) {
    return;
  }
  auto self = shared_from_this();
  // The printing happens in a callback, and by then the window may be gone or show something else.
  // Window, view and document are therefore looked up inside it, while self keeps the controller
  // alive until it has run.
  _workspaceController->callWhenViewerDocumentWhole([self] {
    auto* views = self->_window ? self->_window->pdfViews() : nullptr;
    auto* primary = views ? views->primaryPDFView() : nullptr;
    if (primary && primary->displayingDocument()) {
      (void)primary->print();
    }
  });
}

void ZDOSXProjectWindowController::exportPDF() {
  // Fetched before the panel opens, so that nobody is asked for a place when there is nothing to
  // write the PDF with.
  auto typeset = _workspaceController ? _workspaceController->typesetController() : nullptr;
  if (!typeset) {
    return;
  }
  QString const path = _services().savePanel(QStringLiteral("Unsaved.pdf"),
                                             QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
                                             {QStringLiteral("pdf")});
  if (path.isEmpty()) {
    return;
  }
  // The completion captures nothing, so it can still report an error after the window has closed.
  // A null error is success and stays silent.
  typeset->writePDFToCompletion(zdui::appkit::toHXString(path), [](std::shared_ptr<hxc::BaseError<>> error) {
    if (error) {
      hxc::cerr << "[ZDOSXProjectWindowController exportPDF:] " << error->message << std::endl;
      zdExportAlert(QStringLiteral("The PDF could not be exported."), zdui::appkit::toQString(error->message));
    }
  });
}

// Runs in up to two passes. The first, called with true, may ask for folder access and return; a
// grant starts the second with false, which goes on if the PDF is now reachable and otherwise
// returns without asking, so a grant that does not help cannot cause a loop. Past this check the
// PDF is fetched through callWithAssociatedPDFOnDisk and revealed.
void ZDOSXProjectWindowController::revealPDFInFinderBuildIfNecessaryTrySolicitation(bool trySolicitation) {
  if (!_workspaceController) {
    return;
  }
  auto self = shared_from_this();
  // In the sandbox a PDF beside a root file whose folder was never granted cannot be shown: the
  // user is asked for the folder first, and the reveal is tried once more after a grant. A project
  // on the plain local file system is judged by the grants alone, as its Files tab is.
  if (ZDOSXSSBUtils::sandboxed()) {
    if (auto pdf = _workspaceController->associatedPDFItem()) {
      auto manager = zd::FileSystemManager::globalManager();
      auto fileSystem = manager ? manager->fileSystemByIdentifier(pdf->fileSystemIdentifier) : nullptr;
      // A missing file system is just logged here. Control falls through to
      // callWithAssociatedPDFOnDisk, whose callback looks the file system up again and shows the
      // alert if it is still missing.
      if (!fileSystem) {
        hxc::cerr << "[ZDOSXProjectWindowController revealPDFInFinderBuildIfNecessary] fs nil" << std::endl;
      } else if ((_workspaceController->parentFolderIsInaccessible() && !fileSystem->isItemAccessible(pdf)) ||
                 !ZDOSXSSBUtils::doesPathHaveSSB(fileSystem->localDiskPathForItem(pdf))) {
        if (trySolicitation) {
          suggestSolicitationOfSSBOnPath(
              fileSystem->localDiskPathForItem(pdf), zd::kSSBSolicitationPurposeTypesetPDFWrite,
              [self](zd::SSBSolicitationUserChoice choice) {
                if (choice != zd::kSSBSolicitationUserChoiceGrant) {
                  return;
                }
                // The zero timer starts the retry from the event loop, after this completion and
                // the code that called it have returned. The inner lambda holds its own copy of
                // self, because the outer one may be destroyed by then.
                QTimer::singleShot(0, [self] { self->revealPDFInFinderBuildIfNecessaryTrySolicitation(false); });
              });
        }
        // Leaves in both cases: after a request the work goes on from the completion, and on the
        // second pass there is nothing more to ask.
        return;
      }
    }
  }
  _workspaceController->callWithAssociatedPDFOnDisk([self](std::shared_ptr<zd::FileSystemItem> item,
                                                           std::shared_ptr<hxc::BaseError<>> error) {
    // An item together with an error means that the PDF's place is known but the file could not be
    // produced. Testing the item alone would go on to reveal an old or absent file.
    if (item && error) {
      hxc::cerr << "Failed to generate a PDF for writing." << std::endl;
      self->throwNoPDFAlert();
      return;
    }
    if (!item) {
      auto record = self->_workspaceController ? self->_workspaceController->workspace() : nullptr;
      if (record && record->unsavedWorkspace()) {
        zd::UserAlert::alertWithTitleText(ZDLocalisationManager::defaultManager()->pdfDoesNotExist(),
                                          "Please save your document to generate a PDF on disk.");
      }
      return;
    }
    auto manager = zd::FileSystemManager::globalManager();
    auto fileSystem = manager ? manager->fileSystemByIdentifier(item->fileSystemIdentifier) : nullptr;
    if (!fileSystem) {
      // The file system went away while the PDF was written: nothing to show.
      hxc::cerr << "No file system with identifier " << item->fileSystemIdentifier << "." << std::endl;
      self->throwNoPDFAlert();
      return;
    }
    QString const local = zdui::appkit::toQString(fileSystem->localDiskPathForItem(item));
    // An item just names a place, so the disk itself is checked: a folder, a missing file and an
    // empty local path all end in the alert.
    if (local.isEmpty() || !QFileInfo(local).isFile()) {
      self->throwNoPDFAlert();
      return;
    }
    auto vaneth = manager->vanethFileSystem();
    // A PDF in the vaneth file system is not revealed where it lies: the user picks a place, the
    // file is copied there, and the copy is revealed.
    if (vaneth && vaneth->identifier() == fileSystem->identifier()) {
      auto parent = item->parent();
      // The suggested name joins the folder's name and the file's, so equal file names from
      // different folders can be told apart: /x/Thesis/main.pdf gives "Thesis-main.pdf". Without a
      // parent the name begins with the dash.
      QString const name = (parent ? QFileInfo(zdui::appkit::toQString(parent->path)).fileName() : QString()) + QLatin1Char('-') +
                           QFileInfo(zdui::appkit::toQString(item->path)).fileName();
      QString const destination = _services().savePanel(
          name, QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), {QStringLiteral("pdf")});
      bool copied = false;
      if (!destination.isEmpty()) {
        QFile source(local);
        if (source.open(QIODevice::ReadOnly)) {
          // writeFileAtomically returns null on success, hence the negation. copied stays false
          // when the source cannot be opened, so revealPath is not called for a file that was not
          // written.
          copied = !zdui::appkit::writeFileAtomically(destination, source.readAll());
        }
        if (!copied) {
          hxc::cerr << "Unable to write PDF to path '" << local.toStdString() << "'> " << std::endl;
        }
      }
      if (copied) {
        _services().revealPath(destination);
      } else {
        self->throwNoPDFAlert();
      }
      return;
    }
    _services().revealPath(local);
  });
}

// The last step of both ways to mail a PDF. A null item is allowed and gives the no-PDF alert, as
// do a missing file system, a folder, a file that does not exist and an empty local path. The mail
// starts after all these tests.
void ZDOSXProjectWindowController::_mailFileOrNoPDFAlert(std::shared_ptr<zd::FileSystemItem> const& item) {
  auto manager = zd::FileSystemManager::globalManager();
  auto fileSystem = item && manager ? manager->fileSystemByIdentifier(item->fileSystemIdentifier) : nullptr;
  if (!fileSystem) {
    throwNoPDFAlert();
    return;
  }
  auto const [exists, isFolder] = fileSystem->itemExistsAndIsDirectory(item);
  QString const local = zdui::appkit::toQString(fileSystem->localDiskPathForItem(item));
  if (!exists || isFolder || local.isEmpty()) {
    throwNoPDFAlert();
    return;
  }
  // From here on the PDF exists, so a failure concerns the mail and gets its own title with the
  // error's message.
  if (auto error = _services().mailAttachment(local)) {
    hxc::cerr << "Failed to mail attachment: " << error->message << std::endl;
    _showFailure(QStringLiteral("The PDF could not be e-mailed."), error);
  }
}

// Takes one of two routes. A saved project mails the PDF that belongs to it on disk. An unsaved
// one, or one without a workspace record, has the typeset controller write a PDF to a temporary
// folder first. Both end in _mailFileOrNoPDFAlert, called from a completion that holds self.
void ZDOSXProjectWindowController::emailProjectOutputPDF() {
  if (!_workspaceController) {
    return;
  }
  auto self = shared_from_this();
  auto record = _workspaceController->workspace();
  if (record && !record->unsavedWorkspace()) {
    _workspaceController->callWithAssociatedPDFOnDisk(
        [self](std::shared_ptr<zd::FileSystemItem> item, std::shared_ptr<hxc::BaseError<>> error) {
          if (error || !item) {
            self->throwNoPDFAlert();
            return;
          }
          self->_mailFileOrNoPDFAlert(item);
        });
    return;
  }
  auto typeset = _workspaceController->typesetController();
  auto local = zd::FileSystemManager::globalManager()->localFileSystem();
  if (!typeset || !local) {
    return;
  }
  hxc::String const folder =
      hxc::platformSpecificTemporaryDirectory() + "/org.zendri.Zendri/exports";
  if (auto error = hxc::ensureFolderExists(folder)) {
    _showFailure(QStringLiteral("The PDF could not be e-mailed."), error);
    return;
  }
  hxc::String const path = folder + "/zendri-output.pdf";
  // A null item needs no test here: it is carried into the completion, where _mailFileOrNoPDFAlert
  // answers it with the alert.
  auto [item, itemError] = local->makeItemFromPath(path);
  typeset->writePDFToCompletion(path, [self, item](std::shared_ptr<hxc::BaseError<>> error) {
    if (error) {
      self->throwNoPDFAlert();
      return;
    }
    self->_mailFileOrNoPDFAlert(item);
  });
}

// ---- Zip archives ----

void ZDOSXProjectWindowController::zipExport(bool includeIntermediate) {
  // Without a saved workspace nothing is asked and nothing is written.
  auto record = _workspaceController ? _workspaceController->workspace() : nullptr;
  if (!record || record->unsavedWorkspace()) {
    return;
  }
  auto root = rootDocument();
  QString const folder = root ? QFileInfo(root->filePath()).absolutePath() : QDir::homePath();
  QString const path = _services().savePanel(zipName(), folder, {QStringLiteral("zip")});
  if (path.isEmpty()) {
    return;
  }
  auto result = zd::writeWorkspaceControllerAsZipArchive(_workspaceController, zdui::appkit::toHXString(path), includeIntermediate);
  // The written flag decides, not the list of unreadable files: an archive can be written and
  // still lack some files, which is then reported as a warning and not as a failure.
  if (!result.written) {
    _showFailure(QStringLiteral("The project could not be exported as a zip archive."), result.saveError);
    return;
  }
  zdExportMissingFilesAlert(path, result.unreadableFiles);
}

// Unlike zipExport this shows no panel: the archive goes to the temporary folder under a
// time-stamped name, with false passed for the intermediate files. The order is write, mail,
// record. A failure to write or to mail ends it with an alert, and an archive is recorded for
// later removal only once the mail has started.
void ZDOSXProjectWindowController::emailProjectAsZip() {
  auto record = _workspaceController ? _workspaceController->workspace() : nullptr;
  if (!record || record->unsavedWorkspace()) {
    return;
  }
  auto local = zd::FileSystemManager::globalManager()->localFileSystem();
  if (!local) {
    hxc::cerr << "[ZDOSXProjectWindowController emailProjectAsZip:] Local file system nil." << std::endl;
    zdExportAlert(QStringLiteral("Failed to email zip."), QStringLiteral("Local file system is nil. Please contact support."));
    return;
  }
  auto [item, itemError] = local->makeItemFromPath(zdui::appkit::toHXString(_services().temporaryFolder() + QLatin1Char('/') + zipName()));
  if (!item) {
    _showFailure(QStringLiteral("Failed to email zip."), itemError);
    return;
  }
  item = local->generateDuplicateItemIfNecessary(item);
  // The path is read from the item generateDuplicateItemIfNecessary returned, which need not be
  // the one passed in. Writing, mailing and the later removal all use this one path.
  hxc::String const path = local->localDiskPathForItem(item);
  auto result = zd::writeWorkspaceControllerAsZipArchive(_workspaceController, path, false);
  if (!result.written) {
    // No mail without its attachment.
    _showFailure(QStringLiteral("Failed to email zip."), result.saveError);
    return;
  }
  QString const archive = zdui::appkit::toQString(path);
  if (auto error = _services().mailAttachment(archive)) {
    hxc::cerr << "Failed to mail attachment: " << error->message << std::endl;
    QFile::remove(archive); // no mail program took it
    _showFailure(QStringLiteral("Failed to email zip."), error);
    return;
  }
  // Recorded only now: the failure branch above has already removed its file, so the list holds
  // just archives a mail program may still be reading.
  zdMailedArchives().push_back(archive);
  zdExportMissingFilesAlert(archive, result.unreadableFiles);
}

// Returns a copy, so a caller can change its list without touching the one used for the removal.
QStringList ZDOSXProjectWindowController::mailedArchives() { return zdMailedArchives(); }

// Deletes the files and empties the list, so a second call finds nothing to do. It has to run
// late: a mail program that has not read its attachment yet would lose it. A file that is already
// gone is passed over.
void ZDOSXProjectWindowController::removeMailedArchives() {
  for (QString const& each : zdMailedArchives()) {
    QFile::remove(each);
  }
  zdMailedArchives().clear();
}

// ---- Folder export and duplication ----

void ZDOSXProjectWindowController::exportProjectAsFolder() {
  doExportAllFiles(zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->exportFiles()), false);
}

void ZDOSXProjectWindowController::duplicateEntireProject() {
  doExportAllFiles(zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->duplicate()), true);
}

// Shared by export and duplication, which differ in the title and in whether the copy is opened.
// The target is named after the root document inside the chosen folder: /backup and main.tex give
// /backup/main. The result arrives in a completion, so code after the call must not assume that
// the files are there.
void ZDOSXProjectWindowController::doExportAllFiles(QString const& title, bool openAfterwards) {
  auto record = _workspaceController ? _workspaceController->workspace() : nullptr;
  if (!record || record->unsavedWorkspace()) {
    return;
  }
  auto root = rootDocument();
  QString const folder = _services().folderPanel(title, root ? QFileInfo(root->filePath()).absolutePath() : QDir::homePath());
  if (folder.isEmpty()) {
    return;
  }
  auto rootCommon = _workspaceController->rootDocumentCommon();
  QString const name = rootCommon ? QFileInfo(zdui::appkit::toQString(rootCommon->fileDisplayName())).completeBaseName() : QString();
  auto local = zd::FileSystemManager::globalManager()->localFileSystem();
  if (!local) {
    hxc::cerr << "(exportProjectAsFolder) Local FS nil: " << title.toStdString() << std::endl;
    return;
  }
  auto [item, itemError] = local->makeItemFromPath(zdui::appkit::toHXString(folder + QLatin1Char('/') + name));
  if (!item) {
    _showFailure(title, itemError);
    return;
  }
  item = local->generateDuplicateItemIfNecessary(item);
  hxc::String const path = local->localDiskPathForItem(item);
  auto self = shared_from_this();
  // The completion takes the identifier alone, which is enough to make an item for the exported
  // root; the file system object is not captured.
  hxc::String const identifier = local->identifier();
  _workspaceController->exportProjectToFolderCompletion(
      path, [self, title, openAfterwards, identifier](bool success, hxc::String exportedRoot) {
        if (!success) {
          zdExportAlert(title, QStringLiteral("The project's files could not be copied."));
          return;
        }
        if (!openAfterwards) {
          return;
        }
        if (auto shared = self->_documentController()) {
          // What is opened is the path the export reports back, not the target folder put together
          // above.
          shared->performFullOpenWithUIForItem(zd::makeFileSystemItem(exportedRoot, identifier), nullptr, {});
        }
      });
}

// ---- The LaTeX translation ----

void ZDOSXProjectWindowController::exportTeXTranslation() {
  auto model = _workspaceController ? _workspaceController->rootDocumentModel() : nullptr;
  // A missing model and an empty translation are treated alike: both stop the export before a
  // panel appears.
  hxc::String const translation = model ? model->latexTranslation() : hxc::String();
  if (translation.length() == 0) {
    hxc::cerr << "[ZDOSXProjectWindowController exportTeXTranslation:] unable to create tex translation;" << std::endl;
    return;
  }
  auto root = _workspaceController->rootDocumentCommon();
  QFileInfo const typesetPath(root ? zdui::appkit::toQString(root->typesetPath()) : QString());
  // The typeset path supplies both the suggested file name and the starting folder; the empty list
  // names no extension to the panel.
  QString const path = _services().savePanel(typesetPath.fileName(), typesetPath.absolutePath(), {});
  if (path.isEmpty()) {
    return;
  }
  if (auto error = zdui::appkit::writeFileAtomically(path, QByteArray::fromStdString(translation.getStdString()))) {
    hxc::cerr << "[ZDOSXProjectWindowController exportTeXTranslation:] unable to write translation to path;"
              << error->message << std::endl;
    _showFailure(QStringLiteral("The LaTeX translation could not be saved."), error);
  }
}

// ---- The folder-access request ----

ZDOSXSSBSlideshowHost* ZDOSXProjectWindowController::ssbHost() {
  // Created on first use because it needs the window; while there is none the result is null and a
  // later call tries again. _ssbHost owns the object, so callers must not delete the pointer.
  if (!_ssbHost && _window) {
    _ssbHost = std::make_unique<ZDOSXSSBSlideshowHost>(_window.get());
  }
  return _ssbHost.get();
}

// The completion may run before this method returns, on the cancel path, or later from the
// slideshow, so callers must be ready for both. A sandboxed program for which ssbHost returns null
// takes the cancel path too.
void ZDOSXProjectWindowController::suggestSolicitationOfSSBOnPath(
    hxc::String const& path, zd::SSBSolicitationPurpose purpose,
    std::function<void(zd::SSBSolicitationUserChoice)> const& completion) {
  // Outside a sandbox every folder the user may read is open to the program already, and no
  // grant can open one the user may not: nothing is asked, and the answer is "cancel", which
  // stops the project from asking again.
  auto* host = ZDOSXSSBUtils::sandboxed() ? ssbHost() : nullptr;
  if (!host) {
    if (completion) {
      completion(zd::kSSBSolicitationUserChoiceCancel);
    }
    return;
  }
  host->showSSBSolicitationSlideshowWithSuggestedPath(zdui::appkit::toQString(path), purpose, completion);
}
