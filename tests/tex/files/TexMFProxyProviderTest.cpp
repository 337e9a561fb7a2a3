// Tests of the local TeX distribution provider: forwarding of found names to the wrapped
// provider, answers for names not found, and lookups while a new scan is published.
#include "tex/files/TexMFProxyProvider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/system/TestHomeFolder.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/TexMFCacheManager.h"

namespace {

using hxt::EDataCachePolicy;
using hxt::TexMFCacheManager;
using hxt::TexMFProxyProvider;

// Answers for every path and records what it was asked.
class TexMFRecordingProvider final : public hxt::FileSystemProxyProvider {
public:
  hxt::ProxyReadResult readFileAtPath(hxc::String const& path) override {
    // Each log entry is the kind of call, a space and the path exactly as received, so comparing
    // the whole list checks the order of calls as well as the path handed on.
    asked.push_back("read " + path.getStdString());
    auto file = std::make_shared<hxt::ProxyDataFile>();
    // EXPECT is used because a fatal ASSERT expands to a plain return, which does not compile in a
    // function that returns a value.
    EXPECT_EQ(file->safeInit(std::make_shared<hxc::Data>("x", 1)), nullptr);
    // Permanent differs from the NoCache expected for a missing name, so the tests can tell a
    // policy passed through from one given for a miss.
    return {file, EDataCachePolicy::Permanent};
  }
  std::shared_ptr<hxt::ProxyWriteFile> writeFileForPath(hxc::String const& path, bool) override {
    asked.push_back("write " + path.getStdString());
    // A non-null answer here means that a null from the provider under test cannot have come from
    // the wrapped one.
    return std::make_shared<hxt::ProxyDataFile>();
  }
  std::shared_ptr<hxt::FSProxyMetadata> metadataAtPath(hxc::String const& path) override {
    asked.push_back("metadata " + path.getStdString());
    return std::make_shared<hxt::FSProxyMetadata>(hxt::FSProxyMetadata{7, 5, 1});
  }
  std::shared_ptr<hxt::ProxyCallbackFileProvider> providerForId(hxt::ProxyCallbackFileRestorationId const& id) override {
    asked.push_back("id " + id.path.getStdString() + " " + id.providerId.getStdString() + " " +
                    std::to_string(id.position));
    return std::make_shared<hxt::ProxyDataFile>();
  }
  std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override {
    return std::make_shared<hxc::BaseObservable<>>();
  }
  bool mayServeBelow(std::string_view, std::string_view) override { return true; }

