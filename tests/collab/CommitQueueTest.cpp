// Tests of zdc::CommitQueue: heads through a chain of queues, ordering and duplicates, finders,
// texts with and without the cache, coherence, prospective hashes and flushing with storage.
#include <gtest/gtest.h>

#include "collab/CommitQueue.h"
#include "collab/DocumentStore.h"
#include "common/system/TemporaryFiles.h"
#include "tests/collab/CollabTestSupport.h"

namespace zdc {
namespace {

// A firm commit numbered revision, made on revision - 1, replacing at index.
Commit queueFirmCommit(uint64_t revision, int64_t index, char const* replaced, char const* replacement) {
  // Only the firm pair of numbers is filled in, so the provisional numbers stay empty. The doc
  // hash is left at 0, which the queue tests below accept even where coherence is checked.
  Commit commit = test::collabMakeCommit(index, replaced, replacement);
  // The revision is unsigned, so it must be at least 1 here; 0 would wrap to the largest value.
  // The tests start at 2 because an empty chain already stands at the initial number, revision 1.
  commit.firmParentRevision = CommitNumber(revision - 1, 0, 0, false);
  commit.firmRevision = CommitNumber(revision, 0, 0, false);
  return commit;
}

TEST(CommitQueue, HeadsOfChains) {
  auto firm = std::make_shared<CommitQueue>(nullptr, nullptr);
  auto provisional = std::make_shared<CommitQueue>(firm, nullptr);
  // With all three queues empty, a head asked of the last one falls through its parents and ends
  // at the initial commit number.
  CommitQueue buffer(provisional, nullptr);
  EXPECT_EQ(buffer.head(), initialCommitNumber());
  EXPECT_EQ(buffer.headFirm(), initialCommitNumber());

  firm->addCommit(queueFirmCommit(2, 0, "", "ab"));
  Commit mine = test::collabMakeCommit(2, "", "c");
  mine.provisionalParentRevision = CommitNumber(2, 0, 0, false);
  mine.provisionalRevision = CommitNumber(3, 0, 55, true);
  provisional->addCommit(mine);
  EXPECT_EQ(buffer.head(), mine.provisionalRevision);
  // The newest commit in the chain is mine, which has no firm number. The result is therefore
  // empty and does not fall back to revision 2 in the firm queue.
  EXPECT_TRUE(buffer.headFirm().empty());
  // The text is built across the chain: the firm queue gives "ab" and mine inserts "c" at index 2.
  EXPECT_EQ(buffer.headString(), "abc");
  EXPECT_EQ(provisional->queueProvisionalParent(), CommitNumber(2, 0, 0, false));
  EXPECT_EQ(buffer.prospectiveHashForCommits({test::collabMakeCommit(3, "", "d")}), documentHash("abcd"));
}

TEST(CommitQueue, OrderDuplicatesAndFinders) {
  CommitQueue queue(nullptr, nullptr);
  // Revision 5 is given before 4, so the queue has to sort by revision rather than keep the order
  // of arrival.
  queue.addCommitsToQueue({queueFirmCommit(3, 0, "", "x"), queueFirmCommit(5, 0, "", "y"), queueFirmCommit(4, 0, "", "z")});
  std::vector<uint64_t> revisions;
  for (auto const& commit : queue.commits()) {
    revisions.push_back(commit.firmRevision.revision);
  }
  EXPECT_EQ(revisions, (std::vector<uint64_t>{3, 4, 5}));
  // Adding an equal commit again counts as success but stores nothing, so the size stays 3.
  EXPECT_TRUE(queue.addCommit(queueFirmCommit(4, 0, "", "z")));
  EXPECT_EQ(queue.size(), 3u);

  Commit probe;
  probe.firmRevision = CommitNumber(9, 0, 0, false);
  EXPECT_EQ(queue.findCommit(probe), queue.end());
  probe.firmRevision = CommitNumber(4, 0, 0, false);
  EXPECT_EQ(queue.findCommit(probe).index, 1);
  EXPECT_EQ(queue.findCommitNumber(CommitNumber(4, 0, 0, false)).index, 1);
  // The provisional flag is part of a number's identity: 4 as a provisional number does not match
  // the firm 4.
  EXPECT_EQ(queue.findCommitNumber(CommitNumber(4, 0, 0, true)), queue.end());
  Commit child;
  child.firmParentRevision = CommitNumber(5, 0, 0, false);
  EXPECT_EQ(queue.findCommitParent(child).index, 2);
  EXPECT_EQ(CommitQueue(nullptr, nullptr).description(), "[[  ]]");
}

TEST(CommitQueue, TextsCacheAndCoherence) {
  CommitQueue queue(nullptr, nullptr);
  EXPECT_EQ(queue.stringForIterator(queue.end()), "");
  queue.addCommit(queueFirmCommit(2, 0, "", "hello"));
  queue.addCommit(queueFirmCommit(3, 5, "", " world"));
  EXPECT_EQ(queue.headString(), "hello world");
  queue.addCommit(queueFirmCommit(4, 0, "h", "H"));
  EXPECT_EQ(queue.headString(), "Hello world");
  // Asking for an earlier text and then for the head again checks that the cache follows the
  // position asked for, not the last answer.
  EXPECT_EQ(queue.stringForIterator(queue.begin()), "hello");
  EXPECT_EQ(queue.headString(), "Hello world");
  EXPECT_TRUE(queue.coherentQueue());
  EXPECT_EQ(queue.prospectiveHashForCommits({}), documentHash(queue.headString()));

  // A commit sorted into the cached prefix must not leave a stale text behind.
  CommitQueue sorted(nullptr, nullptr);
  sorted.addCommit(queueFirmCommit(2, 0, "", "a"));
  // Index 2 lies past the end of "a", so without revision 3 the insertion lands at the end and
  // gives "ac".
  sorted.addCommit(queueFirmCommit(4, 2, "", "c"));
  EXPECT_EQ(sorted.headString(), "ac");
  // The headString call above has filled the cache. Revision 3 now goes in before revision 4, so
  // the text must be replayed from there: "a", "ab", "abc".
  sorted.addCommit(queueFirmCommit(3, 1, "", "b"));
  EXPECT_EQ(sorted.headString(), "abc");

  CommitQueue gap(nullptr, nullptr);
  // The parent is revision 2, but an empty chain stands at 1, so the first commit already leaves a
  // gap.
  gap.addCommit(queueFirmCommit(3, 0, "", "x"));
  EXPECT_FALSE(gap.coherentQueue());
  CommitQueue provisionalLink(nullptr, nullptr);
  provisionalLink.addCommit(queueFirmCommit(2, 0, "", "x"));
  Commit linked = queueFirmCommit(3, 0, "", "y");
  linked.firmParentRevision = CommitNumber();
  // The parent number is right but sits in the provisional field, and coherence does not accept
  // that link between two firm commits.
  linked.provisionalParentRevision = CommitNumber(2, 0, 0, false);
  provisionalLink.addCommit(linked);
  EXPECT_FALSE(provisionalLink.coherentQueue());
}

TEST(CommitQueue, StorageBackedQueue) {
  auto folder = hxc::getTemporaryFile("queue");
  DocumentStore store;
  ASSERT_EQ(store.init(folder->path(), DocumentStore::kFlat), nullptr);
  auto [container, error] = store.createDocumentStorageContainer(7, "k");
  ASSERT_EQ(error, nullptr);
  {
    CommitQueue queue(nullptr, container->documentStorage());
    EXPECT_TRUE(queue.addCommit(queueFirmCommit(2, 0, "", "a")));
    EXPECT_TRUE(queue.addCommit(queueFirmCommit(3, 1, "", "b")));
    // Same revision as the stored commit but another text: this is a conflict, not a duplicate, so
    // it is refused and the size stays 2.
    Commit clash = queueFirmCommit(3, 1, "", "other");
    EXPECT_FALSE(queue.addCommit(clash));
    EXPECT_EQ(queue.size(), 2u);
  }
  auto [reopened, reopenError] = store.createDocumentStorageContainer(7, "k");
  ASSERT_EQ(reopenError, nullptr);
  CommitQueue queue(nullptr, reopened->documentStorage());
  // Nothing was added to this queue, so "ab" can only come from the commits the first queue
  // stored.
  EXPECT_EQ(queue.headString(), "ab");
  EXPECT_EQ(queue.flushQueue(), nullptr);
  EXPECT_EQ(queue.size(), 0u);
  EXPECT_EQ(queue.headString(), "");
  // A further container for the same document shows that the flush emptied the storage and not
  // just the queue in memory.
  auto [emptied, emptiedError] = store.createDocumentStorageContainer(7, "k");
  ASSERT_EQ(emptiedError, nullptr);
  EXPECT_TRUE(emptied->documentStorage()->commits.empty());
}

} // namespace
} // namespace zdc
