// Making a session's history provisional on disk, killed after each step of writing and
// staging: a reopen finds the old history (firm and local) or the new one (everything local),
// never an empty one, and every unsynced commit is kept.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "collab/ClientSessionImpl.h"
#include "common/system/ConnectivityProvider.h"
#include "common/system/FileUtilities.h"
#include "common/system/QueueManager.h"
#include "common/system/TemporaryFiles.h"
#include "tests/collab/CollabTestSupport.h"

namespace zdc {
namespace {

// Sorted, so the comparison ignores the order in which the storage holds the commits, yet still
// notices a lost or doubled one.
std::vector<std::string> provisionalCrashTexts(std::vector<Commit> const& commits) {
  std::vector<std::string> texts;
  for (auto const& commit : commits) {
    texts.push_back(commit.replacementString.getStdString());
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

// For each point a forked child starts the conversion and is stopped at that step; the parent then
// reopens the folder and compares what it finds with the two allowed histories.
TEST(ClientSessionStorage, MakingTheHistoryProvisionalSurvivesACrashAtEveryStep) {
  auto folder = hxc::getTemporaryFile("provisional-crash");
  DocumentStore store;
  ASSERT_EQ(store.init(folder->path(), DocumentStore::kFlat), nullptr);
  {
    auto [container, error] = store.createDocumentStorageContainer(42, "key");
    ASSERT_TRUE(container);
    hxc::String text;
    CommitNumber parent = initialCommitNumber();
    // Builds a linked firm history: each piece goes in at the current end (0, 1, 2), names the
    // previous commit as its parent and carries the hash of the text after it.
    for (char const* piece : {"a", "b", "c"}) {
      Commit commit = test::collabMakeCommit(static_cast<int64_t>(text.length()), "", piece);
      commit.applyToString(text);
      commit.firmParentRevision = parent;
      commit.firmRevision = CommitNumber(parent.revision + 1, documentHash(text), 3, false);
      parent = commit.firmRevision;
      ASSERT_EQ(container->documentStorage()->insertCommit(commit), nullptr);
    }
    // The one unsynced commit sits on top of "abc", hence index 3 and the hash of "abcmine".
    Commit mine = test::collabMakeCommit(3, "", "mine");
    mine.provisionalParentRevision = parent;
    mine.provisionalRevision = CommitNumber(parent.revision + 1, documentHash(hxc::String("abcmine")), 5, true);
    ASSERT_EQ(container->localStorage()->insertCommit(mine), nullptr);
  }
  std::vector<std::string> const all = {"a", "b", "c", "mine"};
  // Lies beside the folder, not inside it, so it survives the deletion at the start of each round
  // and has to be deleted separately at the end.
  hxc::String const backup = folder->path().stringByAppendingPathExtension("backup");
  ASSERT_EQ(hxc::copyPath(folder->path(), backup), nullptr);
  // The occurrence counts from 1. With four commits in the history, "commit written" is tried at
  // the first and at the fourth.
  struct Point {
    char const* step;
    int occurrence;
  };
  Point const points[] = {{"staging copied", 1}, {"commit written", 1}, {"commit written", 4}, {"staging renamed", 1},
                          {"main deleted", 1},   {"merged", 1},         {"never", 1}};
  for (auto const& point : points) {
    ASSERT_TRUE(hxc::deletePath(folder->path()));
    ASSERT_EQ(hxc::copyPath(backup, folder->path()), nullptr);
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int seen = 0;
      DocumentStorage::setStepHookForTesting([&](char const* step) {
        // The counter moves only when the step name matches, so occurrence 4 means the fourth call
        // for that very step.
        if (std::string(step) == point.step && ++seen == point.occurrence) {
          // _exit runs no destructors or exit handlers, so nothing gets tidied up, as with a
          // killed process. Code 0 marks the planned stop; 2 and 3 below mark a failed setup and a
          // failed conversion.
          _exit(0);
        }
      });
      auto [container, error] = store.createDocumentStorageContainer(42, "key");
      auto connectivity = std::make_shared<hxc::ConnectivityProxy>();
      (void)connectivity->init();
      auto credentials = std::make_shared<ClientSessionCredentials>();
      credentials->safeInit(1, 5, 42, "key");
      auto session = std::make_shared<ClientSessionImpl>();
      if (error || session->init(credentials, container, nullptr, hxc::QueueManager::createQueue(), nullptr,
                                 connectivity)) {
        _exit(2);
      }
      _exit(session->makeCommitHistoryProvisional() ? 0 : 3);
    }
    int status = 0;
    // The child must be gone before the parent opens the same folder.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << point.step;
    auto [container, error] = store.createDocumentStorageContainer(42, "key");
    ASSERT_TRUE(container) << point.step;
    auto const firm = provisionalCrashTexts(container->documentStorage()->commits);
    auto const local = provisionalCrashTexts(container->localStorage()->commits);
    bool const isOld = firm == std::vector<std::string>{"a", "b", "c"} && local == std::vector<std::string>{"mine"};
    bool const isNew = firm.empty() && local == all;
    EXPECT_TRUE(isOld || isNew) << point.step << " " << point.occurrence;
    // The rename of the staging is the turning point. A stop at the fourth "commit written" must
    // still show the old history although four commits were written; from "staging renamed" on,
    // the new one is required.
    bool const committed = std::string(point.step) == "staging renamed" || std::string(point.step) == "main deleted" ||
                           std::string(point.step) == "merged" || std::string(point.step) == "never";
    EXPECT_EQ(isNew, committed) << point.step;
  }
  EXPECT_TRUE(hxc::deletePath(backup));
}

} // namespace
} // namespace zdc