  std::vector<std::string> asked;
};

void texmfMakeFile(std::string const& path, std::string const& text) {
  // An ofstream does not create folders, so the parents must exist before the file is opened.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

TEST(TexMFProxyProvider, ForwardsFoundNamesAsFullPathsAndAnswersNothingElse) {
  hxc::test::TestHomeFolder home;
  texmfMakeFile(home.path("texmf/tex/latex/pkg/pkg.sty"), "\\ProvidesPackage{pkg}\n");
  TexMFCacheManager manager;
  ASSERT_EQ(manager.safeInit(), nullptr);
  auto wrapped = std::make_shared<TexMFRecordingProvider>();
  TexMFProxyProvider provider;
  // The provider receives the state set, not one scan's result, so the scan made further down
  // reaches it without a second safeInit.
  ASSERT_EQ(provider.safeInit(wrapped, manager.stateSet()), nullptr);

  // Before the first scan nothing is found and nothing is asked of the wrapped provider.
  EXPECT_EQ(provider.readFileAtPath("pkg.sty").file, nullptr);
  EXPECT_TRUE(wrapped->asked.empty());

  // The trailing "//" makes the folder recursive. It is needed here because pkg.sty lies three
  // folders down, in tex/latex/pkg.
  manager.setKpseWhichString(hxc::String(home.path("texmf") + "//"));
  std::string const full = home.path("texmf/tex/latex/pkg/pkg.sty");
  // The leading "./" is not part of the name looked up: the log checked below holds the full path
  // without it.
  auto read = provider.readFileAtPath("./pkg.sty");
  EXPECT_NE(read.file, nullptr);
  EXPECT_EQ(read.cachePolicy, EDataCachePolicy::Permanent) << "the wrapped provider's policy passes through";
  auto metadata = provider.metadataAtPath("pkg.sty");
  ASSERT_NE(metadata, nullptr);
  EXPECT_EQ(metadata->modificationDate, 7);
  EXPECT_NE(provider.providerForId(hxt::ProxyCallbackFileRestorationId("pkg.sty", "workspace", 42)), nullptr);
  // One entry per request, in order. Only the path is replaced; the provider id "workspace" and
  // the position 42 arrive unchanged.
  EXPECT_EQ(wrapped->asked, std::vector<std::string>({"read " + full, "metadata " + full, "id " + full + " workspace 42"}));

  // Emptying the log lets the last check of this test cover every call from here on.
  wrapped->asked.clear();
  auto missing = provider.readFileAtPath("other.sty");
  EXPECT_EQ(missing.file, nullptr);
  EXPECT_EQ(missing.cachePolicy, EDataCachePolicy::NoCache);
  EXPECT_EQ(provider.metadataAtPath("other.sty"), nullptr);
  EXPECT_EQ(provider.providerForId(hxt::ProxyCallbackFileRestorationId("other.sty", "workspace", 0)), nullptr);
  // The scan does list pkg.sty, so the null shows that writing is refused even for a name that can
  // be read.
  EXPECT_EQ(provider.writeFileForPath("pkg.sty", true), nullptr);
  EXPECT_EQ(provider.contentUpdateObservable(), nullptr);
  EXPECT_TRUE(wrapped->asked.empty());
}

TEST(TexMFProxyProvider, ReadsTheFileThroughAFolderProvider) {
  hxc::test::TestHomeFolder home;
  texmfMakeFile(home.path("texmf/bibtex/bst/plainx.bst"), "ENTRY { } { } { }\n");
  TexMFCacheManager manager;
  ASSERT_EQ(manager.safeInit(), nullptr);
  manager.setKpseWhichString(hxc::String(home.path("texmf/bibtex") + "//"));
  auto disk = std::make_shared<hxt::FileSystemFSProxy>();
  ASSERT_EQ(disk->safeInit(""), nullptr);
  TexMFProxyProvider provider;
  ASSERT_EQ(provider.safeInit(disk, manager.stateSet()), nullptr);

  auto read = provider.readFileAtPath("plainx.bst");
  ASSERT_NE(read.file, nullptr);
  auto bytes = read.file->readAll();
  // The size is passed explicitly because the bytes read need not end in a null character.
  EXPECT_EQ(std::string(reinterpret_cast<char const*>(bytes->ptr()), bytes->size()), "ENTRY { } { } { }\n");
  auto metadata = provider.metadataAtPath("plainx.bst");
  ASSERT_NE(metadata, nullptr);
  // "ENTRY" is 5 characters, the three " { }" groups are 4 each and the newline is 1: 5 + 12 + 1 =
  // 18.
  EXPECT_EQ(metadata->size, 18u);
}

TEST(TexMFProxyProviderThreads, LookupsDuringRescansSeeTheOldOrTheNewStateWhole) {
  hxc::test::TestHomeFolder home;
  // Both folders hold the same 50 names, so each name is found whichever scan is current. A miss
  // can then only come from a state that is absent or incomplete.
  for (int i = 0; i < 50; ++i) {
    texmfMakeFile(home.path("one/f" + std::to_string(i) + ".sty"), "1");
    texmfMakeFile(home.path("two/f" + std::to_string(i) + ".sty"), "2");
  }
  TexMFCacheManager manager;
  ASSERT_EQ(manager.safeInit(), nullptr);
  // This scan must be done before the threads start, since a lookup with no state finds nothing
  // and would count as a failure.
  manager.setKpseWhichString(hxc::String(home.path("one")));
  auto disk = std::make_shared<hxt::FileSystemFSProxy>();
  ASSERT_EQ(disk->safeInit(""), nullptr);
  auto provider = std::make_shared<TexMFProxyProvider>();
  ASSERT_EQ(provider->safeInit(disk, manager.stateSet()), nullptr);

  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  auto reader = [&] {
    while (!done) {
      // The step of 7 visits 0, 7, 14 and so on to 49, which includes the first and the last file.
      for (int i = 0; i < 50; i += 7) {
        if (!provider->metadataAtPath(hxc::String("f" + std::to_string(i) + ".sty"))) {
          ++failures;
        }
      }
    }
  };
  std::thread first(reader);
  std::thread second(reader);
  for (int round = 0; round < 30; ++round) {
    // Round 0 scans "two" and round 1 "one". As the first scan was of "one", every call switches
    // the folder.
    manager.setKpseWhichString(hxc::String(home.path(round % 2 ? "one" : "two")));
  }
  // The readers loop until this is set, so it must come before the joins. The joins in turn must
  // come before the locals that the lambda captured by reference go away.
  done = true;
  first.join();
  second.join();
  EXPECT_EQ(failures.load(), 0);
}

} // namespace
