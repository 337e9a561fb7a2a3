// Tests of zdc::DocumentStorage, its metadata and staging, zdc::DocumentStore and the storage
// container: the folder layout, reading and inserting commits, erasing, and crash points (a
// child process ends itself after each step of writing and staging; the parent reopens the
// document and must find the old or the new history, with every unsynced commit kept).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "collab/DocumentStorage.h"
#include "collab/DocumentStore.h"
#include "common/core/Data.h"
#include "common/system/FileUtilities.h"
#include "common/system/TemporaryFiles.h"
#include "tests/collab/CollabTestSupport.h"

namespace zdc {
namespace {

// The parent is always revision - 1 in unsigned arithmetic, so revision must be at least 1. The 9
// and 7 are the same for every commit made here, so two commits with the same revision share one
// number and one file name, whatever their text.
Commit storageFirmCommit(uint64_t revision, char const* text) {
  Commit commit = test::collabMakeCommit(0, "", text);
  commit.firmParentRevision = CommitNumber(revision - 1, 0, 7, false);
  commit.firmRevision = CommitNumber(revision, 9, 7, false);
  return commit;
}

// Only the provisional number is set, and no firm one. The final true is what later shows up as
// the "p" in the file name, as in commit-3-7-9p.json.
Commit storageLocalCommit(uint64_t revision, char const* text) {
  Commit commit = test::collabMakeCommit(0, "", text);
  commit.provisionalRevision = CommitNumber(revision, 9, 7, true);
  return commit;
}

// Sorts the texts, so comparisons ignore the order of reading and expected lists must be written
// in sorted order. A test about reading order has to walk the commits itself.
std::vector<std::string> storageTexts(std::vector<Commit> const& commits) {
  std::vector<std::string> texts;
  for (auto const& commit : commits) {
    texts.push_back(commit.replacementString.getStdString());
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

class DocumentStorageFiles : public ::testing::Test {
protected:
  void SetUp() override {
    _folder = hxc::getTemporaryFile("collab");
    ASSERT_EQ(_store.init(_folder->path(), DocumentStore::kFlat), nullptr);
  }
  // The hook is set through a static function and so outlives the test object. Clearing it here
  // keeps one test's hook from running in the next.
  void TearDown() override { DocumentStorage::setStepHookForTesting(nullptr); }

  // Each call builds a new container from what is on disk, so calling it again stands for closing
  // and reopening the document. A failure is recorded without ending the test, so callers that
  // cannot go on without a container assert on the result.
  std::shared_ptr<DocumentStorageContainer> open(int64_t id = 42) {
    auto [container, error] = _store.createDocumentStorageContainer(id, "key");
    EXPECT_EQ(error, nullptr) << (error ? error->message.getStdString() : "");
    return container;
  }
  // Takes just the path from the returned pair and drops the error, which is enough for the valid
  // ids used here.
  hxc::String documentFolder(int64_t id = 42) { return _store.pathOfLiveDocumentWithId(id).first; }

  std::shared_ptr<hxc::TemporaryFileSystemItem> _folder;
  DocumentStore _store;
};

TEST_F(DocumentStorageFiles, NewDocumentAndFileNames) {
  auto container = open();
  ASSERT_TRUE(container);
  EXPECT_TRUE(hxc::folderExistsAtPath(documentFolder()));
  EXPECT_TRUE(hxc::folderExistsAtPath(documentFolder().stringByAppendingPathComponent("unsynced")));
  EXPECT_TRUE(container->documentStorage()->commits.empty());
  EXPECT_EQ(container->metadata()->deprecatedDocumentPathId(), "zdc/v1/42");

  Commit firm = storageFirmCommit(17, "a");
  ASSERT_EQ(container->documentStorage()->insertCommit(firm), nullptr);
  // The name is built from the commit number with the last two numbers swapped against the
  // constructor: CommitNumber(17, 9, 7, false) gives commit-17-7-9.
  EXPECT_TRUE(hxc::fileExistsAtPath(documentFolder().stringByAppendingPathComponent("commit-17-7-9.json")));
  ASSERT_EQ(container->localStorage()->insertCommit(storageLocalCommit(3, "b")), nullptr);
  // Commits of the local storage go to the "unsynced" subfolder, apart from the firm ones, and a
  // provisional number ends in "p".
  EXPECT_TRUE(hxc::fileExistsAtPath(documentFolder().stringByAppendingPathComponent("unsynced/commit-3-7-9p.json")));

  // The same commit again writes nothing; a different one under the same number is refused.
  ASSERT_EQ(container->documentStorage()->insertCommit(firm), nullptr);
  // The copy keeps the firm revision and so maps to the same file. The changed text alone makes it
  // a conflict instead of a harmless repeat.
  Commit other = firm;
  other.replacementString = "z";
  auto error = container->documentStorage()->insertCommit(other);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "Commit could not be inserted in to the document.");
  error = container->documentStorage()->insertCommit(Commit());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "Cannot insert the commit: commit has no revision.");

  // Read back from disk, each storage holds just its one accepted commit, so neither the refused
  // "z" nor the commit without a revision left anything behind.
  auto reopened = open();
  EXPECT_EQ(storageTexts(reopened->documentStorage()->commits), std::vector<std::string>{"a"});
  EXPECT_EQ(storageTexts(reopened->localStorage()->commits), std::vector<std::string>{"b"});
}

TEST_F(DocumentStorageFiles, CommitSetFileAndReadingOrder) {
  hxc::String const folder = documentFolder();
  // The files are written by hand before any container exists, so the folder has to be made first.
  ASSERT_EQ(hxc::ensureFolderExists(folder), nullptr);
  CommitSet set;
  set.commits = {storageFirmCommit(2, "A"), storageFirmCommit(3, "B")};
  ASSERT_EQ(hxc::writeStringAtomicallyToPath(set.jsonString(), folder.stringByAppendingPathComponent("commits.json")),
            nullptr);
  // This file has the same number as "B" in commits.json but a different text. The expected order
  // below holds "B" and not "B-file", so the entry from the set wins and the duplicate is dropped.
  Commit b = storageFirmCommit(3, "B-file");
  ASSERT_EQ(hxc::writeStringAtomicallyToPath(b.jsonString(), folder.stringByAppendingPathComponent("commit-3-7-9.json")),
            nullptr);
  // Revisions 9 and 10 show that single files follow the order of their names as text:
  // "commit-10-7-9" sorts before "commit-9-7-9" because '1' is less than '9', so "ten" is read
  // before "nine".
  for (uint64_t revision : {9, 10}) {
    Commit c = storageFirmCommit(revision, revision == 9 ? "nine" : "ten");
    ASSERT_EQ(hxc::writeStringAtomicallyToPath(
                  c.jsonString(), folder.stringByAppendingPathComponent(
                                      hxc::String("commit-" + c.firmRevision.stringRepresentation() + ".json"))),
              nullptr);
  }
  auto container = open();
  // The order is collected unsorted, since it is the thing under test: first the contents of
  // commits.json, then the single files.
  std::vector<std::string> order;
  for (auto const& commit : container->documentStorage()->commits) {
    order.push_back(commit.replacementString.getStdString());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "ten", "nine"}));

