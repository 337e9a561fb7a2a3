// zd::ProjectMetadata and zd::ProjectTODOList: sorting the root document's markers into the
// TODO list and the outline's sets, and the counts.
#include "core/commands/ProjectMetadata.h"

#include "core/commands/DocumentStructure.h"
#include "core/commands/DocumentStructureTree.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/parser/Marker.h"
#include "core/parser/ParseResults.h"

namespace zd {

// Turns the markers of one parsed document into observable project state. A refresh runs through
// updateParseResultsOfModel, which renews the root marker and its path observation, sorts the
// markers into local lists in one pass, hands each list to its owner, then updates the trees and
// takes the file count from the document tree. Both init calls must succeed before that, because
// the refresh dereferences the objects they create without checking them. The word count stays
// outside this path.
std::shared_ptr<hxc::BaseError<>> ProjectTODOList::init() {
  _todos.clear();
  _observable = std::make_shared<hxc::BaseObservable<>>();
  return _observable->safeInit();
}

void ProjectTODOList::todos(std::vector<std::shared_ptr<TODOMarker>> const& todos) {
  if (todos.size() == _todos.size()) {
    bool same = true;
    for (size_t index = 0; index < todos.size() && same; ++index) {
      // A null entry in the new list counts as a difference, so such a list is stored and
      // announced each time.
      same = todos[index] && todos[index]->equivalentToMarker(_todos[index]);
    }
    if (same) {
      return;
    }
  }
  _todos = todos;
  _observable->notify();
}

// Stops at the first failure and leaves the later members null, so an object whose init returned
// an error must not be refreshed.
std::shared_ptr<hxc::BaseError<>> ProjectMetadata::init(hxc::String const& title,
                                                        std::shared_ptr<FileSystemItem> const& rootItem) {
  _rootItem = rootItem;
  _projectTitle = std::make_shared<hxc::ObservableValue<hxc::String>>();
  if (auto error = _projectTitle->safeInit(title)) {
    return hxc::makeError("Error creating project title value", error);
  }
  _fileCount = std::make_shared<hxc::ObservableValue<int64_t>>();
  if (auto error = _fileCount->safeInit(0)) {
    return hxc::makeError("Error creating file count value", error);
  }
  _wordCount = std::make_shared<hxc::ObservableValue<int64_t>>();
  if (auto error = _wordCount->safeInit(0)) {
    return hxc::makeError("Error creating word count value", error);
  }
  _documentStructure = std::make_shared<DocumentStructure>();
  if (auto error = _documentStructure->init()) {
    return hxc::makeError("Error creating document structure ", error);
  }
  _projectTODOList = std::make_shared<ProjectTODOList>();
  if (auto error = _projectTODOList->init()) {
    return hxc::makeError("Error creating project TODO list", error);
  }
  return nullptr;
}

// A null marker, or one whose model is gone, is still stored; only the observation is skipped.
void ProjectMetadata::rootDocumentMarker(std::shared_ptr<DocumentMarker> const& marker) {
  _rootDocumentMarker = marker;
  auto model = marker ? marker->model() : nullptr;
  auto document = model ? model->documentCommon() : nullptr;
  if (!document || document->associatedWorkspaceControllers().empty() || !document->documentPathChangedObservable()) {
    return;
  }
  // The block holds the metadata weakly, so the observation does not keep it alive.
  // shared_from_this needs an object already owned by a shared_ptr and throws otherwise.
  std::weak_ptr<ProjectMetadata> weak = shared_from_this();
  _pathChangeToken = document->documentPathChangedObservable()->addObserverBlock([weak, marker] {
    auto self = weak.lock();
    auto held = marker->model();
    auto moved = held ? held->documentCommon() : nullptr;
    // The conditions are tested again when the path changes, since the model may be gone or the
    // document unlinked by then. The title source may also be unset, and calling an empty
    // std::function throws.
    if (!self || !moved || moved->associatedWorkspaceControllers().empty() || !self->_workspaceTitle) {
      return;
    }
    self->_projectTitle->setValue(self->_workspaceTitle());
  });
}

void ProjectMetadata::updateParseResults(std::shared_ptr<DocumentCommon> const& rootDocument) {
  updateParseResultsOfModel(rootDocument ? rootDocument->model() : nullptr);
}

// With a null model the previous root marker stays, but the steps after it still run with empty
// lists, which clears the earlier markers.
void ProjectMetadata::updateParseResultsOfModel(std::shared_ptr<DocumentModel> const& model) {
  if (model) {
    auto marker = std::make_shared<DocumentMarker>();
    marker->safeInit(model, true);
    rootDocumentMarker(marker);
  }
  std::vector<std::shared_ptr<TODOMarker>> todos;
  std::vector<std::shared_ptr<Marker>> contents;
  std::vector<std::shared_ptr<Marker>> figures;
  std::vector<std::shared_ptr<Marker>> tables;
  std::vector<std::shared_ptr<Marker>> labels;
  std::vector<std::shared_ptr<Marker>> citations;
  auto const results = model ? model->parseResults() : nullptr;
  if (results) {
    for (auto const& marker : results->markers()) {
      if (!marker || !marker->viewable()) {
        continue;
      }
      // The first matching cast decides, so a marker ends up in at most one list.
      if (auto todo = std::dynamic_pointer_cast<TODOMarker>(marker)) {
        todos.push_back(todo);
      } else if (std::dynamic_pointer_cast<ScopeStructureMarker>(marker)) {
        contents.push_back(marker);
      } else if (std::dynamic_pointer_cast<DocumentMarker>(marker)) {
        continue; // the file tree comes from the include scopes
      } else if (auto item = std::dynamic_pointer_cast<ItemMarker>(marker)) {
        // There is no default case: an item of a type not named here goes into no list.
        switch (item->type()) {
        case EZDItemMarkerTypeFigure:
          figures.push_back(marker);
          break;
        case EZDItemMarkerTypeLabel:
          labels.push_back(marker);
          break;
        case EZDItemMarkerTypeTable:
          tables.push_back(marker);
          break;
        case EZDItemMarkerTypeCitation:
          citations.push_back(marker);
          break;
        case EZDItemMarkerTypeBibliography:
        case EZDItemMarkerTypeAbstract:
        case EZDItemMarkerTypeDocumentBegin:
        case EZDItemMarkerTypeDocumentEnd:
          // These share the list with the scope markers, so the contents keep the order of the
          // parse results.
          contents.push_back(marker);
          break;
        }
      }
    }
  }
  _projectTODOList->todos(todos);
  _documentStructure->tableOfContents()->markers(contents);
  _documentStructure->listOfFigures()->markers(figures);
  _documentStructure->listOfTables()->markers(tables);
  _documentStructure->listOfLabels()->markers(labels);
  _documentStructure->listOfCitations()->markers(citations);
  // This call receives no markers, so it has to follow the setters above to work from the new
  // contents.
  _documentStructure->updateTOCTree();
  _documentStructure->updateDocumentTreeUsingRootModel(model);
  // Before the root's first parse there is no file tree, and the project counts its root file.
  auto const tree = _documentStructure->documentTree();
  int64_t const files = tree && tree->root() ? tree->root()->numberOfFiles() : 1;
  // The count starts at 0 from init, so a first refresh without a tree gives 1, differs and is
  // set; a second one compares 1 with 1 and leaves the value alone.
  if (_fileCount->value() != files) {
    _fileCount->setValue(files);
  }
}

} // namespace zd
