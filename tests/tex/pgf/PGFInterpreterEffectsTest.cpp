// Tests of the PGF interpreter's words for fadings ("installfading"), functional shadings
// ("functionalshade"), the opacity of transparency groups, and pattern tiles anchored to the page
// as PDF anchors them.
#include "tex/pgf/PGFInterpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tex/pgf/PGFInterpreterTestSupport.h"
#include "tex/host/TexUnits.h"
#include "tex/nodes/BoxCreator.h"
#include "tex/nodes/VBox.h"
#include "tex/pgf/PGFCalculatorFunction.h"
#include "tex/pgf/PGFPicture.h"

namespace hxt {
namespace {

using test::InterpreterRig;
using test::kindsOf;
using EffectsKind = PGFPictureCommandKind;
using EffectsStrings = std::vector<std::string>;

std::vector<PGFPictureCommand> effectsCommandsOfKind(PGFPicture const& picture, EffectsKind kind) {
  std::vector<PGFPictureCommand> found;
  for (auto const& command : picture.commands()) {
    if (command.kind == kind) {
      found.push_back(command);
    }
  }
  return found;
}

TEST(PGFInterpreterEffects, InstalledFadingRecordsItsBoxAndPlacement) {
  InterpreterRig rig;
  rig.run("fadingboxcoming");
  rig.creator->addRule(3, 3);
  rig.run("'fading1 fadingfrombox");
  rig.run("begin save 'fading1 [ 2 0 0 2 10 20 ] installfading 0 0 5 5 rect fill restore end");
  auto const picture = rig.onlyPicture();
  EXPECT_EQ(kindsOf(*picture), (std::vector<int>{0, 2, 2, 18, 9, 3, 3, 1}));
  auto const& mask = picture->commands()[3];
  EXPECT_EQ(mask.node, rig.interpreter.fadingDictionary().at("'fading1"));
  // As "concat" stores it: the y translation negated.
  EXPECT_EQ(mask.transform, Transform(2, 0, 10, 0, 2, -20, 0, 0, 1));
  EXPECT_TRUE(rig.takeLog().empty());
  EXPECT_TRUE(rig.interpreter.operandStack().empty());

  // An unknown fading or a short matrix is reported, and nothing is recorded.
  InterpreterRig bad;
  bad.run("fadingboxcoming");
  bad.run("'f fadingfrombox");
  bad.run("begin 'g [ 1 0 0 1 0 0 ] installfading 'f [ 1 0 0 ] installfading end");
  EXPECT_EQ(bad.takeLog(), (EffectsStrings{"Use fading, could not find fading: 'g",
                                           "installfading needs six values in the pgf interpreter"}));
  EXPECT_EQ(kindsOf(*bad.onlyPicture()), (std::vector<int>{0, 2, 3, 1}));
  EXPECT_TRUE(bad.interpreter.operandStack().empty());
}

TEST(PGFInterpreterEffects, FunctionalShadingRecordsItsDomainModelAndProgram) {
  struct Case {
    char const* model; // the word before the shading, if any
    double components;
  };
  for (Case const c : {Case{"", 3}, Case{"grayshading ", 1}, Case{"cmykshading ", 4}}) {
    SCOPED_TRACE(c.model);
    InterpreterRig rig;
    rig.run("begin");
    rig.run("\"{ add 2 div dup dup }");
    rig.run(std::string(c.model) + "-5 15 0 20 functionalshade end");
    auto const shadings = effectsCommandsOfKind(*rig.onlyPicture(), EffectsKind::FunctionalShading);
    ASSERT_EQ(shadings.size(), 1u);
    EXPECT_EQ(shadings[0].doubleValues, (std::vector<double>{-5, 15, 0, 20, c.components}));
    EXPECT_EQ(shadings[0].pointValues, PGFCalculatorFunction::compile(hxc::String("{ add 2 div dup dup }")).first);
    EXPECT_TRUE(rig.takeLog().empty());
    EXPECT_TRUE(rig.interpreter.operandStack().empty());
  }

  // A function that cannot be read is reported and draws nothing; the next shading is RGB again.
  InterpreterRig rig;
  rig.run("begin");
  rig.run("\"{ 1 2 frobnicate }");
  rig.run("grayshading 0 1 0 1 functionalshade");
  rig.run("\"{ pop pop 1 0 0 }");
  rig.run("0 1 0 1 functionalshade end");
  EXPECT_EQ(rig.takeLog(), EffectsStrings{"Calculator function: unknown operator frobnicate"});
  auto const shadings = effectsCommandsOfKind(*rig.onlyPicture(), EffectsKind::FunctionalShading);
  ASSERT_EQ(shadings.size(), 1u);
  EXPECT_EQ(shadings[0].doubleValues.back(), 3.0);
}

// A group's opacity applies once, to the group as a whole: what it draws inside starts opaque,
// and the opacity is back after the group.
TEST(PGFInterpreterEffects, TransparencyGroupDrawsItsInsideOpaque) {
  InterpreterRig rig;
  rig.run("begin 0.5 setfillalpha 0.25 setstrokealpha 1 0 begintransparency 0 0 1 1 rect fillandstroke "
          "endtransparency 0 0 1 1 rect fillandstroke end");
  auto const paints = effectsCommandsOfKind(*rig.onlyPicture(), EffectsKind::FillStrokeClip);
  ASSERT_EQ(paints.size(), 2u);
  EXPECT_EQ(paints[0].colourValues[0].alpha(), 1.0);
  EXPECT_EQ(paints[0].colourValues[1].alpha(), 1.0);
  EXPECT_EQ(paints[1].colourValues[0].alpha(), 0.5);
  EXPECT_EQ(paints[1].colourValues[1].alpha(), 0.25);
  EXPECT_EQ(effectsCommandsOfKind(*rig.onlyPicture(), EffectsKind::Alpha).at(0).doubleValues,
            std::vector<double>{0.5});
}

// PDF lays a pattern's cells at multiples of its step from the page's corner, then through the
// pattern's matrix, whatever the picture's place and transformation: with the picture's origin at
// (3, 4) on the page, a cell of step 10 lands at picture coordinates (10 k + shift − 3,
// 10 m − 4), and under a scaling of the picture by 2 the tiles are scaled back.
TEST(PGFInterpreterEffects, PatternTilesAreAnchoredToThePage) {
  struct Case {
    char const* name;
    char const* transform; // words before the fill
    char const* matrix;    // the head of the pattern's code
    char const* rect;
    double scale;          // of the picture's transformation
    double shift;          // of the pattern's matrix, along x
    int firstColumn, columns, rows;
  };
  Case const cases[] = {
      {"plain", "", "", "0 0 25 10 rect", 1.0, 0.0, 0, 3, 2},
      {"scaled", "[ 2 0 0 2 0 0 ] concat ", "", "0 0 5 5 rect", 2.0, 0.0, 0, 2, 2},
      {"pattern matrix", "", "[ 1 0 0 1 5 0 ] patternmatrix ", "0 0 25 10 rect", 1.0, 5.0, -1, 4, 2},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    InterpreterRig rig;
    double const pageHeight = rig.creator->mediaBox().size.height;
    rig.position.x = pdfToDvi(3.0);
    rig.position.y = pdfToDvi(pageHeight - 4.0);
    rig.run("'cells 0 0 10 10 10 10");
    rig.run(std::string("\"") + c.matrix + "0 0 1 1 rect fill");
    rig.run("1 declarepattern");
    rig.run(std::string("begin ") + c.transform + "'cells setcolouredpattern " + c.rect + " fill end");
    EXPECT_TRUE(rig.takeLog().empty());
    // The matrix word, run with each tile's code, leaves nothing behind.
    EXPECT_TRUE(rig.interpreter.operandStack().empty());
    auto transforms = effectsCommandsOfKind(*rig.onlyPicture(), EffectsKind::Transform);
    if (c.scale != 1.0) {
      transforms.erase(transforms.begin()); // the picture's own concat
    }
    ASSERT_EQ(transforms.size(), std::size_t(c.columns * c.rows));
    std::size_t index = 0;
    for (int column = c.firstColumn; column < c.firstColumn + c.columns; ++column) {
      for (int row = 0; row < c.rows; ++row, ++index) {
        Transform const& tile = transforms[index].transform;
        EXPECT_NEAR(tile.xx(), 1.0 / c.scale, 1e-9);
        EXPECT_NEAR(tile.yy(), 1.0 / c.scale, 1e-9);
        EXPECT_NEAR(tile.dx(), (10.0 * column + c.shift - 3.0) / c.scale, 1e-6) << column << " " << row;
        EXPECT_NEAR(tile.dy(), (10.0 * row - 4.0) / c.scale, 1e-6) << column << " " << row;
      }
    }
  }
}

} // namespace
} // namespace hxt