  // A commit file holding JSON that is no commit makes the open fail.
  ASSERT_EQ(hxc::writeStringAtomicallyToPath("[1]", folder.stringByAppendingPathComponent("commit-11-0-0.json")),
            nullptr);
  auto [broken, error] = _store.createDocumentStorageContainer(42, "key");
  ASSERT_NE(error, nullptr);
  // Each layer puts its own text in front of the error from the layer below, so the prefix shows
  // that the failure came up from the commit serialiser through the storage to the container. What
  // follows the prefix is left unchecked.
  EXPECT_TRUE(error->message.hasPrefix("Failed to create the container: Failed to create document storage: "
                                       "Failed to init a commit serialiser: "));
}

TEST_F(DocumentStorageFiles, MetadataFileAndChecks) {
  auto container = open();
  hxc::String const metaPath = documentFolder().stringByAppendingPathComponent("_meta.json");
  // The id is neither whole nor the document's own 42, and "archived" is absent. The file is still
  // accepted, with archived read as 0; the access key matches the one used by open().
  ASSERT_EQ(hxc::writeStringAtomicallyToPath("{\"id\": 12.9, \"created\": 5, \"access_key\": \"key\"}", metaPath),
            nullptr);
  // This second storage is given the container's own metadata object, so the values its init reads
  // from the file can be seen through the container.
  DocumentStorage checked;
  ASSERT_EQ(checked.init(container->metadata(), true, true, false), nullptr);
  EXPECT_EQ(container->metadata()->created(), 5);
  EXPECT_EQ(container->metadata()->archived(), 0);

  ASSERT_EQ(hxc::writeStringAtomicallyToPath("{\"id\": 1, \"created\": 5, \"access_key\": \"other\"}", metaPath),
            nullptr);
  auto error = checked.init(container->metadata(), true, true, false);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "Authentication failed; storage inaccessible.");

  // A key of the wrong JSON type is reported as a parse failure, not as a failed authentication,
  // so the two cases stay distinct for callers.
  ASSERT_EQ(hxc::writeStringAtomicallyToPath("{\"id\": 1, \"created\": 5, \"access_key\": 3}", metaPath), nullptr);
  error = checked.init(container->metadata(), true, false, false);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "Could not create serialiser for the document metadata.: Failed to parse document storage (5).");

  ASSERT_TRUE(hxc::deletePath(metaPath));
  error = checked.init(container->metadata(), true, false, false);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "Document does not exist or has been deleted (meta data does not exist)");
}

