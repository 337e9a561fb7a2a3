// A stand-in for the workspace controller around the subfile cache, for the tests and the
// benchmark of included files: it is the documents' workspace link, the parser's subfile provider
// (forwarding to its cache) and the cache's delegate, over projects on the local disk (a local
// file system registered once, mounted at "/"), and it keeps the project's metadata up to date
// with every parse of the root document.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/core/Deferred.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/commands/DocumentStructure.h"
#include "core/commands/DocumentStructureTree.h"
#include "core/commands/ProjectMetadata.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"
#include "core/parser/Marker.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ParserSubfile.h"
#include "core/parser/ParserSubfileScope.h"
#include "core/parser/SubfileCache.h"
#include "core/parser/SubfilePool.h"
#include "tests/core/documents/DocumentTestDoubles.h"

namespace zd::test {

// The projects live on the manager's own local file system, as a user's do; a second file system
// mounted at "/" would stay registered for the rest of the process and answer other tests'
// lookups by disk path.
inline bool subfileProjectFileSystemReady() {
  auto const manager = FileSystemManager::globalManager();
  return manager && manager->localFileSystem();
}

inline std::shared_ptr<FileSystemItem> subfileProjectItem(std::string const& diskPath) {
  auto [item, error] = FileSystemManager::globalManager()->localFileSystem()->makeItemFromPath(hxc::String(diskPath));
  return error ? nullptr : item;
}

// What the workspace controller is to its documents and its subfile cache.
class SubfileProjectWorkspace : public RecordingDocumentWorkspace,
                                public SubfileProvider,
                                public SubfileCacheDelegate,
                                public std::enable_shared_from_this<SubfileProjectWorkspace> {
public:
  std::shared_ptr<DocumentCommon> rootDocumentCommon() override { return root.lock(); }
  SubfileScopeAnswer tryCreateSubfileScope(hxc::String const& name, hxc::String const& path, bool append,
                                           std::shared_ptr<DocumentModelLocation> const& location,
                                           EZDDocumentIncludeFileType type,
                                           std::shared_ptr<ParserSubfile> const& origin) override {
    // A closed project resolves nothing, even for a parse that was already under way.
    return cache && !closed ? cache->tryCreateSubfileScope(name, path, append, location, type, origin)
                            : SubfileScopeAnswer{};
  }
  std::shared_ptr<SearchPaths> searchPaths() override { return paths; }
  std::shared_ptr<FileSystemItem> projectFolder() override { return project; }
  std::shared_ptr<FileSystemItem> searchPathForPath(hxc::String const& path) override {
    return makeFileSystemItem(project->path.stringByAppendingPathComponent(path), project->fileSystemIdentifier);
  }
  bool documentInUse(std::shared_ptr<DocumentCommon> const& document) override { return shownInTab == document; }
  void subfileNeedsLinking(std::shared_ptr<ParserSubfile> const& subfile, std::function<void()> completion) override {
    std::weak_ptr<SubfileProjectWorkspace> const weakSelf = shared_from_this();
    hxc::QueueManager::applicationQueue()->dispatch([weakSelf, subfile, completion] {
      auto const self = weakSelf.lock();
      if (self && subfile->childDocument()) {
        self->linkedDocuments.push_back(subfile->childDocument());
        subfile->childDocument()->addWorkspaceController(self);
      }
      completion();
    });
  }
  void didCreateNewFile() override {}
  void incrementLoadCount() override { ++loadCount; }
  void decrementLoadCount() override { --loadCount; }

  // Opens the root, registers it with the pool, makes the cache and joins the root to this
  // workspace, whose metadata follows the root's parses.
  void open(std::string const& rootPath, std::string const& projectPath) {
    project = subfileProjectItem(projectPath);
    paths = std::make_shared<SearchPaths>();
    paths->safeInit();
    paths->addSearchPathForAllTypes(project);
    auto [document, error] = FileDocumentBackend::open(hxc::String(rootPath));
    if (error) {
      return;
    }
    rootDocument = document;
    root = document;
    SubfilePool::applicationPool()->registerRootDocument(document);
    cache = std::make_shared<SubfileCache>();
    cache->safeInit(shared_from_this());
    std::weak_ptr<SubfileProjectWorkspace> const weakSelf = shared_from_this();
    cache->setBadEncodingHandler([weakSelf](std::shared_ptr<DocumentCommon> const& bad) {
      if (auto const self = weakSelf.lock()) {
        self->badEncodings.push_back(bad);
      }
    });
    metadata = std::make_shared<ProjectMetadata>();
    (void)metadata->init(hxc::String("Project"), project);
    parseToken = document->documentParseDataChangedObservable()->addObserverBlock([weakSelf] {
      if (auto const self = weakSelf.lock()) {
        self->metadata->updateParseResults(self->rootDocument);
      }
    });
    document->addWorkspaceController(shared_from_this());
  }

  // Lets go of every document (documents and workspaces hold each other strongly).
  void close() {
    closed = true;
    parseToken.reset();
    for (auto const& document : linkedDocuments) {
      document->removeWorkspaceController(shared_from_this());
    }
    if (rootDocument) {
      rootDocument->removeWorkspaceController(shared_from_this());
      SubfilePool::applicationPool()->unregisterRootDocument(rootDocument);
    }
  }

  // The file tree as "name(children...)".
  [[nodiscard]] std::string tree() const {
    auto const structure = metadata ? metadata->documentStructure() : nullptr;
    auto const built = structure ? structure->documentTree() : nullptr;
    return built ? describe(*built->root()) : std::string();
  }
  static std::string describe(DocumentStructure::DocumentTree::Node const& node) {
    std::string text = node.marker()->title().getStdString();
    if (!node.children().empty()) {
      text += "(";
      for (size_t index = 0; index < node.children().size(); ++index) {
        text += (index == 0 ? "" : " ") + describe(*node.children()[index]);
      }
      text += ")";
    }
    return text;
  }
  [[nodiscard]] std::vector<std::string> missing() const {
    std::vector<std::string> names;
    auto const results = rootDocument && rootDocument->model() ? rootDocument->model()->parseResults() : nullptr;
    for (auto const& file : results ? results->allMissingFiles() : std::vector<MissingParserFile>()) {
      names.push_back(file.path.getStdString());
    }
    return names;
  }

  std::weak_ptr<DocumentCommon> root; // hides the recording double's
  std::shared_ptr<DocumentCommon> rootDocument;
  std::shared_ptr<DocumentCommon> shownInTab;
  std::shared_ptr<FileSystemItem> project;
  std::shared_ptr<SearchPaths> paths;
  std::shared_ptr<SubfileCache> cache;
  std::shared_ptr<ProjectMetadata> metadata;
  std::shared_ptr<hxc::Deferred> parseToken;
  std::vector<std::shared_ptr<DocumentCommon>> linkedDocuments;
  std::vector<std::shared_ptr<DocumentCommon>> badEncodings;
  // Counted on the reparse queue (requests) and the application queue (load handlers): a plain
  // int lost updates and left a project "pending" for ever.
  std::atomic<int> loadCount{0};
  std::atomic<bool> closed{false};
};

} // namespace zd::test
