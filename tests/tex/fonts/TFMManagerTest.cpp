// Tests of hxt::TFMManager: finding TFM files through the search paths and the file-system
// proxy, caching by name, forgetting on reset, and concurrent loads.
#include "tex/fonts/TFMManager.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/tex/fonts/FontTree.h"
#include "tex/fonts/TFMFile.h"

namespace {

using hxt::test::FontTree;

// After a reset the file is read again: changed bytes make a new file; the same bytes, read by
// this manager or another one (another engine's), answer the process's one file of them.
TEST(TFMManager, LoadsByNameOnceUntilReset) {
  FontTree tree;
  auto manager = std::make_shared<hxt::TFMManager>();
  manager->safeInit(tree.searchPaths);
  std::shared_ptr<hxt::TFMFile> const first = manager->tfmNamed("tiny");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->lastCharacter(), uint32_t('B'));
  EXPECT_EQ(manager->tfmNamed("tiny"), first);
  auto other = std::make_shared<hxt::TFMManager>();
  other->safeInit(tree.searchPaths);
  EXPECT_EQ(other->tfmNamed("tiny"), first) << "another engine's manager shares the file";
  hxt::test::TFMBuilder wider;
  wider.ec = 'C';
  wider.charInfo.push_back({1, 0x10, 0, 0});
  hxt::test::writeFile(std::filesystem::temp_directory_path() / "fonts-root/fonts/tfm/tiny.tfm", *wider.data());
  EXPECT_EQ(manager->tfmNamed("tiny"), first) << "kept by name until the reset";
  manager->resetCache();
  std::shared_ptr<hxt::TFMFile> const second = manager->tfmNamed("tiny");
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->lastCharacter(), uint32_t('C'));
  EXPECT_EQ(first->lastCharacter(), uint32_t('B')) << "a file handed out stays as it was";
}

TEST(TFMManager, AnswersNullForMissingAndRefusedFiles) {
  FontTree tree;
  auto manager = std::make_shared<hxt::TFMManager>();
  manager->safeInit(tree.searchPaths);
  EXPECT_FALSE(manager->tfmNamed("missing"));
  EXPECT_FALSE(manager->tfmNamed("bad"));
  // Failures are not remembered: the same name is searched again.
  EXPECT_FALSE(manager->tfmNamed("bad"));
  EXPECT_FALSE(std::make_shared<hxt::TFMManager>()->tfmNamed("tiny"));
}

TEST(TFMManagerThreads, ConcurrentLoadsAndResetsHandOutWholeFiles) {
  FontTree tree;
  auto manager = std::make_shared<hxt::TFMManager>();
  manager->safeInit(tree.searchPaths);
  std::vector<std::shared_ptr<hxt::TFMFile>> found(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < found.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 20; ++round) {
        found[i] = manager->tfmNamed("tiny");
        if (found[i]) {
          (void)found[i]->getCharacterMetrics('A', 655360);
        }
        if (i == 0 && round % 5 == 0) {
          manager->resetCache();
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (auto const& file : found) {
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getCharacterMetrics('A', 655360).width, 327680);
  }
}

} // namespace