TEST_F(DocumentStorageFiles, EraseAndStagingRules) {
  auto container = open();
  auto storage = container->documentStorage();
  ASSERT_EQ(storage->insertCommit(storageFirmCommit(2, "a")), nullptr);
  bool ran = false;
  // The block runs as part of a successful erase. Afterwards the commits must be gone both from
  // memory and from the folder, or a reopen would bring them back.
  ASSERT_EQ(storage->eraseWhileRunningBlockOnSuccess([&] { ran = true; }), nullptr);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(storage->commits.empty());
  EXPECT_TRUE(hxc::contentsOfDirectoryAtPathMatchingPattern(documentFolder(), "commit-*.json").first.empty());

  auto error = container->commitStagedChanges();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "Changes are not currently being staged.");
  ASSERT_EQ(container->stageChanges(), nullptr);
  // The refused second call must leave the first staging in force, because the insert below relies
  // on it.
  error = container->stageChanges();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "Changes are already being staged.");

  // While staging, writes land in the staging folder only.
  ASSERT_EQ(container->localStorage()->insertCommit(storageLocalCommit(4, "u")), nullptr);
  // The staging folder is a sibling named after the document folder plus ".staged", with the same
  // layout inside, so "unsynced" exists there as well.
  EXPECT_TRUE(hxc::fileExistsAtPath(
      documentFolder().stringByAppendingPathExtension("staged").stringByAppendingPathComponent("unsynced/commit-4-7-9p.json")));
  EXPECT_FALSE(hxc::fileExistsAtPath(documentFolder().stringByAppendingPathComponent("unsynced/commit-4-7-9p.json")));
  // Committing puts the staged files in the document's place. Neither the ".staged" nor the
  // ".staged.committed" folder may remain, since those names are also what a reopen after a crash
  // has to deal with.
  ASSERT_EQ(container->commitStagedChanges(), nullptr);
  EXPECT_TRUE(hxc::fileExistsAtPath(documentFolder().stringByAppendingPathComponent("unsynced/commit-4-7-9p.json")));
  EXPECT_FALSE(hxc::itemExistsAtPath(documentFolder().stringByAppendingPathExtension("staged")));
  EXPECT_FALSE(hxc::itemExistsAtPath(documentFolder().stringByAppendingPathExtension("staged.committed")));
}

