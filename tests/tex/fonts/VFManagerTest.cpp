// Tests of hxt::VFManager: finding virtual fonts in the font folders' "vf" folder through the
// search paths, caching by name (a missing one too) and forgetting on reset.
#include "tex/fonts/VFManager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tex/fonts/FontTree.h"
#include "tex/fonts/VFFile.h"

namespace {

using hxt::test::FontTree;

TEST(VFManager, FindsVirtualFontsInTheVfFolderAndCachesThem) {
  FontTree tree;
  auto manager = std::make_shared<hxt::VFManager>();
  manager->safeInit(tree.searchPaths);
  std::shared_ptr<hxt::VFFile> const file = manager->vfForFontNamed("tiny");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->commandsForCharacterIndex('A').size(), 1u);
  EXPECT_EQ(manager->vfForFontNamed("tiny"), file);
  manager->resetCache();
  EXPECT_NE(manager->vfForFontNamed("tiny"), file);
  EXPECT_FALSE(manager->vfForFontNamed("missing"));
  EXPECT_FALSE(manager->vfForFontNamed("notvf"));
}

TEST(VFManager, RemembersAMissingVirtualFontUntilReset) {
  FontTree tree;
  auto manager = std::make_shared<hxt::VFManager>();
  manager->safeInit(tree.searchPaths);
  EXPECT_FALSE(manager->vfForFontNamed("late"));
  // The file arrives: the name is not searched again before a reset.
  std::filesystem::path const folder = std::filesystem::temp_directory_path() / "fonts-root/fonts/vf";
  std::filesystem::copy_file(folder / "tiny.vf", folder / "late.vf");
  EXPECT_FALSE(manager->vfForFontNamed("late"));
  manager->resetCache();
  EXPECT_TRUE(manager->vfForFontNamed("late"));
}

} // namespace
