// Crash rounds: a child process (zdw_crash_client) makes changes to a cloud project while
// offline and reports each change the cache accepted; it is killed with SIGKILL at seeded moments.
// After every kill the index file must parse and hold every acknowledged change once, in order.
// Then the queue is drained against the loopback service; in a second run the service itself
// kills the draining child right after applying requests, and in a third the draining child is
// killed at seeded moments after it reported confirmed changes. Every time the service ends up
// with each object once, and its tree holds the very files the cache showed before the drain (by
// the id each was made under, not only by name) and equals the cache's optimistic view.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/core/JSONObject.h"
#include "tests/common/TestSupport.h"
#include "tests/web/ProjectCacheTestSupport.h"
#include "web/Mutation.h"
#include "web/Project.h"

extern char** environ;

namespace zdw {
namespace {

// One child: its pid and the read end of its standard output.
struct CrashChild {
  pid_t pid = -1;
  int output = -1;
  std::string pending;

  // The next complete line, or nullopt when the child closed its output or the time passed.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout) {
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      if (auto const end = pending.find('\n'); end != std::string::npos) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        return line;
      }
      auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        return std::nullopt;
      }
      pollfd waiting{output, POLLIN, 0};
      if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
        continue;
      }
      char buffer[512];
      ssize_t const got = ::read(output, buffer, sizeof buffer);
      if (got <= 0) {
        return std::nullopt;
      }
      pending.append(buffer, static_cast<size_t>(got));
    }
  }

  // Reads past the reports of confirmed changes; whether the child said "drained".
  bool readUntilDrained(std::chrono::seconds timeout) {
    while (auto const line = readLine(timeout)) {
      if (*line == "drained") {
        return true;
      }
    }
    return false;
  }

  // Reaps the child; its exit status, or -signal.
  int finish() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(output);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
};

std::string crashClientPath() {
  std::error_code error;
  return (std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "zdw_crash_client")
      .string();
}

