// Tests of the folder provider: path fixing below a folder, reads, writes and metadata from the
// disk, the answers it never gives, the walk of a tree and the kept folder listings.
#include "tex/files/FileSystemFSProxy.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/system/TestHomeFolder.h"
#include "tests/tex/engine/EngineStackSupport.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/ProxyFile.h"

namespace {

using hxt::FileSystemFSProxy;

std::shared_ptr<FileSystemFSProxy> makeProvider(std::string const& folder) {
  auto provider = std::make_shared<FileSystemFSProxy>();
  EXPECT_EQ(provider->safeInit(hxc::String(folder)), nullptr);
  return provider;
}

void writeFile(std::string const& path, std::string const& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(std::string const& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

TEST(FileSystemFSProxy, FixPathJoinsBelowTheFolderAndRefusesPathsThatLeaveIt) {
  struct Case {
    char const* folder;
    char const* path;
    char const* fixed; // "" when refused
  };
  Case const cases[] = {
      {"", "/abs/a.tex", "/abs/a.tex"},
      {"", "rel/./a.tex", "rel/./a.tex"}, // without a folder nothing is touched
      {"", "../a.tex", "../a.tex"},
      {"/f", "a.tex", "/f/a.tex"},
      {"/f", "/a.tex", "/f/a.tex"}, // an absolute path is joined below the folder
      {"/f/", "./x/../a.tex", "/f/a.tex"},
      {"/f", "sub//a.tex", "/f/sub/a.tex"},
      {"/f", ".", "/f"},
      // Regression: ".." components used to climb out of the folder.
      {"/f", "../etc/passwd", ""},
      {"/f", "sub/../../g/a", ""},
      {"/f", "/../../a", ""},
      {"/f", "../f2/a", ""}, // a sibling sharing the folder's name as a prefix
      {"proj", "a.tex", "proj/a.tex"},
      {"proj", "../a.tex", ""},
      {".", "a.tex", "a.tex"},
      {".", "../a.tex", ""},
      // Leading "./" components name the folder itself.
      {"/f", "./a.tex", "/f/a.tex"},
      {"/f", "././sub/a.tex", "/f/sub/a.tex"},
      {"/f", "./", "/f/"},
      {"/f", ".//a.tex", "/f/a.tex"},
      {"/f", "./../a.tex", ""},
      {"/f", "./sub/./a.tex", "/f/sub/a.tex"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " + " + c.path);
    EXPECT_EQ(makeProvider(c.folder)->fixPath(c.path).getStdString(), c.fixed);
    if (std::string(c.folder) == "/f") {
      // A folder given as "/f/." is simplified for every path: the same answers.
      EXPECT_EQ(makeProvider("/f/.")->fixPath(c.path).getStdString(), c.fixed);
    }
  }
}

TEST(FileSystemFSProxy, EmptyFolderReadsAbsolutePathUnchanged) {
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("doc/a.tex");
  writeFile(path, "\\relax");
  auto result = makeProvider("")->readFileAtPath(path);
  ASSERT_NE(result.file, nullptr);
  EXPECT_EQ(result.cachePolicy, hxt::EDataCachePolicy::NoCache);
  auto data = result.file->readAll();
  EXPECT_EQ(std::string(reinterpret_cast<char const*>(data->ptr()), data->size()), "\\relax");
}

TEST(FileSystemFSProxy, FolderServesRequestedAbsolutePathFromBelowIt) {
  hxc::test::TestHomeFolder home;
  writeFile(home.path("root/a.tex"), "below");
  auto provider = makeProvider(home.path("root"));
  auto result = provider->readFileAtPath("/a.tex");
  ASSERT_NE(result.file, nullptr);
  EXPECT_EQ(result.file->readAll()->size(), 5u);
  EXPECT_EQ(provider->readFileAtPath("missing.tex").file, nullptr);
  EXPECT_NE(provider->readFileAtPath("../root/a.tex").file, nullptr); // climbs back in
  writeFile(home.path("rootless/a.tex"), "outside");
  EXPECT_EQ(provider->readFileAtPath("../rootless/a.tex").file, nullptr);
}

TEST(FileSystemFSProxy, WriteCreatesOrEmptiesTheFileWhateverTruncateSays) {
  hxc::test::TestHomeFolder home;
  writeFile(home.path("w/out.log"), "old contents");
  auto provider = makeProvider(home.path("w"));
  for (bool truncate : {false, true}) {
    SCOPED_TRACE(truncate);
    auto file = provider->writeFileForPath("out.log", truncate);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->fwrite("new", 3, 1), 1u);
    file.reset(); // closes the stdio file
    EXPECT_EQ(readFile(home.path("w/out.log")), "new");
  }
  EXPECT_EQ(provider->writeFileForPath("no/such/folder/x", true), nullptr);
}

TEST(FileSystemFSProxy, MetadataComesFromTheDiskAndIsNullForMissingPaths) {
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("m/a.bib");
  writeFile(path, "12345");
  struct stat status{};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  auto metadata = makeProvider(home.path("m"))->metadataAtPath("a.bib");
  ASSERT_NE(metadata, nullptr);
  EXPECT_EQ(metadata->size, 5u);
  EXPECT_EQ(metadata->modificationDate, static_cast<int64_t>(status.st_mtime));
  EXPECT_GT(metadata->creationDate, 0);
  EXPECT_LE(metadata->creationDate, metadata->modificationDate);
  EXPECT_EQ(makeProvider("")->metadataAtPath(home.path("m/missing")), nullptr);
  writeFile(home.path("m2/a.bib"), "outside");
  EXPECT_EQ(makeProvider(home.path("m"))->metadataAtPath("../m2/a.bib"), nullptr);
}

TEST(FileSystemFSProxy, HandsOutNoCallbackFilesAndAnnouncesNoChanges) {
  auto provider = makeProvider("");
  EXPECT_EQ(provider->providerForId(hxt::ProxyCallbackFileRestorationId("/a", "any", 0)), nullptr);
  EXPECT_EQ(provider->contentUpdateObservable(), nullptr);
}

} // namespace

namespace {

// The folders below a subtree as a recursive walk of the standard library names them.
std::vector<std::string> walkedFolders(std::filesystem::path const& root, std::string const& subtree) {
  std::vector<std::string> folders{"/" + subtree};
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root / subtree, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) {
      folders.push_back("/" + std::filesystem::relative(it->path(), root, ec).string());
    }
  }
  return folders;
}

