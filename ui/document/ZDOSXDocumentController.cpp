// ZDOSXDocumentController: the open flows.
#include "ui/document/ZDOSXDocumentController.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include "common/system/Log.h"
#include "core/app/AppController.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"
#include "core/libraries/TemplateManager.h"
#include "core/parser/SubfilePool.h"
#include "core/workspace/WorkspaceController.h"
#include "platform/appkit/StringBridge.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/resources/ZDLocalisationManager.h"
#include "ui/shared/ZDOSXSandboxPortals.h"

namespace {

// One slot, returned by reference, serves both the getter and the setter below. It is built empty
// on first use, so a read before a controller has been set gives null, and code that goes through
// the shared controller has to check for that, as the partial callback of the full open does.
std::shared_ptr<ZDOSXDocumentController>& zdosxSharedDocumentController() {
  static std::shared_ptr<ZDOSXDocumentController> controller;
  return controller;
}

// Asks the file system named by the item's identifier for the path on disk, so items that are not
// local can be matched with open documents too. A null item, a missing manager and an identifier
// with no file system all give an empty path, which the callers read as "cannot be opened" or "not
// open".
QString zdosxLocalPathForItem(std::shared_ptr<zd::FileSystemItem> const& item) {
  if (!item) {
    return {};
  }
  auto manager = zd::FileSystemManager::globalManager();
  auto fileSystem = manager ? manager->fileSystemByIdentifier(item->fileSystemIdentifier) : nullptr;
  if (!fileSystem) {
    return {};
  }
  return zdui::appkit::toQString(fileSystem->localDiskPathForItem(item));
}

} // namespace

std::shared_ptr<ZDOSXDocumentController> ZDOSXDocumentController::sharedDocumentController() {
  return zdosxSharedDocumentController();
}

void ZDOSXDocumentController::setSharedDocumentController(std::shared_ptr<ZDOSXDocumentController> controller) {
  zdosxSharedDocumentController() = std::move(controller);
}

bool ZDOSXDocumentController::shouldNoteRecentDocument(zdui::appkit::Document const& document) const {
  QString const path = document.filePath();
  // These paths, and the empty one of a document without a file, are turned away whatever the
  // document's own flag says.
  if (path.startsWith("/.DocumentRevisions") || path.startsWith("/.vol/") || path.isEmpty()) {
    return false;
  }
  // The flag exists on ZDOSXDocument alone: for any other document class the cast gives null and
  // the document is not noted.
  auto const* platform = dynamic_cast<ZDOSXDocument const*>(&document);
  return platform && platform->noteAsRecentPath;
}

// Uses _failingWrites as the set of documents already reported. For example, a first failure adds
// the document and shows the message, a second finds it there and stays silent, a success takes it
// out, and a failure after that is told again.
void ZDOSXDocumentController::documentWriteEnded(zdui::appkit::Document& document, Error const& error) {
  bool told = false;
  // One pass does three jobs: it notes whether this document was listed, drops its entry if the
  // write succeeded, and drops entries whose documents are gone. An expired entry locks to null,
  // so it cannot be taken for this document.
  std::erase_if(_failingWrites, [&](auto const& weak) {
    auto held = weak.lock();
    if (held.get() == &document) {
      told = true;
      return error == nullptr;
    }
    return !held;
  });
  if (!error || told) {
    return;
  }
  // Listed before the check for termination, so a failure while the application ends counts as
  // told as well.
  _failingWrites.push_back(document.weak_from_this());
  if (_terminating) {
    return;
  }
  // Both texts are taken now because the message is built on a later turn, when the document may
  // be gone. The lambda holds neither the document nor the controller.
  QString const name = document.displayName();
  QString const problem = zdui::appkit::toQString(error->message);
  // Told on the next turn, outside the write's completion, in a message that does not take the
  // keyboard as it appears: the failure of an autosave comes while the user types, and no key may
  // go astray. Turned to (a click, or the window manager's switch), it takes the keys like any
  // message, and Return or Escape dismisses it.
  QTimer::singleShot(0, [name, problem] {
    QString failure;
    // The backup is made before the message, whose last sentence must say where the copies went or
    // why there are none.
    QString const folder = writeEmergencyBackup(failure);
    auto* message = new QMessageBox(QMessageBox::Warning, QStringLiteral("Zendri"),
                                    QStringLiteral("\u201C%1\u201D could not be saved.").arg(name));
    message->setObjectName(QStringLiteral("failedSaveMessage"));
    message->setInformativeText(problem + QStringLiteral("\n\nYour text is kept in its window, and Zendri keeps "
                                                         "trying to save it. ") +
                                emergencyBackupSentence(folder, failure));
    message->setStandardButtons(QMessageBox::Ok);
    message->setModal(false);
    // Nothing else owns the message: show() returns at once, and this attribute frees it when it
    // is closed.
    message->setAttribute(Qt::WA_DeleteOnClose);
    message->setAttribute(Qt::WA_ShowWithoutActivating);
    message->show();
  });
}

