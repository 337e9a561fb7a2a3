// Tests of hxt::VFManager: finding virtual fonts in the font folders' "vf" folder through the
// search paths, caching by name and forgetting on reset.
#include "tex/fonts/VFManager.h"

#include <gtest/gtest.h>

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

} // namespace
