// Tests of hxc::Serialiser: loading a record from its JSON file, rewriting the file on every
// change, and keeping files that cannot be read as JSON out of the way of the next write.
#include "common/core/Serialiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/core/Creation.h"
#include "common/core/JSONSerialisable.h"
#include "tests/common/core/JSONTestSupport.h"
#include "tests/common/system/TestHomeFolder.h"

namespace {

namespace fs = std::filesystem;
using hxc::test::dictionary;
using hxc::test::integer;

// A record with one counter; it can refuse its tree or fail to print.
class CounterRecord final : public hxc::JSONSerialisable {
public:
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override {
    // A null tree stands for a record that cannot be printed; with this flag set, `serialise()` is
    // expected to leave the file alone.
    if (unprintable) {
      return nullptr;
    }
    return dictionary({{"count", integer(count.load())}});
  }

  // `initCalls` goes up before anything can fail, so a test can tell a record that was not asked
  // to load from one that was asked and refused. `count` is assigned only after the key was read
  // without error, so a failed read keeps the earlier value.
  std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override {
    ++initCalls;
    if (refuse) {
      return hxc::makeError("no thanks");
    }
    std::shared_ptr<hxc::BaseError<>> error;
    int64_t const value = integerForKey(json, "count", error);
    if (!error) {
      count = value;
    }
    return error;
  }

  // The default of 7 is what a test reads back when nothing was loaded. It is atomic because the
  // threaded test stores to it while other threads' notifications may be printing the record.
  std::atomic<int64_t> count{7};
  std::atomic<bool> unprintable{false};
  bool refuse = false;
  int initCalls = 0;
};

// Binary mode keeps the bytes as they are. A missing file reads as an empty string, so tests that
// care about existence ask `fs::exists` as well.
std::string serialiserReadFile(std::string const& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The temporary stream is flushed and closed at the end of the statement, so the next line of a
// test can already read or load the file.
void serialiserWriteFile(std::string const& path, std::string const& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The exact printed form, compared byte for byte: `countText(7)` is an opening brace, a line with
// two spaces and `"count": 7`, and a closing brace with no line feed after it.
std::string countText(int64_t count) { return "{\n  \"count\": " + std::to_string(count) + "\n}"; }

struct Fixture {
  // Members are initialised in this order and destroyed in reverse: `path` needs `home`, and the
  // folder has to outlive the serialiser that writes into it.
  hxc::test::TestHomeFolder home;
  std::string path = home.path("store.json");
  std::shared_ptr<CounterRecord> record = std::make_shared<CounterRecord>();
  std::shared_ptr<hxc::BaseObservable<>> observable = hxc::make<hxc::BaseObservable<>>();
  std::shared_ptr<hxc::Serialiser> serialiser = std::make_shared<hxc::Serialiser>();

  // Reads `path` at the time of the call, so a test may point it elsewhere first, as the
  // failed-write test does.
  std::shared_ptr<hxc::BaseError<>> init(hxc::Serialiser::Behaviour behaviour) {
    return serialiser->init(hxc::String(path), record, observable, behaviour);
  }

  // The files beside the store whose names begin with "store.json.corrupt-".
  std::vector<std::string> asideFiles() const {
    std::vector<std::string> found;
    // Does not descend into subfolders, and the order of entries is unspecified, so callers with
    // several results must sort.
    for (auto const& entry : fs::directory_iterator(home.root())) {
      std::string const name = entry.path().filename().string();
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      if (name.rfind("store.json.corrupt-", 0) == 0) {
        found.push_back(entry.path().string());
      }
    }
    return found;
  }
};

} // namespace

TEST(Serialiser, BehaviourStringNamesEachBehaviour) {
  EXPECT_EQ(hxc::Serialiser::BehaviourString(hxc::Serialiser::MayCreateMissingFile),
            "May Create Missing File");
  EXPECT_EQ(hxc::Serialiser::BehaviourString(hxc::Serialiser::RequireExistingFile),
            "Require Existing File");
  // A value that names no behaviour gets the text of the stricter one.
  EXPECT_EQ(hxc::Serialiser::BehaviourString(static_cast<hxc::Serialiser::Behaviour>(7)),
            "Require Existing File");
}

TEST(Serialiser, MissingFileIsCreatedByTheFirstChangeWhenCreationAllowed) {
  Fixture f;
  EXPECT_EQ(f.init(hxc::Serialiser::MayCreateMissingFile), nullptr);
  // Init accepts the missing file but leaves creating it to the first notification, which then
  // writes the default count of 7.
  EXPECT_FALSE(fs::exists(f.path));
  EXPECT_EQ(f.record->initCalls, 0);
  f.observable->notify();
  EXPECT_EQ(serialiserReadFile(f.path), countText(7));
}

TEST(Serialiser, MissingFileFailsInitAndIsNeverWrittenWhenRequired) {
  Fixture f;
  auto const error = f.init(hxc::Serialiser::RequireExistingFile);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "Could not create a reader for serialised path (" + f.path + ").");
  // A failed init must leave no observer behind, otherwise the notification below could create the
  // file that was required to exist.
  EXPECT_EQ(f.observable->observerCount(), 0u);
  f.observable->notify();
  EXPECT_FALSE(fs::exists(f.path));
}

TEST(Serialiser, ValidFileLoadsTheObjectOnceBeforeInitReturns) {
  Fixture f;
  serialiserWriteFile(f.path, "{\"count\": 42}");
  EXPECT_EQ(f.init(hxc::Serialiser::RequireExistingFile), nullptr);
  // Checked straight after init with no waiting, so loading has to finish within the call.
  EXPECT_EQ(f.record->initCalls, 1);
  EXPECT_EQ(f.record->count.load(), 42);
  EXPECT_EQ(serialiserReadFile(f.path), "{\"count\": 42}"); // nothing written at init
}

TEST(Serialiser, RefusedTreeFailsInitWithTheObjectsMessage) {
  Fixture f;
  serialiserWriteFile(f.path, "{\"count\": 1}");
  // The file is valid JSON, so the failure can come only from the record itself; permission to
  // create a missing file does not excuse it.
  f.record->refuse = true;
  auto const error = f.init(hxc::Serialiser::MayCreateMissingFile);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "Failed to init the object from its JSON (no thanks).");
  EXPECT_EQ(f.observable->observerCount(), 0u);
}

