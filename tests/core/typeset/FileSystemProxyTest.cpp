// zd::FileSystemProxy, the engine's disk in the sandbox: each path read is opened once in the file
// system that holds it, writing opens nothing, a path outside a mount is read without an open, a
// missing file has no handle and no metadata, destruction closes each opened item once in order,
// and a host path is read from the grant that holds it.
#include "core/typeset/FileSystemProxy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/InMemoryFileSystem.h"
#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

// A file system over a folder of the disk that records what it is asked to open and close.
class RecordingFileSystem final : public InMemoryFileSystem {
public:
  Error mount(std::string const& identifier, std::string const& folder) {
    return FileSystem::init(hxc::String(identifier), hxc::String(identifier), hxc::String(folder));
  }
  Error openFileAtPath(hxc::String const& path, ItemCompletion const& completion) override {
    opened.push_back(path.getStdString());
    completion(nullptr, hxc::makeError("not opened here"));
    return nullptr;
  }
  Error closeItem(Item const& item, ErrorCompletion const& completion) override {
    closed.push_back(item->path.getStdString());
    completion(nullptr);
    return nullptr;
  }
  std::vector<std::string> opened;
  std::vector<std::string> closed;
};

void writeText(std::string const& path, std::string const& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

TEST(FileSystemProxy, OpensEachReadPathOnceWritesWithoutOpeningAndClosesAllInOrder) {
  test::ScratchFolder scratch;
  std::string const granted = scratch.path("granted");
  writeText(granted + "/main.tex", "main");
  writeText(granted + "/part.tex", "part");
  writeText(scratch.path("elsewhere/free.tex"), "free");
  auto manager = std::make_shared<FileSystemManager>();
  auto fileSystem = std::make_shared<RecordingFileSystem>();
  ASSERT_EQ(fileSystem->mount("grant-1", granted), nullptr);
  ASSERT_EQ(manager->registerFileSystem(fileSystem), nullptr);
  {
    FileSystemProxy proxy(FileSystemProxy::Services{manager, {}});
    proxy.safeInit();
    auto const first = proxy.readFileAtPath(hxc::String(granted + "/main.tex"));
    EXPECT_NE(first.file, nullptr);
    EXPECT_EQ(first.cachePolicy, hxt::EDataCachePolicy::NoCache);
    EXPECT_NE(proxy.readFileAtPath(hxc::String(granted + "/main.tex")).file, nullptr);
    EXPECT_NE(proxy.metadataAtPath(hxc::String(granted + "/part.tex")), nullptr);
    EXPECT_EQ(fileSystem->opened, (std::vector<std::string>{granted + "/main.tex", granted + "/part.tex"}));

    // Outside every mount: read as it is, nothing opened or listed.
    EXPECT_NE(proxy.readFileAtPath(hxc::String(scratch.path("elsewhere/free.tex"))).file, nullptr);
    // Writing opens nothing; a missing file has no handle and no metadata, but was opened.
    EXPECT_NE(proxy.writeFileForPath(hxc::String(granted + "/main.aux"), true), nullptr);
    EXPECT_EQ(proxy.readFileAtPath(hxc::String(granted + "/gone.tex")).file, nullptr);
    EXPECT_EQ(proxy.metadataAtPath(hxc::String(granted + "/gone.tex")), nullptr);
    EXPECT_EQ(fileSystem->opened.size(), 3u);
    EXPECT_EQ(proxy.openedItems().size(), 3u);
    EXPECT_EQ(proxy.providerForId({}), nullptr);
    EXPECT_EQ(proxy.contentUpdateObservable(), nullptr);
    EXPECT_TRUE(fileSystem->closed.empty());
  }
  EXPECT_EQ(fileSystem->closed, (std::vector<std::string>{"/main.tex", "/part.tex", "/gone.tex"}));
}

TEST(FileSystemProxy, AHostPathIsReadFromTheGrantThatHoldsIt) {
  test::ScratchFolder scratch;
  std::string const shown = scratch.path("doc/a1/papers");
  writeText(shown + "/chapter.tex", "granted copy");
  FileSystemProxy proxy(FileSystemProxy::Services{std::make_shared<FileSystemManager>(), [&](hxc::String const& host) {
                                                    std::string const path = host.getStdString();
                                                    std::string const prefix = "/home/ann/papers/";
                                                    return path.rfind(prefix, 0) == 0
                                                               ? hxc::String(shown + "/" + path.substr(prefix.size()))
                                                               : hxc::String();
                                                  }});
  auto const read = proxy.readFileAtPath(hxc::String("/home/ann/papers/chapter.tex"));
  ASSERT_NE(read.file, nullptr);
  auto const metadata = proxy.metadataAtPath(hxc::String("/home/ann/papers/chapter.tex"));
  ASSERT_NE(metadata, nullptr);
  EXPECT_EQ(metadata->size, 12u);
  EXPECT_EQ(proxy.readFileAtPath(hxc::String("/home/ann/other/chapter.tex")).file, nullptr);
}

} // namespace
} // namespace zd