TEST_F(DocumentStorageFiles, CommitThatCannotBeStoredIsRefused) {
  auto container = open();
  auto storage = container->documentStorage();
  // Make the folder unwritable by replacing it with a file.
  ASSERT_TRUE(hxc::deletePath(documentFolder()));
  ASSERT_EQ(hxc::writeStringAtomicallyToPath("x", documentFolder()), nullptr);
  auto error = storage->insertCommit(storageFirmCommit(2, "a"));
  EXPECT_NE(error, nullptr);
  // The list in memory must not hold a commit that the disk does not, so a failed write leaves it
  // unchanged.
  EXPECT_TRUE(storage->commits.empty());
}

TEST(DocumentStore, PathsAndRoots) {
  DocumentStore store;
  ASSERT_EQ(store.init(hxc::getTemporaryFile("root")->path(), DocumentStore::kNested), nullptr);
  // Each level is a range of ids starting at 1, ten times narrower than the one above, from a
  // million down to a hundred. For 12345 the thousand range is 12344 / 1000 = 12, giving
  // 12001-13000, and the hundred range is 12344 / 100 = 123, giving 12301-12400. Counting from 1
  // keeps 100 in 1-100 and puts 101 in 101-200.
  EXPECT_EQ(store.relativePathOfDocumentWithId(1).first, "1-1000000/1-100000/1-10000/1-1000/1-100/1");
  EXPECT_EQ(store.relativePathOfDocumentWithId(100).first, "1-1000000/1-100000/1-10000/1-1000/1-100/100");
  EXPECT_EQ(store.relativePathOfDocumentWithId(101).first, "1-1000000/1-100000/1-10000/1-1000/101-200/101");
  EXPECT_EQ(store.relativePathOfDocumentWithId(12345).first,
            "1-1000000/1-100000/10001-20000/12001-13000/12301-12400/12345");
  EXPECT_EQ(store.relativePathOfDocumentWithId(1000000000).first,
            "999000001-1000000000/999900001-1000000000/999990001-1000000000/999999001-1000000000/"
            "999999901-1000000000/1000000000");
  // A thousand million is the last id that gets range folders; the next one lies directly under
  // the root.
  EXPECT_EQ(store.relativePathOfDocumentWithId(1000000001).first, "1000000001");
  auto [none, error] = store.relativePathOfDocumentWithId(-5);
  EXPECT_EQ(none, "");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "Cannot allocate storage directory for document with id <= 0.");

  DocumentStore odd;
  // A value outside the enum passes init and is reported only when a path is asked for. The id is
  // checked before the flavour, so id 0 gives the id error even here.
  ASSERT_EQ(odd.init(hxc::getTemporaryFile("root")->path(), static_cast<DocumentStore::Flavour>(2)), nullptr);
  EXPECT_EQ(odd.relativePathOfDocumentWithId(5).second->message, "Storage flavour 2 not supported.");
  EXPECT_EQ(odd.relativePathOfDocumentWithId(0).second->message,
            "Cannot allocate storage directory for document with id <= 0.");

  // No folder can be created under /proc, so the setup fails, and the default store must then stay
  // null.
  EXPECT_NE(DocumentStore::setupDefaultStore("/proc/no/such/root", DocumentStore::kFlat), nullptr);
  EXPECT_EQ(DocumentStore::defaultStore(), nullptr);
}

// The steps after which a crash is simulated, in the order a rewrite reaches them.
struct StorageCrashPoint {
  char const* step;
  // Counted from 1. It is needed because a step such as "commit written" is reached more than once
  // in a rewrite.
  int occurrence;
};

