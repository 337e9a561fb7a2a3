// zd::WorkspaceController: linked documents and the parse update of each, the held full
// reparse, the load count, search paths and images, linking files a run did not find, folder
// access, and the issues the controller creates itself.
#include <filesystem>
#include <optional>
#include <set>
#include <unistd.h>

#include "common/core/RegularFile.h"
#include "common/core/Streams.h"
#include "common/core/Time.h"
#include "common/system/AppFolders.h"
#include "common/system/FileUtilities.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/commands/ProjectMetadata.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/editor/EditorController.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalSharedFileSystemCache.h"
#include "core/parser/ParserSubfile.h"
#include "core/parser/ParserSubfileScope.h"
#include "core/parser/ScopeTraits.h"
#include "core/parser/SubfileCache.h"
#include "core/settings/AlertInstanceManager.h"
#include "core/settings/ExpiryTimer.h"
#include "core/settings/LocalisationManager.h"
#include "core/settings/SandboxFlag.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "core/workspace/GlobalSearchResult.h"
#include "core/workspace/Workspace.h"
#include "core/workspace/WorkspaceController.h"
#include "platform/sandbox/DocumentStore.h"
#include "platform/sandbox/SecurityScopedBookmarks.h"
#include "tex/files/FolderConfinement.h"

namespace zd {

namespace {

// Null when there is no manager yet or when it knows no file system by that identifier; the
// callers below test for null before using the result.
std::shared_ptr<FileSystem> workspaceLinkingFileSystem(hxc::String const& identifier) {
  auto manager = FileSystemManager::globalManager();
  return manager ? manager->fileSystemByIdentifier(identifier) : nullptr;
}

// The value travels with each edit notice to the typeset controller. A null document, or one
// without a parser subfile, counts as type 0.
int32_t workspaceLinkingIncludeType(std::shared_ptr<DocumentCommon> const& document) {
  auto subfile = document ? document->parserSubfile() : nullptr;
  return subfile ? subfile->type() : 0;
}

hxc::String const kWorkspaceSubfileNotAccessibleText(
    "Subfile not accessible: A file in your project was determined to be residing in a disk folder that Zendri does "
    "not have permissions to access. In order to load this file and typeset the project, you must allow Zendri "
    "permission to access it or its parent folder.");
hxc::String const kWorkspacePDFNotAccessibleText(
    "PDF not accessible: As the parent folder of the project root file is inaccessible to Zendri, we are unable to "
    "write the PDF to disk. In order to write typeset PDFs, you must allow Zendri permission to access the parent "
    "folder.");

// In the sandbox: what becomes of a missing included file that lies outside the project's folder.
// Its folder is out of the sandbox's sight unless a grant holds it (by the path the user wrote,
// which names it outside the sandbox) or the process can read it anyway.
struct WorkspaceOutsideFile {
  hxc::String folder;      // the folder to ask for; empty when it is within reach
  bool foundInGrant = false; // the file is there, in a grant (the parser does not look outside)
};

// Decides in order, stopping at the first match: a file inside the project folder needs nothing;
// one in a granted folder is looked for there; one in a folder the process can read needs nothing;
// for the rest the folder to ask for is returned. Both fields left at their defaults mean that
// handleMissingParserFile treats the file as an ordinary missing one.
WorkspaceOutsideFile workspaceOutsideFile(hxc::String const& written, hxc::String const& projectFolder, int64_t type) {
  WorkspaceOutsideFile outside;
  if (projectFolder.length() == 0 || written.length() == 0) {
    return outside;
  }
  hxc::String const target = sandbox::stringByStandardizingPath(
      written.pathIsAbsolute() ? written : projectFolder.stringByAppendingPathComponent(written));
  if (WorkspaceController::pathIsInsideFolder(target, projectFolder)) {
    return outside; // the project's folder is reachable
  }
  hxc::String const folder = target.stringByDeletingLastPathComponent();
  // A path beside the project's granted folder names a place outside the sandbox.
  hxc::String const host = sandbox::hostPathOf(target);
  auto const cache = LocalSharedFileSystemCache::globalCache();
  // Two ways a folder can count as granted: by its path outside the sandbox, or by a registered
  // URL for the path as the project sees it. Either one settles that the user need not be asked
  // again, even if the file itself then turns out not to exist.
  hxc::String const granted = cache->grantedPathForHostPath(host.stringByDeletingLastPathComponent());
  if (granted.length() > 0 || cache->registeredURLForVirtualPath(folder).error == nullptr) {
    hxc::String const file = cache->grantedPathForHostPath(host);
    // A name written without an extension is tried a second time with the one its type implies:
    // "chap" of type 0 is also looked for as "chap.tex", of another type as "chap.bib". A name
    // that has an extension gets no second try.
    hxc::String const tex = host.pathExtension().length() == 0
                                ? cache->grantedPathForHostPath(host.stringByAppendingPathExtension(type == 0 ? "tex" : "bib"))
                                : hxc::String();
    // An empty path means that no grant covers the file, so the length is tested before the disk
    // is asked.
    outside.foundInGrant = (file.length() > 0 && hxc::fileExistsAtPath(file)) || (tex.length() > 0 && hxc::fileExistsAtPath(tex));
    return outside;
  }
  // Both rights are needed on a folder: read to list its names, execute to reach the files in it.
  if (::access(folder.getStdString().c_str(), R_OK | X_OK) == 0) {
    return outside;
  }
  outside.folder = folder;
  return outside;
}

} // namespace

// ---- The held full reparse ----

void WorkspaceController::_requestHeldFullReparse() {
  {
    // The lock ends with this block, before the reparse starts, so whatever a reparse sets off can
    // take the same mutex, as parseDataHasChanged does.
    std::lock_guard lock(_reparseHoldMutex);
    if (_reparseHoldCount > 0) {
      // However many requests arrive during a hold, they leave one flag. parseDataHasChanged turns
      // it into a single reparse when the last hold ends.
      _reparsePending = true;
      return;
    }
  }
  initiateFullReparse();
}

// The count is a snapshot: another thread may change it as soon as the lock is released. It is
// above 1 when calls of parseDataHasChanged overlap or nest.
uint64_t WorkspaceController::reparseHoldCount() {
  std::lock_guard lock(_reparseHoldMutex);
  return _reparseHoldCount;
}

uint64_t WorkspaceController::loadCount() {
  std::lock_guard lock(_loadCountMutex);
  return _loadCount;
}

// ---- Linking ----

std::shared_ptr<hxc::BaseError<>> WorkspaceController::_writeUnsafeModeBackup(
    std::shared_ptr<DocumentCommon> const& document) {
  // A file opened in another encoding than the user's is copied, as its bytes stand, into the
  // application's own folder before anything can write it again: never beside the user's file,
  // where an unasked-for copy would join the project.
  hxc::String const path = document->filePath();
  // A document without a path has no bytes on disk to keep. Null means success here, so such a
  // document is still linked.
  if (path.length() == 0) {
    return nullptr;
  }
  auto bytes = hxc::readFromPath(path);
  if (!bytes) {
    return hxc::makeError(hxc::String("WorkspaceController::linkDocumentToWorkspace: read from path: ") + path);
  }
  hxc::String const backup = encodingBackupPathForFile(path);
  // The lower error is wrapped, so the printed message names the step that failed. Any error
  // returned from here makes linkDocumentToWorkspace give up the document.
  if (auto error = hxc::ensureFolderExists(backup.stringByDeletingLastPathComponent())) {
    return hxc::makeError("WorkspaceController::linkDocumentToWorkspace: the backup folder", error);
  }
  if (auto error = hxc::writeAtomicallyToPath(bytes, backup)) {
    return hxc::makeError("WorkspaceController::linkDocumentToWorkspace: the backup", error);
  }
  hxc::cerr << "WorkspaceController: " << path << " was opened in another encoding; its bytes are kept in " << backup
            << std::endl;
  return nullptr;
}

// For "/work/thesis.tex" the result is "thesis", a space, the current time and ".tex", inside
// Encoding-Backups in the application's support folder. The time goes before the extension, so the
// copy keeps its file type and backups made at different times get different names.
hxc::String WorkspaceController::encodingBackupPathForFile(hxc::String const& path) {
  hxc::String const name = path.lastPathComponent();
  hxc::String const stamped = (name.stringByDeletingPathExtension() + " " + hxc::currentTimeAsFilePathSafeString())
                                  .stringByAppendingPathExtension(name.pathExtension());
  return hxc::applicationSupportDirectory()
      .stringByAppendingPathComponent("Encoding-Backups")
      .stringByAppendingPathComponent(stamped);
}

void WorkspaceController::linkDocumentToWorkspace(std::shared_ptr<DocumentCommon> const& document) {
  if (!document) {
    return;
  }
  // The backup comes before every other step, so a failure leaves no observer, token or parse work
  // behind.
  if (_operatingInUnsafeMode) {
    if (auto error = _writeUnsafeModeBackup(document)) {
      hxc::cerr << error->message << std::endl;
      return; // without its backup, a document of unsafe mode is not linked
    }
  }
  auto self = shared_from_this();
  // The observer block holds the controller weakly: a linked document must not keep a closed
  // controller alive, and a notice that comes after its end does nothing.
  std::weak_ptr<WorkspaceController> weak = self;
  auto token = document->documentParseDataChangedObservable()->addObserverBlock([weak, document] {
    if (auto controller = weak.lock()) {
      controller->parseDataChangedForDocument(document);
    }
  });
  // Keyed by the document's identifier and not by its path, since a document may have no path.
  // Linking the same document again replaces its token, so the map holds at most one for each;
  // unlinkDocumentFromWorkspace erases it.
  _linkedDocumentTokens[document->uniqueDocumentIdentifier()] = token;
  auto model = document->model();
  if (model) {
    model->updateHighlight();
  }
  _controllerObservable->notify();
  // Results the model had before the observer was added send no further notice, so they are taken
  // up here by a direct call. A null model is accepted.
  parseDataHasChanged(model);
  // A model that does not parse brings no results of its own to react to, so the whole project is
  // asked to parse again. This comes after parseDataHasChanged has given up its hold; under
  // another hold the request waits.
  if (model && !model->shouldParse()) {
    _requestHeldFullReparse();
  }
}

void WorkspaceController::unlinkDocumentFromWorkspace(std::shared_ptr<DocumentCommon> const& document) {
  if (!document) {
    return;
  }
  // Created issues and watched include folders are kept by path. A document without a path has
  // none, because _refreshCreatedIssuesForModel returns early for an empty path.
  hxc::String const path = document->filePath();
  if (path.length() > 0) {
    _missingFileIssuesByPath.erase(path);
    _forgetMissingIncludesOfPath(path);
  }
  _linkedDocumentTokens.erase(document->uniqueDocumentIdentifier());
}

void WorkspaceController::parseDataChangedForDocument(std::shared_ptr<DocumentCommon> const& document) {
  auto root = rootDocumentCommon();
  if (document && document == root) {
    auto model = root->model();
    // The flag is updated only when the root has results, so a notice without them leaves its
    // former value. It is set before potentialPostLoad is called below.
    if (model && model->parseResults()) {
      _rootFirstParseComplete = model->firstParseComplete();
    }
  }
  parseDataHasChanged(document ? document->model() : nullptr);
  // parseDataHasChanged makes this call only for a model with results; here it is made for every
  // notice, also one without a model.
  potentialPostLoad();
}

// Takes over what a parse found: metadata, typeset settings, graphics folders, completions and
// title. The hold around these steps gathers the reparses they ask for. With the count going from
// 0 to 1, a new graphics folder only sets the pending flag; when the count is back at 0, one
// reparse runs. In a nested call the count goes from 2 to 1 and the reparse is left to the outer
// one.
void WorkspaceController::parseDataHasChanged(std::shared_ptr<DocumentModel> const& model) {
  {
    std::lock_guard lock(_reparseHoldMutex);
    ++_reparseHoldCount;
  }
  updateMetadata();
  updateTypesetConfiguration();
  if (auto results = model ? model->parseResults() : nullptr) {
    std::set<hxc::String> graphicsPaths;
    auto traits = results->scopeTraits();
    if (traits) {
      graphicsPaths = traits->graphicsPaths();
      // May lead through resetSearchPaths to a request for a full reparse, which is why it has to
      // run inside the hold.
      unionGraphicsPathSuffixes(traits->graphicsPaths());
    }
    // Completions are stored under the file's path. When the results carry no scope traits, the
    // set of graphics paths handed over is empty.
    if (_autocompleteManager) {
      auto document = model->documentCommon();
      _autocompleteManager->absorbParseResultsGraphicsPathsForPath(results->autocompleteItems(), graphicsPaths,
                                                                   document ? document->filePath() : hxc::String());
    }
    potentialPostLoad();
    // An empty title is skipped, so parsing an included file that sets no title does not wipe the
    // one already recorded.
    if (traits && traits->title().length() > 0 && _workspaceRecord) {
      _workspaceRecord->setTitle(traits->title());
    }
  }
  bool reparse = false;
  {
    std::lock_guard lock(_reparseHoldMutex);
    // The count is lowered and the flag read and cleared under one lock. A request from another
    // thread therefore either finds the hold and is served here, or finds no hold and starts its
    // own reparse; it cannot fall between the two.
    --_reparseHoldCount;
    if (_reparseHoldCount == 0 && _reparsePending) {
      _reparsePending = false;
      reparse = true;
    }
  }
  if (reparse) {
    initiateFullReparse();
  }
  _refreshCreatedIssuesForModel(model);
}

void WorkspaceController::updateMetadata() {
  auto root = rootDocumentCommon();
  if (!root || !_projectMetadata) {
    return;
  }
  _projectMetadata->updateParseResults(root);
  // The word count is passed on only when the root has results, so the last known count stands
  // while there are none.
  if (auto model = root->model()) {
    if (auto results = model->parseResults()) {
      _projectMetadata->updateWordCount(results->wordCount());
    }
  }
}

// Starts at once, whatever holds exist; other code should go through _requestHeldFullReparse. The
// loop runs over a copied list, so _workspaceMutex is not held while the models are told to parse.
void WorkspaceController::initiateFullReparse() {
  for (auto const& document : allDocumentCommons()) {
    if (auto model = document->model()) {
      model->forceReparse();
    }
  }
}

void WorkspaceController::reparseAndFlushUnusedDocuments() {
  auto self = shared_from_this();
  std::weak_ptr<WorkspaceController> weak = self;
  {
    std::lock_guard lock(_parseQueueClearMutex);
    // Queued before the reparse is requested at the end, so the release is already waiting when
    // that reparse's work is done.
    _parseQueueClearBlocks.push_back([weak] {
      hxc::QueueManager::applicationQueue()->dispatchAfter(0.1, [weak] {
        // Included documents nothing references any more are let go; the metadata follows.
        auto controller = weak.lock();
        // The block may run after the controller is gone, since it waits first in the list and
        // then for the delay.
        if (!controller) {
          return;
        }
        int64_t released = 0;
        {
          // The subfile cache is used under _workspaceMutex. The lock covers just the release and
          // is dropped before the metadata is updated.
          std::lock_guard lock(controller->_workspaceMutex);
          if (controller->_subfileCache) {
            released = controller->_subfileCache->closeUnreferencedDocuments();
          }
        }
        // With nothing released the project is unchanged, and the metadata is left as it is.
        if (released > 0) {
          controller->updateMetadata();
        }
      });
    });
  }
  _requestHeldFullReparse();
}

// Called after a missing included file has been made, so that the include naming it is resolved by
// a new parse.
void WorkspaceController::didCreateNewFile() {
  _requestHeldFullReparse();
}

void WorkspaceController::incrementLoadCount() {
  std::lock_guard lock(_loadCountMutex);
  ++_loadCount;
}

void WorkspaceController::decrementLoadCount() {
  std::lock_guard lock(_loadCountMutex);
  // The count is unsigned: lowering it at 0 would wrap to a huge number, so a decrement without
  // its increment leaves it at 0.
  if (_loadCount > 0) {
    --_loadCount;
  }
  // The block holds the controller strongly, so it lives until the check has run. The check is
  // queued after every decrement, and potentialPostLoad decides whether loading is finished.
  auto self = shared_from_this();
  hxc::QueueManager::applicationQueue()->dispatch([self] { self->potentialPostLoad(); });
}

// Named as the live snapshot names it (relative to the root's folder), so that an edit drops
// only the saved states of its own file, also for a file in a subfolder.
hxc::String WorkspaceController::liveTypesetNameOf(std::shared_ptr<DocumentCommon> const& document) const {
  // A project never saved has no folder to be relative to, so each of its documents is reported
  // under the one fixed file name.
  if (_workspaceRecord && _workspaceRecord->unsavedWorkspace()) {
    return TypesetJob::kUnsavedWorkspaceFileName;
  }
  return document->nameRelativeToRoot(_rootDocument);
}

void WorkspaceController::notifyEditingHappenedOutsideEditor(std::shared_ptr<DocumentCommon> const& document) {
  ++_editCount;
  int32_t const type = workspaceLinkingIncludeType(document);
  if (_ownedTypesetController) {
    _ownedTypesetController->fileDidChangeTypeFromLine(document ? liveTypesetNameOf(document) : hxc::String(), type,
                                                       0);
  }
  if (_liveTypesetUpdateTimer) {
    _liveTypesetUpdateTimer->eventHappened();
  }
  if (_ownedTypesetController) {
    _ownedTypesetController->fireAutotypesetIfAppropriate();
  }
}

// For typing in the current document. It reports the line and restarts nothing itself; an
// automatic typeset is left to a separate call of fireAutotypesetIfAppropriate.
void WorkspaceController::notifyEditingHappenedFromLine(uint64_t line) {
  ++_editCount;
  if (_currentDocument && _ownedTypesetController) {
    int32_t const type = workspaceLinkingIncludeType(_currentDocument);
    _ownedTypesetController->fileDidChangeTypeFromLine(liveTypesetNameOf(_currentDocument), type, line);
  }
  if (_liveTypesetUpdateTimer) {
    _liveTypesetUpdateTimer->eventHappened();
  }
}

void WorkspaceController::fireAutotypesetIfAppropriate() {
  if (_ownedTypesetController) {
    _ownedTypesetController->fireAutotypesetIfAppropriate();
  }
}

void WorkspaceController::fileDidChangeTypeFromLine(hxc::String const& fileName, int32_t includeType, int64_t line) {
  if (_ownedTypesetController) {
    // A negative line becomes 0 before the cast; -1 cast directly would turn into
    // 18446744073709551615.
    _ownedTypesetController->fileDidChangeTypeFromLine(fileName, includeType, static_cast<uint64_t>(std::max<int64_t>(line, 0)));
  }
}

// Null without a workspace record. Callers take that as having no project and return early.
std::shared_ptr<FileSystemItem> WorkspaceController::workspaceItem() {
  return _workspaceRecord ? _workspaceRecord->item() : nullptr;
}

void WorkspaceController::setWorkspaceItem(std::shared_ptr<FileSystemItem> const& item) {
  if (_workspaceRecord) {
    _workspaceRecord->setItem(item);
  }
}

void WorkspaceController::invokePathChangeHandler() {
  if (_workspaceRecord) {
    _workspaceRecord->invokePathChangeHandler();
  }
}

// The root comes first, then each subfile whose child document exists. Without a root the list is
// empty, whatever the cache holds. The list is a copy, so callers can work through it with no lock
// held. The mutex is taken here, so a caller that uses it too, such as resetSearchPaths, ends its
// own locked block before calling.
std::vector<std::shared_ptr<DocumentCommon>> WorkspaceController::allDocumentCommons() {
  std::vector<std::shared_ptr<DocumentCommon>> documents;
  auto root = rootDocumentCommon();
  if (!root) {
    return documents;
  }
  documents.push_back(root);
  std::lock_guard lock(_workspaceMutex);
  if (_subfileCache) {
    for (auto const& subfile : _subfileCache->allSubfiles()) {
      if (auto child = subfile->childDocument()) {
        documents.push_back(child);
      }
    }
  }
  return documents;
}

std::vector<std::shared_ptr<DocumentModel>> WorkspaceController::allDocumentModels() {
  std::vector<std::shared_ptr<DocumentModel>> models;
  for (auto const& document : allDocumentCommons()) {
    // A document without a model leaves a null entry, so callers must test each one.
    models.push_back(document->model());
  }
  return models;
}

bool WorkspaceController::documentInUse(std::shared_ptr<DocumentCommon> const& document) {
  if (!_workspaceRecord || !document) {
    return false;
  }
  // In use means shown at the current location of some tab. Documents are compared by identity, so
  // another object for the same file does not count.
  for (auto const& tab : _workspaceRecord->tabStates()) {
    auto location = tab ? tab->currentEditorState().location : nullptr;
    auto model = location ? location->model() : nullptr;
    if (model && model->documentCommon() == document) {
      return true;
    }
  }
  return false;
}

// Tries the full path first, then the file name alone, both without regard to case. With the root
// at "/p/main.tex", "chapters/A.tex" is looked for as "/p/chapters/a.tex"; failing that, the first
// document named "a.tex" in any folder is taken. As the root heads the list, it wins among equal
// names. Null when neither pass finds one.
std::shared_ptr<DocumentCommon> WorkspaceController::guessDocumentCommonForPath(hxc::String const& path) {
  auto const documents = allDocumentCommons();
  auto root = rootDocumentCommon();
  if (!root || path.length() == 0) {
    return nullptr;
  }
  hxc::String const folder = root->filePath().stringByDeletingLastPathComponent();
  hxc::String const wanted =
      (path.hasPrefix("/") ? path : folder.stringByAppendingPathComponent(path)).stringBySimplifyingPath().lowercase();
  for (auto const& document : documents) {
    if (document->filePath().stringBySimplifyingPath().lowercase() == wanted) {
      return document;
    }
  }
  hxc::String const name = path.lastPathComponent().lowercase();
  for (auto const& document : documents) {
    if (document->filePath().lastPathComponent().lowercase() == name) {
      return document;
    }
  }
  return nullptr;
}

// ---- Replacing a project-search result ----

void WorkspaceController::implementReplace(std::shared_ptr<GlobalSearchResult> result, hxc::String replacement,
                                           std::function<void(bool)> completion) {
  // Every way out goes through finish, so a caller working through a queue of replacements hears
  // about each one; the completion itself may be empty.
  auto finish = [completion](bool replaced) {
    if (completion) {
      completion(replaced);
    }
  };
  if (!result) {
    finish(false);
    return;
  }
  // Asked before jumping, because a jump that reports nothing would leave the completion uncalled
  // and the queue waiting.
  if (!jumpWouldReport(result)) {
    finish(false); // the document cannot be shown here: skipped, and the queue goes on
    return;
  }
  auto self = shared_from_this();
  jumpToLocation(result, true, [self, result, replacement, finish](bool jumped) {
    if (!jumped) {
      finish(false);
      return;
    }
    // The text may have changed between the search and the end of the jump. The edit goes ahead
    // only if the result's document is the current one, its range still lies within the text, and
    // the text there still matches what was found. The bounds are tested before the substring is
    // taken.
    auto model = result->model();
    auto current = self->_currentDocument ? self->_currentDocument->model() : nullptr;
    hxc::Range const range = result->range();
    if (!model || model != current || range.location < 0 || range.rangeEnd() > model->contentsLength() ||
        !result->originalIsEquivalentToString(model->substringWithRange(range))) {
      finish(false);
      return;
    }
    // An ordinary edit: through the editor when there is one, so it can be undone.
    if (self->_ownedEditorController) {
      self->_ownedEditorController->enterCharactersInRange(replacement, range);
    } else {
      self->_currentDocument->internalReplaceCharactersInRangeWithString(range, replacement);
    }
    finish(true);
  });
}

// ---- Search paths and images ----

std::shared_ptr<SearchPaths> WorkspaceController::searchPaths() {
  // Built on first use and kept until resetSearchPaths drops it. The platform's folders go in
  // first, then the user's, then the graphics folders. A graphics folder added later takes effect
  // because unionGraphicsPathSuffixes resets this cache.
  std::lock_guard lock(_workspaceMutex);
  if (_cachedSearchPaths) {
    return _cachedSearchPaths;
  }
  _cachedSearchPaths = std::make_shared<SearchPaths>();
  _cachedSearchPaths->safeInit();
  if (auto platform = platformSearchPaths()) {
    _cachedSearchPaths->addSearchPaths(platform);
  }
  if (auto user = userSearchPaths()) {
    _cachedSearchPaths->addSearchPaths(user);
  }
  auto graphics = std::make_shared<SearchPaths>();
  graphics->safeInit();
  graphics->setGraphicsPathSuffixes(_graphicsPathSuffixes);
  _cachedSearchPaths->addSearchPaths(graphics);
  return _cachedSearchPaths;
}

// The custom TeX folder is added for all TeX types, the custom BibTeX folder for the three
// bibliography types alone. Without a manager the result is an empty set of paths, not null.
std::shared_ptr<SearchPaths> WorkspaceController::platformSearchPaths() {
  auto paths = std::make_shared<SearchPaths>();
  paths->safeInit();
  auto manager = FileSystemManager::globalManager();
  if (!manager) {
    return paths;
  }
  if (auto tex = std::get<0>(manager->customTexIncludeDirectory())) {
    paths->addSearchPathForAllTexTypes(tex);
  }
  if (auto bibtex = std::get<0>(manager->customBibtexIncludeDirectory())) {
    paths->addSearchPathForType(bibtex, EZDDocumentIncludeFileTypeBibliography);
    paths->addSearchPathForType(bibtex, EZDDocumentIncludeFileTypeBibliographyStyle);
    paths->addSearchPathForType(bibtex, EZDDocumentIncludeFileTypeBibliographySecondary);
  }
  return paths;
}

// Null stands for no paths of the user's own; searchPaths tests for it and adds nothing.
std::shared_ptr<SearchPaths> WorkspaceController::userSearchPaths() {
  return nullptr;
}

void WorkspaceController::resetSearchPaths() {
  {
    // Both caches are emptied before any parse is asked for, otherwise the new parse could be
    // answered from the old lookups. The block closes before allDocumentCommons, which takes the
    // same mutex.
    std::lock_guard lock(_workspaceMutex);
    _cachedSearchPaths.reset();
    if (_subfileCache) {
      _subfileCache->clearCache();
    }
  }
  // What a parse under way has looked up is out of date (a missing included file that has come
  // since, say): its result does not stand for the parse asked for here, and another follows it.
  for (auto const& document : allDocumentCommons()) {
    if (auto model = document->model()) {
      model->parserContextDidChange();
    }
  }
  _requestHeldFullReparse();
}

// Folders are added in the order first met and are not removed here. The reset depends on
// something being new, and that ends a cycle: a reset causes a parse, whose results come back
// here. The first time "figures/" appears it is added and everything is parsed again; the second
// time nothing is added and the cycle stops.
void WorkspaceController::unionGraphicsPathSuffixes(std::set<hxc::String> const& suffixes) {
  bool added = false;
  for (auto const& suffix : suffixes) {
    std::lock_guard lock(_workspaceMutex);
    if (std::find(_graphicsPathSuffixes.begin(), _graphicsPathSuffixes.end(), suffix) == _graphicsPathSuffixes.end()) {
      _graphicsPathSuffixes.push_back(suffix);
      added = true;
    }
  }
  // Done after the loop, with no lock held, since resetSearchPaths takes _workspaceMutex. Several
  // new folders cost one reset.
  if (added) {
    resetSearchPaths();
  }
}

std::vector<hxc::String> WorkspaceController::graphicsPathSuffixes() {
  std::lock_guard lock(_workspaceMutex);
  return _graphicsPathSuffixes;
}

// The path is taken from the root's folder: with the root at "/p/main.tex", "img" becomes
// "/p/img". Null when there is no root item or file system, or when the item cannot be made.
std::shared_ptr<FileSystemItem> WorkspaceController::searchPathForPath(hxc::String const& path) {
  auto root = rootDocumentCommon();
  auto item = root ? root->fileSystemItem() : nullptr;
  auto fileSystem = item ? workspaceLinkingFileSystem(item->fileSystemIdentifier) : nullptr;
  if (!fileSystem) {
    return nullptr;
  }
  hxc::String const full = root->filePath().stringByDeletingLastPathComponent().stringByAppendingPathComponent(path);
  auto [made, error] = fileSystem->makeItemFromPath(full);
  return error ? nullptr : made;
}

// Compares last path components, with or without the document's extension: "figures/plot" and
// "plot.png" both find a document "plot.png", while "plot.pdf" does not. Folders are ignored, so
// the first image with a fitting name is returned.
std::shared_ptr<FileSystemItem> WorkspaceController::fullItemForImage(hxc::String const& name) {
  hxc::String const component = name.lastPathComponent();
  for (auto const& document : allDocumentCommons()) {
    auto subfile = document->parserSubfile();
    if (!subfile || subfile->type() != EZDDocumentIncludeFileTypeImage) {
      continue;
    }
    hxc::String const fileName = document->filePath().lastPathComponent();
    if (fileName == component || fileName.stringByDeletingPathExtension() == component) {
      return document->fileSystemItem();
    }
  }
  return nullptr;
}

std::shared_ptr<FileSystemItem> WorkspaceController::rootSearchItem() {
  auto root = rootDocumentCommon();
  auto item = root ? root->fileSystemItem() : nullptr;
  return item ? item->parent() : nullptr;
}

// ---- Files a run did not find, folder access, encodings ----

void WorkspaceController::requestLinkingForMissingTypesetPaths(std::set<hxc::String> const& paths) {
  // The root document is read again on the application queue, because it may have changed or gone
  // by the time the block runs.
  auto self = shared_from_this();
  hxc::QueueManager::applicationQueue()->dispatch([self, paths] {
    auto root = self->rootDocumentCommon();
    if (!root || !root->model()) {
      return;
    }
    // Each path is tried as an include of the root document: found, it joins the project.
    for (auto const& path : paths) {
      auto location = root->model()->trackingLocation();
      auto answer = self->tryCreateSubfileScope(path, hxc::String(), false, location, EZDDocumentIncludeFileTypeOther,
                                                nullptr);
      if (answer.scope) {
        // The scope is stored because this block's own reference to it ends with the loop step.
        self->_pendingLinkRequests.push_back(answer.scope);
      }
    }
  });
}

SubfileScopeAnswer WorkspaceController::tryCreateSubfileScope(
    hxc::String const& fileName, hxc::String const& supplementaryPath, bool appendAdjustment,
    std::shared_ptr<DocumentModelLocation> const& location, EZDDocumentIncludeFileType type,
    std::shared_ptr<ParserSubfile> const& originatingSubfile) {
  // Without a workspace item there is no project to resolve names against, so the answer is empty,
  // as it is without a subfile cache.
  if (!workspaceItem()) {
    return SubfileScopeAnswer{};
  }
  std::lock_guard lock(_workspaceMutex);
  return _subfileCache ? _subfileCache->tryCreateSubfileScope(fileName, supplementaryPath, appendAdjustment, location,
                                                              type, originatingSubfile)
                       : SubfileScopeAnswer{};
}

void WorkspaceController::subfileNeedsLinking(std::shared_ptr<ParserSubfile> const& subfile,
                                              std::function<void()> completion) {
  auto self = shared_from_this();
  hxc::QueueManager::applicationQueue()->dispatch([self, subfile, completion] {
    // The child document is tied to this controller before the completion runs, so the completion
    // can rely on the link. It runs as well when there is no child to link.
    if (auto child = subfile ? subfile->childDocument() : nullptr) {
      child->addWorkspaceController(std::static_pointer_cast<DocumentWorkspaceLink>(self));
    }
    if (completion) {
      completion();
    }
    // A newly linked file changes what a typeset would produce, so it counts as an edit and the
    // live preview gets a chance to run.
    ++self->_editCount;
    self->updateLivePreviewIfAppropriate();
  });
}

void WorkspaceController::pushSSBDialogue(hxc::String const& folderPath) {
  if (!_mayRequestFolderAccess || !_display) {
    return;
  }
  // Cleared before the request is queued, not when it is shown: ten missing files in one parse
  // then lead to one question. A grant sets it again, while Cancel leaves it false and later calls
  // ask nothing. It also stays false if the window does not show the request, as the completion is
  // not called then.
  _mayRequestFolderAccess = false;
  auto self = shared_from_this();
  hxc::QueueManager::applicationQueue()->dispatch([self, folderPath] {
    // Read again here, since the display may have been unbound between the queuing and the running
    // of this block.
    if (auto display = self->_display) {
      std::weak_ptr<WorkspaceController> weak = self;
      display->suggestSolicitationOfSSBOnPath(folderPath, kSSBSolicitationPurposeSubfileInclusion,
                                              [weak](SSBSolicitationUserChoice choice) {
                                                if (auto controller = weak.lock()) {
                                                  controller->_mayRequestFolderAccess =
                                                      choice != kSSBSolicitationUserChoiceCancel;
                                                }
                                              });
    }
  });
}

// False also when there is no item or no file system: access that cannot be judged raises no issue
// and no request.
bool WorkspaceController::parentFolderIsInaccessible() {
  auto item = workspaceItem();
  if (!item) {
    return false;
  }
  auto fileSystem = workspaceLinkingFileSystem(item->fileSystemIdentifier);
  if (!fileSystem) {
    hxc::cerr << "[ZDWorkspaceController parentFolderIsInaccessible] file system nil for root item " << item->path
              << std::endl;
    return false;
  }
  return !fileSystem->isItemAccessible(item->parent());
}

void WorkspaceController::handleBadEncodingForDocument(std::shared_ptr<DocumentCommon> const& document) {
  auto* strings = LocalisationManager::global();
  hxc::String const text =
      strings->handleBadEncodingDocument().stringByReplacingAllOccurences("%@", document ? document->fileDisplayName() : hxc::String());
  (void)UserAlert::alertWithTitleText(strings->encodingError(), text);
}

// ---- Issues ----

void WorkspaceController::_refreshCreatedIssuesForModel(std::shared_ptr<DocumentModel> const& model) {
  // Rebuilds everything the controller itself reports about one model, then shows it. The old
  // lists of that path are emptied first, so an include that has been put right loses its issue at
  // the next parse. A model without a path is skipped because the lists are kept by path.
  auto rootItem = workspaceItem();
  if (!rootItem || !model) {
    return;
  }
  hxc::String const path = model->modelPath();
  if (path.length() == 0) {
    return;
  }
  auto& issues = _missingFileIssuesByPath[path];
  issues.clear();
  _refusedIncludeNamesByPath[path].clear();
  // Tested for the root alone, as the PDF belongs to the project and not to each included file.
  // The -1 values say that the issue has no line in the text or the log.
  if (_rootDocument && _rootDocument->model() == model && macOSSandboxEnabled() && parentFolderIsInaccessible()) {
    auto pdf = associatedPDFItem();
    auto issue = ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(
        hxt::kFolderNotAccessible, kWorkspacePDFNotAccessibleText, -1, -1,
        pdf ? pdf->path.lastPathComponent() : hxc::String());
    hxc::String folder;
    if (auto fileSystem = workspaceLinkingFileSystem(rootItem->fileSystemIdentifier)) {
      folder = fileSystem->localDiskPathForItem(rootItem->parent());
    }
    issue->setSuggestedPath(folder);
    issues.push_back(issue);
    // This request uses up the permission to ask, so the missing files handled below add their
    // issues without a second question about the same folder.
    pushSSBDialogue(folder);
  }
  if (auto results = model->parseResults()) {
    for (auto const& missing : results->allMissingFiles()) {
      handleMissingParserFile(missing, issues);
    }
  }
  _addRefusedIncludeIssuesForModel(model, issues);
  // Comes after both lists are complete, because the display is given the issues and the refused
  // names together.
  _pushErrorsToDisplay();
  _watchForMissingIncludesOfModel(model);
}

namespace {

// The file name an include command writes ("\input{chap}", "\input chap"), from the text of
// its range: what lies between its first braces, else what follows the command's name.
std::string includedName(hxc::String const& text, hxc::Range const& range) {
  // In "\input{chap}" the braces are at 6 and 11, giving "chap". In "\input chap" the first blank
  // is at 6 and the name starts at 7, giving "chap" too. A command with no name after it gives an
  // empty string.
  std::string const command =
      text.substring(static_cast<unsigned long>(range.location), static_cast<unsigned long>(range.length)).getStdString();
  if (auto const open = command.find('{'); open != std::string::npos) {
    auto const close = command.find('}', open + 1);
    // While the closing brace is not yet typed, the rest of the range is taken as the name.
    return command.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  }
  auto start = command.find_first_of(" \t");
  start = start == std::string::npos ? command.size() : command.find_first_not_of(" \t", start);
  return start == std::string::npos ? std::string() : command.substr(start);
}

} // namespace

void WorkspaceController::_addRefusedIncludeIssuesForModel(std::shared_ptr<DocumentModel> const& model,
                                                           std::vector<std::shared_ptr<ZendriTypesetIssue>>& issues) {
  std::shared_ptr<ParserScope> const root = model->rootScope();
  auto const manager = FileSystemManager::globalManager();
  if (!root || !manager) {
    return;
  }
  // Run after every parse: the text is copied, and the file named, only for an include refused.
  std::optional<hxc::String> text;
  // One issue a file, at the first include of it ("\input{chap}\input{chap.tex}" is one file).
  std::set<std::string> refused;
  (void)root->callWithSubscopes([&](std::shared_ptr<ParserScope> const& scope) {
    auto const include = std::dynamic_pointer_cast<ParserSubfileScope>(scope);
    auto const subfile = include ? include->subfile() : nullptr;
    auto const item = subfile ? subfile->resolvedSearchPathItem() : nullptr;
    // Each step passes a null on to the next, so the one test below covers scopes that are not
    // includes, unresolved files and unknown file systems.
    auto const fileSystem = item ? manager->fileSystemByIdentifier(item->fileSystemIdentifier) : nullptr;
    if (!fileSystem) {
      return true;
    }
    std::string const disk = fileSystem->localDiskPathForItem(item).getStdString();
    std::string const kind = hxc::nonRegularFileKindAtPath(disk.c_str());
    // An empty kind means there is nothing to report, and a folder is left out too. For the rest,
    // the kind's text becomes part of the message.
    if (kind.empty() || kind == "a folder") {
      return true;
    }
    hxc::Range const range = include->location() ? include->location()->range() : hxc::Range::kNotFound;
    if (!text) {
      text = model->contents();
    }
    // A name written through a hidden folder (".git/../fifo") is refused as hidden by every run,
    // before anything looks at what it leads to: that refusal is the one issue.
    if ((range.location >= 0 && hxt::namesHiddenComponent(includedName(*text, range))) ||
        !refused.insert(std::filesystem::path(disk).lexically_normal().string()).second) {
      return true;
    }
    // The line index counts from 0 and issues count from 1, so an include on the first line gives
    // 0 + 1 = 1. Without a known position the line is -1.
    int64_t const line = range.location >= 0 ? text->lineForIndex(static_cast<unsigned long>(range.location)) + 1 : -1;
    auto const document = model->documentCommon();
    // Named relative to the root's folder, the form from which guessDocumentCommonForPath finds
    // the document again when issues are handed to the editor.
    hxc::String const file = document ? document->nameRelativeToRoot(rootDocumentCommon()) : hxc::String();
    hxc::String const message = hxc::String("\u201C") + item->path.lastPathComponent() + hxc::String("\u201D is ") +
                                hxc::String(kind) +
                                hxc::String(", not a regular file: Zendri does not read it.");
    issues.push_back(ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, message, line, -1, file));
    // Kept beside the issue so that _pushErrorsToDisplay can recognise the engine's own complaints
    // about the same file.
    _refusedIncludeNamesByPath[model->modelPath()].push_back(item->path.lastPathComponent());
    return true;
  });
}