// The failure text is overwritten on both paths, after a success too, so a caller must judge the
// result by the returned folder and not by that text.
QString ZDOSXDocumentController::writeEmergencyBackup(QString& failure) {
  auto app = zd::AppController::thisApplication();
  if (!app) {
    failure = QStringLiteral("the application controller is not available");
    return {};
  }
  auto const backup = app->createPanicBackup();
  failure = zdui::appkit::toQString(backup.failure);
  // The path counts only when the backup reports its folder. The empty string returned otherwise
  // is what emergencyBackupSentence takes as "no copy written".
  return backup.folder ? zdui::appkit::toQString(backup.folderPath) : QString();
}

QString ZDOSXDocumentController::emergencyBackupSentence(QString const& folder, QString const& failure) {
  if (folder.isEmpty()) {
    return QStringLiteral("No emergency copy of the open documents could be written (%1).").arg(failure);
  }
  return QStringLiteral("A copy of every open document has been written to \u201C%1\u201D.").arg(folder);
}

ZDOSXDocumentController::Error ZDOSXDocumentController::documentWasADirectoryError() {
  return hxc::makeError(ZDLocalisationManager::defaultManager()->zendriCannotOpenDirectories());
}

std::shared_ptr<zd::FileSystemItem> ZDOSXDocumentController::localItemForPath(QString const& path) {
  auto manager = zd::FileSystemManager::globalManager();
  auto fileSystem = manager ? manager->localFileSystem() : nullptr;
  if (!fileSystem) {
    ZDErr("[ZDOSXDocumentController openDocumentWithContentsOfURL...] Local file system nil.");
    return nullptr;
  }
  auto [item, error] = fileSystem->makeItemFromPath(hxc::String(path.toStdString()));
  // The reason for the error is dropped here. The callers see only null and word their own message
  // or fall back to another item.
  return error ? nullptr : item;
}

// Runs to its end before it returns: the completion, if there is one, is called exactly once on
// each path, and gets a document only with the opened code.
void ZDOSXDocumentController::openDocument(std::shared_ptr<zd::FileSystemItem> const& item,
                                           std::optional<hxc::PlatformEncoding> encoding,
                                           OpenCompletion const& completion) {
  QString const path = zdosxLocalPathForItem(item);
  if (path.isEmpty()) {
    if (completion) {
      completion(zd::EZDDocumentOpenCodeFailed, nullptr);
    }
    return;
  }
  // A file that is open already is answered with its existing document, so two callers share one
  // text. The encoding asked for plays no part then, since nothing is read again.
  if (auto open = std::dynamic_pointer_cast<ZDOSXDocument>(documentForPath(path))) {
    if (completion) {
      completion(zd::EZDDocumentOpenCodeOpened, open);
    }
    return;
  }
  auto document = std::make_shared<ZDOSXDocument>(false);
  // Decided before the read, which comes before the document knows its path.
  document->setEncodingOverride(zd::DocumentCommon::ownEncodingOfFileAtPath(hxc::String(path.toStdString()), encoding));
  // Of the error only its kind is passed on: text that could not be decoded has its own code, all
  // else is a plain failure. The document has not been added yet, so it simply goes away with this
  // call.
  if (auto error = document->readFromPath(path)) {
    if (completion) {
      completion(document->lastReadWasDecodingFailure() ? zd::EZDDocumentOpenCodeEncodingUnreadable
                                                        : zd::EZDDocumentOpenCodeFailed,
                 nullptr);
    }
    return;
  }
  // The core learns its path as the platform's move reports back.
  document->documentCommon()->moveDocumentToPath(hxc::String(path.toStdString()));
  // Added last, once the text is read and the path is set, so the controller does not list a
  // document whose read failed.
  addDocument(document);
  if (completion) {
    completion(zd::EZDDocumentOpenCodeOpened, document);
  }
}

