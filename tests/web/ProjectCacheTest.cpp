// The project cache (ProjectCache.h) against the loopback web service: offline changes shown at
// once and drained one request at a time when the service is reachable again, reconciliation after
// a notification, lost answers and repeated requests without duplicates, back-off and parking,
// refused creations failing their dependants, failed index writes, restarts, and the project
// manager's refusal to drop unsynced work at sign-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/system/FileUtilities.h"
#include "tests/common/TestSupport.h"
#include "tests/web/LoopbackNotificationServer.h"
#include "tests/web/ProjectCacheTestSupport.h"
#include "web/AssetManager.h"
#include "web/Mutation.h"
#include "web/NotificationClient.h"
#include "web/ProjectManager.h"
#include "web/SyncContentHandler.h"

namespace zdw {
namespace {

using test::LoopbackWebService;

// One seeded change to a project (a file made, moved or deleted, now and then a folder made),
// among few names so that names are left and taken again often; false when none was accepted.
bool projectCacheSeededChange(ProjectCache& cache, hxc::String const& project, std::mt19937& random) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    auto const shown = cache.projectByPubId(project);
    std::vector<hxc::String> folders{hxc::String()};
    for (auto const& folder : shown->allFolders()) {
      folders.push_back(shown->folderPath(folder->pub_id).first);
    }
    std::vector<hxc::String> files;
    for (auto const& file : shown->allFiles()) {
      if (!file->root) {
        files.push_back(shown->filePath(file->pub_id).first);
      }
    }
    hxc::String const folder = folders[random() % folders.size()];
    hxc::String const name = hxc::String("n") + hxc::String(static_cast<int64_t>(random() % 3));
    unsigned const kind = random() % 8;
    bool accepted = false;
    if (kind == 0 && folders.size() < 4) {
      accepted =
          cache.createFolderAtPath(project, folder.stringByAppendingPathComponent(name)) == nullptr;
    } else if (kind <= 2) {
      accepted = cache.createSyncFileAtPath(
                     project, folder.stringByAppendingPathComponent(name + ".tex")) == nullptr;
    } else if (kind <= 6) {
      accepted = !files.empty() &&
                 cache.moveFile(project, files[random() % files.size()],
                                folder.stringByAppendingPathComponent(name + ".tex")) == nullptr;
    } else {
      accepted = !files.empty() &&
                 cache.deleteFileAtPath(project, files[random() % files.size()]) == nullptr;
    }
    if (accepted) {
      return true;
    }
  }
  return false;
}

// Fetches the project list until it shows the project: an answer handled just after a drain (the
// list fetched when the queue emptied, say) can end a fetch's wait before the list that holds a
// project the service added since has arrived.
bool projectCacheFetchUntilShown(ProjectCache& cache, hxc::String const& project) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (!test::fetchProjectList(cache)) {
      return false;
    }
    if (cache.projectByPubId(project)) {
      return true;
    }
  }
  return false;
}

class ProjectCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    static std::atomic<int> made{0};
    root = test::WebTestEnvironment::home() + "/project-cache-" + std::to_string(getpid()) + "-" +
           std::to_string(made++);
    projectPubId = service.projectStore().addProject("Thesis");
    connectivity = test::onlineConnectivity();
    client = test::makeAPIClient(service.baseURL(), connectivity);
    ASSERT_EQ(client->updateCredentials(test::serviceCredentials(service.account())), nullptr);
    cache = test::makeProjectCache(root, client, service.account());
    ASSERT_TRUE(test::fetchProjectList(*cache));
    ASSERT_EQ(cache->allProjects().size(), 1u);
  }

  void setOnline(bool online) {
    service.setOffline(!online);
    connectivity->setConnectionStatus(online ? hxc::ConnectivityProvider::kOnline
                                             : hxc::ConnectivityProvider::kOffline);
  }

  hxc::String pid() const { return hxc::String(projectPubId); }

  LoopbackWebService service{test::WebTestEnvironment::identity()};
  std::string root;
  std::string projectPubId;
  std::shared_ptr<hxc::ConnectivityProxy> connectivity;
  std::shared_ptr<APIClient> client;
  std::shared_ptr<ProjectCache> cache;
};

TEST_F(ProjectCacheTest, OfflineChangesShowAtOnceAndDrainInOrderWhenOnline) {
  setOnline(false);
  ASSERT_EQ(cache->createFolderAtPath(pid(), hxc::String("chapters/")), nullptr);
  ASSERT_EQ(cache->createSyncFileAtPath(pid(), hxc::String("chapters/intro.tex")), nullptr);
  ASSERT_EQ(cache->createFolderAtPath(pid(), hxc::String("chapters/old")), nullptr);
  ASSERT_EQ(cache->createSyncFileAtPath(pid(), hxc::String("chapters/old/draft.tex")), nullptr);
  ASSERT_EQ(cache->moveFile(pid(), hxc::String("chapters/intro.tex"),
                            hxc::String("chapters/old/intro.tex")),
            nullptr);
  ASSERT_EQ(cache->moveFolder(pid(), hxc::String("chapters"), hxc::String("parts")), nullptr);
  ASSERT_EQ(cache->createAssetFileAtPath(pid(), hxc::String("parts/plot.pdf"), hxc::String("ab12")),
            nullptr);
  ASSERT_EQ(cache->updateProject(pid(), hxc::String("Renamed"), hxc::String("Offline")), nullptr);
  ASSERT_EQ(cache->deleteFileAtPath(pid(), hxc::String("parts/old/draft.tex")), nullptr);
  EXPECT_EQ(cache->unsyncedMutations(), 9u);

  // The view shows every change; the service has seen nothing.
  auto [project, folder, file, error] =
      cache->search(hxc::String(projectPubId + "/parts/old/intro.tex"));
  ASSERT_EQ(error, nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(Mutation::isStringOfflineId(file->pub_id));
  EXPECT_EQ(cache->projectByPubId(pid())->title.getStdString(), "Renamed");
  EXPECT_EQ(service.mutationRequestCount(), 0);
  // A check against the view refuses what the queued changes made impossible.
  EXPECT_EQ(cache->createFolderAtPath(pid(), hxc::String("parts"))->code,
            kFolderCreateNameTakenOrInvalid);
  EXPECT_EQ(cache->deleteFileAtPath(pid(), hxc::String("parts/old/draft.tex"))->code,
            kFileDeleteNothingAtPath);

  // Each answer is held back a little, so that requests sent side by side would meet.
  test::ServiceKnobs slow;
  slow.delay = std::chrono::milliseconds(20);
  service.setKnobs(slow);
  setOnline(true);
  ASSERT_TRUE(test::waitUntilDrained(*cache));
  service.setKnobs(test::ServiceKnobs{});
  EXPECT_EQ(service.mutationRequestCount(), 9);
  EXPECT_EQ(service.mostMutationRequestsAtOnce(), 1); // one request at a time
  EXPECT_EQ(service.projectStore().repeatedCount(), 0);
  // Offline ids were rewritten on the way: every object exists once, and the server's tree is the
  // view.
  EXPECT_EQ(test::projectsText(service.projectStore().projects()),
            test::projectsText(cache->allProjects()));
  auto const shown = cache->projectByPubId(pid());
  EXPECT_EQ(shown->title.getStdString(), "Renamed");
  for (auto const& each : shown->allFiles()) {
    EXPECT_FALSE(Mutation::isStringOfflineId(each->pub_id)) << each->pub_id.getStdString();
  }
  EXPECT_NE(shown->fileAtPath(hxc::String("parts/old/intro.tex")).first, nullptr);
  EXPECT_EQ(shown->fileAtPath(hxc::String("parts/old/draft.tex")).first, nullptr);
  EXPECT_TRUE(cache->deadLetters().empty());
}

// A file moved away and back leaves the name it moved through to another file: the delete of that
// name is the other file's, the later delete of the first file's name its own, so the new file
// made where the other one was is not refused as taken and every change reaches the service.
// Fault guarded: a folder moved into itself or a folder below it was queued; the view lost the
// folder with everything in it, and a service that took the move lost it too.
TEST_F(ProjectCacheTest, AFolderCannotBeMovedIntoItselfOrBelowIt) {
  ASSERT_EQ(cache->createFolderAtPath(pid(), hxc::String("a")), nullptr);
  ASSERT_EQ(cache->createFolderAtPath(pid(), hxc::String("a/b")), nullptr);
  ASSERT_TRUE(test::waitUntilDrained(*cache));
  setOnline(false);
  ASSERT_EQ(cache->createFolderAtPath(pid(), hxc::String("a/b/c")), nullptr); // offline id only
  ASSERT_EQ(cache->createSyncFileAtPath(pid(), hxc::String("a/b/c/kept.tex")), nullptr);
  size_t const queued = cache->unsyncedMutations();
  struct Case {
    char const* from;
    char const* to;
  };
  for (Case const c : {Case{"a", "a/a"}, Case{"a", "a/b/a"}, Case{"a", "a/b/c/"}, Case{"a/b", "a/b/c/b"}}) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    auto const refused = cache->moveFolder(pid(), hxc::String(c.from), hxc::String(c.to));
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->code, kFolderMoveNothingAtPath);
    EXPECT_EQ(refused->message.getStdString(), "Cannot move a folder into itself or a folder below it.");
  }
  EXPECT_EQ(cache->unsyncedMutations(), queued);
  EXPECT_NE(std::get<2>(cache->search(hxc::String(projectPubId + "/a/b/c/kept.tex"))), nullptr);
  // Beside itself and up the tree it still moves.
  EXPECT_EQ(cache->moveFolder(pid(), hxc::String("a/b/c"), hxc::String("c")), nullptr);
  EXPECT_NE(std::get<2>(cache->search(hxc::String(projectPubId + "/c/kept.tex"))), nullptr);
}

