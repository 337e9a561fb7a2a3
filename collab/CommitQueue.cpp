/*
 * Keeps commits in ascending revision order and replays them to produce the document text at a
 * chosen position. A new commit goes to the storage first and into the vector after; the
 * constructor works the other way and fills the vector from what the storage already holds.
 * Lookups return positions in which index -1 stands for not found, and questions about the head or
 * the text pass to the parent when a layer is empty. The replay shares _stringCache, so code that
 * reorders or removes commits must reset it. No lock is taken here, so callers have to serialise
 * access.
 */
#include "collab/CommitQueue.h"

#include <algorithm>

#include "common/core/Streams.h"

namespace zdc {

CommitQueue::CommitQueue(std::shared_ptr<CommitQueue> parent, std::shared_ptr<DocumentStorage> storage)
    : _parent(std::move(parent)), _storage(std::move(storage)) {
  // The stored commits enter through addCommitsToQueue and not addCommit, which would insert them
  // into the storage a second time.
  if (_storage) {
    addCommitsToQueue(_storage->commits);
  }
}

// Compares thisRevision(), not firmRevision. The strict less-than is what std::stable_sort
// requires, and equal revisions keep the order in which they were added.
bool CommitQueue::commitFirmRevisionComparator(Commit const& a, Commit const& b) {
  return a.thisRevision().revision < b.thisRevision().revision;
}

// Changes memory only; addCommit is the way in that also writes to the storage. A commit
// findCommit already knows is logged and skipped, and the rest of the batch still goes in.
void CommitQueue::addCommitsToQueue(std::vector<Commit> const& commits) {
  bool sort = false;
  for (auto const& commit : commits) {
    if (findCommit(commit) != end()) {
      hxc::cerr << "CommitQueue::addCommitToQueue: attempt to add duplicate commit to queue" << std::endl;
      continue;
    }
    // Comparing with the last commit is enough, because once one commit is out of place the flag
    // stays set for the whole batch. Adding 5 to 3, 4, 6 gives 3, 4, 6, 5 and the sort turns it
    // into 3, 4, 5, 6; adding 7 instead needs no sort and keeps the cache.
    if (!_commits.empty() && _commits.back().thisRevision().revision >= commit.thisRevision().revision) {
      sort = true;
    }
    _commits.push_back(commit);
  }
  if (sort) {
    std::stable_sort(_commits.begin(), _commits.end(), commitFirmRevisionComparator);
    // The cache covers a prefix of the queue; a commit sorted into that prefix makes it stale.
    _stringCache.reset();
  }
}

bool CommitQueue::addCommit(Commit const& commit) {
  // The storage comes first so that a failed insert leaves the queue as it was. In the other order
  // memory would hold a commit that is gone after a reload.
  if (_storage) {
    if (auto error = _storage->insertCommit(commit)) {
      hxc::cerr << "CommitQueue::addCommit: failure when adding commit to commit queue" << std::endl;
      return false;
    }
  }
  addCommitsToQueue({commit});
  return true;
}

CommitQueue::iterator CommitQueue::findCommit(Commit const& commit) const {
  // Spares the usual append a full scan. It holds only while the last commit carries the highest
  // firm number in the queue, and it answers before provisional numbers are compared.
  if (!_commits.empty() && !commit.firmRevision.empty() && !_commits.back().firmRevision.empty() &&
      commit.firmRevision.revision > _commits.back().firmRevision.revision) {
    return end();
  }
  for (int64_t i = static_cast<int64_t>(_commits.size()) - 1; i >= 0; --i) {
    Commit const& candidate = _commits[static_cast<size_t>(i)];
    // The tests for empty keep two commits that both lack a number of one kind from counting as
    // the same commit. One matching number, provisional or firm, is enough.
    if ((!commit.provisionalRevision.empty() && candidate.provisionalRevision == commit.provisionalRevision) ||
        (!commit.firmRevision.empty() && candidate.firmRevision == commit.firmRevision)) {
      return iterator(i, this);
    }
  }
  return end();
}

CommitQueue::iterator CommitQueue::findCommitParent(Commit const& commit) const {
  for (int64_t i = static_cast<int64_t>(_commits.size()) - 1; i >= 0; --i) {
    Commit const& candidate = _commits[static_cast<size_t>(i)];
    // A provisional parent may have become firm in the meantime, so it is compared with both
    // numbers of the candidate, while a firm parent is compared with the firm number only. The
    // scan runs from the newest commit back.
    if ((!commit.firmParentRevision.empty() && commit.firmParentRevision == candidate.firmRevision) ||
        (!commit.provisionalParentRevision.empty() &&
         (commit.provisionalParentRevision == candidate.firmRevision ||
          commit.provisionalParentRevision == candidate.provisionalRevision))) {
      return iterator(i, this);
    }
  }
  return end();
}

CommitQueue::iterator CommitQueue::findCommitNumber(CommitNumber const& number) const {
  if (number.empty()) {
    return end();
  }
  for (size_t i = 0; i < _commits.size(); ++i) {
    // The number's own provisional flag picks the field to compare, so a provisional number is
    // never matched against a firm one.
    CommitNumber const& candidate = number.provisional ? _commits[i].provisionalRevision : _commits[i].firmRevision;
    if (candidate == number) {
      return iterator(static_cast<int64_t>(i), this);
    }
  }
  return end();
}

CommitQueue const* CommitQueue::_nearestNonEmpty() const {
  for (CommitQueue const* queue = this; queue; queue = queue->_parent.get()) {
    if (!queue->_commits.empty()) {
      return queue;
    }
  }
  return nullptr;
}

CommitNumber CommitQueue::head() const {
  CommitQueue const* queue = _nearestNonEmpty();
  return queue ? queue->_commits.back().thisRevision() : initialCommitNumber();
}

// Looks at the same commit as head() and goes no further up, so the result is empty when that
// commit has no firm number.
CommitNumber CommitQueue::headFirm() const {
  CommitQueue const* queue = _nearestNonEmpty();
  return queue ? queue->_commits.back().firmRevision : initialCommitNumber();
}

CommitNumber CommitQueue::queueProvisionalParent() const {
  return _commits.empty() ? CommitNumber() : _commits.front().provisionalParentRevision;
}

hxc::String CommitQueue::headString() {
  return stringForIterator(last());
}

// Gives the text after the commit at this position, starting from the cache or the parent's text
// and applying the commits that follow. The end position means this layer adds nothing, so the
// parent's latest text is returned. It rewrites the cache and is therefore not const.
hxc::String CommitQueue::stringForIterator(iterator const& position) {
  if (position == end() && _parent) {
    return _parent->stringForIterator(_parent->last());
  }
  int64_t const i = position.index;
  hxc::String text;
  int64_t start = 0;
  // Only a root queue reads the cache, since a layer's text also depends on its parent, which can
  // change without resetting it. With 3 commits cached, index 4 applies commits 3 and 4 only;
  // index 1 lies inside the cached prefix, so the text is rebuilt from the start and the cache
  // shrinks to 2.
  if (!_parent && _stringCache && i + 1 >= _stringCache->first) {
    text = _stringCache->second;
    start = _stringCache->first;
  } else if (_parent && !_commits.empty() &&
             (_commits.front().firmParentRevision.revision > 1 ||
              _commits.front().provisionalParentRevision.revision > 1)) {
    // Starts from the parent commit this layer was built on, not from the parent's last one, so
    // later commits in the parent do not leak into the text.
    auto parentPosition = _parent->findCommitParent(_commits.front());
    if (parentPosition != _parent->end()) {
      text = _parent->stringForIterator(parentPosition);
    }
  }
  int64_t applied = start;
  for (int64_t k = start; k <= i && k < static_cast<int64_t>(_commits.size()); ++k) {
    _commits[static_cast<size_t>(k)].applyToString(text);
    applied = k + 1;
  }
  if (!_stringCache) {
    _stringCache = std::make_shared<std::pair<int64_t, hxc::String>>();
  }
  _stringCache->first = applied;
  _stringCache->second = text;
  return text;
}

bool CommitQueue::coherentQueue() const {
  if (_commits.empty()) {
    return true;
  }
  // Works on a copy whose provisional parent is cleared, so that findCommitParent can match by the
  // firm parent alone.
  Commit first = _commits.front();
  first.provisionalParentRevision = CommitNumber();
  if (!_parent) {
    // A root queue has to begin on revision 1; any other parent means that earlier history is
    // absent.
    if (first.firmParentRevision.revision != 1) {
      return false;
    }
  } else if (_parent->findCommitParent(first) == _parent->end()) {
    return false;
  }
  for (size_t k = 1; k < _commits.size(); ++k) {
    Commit copy = _commits[k];
    copy.provisionalParentRevision = CommitNumber();
    if (!copy.isChildOf(_commits[k - 1])) {
      return false;
    }
  }
  return true;
}

// Hashes the text that would result from adding the given commits, without adding them. It builds
// on the parent's latest text, unlike stringForIterator, which starts at the parent of the first
// commit.
uint32_t CommitQueue::prospectiveHashForCommits(std::vector<Commit> const& commits) {
  hxc::String text = _parent ? _parent->stringForIterator(_parent->last()) : hxc::String();
  for (auto const& commit : _commits) {
    commit.applyToString(text);
  }
  for (auto const& commit : commits) {
    commit.applyToString(text);
  }
  return documentHash(text);
}

Message CommitQueue::messageForQueue() const {
  Message message;
  message._type = EMessageType::Commits;
  message._commits = _commits;
  return message;
}

std::shared_ptr<hxc::BaseError<>> CommitQueue::flushQueue() {
  // The cached text describes commits about to go. Dropping it even when the flush fails costs
  // only a rebuild.
  _stringCache.reset();
  if (_storage) {
    // With a storage behind the queue, the vector is emptied from the callback given to the
    // storage, which keeps the two in step.
    auto error = _storage->eraseWhileRunningBlockOnSuccess([this] { _commits.clear(); });
    if (error) {
      hxc::cerr << "CommitQueue::flushQueue: failure when flushing storage/queue: " << error->message << std::endl;
    }
    return error;
  }
  _commits.clear();
  return nullptr;
}

hxc::String CommitQueue::description() const {
  hxc::String text("[[ ");
  for (auto const& commit : _commits) {
    text = text + commit.description() + ", ";
  }
  return text + " ]]";
}

} // namespace zdc
