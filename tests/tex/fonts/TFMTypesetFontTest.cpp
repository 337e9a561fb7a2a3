// Tests of hxt::TFMTypesetFont: the null font, sizes, characters outside the font, boundary
// programs and the parameter table, on TFM files built in the test.
#include "tex/fonts/TFMTypesetFont.h"

#include <gtest/gtest.h>

#include "tests/tex/fonts/FontTree.h"
#include "tests/tex/fonts/TFMTestBuilder.h"
#include "tex/fonts/OutputFontDescription.h"
#include "tex/fonts/TFMFile.h"
#include "tex/fonts/TFMManager.h"

namespace {

using hxt::TFMTypesetFont;
using hxt::test::TFMBuilder;

constexpr int64_t kPoint = 65536;

// TFM files in "/fonts" of a private folder, and a TFM manager over them.
struct Tree {
  explicit Tree(std::map<std::string, TFMBuilder> const& fonts) {
    root = std::filesystem::path(home.root()) / "tree";
    for (auto const& [name, builder] : fonts) {
      hxt::test::writeFile(root / "fonts" / (name + ".tfm"), *builder.data());
    }
    auto provider = std::make_shared<hxt::FileSystemFSProxy>();
    (void)provider->safeInit(hxc::String(root.string()));
    auto proxy = std::make_shared<hxt::FileSystemProxy>();
    EXPECT_FALSE(proxy->init({provider}));
    auto searchPaths = std::make_shared<hxt::SearchPaths>();
    EXPECT_FALSE(searchPaths->safeInit(proxy, nullptr, {"/fonts"}, {}, {}, hxt::PathRewrites()));
    manager->safeInit(searchPaths);
  }

  std::shared_ptr<TFMTypesetFont> font(char const* name, int64_t size) {
    hxt::TypesetFontIdentifier identifier;
    identifier.fontName = name;
    identifier.size = size;
    auto made = std::make_shared<TFMTypesetFont>();
    error = made->init(identifier, manager);
    return error ? nullptr : made;
  }