// Guards against losing a store that cannot be read (it may be the offline mutation queue or a
// collaboration history): the next write used to replace it without a trace.
TEST(Serialiser, EmptyOrInvalidFileIsMovedAsideNotOverwritten) {
  // An empty file, JSON cut off in the middle, and plain text ending in a byte that cannot occur
  // in UTF-8. Each gets a fresh fixture, so exactly one aside file is expected per round.
  for (std::string const content : {"", "{\"count\": 3,", "not json at all \xff"}) {
    Fixture f;
    serialiserWriteFile(f.path, content);
    hxc::test::CerrCapture capture;
    // Even the stricter behaviour succeeds here: the file did exist, and the record simply keeps
    // its default.
    EXPECT_EQ(f.init(hxc::Serialiser::RequireExistingFile), nullptr) << content;
    EXPECT_EQ(f.record->initCalls, 0);
    EXPECT_EQ(f.record->count.load(), 7);
    EXPECT_FALSE(fs::exists(f.path));
    std::vector<std::string> const aside = f.asideFiles();
    ASSERT_EQ(aside.size(), 1u) << content;
    EXPECT_EQ(serialiserReadFile(aside[0]), content);
    EXPECT_NE(capture.text().find("moved aside to " + aside[0]), std::string::npos);

    // The path is free again, so this write creates a new store and must leave the moved file
    // untouched.
    f.observable->notify();
    EXPECT_EQ(serialiserReadFile(f.path), countText(7));
    EXPECT_EQ(serialiserReadFile(aside[0]), content);
  }
}

TEST(Serialiser, SecondUnreadableFileGetsItsOwnAsideName) {
  Fixture f;
  hxc::test::CerrCapture quiet;
  serialiserWriteFile(f.path, "first");
  EXPECT_EQ(f.init(hxc::Serialiser::MayCreateMissingFile), nullptr);
  serialiserWriteFile(f.path, "second");
  // The second serialiser meets a new unreadable file at the same path while the first aside file
  // still exists; reusing that name would lose "first". It also shows that init accepts a null
  // observable.
  auto again = std::make_shared<hxc::Serialiser>();
  EXPECT_EQ(again->init(hxc::String(f.path), f.record, nullptr, hxc::Serialiser::MayCreateMissingFile),
            nullptr);
  std::vector<std::string> aside = f.asideFiles();
  ASSERT_EQ(aside.size(), 2u);
  std::vector<std::string> contents{serialiserReadFile(aside[0]), serialiserReadFile(aside[1])};
  // Folder order says nothing about which file was moved first, so the contents are sorted before
  // comparing.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first", "second"}));
}

