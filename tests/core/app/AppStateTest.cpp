// Application state: recent items (promotion, clearing, the flush that keeps items of file
// systems not registered yet), never-ask paths, the file form with its legacy key and error
// texts, and display paths of recent-item records.
#include <gtest/gtest.h>

#include "common/core/JSONObject.h"
#include "core/app/AppState.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"
#include "tests/core/WholeDiskTestFileSystem.h"
#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

// Checks the lists AppState keeps, first through direct calls and then through their JSON form,
// and after that the display records RecentFileSystemItem derives from a list of items. Each state
// comes from makeTestAppState, which runs safeInit before anything else is called on it. The
// states are separate objects, but file systems are looked up in one global manager, so a test
// that registers one also has to retire it.
std::shared_ptr<AppState> makeTestAppState() {
  auto state = std::make_shared<AppState>();
  state->safeInit();
  return state;
}

// Returns the paths in list order, front first, so one comparison checks both content and order.
// The file system of an item is left out.
std::vector<std::string> appStateTestPaths(AppState& state) {
  std::vector<std::string> result;
  for (auto const& item : state.recentItems()) {
    result.push_back(item->path.getStdString());
  }
  return result;
}

TEST(AppState, PromotionClearingAndFiring) {
  auto const state = makeTestAppState();
  int fired = 0;
  auto const token = state->addObserverBlock([&fired] { ++fired; });
  // Each promotion puts its item at the front, so the loop ends with /a, /b, /c.
  for (char const* path : {"/c", "/b", "/a"}) {
    state->promoteRecentItem(makeFileSystemItem(path, "elsewhere"));
  }
  state->promoteRecentItem(makeFileSystemItem("/c", "elsewhere")); // third moves to the front
  EXPECT_EQ(appStateTestPaths(*state), (std::vector<std::string>{"/c", "/a", "/b"}));
  state->promoteRecentItem(nullptr);
  // Three promotions in the loop, one of /c and one of null make five. A null item adds nothing to
  // the list but still notifies the observers.
  EXPECT_EQ(fired, 5);
  EXPECT_EQ(state->numberOfRecentItems(), 3u);
  // With three items, index 3 is one past the end and gives an empty result.
  EXPECT_FALSE(state->recentItemAtIndex(3));
  EXPECT_EQ(state->recentItemAtIndex(2)->path, hxc::String("/b"));
  state->clearRecentItem(makeFileSystemItem("/a", "elsewhere"));
  state->clearRecentItem(makeFileSystemItem("/a", "other"));
  EXPECT_EQ(appStateTestPaths(*state), (std::vector<std::string>{"/c", "/b"}));
  // Both clearing calls notify, 5 + 2, although the second finds no match and leaves the list as
  // it was.
  EXPECT_EQ(fired, 7);
  state->neverAskAboutPath("Users/Vod/Paper/Intro.tex");
  // Never-ask paths are compared without regard to case.
  EXPECT_FALSE(state->canAskAboutPath("users/vod/paper/intro.TEX"));
  EXPECT_TRUE(state->canAskAboutPath("users/vod/paper/other.tex"));
  state->clearRecentItemsList();
  EXPECT_EQ(state->numberOfRecentItems(), 0u);
  // Clearing the recent items leaves the never-ask paths in force.
  EXPECT_FALSE(state->canAskAboutPath("USERS/VOD/PAPER/INTRO.TEX"));
}