TEST_F(ProjectCacheTest, ANameAFileMovedThroughBelongsToTheFileThatTakesItNext) {
  setOnline(false);
  ASSERT_EQ(cache->createFolderAtPath(pid(), hxc::String("d")), nullptr);
  ASSERT_EQ(cache->createSyncFileAtPath(pid(), hxc::String("x.tex")), nullptr);
  ASSERT_EQ(cache->moveFile(pid(), hxc::String("x.tex"), hxc::String("d/y.tex")), nullptr);
  ASSERT_EQ(cache->moveFile(pid(), hxc::String("d/y.tex"), hxc::String("x.tex")), nullptr);
  ASSERT_EQ(cache->createSyncFileAtPath(pid(), hxc::String("d/z.tex")), nullptr);
  ASSERT_EQ(cache->moveFile(pid(), hxc::String("d/z.tex"), hxc::String("d/y.tex")), nullptr);
  ASSERT_EQ(cache->deleteFileAtPath(pid(), hxc::String("d/y.tex")), nullptr);
  ASSERT_EQ(cache->deleteFileAtPath(pid(), hxc::String("x.tex")), nullptr);
  ASSERT_EQ(cache->createSyncFileAtPath(pid(), hxc::String("d/y.tex")), nullptr);
  ASSERT_EQ(cache->unsyncedMutations(), 9u);
  int64_t const made = cache->projectByPubId(pid())->fileAtPath(hxc::String("d/y.tex")).first->id;

  setOnline(true);
  ASSERT_TRUE(test::waitUntilDrained(*cache));
  for (auto const& letter : cache->deadLetters()) {
    ADD_FAILURE() << letter.mutation->identifier().getStdString() << ": "
                  << letter.reason.getStdString();
  }
  EXPECT_EQ(service.projectStore().appliedCount(), 9);
  std::shared_ptr<Project> served;
  for (auto const& project : service.projectStore().projects()) {
    served = project->pub_id == pid() ? project : served;
  }
  ASSERT_NE(served, nullptr);
  EXPECT_EQ(served->fileAtPath(hxc::String("x.tex")).first, nullptr);
  auto const kept = served->fileAtPath(hxc::String("d/y.tex")).first;
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->original_id, made); // the file made last, not one of the deleted ones
  EXPECT_EQ(test::projectsText(service.projectStore().projects()),
            test::projectsText(cache->allProjects()));
}

