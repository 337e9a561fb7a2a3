// zd::ProjectMetadata: the observable facts the project sidebar shows about one open project:
// its title, file and word counts, the outline (zd::DocumentStructure) and the TODO list, all
// refreshed from the parse results of the root document (which hold the markers of every
// included file). Each refresh compares before it replaces, so a reparse that changes nothing
// visible fires nothing.
//
// No locks: the workspace controller refreshes it on the application queue, where the sidebar
// reads it; observers are called synchronously after the new value is stored.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Observable.h"
#include "common/core/ObservableValue.h"
#include "common/core/String.h"

namespace zd {

class DocumentCommon;
class DocumentMarker;
class DocumentModel;
class DocumentStructure;
class FileSystemItem;
class ParseResults;
class TODOMarker;

class ProjectTODOList {
public:
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init();
  [[nodiscard]] std::vector<std::shared_ptr<TODOMarker>> todos() const { return _todos; }
  // Stores and fires unless every new marker is equivalent to the old one at its position.
  void todos(std::vector<std::shared_ptr<TODOMarker>> const& todos);
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> const& observable() const { return _observable; }

private:
  std::vector<std::shared_ptr<TODOMarker>> _todos;
  std::shared_ptr<hxc::BaseObservable<>> _observable;
};

class ProjectMetadata : public std::enable_shared_from_this<ProjectMetadata> {
public:
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::String const& title,
                                                       std::shared_ptr<FileSystemItem> const& rootItem);

  [[nodiscard]] std::shared_ptr<DocumentMarker> rootDocumentMarker() const { return _rootDocumentMarker; }
  // Stores the root document's marker and observes that document's path: when it moves or is
  // renamed, the project title becomes the workspace's title again (fired only when it changed).
  // Nothing is observed for a document linked to no project.
  void rootDocumentMarker(std::shared_ptr<DocumentMarker> const& marker);
  // Where the title comes from after a move: the project's workspace title.
  void setWorkspaceTitleSource(std::function<hxc::String()> source) { _workspaceTitle = std::move(source); }
  [[nodiscard]] std::shared_ptr<hxc::ObservableValue<hxc::String>> const& projectTitle() const { return _projectTitle; }
  [[nodiscard]] std::shared_ptr<hxc::ObservableValue<int64_t>> const& fileCount() const { return _fileCount; }
  [[nodiscard]] std::shared_ptr<hxc::ObservableValue<int64_t>> const& wordCount() const { return _wordCount; }
  [[nodiscard]] std::shared_ptr<DocumentStructure> const& documentStructure() const { return _documentStructure; }
  [[nodiscard]] std::shared_ptr<ProjectTODOList> const& projectTODOList() const { return _projectTODOList; }

  // The refresh from the root document's model and its parse results.
  void updateParseResults(std::shared_ptr<DocumentCommon> const& rootDocument);
  void updateParseResultsOfModel(std::shared_ptr<DocumentModel> const& model);
  void updateWordCount(int64_t count) { _wordCount->setValue(count); }

private:
  std::shared_ptr<FileSystemItem> _rootItem;
  std::shared_ptr<DocumentMarker> _rootDocumentMarker;
  std::shared_ptr<hxc::ObservableValue<hxc::String>> _projectTitle;
  std::shared_ptr<hxc::ObservableValue<int64_t>> _fileCount;
  std::shared_ptr<hxc::ObservableValue<int64_t>> _wordCount;
  std::shared_ptr<DocumentStructure> _documentStructure;
  std::shared_ptr<ProjectTODOList> _projectTODOList;
  std::function<hxc::String()> _workspaceTitle;
  // Last, so the observation ends first.
  std::shared_ptr<hxc::Deferred> _pathChangeToken;
};

} // namespace zd