TEST(AppState, FlushDropsMissingLocalItemsAndDuplicatesButKeepsUnregisteredOnes) {
  test::ScratchFolder scratch;
  test::writeFile(scratch.path("a.tex"), "a");
  test::writeFile(scratch.path("b.tex"), "b");
  auto const json = std::make_shared<hxc::JSONDictionary>();
  auto items = std::make_shared<hxc::JSONArray>();
  for (auto const& [path, fileSystem] :
       std::vector<std::pair<std::string, std::string>>{{scratch.path("a.tex"), "local"},
                                                        {scratch.path("b.tex"), "local"},
                                                        {scratch.path("gone.tex"), "local"},
                                                        {"/project/main.tex", "shared-later"},
                                                        {scratch.path("a.tex"), "local"}}) {
    // The records are written by the item's own jsonRepresentation, so the input has the form the
    // reader expects.
    items->elements.push_back(makeFileSystemItem(hxc::String(path), hxc::String(fileSystem))->jsonRepresentation());
  }
  json->members["recent_items"] = items;
  auto const state = makeTestAppState();
  ASSERT_EQ(state->initWithJSONRepresentation(json), nullptr);
  // Five records go in and three remain after reading alone. The local file that does not exist is
  // dropped, and the second a.tex is merged into the first, which keeps its place. The project
  // item stays because its file system is unknown, so its absence can't be established.
  EXPECT_EQ(appStateTestPaths(*state),
            (std::vector<std::string>{scratch.path("a.tex"), scratch.path("b.tex"), "/project/main.tex"}));
  // Flushing a list that is already tidy must change nothing.
  state->flushStaleRecentItems();
  EXPECT_EQ(state->numberOfRecentItems(), 3u);
}

TEST(AppState, FileFormLegacyKeyAndOrder) {
  auto const state = makeTestAppState();
  auto const legacy = hxc::parseJSONObjectFromString(R"({"queriedCreatePaths": ["B", "aa", "a"]})");
  ASSERT_EQ(state->initWithJSONRepresentation(legacy), nullptr);
  auto const written = hxc::jsonObjectToString(state->jsonRepresentation()).first.getStdString();
  auto const reread = std::static_pointer_cast<hxc::JSONDictionary>(hxc::parseJSONObjectFromString(written));
  auto const paths = std::static_pointer_cast<hxc::JSONArray>(reread->members["queried_create_paths"]);
  ASSERT_EQ(paths->elements.size(), 3u);
  std::vector<std::string> order;
  for (auto const& path : paths->elements) {
    order.push_back(std::static_pointer_cast<hxc::JSONString>(path)->value.getStdString());
  }
  // The paths come back in lower case, shorter ones first and alphabetically within a length.
  // Plain alphabetical order would give a, aa, b.
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "aa"}));
  EXPECT_EQ(reread->members.count("queriedCreatePaths"), 0u);
  // Compared in the written text, because a dictionary that has been parsed again need not show
  // the order of the keys in the file.
  EXPECT_LT(written.find("queried_create_paths"), written.find("recent_items"));
}

TEST(AppState, ReadingErrors) {
  struct Case {
    char const* text;
    char const* message;
  };
  // All the texts are well-formed JSON, so the errors come from reading the state and not from the
  // parser. In the two rows with a wrong recent_items, the closing figure changes with the kind of
  // value found.
  Case const cases[] = {
      {R"([1, 2])", "JSON data does not contain a valid dictionary."},
      {R"({"recent_items": {}})", "Recent items data data is of bad type (expected array) [1]: 4"},
      {R"({"recent_items": "x"})", "Recent items data data is of bad type (expected array) [1]: 1"},
      {R"({"recent_items": [{"path": 3}]})", "Failed to retrieve a valid recent item object from its data: "},
      {R"({"queried_create_paths": {}})", "Queriee create paths is not a valid array."},
      {R"({"queriedCreatePaths": [1]})", "Path is not a valid string."},
  };
  for (auto const& c : cases) {
    // A new state for each case, so nothing read before one error can affect the next.
    auto const state = makeTestAppState();
    auto const error = state->initWithJSONRepresentation(hxc::parseJSONObjectFromString(c.text));
    ASSERT_TRUE(error) << c.text;
    // Only the beginning is compared, as a message may go on with details of the failure.
    EXPECT_TRUE(error->message.hasPrefix(c.message)) << error->message;
  }
}