// Seeded offline sessions of 30 changes each, in a project of their own: once drained, the
// service holds the very files the view showed, at the same places, and nothing was set aside.
// In each of these sessions a file moves back to a name it had left, which another file then
// takes.
// Offline folders moved or renamed away leave their names to folders made after them, whose
// children may take the very names the moved folders' children have: every object keeps an id of
// its own, so the view follows each change, a name still taken is refused, and every change
// reaches the service, later changes to the moved folders' children included.
TEST_F(ProjectCacheTest, ObjectsMadeOfflineKeepIdsOfTheirOwnThroughFolderMoves) {
  struct Step {
    char const* op; // "mkdir", "touch", "mv" (folder), "mvf" (file), "rm" (file), "rmdir"
    char const* path;
    char const* to;
    bool accepted;
  };
  struct Case {
    char const* name;
    std::vector<Step> steps;
  };
  std::vector<Case> const cases{
      {"a folder moved away, then one made under its name with a child of the same name",
       {{"mkdir", "f", "", true},
        {"mkdir", "f/s", "", true},
        {"mv", "f", "g", true},
        {"mkdir", "f", "", true},
        {"mkdir", "f/s", "", true},
        {"mkdir", "f/s", "", false},
        {"mkdir", "g/s/t", "", true},
        {"mv", "g/s", "g/u", true},
        {"mkdir", "f/s/t", "", true}}},
      {"files inside moved folders",
       {{"mkdir", "f", "", true},
        {"touch", "f/a.tex", "", true},
        {"mv", "f", "g", true},
        {"mkdir", "f", "", true},
        {"touch", "f/a.tex", "", true},
        {"touch", "f/a.tex", "", false},
        {"mvf", "g/a.tex", "g/b.tex", true},
        {"rm", "f/a.tex", "", true},
        {"touch", "f/a.tex", "", true},
        {"mv", "g", "f/g", true},
        {"mvf", "f/g/b.tex", "f/b.tex", true}}},
      {"a folder moved twice, another moved into its first name",
       {{"mkdir", "a", "", true},
        {"mkdir", "b", "", true},
        {"mv", "a", "g", true},
        {"mkdir", "g/s", "", true},
        {"touch", "g/s/x.tex", "", true},
        {"mv", "g", "h", true},
        {"mv", "b", "g", true},
        {"mkdir", "g/s", "", true},
        {"touch", "g/s/x.tex", "", true},
        {"mvf", "h/s/x.tex", "h/s/y.tex", true},
        {"rm", "g/s/x.tex", "", true},
        {"rmdir", "g/s", "", true},
        {"mv", "h/s", "g/s", true}}},
  };
  for (auto const& one : cases) {
    SCOPED_TRACE(one.name);
    std::string const session = service.projectStore().addProject("Session");
    hxc::String const project(session);
    ASSERT_TRUE(projectCacheFetchUntilShown(*cache, project));
    setOnline(false);
    int accepted = 0;
    for (auto const& step : one.steps) {
      std::string const op(step.op);
      hxc::String const path(step.path);
      hxc::String const to(step.to);
      bool ok = false;
      if (op == "mkdir") {
        ok = cache->createFolderAtPath(project, path) == nullptr;
      } else if (op == "touch") {
        ok = cache->createSyncFileAtPath(project, path) == nullptr;
      } else if (op == "mv") {
        ok = cache->moveFolder(project, path, to) == nullptr;
      } else if (op == "mvf") {
        ok = cache->moveFile(project, path, to) == nullptr;
      } else if (op == "rm") {
        ok = cache->deleteFileAtPath(project, path) == nullptr;
      } else {
        ok = cache->deleteFolderAtPath(project, path) == nullptr;
      }
      EXPECT_EQ(ok, step.accepted) << op << " " << step.path << " " << step.to;
      accepted += ok ? 1 : 0;
    }
    ASSERT_EQ(cache->unsyncedMutations(), static_cast<size_t>(accepted));
    std::string const shown = test::projectTreeText(cache->projectByPubId(project));
    int64_t const appliedBefore = service.projectStore().appliedCount();
    size_t const lettersBefore = cache->deadLetters().size();

    setOnline(true);
    ASSERT_TRUE(test::waitUntilDrained(*cache));
    auto const letters = cache->deadLetters();
    for (size_t index = lettersBefore; index < letters.size(); ++index) {
      ADD_FAILURE() << letters[index].mutation->identifier().getStdString() << ": "
                    << letters[index].reason.getStdString();
    }
    EXPECT_EQ(service.projectStore().appliedCount() - appliedBefore, accepted);
    bool found = false;
    for (auto const& served : service.projectStore().projects()) {
      if (served->pub_id.getStdString() == session) {
        found = true;
        EXPECT_EQ(test::projectTreeText(served), shown);
      }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(test::projectTreeText(cache->projectByPubId(project)), shown);
  }
}

TEST_F(ProjectCacheTest, SeededOfflineSessionsReachTheServiceAsShown) {
  for (unsigned const seed : {17u, 34u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::string const session = service.projectStore().addProject("Session");
    ASSERT_TRUE(projectCacheFetchUntilShown(*cache, hxc::String(session)));
    setOnline(false);
    std::mt19937 random(seed);
    int accepted = 0;
    for (int change = 0; change < 30; ++change) {
      accepted += projectCacheSeededChange(*cache, hxc::String(session), random) ? 1 : 0;
    }
    ASSERT_EQ(cache->unsyncedMutations(), static_cast<size_t>(accepted));
    std::string const shown = test::projectTreeText(cache->projectByPubId(hxc::String(session)));
    int64_t const appliedBefore = service.projectStore().appliedCount();
    size_t const lettersBefore = cache->deadLetters().size();

    setOnline(true);
    ASSERT_TRUE(test::waitUntilDrained(*cache));
    auto const letters = cache->deadLetters();
    for (size_t index = lettersBefore; index < letters.size(); ++index) {
      ADD_FAILURE() << letters[index].mutation->identifier().getStdString() << ": "
                    << letters[index].reason.getStdString();
    }
    EXPECT_EQ(service.projectStore().appliedCount() - appliedBefore, accepted);
    for (auto const& project : service.projectStore().projects()) {
      if (project->pub_id.getStdString() == session) {
        EXPECT_EQ(test::projectTreeText(project), shown);
      }
    }
  }
}

TEST_F(ProjectCacheTest, LostAnswersAndRepeatedRequestsNeverDuplicateAChange) {
  Cache::RetryPolicy policy;
  policy.initialDelay = 0.02;
  policy.maximumDelay = 0.05;
  policy.failuresBeforeParking = 10;
  cache->setRetryPolicy(policy);
  service.injectFault(LoopbackWebService::Fault::DropAnswer);
  service.injectFault(LoopbackWebService::Fault::ApplyThenDrop);
  service.injectFault(LoopbackWebService::Fault::OkWithoutEcho);
  service.injectFault(LoopbackWebService::Fault::ServerError);
  ASSERT_EQ(cache->createFolderAtPath(pid(), hxc::String("a")), nullptr);
  ASSERT_EQ(cache->createSyncFileAtPath(pid(), hxc::String("a/b.tex")), nullptr);
  ASSERT_TRUE(test::waitUntilDrained(*cache));
  // drop (nothing applied), apply-then-drop (applied), repeat (known id), ok-without-echo
  // (applied), repeat, 500, then the file create once more.
  EXPECT_EQ(service.projectStore().appliedCount(), 2);
  EXPECT_EQ(service.projectStore().repeatedCount(), 2);
  auto const project = service.projectStore().projects()[0];
  EXPECT_EQ(project->contents->folders.size(), 1u);
  EXPECT_EQ(project->allFiles().size(), 2u);
  EXPECT_EQ(test::projectsText(service.projectStore().projects()),
            test::projectsText(cache->allProjects()));
  EXPECT_TRUE(cache->deadLetters().empty());
}

TEST_F(ProjectCacheTest, FailuresBackOffThenParkTheHeadWithItsDependants) {
  Cache::RetryPolicy policy;
  policy.initialDelay = 0.15;
  policy.maximumDelay = 0.3;
  policy.failuresBeforeParking = 3;
  cache->setRetryPolicy(policy);
  service.injectFault(LoopbackWebService::Fault::ServerError, 3);
  std::atomic<int> told{0};
  auto token = cache->observable->addObserverBlock(
      [&](std::shared_ptr<hxc::BaseError<>> error, std::shared_ptr<Mutation>) {
        if (error) {
          ++told;
        }
      });
  hxc::test::CerrCapture cerr;
  ASSERT_EQ(cache->createFolderAtPath(pid(), hxc::String("a")), nullptr);
  ASSERT_EQ(cache->createSyncFileAtPath(pid(), hxc::String("a/b.tex")), nullptr);
  ASSERT_EQ(cache->createFolderAtPath(pid(), hxc::String("c")), nullptr);
  ASSERT_TRUE(test::waitUntilDrained(*cache));
  // Three attempts of the head, then the independent folder c; a and its file are set aside.
  EXPECT_EQ(service.mutationRequestCount(), 4);
  auto const letters = cache->deadLetters();
  ASSERT_EQ(letters.size(), 2u);
  EXPECT_EQ(letters[0].mutation->objectType.getStdString(), "folder");
  EXPECT_NE(letters[0].reason.findSubstring(hxc::String("Set aside after 3 failed attempts")), -1);
  EXPECT_NE(letters[1].reason.findSubstring(hxc::String("Depends on [folders|create]")), -1);
  EXPECT_EQ(told.load(), 1);
  auto const shown = cache->projectByPubId(pid());
  EXPECT_EQ(shown->folderAtPath(hxc::String("a")).first, nullptr);
  EXPECT_NE(shown->folderAtPath(hxc::String("c")).first, nullptr);
  // The parked changes survive a restart, and requeued they go through.
  auto restarted = test::makeProjectCache(root, client, service.account());
  EXPECT_EQ(restarted->deadLetters().size(), 2u);
  cache = nullptr;
  ASSERT_EQ(restarted->requeueDeadLetters(), nullptr);
  ASSERT_TRUE(test::waitUntilDrained(*restarted));
  EXPECT_TRUE(restarted->deadLetters().empty());
  EXPECT_EQ(test::projectsText(service.projectStore().projects()),
            test::projectsText(restarted->allProjects()));
}

TEST_F(ProjectCacheTest, BackOffWaitsBeforeResending) {
  Cache::RetryPolicy policy;
  policy.initialDelay = 0.3;
  policy.maximumDelay = 1;
  cache->setRetryPolicy(policy);
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> arrivals;
  service.setAfterApply([&](std::string const&) {
    std::lock_guard<std::mutex> lock(mutex);
    arrivals.push_back(std::chrono::steady_clock::now());
  });
  auto const start = std::chrono::steady_clock::now();
  service.injectFault(LoopbackWebService::Fault::ServerError);
  ASSERT_EQ(cache->createFolderAtPath(pid(), hxc::String("a")), nullptr);
  ASSERT_TRUE(test::waitUntilDrained(*cache));
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(arrivals.size(), 1u);
  EXPECT_GE(arrivals[0] - start, std::chrono::milliseconds(300)); // not resent at once
  EXPECT_EQ(service.mutationRequestCount(), 2);
}

TEST_F(ProjectCacheTest, ARefusedCreationFailsItsDependantsAndKeepsThem) {
  std::atomic<int> completions{0};
  std::string answeredError;
  service.injectFault(LoopbackWebService::Fault::Refuse);
  setOnline(false);
  ASSERT_EQ(cache->createFolderAtPath(pid(), hxc::String("a")), nullptr);
  ASSERT_EQ(cache->createSyncFileAtPath(pid(), hxc::String("a/b.tex")), nullptr);
  ASSERT_EQ(cache->createFolderAtPath(pid(), hxc::String("a/c")), nullptr);
  ASSERT_EQ(cache->createSyncFileAtPath(pid(), hxc::String("d.tex")), nullptr);
  hxc::test::CerrCapture cerr;
  setOnline(true);
  ASSERT_TRUE(test::waitUntilDrained(*cache));
  auto const letters = cache->deadLetters();
  ASSERT_EQ(letters.size(), 3u);
  EXPECT_NE(letters[0].reason.findSubstring(hxc::String("Refused by the service")), -1);
  hxc::String path;
  ASSERT_TRUE(letters[1].mutation->stringParameter(Mutation::kParameterNameAbsolutePath, path));
  EXPECT_EQ(path.getStdString(), "a/b.tex");
  EXPECT_EQ(service.mutationRequestCount(), 2); // the refused create and the independent d.tex
  EXPECT_EQ(test::projectsText(service.projectStore().projects()),
            test::projectsText(cache->allProjects()));

  // A project creation that is refused answers its caller once, with the error.
  service.injectFault(LoopbackWebService::Fault::Refuse);
  cache->createProject(hxc::String("New"), hxc::String(), false, hxc::String("main.tex"),
                       [&](hxc::String pubId, std::shared_ptr<hxc::BaseError<>> error) {
                         // Stored before the count the test waits on is raised.
                         answeredError = error ? error->message.getStdString() : "";
                         EXPECT_EQ(pubId.length(), 0u);
                         ++completions;
                       });
  ASSERT_TRUE(test::waitUntil([&] { return completions.load() > 0; }));
  ASSERT_TRUE(test::waitUntilDrained(*cache));
  EXPECT_EQ(completions.load(), 1);
  EXPECT_NE(answeredError.find("Response failed"), std::string::npos);
  EXPECT_EQ(cache->outstandingProjectCreations(), 0u);
}

TEST_F(ProjectCacheTest, ACreatedProjectAnswersWithItsFirmIdOnce) {
  std::atomic<int> completions{0};
  std::mutex mutex;
  std::string firm;
  cache->createProject(hxc::String("Paper"), hxc::String("d"), false, hxc::String("paper.tex"),
                       [&](hxc::String pubId, std::shared_ptr<hxc::BaseError<>> error) {
                         EXPECT_EQ(error, nullptr);
                         // Called with the cache unlocked: asking it again must not block, and
                         // the creation is no longer outstanding.
                         EXPECT_EQ(cache->outstandingProjectCreations(), 0u);
                         std::lock_guard<std::mutex> lock(mutex);
                         firm = pubId.getStdString();
                         ++completions;
                       });
  ASSERT_TRUE(test::waitUntilDrained(*cache));
  ASSERT_TRUE(test::waitUntil([&] { return completions.load() == 1; }));
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_NE(cache->projectByPubId(hxc::String(firm)), nullptr);
  EXPECT_EQ(cache->projectByPubId(hxc::String(firm))->rootFile()->name.getStdString(), "paper.tex");
  // Offline, creating a project is refused at once.
  setOnline(false);
  std::string offlineError;
  cache->createProject(hxc::String("P"), hxc::String(), false, hxc::String("main.tex"),
                       [&](hxc::String, std::shared_ptr<hxc::BaseError<>> error) {
                         EXPECT_EQ(cache->outstandingProjectCreations(), 0u);
                         offlineError = error->message.getStdString();
                       });
  EXPECT_EQ(offlineError, "You must be online to create new projects.");
}

// A project list the service read before a change was made, and which comes back after that
// change's answer, must not take the change out of the view again (a project just created would
// fail to open): it is dropped and the list fetched anew.
TEST_F(ProjectCacheTest, AListReadBeforeAChangeDoesNotHideTheChangeOnceAnswered) {
  std::mutex gate;
  std::condition_variable opened;
  bool release = false;
  std::atomic<bool> held{false};
  service.setBeforeIndexAnswer([&] {
    if (held.exchange(true)) {
      return; // only the first list is held back
    }
    std::unique_lock<std::mutex> lock(gate);
    opened.wait(lock, [&] { return release; });
  });
  cache->syncProjectList();
  ASSERT_TRUE(test::waitUntil([&] { return held.load(); }));
  std::atomic<int> completions{0};
  std::mutex mutex;
  std::string firm;
  cache->createProject(hxc::String("Paper"), hxc::String("d"), false, hxc::String("paper.tex"),
                       [&](hxc::String pubId, std::shared_ptr<hxc::BaseError<>> error) {
                         EXPECT_EQ(error, nullptr);
                         std::lock_guard<std::mutex> lock(mutex);
                         firm = pubId.getStdString();
                         ++completions;
                       });
  ASSERT_TRUE(test::waitUntil([&] { return completions.load() == 1; }));
  uint64_t const before = cache->handledAnswerCount();
  {
    std::lock_guard<std::mutex> lock(gate);
    release = true;
  }
  opened.notify_all();
  ASSERT_TRUE(test::waitUntil([&] { return cache->handledAnswerCount() > before; }));
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_NE(cache->projectByPubId(hxc::String(firm)), nullptr);
  EXPECT_EQ(test::projectsText(service.projectStore().projects()), test::projectsText(cache->allProjects()));
  service.setBeforeIndexAnswer(nullptr);
}

// A failed write of the index means nothing happened: the change is not queued, not shown, and
// a project creation's caller hears of it once.
TEST_F(ProjectCacheTest, AFailedIndexWriteUndoesTheChange) {
  setOnline(false);
  std::string const index = cache->cachePath().getStdString();
  std::string const journal = cache->journalPath().getStdString();
  ASSERT_EQ(journal, index + ".journal");
  std::filesystem::remove(index);
  std::filesystem::create_directory(index); // the atomic replacement of the file now fails
  std::filesystem::remove(journal);
  std::filesystem::create_directory(journal); // and so does appending to the journal
  // The first addition goes to the journal, the next ones (after it failed) to the index, which
  // they must write whole before the journal is used again.
  struct Step {
    char const* folder;
    bool journalBlocked;
    char const* failure;
  };
  Step const steps[] = {
      {"a", true,
       "Failed to serialise index after adding mutation: Failed to append to the cache's journal"},
      {"b", true, "Failed to serialise index after adding mutation: "},
      {"c", false, "Failed to serialise index after adding mutation: "},
  };
  for (Step const& step : steps) {
    SCOPED_TRACE(step.folder);
    if (!step.journalBlocked) {
      std::filesystem::remove(journal);
    }
    auto const error = cache->createFolderAtPath(pid(), hxc::String(step.folder));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, kFolderCreateMutationFailed);
    EXPECT_NE(error->message.findSubstring(
                  hxc::String("Failed to add the folder create mutation: ") + step.failure),
              -1)
        << error->message.getStdString();
    EXPECT_EQ(cache->unsyncedMutations(), 0u);
    EXPECT_EQ(cache->projectByPubId(pid())->folderAtPath(hxc::String(step.folder)).first, nullptr);
    EXPECT_FALSE(std::filesystem::is_regular_file(journal));
  }
  setOnline(true);
  int completions = 0;
  cache->createProject(hxc::String("P"), hxc::String(), false, hxc::String("main.tex"),
                       [&](hxc::String, std::shared_ptr<hxc::BaseError<>> failure) {
                         ++completions;
                         EXPECT_NE(failure, nullptr);
                       });
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(cache->outstandingProjectCreations(), 0u);
  EXPECT_EQ(cache->unsyncedMutations(), 0u);
  std::filesystem::remove(index);
}

TEST_F(ProjectCacheTest, QueuedChangesAndTheIdHighWaterMarkSurviveARestart) {
  setOnline(false);
  ASSERT_EQ(cache->createSyncFileAtPath(pid(), hxc::String("a.tex")), nullptr);
  int64_t const handedOut = File::unsyncedIdHighWater();
  cache = nullptr;
  File::raiseUnsyncedIdHighWater(0);
  auto restarted = test::makeProjectCache(root, client, service.account());
  ASSERT_EQ(restarted->unsyncedMutations(), 1u);
  EXPECT_GE(File::unsyncedIdHighWater(), handedOut);
  EXPECT_NE(restarted->projectByPubId(pid())->fileAtPath(hxc::String("a.tex")).first, nullptr);
  setOnline(true);
  ASSERT_TRUE(test::waitUntilDrained(*restarted));
  EXPECT_EQ(test::projectsText(service.projectStore().projects()),
            test::projectsText(restarted->allProjects()));
}

// Each project's count of unsent changes, whether a change names its project, an offline
// identifier, or a folder or file that exists on the service (even one the queue deletes); the
// counts add up to the account's and are read back from the queue after a restart.
TEST_F(ProjectCacheTest, UnsentChangesAreCountedPerProject) {
  std::string const notes = service.projectStore().addProject("Notes");
  hxc::String const other(notes);
  ASSERT_TRUE(test::fetchProjectList(*cache));
  ASSERT_EQ(cache->createSyncFileAtPath(other, hxc::String("draft.tex")), nullptr);
  ASSERT_TRUE(test::waitUntilDrained(*cache));
  ASSERT_TRUE(test::fetchProjectList(*cache));
  setOnline(false);
  ASSERT_EQ(cache->createFolderAtPath(pid(), hxc::String("figures")), nullptr);
  ASSERT_EQ(cache->createSyncFileAtPath(pid(), hxc::String("figures/a.tex")), nullptr);
  ASSERT_EQ(cache->moveFile(pid(), hxc::String("figures/a.tex"), hxc::String("figures/b.tex")),
            nullptr);
  ASSERT_EQ(cache->moveFile(pid(), hxc::String("main.tex"), hxc::String("body.tex")), nullptr);
  ASSERT_EQ(cache->deleteFileAtPath(other, hxc::String("draft.tex")), nullptr);
  ASSERT_EQ(cache->updateProject(other, hxc::String("Notebook"), hxc::String()), nullptr);
  ASSERT_EQ(cache->unsyncedMutations(), 6u);

  auto const expectCounts = [&](ProjectCache& counted, size_t thesis, size_t notebook) {
    EXPECT_EQ(counted.unsyncedMutationsForProject(pid()), thesis);
    EXPECT_EQ(counted.unsyncedMutationsForProject(other), notebook);
    EXPECT_EQ(counted.unsyncedMutationsForProject(hxc::String("p-none")), 0u);
    EXPECT_EQ(counted.unsyncedMutationsForProject(hxc::String()), 0u);
  };
  expectCounts(*cache, 4, 2);
  cache = nullptr;
  auto restarted = test::makeProjectCache(root, client, service.account());
  expectCounts(*restarted, 4, 2);
  setOnline(true);
  ASSERT_TRUE(test::waitUntilDrained(*restarted));
  expectCounts(*restarted, 0, 0);
}

std::string projectCacheFileText(std::string const& path) {
  std::ifstream stream(path, std::ios::binary);
  std::stringstream text;
  text << stream.rdbuf();
  return text.str();
}

void projectCacheWriteFile(std::string const& path, std::string const& text) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream << text;
}

