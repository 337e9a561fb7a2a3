// Tests of the deferred folders' index made from the providers' kept listings: it names every
// folder that a provider can serve a name from (a later provider's, a class folder's), follows
// listings forgotten as a run starts, gives way to a write layer holding a path below the
// folders, and lookups through it answer exactly as asking every folder does.
#include "tex/files/ProviderListingIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tests/common/system/TestHomeFolder.h"

namespace {

using hxt::ESearchPathSet;
using hxt::FileSystemFSProxy;
using hxt::ProviderListingIndex;
using hxt::SearchPaths;
using State = SearchPaths::EIndexState;

// A file of the scratch folder, with the folders above it.
void writeScratchFile(hxc::test::TestHomeFolder const& scratch, std::string const& name, std::string const& text) {
  std::filesystem::create_directories(std::filesystem::path(scratch.path(name)).parent_path());
  std::ofstream(scratch.path(name), std::ios::binary) << text;
}

std::shared_ptr<FileSystemFSProxy> listingProvider(std::string const& folder) {
  auto provider = std::make_shared<FileSystemFSProxy>();
  EXPECT_EQ(provider->safeInit(hxc::String(folder), FileSystemFSProxy::EListingPolicy::KeepListings), nullptr);
  return provider;
}

// A write layer, a document folder and two font trees, over which one search-path object looks
// fonts up through the index and another asks every deferred folder.
struct Trees {
  hxc::test::TestHomeFolder scratch;
  std::shared_ptr<hxt::ReadWriteFileSystemProxy> layer = std::make_shared<hxt::ReadWriteFileSystemProxy>();
  std::shared_ptr<FileSystemFSProxy> document;
  std::shared_ptr<FileSystemFSProxy> first;
  std::shared_ptr<FileSystemFSProxy> second;
  std::shared_ptr<hxt::FileSystemProxy> proxy = std::make_shared<hxt::FileSystemProxy>();
  std::shared_ptr<ProviderListingIndex> index;
  SearchPaths indexed;
  SearchPaths probed;

