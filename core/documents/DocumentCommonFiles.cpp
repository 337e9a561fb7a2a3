// The operations of zd::DocumentCommon that deal with the document's file: derived paths, moves
// and renames, changes on disk, and the LaTeX translation written beside the file.
#include <cstring>

#include "common/core/Streams.h"
#include "common/core/StringFormat.h"
#include "common/system/FileUtilities.h"
#include "core/analysis/DocumentModelExtensions.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"
#include "core/settings/Action.h"
#include "core/settings/AlertInstanceManager.h"
#include "core/settings/LocalisationManager.h"
#include "core/settings/Settings.h"

namespace zd {

// The test ignores case, and a listed extension is replaced, not added to: with "rmd" in one of
// the lists, "/p/a.Rmd" gives "/p/a.tex". Any other path comes back unchanged, which
// createTexTranslation takes as having no separate target.
hxc::String DocumentCommon::typesetPath() const {
  hxc::String const path = filePath();
  if (path.length() == 0) {
    return hxc::String();
  }
  hxc::String const extension = path.pathExtension().lowercase();
  if (extension.length() != 0 &&
      (ZDDocumentModelPlainTextExtensions().count(extension) != 0 ||
       ZDDocumentModelMarkdownExtensions().count(extension) != 0 ||
       ZDDocumentModelRWovenLatexExtensions().count(extension) != 0)) {
    return path.stringByDeletingPathExtension().stringByAppendingPathExtension("tex");
  }
  return path;
}

// The base is this file's folder, not the file: from "/p/main.tex", the path "/p/ch/one.tex"
// becomes "ch/one.tex".
hxc::String DocumentCommon::pathRelativeToMyDirectory(hxc::String const& path) const {
  return filePath().stringByDeletingLastPathComponent().relativePathWithRespectTo(path);
}

hxc::String DocumentCommon::nameRelativeToRoot(std::shared_ptr<DocumentCommon> const& root) const {
  hxc::String const path = filePath();
  // The root itself, a missing root and an unsaved file on either side leave no folder to measure
  // from, so the bare name is used; it is empty when this document has no path.
  if (!root || root.get() == this || root->filePath().length() == 0 || path.length() == 0) {
    return path.lastPathComponent();
  }
  return root->pathRelativeToMyDirectory(path);
}

// Each step can fail with an error or with a plain null, and both are logged and end in null, so
// callers must test the result. In the messages, (1) marks a reported error and (2) a missing
// object.
std::shared_ptr<FileSystemItem> DocumentCommon::fileSystemItem() const {
  hxc::String const path = filePath();
  auto manager = FileSystemManager::globalManager();
  if (!manager) {
    hxc::cerr << "Path '" << path << "' does not sit under a valid file system (2).\n";
    return nullptr;
  }
  auto [fileSystem, error] = manager->fileSystemByLocalPath(path);
  if (error) {
    hxc::cerr << "Path '" << path << "' does not sit under a valid file system (1): " << error << '\n';
    return nullptr;
  }
  if (!fileSystem) {
    hxc::cerr << "Path '" << path << "' does not sit under a valid file system (2).\n";
    return nullptr;
  }
  auto [item, itemError] = fileSystem->makeItemFromPath(path);
  if (itemError) {
    hxc::cerr << "Path '" << path << "' could not be created as a file system item (1): " << itemError << '\n';
    return nullptr;
  }
  if (!item) {
    hxc::cerr << "Path '" << path << "' could not be created as a file system item (2).\n";
    return nullptr;
  }
  return item;
}

std::shared_ptr<DocumentModelLocation> DocumentCommon::locationForFile() const {
  auto location = std::make_shared<DocumentModelLocation>();
  // An empty range at the start stands for the file as a whole; the location is tied to the model
  // current at this moment.
  location->safeInit(_model, hxc::Range(0, 0));
  return location;
}

void DocumentCommon::moveDocumentToPath(hxc::String const& path) {
  // A returned error means that the document kept its old path, so its project is not looked up
  // again. The error has already been logged by the callee and is not passed on.
  if (moveDocumentFromPathDestinationPath(filePath(), path.stringBySimplifyingPath())) {
    return;
  }
  updateProjectFromDocumentURL();
}

std::shared_ptr<hxc::BaseError<>> DocumentCommon::moveDocumentFromPathDestinationPath(hxc::String const& oldPath,
                                                                                      hxc::String const& newPath) {
  // Both copies guard the walks below: the document stays alive through the callbacks, and a
  // callback that changes the controller list does not disturb the loops.
  std::shared_ptr<DocumentCommon> self = shared_from_this();
  auto const controllers = _workspaceControllers;
  // A first save gives an untitled document its path, and its text is already in the model.
  // Marking the load complete makes a later loadFromData treat new bytes as a reload, with edits
  // and undo, not as a first load.
  if (oldPath.length() == 0 && newPath.length() != 0 && !_initialLoadComplete) {
    _initialLoadComplete = true;
  }
  if (oldPath.length() == 0) {
    for (auto const& controller : controllers) {
      // There is no file to move yet. A project gains its item here only if this document is its
      // root and it has none, so an existing item is not replaced.
      if (controller->rootDocumentCommon() != self || controller->workspaceItem() || newPath.length() == 0) {
        continue;
      }
      auto manager = FileSystemManager::globalManager();
      std::shared_ptr<LocalFileSystem> local = manager ? manager->localFileSystem() : nullptr;
      if (!local) {
        hxc::cerr << "Local file system is nil.\n";
        // One project without an item does not stop the change of path; the others and the backend
        // still get it.
        continue;
      }
      auto [item, error] = local->makeItemFromPath(newPath);
      if (error || !item) {
        hxc::cerr << "Failed to create a file system item: " << error << '\n';
        continue;
      }
      controller->setWorkspaceItem(item);
    }
  } else if (oldPath != newPath) {
    // When nothing is at the old path, for instance because the platform has moved the file
    // already, the disk is left alone and the links below still follow the new path.
    if (hxc::fileExistsAtPath(oldPath)) {
      hxc::String const folder = newPath.stringByDeletingLastPathComponent();
      // The folder must exist before the move. Both failures return before the backend, the
      // projects or the observers hear anything, so the document still names the file where it is.
      if (auto error = hxc::ensureFolderExists(folder)) {
        auto reported = hxc::makeError(hxc::String("Failed to create new parent folder '") + folder +
                                           hxc::String("' for moving '") + oldPath + hxc::String("'"),
                                       error);
        hxc::cerr << reported << '\n';
        return reported;
      }
      // Never over whatever is at the new path.
      if (auto error = hxc::movePath(oldPath, newPath, false)) {
        auto reported = hxc::makeError(
            hxc::String("Failed to move file '") + oldPath + hxc::String("' to '") + newPath + hxc::String("'"), error);
        hxc::cerr << reported << '\n';
        return reported;
      }
    }
    for (auto const& controller : controllers) {
      if (controller->rootDocumentCommon() != self) {
        continue;
      }
      std::shared_ptr<FileSystemItem> current = controller->workspaceItem();
      // The new item keeps the file system identifier of the old one, or an empty one if there was
      // none. Projects that merely include this file keep their own root item.
      controller->setWorkspaceItem(makeFileSystemItem(newPath, current ? current->fileSystemIdentifier : hxc::String()));
    }
  }
  if (_backend) {
    // Must come before the notifications: filePath reads from the backend, so handlers, observers
    // and the choice of model below would otherwise still see the old path. These steps run even
    // when the two paths are equal.
    _backend->basePathMovedTo(newPath);
  }
  for (auto const& controller : controllers) {
    controller->invokePathChangeHandler();
  }
  _pathChangedObservable->notify();
  // A rename can change the kind of text: from "a.txt" to "a.tex" the extension is looked up again
  // and the model is swapped if its class differs.
  updateDocumentModelClass();
  for (auto const& controller : controllers) {
    if (controller->rootDocumentCommon() != self) {
      continue;
    }
    if (std::shared_ptr<FileSystemItem> item = controller->workspaceItem()) {
      if (auto application = DocumentApplicationLink::shared()) {
        application->registerFreshlySavedItem(item);
      }
      // The item is registered once, through the first project that has this document as root and
      // holds an item.
      break;
    }
  }
  return nullptr;
}

int32_t DocumentCommon::requiresReloadFromDisk() {
  hxc::String const path = filePath();
  if (_uneditable || path.length() == 0 || !_backend) {
    return 0;
  }
  // The version on disk is the one last seen when its stamp is: whole-second dates let a change
  // made in the second of our own save through, and a date alone misses a file renamed over
  // ours that kept an older one.
  hxc::FileStamp const stamp = hxc::fileStamp(path);
  // A file that is gone is no reason to reload, so the text here stays. An equal stamp ends the
  // check without reading the file.
  if (!stamp.exists || stamp == _backend->fileStamp()) {
    return 0;
  }
  std::shared_ptr<hxc::Data> onDisk = hxc::readFromPath(path);
  // The text is encoded as a save would encode it, so that the comparison is byte for byte. If
  // either side is unavailable, the stamp is left alone and the next call tries again.
  std::shared_ptr<hxc::Data> here = _model->contents().dataWithPlatformEncoding(encoding());
  if (!onDisk || !here) {
    return 0;
  }
  // Noted before the bytes are compared, so a file whose date alone changed is read once. It also
  // means that a change is reported once: the next call answers 0 for the same version, so the
  // caller must act on a 1 or 2.
  _backend->setFileStamp(stamp);
  if (!(*onDisk != *here)) {
    return 0;
  }
  // Edited: the editor holds text the file did not get. The revision noted when a write ended
  // counts what was typed while it was under way as written; the platform's edited state does
  // not, and such text is never reloaded away without a question.
  bool const edited =
      _savedRevision < _model->contentsRevision() || (_dirtyStateObservable && _dirtyStateObservable->value());
  return edited ? 2 : 1;
}

void DocumentCommon::possibleExternalChangesNotificationReceived() {
  // While the question is open, further notices are dropped, so the user does not get a second
  // alert about the same file.
  if (_externalChangeAlertPending) {
    return;
  }
  switch (requiresReloadFromDisk()) {
  // Nothing was edited here, so the disk version is taken without asking. The backend brings the
  // text back through loadFromData.
  case 1:
    _backend->revertDocumentToDisk();
    break;
  case 2: {
    _externalChangeAlertPending = true;
    LocalisationManager* strings = LocalisationManager::global();
    std::shared_ptr<DocumentCommon> self = shared_from_this();
    // Each block holds the document strongly, so it lives until the user answers. Either answer
    // clears the pending flag, but only after its write or reload has been started, so a notice
    // that arrives during that call is still ignored.
    auto keep = Action::actionWithTitleIconBlock(strings->versionInEditor(), hxc::String(), [self] {
      self->_backend->forceDiskWrite();
      self->_externalChangeAlertPending = false;
    });
    auto revert = Action::actionWithTitleIconBlock(strings->versionOnDisc(), hxc::String(), [self] {
      self->_backend->revertDocumentToDisk();
      self->_externalChangeAlertPending = false;
    });
    UserAlert::alertWithTitleTextYesButtonNoButton(
        strings->fileChangedOutsideOfZendri(),
        strings->fileChangedOutsideOfZendriDetail().stringByReplacingFirstOccurence("%@", filePath().lastPathComponent()),
        keep, revert);
    break;
  }
  default:
    break;
  }
}

bool DocumentCommon::createTexTranslation() {
  hxc::String const translation = _model->latexTranslation();
  hxc::String const target = typesetPath();
  // A model with nothing to translate counts as success, and no file is touched.
  if (translation.length() == 0) {
    return true;
  }
  if (filePath().length() == 0) {
    // An untitled document has nothing beside it: its run typesets the copy the job writes into
    // the project's temporary folder, translation and all.
    return true;
  }
  hxc::String const sourceName = filePath().lastPathComponent();
  // Shows the alert and gives the false to return, so that a refusal does not go unexplained to
  // the user.
  auto refuse = [&](hxc::String const& text) {
    UserAlert::alertWithTitleText("Zendri", text);
    return false;
  };
  // Protects the source: typesetPath returns the document's own path when the extension has no
  // ".tex" counterpart, and writing there would replace the user's text.
  if (target.length() == 0 || target == filePath()) {
    hxc::cerr << "latex translation has no target beside '" << filePath() << "'\n";
    return false;
  }
  // Only a missing or empty file, or one that begins with our marker, is ours to overwrite; the
  // bytes are compared as they are, so a file in any encoding is recognised and kept.
  if (hxc::fileExistsAtPath(target)) {
    std::shared_ptr<hxc::Data> existing = hxc::readFromPath(target);
    size_t const markerLength = std::strlen(kTranslationMarker);
    // The size is tested first so that memcmp stays within the data: the marker has 27 bytes, so a
    // file of 10 is not compared and counts as foreign. A file that exists but cannot be read
    // gives null and is kept as well.
    bool const ours = existing && (existing->size() == 0 || (existing->size() >= markerLength &&
                                                             std::memcmp(existing->ptr(), kTranslationMarker,
                                                                         markerLength) == 0));
    if (!ours) {
      return refuse(LocalisationManager::global()->texTranslationExists()
                        .stringByReplacingFirstOccurence("%@", sourceName)
                        .stringByReplacingFirstOccurence("%@", target.lastPathComponent()));
    }
  }
  // The marker must be the very first bytes, because the next call looks for it there. Once the
  // user removes or moves this header, the file counts as theirs and later calls refuse to
  // overwrite it.
  hxc::String const header = hxc::String(kTranslationMarker) + hxc::String(" of ") + sourceName +
                             hxc::String(" by Zendri\n% To stop this file being overwritten during the typeset "
                                         "process, please move or remove this header\n\n");
  // A failed write is logged with the full path, while the alert gives the file names and the
  // reason. The false lets the caller tell that no up-to-date translation is there to typeset.
  if (auto error = hxc::writeStringAtomicallyToPath(header + translation, target)) {
    hxc::cerr << "Failed to write the LaTeX translation '" << target << "': " << error << '\n';
    return refuse(hxc::String("Can't typeset ") + sourceName + hxc::String(". The translation ") +
                  target.lastPathComponent() + hxc::String(" could not be written: ") + error->message);
  }
  return true;
}

} // namespace zd
