// zdc::CommitQueue: one layer of a document's history (firm queue, provisional queue or commit
// buffer), optionally backed by a document storage and stacked on a parent queue.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "collab/Commit.h"
#include "collab/DocumentStorage.h"
#include "collab/Message.h"

namespace zdc {

// Holds its parent by shared pointer, so a layer keeps the layers beneath it alive.
class CommitQueue {
public:
  // A position given as an index and not a pointer, so it outlives a reallocation of the vector.
  // After a sort or a flush the same index may name another commit or none.
  class iterator {
  public:
    iterator(int64_t index, CommitQueue const* queue) : index(index), queue(queue) {}
    [[nodiscard]] bool operator==(iterator const& other) const = default;
    // Must not be called on end(): index -1 cast to size_t is far out of range.
    [[nodiscard]] Commit const& operator*() const { return queue->_commits[static_cast<size_t>(index)]; }
    [[nodiscard]] Commit const* operator->() const { return &**this; }
    int64_t index;
    CommitQueue const* queue;
  };

  CommitQueue(std::shared_ptr<CommitQueue> parent, std::shared_ptr<DocumentStorage> storage);
  virtual ~CommitQueue() = default;

  bool addCommit(Commit const& commit);
  void addCommitsToQueue(std::vector<Commit> const& commits);
  [[nodiscard]] iterator findCommit(Commit const& commit) const;
  [[nodiscard]] iterator findCommitParent(Commit const& commit) const;
  [[nodiscard]] iterator findCommitNumber(CommitNumber const& number) const;
  // Equals end() on an empty queue. Raising the index past the last commit gives size(), not -1,
  // so a loop must not wait for end().
  [[nodiscard]] iterator begin() const { return iterator(_commits.empty() ? -1 : 0, this); }
  [[nodiscard]] iterator end() const { return iterator(-1, this); }
  [[nodiscard]] iterator last() const {
    return iterator(_commits.empty() ? -1 : static_cast<int64_t>(_commits.size()) - 1, this);
  }
  [[nodiscard]] uint64_t size() const { return _commits.size(); }
  // Refers to the live vector, which additions and a flush change.
  [[nodiscard]] std::vector<Commit> const& commits() const { return _commits; }
  [[nodiscard]] CommitNumber head() const;
  [[nodiscard]] CommitNumber headFirm() const;
  [[nodiscard]] CommitNumber queueProvisionalParent() const;
  [[nodiscard]] hxc::String headString();
  [[nodiscard]] hxc::String stringForIterator(iterator const& position);
  [[nodiscard]] bool coherentQueue() const;
  [[nodiscard]] uint32_t prospectiveHashForCommits(std::vector<Commit> const& commits);
  [[nodiscard]] Message messageForQueue() const;
  // Null means success.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> flushQueue();
  [[nodiscard]] virtual hxc::String description() const;
  [[nodiscard]] std::shared_ptr<CommitQueue> const& parent() const { return _parent; }

  static bool commitFirmRevisionComparator(Commit const& a, Commit const& b);

private:
  CommitQueue const* _nearestNonEmpty() const;

  std::shared_ptr<CommitQueue> _parent;
  // Null for a queue that lives in memory only.
  std::shared_ptr<DocumentStorage> _storage;
  std::vector<Commit> _commits;
  // The number of commits applied, counted from the front, and the text they give; null until
  // first needed and after a reset.
  std::shared_ptr<std::pair<int64_t, hxc::String>> _stringCache;
};

} // namespace zdc