  Trees() {
    writeScratchFile(scratch, "doc/own.tfm", "own");
    writeScratchFile(scratch, "doc/f2/fromdoc.tfm", "document");
    writeScratchFile(scratch, "a/f2/late.tfm", "first tree, later folder");
    writeScratchFile(scratch, "b/f1/late.tfm", "second tree, earlier folder");
    writeScratchFile(scratch, "b/f2/onlyb.tfm", "second tree only");
    writeScratchFile(scratch, "a/f1/tfm/cls.tfm", "class folder");
    writeScratchFile(scratch, "a/f1/vf/ptmr7t.vf", "class folder vf");
    writeScratchFile(scratch, "b/f2/ptmr7t.vf", "plain vf");
    writeScratchFile(scratch, "a/f1/cmr10.tfm", "lower case");
    writeScratchFile(scratch, "b/f2/CMR10.tfm", "upper case");
    (void)layer->safeInit();
    document = listingProvider(scratch.path("doc"));
    first = listingProvider(scratch.path("a"));
    second = listingProvider(scratch.path("b"));
    EXPECT_EQ(proxy->init({layer, document, first, second}), nullptr);
    index = std::make_shared<ProviderListingIndex>(
        [this] { return std::vector<std::shared_ptr<FileSystemFSProxy>>{document, first, second}; },
        std::vector<std::shared_ptr<hxt::ReadWriteFileSystemProxy>>{layer}, true);
    auto const more = [] { return SearchPaths::Folders{"/f1", "/f2", "/f3"}; };
    for (SearchPaths* paths : {&indexed, &probed}) {
      EXPECT_EQ(paths->safeInit(proxy, nullptr, {"."}, {"."}, {"."}, {}), nullptr);
    }
    auto [make, check] = ProviderListingIndex::functions(index);
    indexed.setDeferredFolders(ESearchPathSet::Fonts, more, std::move(make), std::move(check));
    probed.setDeferredFolders(ESearchPathSet::Fonts, more);
  }
};

std::string text(std::shared_ptr<hxc::DataReader> const& reader) {
  if (!reader) {
    return "(none)";
  }
  hxc::Data const data(*reader);
  return std::string(reinterpret_cast<char const*>(data.ptr()), data.size());
}

// Both objects agree, and on the expected path.
void expectFont(Trees& trees, char const* name, char const* expected) {
  SCOPED_TRACE(name);
  auto const [path, found] = trees.indexed.resolvePath(name, ESearchPathSet::Fonts);
  auto const [probedPath, probedFound] = trees.probed.resolvePath(name, ESearchPathSet::Fonts);
  EXPECT_EQ(found, probedFound);
  EXPECT_EQ(path.getStdString(), probedPath.getStdString());
  EXPECT_EQ(path.getStdString(), expected);
}

void expectVirtualFont(Trees& trees, char const* name, char const* expected) {
  SCOPED_TRACE(name);
  std::string const contents = text(trees.indexed.readerForVirtualFontFile(name));
  EXPECT_EQ(contents, text(trees.probed.readerForVirtualFontFile(name)));
  EXPECT_EQ(contents, expected);
}

TEST(ProviderListingIndex, NamesEveryFolderAnyListingProviderServesTheNameFrom) {
  Trees trees;
  SearchPaths::NameIndex const made = trees.index->make({"/f1", "/f2", "/f3"});
  auto const holders = [&made](char const* name) {
    auto const found = made.find(name);
    std::vector<std::string> folders = found == made.end() ? std::vector<std::string>{} : found->second;
    std::sort(folders.begin(), folders.end());
    return folders;
  };
  EXPECT_EQ(holders("late.tfm"), (std::vector<std::string>{"/f1", "/f2"}));
  EXPECT_EQ(holders("onlyb.tfm"), (std::vector<std::string>{"/f2"}));
  EXPECT_EQ(holders("fromdoc.tfm"), (std::vector<std::string>{"/f2"}));
  EXPECT_EQ(holders("cls.tfm"), (std::vector<std::string>{"/f1/tfm"}));
  EXPECT_EQ(holders("ptmr7t.vf"), (std::vector<std::string>{"/f1/vf", "/f2"}));
  EXPECT_EQ(holders("own.tfm"), std::vector<std::string>{}); // not below a deferred folder
  EXPECT_EQ(trees.index->check(), State::Current);
}

TEST(ProviderListingIndex, LookupsThroughTheIndexFindWhatAskingEveryFolderFinds) {
  Trees trees;
  struct Case {
    char const* name;
    char const* resolved; // "" when not found
  };
  Case const cases[] = {
      {"own.tfm", "./own.tfm"},            // the own folder, before any deferred one
      {"late.tfm", "/f1/late.tfm"},        // the list's order, not the providers'
      {"onlyb.tfm", "/f2/onlyb.tfm"},      // a font only a later provider has
      {"fromdoc.tfm", "/f2/fromdoc.tfm"},  // the document's folder serves below the folders too
      {"cls.tfm", "/f1/tfm/cls.tfm"},      // a class folder
      {"cmr10.tfm", "/f1/cmr10.tfm"},      // names are told apart by case, as the disk does
      {"CMR10.tfm", "/f2/CMR10.tfm"},
      {"Cmr10.tfm", ""},
      {"missing.tfm", ""},
      {"f1/late.tfm", "./f1/late.tfm"},    // a folder part: every folder is asked (the trees' too)
  };
  for (Case const& c : cases) {
    expectFont(trees, c.name, c.resolved);
  }
  // In their own class folder, by the last component, and not at all.
  expectVirtualFont(trees, "vf/ptmr7t", "class folder vf");
  expectVirtualFont(trees, "ptmr7t", "plain vf");
  expectVirtualFont(trees, "x/ptmr7t", "plain vf");
  expectVirtualFont(trees, "cmr10", "(none)");
}

TEST(ProviderListingIndex, FollowsFilesThatProbingWouldSeeAfterTheIndexWasMade) {
  Trees trees;
  expectFont(trees, "added.tfm", ""); // the index is made, every folder listed
  // A file that appears on the disk during the run is not seen while the listings are kept...
  writeScratchFile(trees.scratch, "b/f1/added.tfm", "added");
  expectFont(trees, "added.tfm", "");
  // ...and is from the next run on: the listings are forgotten, and the index is made again.
  trees.proxy->resetForRun();
  EXPECT_EQ(trees.index->check(), State::Stale);
  expectFont(trees, "added.tfm", "/f1/added.tfm");
  EXPECT_EQ(trees.index->check(), State::Current);
  // A file the run writes below a deferred folder is found at once: the index gives way.
  trees.layer->addTextFile("written", "/f1/written.vf");
  EXPECT_EQ(trees.index->check(), State::Unusable);
  expectVirtualFont(trees, "written", "written");
  expectFont(trees, "written.vf", "/f1/written.vf");
  trees.layer->reset();
  EXPECT_EQ(trees.index->check(), State::Current);
  expectVirtualFont(trees, "written", "(none)");
}

TEST(ProviderListingIndex, AProviderOfNoKnownKindOrOneThatAsksTheDiskLeavesTheIndexUnused) {
  hxc::test::TestHomeFolder scratch;
  writeScratchFile(scratch, "a/f1/x.tfm", "x");
  auto const disk = std::make_shared<FileSystemFSProxy>();
  ASSERT_EQ(disk->safeInit(hxc::String(scratch.path("a"))), nullptr); // asks the disk
  ProviderListingIndex unknown([] { return std::vector<std::shared_ptr<FileSystemFSProxy>>{}; }, {}, false);
  (void)unknown.make({"/f1"});
  EXPECT_EQ(unknown.check(), State::Unusable);
  ProviderListingIndex asking([disk] { return std::vector<std::shared_ptr<FileSystemFSProxy>>{disk}; }, {}, true);
  (void)asking.make({"/f1"});
  EXPECT_EQ(asking.check(), State::Unusable);
  ProviderListingIndex relative([] { return std::vector<std::shared_ptr<FileSystemFSProxy>>{}; }, {}, true);
  (void)relative.make({"f1"});
  EXPECT_EQ(relative.check(), State::Unusable);
}

} // namespace