void WorkspaceController::handleMissingParserFile(MissingParserFile const& file,
                                                  std::vector<std::shared_ptr<ZendriTypesetIssue>>& issues) {
  // Turns one missing file into an issue with a folder request, an offer to create it, or nothing.
  // An unreachable project folder rules out the offer, since it cannot be told whether the file
  // exists there.
  auto rootItem = workspaceItem();
  if (!rootItem) {
    return;
  }
  auto fileSystem = workspaceLinkingFileSystem(rootItem->fileSystemIdentifier);
  if (!fileSystem) {
    hxc::cerr << "WorkspaceController::handleMissingParserFile(): File system nil for " << rootItem->path << std::endl;
    return;
  }
  bool const inaccessible = parentFolderIsInaccessible();
  // Outside the sandbox there is no folder access to ask for: the file is either offered for
  // creation or, with the project folder out of reach, passed over.
  if (!macOSSandboxEnabled()) {
    if (!inaccessible) {
      handleAutocreateMissingParserFile(file);
    }
    return;
  }
  if (inaccessible) {
    hxc::String const folder = fileSystem->localDiskPathForItem(rootItem->parent());
    // Called for every missing file, but the question appears once; each file still gets its own
    // issue below.
    pushSSBDialogue(folder);
    auto issue = ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(
        hxt::kFolderNotAccessible, kWorkspaceSubfileNotAccessibleText, -1, -1, file.path);
    issue->setSuggestedPath(folder);
    issues.push_back(issue);
    return;
  }
  // A file outside the project's folder may lie in a folder without a grant: the same issue and
  // request, for that folder, rather than an offer to make a file that cannot be seen. One that
  // its grant shows is there (the parser looks only inside the project) is not missing at all.
  WorkspaceOutsideFile const outside = workspaceOutsideFile(
      file.path, fileSystem->localDiskPathForItem(rootItem->parent()), file.includeFileType);
  if (outside.foundInGrant) {
    return;
  }
  if (outside.folder.length() > 0) {
    pushSSBDialogue(outside.folder);
    auto issue = ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(
        hxt::kFolderNotAccessible, kWorkspaceSubfileNotAccessibleText, -1, -1, file.path);
    issue->setSuggestedPath(outside.folder);
    issues.push_back(issue);
    return;
  }
  handleAutocreateMissingParserFile(file);
}

