// hxt::IndexEntryTree: the parsed entries of one run, one node per distinct path of levels,
// each node's children ordered by the run's comparator and each node keeping the occurrences
// recorded for exactly its path, in input order.
//
// Owns its nodes; lives for one run. Two components are the same child when neither orders
// before the other; the component that made the child first stays its key.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "tex/indexer/IndexComparator.h"
#include "tex/indexer/IndexEntry.h"

namespace hxt {

class IndexEntryTreeLeaf {
public:
  using Children =
      std::map<IndexEntryComponent, std::unique_ptr<IndexEntryTreeLeaf>, IndexComparator>;

  explicit IndexEntryTreeLeaf(IndexComparator const& comparator) : children(comparator) {}

  // Finds or makes the nodes for components[index...] below this node and appends the
  // occurrences to the last of them (to this node when index is past the end).
  void addOccurrences(std::vector<IndexEntryComponent> const& components, std::size_t index,
                      std::vector<IndexEntryOccurrence> const& occurrences);
  // The same, moving the occurrences in.
  void addOccurrences(std::vector<IndexEntryComponent> const& components, std::size_t index,
                      std::vector<IndexEntryOccurrence>&& occurrences);

  std::vector<IndexEntryOccurrence> occurrences;
  Children children;
};

class IndexEntryTree {
public:
  explicit IndexEntryTree(IndexComparator const& comparator)
      : comparator(comparator), root(comparator) {}

  void addEntry(IndexEntry const& entry) {
    root.addOccurrences(entry.components, 0, entry.occurrences);
  }
  void addEntry(IndexEntry&& entry) {
    root.addOccurrences(entry.components, 0, std::move(entry.occurrences));
  }

  IndexComparator comparator;
  IndexEntryTreeLeaf root; // its own occurrences stay empty
};

} // namespace hxt
