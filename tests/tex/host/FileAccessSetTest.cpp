// Tests of hxt::FileAccessSet: the four shared objects it makes, and fonts found by output font
// id reaching the native-font back end the set made (a native font, and the Type 1 surrogate of
// cmr10, whose drawn glyphs must be the ones TeX measured).
#include "tex/host/FileAccessSet.h"

#include <gtest/gtest.h>

#include "tests/tex/fonts/OutputFontTestTree.h"
#include "tex/fonts/NativeFontManager.h"
#include "tex/fonts/OutputFont.h"
#include "tex/fonts/OutputFontManager.h"
#include "tex/fonts/TypesetFontIdentifier.h"
#include "tex/output/NativeFontRepresentation.h"
#include "tex/output/NodeContextCore.h"

namespace {

using hxt::OutputFontNamespace;

std::shared_ptr<hxt::FileAccessSet> makeSet(hxt::test::OutputFontTestTree const& tree) {
  auto set = std::make_shared<hxt::FileAccessSet>();
  EXPECT_EQ(set->safeInit(tree.searchPaths), nullptr);
  return set;
}

hxt::TypesetFontIdentifier identifier(char const* name, int64_t size) {
  hxt::TypesetFontIdentifier identifier;
  identifier.fontName = name;
  identifier.size = size;
  return identifier;
}

TEST(FileAccessSet, SafeInitMakesTheFourSharedObjects) {
  hxt::test::OutputFontTestTree tree;
  auto const set = makeSet(tree);
  EXPECT_EQ(set->searchPaths(), tree.searchPaths);
  ASSERT_NE(set->platformNativeManager(), nullptr);
  ASSERT_NE(set->outputFontManager(), nullptr);
  ASSERT_NE(set->nodeContextCore(), nullptr);
  EXPECT_NE(set->outputFontManager()->nativeManager(), nullptr);
  // The contexts of the set find their fonts through the set's own manager.
  EXPECT_EQ(set->nodeContextCore()->outputFontManager().get(),
            static_cast<hxt::NodeContextFontSource*>(set->outputFontManager().get()));
}

TEST(FileAccessSet, SafeInitWithoutSearchPathsFails) {
  hxt::FileAccessSet set;
  auto const error = set.safeInit(nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "FileAccessSet::safeInit: no search paths");
  EXPECT_EQ(set.outputFontManager(), nullptr);
}

TEST(FileAccessSet, NativeFontByOutputFontIdLoadsThroughTheBackEnd) {
  hxt::test::OutputFontTestTree tree;
  auto const set = makeSet(tree);
  hxt::TypesetFontIdentifier const dejaVu = identifier("DejaVu Sans", 12 * 65536);
  auto const [id, missing] = set->outputFontManager()->getIdForFont(dejaVu, OutputFontNamespace::Native);
  std::shared_ptr<hxt::OutputFont> const font = set->outputFontManager()->fontWithId(id);
  ASSERT_NE(font, nullptr);
  auto const representation = set->platformNativeManager()->getFontWithId(font->fontIdentifier());
  if (!representation) {
    GTEST_SKIP() << "DejaVu Sans is not installed";
  }
  EXPECT_EQ(representation->fontName(), "DejaVuSans");
  EXPECT_TRUE(representation->createTexMetricsForCharacter(font->unicodePointForCharacter(U'é')).has_value());
  EXPECT_NE(set->outputFontManager()->nativeManager()->fontNamed(dejaVu), nullptr);
}

TEST(FileAccessSet, Type1SurrogateDrawsTheGlyphsTeXMeasured) {
  hxt::test::OutputFontTestTree tree;
  if (!tree.copyFromDistribution("cmr10.pfb", "fonts/cmr10.pfb")) {
    GTEST_SKIP() << "kpsewhich does not find cmr10.pfb";
  }
  auto const set = makeSet(tree);
  auto const [id, missing] = set->outputFontManager()->getIdForFont(identifier("cmr10", 10 * 65536),
                                                                     OutputFontNamespace::TeX);
  std::shared_ptr<hxt::OutputFont> const font = set->outputFontManager()->fontWithId(id);
  ASSERT_NE(font, nullptr);
  auto const representation = set->platformNativeManager()->getFontWithId(font->fontIdentifier());
  ASSERT_NE(representation, nullptr);
  // Widths of cmr10.tfm in design-size units (tftopl): the drawn glyph has the same advance, up
  // to the font program's widths in whole thousandths of an em.
  struct Case {
    char32_t code;
    double width;
  } const cases[] = {{'A', 0.750002}, {0x0B, 0.583336} /* ff */, {0x0E, 0.833336} /* ffi */, {0x7B, 0.500002} /* endash */};
  for (Case const& c : cases) {
    auto const metrics = representation->createTexMetricsForCharacter(font->unicodePointForCharacter(c.code));
    ASSERT_TRUE(metrics.has_value()) << "code " << int(c.code);
    EXPECT_NEAR(double(metrics->width), c.width * 10 * 65536, 0.0005 * 10 * 65536) << "code " << int(c.code);
  }
}

} // namespace