CrashChild spawnCrashClient(std::vector<std::string> const& arguments) {
  CrashChild child;
  int pipe[2];
  if (::pipe(pipe) != 0) {
    return child;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe[0]);
  std::string const program = crashClientPath();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (auto const& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  if (posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    child.pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  child.output = pipe[0];
  return child;
}

// The client mutation id of one stored mutation.
std::string crashMutationId(std::shared_ptr<hxc::JSONObject> const& mutation) {
  std::shared_ptr<hxc::BaseError<>> error;
  return hxc::JSONSerialisable::stringForKey(mutation, hxc::String("client_mutation_id"), error)
      .getStdString();
}

// The client mutation ids of the queue as stored: the index file's "mutations", then the records
// (added changes, and answers taking the head out) of the journal beside it when its first line names the index's generation, up to the first
// line that is incomplete or unreadable (only the last may be, after a kill). False when the
// index file does not parse.
bool crashQueueIds(std::string const& indexPath, std::vector<std::string>& ids,
                   int* answers = nullptr) {
  std::ifstream stream(indexPath);
  std::stringstream text;
  text << stream.rdbuf();
  auto const tree = hxc::parseJSONObjectFromString(hxc::String(text.str()));
  if (!tree || tree->type() != hxc::JSONObject::Type::Dictionary) {
    return false;
  }
  auto const& members = std::static_pointer_cast<hxc::JSONDictionary>(tree)->members;
  auto const found = members.find(hxc::String("mutations"));
  if (found == members.end() || found->second->type() != hxc::JSONObject::Type::Array) {
    return false;
  }
  ids.clear();
  for (auto const& element : std::static_pointer_cast<hxc::JSONArray>(found->second)->elements) {
    ids.push_back(crashMutationId(element));
  }
  std::shared_ptr<hxc::BaseError<>> error;
  int64_t const generation =
      hxc::JSONSerialisable::integerForKey(tree, hxc::String("journal_generation"), error);
  std::ifstream journal(indexPath + ".journal");
  std::string line;
  bool first = true;
  while (!error && std::getline(journal, line) && !journal.eof()) {
    auto const record = hxc::parseJSONObjectFromString(hxc::String(line));
    std::shared_ptr<hxc::BaseError<>> recordError;
    if (first) {
      first = false;
      if (hxc::JSONSerialisable::integerForKey(record, hxc::String("journal_generation"),
                                               recordError) != generation ||
          recordError) {
        break;
      }
      continue;
    }
    auto const answer =
        hxc::JSONSerialisable::objectForKey(record, hxc::String("answer"), recordError);
    if (!recordError) {
      if (answers) {
        ++*answers;
      }
      // A confirmed or refused head leaves the queue.
      for (char const* key : {"resolve", "park"}) {
        std::shared_ptr<hxc::BaseError<>> missing;
        std::string const id =
            hxc::JSONSerialisable::stringForKey(answer, hxc::String(key), missing).getStdString();
        if (!missing) {
          ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
        }
      }
      continue;
    }
    recordError = nullptr;
    auto const added = hxc::JSONSerialisable::objectForKey(record, hxc::String("add"), recordError);
    if (recordError) {
      break;
    }
    ids.push_back(crashMutationId(added));
  }
  return true;
}

// Takes the client mutation ids out of a stored index or journal, as a queue stored without them
// reads (the id is optional in the stored form).
void crashStripClientIds(std::string const& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  std::string const stripped =
      std::regex_replace(text.str(), std::regex("\"client_mutation_id\":\\s*\"[^\"]*\",\\s*"), "");
  std::ofstream(path, std::ios::trunc) << stripped;
}

class CrashRoundsTest : public ::testing::Test {
protected:
  // One cache folder with its own project, so that lanes can run side by side.
  struct Lane {
    std::string root;
    std::string project;
  };

  Lane makeLane() {
    static std::atomic<int> made{0};
    Lane lane{test::WebTestEnvironment::home() + "/crash-rounds-" + std::to_string(made++),
              service.projectStore().addProject("Crash")};
    // The children start from an index file that knows the project.
    auto cache = test::makeProjectCache(lane.root, client, service.account());
    EXPECT_TRUE(test::fetchProjectList(*cache));
    return lane;
  }

  void SetUp() override {
    client = test::makeAPIClient(service.baseURL());
    ASSERT_EQ(client->updateCredentials(test::serviceCredentials(service.account())), nullptr);
  }

  std::vector<std::string> addArguments(Lane const& lane, unsigned seed, int count) {
    return {"add",
            service.baseURL(),
            test::WebTestEnvironment::identity().certificateFile,
            lane.root,
            lane.project,
            std::to_string(seed),
            std::to_string(count)};
  }

  std::vector<std::string> drainArguments(Lane const& lane) {
    return {"drain", service.baseURL(), test::WebTestEnvironment::identity().certificateFile,
            lane.root};
  }

  // Rounds of adding and killing in one lane; the first broken promise, or "".
  std::string runKillRounds(Lane const& lane, int rounds, unsigned seed, int& killed,
                            size_t& acknowledgedCount) {
    std::mt19937 random(seed);
    std::vector<std::string> acknowledged;
    std::string const index = lane.root + "/index.json";
    for (int round = 0; round < rounds; ++round) {
      std::string const where = "round " + std::to_string(round) + ": ";
      int const count = 3;
      int const killAfter =
          static_cast<int>(random() % (count + 1)); // acknowledgements before the kill
      int const extraMicroseconds = static_cast<int>(random() % 3000);
      CrashChild child =
          spawnCrashClient(addArguments(lane, seed * 1000 + static_cast<unsigned>(round), count));
      if (child.pid <= 0) {
        return where + "no child";
      }
      int acks = 0;
      bool done = false;
      while (acks < killAfter) {
        auto line = child.readLine(std::chrono::seconds(20));
        if (!line) {
          done = true; // finished (fewer changes accepted than asked) or closed
          break;
        }
        acknowledged.push_back(line->substr(4));
        ++acks;
      }
      if (!done) {
        std::this_thread::sleep_for(std::chrono::microseconds(extraMicroseconds));
        killed += ::kill(child.pid, SIGKILL) == 0 ? 1 : 0;
      }
      // Whatever the child said before it died was acknowledged too.
      while (auto line = child.readLine(std::chrono::seconds(20))) {
        acknowledged.push_back(line->substr(4));
      }
      int const status = child.finish();
      if (status != 0 && status != -SIGKILL) {
        return where + "child ended with " + std::to_string(status);
      }
      std::vector<std::string> queued;
      if (!crashQueueIds(index, queued)) {
        return where + "the index file does not parse";
      }
      size_t position = 0;
      for (auto const& id : acknowledged) {
        if (std::count(queued.begin(), queued.end(), id) != 1) {
          return where + "acknowledged " + id + " is not queued exactly once";
        }
        auto const at =
            static_cast<size_t>(std::find(queued.begin(), queued.end(), id) - queued.begin());
        if (at < position) {
          return where + "acknowledged " + id + " is out of order";
        }
        position = at;
      }
    }
    acknowledgedCount = acknowledged.size();
    return "";
  }

  // Drains the lane's queue in a child; "" when it did.
  std::string drainLane(Lane const& lane) {
    CrashChild drain = spawnCrashClient(drainArguments(lane));
    bool const drained = drain.readUntilDrained(std::chrono::seconds(200));
    int const status = drain.finish();
    return drained && status == 0 ? "" : "the drain did not finish";
  }

  // The lane's project as its cache shows it with every queued change applied, read from a copy
  // of the index and its journal (the lane's own files stay as they are).
  std::string shownTree(Lane const& lane) {
    std::string const copy = lane.root + "-shown";
    std::filesystem::remove_all(copy);
    std::filesystem::create_directories(copy);
    for (char const* name : {"/index.json", "/index.json.journal"}) {
      std::error_code missing;
      std::filesystem::copy_file(lane.root + name, copy + name, missing);
    }
    auto cache = test::makeProjectCache(copy, client, service.account());
    return test::projectTreeText(cache->projectByPubId(hxc::String(lane.project)));
  }

  // The service holds what the cache showed before the drain (shown, from shownTree): the same
  // files at the same places, every object once.
  void expectServiceEqualsTheView(Lane const& lane, std::string const& shown) {
    std::shared_ptr<Project> served;
    for (auto const& project : service.projectStore().projects()) {
      served = project->pub_id.getStdString() == lane.project ? project : served;
    }
    EXPECT_EQ(test::projectTreeText(served), shown);
    auto cache = test::makeProjectCache(lane.root, client, service.account());
    ASSERT_TRUE(test::fetchProjectList(*cache));
    EXPECT_EQ(cache->unsyncedMutations(), 0u);
    for (auto const& letter : cache->deadLetters()) {
      ADD_FAILURE() << letter.mutation->identifier().getStdString() << ": "
                    << letter.reason.getStdString();
    }
    EXPECT_EQ(test::projectsText(service.projectStore().projects()),
              test::projectsText(cache->allProjects()));
  }

  test::LoopbackWebService service{test::WebTestEnvironment::identity()};
  std::shared_ptr<APIClient> client;
};

// 320 rounds in eight lanes of 40, each lane with a seed of its own, one lane per case (each a
// test entry of its own, so that a parallel run spreads them and none takes long under the
// sanitizers, where every round starts a child afresh).
class CrashRoundsLanes : public CrashRoundsTest, public ::testing::WithParamInterface<int> {};

TEST_P(CrashRoundsLanes, KilledWhileAddingKeepsEveryAcknowledgedChangeOnceAndInOrder) {
  constexpr int kLanes = 1;
  constexpr int kRoundsPerLane = 40;
  int const firstLane = GetParam() * kLanes;
  std::vector<Lane> lanes;
  for (int index = 0; index < kLanes; ++index) {
    lanes.push_back(makeLane());
  }
  std::vector<std::string> outcomes(kLanes);
  std::vector<int> killed(kLanes, 0);
  std::vector<size_t> acknowledged(kLanes, 0);
  std::vector<std::thread> threads;
  for (int index = 0; index < kLanes; ++index) {
    threads.emplace_back([&, index] {
      outcomes[index] =
          runKillRounds(lanes[index], kRoundsPerLane, 20261214u + static_cast<unsigned>(firstLane + index),
                        killed[index], acknowledged[index]);
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  size_t queuedTotal = 0;
  for (int index = 0; index < kLanes; ++index) {
    SCOPED_TRACE("lane " + std::to_string(firstLane + index));
    EXPECT_EQ(outcomes[index], "");
    EXPECT_GT(killed[index], kRoundsPerLane / 2);
    std::vector<std::string> queued;
    ASSERT_TRUE(crashQueueIds(lanes[index].root + "/index.json", queued));
    EXPECT_GE(queued.size(), acknowledged[index]);
    queuedTotal += queued.size();
  }
  std::vector<std::string> shown;
  for (auto const& lane : lanes) {
    shown.push_back(shownTree(lane));
  }
  threads.clear();
  for (int index = 0; index < kLanes; ++index) {
    threads.emplace_back([&, index] { outcomes[index] = drainLane(lanes[index]); });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (int index = 0; index < kLanes; ++index) {
    EXPECT_EQ(outcomes[index], "") << "lane " << firstLane + index;
  }
  for (int index = 0; index < kLanes; ++index) {
    SCOPED_TRACE("lane " + std::to_string(firstLane + index));
    expectServiceEqualsTheView(lanes[index], shown[index]);
  }
  EXPECT_EQ(service.projectStore().appliedCount(), static_cast<int64_t>(queuedTotal));
  EXPECT_EQ(service.projectStore().repeatedCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Eighths, CrashRoundsLanes, ::testing::Range(0, 8),
                         [](auto const& info) { return "lane_" + std::to_string(info.param); });

TEST_F(CrashRoundsTest, KilledRightAfterTheServiceAppliedARequestDuplicatesNothing) {
  Lane const lane = makeLane();
  CrashChild adder = spawnCrashClient(addArguments(lane, 7, 40));
  while (adder.readLine(std::chrono::seconds(20))) {
  }
  ASSERT_EQ(adder.finish(), 0);
  std::vector<std::string> queued;
  ASSERT_TRUE(crashQueueIds(lane.root + "/index.json", queued));
  ASSERT_GT(queued.size(), 20u);
  std::string const shown = shownTree(lane);

  std::atomic<pid_t> current{-1};
  std::atomic<int> kills{0};
  std::mt19937 random(99);
  std::mutex randomMutex;
  // The child is taken out of `current` before it is killed: cleared after the kill, a service
  // thread slow to get there would clear the pid of the next child, whose drain then ran whole.
  service.setAfterApply([&](std::string const&) {
    std::lock_guard<std::mutex> lock(randomMutex);
    if (random() % 3 != 0) {
      return;
    }
    if (pid_t const pid = current.exchange(-1); pid > 0 && ::kill(pid, SIGKILL) == 0) {
      ++kills;
    }
  });
  bool drained = false;
  for (int restart = 0; restart < 100 && !drained; ++restart) {
    CrashChild drain = spawnCrashClient(drainArguments(lane));
    ASSERT_GT(drain.pid, 0);
    current = drain.pid;
    drained = drain.readUntilDrained(std::chrono::seconds(200));
    current = -1;
    drain.finish();
  }
  service.setAfterApply(nullptr);
  ASSERT_TRUE(drained);
  EXPECT_GT(kills.load(), 3);
  EXPECT_EQ(service.projectStore().appliedCount(), static_cast<int64_t>(queued.size()));
  EXPECT_GE(service.projectStore().repeatedCount(), kills.load() - 1);
  expectServiceEqualsTheView(lane, shown);
}

// Regression: a change stored without a client id went to the service without one; the drain
// killed right after the service applied it sent it again at its restart, still without an id, so
// the service could not tell the replay and refused the create as a name taken ("An item named
// ... exists already"): the change and those depending on it were set aside, lost to the service.
// A change now gets its id, stored, before any byte of it is sent, and the replay is recognised.
TEST_F(CrashRoundsTest, AChangeStoredWithoutAClientIdIsRecognisedWhenReplayedAfterAKill) {
  Lane const lane = makeLane();
  CrashChild adder = spawnCrashClient(addArguments(lane, 3, 6));
  while (adder.readLine(std::chrono::seconds(20))) {
  }
  ASSERT_EQ(adder.finish(), 0);
  crashStripClientIds(lane.root + "/index.json");
  crashStripClientIds(lane.root + "/index.json.journal");
  std::vector<std::string> queued;
  ASSERT_TRUE(crashQueueIds(lane.root + "/index.json", queued));
  ASSERT_GE(queued.size(), 3u);
  ASSERT_EQ(std::count(queued.begin(), queued.end(), std::string()), static_cast<long>(queued.size()));
  std::string const shown = shownTree(lane);

  std::atomic<pid_t> current{-1};
  std::atomic<int> kills{0};
  // The kill is counted before it is sent, so the count is right once the child is reaped.
  service.setAfterApply([&](std::string const&) {
    if (pid_t const pid = current.exchange(-1); pid > 0) {
      ++kills;
      ::kill(pid, SIGKILL);
    }
  });
  CrashChild killed = spawnCrashClient(drainArguments(lane));
  ASSERT_GT(killed.pid, 0);
  current = killed.pid;
  EXPECT_FALSE(killed.readUntilDrained(std::chrono::seconds(200)));
  EXPECT_EQ(killed.finish(), -SIGKILL);
  current = -1;
  service.setAfterApply(nullptr);
  ASSERT_EQ(kills.load(), 1);
  EXPECT_EQ(service.projectStore().appliedCount(), 1);

  EXPECT_EQ(drainLane(lane), "");
  EXPECT_EQ(service.projectStore().repeatedCount(), 1) << "the replay of the applied change";
  EXPECT_EQ(service.projectStore().appliedCount(), static_cast<int64_t>(queued.size()));
  expectServiceEqualsTheView(lane, shown);
}

// The draining child reports each confirmed change once its answer is stored; it is killed after
// a seeded number of them (the next request may be on its way, or its answer being written). After
// every kill the stored queue is what is left of the original one, in order, without any change
// reported as confirmed; the last drain leaves the service equal to the view, nothing twice.
TEST_F(CrashRoundsTest, KilledWhileDrainingKeepsTheQueueInStepWithTheAnswers) {
  Lane const lane = makeLane();
  CrashChild adder = spawnCrashClient(addArguments(lane, 11, 60));
  while (adder.readLine(std::chrono::seconds(20))) {
  }
  ASSERT_EQ(adder.finish(), 0);
  std::vector<std::string> original;
  ASSERT_TRUE(crashQueueIds(lane.root + "/index.json", original));
  ASSERT_GT(original.size(), 40u);
  std::string const shown = shownTree(lane);

  std::mt19937 random(4252);
  std::vector<std::string> resolved;
  int kills = 0;
  int journalledAnswers = 0; // answers found in the journal after kills, summed over the rounds
  bool drained = false;
  for (int round = 0; round < 200 && !drained; ++round) {
    CrashChild drain = spawnCrashClient(drainArguments(lane));
    ASSERT_GT(drain.pid, 0);
    int const killAfter = 1 + static_cast<int>(random() % 4);
    int heard = 0;
    while (heard < killAfter) {
      auto const line = drain.readLine(std::chrono::seconds(60));
      if (!line) {
        break;
      }
      if (*line == "drained") {
        drained = true;
        break;
      }
      if (line->rfind("resolved ", 0) == 0) {
        resolved.push_back(line->substr(9));
        ++heard;
      }
    }
    if (!drained) {
      kills += ::kill(drain.pid, SIGKILL) == 0 ? 1 : 0;
    }
    int const status = drain.finish();
    ASSERT_TRUE(status == 0 || status == -SIGKILL) << "round " << round << ": " << status;
    std::vector<std::string> queued;
    ASSERT_TRUE(crashQueueIds(lane.root + "/index.json", queued, &journalledAnswers))
        << "round " << round;
    ASSERT_LE(queued.size(), original.size());
    std::vector<std::string> const tail(original.end() - static_cast<long>(queued.size()),
                                        original.end());
    ASSERT_EQ(queued, tail) << "round " << round;
    for (auto const& id : resolved) {
      ASSERT_EQ(std::count(queued.begin(), queued.end(), id), 0) << "round " << round;
    }
  }
  ASSERT_TRUE(drained);
  EXPECT_GT(kills, 5);
  EXPECT_GT(journalledAnswers, kills); // the answers were in the journal, not in whole writes
  EXPECT_EQ(service.projectStore().appliedCount(), static_cast<int64_t>(original.size()));
  expectServiceEqualsTheView(lane, shown);
}

} // namespace
} // namespace zdw