  hxc::test::TestHomeFolder home;
  std::filesystem::path root;
  std::shared_ptr<hxt::TFMManager> manager = std::make_shared<hxt::TFMManager>();
  std::shared_ptr<hxc::BaseError<>> error;
};

// Kern 1/8 (1.25pt at the design size) after the left boundary before 'A'; 'B' as the right
// boundary character.
TFMBuilder withBoundaries() {
  TFMBuilder builder;
  builder.ligKern = {{255, 'B', 0, 0}, {128, 'A', 128, 0}, {255, 0, 0, 1}};
  builder.kerns = {TFMBuilder::kOne / 8};
  return builder;
}

TEST(TFMTypesetFont, NullFontNeedsNoFile) {
  Tree tree({});
  auto const font = tree.font("nullfont", 7 * kPoint);
  ASSERT_TRUE(font) << tree.error;
  EXPECT_EQ(font->firstCharacter(), 1u);
  EXPECT_EQ(font->lastCharacter(), 0u);
  EXPECT_EQ(font->designSize(), 0);
  EXPECT_EQ(font->resolvedFontIdentifier().size, 7 * kPoint); // left as asked
  ASSERT_EQ(font->numberOfParameters(), 7);
  for (uint64_t n = 1; n <= 7; ++n) {
    EXPECT_EQ(font->getParameter(n), 0);
  }
  EXPECT_FALSE(font->characterExists(0));
  EXPECT_EQ(font->rightBoundaryCharacter(), -1);
  EXPECT_FALSE(font->hasLeftBoundary());
}

TEST(TFMTypesetFont, MissingFileIsAnErrorNamingTheFont) {
  Tree tree({});
  EXPECT_FALSE(tree.font("absent", 10 * kPoint));
  ASSERT_TRUE(tree.error);
  EXPECT_EQ(tree.error->message, "Unable to find tfmabsent");
}

TEST(TFMTypesetFont, SizesFollowTheTFMRuleOfNegativeSizes) {
  Tree tree({{"tiny", TFMBuilder()}});
  struct Case {
    int64_t asked;
    int64_t resolved;
  } const cases[] = {{-1000, 10 * kPoint}, {-2000, 20 * kPoint}, {-500, 5 * kPoint}, {12 * kPoint, 12 * kPoint}};
  for (Case const& c : cases) {
    auto const font = tree.font("tiny", c.asked);
    ASSERT_TRUE(font) << tree.error;
    EXPECT_EQ(font->resolvedFontIdentifier().size, c.resolved) << c.asked;
    // 'A' is half the size wide.
    EXPECT_EQ(font->texMetricsForCharacter('A').width, c.resolved / 2) << c.asked;
    EXPECT_EQ(font->designSize(), 10 * kPoint);
  }
}

TEST(TFMTypesetFont, CharactersTheFontLacksAnswerDefaults) {
  TFMBuilder builder;
  builder.ec = 'C';
  builder.charInfo.push_back({0, 0, 0, 0}); // 'C' inside the range, but absent
  Tree tree({{"gap", builder}});
  auto const font = tree.font("gap", -1000);
  ASSERT_TRUE(font) << tree.error;
  EXPECT_TRUE(font->characterExists('A'));
  for (char32_t code : {char32_t('C'), char32_t('Z'), char32_t(0x1D400), hxt::kLeftBoundaryCharacterCode}) {
    EXPECT_FALSE(font->characterExists(code)) << uint32_t(code);
    EXPECT_FALSE(font->texMetricsForCharacter(code).exists) << uint32_t(code);
    EXPECT_EQ(font->texMetricsForCharacter(code).width, 0) << uint32_t(code);
    EXPECT_EQ(font->nextCharacterInList(code), hxt::kInvalidCharacterCode) << uint32_t(code);
    EXPECT_EQ(font->tagForCharacter(code), hxt::CharacterTag::None) << uint32_t(code);
  }
}

TEST(TFMTypesetFont, MetricsTableIsTheRangeTheFontAnswers) {
  TFMBuilder builder;
  builder.ec = 'C';
  builder.charInfo.push_back({0, 0, 0, 0}); // 'C' inside the range, but absent
  Tree tree({{"gap", builder}, {"bound", withBoundaries()}});
  auto const font = tree.font("gap", -1000);
  ASSERT_TRUE(font) << tree.error;
  hxt::CharacterMetricsTable const table = font->characterMetricsTable();
  ASSERT_NE(table.entries, nullptr);
  EXPECT_EQ(table.first, font->firstCharacter());
  EXPECT_EQ(table.count, font->lastCharacter() - font->firstCharacter() + 1);
  for (uint32_t i = 0; i < table.count; ++i) {
    // The very entries the font answers with, absent characters included.
    EXPECT_EQ(&table.entries[i], &font->texMetricsForCharacter(table.first + i)) << i;
  }
  EXPECT_FALSE(table.entries[2].exists);

  // Boundary programs lie outside the table: callers ask the font for them.
  auto const bounded = tree.font("bound", -1000);
  ASSERT_TRUE(bounded) << tree.error;
  EXPECT_EQ(bounded->characterMetricsTable().count, 2u);

  auto const null = tree.font("nullfont", 10 * kPoint);
  ASSERT_TRUE(null) << tree.error;
  EXPECT_EQ(null->characterMetricsTable().count, 0u);
}

TEST(TFMTypesetFont, BoundaryProgramsAnswerThroughThePseudoCodes) {
  Tree tree({{"bound", withBoundaries()}, {"tiny", TFMBuilder()}});
  auto const font = tree.font("bound", -1000);
  ASSERT_TRUE(font) << tree.error;
  EXPECT_TRUE(font->hasLeftBoundary());
  EXPECT_EQ(font->rightBoundaryCharacter(), 'B');
  hxt::LigKernInstruction const kern = font->ligKernInstructionForCharacterPair(hxt::kLeftBoundaryCharacterCode, 'A');
  EXPECT_EQ(kern.type(), hxt::LigKernInstruction::Kern);
  EXPECT_EQ(kern.kerningAdjustment(), 10 * kPoint / 8); // scaled to the 10pt size
  EXPECT_EQ(font->ligKernInstructionForCharacterPair(hxt::kLeftBoundaryCharacterCode, 'B').type(),
            hxt::LigKernInstruction::None);
  // The right boundary's metrics are those of its character.
  EXPECT_EQ(font->texMetricsForCharacter(hxt::kRightBoundaryCharacterCode).width,
            font->texMetricsForCharacter('B').width);

  auto const plain = tree.font("tiny", -1000);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->hasLeftBoundary());
  EXPECT_EQ(plain->rightBoundaryCharacter(), -1);
}