// An index and journal written before offline ids carried their tag still load, show and drain:
// the same offline changes with the tags taken out of every id, as an earlier version queued them.
TEST_F(ProjectCacheTest, UntaggedOfflineIdsQueuedByEarlierVersionsStillReplayAndDrain) {
  setOnline(false);
  ASSERT_EQ(cache->createFolderAtPath(pid(), hxc::String("f")), nullptr);
  ASSERT_EQ(cache->createFolderAtPath(pid(), hxc::String("f/s")), nullptr);
  ASSERT_EQ(cache->createSyncFileAtPath(pid(), hxc::String("f/s/a.tex")), nullptr);
  ASSERT_EQ(cache->moveFile(pid(), hxc::String("f/s/a.tex"), hxc::String("f/b.tex")), nullptr);
  ASSERT_EQ(cache->moveFolder(pid(), hxc::String("f"), hxc::String("g")), nullptr);
  std::string const shown = test::projectTreeText(cache->projectByPubId(pid()));
  std::string const index = cache->cachePath().getStdString();
  std::string const journal = cache->journalPath().getStdString();
  cache = nullptr;
  std::regex const tag("/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}(?=\"|::)");
  size_t removed = 0;
  for (auto const& path : {index, journal}) {
    if (std::filesystem::exists(path)) {
      std::string const text = projectCacheFileText(path);
      std::string const untagged = std::regex_replace(text, tag, "");
      removed += text.size() - untagged.size();
      projectCacheWriteFile(path, untagged);
    }
  }
  ASSERT_GT(removed, 0u);

  auto restarted = test::makeProjectCache(root, client, service.account());
  ASSERT_EQ(restarted->unsyncedMutations(), 5u);
  EXPECT_EQ(test::projectTreeText(restarted->projectByPubId(pid())), shown);
  setOnline(true);
  ASSERT_TRUE(test::waitUntilDrained(*restarted));
  for (auto const& letter : restarted->deadLetters()) {
    ADD_FAILURE() << letter.mutation->identifier().getStdString() << ": "
                  << letter.reason.getStdString();
  }
  for (auto const& served : service.projectStore().projects()) {
    if (served->pub_id == pid()) {
      EXPECT_EQ(test::projectTreeText(served), shown);
    }
  }
}

