// The entry tree: finding or making the nodes of an entry's path.
#include "tex/indexer/IndexEntryTree.h"

namespace hxt {

void IndexEntryTreeLeaf::addOccurrences(std::vector<IndexEntryComponent> const& components,
                                        std::size_t index,
                                        std::vector<IndexEntryOccurrence> const& newOccurrences) {
  // A loop rather than a call per level, so that no entry's depth reaches the stack.
  IndexEntryTreeLeaf* node = this;
  for (std::size_t i = index; i < components.size(); ++i) {
    auto found = node->children.find(components[i]);
    if (found == node->children.end()) {
      found = node->children
                  .emplace(components[i], std::make_unique<IndexEntryTreeLeaf>(node->children.key_comp()))
                  .first;
    }
    node = found->second.get();
  }
  node->occurrences.insert(node->occurrences.end(), newOccurrences.begin(), newOccurrences.end());
}

} // namespace hxt