TEST(RecentFileSystemItem, DisplayPathsAreLengthenedUntilTheyDiffer) {
  struct Case {
    std::vector<char const*> paths;
    std::vector<std::string> shown;
  };
  // Leading folders are added only to names that clash. In the first case main.tex occurs twice
  // and gains one folder, while notes.tex stays short. In the second, b/c.tex still clashes, so a
  // further folder is needed. Equal paths never come to differ, so lengthening ends when the
  // components run out, leaving "same/p.tex" twice.
  Case const cases[] = {
      {{"x/main.tex", "y/main.tex", "y/notes.tex"}, {"x/main.tex", "y/main.tex", "notes.tex"}},
      {{"a/b/c.tex", "d/b/c.tex"}, {"a/b/c.tex", "d/b/c.tex"}},
      {{"/same/p.tex", "/same/p.tex", ""}, {"same/p.tex", "same/p.tex"}},
  };
  for (auto const& c : cases) {
    std::vector<std::shared_ptr<FileSystemItem>> items;
    for (auto const* path : c.paths) {
      // These tests register no file system under this name, so the names shown have to come from
      // the paths alone.
      items.push_back(makeFileSystemItem(path, "unregistered"));
    }
    std::vector<std::string> shown;
    for (auto const& record : RecentFileSystemItem::recentFileSystemItemsFromItemList(items)) {
      shown.push_back(record->displayPath.getStdString());
      EXPECT_FALSE(record->isVaneth());
    }
    EXPECT_EQ(shown, c.shown);
  }
}

// A file system that names its items by a title of its own (as the cloud-project one names a
// project's folder by the project's name).
class TitledRecentTestFileSystem : public LocalFileSystem {
public:
  // Paths below /projects/ get one fixed title, whatever the project. The others get their last
  // component, which is the plain file name and so does not count as a title of their own.
  hxc::String displayTitleForItem(Item const& item) override {
    return item->path.hasPrefix("/projects/") ? hxc::String("My Cloud Project") : item->path.lastPathComponent();
  }
};

TEST(RecentFileSystemItem, FileSystemTitlesAreShownAndNeverLengthened) {
  auto const fileSystem = std::make_shared<TitledRecentTestFileSystem>();
  ASSERT_EQ(fileSystem->init("recent-titled", "Titled", "/", ""), nullptr);
  ASSERT_EQ(FileSystemManager::globalManager()->registerFileSystem(fileSystem), nullptr);
  auto const records = RecentFileSystemItem::recentFileSystemItemsFromItemList(
      {makeFileSystemItem("/projects/abc/main.tex", "recent-titled"),
       makeFileSystemItem("/projects/def/main.tex", "recent-titled"), makeFileSystemItem("/x/a.tex", "recent-titled"),
       makeFileSystemItem("/y/a.tex", "recent-titled")});
  ASSERT_EQ(records.size(), 4u);
  EXPECT_TRUE(records[0]->usesFileSystemTitle);
  EXPECT_EQ(records[0]->displayPath, hxc::String("My Cloud Project"));
  // Both projects keep the same title although they clash, since path folders would say nothing
  // useful beside a title.
  EXPECT_EQ(records[1]->displayPath, hxc::String("My Cloud Project"));
  // No components are kept for a titled record, so there is nothing to lengthen it with.
  EXPECT_TRUE(records[0]->pathComponents.empty());
  // Here the title equals the file name, so the usual rule applies and the two a.tex are told
  // apart by their folders.
  EXPECT_EQ(records[2]->displayPath, hxc::String("x/a.tex"));
  EXPECT_EQ(records[3]->displayPath, hxc::String("y/a.tex"));
  // The manager outlives the test, so a file system left registered would be visible to the tests
  // that run after it.
  test::retireWholeDiskTestFileSystem("recent-titled");
}

} // namespace
} // namespace zd