TEST(FileSystemFSProxy, FoldersBelowWalkDepthFirstInTheDisksOrder) {
  hxc::test::TestHomeFolder home;
  for (char const* file : {"tree/fonts/tfm/a/x/a.tfm", "tree/fonts/tfm/b/b.tfm", "tree/fonts/tfm/c/y/z/c.tfm",
                           "tree/fonts/tfm/top.tfm", "tree/fonts/vf/v.vf"}) {
    writeFile(home.path(file), "x");
  }
  std::filesystem::create_directories(home.path("tree/fonts/tfm/empty"));
  std::string const root = home.path("tree/fonts");
  for (auto policy : {FileSystemFSProxy::EListingPolicy::AskTheDisk, FileSystemFSProxy::EListingPolicy::KeepListings}) {
    auto provider = std::make_shared<FileSystemFSProxy>();
    ASSERT_EQ(provider->safeInit(hxc::String(root), policy), nullptr);
    std::vector<std::string> const folders = provider->foldersBelow("tfm");
    EXPECT_EQ(folders, walkedFolders(root, "tfm"));
    EXPECT_EQ(folders.size(), 8u); // tfm, a, a/x, b, c, c/y, c/y/z, empty
    EXPECT_EQ(provider->foldersBelow("missing"), std::vector<std::string>{});
    EXPECT_EQ(provider->foldersBelow("tfm/top.tfm"), std::vector<std::string>{}); // not a folder
  }
  // A link to a folder is named but not entered.
  std::filesystem::create_directory_symlink(home.path("tree/fonts/vf"), home.path("tree/fonts/tfm/linked"));
  auto provider = makeProvider(root);
  std::vector<std::string> const folders = provider->foldersBelow("tfm");
  EXPECT_NE(std::find(folders.begin(), folders.end(), "/tfm/linked"), folders.end());
  EXPECT_EQ(folders.size(), 9u);
  EXPECT_NE(provider->metadataAtPath("/tfm/linked/v.vf"), nullptr);
  EXPECT_EQ(makeProvider("")->foldersBelow("tfm"), std::vector<std::string>{}); // no folder
}

// A tree as deep as a path can name (2,000 folders, one inside the other) is walked on a
// thread with a small stack, whole, and a link at its bottom back to its top is named and not
// followed.
TEST(FileSystemFSProxy, FoldersBelowWalkATreeAsDeepAsPathsGoOnASmallStack) {
  hxc::test::TestHomeFolder home;
  constexpr int kDepth = 2000;
  std::string const root = home.path("deep");
  std::string named = "/t";
  for (int level = 0; level < kDepth; ++level) {
    named += "/d";
  }
  ASSERT_LT((root + named).size(), static_cast<size_t>(PATH_MAX));
  // Made one folder inside the last, as the whole path is longer than some calls take.
  std::filesystem::create_directories(root + "/t");
  int folder = ::open((root + "/t").c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 0; level < kDepth && folder >= 0; ++level) {
    int const inner = ::mkdirat(folder, "d", 0755) == 0 ? ::openat(folder, "d", O_RDONLY | O_DIRECTORY) : -1;
    ::close(folder);
    folder = inner;
  }
  ASSERT_GE(folder, 0);
  ::close(folder);
  std::filesystem::create_directory_symlink(root + "/t", root + named + "/up");
  std::vector<std::string> folders;
  auto provider = makeProvider(root);
  hxt::test::runOnEngineStack([&] { folders = provider->foldersBelow("t"); }, 256 * 1024);
  ASSERT_EQ(folders.size(), static_cast<size_t>(kDepth + 2));
  EXPECT_EQ(folders.front(), "/t");
  EXPECT_EQ(folders[kDepth], named);
  EXPECT_EQ(folders.back(), named + "/up");
}