std::shared_ptr<ZDOSXDocument> ZDOSXDocumentController::makeUntitledDocument() {
  auto document = std::make_shared<ZDOSXDocument>(true);
  if (document->readFromData({})) {
    return nullptr;
  }
  // Reading the empty text must not count as an edit: the new document starts out unchanged.
  document->updateChangeCount(zdui::appkit::Document::ChangeKind::cleared);
  addDocument(document);
  return document;
}

void ZDOSXDocumentController::openDocumentWithContentsOfPath(QString const& path, FullOpenCallback const& callback) {
  // isDir follows symbolic links, so a link to a folder is refused as well. A path where nothing
  // exists is no folder and goes on to the steps below.
  if (QFileInfo(path).isDir()) {
    if (callback) {
      callback(nullptr, nullptr, documentWasADirectoryError());
    }
    return;
  }
  auto item = localItemForPath(path);
  if (!item) {
    if (callback) {
      callback(nullptr, nullptr, hxc::makeError(hxc::String(("Cannot open \"" + path + "\"").toStdString())));
    }
    return;
  }
  performFullOpenWithUIForItem(item, nullptr, callback);
}

std::pair<std::shared_ptr<zd::WorkspaceController>, std::shared_ptr<zd::DocumentCommon>>
ZDOSXDocumentController::attemptToShowCurrentlyOpenItem(std::shared_ptr<zd::FileSystemItem> const& item) {
  QString const path = zdosxLocalPathForItem(item);
  if (path.isEmpty()) {
    return {};
  }
  auto match = std::dynamic_pointer_cast<ZDOSXDocument>(documentForPath(path));
  if (!match || !match->hasDocumentCommon()) {
    return {};
  }
  auto core = match->documentCommon();
  std::vector<std::shared_ptr<zd::WorkspaceController>> workspaces;
  for (auto const& link : core->associatedWorkspaceControllers()) {
    // Links of other kinds are skipped and a workspace linked twice is kept once. The order of the
    // links stays, so front() below is the first workspace linked.
    if (auto controller = std::dynamic_pointer_cast<zd::WorkspaceController>(link);
        controller && std::find(workspaces.begin(), workspaces.end(), controller) == workspaces.end()) {
      workspaces.push_back(controller);
    }
  }
  if (workspaces.empty()) {
    // Open without a project: close it, then open it again as its own project.
    std::weak_ptr<ZDOSXDocumentController> weak = std::static_pointer_cast<ZDOSXDocumentController>(shared_from_this());
    // If the close does not go through, the document stays open as it is and nothing is opened
    // again.
    match->closeDocumentCompletion([weak, item](bool closed) {
      if (!closed) {
        return;
      }
      // Waits for the next turn so that the close and its completion have returned before the same
      // file is opened again. The item is held by the lambda, the controller only weakly.
      QTimer::singleShot(0, [weak, item] {
        if (auto self = weak.lock()) {
          self->performFullOpenWithUIForItem(item, nullptr, {});
        }
      });
    });
    return {};
  }
  auto app = zd::AppController::thisApplication();
  for (auto const& workspace : workspaces) {
    if (workspace->documentCommon() == core) {
      if (app) {
        app->revealWorkspaceControllerDisplay(workspace->workspaceDisplay());
      }
      return {workspace, core};
    }
  }
  // A project holds the file but shows another: its window comes forward showing the file, from
  // its start.
  auto const& holder = workspaces.front();
  // Without a model there is no place to jump to; the window still comes forward, showing what it
  // showed before.
  if (auto model = core->model()) {
    auto start = std::make_shared<zd::DocumentModelLocation>();
    start->safeInit(model, hxc::Range(0, 0));
    holder->jumpToLocation(start, true, std::function<void(bool)>());
  }
  if (app) {
    app->revealWorkspaceControllerDisplay(holder->workspaceDisplay());
  }
  return {holder, core};
}