// Queued changes go to the journal beside the index, one flushed line each; a restart replays the
// journal of the index's generation up to its first incomplete or unreadable line, and folds it
// into the index.
TEST_F(ProjectCacheTest, TheJournalReplaysUpToItsFirstBadLineAndIsFoldedIn) {
  setOnline(false);
  std::vector<std::string> const names{"a", "b", "c", "d"};
  for (auto const& name : names) {
    ASSERT_EQ(cache->createFolderAtPath(pid(), hxc::String(name)), nullptr);
  }
  std::string const index = cache->cachePath().getStdString();
  std::string const journal = cache->journalPath().getStdString();
  std::string const indexText = projectCacheFileText(index);
  std::string const journalText = projectCacheFileText(journal);
  EXPECT_EQ(indexText.find("\"client_mutation_id\""), std::string::npos);
  ASSERT_EQ(std::count(journalText.begin(), journalText.end(), '\n'), 5);
  cache = nullptr;

  auto const lines = [&] {
    std::vector<std::string> split;
    std::stringstream stream(journalText);
    for (std::string line; std::getline(stream, line);) {
      split.push_back(line + "\n");
    }
    return split;
  }();
  auto const joined = [](std::vector<std::string> const& parts) {
    std::string text;
    for (auto const& part : parts) {
      text += part;
    }
    return text;
  };
  std::vector<std::string> badMiddle = lines;
  badMiddle[2] = "{\"add\": 3}\n";
  std::vector<std::string> olderHeader = lines;
  auto const generationAt = olderHeader[0].find_first_of("0123456789");
  ASSERT_NE(generationAt, std::string::npos);
  int64_t const generation = std::stoll(olderHeader[0].substr(generationAt));
  olderHeader[0] = "{\"journal_generation\": " + std::to_string(generation - 1) + "}\n";
  struct Case {
    char const* name;
    std::string journal;
    size_t replayed;
  };
  Case const cases[] = {
      {"as written", journalText, 4},
      {"a torn line after the last record", journalText + "{\"add\": {\"type", 4},
      {"the last record cut short", journalText.substr(0, journalText.size() - 5), 3},
      {"an unreadable record", joined(badMiddle), 1},
      {"a journal of an older generation", joined(olderHeader), 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    projectCacheWriteFile(index, indexText);
    projectCacheWriteFile(journal, c.journal);
    auto restarted = test::makeProjectCache(root, client, service.account());
    ASSERT_EQ(restarted->unsyncedMutations(), c.replayed);
    auto const shown = restarted->projectByPubId(pid());
    for (size_t at = 0; at < names.size(); ++at) {
      EXPECT_EQ(shown->folderAtPath(hxc::String(names[at])).first != nullptr, at < c.replayed)
          << names[at];
    }
    // Folded into the index at once: the journal is gone and the index holds the queue.
    EXPECT_FALSE(std::filesystem::exists(journal));
    std::string const folded = projectCacheFileText(index);
    size_t held = 0;
    for (size_t at = folded.find("\"client_mutation_id\""); at != std::string::npos;
         at = folded.find("\"client_mutation_id\"", at + 1)) {
      ++held;
    }
    EXPECT_EQ(held, c.replayed);
  }
}

// The service's answers go to the journal too, while changes wait: the index is not rewritten, and
// a restart reads the index and the journal back into the same queue and the same view (then
// folds them); the queue drained, the index is written whole and the journal is gone.
// The optimistic view's text with the offline identifiers (far above the service's) masked: the
// view gives items made offline identifiers afresh when it is rebuilt, as after a restart.
std::string projectCacheViewWithoutOfflineIds(std::string const& text) {
  static std::regex const offline("(\"(id|folder|original_id)\": )[0-9]{10,}");
  return std::regex_replace(text, offline, "$1<offline>");
}

TEST_F(ProjectCacheTest, AnswersAreJournalledAndARestartReadsBackTheSameState) {
  setOnline(false);
  for (char const* name : {"a", "b", "c", "d"}) {
    ASSERT_EQ(cache->createFolderAtPath(pid(), hxc::String(name)), nullptr);
  }
  ASSERT_EQ(cache->createSyncFileAtPath(pid(), hxc::String("c/e.tex")), nullptr);
  std::string const index = cache->cachePath().getStdString();
  std::string const journal = cache->journalPath().getStdString();
  std::string const indexText = projectCacheFileText(index);
  // Offline again once two answers are stored, before the third change goes out.
  std::atomic<int> answered{0};
  auto token = cache->observable->addObserverBlock([&](auto error, auto mutation) {
    if (!error && mutation && ++answered == 2) {
      connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOffline);
    }
  });
  setOnline(true);
  ASSERT_TRUE(test::waitUntil([&] { return answered.load() == 2 && !cache->requestInFlight(); }));
  token = nullptr;
  ASSERT_EQ(cache->unsyncedMutations(), 3u);
  EXPECT_EQ(projectCacheFileText(index), indexText);
  std::string const journalText = projectCacheFileText(journal);
  size_t answers = 0;
  for (size_t at = journalText.find("\"answer\":"); at != std::string::npos;
       at = journalText.find("\"answer\":", at + 1)) {
    ++answers;
  }
  EXPECT_EQ(answers, 2u) << journalText.substr(0, 600);
  std::string const shown = test::projectsText(cache->allProjects());
  std::string const stored = test::projectsText(cache->serverProjects());
  std::vector<hxc::String> queued;
  for (auto const& mutation : cache->allMutations()) {
    queued.push_back(mutation->clientMutationId);
  }
  cache = nullptr;

  auto restarted = test::makeProjectCache(root, client, service.account());
  EXPECT_EQ(projectCacheViewWithoutOfflineIds(test::projectsText(restarted->allProjects())),
            projectCacheViewWithoutOfflineIds(shown));
  EXPECT_EQ(test::projectsText(restarted->serverProjects()), stored);
  std::vector<hxc::String> requeued;
  for (auto const& mutation : restarted->allMutations()) {
    requeued.push_back(mutation->clientMutationId);
  }
  EXPECT_EQ(requeued, queued);
  EXPECT_FALSE(std::filesystem::exists(journal)); // folded in at the start

  setOnline(true);
  ASSERT_TRUE(test::waitUntilDrained(*restarted));
  EXPECT_FALSE(std::filesystem::exists(journal));
  EXPECT_EQ(test::projectsText(service.projectStore().projects()),
            test::projectsText(restarted->allProjects()));
  EXPECT_EQ(service.projectStore().repeatedCount(), 0);
}