// Kept listings answer for names the disk had when they were read; a file that appears later is
// found once the listings are forgotten (a run's start, through the proxy) or once the provider
// itself writes into its folder.
TEST(FileSystemFSProxy, KeptListingsSeeNewFilesAfterTheNextRunStartsOrAWrite) {
  hxc::test::TestHomeFolder home;
  writeFile(home.path("k/fonts/tfm/a.tfm"), "a");
  auto provider = std::make_shared<FileSystemFSProxy>();
  ASSERT_EQ(provider->safeInit(hxc::String(home.path("k/fonts")),
                               FileSystemFSProxy::EListingPolicy::KeepListings),
            nullptr);
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  ASSERT_EQ(proxy->init({provider}), nullptr);
  EXPECT_TRUE(proxy->fileExistsAtPath("/tfm/a.tfm"));
  EXPECT_FALSE(proxy->fileExistsAtPath("/tfm/b.tfm"));
  EXPECT_FALSE(proxy->fileExistsAtPath("/vf/b.vf")); // a folder that is not there yet
  writeFile(home.path("k/fonts/tfm/b.tfm"), "b");
  writeFile(home.path("k/fonts/vf/b.vf"), "b");
  // Within the run the kept listings answer: the new files are not seen, by any request.
  EXPECT_FALSE(proxy->fileExistsAtPath("/tfm/b.tfm"));
  EXPECT_FALSE(proxy->fileExistsAtPath("/vf/b.vf"));
  EXPECT_EQ(provider->readFileAtPath("/tfm/b.tfm").file, nullptr);
  EXPECT_EQ(proxy->contentsAtPath("/tfm/b.tfm"), nullptr);
  proxy->resetForRun();
  EXPECT_TRUE(proxy->fileExistsAtPath("/tfm/b.tfm"));
  EXPECT_TRUE(proxy->fileExistsAtPath("/vf/b.vf"));
  ASSERT_NE(proxy->contentsAtPath("/tfm/b.tfm"), nullptr);
  // A file removed within the run: the listing still names it, the disk has the last word.
  std::filesystem::remove(home.path("k/fonts/tfm/a.tfm"));
  EXPECT_FALSE(proxy->fileExistsAtPath("/tfm/a.tfm"));
  // The provider's own write makes its folder be listed again.
  EXPECT_FALSE(proxy->fileExistsAtPath("/tfm/c.tfm"));
  ASSERT_NE(provider->writeFileForPath("/tfm/c.tfm", true), nullptr);
  EXPECT_TRUE(proxy->fileExistsAtPath("/tfm/c.tfm"));
  // Asking the disk sees a new file at once.
  auto direct = makeProvider(home.path("k/fonts"));
  EXPECT_EQ(direct->metadataAtPath("/tfm/d.tfm"), nullptr);
  writeFile(home.path("k/fonts/tfm/d.tfm"), "d");
  EXPECT_NE(direct->metadataAtPath("/tfm/d.tfm"), nullptr);
}

// The names joined by concatenation are those that simplifying would leave alone.
TEST(FileSystemFSProxy, FixPathOfSimplePathsMatchesTheSimplifiedJoin) {
  struct Case {
    char const* folder;
    char const* path;
  };
  Case const cases[] = {
      {"/f", "sub/a.tex"}, {"/f/", "/sub/a.tex"}, {"/", "a"},       {"/f", "a/"},
      {"/f", ""},          {"/f", "/"},           {"/f//g", "a"},   {"/f/./g", "a"},
      {"/f", "a//b"},      {"/f", "a/./b"},       {"/f", "a/../b"}, {"/f", ".hidden/a"},
      {"/f", "a.b/..c"},   {"rel", "x/y"},        {"rel/", "x"},    {"/f/é", "ü/a"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " + " + c.path);
    hxc::String const folder(c.folder);
    hxc::String const expected =
        folder.stringByAppendingPathComponent(hxc::String(c.path)).stringBySimplifyingPath();
    EXPECT_EQ(makeProvider(c.folder)->fixPath(hxc::String(c.path)).getStdString(),
              expected.getStdString());
  }
}

} // namespace