void ZDOSXDocumentController::performFullOpenWithUIForItem(std::shared_ptr<zd::FileSystemItem> const& item,
                                                           std::shared_ptr<zd::Template> const& documentTemplate,
                                                           FullOpenCallback const& callback) {
  // In the sandbox the disk is reached through the shared locations' file system; a cloud
  // project's working copy is the application's own and opens as its cloud project.
  bool const onDisk = item && (item->fileSystemIdentifier == zd::FileSystem::kIdentifierLocal ||
                               item->fileSystemIdentifier == zd::FileSystem::kIdentifierShared) &&
                      !zd::AppController::cloudProjectOfItem(item);
  // Only items on disk need a granted folder. Null items, meaning untitled projects, and all items
  // outside the sandbox go straight to the open below.
  if (onDisk && ZDOSXSandboxPortals::installed()) {
    std::weak_ptr<ZDOSXDocumentController> weak = std::static_pointer_cast<ZDOSXDocumentController>(shared_from_this());
    QString const given = zdosxLocalPathForItem(item);
    ZDOSXSandboxPortals::ensureProjectFolderAccess(given, [weak, item, given, documentTemplate, callback](QString const& path) {
      if (auto self = weak.lock()) {
        // The granted folder may give the file another path, which needs an item of its own. An
        // unchanged path, or one for which no item can be made, keeps the item first given.
        auto const granted = path == given ? nullptr : localItemForPath(path);
        self->_performFullOpenWithUIForItem(granted ? granted : item, documentTemplate, callback);
      }
    });
    // The open goes on in the callback above, which may come after this call has returned.
    return;
  }
  _performFullOpenWithUIForItem(item, documentTemplate, callback);
}

void ZDOSXDocumentController::_performFullOpenWithUIForItem(std::shared_ptr<zd::FileSystemItem> const& item,
                                                            std::shared_ptr<zd::Template> const& documentTemplate,
                                                            FullOpenCallback const& callback) {
  // An untitled project has no item, so there is nothing that could be open already.
  if (item) {
    auto [workspace, core] = attemptToShowCurrentlyOpenItem(item);
    if (core) {
      if (callback) {
        callback(workspace, core, nullptr);
      }
      return;
    }
  }
  auto app = zd::AppController::thisApplication();
  if (!app) {
    if (callback) {
      callback(nullptr, nullptr, hxc::makeError("The application controller could not be made"));
    }
    return;
  }
  std::weak_ptr<zd::AppController> weakApp = app;
  bool const fromTemplate = documentTemplate != nullptr;
  // Called when the workspace controller has been made or has failed. The callback gets either a
  // workspace and no error, or an error and two nulls: a missing workspace without an error is
  // given a general one.
  auto partial = [weakApp, callback, fromTemplate](std::shared_ptr<zd::AppWorkspaceController> controller,
                                                   std::shared_ptr<hxc::BaseError<>> error) {
    auto workspace = std::dynamic_pointer_cast<zd::WorkspaceController>(controller);
    if (!workspace || error) {
      if (callback) {
        callback(nullptr, nullptr, error ? error : hxc::makeError("The project could not be opened"));
      }
      return;
    }
    // The application's own callback goes first, so the caller's callback runs after it. The
    // application is held weakly so that this function does not keep it alive.
    if (auto held = weakApp.lock()) {
      if (auto show = held->defaultPartialLoadCallback()) {
        show(controller, nullptr);
      }
    }
    // The root may be null even though the workspace is there, and is passed on like that. A
    // callback that needs the document must test it, as reopenAutosavedDocument does.
    auto root = workspace->rootDocumentCommon();
    if (fromTemplate && root) {
      // A project made from a template's (or a URL's) text is unsaved work: it autosaves.
      if (auto shared = sharedDocumentController()) {
        if (auto platform = shared->documentForDocCommon(root)) {
          platform->updateChangeCount(zdui::appkit::Document::ChangeKind::done);
        }
      }
    }
    if (callback) {
      callback(workspace, root, nullptr);
    }
  };
  app->createControllerForRootItem(item, documentTemplate, partial, app->defaultFullLoadCallback());
}