// A journal that grows past the index's size (and a floor) is folded into the index by the next
// addition, so it stays bounded; nothing acknowledged is lost on the way.
TEST_F(ProjectCacheTest, ALongJournalIsFoldedIntoTheIndex) {
  setOnline(false);
  std::string const journal = cache->journalPath().getStdString();
  uint64_t largest = 0;
  bool folded = false;
  int added = 0;
  while (!folded && added < 2000) {
    std::string const name = "f" + std::to_string(added) + ".tex";
    ASSERT_EQ(cache->createSyncFileAtPath(pid(), hxc::String(name)), nullptr);
    ++added;
    std::error_code missing;
    uint64_t const size = std::filesystem::file_size(journal, missing);
    uint64_t const now = missing ? 0 : size;
    folded = now < largest;
    largest = std::max(largest, now);
  }
  ASSERT_TRUE(folded);
  EXPECT_GE(largest, Cache::kJournalMinimumFoldSize);
  EXPECT_LT(largest, Cache::kJournalMinimumFoldSize + 4096);
  cache = nullptr;
  auto restarted = test::makeProjectCache(root, client, service.account());
  EXPECT_EQ(restarted->unsyncedMutations(), static_cast<size_t>(added));
  auto const shown = restarted->projectByPubId(pid());
  for (int index = 0; index < added; ++index) {
    EXPECT_NE(shown->fileAtPath(hxc::String("f" + std::to_string(index) + ".tex")).first, nullptr)
        << index;
  }
}

// Records what the cache hands to the store of live documents.
class ProjectCacheRecordingHandler final : public SyncContentHandler {
public:
  struct Handover {
    int64_t offlineId;
    int64_t firmId;
    std::string path;
  };

  std::shared_ptr<hxc::BaseError<>>
  handleRemoteFilePathUpdates(std::vector<RemoteFilePathUpdate> const& updates) override {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto const& update : updates) {
      moves.push_back({update.fileId, update.oldPath.getStdString(), update.newPath.getStdString()});
    }
    return nullptr;
  }
  std::shared_ptr<hxc::BaseError<>>
  handleRemotelyDeletedFiles(std::vector<int64_t> const& fileIds) override {
    std::lock_guard<std::mutex> lock(mutex);
    deletions.insert(deletions.end(), fileIds.begin(), fileIds.end());
    return nullptr;
  }
  std::shared_ptr<hxc::BaseError<>> offlineFileDidGainFirmId(hxc::String const&, int64_t offlineId,
                                                             int64_t firmId, hxc::String const&,
                                                             hxc::String const& path) override {
    std::lock_guard<std::mutex> lock(mutex);
    handovers.push_back({offlineId, firmId, path.getStdString()});
    return nullptr;
  }

  std::vector<Handover> taken() {
    std::lock_guard<std::mutex> lock(mutex);
    return handovers;
  }

  struct Move {
    int64_t fileId;
    std::string from;
    std::string to;
  };

  std::mutex mutex;
  std::vector<Handover> handovers;
  std::vector<Move> moves;
  std::vector<int64_t> deletions;
};

