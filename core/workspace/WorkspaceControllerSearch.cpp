// The workspace controller's project search, tag search and the view of the project that the
// zip export works from.
#include "core/documents/DocumentCommon.h"
#include "core/editor/AutocompleteManager.h"
#include "core/commands/ProjectMetadata.h"
#include "core/typeset/WorkspaceFileSet.h"
#include "core/workspace/WorkspaceController.h"

namespace zd {

// ---- Project search ----

std::shared_ptr<GlobalSearchController> WorkspaceController::searchController() {
  // A controller made by an earlier call is given back, so later searches go on with the same one.
  if (_globalSearchController) {
    return _globalSearchController;
  }
  auto searchDisplay = _display ? _display->globalSearchDisplay() : nullptr;
  if (!searchDisplay) {
    return nullptr; // no pane yet: the next call tries again
  }
  auto controller = std::make_shared<GlobalSearchController>();
  controller->safeInit(std::static_pointer_cast<GlobalSearchControllerDelegate>(shared_from_this()), searchDisplay);
  // Kept only once it has been given its delegate and pane; a call that found no pane leaves the
  // field empty.
  _globalSearchController = controller;
  return controller;
}

void WorkspaceController::initiateGlobalSearch(GlobalSearchInput const& input) {
  // Without a pane there is nowhere to show results, and the request is dropped, not held for
  // later.
  if (auto controller = searchController()) {
    controller->startSearch(input);
  }
}

// ---- Tag search ----

std::shared_ptr<TagSearchDatabase> WorkspaceController::tagSearchDatabase() {
  // The database is built afresh at each call from the project as it is now. Structure,
  // completions and the current model may each be null and are passed on as such.
  auto structure = _projectMetadata ? _projectMetadata->documentStructure() : nullptr;
  auto completions = _autocompleteManager ? _autocompleteManager->fullContainer() : nullptr;
  auto current = documentCommon();
  auto database = std::make_shared<TagSearchDatabase>();
  database->safeInit(TagSearchDatabase::itemsForProject(allDocumentCommons(), structure, completions),
                     current ? current->model() : nullptr);
  return database;
}

// ---- What the zip export reads ----

hxc::String WorkspaceController::archiveRootFilePath() {
  auto root = rootDocumentCommon();
  // An empty path tells the export that there is no root.
  return root ? root->filePath() : hxc::String();
}

std::vector<hxc::String> WorkspaceController::archiveDocumentPaths() {
  std::vector<hxc::String> paths;
  // The file set is a snapshot that copies the text of the project's documents, so this call costs
  // more than a list of paths suggests.
  auto fileSet = currentFileSet();
  for (auto const& document : fileSet->allDocumentCommons()) {
    hxc::String const path = document ? document->filePath() : hxc::String();
    if (path.length() > 0) {
      paths.push_back(path); // an untitled document has nothing on disk to pack
    }
  }
  return paths;
}

void WorkspaceController::archiveSaveAllUnsaved(std::function<void(std::shared_ptr<hxc::BaseError<>>)> completion) {
  // The completion gets null when there was nothing to save or the saves went well, otherwise the
  // first failure.
  saveAllUnsavedCompletion(std::move(completion));
}

void WorkspaceController::archiveCallWithIntermediateFiles(
    std::function<void(std::shared_ptr<hxt::ReadWriteFileSystemProxy>)> block) {
  // The export waits for its block, so without a typeset controller it is called at once, with a
  // null proxy that it has to expect.
  if (!_ownedTypesetController) {
    if (block) {
      block(nullptr);
    }
    return;
  }
  _ownedTypesetController->callWithIntermediateFiles(std::move(block));
}

hxc::String WorkspaceController::archiveAssociatedPDFPath() {
  // Empty unless the PDF beside the root is really on disk.
  return associatedPDFPathIfExists();
}

} // namespace zd
