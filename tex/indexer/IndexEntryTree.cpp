// The entry tree: finding or making the nodes of an entry's path.
#include "tex/indexer/IndexEntryTree.h"

#include <iterator>

namespace hxt {

namespace {

// The node for components[index...] below `node`, made where missing. A loop rather than a call
// per level, so that no entry's depth reaches the stack.
IndexEntryTreeLeaf* nodeFor(IndexEntryTreeLeaf* node,
                            std::vector<IndexEntryComponent> const& components,
                            std::size_t index) {
  for (std::size_t i = index; i < components.size(); ++i) {
    IndexEntryTreeLeaf::Children& children = node->children;
    auto found = children.lower_bound(components[i]);
    if (found == children.end() || children.key_comp()(components[i], found->first)) {
      found = children.emplace_hint(found, components[i],
                                    std::make_unique<IndexEntryTreeLeaf>(children.key_comp()));
    }
    node = found->second.get();
  }
  return node;
}

} // namespace

void IndexEntryTreeLeaf::addOccurrences(std::vector<IndexEntryComponent> const& components,
                                        std::size_t index,
                                        std::vector<IndexEntryOccurrence> const& newOccurrences) {
  std::vector<IndexEntryOccurrence>& occurrences = nodeFor(this, components, index)->occurrences;
  occurrences.insert(occurrences.end(), newOccurrences.begin(), newOccurrences.end());
}

void IndexEntryTreeLeaf::addOccurrences(std::vector<IndexEntryComponent> const& components,
                                        std::size_t index,
                                        std::vector<IndexEntryOccurrence>&& newOccurrences) {
  std::vector<IndexEntryOccurrence>& occurrences = nodeFor(this, components, index)->occurrences;
  occurrences.insert(occurrences.end(), std::make_move_iterator(newOccurrences.begin()),
                     std::make_move_iterator(newOccurrences.end()));
}

} // namespace hxt
