// zd::DocumentStructure::DocumentTree: the project's file tree, the root document and, below it,
// every file it includes directly, in source order, level by level. Built whole from the adopted
// parse trees (the include scopes of the root, then of each loaded included document), compared
// with the published tree by marker equivalence, and never changed once published (the cached
// flat list aside). A file included twice has two nodes; an included file that is not loaded has
// none; a file that would include one of its own including files is not walked into again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/commands/DocumentStructure.h"

namespace zd {

class DocumentMarker;
class ParserScope;
class ParserSubfileScope;

class DocumentStructure::DocumentTree {
public:
  class Node {
  public:
    void safeInit(std::shared_ptr<DocumentMarker> marker);
    [[nodiscard]] std::shared_ptr<DocumentMarker> const& marker() const { return _marker; }
    [[nodiscard]] std::vector<std::shared_ptr<Node>> const& children() const { return _children; }
    // Replaces the children by one node per loaded file that the scope's tree includes directly
    // (null leaves them as they are).
    void mineScopeForIncludes(std::shared_ptr<ParserScope> const& scope);
    // Every include scope of the tree that no other include scope holds, in source order.
    [[nodiscard]] static std::vector<std::shared_ptr<ParserSubfileScope>> extractDirectChildSubfileScopes(
        std::shared_ptr<ParserScope> const& scope);
    // This node's marker, then its children's, in pre-order.
    void addAllMarkers(std::vector<std::shared_ptr<DocumentMarker>>& markers) const;
    // Every node, duplicates included.
    [[nodiscard]] int64_t numberOfFiles() const;
    [[nodiscard]] bool operator==(Node const& other) const;

  private:
    // The models on the way down from the root, so that an include cycle is never followed.
    void mineScopeForIncludesAvoiding(std::shared_ptr<ParserScope> const& scope,
                                      std::vector<DocumentModel const*>& ancestors);

    std::shared_ptr<DocumentMarker> _marker;
    std::vector<std::shared_ptr<Node>> _children;
  };

  explicit DocumentTree(std::shared_ptr<Node> root) : _rootNode(std::move(root)) {}
  [[nodiscard]] std::shared_ptr<Node> const& root() const { return _rootNode; }
  // Every node's marker in pre-order; computed once per tree.
  [[nodiscard]] std::vector<std::shared_ptr<DocumentMarker>> flatListOfFiles();

private:
  std::vector<std::shared_ptr<DocumentMarker>> _flatList;
  std::shared_ptr<Node> _rootNode;
};

} // namespace zd
