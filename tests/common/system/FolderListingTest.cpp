// Tests of the folder listings: one folder's entries, glob matches and the breadth-first walk.
#include "common/system/FileUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/system/FileTestSupport.h"
#include "tests/common/system/TestHomeFolder.h"

namespace hxc {
namespace {

namespace fs = std::filesystem;
using test::writeText;

std::vector<std::string> sorted(std::vector<String> const& strings) {
  std::vector<std::string> texts;
  for (String const& s : strings) {
    texts.push_back(s.getStdString());
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

TEST(FolderListing, ContentsOfDirectoryListEveryEntryJoinedToTheFolder) {
  test::TestHomeFolder home;
  fs::create_directory(home.path("empty"));
  fs::create_directory(home.path("full"));
  writeText(home.path("full/a"), "");
  fs::create_directory(home.path("full/b"));
  auto const [empty, emptyError] = contentsOfDirectoryAtPath(String(home.path("empty")));
  EXPECT_EQ(emptyError, nullptr);
  EXPECT_EQ(sorted(empty), (std::vector<std::string>{home.path("empty/."), home.path("empty/..")}));
  auto const [full, fullError] = contentsOfDirectoryAtPath(String(home.path("full")));
  EXPECT_EQ(fullError, nullptr);
  EXPECT_EQ(sorted(full), (std::vector<std::string>{home.path("full/."), home.path("full/.."),
                                                    home.path("full/a"), home.path("full/b")}));
  auto const [missing, missingError] = contentsOfDirectoryAtPath(String(home.path("missing")));
  EXPECT_TRUE(missing.empty());
  ASSERT_NE(missingError, nullptr);
  EXPECT_EQ(missingError->message, String("contentsOfDirectoryAtPath: Could not open directory"));
}

TEST(FolderListing, PatternMatchesComeSortedAndOnlyThePatternIsAPattern) {
  test::TestHomeFolder home;
  // The folder's own name holds glob characters, which must match only themselves.
  std::string const folder = home.path("odd [a]*?");
  fs::create_directory(folder);
  fs::create_directory(home.path("odd ab"));
  for (char const* name : {"b.tex", "a.tex", "c.log"}) {
    writeText(folder + "/" + name, "");
    writeText(home.path("odd ab/") + name, "");
  }
  auto const [matches, error] =
      contentsOfDirectoryAtPathMatchingPattern(String(folder), String("*.tex"));
  EXPECT_EQ(error, nullptr);
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0], String(folder + "/a.tex"));
  EXPECT_EQ(matches[1], String(folder + "/b.tex"));
  auto const [none, noneError] =
      contentsOfDirectoryAtPathMatchingPattern(String(folder), String("*.pdf"));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(noneError, nullptr);
  auto const [missing, missingError] =
      contentsOfDirectoryAtPathMatchingPattern(String(home.path("missing")), String("*"));
  EXPECT_TRUE(missing.empty());
  EXPECT_EQ(missingError, nullptr);
}

TEST(FolderListing, PatternFolderExpandsTildeToTheHomeFolder) {
  test::TestHomeFolder home;
  writeText(home.path("x.tex"), "");
  auto const [matches, error] =
      contentsOfDirectoryAtPathMatchingPattern(String("~"), String("*.tex"));
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0], String(home.path("x.tex")));
}

// root: A/x, b, link -> A (a link is never reported or walked).
void makeWalkTree(std::string const& root) {
  fs::create_directories(root + "/A");
  writeText(root + "/A/x", "");
  writeText(root + "/b", "");
  fs::create_symlink(root + "/A", root + "/link");
}

std::vector<std::pair<std::string, bool>> walk(std::string const& root, IterationAction forA,
                                               std::shared_ptr<BaseError<>>* error = nullptr) {
  std::vector<std::pair<std::string, bool>> calls;
  auto const result = iterateOverFolder(String(root), [&](String const& relative, bool isFolder) {
    calls.emplace_back(relative.getStdString(), isFolder);
    return relative == String("A") ? forA : IterationContinue;
  });
  if (error != nullptr) {
    *error = result;
  }
  return calls;
}

TEST(FolderListing, WalkIsBreadthFirstAndSkipsLinks) {
  test::TestHomeFolder home;
  makeWalkTree(home.path("root"));
  std::shared_ptr<BaseError<>> error;
  auto const calls = walk(home.path("root"), IterationContinue, &error);
  EXPECT_EQ(error, nullptr);
  ASSERT_EQ(calls.size(), 3u);
  // Both root entries come first, in the file system's order; A/x after them.
  std::vector<std::pair<std::string, bool>> firstTwo(calls.begin(), calls.begin() + 2);
  std::sort(firstTwo.begin(), firstTwo.end());
  EXPECT_EQ(firstTwo, (std::vector<std::pair<std::string, bool>>{{"A", true}, {"b", false}}));
  EXPECT_EQ(calls[2], (std::pair<std::string, bool>{"A/x", false}));
}

TEST(FolderListing, WalkActionsSkipOrStop) {
  test::TestHomeFolder home;
  makeWalkTree(home.path("root"));
  struct Case {
    int action;
    bool walksA;
  } const cases[] = {
      {IterationSkip, false}, {IterationStop, false}, {7, false}, {IterationContinue, true}};
  for (Case const& c : cases) {
    std::shared_ptr<BaseError<>> error;
    auto const calls = walk(home.path("root"), static_cast<IterationAction>(c.action), &error);
    EXPECT_EQ(error, nullptr) << c.action;
    bool const walkedA = std::find(calls.begin(), calls.end(),
                                   std::make_pair(std::string("A/x"), false)) != calls.end();
    EXPECT_EQ(walkedA, c.walksA) << c.action;
    if (c.action == IterationStop) {
      EXPECT_EQ(calls.back().first, "A") << "nothing is reported after the stop";
    }
  }
}

TEST(FolderListing, WalkOfMissingRootFailsWithoutCallbacks) {
  test::TestHomeFolder home;
  std::shared_ptr<BaseError<>> error;
  EXPECT_TRUE(walk(home.path("missing"), IterationContinue, &error).empty());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, String("iterateOverFolder: Could not open directory"));
}

} // namespace
} // namespace hxc
