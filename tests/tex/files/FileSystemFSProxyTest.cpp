// Tests of the folder provider: path fixing below a folder, reads, writes and metadata from the
// disk, and the answers it never gives.
#include "tex/files/FileSystemFSProxy.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/system/TestHomeFolder.h"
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
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " + " + c.path);
    EXPECT_EQ(makeProvider(c.folder)->fixPath(c.path).getStdString(), c.fixed);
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