TEST(TFMTypesetFont, ParametersAreScaledExceptTheSlant) {
  TFMBuilder builder;
  builder.parameters[0] = TFMBuilder::kOne / 4; // slant 0.25
  Tree tree({{"slanted", builder}});
  auto const small = tree.font("slanted", -1000);
  auto const large = tree.font("slanted", -2000);
  ASSERT_TRUE(small && large);
  ASSERT_EQ(small->numberOfParameters(), 7);
  // The slant is per point of height: the same at every size, in 2^-16 units.
  EXPECT_EQ(small->getParameter(1), kPoint / 4);
  EXPECT_EQ(large->getParameter(1), kPoint / 4);
  EXPECT_EQ(small->getParameter(6), 10 * kPoint); // quad 1.0
  EXPECT_EQ(large->getParameter(6), 20 * kPoint);
  EXPECT_EQ(small->getParameter(2), small->tfmFile()->scaleValue(TFMBuilder::kOne / 3, 10 * kPoint));

  (void)small->setParameter(2, 1);
  small->resetForRun();
  EXPECT_EQ(small->getParameter(2), small->tfmFile()->scaleValue(TFMBuilder::kOne / 3, 10 * kPoint));
}

// The engines of two windows, each with its own manager over the same files, load fonts whose
// character tables are one table for a file at a size; another size has its own, scaled to it;
// a font's parameters stay its own whatever another font of the same file and size is told.
TEST(TFMTypesetFont, FontsOfOneFileAndSizeShareTheirCharactersAndKeepTheirParameters) {
  Tree tree({{"tiny", TFMBuilder()}});
  Tree other({{"tiny", TFMBuilder()}});
  auto const first = tree.font("tiny", 10 * kPoint);
  auto const second = other.font("tiny", 10 * kPoint);
  auto const larger = other.font("tiny", 20 * kPoint);
  ASSERT_TRUE(first && second && larger);
  EXPECT_EQ(first->tfmFile(), second->tfmFile()) << "the same bytes: one file for the process";
  EXPECT_EQ(&first->texMetricsForCharacter('A'), &second->texMetricsForCharacter('A'));
  EXPECT_EQ(first->characterMetricsTable().entries, second->characterMetricsTable().entries);
  EXPECT_NE(&larger->texMetricsForCharacter('A'), &first->texMetricsForCharacter('A'));
  EXPECT_EQ(first->texMetricsForCharacter('A').width, 5 * kPoint);
  EXPECT_EQ(larger->texMetricsForCharacter('A').width, 10 * kPoint);
  int64_t const space = second->getParameter(2);
  ASSERT_TRUE(first->setParameter(2, 7 * kPoint));
  ASSERT_TRUE(first->setParameter(30, 1));
  EXPECT_EQ(first->getParameter(2), 7 * kPoint);
  EXPECT_EQ(second->getParameter(2), space);
  EXPECT_EQ(second->numberOfParameters(), 7);
}

TEST(TFMTypesetFont, DrawsInTheTeXNamespaceWithTheResolvedSize) {
  Tree tree({{"tiny", TFMBuilder()}});
  auto const font = tree.font("tiny", -1000);
  ASSERT_TRUE(font);
  hxt::OutputFontDescription const description = font->outputFontDescription();
  EXPECT_EQ(description.fontNamespace, hxt::OutputFontNamespace::TeX);
  EXPECT_EQ(description.identifier.size, 10 * kPoint);
  EXPECT_FALSE(font->canHandleWordMetrics());
  hxt::CharacterInsets const insets = font->insetsForCharacter('A');
  EXPECT_EQ(insets.left + insets.top + insets.right + insets.bottom, 0);
}

TEST(TFMTypesetFontDeathTest, WordMetricsEndTheProcess) {
  Tree tree({{"tiny", TFMBuilder()}});
  auto const font = tree.font("tiny", -1000);
  ASSERT_TRUE(font);
  EXPECT_EXIT((void)font->metricsForWord({'A'}), testing::ExitedWithCode(1),
              "TFMTypesetFont does not support metricsForWord");
}

} // namespace
