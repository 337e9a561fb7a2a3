// The entry tree: finding or making the nodes of an entry's path.
#include "tex/indexer/IndexEntryTree.h"

namespace hxt {

void IndexEntryTreeLeaf::addOccurrences(std::vector<IndexEntryComponent> const& components,
                                        std::size_t index,
                                        std::vector<IndexEntryOccurrence> const& newOccurrences) {
  // A loop rather than a call per level, so that no entry's depth reaches the stack.
  IndexEntryTreeLeaf* node = this;
  for (std::size_t i = index; i < components.size(); ++i) {
    Children& children = node->children;
    auto found = children.lower_bound(components[i]);
    if (found == children.end() || children.key_comp()(components[i], found->first)) {
      found = children.emplace_hint(found, components[i],
                                    std::make_unique<IndexEntryTreeLeaf>(children.key_comp()));
    }
    node = found->second.get();
  }
  node->occurrences.insert(node->occurrences.end(), newOccurrences.begin(), newOccurrences.end());
}

} // namespace hxt