void WorkspaceController::_pushErrorsToDisplay() {
  // Before any run there is no log to add to, so the display and the editor are both cleared.
  // Issues already created stay in their lists and appear with the first log.
  if (!_lastTypesetLog) {
    _pushedIssues.clear();
    _pushIssuesToEditor();
    if (_display) {
      _display->displayTypesetLog(nullptr, _lastBibliographyLog);
    }
    return;
  }
  // Works on a copy, so the stored log keeps what the run reported. This method runs after every
  // parse, and changes made to the log itself would pile up.
  auto copy = _lastTypesetLog->copy();
  // An included file refused is one issue, at its line: what the engine made of the refusal (the
  // file not found, the emergency stop it ends in) is not listed again.
  std::vector<hxc::String> refused;
  for (auto const& [path, names] : _refusedIncludeNamesByPath) {
    (void)path;
    refused.insert(refused.end(), names.begin(), names.end());
  }
  auto const namesRefused = [&refused](ZendriTypesetIssue const& issue) {
    std::string const text = issue.text().getStdString();
    // LaTeX's "File ... not found", or the engine's own refusal of the same file.
    bool const aboutAFile = text.find("not found") != std::string::npos || text.rfind("I can't read from file", 0) == 0;
    if (issue.type() != hxt::kError || !aboutAFile) {
      return false;
    }
    for (auto const& name : refused) {
      std::string const stem = name.getStdString();
      // The name is matched together with its TeX quotes, so "chap" does not match "chap10". The
      // second form covers a name written without its extension: "chap" also matches "`chap.tex'".
      if (text.find("`" + stem + "'") != std::string::npos || text.find("`" + stem + ".tex'") != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  auto const logged = refused.empty() ? TypesetLog::Issues{} : copy->errors();
  // The stop messages are removed only when the log also complains of a refused file. A run that
  // stopped for another reason keeps its emergency stop.
  if (std::any_of(logged.begin(), logged.end(), [&](auto const& issue) { return issue && namesRefused(*issue); })) {
    copy->removeRunIssues([&namesRefused](ZendriTypesetIssue const& issue) {
      std::string const text = issue.text().getStdString();
      bool const stop = issue.type() == hxt::kError &&
                        (text.rfind("Emergency stop", 0) == 0 || text.rfind("*** (job aborted", 0) == 0);
      return stop || namesRefused(issue);
    });
  }
  std::vector<std::shared_ptr<ZendriTypesetIssue>> created;
  for (auto const& [path, issues] : _missingFileIssuesByPath) {
    (void)path;
    created.insert(created.end(), issues.begin(), issues.end());
  }
  // Added after the filtering, so the controller's issues about refused files are not in the log
  // while the run's complaints are being taken out.
  copy->addZendriCreatedTypesetIssues(created);
  _pushedIssues = copy->allIssues();
  _pushIssuesToEditor();
  if (_display) {
    _display->displayTypesetLog(copy, _lastBibliographyLog);
  }
}

void WorkspaceController::_pushIssuesToEditor() {
  auto editor = _ownedEditorController ? _ownedEditorController->editor() : nullptr;
  if (!editor) {
    return;
  }
  // An issue's line is a line of its own file: the ruler of another file must not mark it. An
  // issue without a file, or (in a project never saved) of a file no document holds, is the
  // root's.
  auto const root = rootDocumentCommon();
  bool const unsaved = _workspaceRecord && _workspaceRecord->unsavedWorkspace();
  // Remembers the document found for each file name, null included, for the length of this call: a
  // hundred issues in one file cost one search of the project.
  std::map<hxc::String, std::shared_ptr<DocumentCommon>> documentsByFile;
  std::vector<std::shared_ptr<ZendriTypesetIssue>> own;
  for (auto const& issue : _pushedIssues) {
    if (!issue || !_currentDocument) {
      continue;
    }
    hxc::String const file = issue->file();
    std::shared_ptr<DocumentCommon> document;
    if (file.length() == 0) {
      document = root;
    } else {
      auto found = documentsByFile.find(file);
      if (found == documentsByFile.end()) {
        found = documentsByFile.emplace(file, guessDocumentCommonForPath(file)).first;
      }
      document = found->second;
      // In a saved project a file that no document matches leaves this null, and the issue is not
      // marked in the editor. It is still in the log shown by the display.
      if (!document && unsaved) {
        document = root;
      }
    }
    if (document == _currentDocument) {
      own.push_back(issue);
    }
  }
  // Sent even when the list is empty, so marks from an earlier push do not stay in the ruler.
  editor->pushErrors(own);
}

} // namespace zd