TEST_F(DocumentStorageFiles, CrashPointsKeepOldOrNewHistory) {
  {
    auto container = open();
    for (uint64_t r = 2; r <= 4; ++r) {
      ASSERT_EQ(container->documentStorage()->insertCommit(storageFirmCommit(r, ("old" + std::to_string(r)).c_str())),
                nullptr);
    }
    ASSERT_EQ(container->localStorage()->insertCommit(storageLocalCommit(5, "mine")), nullptr);
  }
  std::vector<std::string> const oldHistory = {"old2", "old3", "old4"};
  std::vector<std::string> const newHistory = {"new2", "new3", "new4", "new5"};
  // "never" matches no step, so that child runs to the end and checks the rewrite without a crash.
  StorageCrashPoint const points[] = {{"staging copied", 1}, {"commit written", 1}, {"commit written", 3},
                                      {"staging renamed", 1}, {"main deleted", 1},  {"merged", 1},
                                      {"never", 1}};
  // The backup lies beside the temporary folder and not in it, so deleting the folder before each
  // round leaves it intact. It is removed by hand at the end.
  hxc::String const backup = _folder->path().stringByAppendingPathExtension("backup");
  ASSERT_EQ(hxc::copyPath(_folder->path(), backup), nullptr);
  for (auto const& point : points) {
    ASSERT_TRUE(hxc::deletePath(_folder->path()));
    ASSERT_EQ(hxc::copyPath(backup, _folder->path()), nullptr);
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int seen = 0;
      // The && counts only steps with the wanted name, so occurrence 3 of "commit written" ends
      // the child right after the third such step. _exit skips destructors and exit handlers, so
      // nothing gets tidied up, as in a real crash.
      DocumentStorage::setStepHookForTesting([&](char const* step) {
        if (std::string(step) == point.step && ++seen == point.occurrence) {
          _exit(0);
        }
      });
      auto [container, error] = _store.createDocumentStorageContainer(42, "key");
      // A non-null error counts as true, so the chain stops at the first failure. Exit codes 2, 3
      // and 4 tell apart a failure in preparing, inserting and committing; 0 means the simulated
      // crash or a full run.
      if (error || container->stageChanges() || container->documentStorage()->eraseWhileRunningBlockOnSuccess({})) {
        _exit(2);
      }
      for (uint64_t r = 2; r <= 5; ++r) {
        if (container->documentStorage()->insertCommit(storageFirmCommit(r, ("new" + std::to_string(r)).c_str()))) {
          _exit(3);
        }
      }
      _exit(container->commitStagedChanges() ? 4 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << point.step;
    // Opening is what recovers the document, so it must wait until the child has ended.
    auto container = open();
    ASSERT_TRUE(container) << point.step;
    auto history = storageTexts(container->documentStorage()->commits);
    bool const isOld = history == oldHistory;
    bool const isNew = history == newHistory;
    EXPECT_TRUE(isOld || isNew) << point.step << " " << point.occurrence;
    // The rename of the staging folder is the point of no return. Before it a reopen must give the
    // old history, even with three new commits already staged; from it on it must give the new
    // one, even if the main folder is already deleted.
    bool const committed = std::string(point.step) == "staging renamed" || std::string(point.step) == "main deleted" ||
                           std::string(point.step) == "merged" || std::string(point.step) == "never";
    EXPECT_EQ(isNew, committed) << point.step;
    // The unsynced commit is never written again by the child, so it survives only if staging
    // carries it along.
    EXPECT_EQ(storageTexts(container->localStorage()->commits), std::vector<std::string>{"mine"}) << point.step;
    EXPECT_FALSE(hxc::itemExistsAtPath(documentFolder().stringByAppendingPathExtension("staged")));
    EXPECT_FALSE(hxc::itemExistsAtPath(documentFolder().stringByAppendingPathExtension("staged.committed")));
  }
  EXPECT_TRUE(hxc::deletePath(backup));
}

} // namespace
} // namespace zdc
