// zd::DocumentStructure's file tree.
#include "core/commands/DocumentStructureTree.h"

#include <algorithm>

#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/parser/Marker.h"
#include "core/parser/ParserScope.h"
#include "core/parser/ParserSubfile.h"
#include "core/parser/ParserSubfileScope.h"

namespace zd {

// Builds the tree of included files by walking parser scopes: the scopes of one document yield its
// include scopes, and each loaded include leads to the root scope of its own model, where the walk
// starts again. Nodes are filled completely before the tree is compared and published, which the
// cached flat list depends on. The observable created by DocumentStructure::init must exist before
// an update.
void DocumentStructure::DocumentTree::Node::safeInit(std::shared_ptr<DocumentMarker> marker) {
  _marker = std::move(marker);
  _children.clear();
}

void DocumentStructure::DocumentTree::Node::mineScopeForIncludes(std::shared_ptr<ParserScope> const& scope) {
  std::vector<DocumentModel const*> ancestors;
  if (auto const own = _marker ? _marker->model() : nullptr) {
    ancestors.push_back(own.get());
  }
  mineScopeForIncludesAvoiding(scope, ancestors);
}

// The ancestors are compared by address and never dereferenced. If A includes B and B includes A,
// the result is A{B{A}}: the inner A gets a node, but its includes are not walked, which ends the
// recursion.
void DocumentStructure::DocumentTree::Node::mineScopeForIncludesAvoiding(std::shared_ptr<ParserScope> const& scope,
                                                                         std::vector<DocumentModel const*>& ancestors) {
  if (!scope) {
    return;
  }
  _children.clear();
  for (auto const& include : extractDirectChildSubfileScopes(scope)) {
    std::shared_ptr<ParserSubfile> const& subfile = include->subfile();
    if (!subfile || !subfile->childDocument()) {
      continue; // not loaded
    }
    std::shared_ptr<DocumentModel> const model = subfile->childModel();
    if (!model) {
      continue;
    }
    auto child = std::make_shared<Node>();
    child->safeInit(DocumentMarker::create(model, false));
    if (std::find(ancestors.begin(), ancestors.end(), model.get()) == ancestors.end()) {
      ancestors.push_back(model.get());
      child->mineScopeForIncludesAvoiding(model->rootScope(), ancestors);
      // Popping keeps the list to the current path. A file included by two siblings is thus
      // expanded under both, since only an enclosing file blocks the walk.
      ancestors.pop_back();
    }
    _children.push_back(std::move(child));
  }
}

// The search descends through ordinary scopes and stops at an include scope, because what lies
// inside that one belongs to the included file's own node.
std::vector<std::shared_ptr<ParserSubfileScope>> DocumentStructure::DocumentTree::Node::extractDirectChildSubfileScopes(
    std::shared_ptr<ParserScope> const& scope) {
  std::vector<std::shared_ptr<ParserSubfileScope>> found;
  if (!scope) {
    return found;
  }
  for (auto const& child : scope->subscopes()) {
    if (auto include = std::dynamic_pointer_cast<ParserSubfileScope>(child)) {
      found.push_back(std::move(include));
    } else {
      auto const deeper = extractDirectChildSubfileScopes(child);
      found.insert(found.end(), deeper.begin(), deeper.end());
    }
  }
  return found;
}

void DocumentStructure::DocumentTree::Node::addAllMarkers(std::vector<std::shared_ptr<DocumentMarker>>& markers) const {
  markers.push_back(_marker);
  for (auto const& child : _children) {
    child->addAllMarkers(markers);
  }
}

int64_t DocumentStructure::DocumentTree::Node::numberOfFiles() const {
  int64_t count = 1;
  for (auto const& child : _children) {
    count += child->numberOfFiles();
  }
  return count;
}

bool DocumentStructure::DocumentTree::Node::operator==(Node const& other) const {
  // A node without a marker equals nothing, not even itself, so a tree holding one would count as
  // changed on every update.
  if (!_marker || !other._marker || !_marker->equivalentToMarker(other._marker) ||
      _children.size() != other._children.size()) {
    return false;
  }
  for (size_t index = 0; index < _children.size(); ++index) {
    if (!(*_children[index] == *other._children[index])) {
      return false;
    }
  }
  return true;
}

std::vector<std::shared_ptr<DocumentMarker>> DocumentStructure::DocumentTree::flatListOfFiles() {
  // An empty list can mean "not built yet" because a root adds at least its own marker. The caller
  // receives a copy, so changing it does not touch the cache.
  if (_flatList.empty() && _rootNode) {
    _rootNode->addAllMarkers(_flatList);
  }
  return _flatList;
}

void DocumentStructure::updateDocumentTreeUsingRootDocument(std::shared_ptr<DocumentCommon> const& rootDocument) {
  updateDocumentTreeUsingRootModel(rootDocument ? rootDocument->model() : nullptr);
}

void DocumentStructure::updateDocumentTreeUsingRootModel(std::shared_ptr<DocumentModel> const& rootModel) {
  std::shared_ptr<ParserScope> const rootScope = rootModel ? rootModel->rootScope() : nullptr;
  if (!rootScope) {
    // Without a parsed root the last published tree stays in place, so observers see no empty tree
    // in between.
    return;
  }
  auto root = std::make_shared<DocumentTree::Node>();
  root->safeInit(DocumentMarker::create(rootModel, true));
  root->mineScopeForIncludes(rootScope);
  if (_documentTree && _documentTree->root() && *_documentTree->root() == *root) {
    return;
  }
  _documentTree = std::make_shared<DocumentTree>(root);
  _documentTreeObservable->notify(_documentTree);
}

} // namespace zd
