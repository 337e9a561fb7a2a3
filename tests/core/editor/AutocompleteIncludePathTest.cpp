// Completion of include paths over a project tree in a scratch folder: TeX files, bibliographies
// and images by command, folders to walk down, the images, subfiles and graphics-path folders,
// cached items, thumbnails decoded in the background and downscaled, and a file system that is
// no longer there.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/editor/AutocompleteManager.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/settings/Image.h"
#include "platform/images/PlatformImage.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/editor/AutocompleteTestSupport.h"

namespace zd {
namespace {

// A 300 by 200 pixel PNG of one colour (written by a few lines of Python with zlib).
std::string const kIncludeTestPNG(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x01\x2c\x00\x00\x00\xc8"
    "\x08\x02\x00\x00\x00\xdd\xbd\x4b\x02\x00\x00\x01\xb1\x49\x44\x41\x54\x78\xda\xed\xd3\x41\x0d\x00"
    "\x00\x08\x03\xb1\xc9\x99\x7f\x15\xc8\x42\x06\x0f\x9a\x54\xc1\x25\x97\x69\x81\x43\x91\x00\x4c\x08"
    "\x26\x04\x4c\x08\x26\x04\x4c\x08\x26\x04\x4c\x08\x26\x04\x4c\x08\x26\x04\x4c\x08\x26\x04\x4c\x08"
    "\x26\x04\x4c\x08\x26\x04\x4c\x08\x26\x04\x4c\x08\x26\x04\x4c\x08\x26\x04\x4c\x08\x26\x04\x4c\x08"
    "\x26\x04\x4c\x08\x26\x04\x4c\x08\x26\x04\x4c\x08\x26\x04\x4c\x08\x26\x04\x4c\x08\x26\x04\x4c\x08"
    "\x26\x04\x4c\x08\x26\x04\x4c\x08\x26\x04\x4c\x08\x26\x04\x4c\x08\x26\x04\x4c\x08\x26\x04\x4c\x08"
    "\x26\x04\x4c\x08\x26\x04\x4c\x08\x26\x04\x4c\x08\x26\x04\x4c\x08\x26\x04\x4c\x08\x26\x04\x4c\x08"
    "\x26\x04\x4c\x08\x26\x04\x13\xaa\x00\x26\x04\x13\x02\x26\x04\x13\x02\x26\x04\x13\x02\x26\x04\x13"
    "\x02\x26\x04\x13\x02\x26\x04\x13\x02\x26\x04\x13\x02\x26\x04\x13\x02\x26\x04\x13\x02\x26\x04\x13"
    "\x02\x26\x04\x13\x02\x26\x04\x13\x02\x26\x04\x13\x02\x26\x04\x13\x02\x26\x04\x13\x02\x26\x04\x13"
    "\x02\x26\x04\x13\x02\x26\x04\x13\x02\x26\x04\x13\x02\x26\x04\x13\x02\x26\x04\x13\x02\x26\x04\x13"
    "\x02\x26\x04\x13\x02\x26\x04\x13\x02\x26\x04\x13\x02\x26\x04\x13\x02\x26\x04\x13\x02\x26\x04\x13"
    "\x02\x26\x04\x13\x02\x26\x04\x13\x02\x26\x04\x13\x02\x26\x04\x13\x82\x09\x55\x00\x13\x82\x09\x01"
    "\x13\x82\x09\x01\x13\x82\x09\x01\x13\x82\x09\x01\x13\x82\x09\x01\x13\x82\x09\x01\x13\x82\x09\x01"
    "\x13\x82\x09\x01\x13\x82\x09\x01\x13\x82\x09\x01\x13\x82\x09\x01\x13\x82\x09\x01\x13\x82\x09\x01"
    "\x13\x82\x09\x01\x13\x82\x09\x01\x13\x82\x09\x01\x13\x82\x09\x01\x13\x82\x09\x01\x13\x82\x09\x01"
    "\x13\x82\x09\x01\x13\x82\x09\x01\x13\x82\x09\x01\x13\x82\x09\x01\x13\x82\x09\x01\x13\x82\x09\x01"
    "\x13\x82\x09\x01\x13\x82\x09\x01\x13\x82\x09\x01\x13\x82\x09\x01\x13\x82\x09\x01\x13\x82\x09\x01"
    "\x13\x82\x09\xc1\x84\x80\x09\xc1\x84\x80\x09\xe1\xa7\x05\xc5\xd0\x68\x01\xdf\x48\xf7\xf1\x00\x00"
    "\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    490);

// Stands in for the owner of the project tree. The root is a plain public member, so a test can
// replace it or set it to null between two queries and see how the manager answers.
class IncludeTestDelegate : public AutocompleteManagerDelegate {
public:
  std::shared_ptr<FileSystemItem> rootSearchItem() override { return root; }
  std::shared_ptr<FileSystemItem> root;
};

// Writes a small project to disk and wires a manager to it. Members are destroyed in reverse order
// of declaration, so the manager and delegate go before the priority store and the scratch folder
// they were set up with. A new member that depends on the folder belongs below it.
struct IncludeTestRig {
  IncludeTestRig() {
    // The names matter here, not the contents. `notes.txt` and `.hidden.tex` appear in no expected
    // set below, so they check that other file types and dot files are left out.
    for (char const* file : {"main.tex", "refs.bib", "notes.txt", ".hidden.tex", "chapters/intro.tex",
                             "chapters/outline.tex", "subfiles/part.tex", "figures/.keep"}) {
      test::writeFile(folder.path(std::string("project/") + file), "x");
    }
    // The upper-case extension checks that image files are recognised whatever the case of their
    // suffix.
    test::writeFile(folder.path("project/logo.PNG"), kIncludeTestPNG);
    test::writeFile(folder.path("project/figures/fig1.png"), kIncludeTestPNG);
    test::writeFile(folder.path("project/images/broken.png"), "not an image at all");
    // The command table holds two aliases: `addbibresource` completes like `bibliography`, and
    // `input` completes like `include`. The tests rely on both.
    auto base = test::containerFromText("=addbibresource:bibliography\n=input:include\n", scratch.store);
    base->rebuildAll();
    delegate = std::make_shared<IncludeTestDelegate>();
    // The root has to name a file system the program knows, here "local". The last single-threaded
    // test swaps in an unknown name to get empty answers from the same folder.
    delegate->root = makeFileSystemItem(hxc::String(folder.path("project").c_str()), "local");
    manager = std::make_shared<AutocompleteManager>();
    manager->safeInit(delegate, base, scratch.store);
  }

  // Collects the offered keys into a set, so the order of the answer is not checked and a key
  // offered twice would not show. Each call also checks that every offered item carries its key as
  // title and belongs to the second stage.
  std::set<std::string> keys(char const* name, char const* fragment) {
    std::set<std::string> found;
    for (auto const& item : manager->autocompletesForIncludeFirstStagePartialSecondStage(name, fragment)) {
      found.insert(item->key().getStdString());
      EXPECT_EQ(item->title(), item->key());
      EXPECT_EQ(item->stage(), AutocompleteItem::SecondStage);
    }
    return found;
  }
  // Runs a fresh query and picks one item by its exact key, or returns null when the key is not
  // offered. Callers that dereference the result directly depend on the key being there.
  std::shared_ptr<AutocompleteItem> item(char const* name, char const* fragment, char const* key) {
    for (auto const& found : manager->autocompletesForIncludeFirstStagePartialSecondStage(name, fragment)) {
      if (found->key() == key) {
        return found;
      }
    }
    return nullptr;
  }

  test::ScratchFolder folder;
  test::ScratchPriorityStore scratch;
  std::shared_ptr<IncludeTestDelegate> delegate;
  std::shared_ptr<AutocompleteManager> manager;
};

TEST(AutocompleteIncludePathTest, OffersByCommandAndFolder) {
  IncludeTestRig rig;
  // A null container must be accepted before anything else has been absorbed. It brings no
  // graphics paths, so the expected sets below come from the next call alone.
  rig.manager->absorbParseResultsGraphicsPathsForPath(nullptr, {}, "");
  auto container = std::make_shared<AutocompleteItemContainer>();
  container->safeInit();
  // An empty container is enough to register `figures` as a graphics path. This is what lets
  // `fig1.png` be offered without its folder in the table below.
  rig.manager->absorbParseResultsGraphicsPathsForPath(container, {"figures"}, "");

  struct PathCase {
    char const* name;
    char const* fragment;
    std::set<std::string> expected;
  };
  std::set<std::string> const folders{"chapters/", "figures/", "images/", "subfiles/"};
  // Takes its argument by value and adds the four folders to that copy, so the shared `folders`
  // set stays as it is. An empty fragment lists the folders beside the matching files.
  auto with = [&folders](std::set<std::string> more) {
    more.insert(folders.begin(), folders.end());
    return more;
  };
  // With an empty fragment, files of the root, of `subfiles/` and `images/`, and of the graphics
  // path are offered directly, while those in `chapters/` show only once that folder is typed. So
  // `include` offers `subfiles/part.tex` but not `chapters/intro.tex`. Folder names match by case,
  // hence nothing for `Chapters/`, and a command with no file type of its own, such as
  // `usepackage`, gets the folders alone.
  std::vector<PathCase> const cases{
      {"include", "", with({"main.tex", "subfiles/part.tex"})},
      {"input", "m", {"main.tex"}},
      {"includegraphics", "", with({"logo.PNG", "fig1.png", "images/broken.png"})},
      {"bibliography", "", with({"refs.bib"})},
      {"include", "chapters/", {"chapters/intro.tex", "chapters/outline.tex"}},
      {"include", "chapters/in", {"chapters/intro.tex"}},
      {"include", "Chapters/", {}},
      {"include", "nowhere/", {}},
      {"includegraphics", "figures/", {"figures/fig1.png"}},
      {"usepackage", "", folders},
  };
  // The cases share one rig, so later ones also run against items already cached by earlier ones.
  // A result must not depend on which queries came before.
  for (PathCase const& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " {" + c.fragment + "}");
    EXPECT_EQ(rig.keys(c.name, c.fragment), c.expected);
  }

  // A file inserts its path without the extension (with it after a bibliography-resource
  // command); a folder keeps the argument open.
  EXPECT_EQ(rig.item("bibliography", "r", "refs.bib")->replacementOverrideText(), "refs");
  // Same file and fragment as the line above, but reached through the alias. The choice to keep
  // the extension therefore follows the typed command, not the file type or the command it is an
  // alias of.
  EXPECT_EQ(rig.item("addbibresource", "r", "refs.bib")->replacementOverrideText(), "refs.bib");
  EXPECT_EQ(rig.item("include", "chapters/i", "chapters/intro.tex")->replacementOverrideText(), "chapters/intro");
  // A folder is not a finished argument: accepting `chapters/` has to leave the brace open so that
  // completion can go on inside it.
  EXPECT_TRUE(rig.item("include", "ch", "chapters/")->unfinishedSecondStage());

  // The figure reached through the graphics path and directly is one item.
  auto const throughPath = rig.item("includegraphics", "fig", "fig1.png");
  ASSERT_NE(throughPath, nullptr);
  // The same object is found first under the key `fig1.png` and now under `figures/fig1.png`. A
  // cached item's key thus follows the latest query, and code that holds on to an item must not
  // expect its key to stay put.
  EXPECT_EQ(rig.item("includegraphics", "figures/", "figures/fig1.png"), throughPath);

  // Accepting a file through the manager's suggestions inserts the path and closes the brace.
  auto const suggestions = rig.manager->autocompletesForFirstStagePartialSecondStage("include", "chapters/o");
  // The general entry point must hand `include` over to the path completion. The fragment
  // `chapters/o` leaves one match, since `intro.tex` does not start with `o`.
  ASSERT_EQ(suggestions.size(), 1u);
  EXPECT_EQ(suggestions[0]->key(), "chapters/outline.tex");
}

TEST(AutocompleteIncludePathTest, ThumbnailsAreDecodedInTheBackgroundAndDownscaled) {
  IncludeTestRig rig;
  // Asking for the items is what starts the decoding. The shared pointers are kept so that the
  // thumbnails can be read from these same items once the work is done.
  auto const logo = rig.item("includegraphics", "logo", "logo.PNG");
  auto const broken = rig.item("includegraphics", "images/", "images/broken.png");
  ASSERT_NE(logo, nullptr);
  ASSERT_NE(broken, nullptr);
  // The main loop has to run here because finished thumbnails are handed to the items on the
  // application queue. Just blocking this thread would leave the count of pending thumbnails above
  // zero.
  ASSERT_TRUE(test::runMainLoopUntil([&rig] { return rig.manager->thumbnailsPending() == 0; }));
  auto const thumbnail = logo->thumbnailImage();
  ASSERT_NE(thumbnail, nullptr);
  ASSERT_NE(thumbnail->platformImage(), nullptr);
  EXPECT_EQ(thumbnail->platformImage()->pixelWidth(), AutocompleteManager::kThumbnailLongestSide);
  // The shorter side keeps the proportion of the 300 by 200 source. The number fits a longest side
  // of 128: 128 × 200 / 300 = 85.3, cut to 85.
  EXPECT_EQ(thumbnail->platformImage()->pixelHeight(), 85);
  // An image that does not decode keeps what it had (the icon, when there is one).
  if (auto kept = broken->thumbnailImage()) {
    // Only the absence of a downscaled picture is checked, because whether an icon exists depends
    // on the platform. A missing platform image counts as width 0, which also passes.
    EXPECT_NE(kept->platformImage() ? kept->platformImage()->pixelWidth() : 0, AutocompleteManager::kThumbnailLongestSide);
  }
}

TEST(AutocompleteIncludePathTest, AFileSystemThatIsGoneAndABoundedCache) {
  IncludeTestRig rig;
  // The path still exists on disk, so the empty answer is due to the file system name alone.
  rig.delegate->root = makeFileSystemItem(hxc::String(rig.folder.path("project").c_str()), "unregistered-fs");
  EXPECT_TRUE(rig.manager->autocompletesForIncludeFirstStagePartialSecondStage("include", "").empty());
  // A delegate may also have no root at all, which has to give an empty list as well.
  rig.delegate->root = nullptr;
  EXPECT_TRUE(rig.manager->autocompletesForIncludeFirstStagePartialSecondStage("include", "").empty());

  // An item is made even when its file system cannot be reached; it merely has no thumbnail.
  // Holding `first` until the end also keeps its address in use, so the pointer comparison at the
  // end cannot be fooled by a new item placed at the same spot.
  auto const first = rig.manager->includeItemForFileSystemItem(makeFileSystemItem("/a/0.png", "unregistered-fs"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->thumbnailImage(), nullptr);
  std::shared_ptr<AutocompleteItem> last;
  // Starting at 1 adds exactly as many items as the cache may hold. Together with `/a/0.png` that
  // is one too many, so one item has to go.
  for (size_t i = 1; i <= AutocompleteManager::kIncludeItemCacheLimit; ++i) {
    last = rig.manager->includeItemForFileSystemItem(
        makeFileSystemItem(hxc::String(("/a/" + std::to_string(i) + ".png").c_str()), "unregistered-fs"));
  }
  std::string const lastPath = "/a/" + std::to_string(AutocompleteManager::kIncludeItemCacheLimit) + ".png";
  // A new file system item with the same path and file system name must find the cached completion
  // item. This is asked before `/a/0.png`, because that request puts another item into a full
  // cache.
  EXPECT_EQ(rig.manager->includeItemForFileSystemItem(makeFileSystemItem(hxc::String(lastPath.c_str()), "unregistered-fs")),
            last);
  // The least recently used went.
  EXPECT_NE(rig.manager->includeItemForFileSystemItem(makeFileSystemItem("/a/0.png", "unregistered-fs")), first);
}

// Decoding runs on a background queue while the application queue goes on asking: the items are
// set only on the application queue (ThreadSanitizer checks this in CI).
TEST(AutocompleteThreads, IncludeThumbnailsDecodeWhileQueriesGoOn) {
  IncludeTestRig rig;
  for (int i = 0; i < 8; ++i) {
    test::writeFile(rig.folder.path("project/images/shot" + std::to_string(i) + ".png"), kIncludeTestPNG);
  }
  std::vector<std::shared_ptr<AutocompleteItem>> shots;
  for (int round = 0; round < 3; ++round) {
    // The fragment `images/s` picks the eight shots and leaves out `broken.png`, which lies in the
    // same folder. The main loop is not run between the rounds, so they query while decoding may
    // still be under way.
    auto const found = rig.manager->autocompletesForIncludeFirstStagePartialSecondStage("includegraphics", "images/s");
    ASSERT_EQ(found.size(), 8u);
    if (round == 0) {
      shots = found;
    } else {
      for (size_t i = 0; i < found.size(); ++i) {
        // Comparing by index also requires the order of the answer to stay the same from round to
        // round.
        EXPECT_EQ(found[i], shots[i]); // the cached items, decoded or not yet
      }
    }
  }
  ASSERT_TRUE(test::runMainLoopUntil([&rig] { return rig.manager->thumbnailsPending() == 0; }));
  for (auto const& shot : shots) {
    ASSERT_NE(shot->thumbnailImage(), nullptr);
    ASSERT_NE(shot->thumbnailImage()->platformImage(), nullptr);
    EXPECT_EQ(shot->thumbnailImage()->platformImage()->pixelWidth(), AutocompleteManager::kThumbnailLongestSide);
  }
}

} // namespace
} // namespace zd