void ZDOSXDocumentController::createUntitledDocumentFromTemplate(std::shared_ptr<zd::Template> const& documentTemplate,
                                                                 FullOpenCallback const& callback) {
  performFullOpenWithUIForItem(nullptr, documentTemplate, callback);
}

void ZDOSXDocumentController::newDocument() {
  auto manager = zd::TemplateManager::sharedManager();
  auto blank = manager ? manager->blankLatexTemplate() : nullptr;
  // With no manager or no blank template, an empty one with the "tex" suffix stands in, so New
  // does not depend on the template library.
  if (!blank) {
    blank = std::make_shared<zd::Template>();
    blank->safeInit("Blank", "", "tex");
  }
  createUntitledDocumentFromTemplate(blank, {});
}

void ZDOSXDocumentController::reopenAutosavedDocument(QString const& autosavePath, FullOpenCallback const& callback) {
  QFile file(autosavePath);
  if (!file.open(QIODevice::ReadOnly)) {
    if (callback) {
      callback(nullptr, nullptr, hxc::makeError(hxc::String(("Cannot read \"" + autosavePath + "\"").toStdString())));
    }
    return;
  }
  QString const text = QString::fromUtf8(file.readAll());
  file.close();
  auto documentTemplate = std::make_shared<zd::Template>();
  // The autosave's own suffix becomes the template's: "notes.tex" gives "tex", and a name without
  // a dot gives an empty suffix.
  documentTemplate->safeInit("None", hxc::String(text.toStdString()),
                             hxc::String(QFileInfo(autosavePath).suffix().toStdString()));
  std::weak_ptr<ZDOSXDocumentController> weak = std::static_pointer_cast<ZDOSXDocumentController>(shared_from_this());
  performFullOpenWithUIForItem(nullptr, documentTemplate,
                               [weak, autosavePath, callback](auto workspace, auto root, Error error) {
                                 // After a failed open the file is left untouched, so the text can
                                 // still be restored later.
                                 if (workspace && root && !error) {
                                   // The text lives in the new project now. The file becomes its
                                   // autosave, rewritten in place: until then it is the only copy
                                   // on disk, which a kill must not find gone.
                                   auto self = weak.lock();
                                   auto platform = self ? self->documentForDocCommon(root) : nullptr;
                                   if (platform) {
                                     // The full open marks a project made from a template as
                                     // changed before it calls this function, so the document
                                     // already counts as unsaved when it receives the path.
                                     platform->setAutosavedContentsPath(autosavePath);
                                   } else {
                                     QFile::remove(autosavePath);
                                   }
                                 }
                                 if (callback) {
                                   callback(workspace, root, error);
                                 }
                               });
}

// Follows the core document's backend to the platform document. The result is null for a null
// core, or for one whose backend is missing or of another kind.
std::shared_ptr<ZDOSXDocument>
ZDOSXDocumentController::documentForDocCommon(std::shared_ptr<zd::DocumentCommon> const& document) const {
  if (!document) {
    return nullptr;
  }
  auto backend = std::dynamic_pointer_cast<zd::ZDDocumentProtocolBackend>(document->backend());
  return backend ? backend->document() : nullptr;
}

// shared_from_this needs a controller already held by a shared_ptr, so this cannot be called from
// a constructor.
void ZDOSXDocumentController::installAsSubfileDocumentOpener() {
  zd::SubfilePool::setDocumentOpener(std::make_shared<ZDOSXSubfileDocumentOpener>(
      std::static_pointer_cast<ZDOSXDocumentController>(shared_from_this())));
}

void ZDOSXSubfileDocumentOpener::openDocument(std::shared_ptr<zd::FileSystemItem> const& item,
                                              Completion const& completion) {
  auto controller = _controller.lock();
  if (!controller) {
    zd::CoreSubfileDocumentOpener().openDocument(item, completion);
    return;
  }
  // The open code and the document pass on exactly as the controller gives them.
  controller->openDocument(item, std::nullopt, [completion](zd::EZDDocumentOpenCode code, auto document) {
    if (completion) {
      completion(code, document ? document->documentCommon() : nullptr);
    }
  });
}
