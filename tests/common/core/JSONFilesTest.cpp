// Tests of the JSON file functions: reading a file into a tree, and writing records' JSON at
// once (test build mode) or on the process-wide writer queue.
#include "common/core/JSONFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

#include "common/core/JSONSerialisable.h"
#include "common/system/BuildMode.h"
#include "common/system/Queue.h"
#include "tests/common/core/JSONTestSupport.h"
#include "tests/common/system/TestHomeFolder.h"

namespace {

namespace fs = std::filesystem;
using hxc::test::dictionary;
using hxc::test::integer;
using hxc::test::text;

class NameRecord final : public hxc::JSONSerialisable {
public:
  // Reads name at the moment of the call, which lets a test tell whether a write took its data
  // before or after a later change.
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override {
    return dictionary({{"name", text(name)}});
  }
  std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const&) override {
    return nullptr;
  }
  hxc::String name;
};

// A file that cannot be opened reads as an empty string, so a write that did not happen shows up
// as a text mismatch.
std::string readFile(std::string const& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeFile(std::string const& path, std::string const& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes can be read back as
  // soon as the function returns.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Waits until every write requested so far on the writer queue has run.
bool drainWriterQueue() {
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  // This block is queued behind the earlier writes, so its promise is fulfilled after them as long
  // as the queue runs blocks in order.
  hxc::jsonWriterQueue()->dispatch([&done] { done.set_value(); });
  // The bounded wait turns a stuck queue into a false result instead of a hung test.
  return finished.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

} // namespace

TEST(JSONFiles, ParseJsonFromPathReadsATree) {
  hxc::test::TestHomeFolder home;
  // The file has "b" before "a" while the expected tree lists "a" first; the comparison must not
  // depend on member order.
  writeFile(home.path("a.json"), "{\"b\": [1, true], \"a\": \"\xc3\xa9\"}");
  auto const [tree, error] = hxc::parseJsonFromPath(hxc::String(home.path("a.json")));
  EXPECT_EQ(error, nullptr);
  EXPECT_TRUE(hxc::test::sameTree(
      tree.get(), dictionary({{"a", text("\xc3\xa9")}, {"b", hxc::test::array({integer(1), hxc::test::boolean(true)})}}).get()));
}

TEST(JSONFiles, ParseJsonFromPathNamesEachFailure) {
  hxc::test::TestHomeFolder home;
  writeFile(home.path("empty.json"), "");
  // In UTF-8 the byte E9 opens a three-byte sequence, but a quote follows, so decoding fails
  // before any JSON is parsed.
  writeFile(home.path("latin1.json"), "{\"a\": \"\xe9\"}");
  writeFile(home.path("broken.json"), "{\"a\": ");
  struct Case {
    std::string name;
    char const* message;
  };
  // An empty file can be read and decoded, so it counts as a parse failure and not as a read
  // error.
  Case const cases[] = {
      {"missing.json", "deserialiseFromPath: error reading from path: "},
      {"empty.json", "deserialiseFromPath: failed to parse json from path: "},
      {"latin1.json", "deserialiseFromPath: failed to decode utf from path: "},
      {"broken.json", "deserialiseFromPath: failed to parse json from path: "},
  };
  hxc::test::CerrCapture quiet; // the parser logs its own line for text that is not JSON
  for (Case const& c : cases) {
    std::string const path = home.path(c.name);
    auto const [tree, error] = hxc::parseJsonFromPath(hxc::String(path));
    EXPECT_EQ(tree, nullptr) << c.name;
    EXPECT_EQ(hxc::test::messageOf(error), c.message + path) << c.name;
  }
}

TEST(JSONFiles, TestBuildModeWritesBeforeReturningAndMakesTheFolder) {
  hxc::test::TestHomeFolder home;
  // In another mode the write may still be pending when the file is read below, so the check would
  // prove nothing.
  if (hxc::currentAppBuildMode() != hxc::kBuildModeTest) {
    GTEST_SKIP() << "this process decided another build mode before the test environment was set";
  }
  NameRecord record;
  record.name = "first";
  // Neither deep nor deep/er exists yet; the write has to create both levels.
  std::string const path = home.path("deep/er/record.json");
  hxc::serialiseToPathInBackground(record, hxc::String(path));
  // If the record were still read after the call returned, the file would hold this name instead
  // of "first".
  record.name = "changed later";
  EXPECT_EQ(readFile(path), "{\n  \"name\": \"first\"\n}");
}

TEST(JSONFiles, WriterQueueWritesLaterInTheOrderRequested) {
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("queued/record.json");
  // Both writes go to one path, so the final content reveals their order: 2 remains only if the
  // second request ran last.
  hxc::writeJSONTreeToPath(dictionary({{"n", integer(1)}}), hxc::String(path), hxc::JSONWriteTiming::OnWriterQueue);
  hxc::writeJSONTreeToPath(dictionary({{"n", integer(2)}}), hxc::String(path), hxc::JSONWriteTiming::OnWriterQueue);
  // Must come before the read, and before home goes out of scope while writes into it are still
  // pending.
  ASSERT_TRUE(drainWriterQueue());
  EXPECT_EQ(readFile(path), "{\n  \"n\": 2\n}");
}

TEST(JSONFiles, WriteFailuresAreLoggedOneLineEach) {
  hxc::test::TestHomeFolder home;
  // A regular file named plain makes it impossible to create a parent folder for plain/a.json.
  writeFile(home.path("plain"), "x");
  // A directory already sits at the target path, so the atomic write cannot put a file there.
  fs::create_directory(home.path("folder.json"));
  struct Case {
    hxc::test::Tree tree;
    std::string path;
    std::string line;
  };
  std::string const prefix = "JSONSerialisable::serialiseToPathInBackground: ";
  // The cases fail at successive stages: turning the tree into text, making the parent folder, and
  // writing the file.
  Case const cases[] = {
      {nullptr, home.path("a.json"), prefix + "failed to convert json to string: "},
      {dictionary({}), home.path("plain/a.json"), prefix + "failed to create parent folder: " + home.path("plain") + "\n"},
      {dictionary({}), home.path("folder.json"), prefix + "failed to write atomically to path: writeAtomicallyToPath(): "},
  };
  for (Case const& c : cases) {
    // A fresh capture per case keeps an earlier case's line from satisfying a later one.
    hxc::test::CerrCapture capture;
    hxc::writeJSONTreeToPath(c.tree, hxc::String(c.path), hxc::JSONWriteTiming::AtOnce);
    // Searches for a part of the log because some expected strings stop before the end of the
    // line, where further detail may follow.
    EXPECT_NE(capture.text().find(c.line), std::string::npos) << capture.text();
  }
  // The failed write must leave the existing folder in place.
  EXPECT_TRUE(fs::is_directory(home.path("folder.json")));
}