// Files renamed or deleted on the service (by another client, the web application) are told to
// the store of live documents when the cache next fetches the list: each rename once, with the
// file's old and new full local path, each deletion with the file's number.
TEST_F(ProjectCacheTest, ServerSideRenamesAndDeletionsReachTheLiveDocumentStore) {
  auto const handler = std::make_shared<ProjectCacheRecordingHandler>();
  cache->setSyncContentHandler(handler);
  ASSERT_EQ(cache->createSyncFileAtPath(pid(), hxc::String("notes.tex")), nullptr);
  ASSERT_TRUE(test::waitUntilDrained(*cache));
  auto const shown = cache->projectByPubId(pid());
  auto const root = shown->rootFile();
  auto const notes = shown->fileAtPath(hxc::String("notes.tex")).first;
  ASSERT_TRUE(root && notes);
  auto& store = service.projectStore();
  ASSERT_TRUE(store.apply("MOVE", "files",
                          {{"pub_id", root->pub_id.getStdString()},
                           {"new_parent_folder_pub_id", shown->contents->pub_id.getStdString()},
                           {"new_name", "paper.tex"}})
                  .ok);
  ASSERT_TRUE(store.apply("DELETE", "files", {{"pub_id", notes->pub_id.getStdString()}}).ok);
  // The answer counted may be that of a list fetch sent before the changes (the cache fetches
  // after its own mutations): fetch until a list with the changes has been handled.
  ASSERT_TRUE(test::waitUntil([&] {
    (void)test::fetchProjectList(*cache);
    std::lock_guard<std::mutex> lock(handler->mutex);
    return !handler->moves.empty() && !handler->deletions.empty();
  }));
  ASSERT_TRUE(test::fetchProjectList(*cache)); // a later list tells nothing again
  std::lock_guard<std::mutex> lock(handler->mutex);
  hxc::String const folder = cache->localPathForProject(pid());
  ASSERT_EQ(handler->moves.size(), 1u);
  EXPECT_EQ(handler->moves[0].fileId, root->id);
  EXPECT_EQ(handler->moves[0].from, folder.stringByAppendingPathComponent(hxc::String("main.tex")).getStdString());
  EXPECT_EQ(handler->moves[0].to, folder.stringByAppendingPathComponent(hxc::String("paper.tex")).getStdString());
  EXPECT_EQ(handler->deletions, std::vector<int64_t>{notes->id});
}

// Files made offline keep their client-side ids until the service confirms them; each firm id is
// then handed to the live-document store, once, in the order the answers came.
TEST_F(ProjectCacheTest, FirmFileIdsAreHandedOverOnceInOrder) {
  auto const handler = std::make_shared<ProjectCacheRecordingHandler>();
  cache->setSyncContentHandler(handler);
  setOnline(false);
  std::vector<std::string> const paths{"one.tex", "two.tex", "sub/three.tex"};
  ASSERT_EQ(cache->createFolderAtPath(pid(), hxc::String("sub")), nullptr);
  std::vector<int64_t> offline;
  for (auto const& path : paths) {
    ASSERT_EQ(cache->createSyncFileAtPath(pid(), hxc::String(path)), nullptr);
    auto const file = cache->projectByPubId(pid())->fileAtPath(hxc::String(path)).first;
    ASSERT_NE(file, nullptr);
    offline.push_back(file->id);
  }
  setOnline(true);
  ASSERT_TRUE(test::waitUntilDrained(*cache));
  ASSERT_TRUE(test::waitUntil([&] { return handler->taken().size() >= paths.size(); }));
  auto const handovers = handler->taken();
  ASSERT_EQ(handovers.size(), paths.size());
  auto const shown = cache->projectByPubId(pid());
  for (size_t index = 0; index < paths.size(); ++index) {
    SCOPED_TRACE(paths[index]);
    auto const file = shown->fileAtPath(hxc::String(paths[index])).first;
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(handovers[index].offlineId, offline[index]);
    EXPECT_EQ(handovers[index].firmId, file->id);
    EXPECT_NE(handovers[index].firmId, offline[index]);
    EXPECT_EQ(handovers[index].path, paths[index]);
  }
}

TEST_F(ProjectCacheTest, ANotificationRefetchesAndReconciles) {
  test::LoopbackNotificationServer notifications;
  ASSERT_TRUE(notifications.started());
  auto listener = std::make_shared<NotificationClient>();
  ASSERT_EQ(
      listener->init(service.account().id, {}, hxc::String("127.0.0.1"), notifications.port()),
      nullptr);
  // The server accepts before the listener has taken the connection as its own; the cache's
  // subscriptions need the listener connected.
  ASSERT_TRUE(notifications.waitForConnections(1));
  ASSERT_TRUE(test::waitUntil([&] { return listener->connectionCount() > 0; }));
  cache->notificationClient(listener);
  ASSERT_TRUE(test::waitUntil([&] { return !listener->projectIds().empty(); }));
  // Changed elsewhere: the cache learns of it only through the notification.
  std::string const other = service.projectStore().addProject("Made on the web");
  uint64_t const before = cache->handledAnswerCount();
  ASSERT_TRUE(
      notifications.send("notified zdc.v1.user." + std::to_string(service.account().id) + "\n"));
  ASSERT_TRUE(test::waitUntil([&] { return cache->handledAnswerCount() > before; }));
  EXPECT_NE(cache->projectByPubId(hxc::String(other)), nullptr);
  EXPECT_EQ(test::projectsText(service.projectStore().projects()),
            test::projectsText(cache->allProjects()));
  ASSERT_TRUE(test::waitUntil([&] { return listener->projectIds().size() == 2u; }));
  listener->stopListening();
}

TEST_F(ProjectCacheTest, SignOutRefusesWhileChangesAreUnsentAndExportsOnRequest) {
  auto manager = std::make_shared<ProjectManager>();
  std::string const managerRoot = root + "-manager";
  ASSERT_EQ(manager->init(test::serviceUser(service.account()), 7, client, hxc::String(managerRoot),
                          hxc::Serialiser::MayCreateMissingFile),
            nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return manager->projectCache()->handledAnswerCount() > 0; }));
  setOnline(false);
  ASSERT_EQ(manager->createSyncFileAtPath(pid(), hxc::String("first.tex")), nullptr);
  auto const refused = manager->destroy();
  ASSERT_NE(refused, nullptr);
  EXPECT_NE(refused->message.findSubstring(hxc::String("1 waiting")), -1);
  EXPECT_TRUE(hxc::fileExistsAtPath(manager->projectCache()->cachePath()));
  // A live document's local commit, not yet on the service, holds the sign-out back as well.
  std::filesystem::path const document =
      std::filesystem::path(manager->projectCache()->syncDirectory().getStdString()) / "doc-7";
  std::filesystem::create_directories(document / "unsynced");
  std::ofstream(document / "unsynced" / "3.json") << "{}";
  std::ofstream(document / "1.json") << "{}"; // firm history: not unsynced
  EXPECT_EQ(manager->unsyncedCommitCount(), 1u);
  setOnline(true);
  ASSERT_TRUE(test::waitUntilDrained(*manager->projectCache()));
  EXPECT_TRUE(manager->hasUnsyncedWork());
  auto const held = manager->destroy();
  ASSERT_NE(held, nullptr);
  EXPECT_NE(held->message.findSubstring(
                hxc::String("0 waiting, 0 set aside, 1 unsynced document commits")),
            -1)
      << held->message.getStdString();
  EXPECT_TRUE(std::filesystem::exists(document / "unsynced" / "3.json"));
  setOnline(false);
  ASSERT_EQ(manager->createSyncFileAtPath(pid(), hxc::String("unsent.tex")), nullptr);

  std::string const exported = root + "-export";
  ASSERT_EQ(manager->exportAndDiscardUnsyncedWork(hxc::String(exported)), nullptr);
  EXPECT_TRUE(hxc::fileExistsAtPath(hxc::String(exported + "/unsynced-changes.json")));
  std::ifstream stream(exported + "/unsynced-changes.json");
  std::string const text((std::istreambuf_iterator<char>(stream)),
                         std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("unsent.tex"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(exported) / "sync" / "doc-7" /
                                      "unsynced" / "3.json"));
  EXPECT_EQ(manager->unsyncedCommitCount(), 0u);
  ASSERT_EQ(manager->destroy(), nullptr);
  EXPECT_FALSE(hxc::fileExistsAtPath(manager->projectCache()->cachePath()));
  EXPECT_EQ(manager->slugForProject(manager->projectCache()->serverProjects()[0]).getStdString(),
            "/projects/" + projectPubId);
}