// Guards against a folder at the store's path passing for an empty file (it opens for reading
// on Linux) and being moved or written over.
TEST(Serialiser, FolderAtThePathFailsInitUnderEitherBehaviour) {
  for (auto const behaviour : {hxc::Serialiser::MayCreateMissingFile, hxc::Serialiser::RequireExistingFile}) {
    Fixture f;
    fs::create_directory(f.path);
    auto const error = f.init(behaviour);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message, "Could not create a reader for serialised path (" + f.path + ").");
    EXPECT_TRUE(fs::is_directory(f.path));
    EXPECT_TRUE(f.asideFiles().empty());
  }
}

TEST(Serialiser, EveryChangeRewritesTheWholeFile) {
  Fixture f;
  // The trailing blank space makes the old file longer than the next text, so leftovers would show
  // if the file were not cut to its new length.
  serialiserWriteFile(f.path, countText(1) + "\n\n\n   ");
  ASSERT_EQ(f.init(hxc::Serialiser::RequireExistingFile), nullptr);
  // The text grows and then shrinks, from 123456 to -2, which covers both directions.
  for (int64_t const value : {5, 123456, -2}) {
    f.record->count = value;
    f.observable->notify();
    EXPECT_EQ(serialiserReadFile(f.path), countText(value));
  }
}

TEST(Serialiser, DestroyedSerialiserIgnoresLaterChanges) {
  Fixture f;
  ASSERT_EQ(f.init(hxc::Serialiser::MayCreateMissingFile), nullptr);
  // The fixture holds the only reference the test made; if the serialiser outlived this, the
  // observer count would not be zero.
  f.serialiser.reset();
  EXPECT_EQ(f.observable->observerCount(), 0u);
  f.observable->notify();
  EXPECT_FALSE(fs::exists(f.path));
}

TEST(Serialiser, UnprintableObjectLeavesTheFileAsItWas) {
  Fixture f;
  serialiserWriteFile(f.path, countText(9));
  ASSERT_EQ(f.init(hxc::Serialiser::RequireExistingFile), nullptr);
  f.record->unprintable = true;
  hxc::test::CerrCapture capture;
  // Called directly, without a notification. The file must keep the 9 it was loaded from rather
  // than become empty.
  f.serialiser->serialise();
  EXPECT_EQ(serialiserReadFile(f.path), countText(9));
  EXPECT_NE(capture.text().find("Serialiser::serialise: nothing written to " + f.path), std::string::npos);
}

// Guards against a failed write vanishing without a trace; the next change writes again.
TEST(Serialiser, FailedWriteIsLoggedAndRetriedOnTheNextChange) {
  Fixture f;
  // The folder "later" does not exist yet. Init treats this like any missing file, and the problem
  // surfaces only at the first write.
  f.path = f.home.path("later/store.json");
  ASSERT_EQ(f.init(hxc::Serialiser::MayCreateMissingFile), nullptr);
  {
    hxc::test::CerrCapture capture;
    f.observable->notify();
    EXPECT_NE(capture.text().find("Serialiser::serialise: failed to write " + f.path), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(f.path));
  // With the folder in place the same serialiser succeeds, so one failure must not stop it from
  // observing.
  fs::create_directory(f.home.path("later"));
  f.record->count = 8;
  f.observable->notify();
  EXPECT_EQ(serialiserReadFile(f.path), countText(8));
}

TEST(Serialiser, ChangesFromSeveralThreadsLeaveOneCompleteText) {
  Fixture f;
  ASSERT_EQ(f.init(hxc::Serialiser::MayCreateMissingFile), nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&f, t] {
      for (int i = 0; i < 25; ++i) {
        // Storing and notifying are two steps, so another thread may store in between. Which value
        // ends up last is open, and the test compares with whatever `count` finally holds.
        f.record->count = t * 100 + i;
        f.observable->notify();
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  f.observable->notify(); // after the threads: the file must now hold the final state
  EXPECT_EQ(serialiserReadFile(f.path), countText(f.record->count.load()));
}