// The live-document store at sign-out: what it answers, and an edit it lets arrive meanwhile.
class ProjectCacheSignOutHandler final : public SyncContentHandler {
public:
  std::shared_ptr<hxc::BaseError<>> handleRemoteFilePathUpdates(std::vector<RemoteFilePathUpdate> const&) override {
    return nullptr;
  }
  std::shared_ptr<hxc::BaseError<>> handleRemotelyDeletedFiles(std::vector<int64_t> const&) override {
    return nullptr;
  }
  std::shared_ptr<hxc::BaseError<>> offlineFileDidGainFirmId(hxc::String const&, int64_t, int64_t,
                                                             hxc::String const&, hxc::String const&) override {
    return nullptr;
  }
  std::shared_ptr<hxc::BaseError<>> handleUserSignout() override {
    ++signOuts;
    if (!lateCommit.empty()) {
      std::filesystem::create_directories(std::filesystem::path(lateCommit).parent_path());
      std::ofstream(lateCommit) << "{}";
    }
    return refusal.empty() ? nullptr : hxc::makeError(hxc::String(refusal));
  }

  std::string refusal;
  std::string lateCommit;
  int signOuts = 0;
};

// Fault guarded: destroying the project manager (a sign-out) left the live documents' copies
// behind, and a store that could not erase them went unreported: sign-out said it had
// succeeded. Nor may an edit that arrives while the copies go be deleted with them.
TEST_F(ProjectCacheTest, DestroyErasesTheLiveDocumentCopiesAndReportsWhatItCouldNot) {
  struct Case {
    char const* name;
    bool handler;
    char const* refusal;
    bool lateCommit;
    char const* error; // empty: success
  };
  Case const cases[] = {
      {"no store made this session", false, "", false, ""},
      {"the store erases", true, "", false, ""},
      {"the store cannot erase", true, "Disk on fire.",
       false, "Failed to erase the local sync content: Disk on fire."},
      {"an edit arrives meanwhile", true, "", true,
       "Failed to erase the local sync content: 1 unsynced document commits are kept in "},
  };
  int made = 0;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    auto manager = std::make_shared<ProjectManager>();
    ASSERT_EQ(manager->init(test::serviceUser(service.account()), 7, client,
                            hxc::String(root + "-copies-" + std::to_string(made++)),
                            hxc::Serialiser::MayCreateMissingFile),
              nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return manager->projectCache()->handledAnswerCount() > 0; }));
    std::filesystem::path const sync(manager->projectCache()->syncDirectory().getStdString());
    std::filesystem::create_directories(sync / "12");
    std::ofstream(sync / "12" / "_meta.json") << "{}"; // a confirmed document's copy
    auto handler = std::make_shared<ProjectCacheSignOutHandler>();
    handler->refusal = c.refusal;
    if (c.lateCommit) {
      handler->lateCommit = (sync / "13" / "unsynced" / "commit-1-2-3p.json").string();
    }
    if (c.handler) {
      manager->projectCache()->setSyncContentHandler(handler);
    }
    hxc::String const assets = manager->projectCache()->assetManager()->storageRoot();
    auto const error = manager->destroy();
    EXPECT_EQ(handler->signOuts, c.handler ? 1 : 0);
    if (std::string(c.error).empty()) {
      EXPECT_EQ(error, nullptr) << error->message.getStdString();
      EXPECT_FALSE(std::filesystem::exists(sync));
      EXPECT_FALSE(hxc::fileExistsAtPath(manager->projectCache()->projectFilesDirectory()));
      continue;
    }
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->message.hasPrefix(hxc::String(c.error))) << error->message.getStdString();
    // Nothing after the failed step ran, and a late edit is kept.
    EXPECT_TRUE(hxc::folderExistsAtPath(assets));
    if (c.lateCommit) {
      EXPECT_TRUE(std::filesystem::exists(handler->lateCommit));
    }
  }
}

bool projectCacheReproChange(ProjectCache& cache, hxc::String const& project, std::mt19937& random,
                             int serial, std::string& log) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    size_t const before = cache.unsyncedMutations();
    auto const shown = cache.projectByPubId(project);
    std::vector<hxc::String> folders{hxc::String()};
    for (auto const& folder : shown->allFolders())
      folders.push_back(shown->folderPath(folder->pub_id).first);
    std::vector<hxc::String> files;
    for (auto const& file : shown->allFiles())
      if (!file->root)
        files.push_back(shown->filePath(file->pub_id).first);
    hxc::String const folder = folders[random() % folders.size()];
    hxc::String const name = hxc::String("n") + hxc::String(static_cast<int64_t>(serial)) + "_" +
                             hxc::String(static_cast<int64_t>(attempt));
    bool accepted = false;
    std::string what;
    switch (random() % 6) {
    case 0:
    case 1:
      what = "mkdir " + folder.stringByAppendingPathComponent(name).getStdString();
      accepted =
          cache.createFolderAtPath(project, folder.stringByAppendingPathComponent(name)) == nullptr;
      break;
    case 2:
    case 3:
      what = "touch " + folder.stringByAppendingPathComponent(name + ".tex").getStdString();
      accepted = cache.createSyncFileAtPath(
                     project, folder.stringByAppendingPathComponent(name + ".tex")) == nullptr;
      break;
    case 4:
      if (!files.empty()) {
        auto f = files[random() % files.size()];
        what = "mv " + f.getStdString() + " " +
               folder.stringByAppendingPathComponent(name + ".tex").getStdString();
        accepted = cache.moveFile(project, f,
                                  folder.stringByAppendingPathComponent(name + ".tex")) == nullptr;
      }
      break;
    default:
      if (!files.empty()) {
        auto f = files[random() % files.size()];
        what = "rm " + f.getStdString();
        accepted = cache.deleteFileAtPath(project, f) == nullptr;
      }
      break;
    }
    if (accepted && cache.unsyncedMutations() == before + 1) {
      log += what + " => " + cache.allMutations().back()->identifier().getStdString() + "\n";
      return true;
    }
  }
  return false;
}
// Random offline trees with files moved between folders that exist only offline and names
// reused after deletes and moves: every change reaches the service (none is refused and parked).
// Seed 5 once showed a file moved into the old name of another offline file taking over that
// name's later mutations.
TEST(ProjectCacheReproduction, RandomOfflineMovesDrainWithoutRefusals) {
  for (unsigned seed : {5u}) {
    test::LoopbackWebService service{test::WebTestEnvironment::identity()};
    auto connectivity = test::onlineConnectivity();
    auto client = test::makeAPIClient(service.baseURL(), connectivity);
    ASSERT_EQ(client->updateCredentials(test::serviceCredentials(service.account())), nullptr);
    std::string const pid = service.projectStore().addProject("R");
    auto cache =
        test::makeProjectCache(test::WebTestEnvironment::home() + "/repro-" + std::to_string(seed),
                               client, service.account());
    ASSERT_TRUE(test::fetchProjectList(*cache));
    connectivity->setConnectionStatus(0);
    std::mt19937 random(seed);
    std::string log;
    for (int round = 0; round < 40; ++round)
      for (int serial = 0; serial < 3; ++serial)
        projectCacheReproChange(*cache, hxc::String(pid), random, serial, log);
    connectivity->setConnectionStatus(2);
    // 120 changes, each persisted twice: slow builds (the sanitizers) need more than the usual patience.
    ASSERT_TRUE(test::waitUntilDrained(*cache, std::chrono::seconds(120)));
    if (!cache->deadLetters().empty()) {
      for (auto const& l : cache->deadLetters())
        std::cout << "parked " << l.mutation->identifier().getStdString() << " "
                  << l.reason.getStdString() << "\n";
      std::cout << log;
      FAIL() << "seed " << seed;
    }
  }
}

} // namespace
} // namespace zdw
