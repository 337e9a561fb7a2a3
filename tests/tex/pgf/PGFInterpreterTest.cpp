// The PGF interpreter's words: splitting specials, operands, paths, colours, line styles,
// pictures handed to the box creator, out-of-line transforms, shadings, pattern tiling and its
// limits, transparency groups, fadings, marked positions, and the reports of bad input.
#include "tex/pgf/PGFInterpreter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/tex/pgf/PGFInterpreterTestSupport.h"
#include "tex/host/TexUnits.h"
#include "tex/nodes/TransformNode.h"
#include "tex/nodes/VBox.h"
#include "tex/pgf/PGFPath.h"

namespace hxt {
namespace {

using test::InterpreterRig;
using test::kindsOf;
using Kind = PGFPictureCommandKind;
using Strings = std::vector<std::string>;

Strings texts(std::vector<hxc::String> const& strings) {
  Strings result;
  for (auto const& each : strings) {
    result.push_back(each.getStdString());
  }
  return result;
}

// The commands of one kind, in order.
std::vector<PGFPictureCommand> commandsOfKind(PGFPicture const& picture, Kind kind) {
  std::vector<PGFPictureCommand> found;
  for (auto const& command : picture.commands()) {
    if (command.kind == kind) {
      found.push_back(command);
    }
  }
  return found;
}

std::vector<PGFPathComponent> componentsOf(PGFPath const& path) {
  std::vector<PGFPathComponent> all;
  for (auto const& subPath : path.subPaths()) {
    all.insert(all.end(), subPath.components().begin(), subPath.components().end());
  }
  return all;
}

TEST(PGFInterpreter, TokenisingCutsBracketsBracesAndSlashes) {
  struct Case {
    char const* text;
    Strings words;
  };
  std::vector<Case> const cases = {
      {"", {}},
      {" \t\n ", {}},
      {"1 2 moveto", {"1", "2", "moveto"}},
      {"  [ 3 2 ] 1 setdash\n", {"[", "3", "2", "]", "1", "setdash"}},
      {"[1 2]", {"[", "1", "2", "]"}},
      {"[1]", {"[", "1]"}},
      {"[ ]", {"[", "]"}},
      {"]", {"]"}},
      {"a{b}c", {"a", "{", "b", "}", "c"}},
      {"a/b /c", {"a", "/b", "/c"}},
      // A quoted text is one word, inner blanks, brackets and closing quote included.
      {" \"x [1] {y} \" ", {"\"x [1] {y} \""}},
      // Only blanks separate words: a line end inside the text stays in its word.
      {"1\n2 lineto", {"1\n2", "lineto"}},
  };
  for (auto const& testCase : cases) {
    EXPECT_EQ(texts(PGFInterpreter::tokenisedInputString(testCase.text)), testCase.words) << testCase.text;
  }
}

TEST(PGFInterpreter, OperandWordsPushValuesAndMarkers) {
  InterpreterRig rig;
  rig.run("");
  rig.run("   ");
  EXPECT_TRUE(rig.interpreter.operandStack().empty());
  rig.run("-1.5 .25 7 'name pgfshade [ 2 ]");
  EXPECT_EQ(test::operandTexts(rig.interpreter), (Strings{"-1.5", ".25", "7", "'name", "pgfshade", "[", "2"}));
  // A quoted special pushes its whole trimmed text without the opening quote.
  rig.run("  \"0 0 moveto  fill\"  ");
  EXPECT_EQ(test::operandTexts(rig.interpreter).back(), "0 0 moveto  fill\"");
  EXPECT_TRUE(rig.takeLog().empty());
}

TEST(PGFInterpreter, PathWordsOutsideAPictureBuildTheBaseFramesPath) {
  InterpreterRig rig;
  rig.run("1 2 moveto 3 4 lineto 0 0 1 1 5 5 curveto closepath");
  PGFPath const path = rig.interpreter.contextStack().frames().back().path;
  std::vector<PGFPathComponent> const expected = {
      {PGFPathComponentType::MoveTo, {1, 2}, {}, {}},
      {PGFPathComponentType::LineTo, {3, 4}, {}, {}},
      {PGFPathComponentType::CurveTo, {5, 5}, {0, 0}, {1, 1}},
      {PGFPathComponentType::Close, {}, {}, {}},
  };
  EXPECT_EQ(componentsOf(path), expected);

  // A picture word outside a picture is reported and leaves the path as it was.
  rig.run("stroke");
  EXPECT_EQ(rig.takeLog(), (Strings{"PGF command outside of picture stack"}));
  EXPECT_EQ(rig.interpreter.contextStack().frames().back().path, path);
  EXPECT_TRUE(rig.placedPictures().empty());

  rig.run("discardpath 1 2 3 4 rect");
  std::vector<PGFPathComponent> const rect = {
      {PGFPathComponentType::MoveTo, {1, 2}, {}, {}}, {PGFPathComponentType::LineTo, {4, 2}, {}, {}},
      {PGFPathComponentType::LineTo, {4, 6}, {}, {}}, {PGFPathComponentType::LineTo, {1, 6}, {}, {}},
      {PGFPathComponentType::LineTo, {1, 2}, {}, {}}, {PGFPathComponentType::Close, {}, {}, {}},
  };
  EXPECT_EQ(componentsOf(rig.interpreter.contextStack().frames().back().path), rect);
}

TEST(PGFInterpreter, StrokedPictureReachesTheBoxCreatorInTheCurrentColour) {
  InterpreterRig rig;
  rig.run("begin 0 0 moveto 10 0 lineto stroke end");
  auto picture = rig.onlyPicture();
  EXPECT_EQ(kindsOf(*picture), (std::vector<int>{0, 2, 9, 3, 1}));
  auto const& stroke = picture->commands()[2];
  EXPECT_EQ(stroke.boolValues, (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(stroke.colourValues, (std::vector<hxc::Colour>{hxc::Colour::black(), hxc::Colour::black()}));
  EXPECT_EQ(stroke.path.subPaths().size(), 1u);
  // The stroke consumed the path.
  EXPECT_EQ(rig.interpreter.contextStack().frames().size(), 1u);
  EXPECT_EQ(rig.interpreter.contextStack().frames().back().path, PGFPath());

  // Without colours of its own a picture takes TeX's colour, with its alpha replaced.
  rig.creator->pushColour(hxc::Colour(1, 0, 0, 0.3));
  rig.run("begin 0 0 moveto 1 1 lineto fillandstroke end");
  auto const second = rig.placedPictures().back()->commands()[2];
  EXPECT_EQ(second.colourValues, (std::vector<hxc::Colour>{hxc::Colour(1, 0, 0, 1), hxc::Colour(1, 0, 0, 1)}));
  EXPECT_TRUE(rig.takeLog().empty());
}

TEST(PGFInterpreter, ColourAndAlphaWordsSetTheFillAndStrokeOfTheFrame) {
  struct Case {
    char const* words;
    hxc::Colour fill;
    hxc::Colour stroke;
  };
  hxc::Colour const black = hxc::Colour::black();
  std::vector<Case> const cases = {
      {"0.5 setgrayfillcolour", hxc::Colour(0.5), black},
      {"0.25 setgraystrokecolour", black, hxc::Colour(0.25)},
      {"1 0 0 setrgbfillcolour 0 0 1 setrgbstrokecolour", hxc::Colour(1, 0, 0), hxc::Colour(0, 0, 1)},
      {"0 1 1 0 setcmykfillcolour 0 0 0 1 setcmykstrokecolour", hxc::Colour::CMYK(0, 1, 1, 0),
       hxc::Colour::CMYK(0, 0, 0, 1)},
      {"0.5 setfillalpha 0.25 setstrokealpha", black.colourWithAlpha(0.5), black.colourWithAlpha(0.25)},
      {"1 0 0 setrgbfillcolour 0.5 setfillalpha", hxc::Colour(1, 0, 0, 0.5), black},
  };
  for (auto const& testCase : cases) {
    InterpreterRig rig;
    rig.run(std::string("begin ") + testCase.words + " 0 0 moveto 1 0 lineto fillandstroke end");
    auto const command = rig.onlyPicture()->commands().at(2);
    ASSERT_EQ(command.kind, Kind::FillStrokeClip) << testCase.words;
    EXPECT_EQ(command.colourValues, (std::vector<hxc::Colour>{testCase.fill, testCase.stroke})) << testCase.words;
  }

  // The engine's colour specials set both at once; the picture's frame is a copy of the base
  // frame, and the frame dies with the picture.
  InterpreterRig rig;
  rig.interpreter.setColour(hxc::Colour(0, 1, 0));
  rig.run("begin 0.2 setgrayfillcolour end begin 0 0 moveto 1 0 lineto fillandstroke end");
  auto const command = rig.placedPictures().at(1)->commands().at(2);
  EXPECT_EQ(command.colourValues, (std::vector<hxc::Colour>{hxc::Colour(0, 1, 0), hxc::Colour(0, 1, 0)}));
}

TEST(PGFInterpreter, FillStrokeAndClipWordsRecordTheirFlags) {
  struct Case {
    char const* word;
    std::vector<bool> flags; // fill, stroke, clip, even-odd
  };
  std::vector<Case> const cases = {
      {"clip", {false, false, true, false}},
      {"eoclip", {false, false, true, true}},
      {"fillandstroke", {true, true, false, false}},
      {"eofillandstroke", {true, true, false, true}},
      {"fillandstrokeandclip", {true, true, true, false}},
      {"eofillandstrokeandclip", {true, true, true, true}},
      {"fill", {true, false, false, false}},
      {"fillandclip", {true, false, true, false}},
      {"eofill", {true, false, false, true}},
      {"eofillandclip", {true, false, true, true}},
      {"stroke", {false, true, false, false}},
      {"strokeandclip", {false, true, true, false}},
      {"strokeandeoclip", {false, true, true, true}},
  };
  for (auto const& testCase : cases) {
    InterpreterRig rig;
    rig.run(std::string("begin 0 0 5 5 rect ") + testCase.word + " end");
    EXPECT_EQ(rig.onlyPicture()->commands().at(2).boolValues, testCase.flags) << testCase.word;
  }
}

TEST(PGFInterpreter, MissingOperandsAreReportedAndReadAsZero) {
  InterpreterRig rig;
  rig.run("5 lineto");
  EXPECT_EQ(rig.takeLog(), (Strings{"Not enough objects on the stack in the pgf interpreter"}));
  EXPECT_TRUE(rig.interpreter.operandStack().empty());
  // Operands wait across specials for the word that takes them.
  rig.run("1 2 3");
  rig.run("lineto");
  EXPECT_TRUE(rig.takeLog().empty());
  rig.run("lineto");
  EXPECT_EQ(rig.takeLog(), (Strings{"Not enough objects on the stack in the pgf interpreter"}));
  EXPECT_TRUE(rig.interpreter.operandStack().empty());
  std::vector<PGFPathComponent> const expected = {
      {PGFPathComponentType::LineTo, {0, 0}, {}, {}},
      {PGFPathComponentType::LineTo, {2, 3}, {}, {}},
      {PGFPathComponentType::LineTo, {0, 0}, {}, {}},
  };
  EXPECT_EQ(componentsOf(rig.interpreter.contextStack().frames().back().path), expected);
}

TEST(PGFInterpreter, LineStyleWordsRecordValidValuesOnly) {
  InterpreterRig rig;
  rig.run("begin 3 setlinejoin -1 setlinejoin 2 setlinejoin 7 setlinecap 1 setlinecap");
  rig.run("2.5 setlinewidth 4 setmiterlimit 11 setblendmode 99 setblendmode end");
  EXPECT_EQ(rig.takeLog(), (Strings{"did not recognise line join type", "did not recognise line join type",
                                    "did not recognise line cap type"}));
  auto const picture = rig.onlyPicture();
  EXPECT_EQ(kindsOf(*picture), (std::vector<int>{0, 2, 5, 6, 7, 8, 12, 12, 3, 1}));
  auto const& commands = picture->commands();
  EXPECT_EQ(commands[2].join, PGFLineJoin::Bevel);
  EXPECT_EQ(commands[3].cap, PGFLineCap::Round);
  EXPECT_EQ(commands[4].doubleValues, std::vector<double>{2.5});
  EXPECT_EQ(commands[5].doubleValues, std::vector<double>{4});
  EXPECT_EQ(commands[6].blend, PGFBlendMode::Exclusion);
  // Blend modes are not checked here: the drawing context decides what 99 means.
  EXPECT_EQ(static_cast<int>(commands[7].blend), 99);
  EXPECT_TRUE(rig.interpreter.operandStack().empty());
}

TEST(PGFInterpreter, DashArraysGiveTheDashListFollowedByThePhase) {
  struct Case {
    char const* words;
    std::vector<double> values;
  };
  std::vector<Case> const cases = {
      {"[ 3 2 ] 1 setdash", {3, 2, 1}},
      {"[3 2] 1 setdash", {3, 2, 1}},
      {"[ 0 ] 0 setdash", {0}},
      {"[ 0.5 ] 0 setdash", {0}},
      {"[ ] 0 setdash", {0}},
      {"[ 0 0 ] 2 setdash", {0, 0, 2}},
  };
  for (auto const& testCase : cases) {
    InterpreterRig rig;
    rig.run(std::string("begin ") + testCase.words + " end");
    auto const dashes = commandsOfKind(*rig.onlyPicture(), Kind::LineDash);
    ASSERT_EQ(dashes.size(), 1u) << testCase.words;
    EXPECT_EQ(dashes[0].doubleValues, testCase.values) << testCase.words;
    EXPECT_TRUE(rig.interpreter.operandStack().empty()) << testCase.words;
  }
}

TEST(PGFInterpreter, ConcatAddsAnOutOfLineTransformOutsideAndACommandInside) {
  InterpreterRig rig;
  Transform const expected(1, 0, 10, 0, 1, -20, 0, 0, 1);
  rig.run("[ 1 0 0 1 10 20 ] concat");
  auto const node = std::dynamic_pointer_cast<TransformNode>(rig.creator->pageStack().back()->nodes().back());
  ASSERT_TRUE(node);
  EXPECT_EQ(node->type(), TransformNodeType::OutOfLine);
  EXPECT_EQ(node->transform(), expected);
  EXPECT_EQ(node->transform().dx(), 10);
  EXPECT_EQ(node->transform().dy(), 20);

  rig.run("begin [ 1 0 0 1 10 20 ] concat [ 0 1 -1 0 0 0 99 ] concat end");
  auto const transforms = commandsOfKind(*rig.onlyPicture(), Kind::Transform);
  ASSERT_EQ(transforms.size(), 2u);
  EXPECT_EQ(transforms[0].transform, expected);
  // Values after the sixth are ignored.
  EXPECT_EQ(transforms[1].transform, Transform(0, 1, 0, -1, 0, -0.0, 0, 0, 1));
  EXPECT_TRUE(rig.interpreter.operandStack().empty());
  EXPECT_TRUE(rig.takeLog().empty());
}

// Arrays without their marker and short matrices are not defined by the driver's vocabulary;
// they must stay within the operand stack and keep what they do not name at the identity.
TEST(PGFInterpreter, ConcatWithoutAnArrayOrWithFewValuesIsReported) {
  InterpreterRig rig;
  rig.run("begin 5 6 concat [ 2 0 0 2 ] concat end");
  EXPECT_EQ(rig.takeLog(), (Strings{"No array on the stack in the pgf interpreter",
                                    "concat needs six values in the pgf interpreter",
                                    "concat needs six values in the pgf interpreter"}));
  auto const transforms = commandsOfKind(*rig.onlyPicture(), Kind::Transform);
  ASSERT_EQ(transforms.size(), 2u);
  EXPECT_EQ(transforms[0].transform, Transform());
  EXPECT_EQ(transforms[1].transform, Transform(2, 0, 0, 0, 2, -0.0, 0, 0, 1));
  // The values that were not an array are still waiting.
  EXPECT_EQ(test::operandTexts(rig.interpreter), (Strings{"5", "6"}));
}

TEST(PGFInterpreter, ShadingsTakeTheirColourStopsTopmostFirst) {
  InterpreterRig rig;
  // Two records: c = 50 pushed first, then c = 0 on top of it.
  std::string const records = "50 1 0 0 0 1 0 pgfshade 0 0 0 1 1 1 0 pgfshade ";
  rig.run("begin 100 20 " + records + "verticalshade 100 20 " + records + "horizontalshade");
  rig.run("9 8 7 6 " + records + "1 2 3 4 radialshade end");
  auto const picture = rig.onlyPicture();
  EXPECT_EQ(kindsOf(*picture), (std::vector<int>{0, 2, 16, 16, 17, 3, 1}));
  std::vector<PGFColourStop> const verticalStops = {
      {0, hxc::Colour(1, 1, 0)}, {50, hxc::Colour(0, 1, 0)}, {100, hxc::Colour(1, 0, 0)}};
  auto const& vertical = picture->commands()[2];
  EXPECT_EQ(vertical.stopValues, verticalStops);
  EXPECT_EQ(vertical.size, hxc::Size(20, 100));
  EXPECT_EQ(vertical.gradientType, GradientType::Vertical);
  auto const& horizontal = picture->commands()[3];
  EXPECT_EQ(horizontal.stopValues, verticalStops);
  EXPECT_EQ(horizontal.size, hxc::Size(100, 20));
  EXPECT_EQ(horizontal.gradientType, GradientType::Horizontal);
  // Radial: b0..b3 = 9 8 7 6, a0..a3 = 1 2 3 4; the last stop is at b0.
  auto const& radial = picture->commands()[4];
  EXPECT_EQ(radial.stopValues.back(), PGFColourStop(9, hxc::Colour(1, 0, 0)));
  EXPECT_EQ(radial.pointValues, (std::vector<hxc::Point>{{8, 7}, {9, 6}}));
  EXPECT_EQ(radial.doubleValues, (std::vector<double>{4, 9}));
  EXPECT_TRUE(rig.interpreter.operandStack().empty());
  EXPECT_TRUE(rig.takeLog().empty());
}

TEST(PGFInterpreter, GrayAndCmykShadingsTakeRecordsOfTheirModel) {
  InterpreterRig rig;
  // Gray: one number per colour; CMYK: four. The model word serves the next shading only.
  rig.run("begin grayshading 100 20 50 1 0.5 pgfshade 0 0.5 0 pgfshade horizontalshade");
  rig.run("cmykshading 100 20 100 0 0 0 1 1 0 0 0 pgfshade verticalshade");
  rig.run("grayshading 9 8 7 6 50 1 0.5 pgfshade 0.25 4 radialshade");
  rig.run("100 20 50 1 0 0 0 1 0 pgfshade horizontalshade end");
  auto const picture = rig.onlyPicture();
  auto const gradients = commandsOfKind(*picture, Kind::Gradient);
  ASSERT_EQ(gradients.size(), 3u);
  EXPECT_EQ(gradients[0].stopValues,
            (std::vector<PGFColourStop>{{0, hxc::Colour(0, 0, 0)}, {50, hxc::Colour(0.5, 0.5, 0.5)},
                                        {100, hxc::Colour(1, 1, 1)}}));
  EXPECT_EQ(gradients[1].stopValues,
            (std::vector<PGFColourStop>{{100, hxc::Colour::CMYK(1, 0, 0, 0)}, {100, hxc::Colour::CMYK(0, 0, 0, 1)}}));
  EXPECT_EQ(gradients[2].stopValues,
            (std::vector<PGFColourStop>{{50, hxc::Colour(0, 1, 0)}, {100, hxc::Colour(1, 0, 0)}}));
  auto const radials = commandsOfKind(*picture, Kind::RadialGradient);
  ASSERT_EQ(radials.size(), 1u);
  EXPECT_EQ(radials[0].stopValues,
            (std::vector<PGFColourStop>{{50, hxc::Colour(0.5, 0.5, 0.5)}, {9, hxc::Colour(1, 1, 1)}}));
  EXPECT_EQ(radials[0].doubleValues, (std::vector<double>{4, 9}));
  EXPECT_TRUE(rig.interpreter.operandStack().empty());
  EXPECT_TRUE(rig.takeLog().empty());
}

// Declares a pattern of the given step whose tile draws a 1 × 1 square.
void declarePattern(InterpreterRig& rig, std::string const& name, std::string const& step, bool coloured,
                    std::string const& code = "0 0 1 1 rect fill") {
  rig.run("'" + name + " 0 0 10 10 " + step);
  rig.run("\"" + code);
  rig.run(coloured ? "1 declarepattern" : "0 declarepattern");
}

TEST(PGFInterpreter, PatternFillTilesTheBoundingBoxOfItsPath) {
  InterpreterRig rig;
  rig.positionKnown = false;
  declarePattern(rig, "dots", "10 10", true);
  rig.run("begin 'dots setcolouredpattern 0 0 25 10 rect fill end");
  auto const picture = rig.onlyPicture();
  EXPECT_EQ(kindsOf(*picture),
            (std::vector<int>{0, 2, 2, 9, 2, 4, 9, 3, 2, 4, 9, 3, 2, 4, 9, 3, 3, 3, 1}));
  auto const clip = picture->commands()[3];
  EXPECT_EQ(clip.boolValues, (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(clip.colourValues, (std::vector<hxc::Colour>{hxc::Colour::black(), hxc::Colour::black()}));
  auto const transforms = commandsOfKind(*picture, Kind::Transform);
  ASSERT_EQ(transforms.size(), 3u);
  for (int index = 0; index < 3; ++index) {
    EXPECT_EQ(transforms[index].transform, Transform::createTranslation(10.0 * index, -0.0)) << index;
  }
  // A coloured pattern's tiles paint in black unless their code says otherwise.
  EXPECT_EQ(picture->commands()[6].colourValues[0], hxc::Colour::black());
  EXPECT_TRUE(rig.takeLog().empty());

  // An uncoloured pattern paints its tiles in the colour given with it.
  InterpreterRig uncoloured;
  uncoloured.positionKnown = false;
  declarePattern(uncoloured, "lines", "5 5", false);
  uncoloured.run("begin 'lines 1 0 0 setuncolouredpattern 0 0 5 5 rect fillandstroke end");
  auto const tiled = uncoloured.onlyPicture();
  EXPECT_EQ(kindsOf(*tiled), (std::vector<int>{0, 2, 2, 9, 2, 4, 9, 3, 3, 9, 3, 1}));
  EXPECT_EQ(tiled->commands()[6].colourValues[0], hxc::Colour(1, 0, 0));
  // The fill was done by the tiles; the stroke is left.
  EXPECT_EQ(tiled->commands()[9].boolValues, (std::vector<bool>{false, true, false, false}));
}

TEST(PGFInterpreter, PatternFillOverAnEmptyAreaLaysNoTile) {
  InterpreterRig rig;
  declarePattern(rig, "dots", "10 10", true);
  rig.run("begin 'dots setcolouredpattern 5 0 moveto 5 10 lineto fill end");
  EXPECT_EQ(kindsOf(*rig.onlyPicture()), (std::vector<int>{0, 2, 2, 9, 3, 3, 1}));
  EXPECT_TRUE(rig.takeLog().empty());
}

// Regression: a step of zero or less was accepted, and a fill with it laid tiles without end.
TEST(PGFInterpreter, PatternStepOfZeroOrLessIsRefused) {
  for (char const* step : {"0 10", "10 0", "-5 5", "-0 -0"}) {
    InterpreterRig rig;
    declarePattern(rig, "bad", step, true);
    EXPECT_EQ(rig.takeLog(), (Strings{"Could not initialise pattern", "PGF command outside of picture stack"}))
        << step;
    EXPECT_TRUE(rig.interpreter.patternDictionary().empty()) << step;
    EXPECT_TRUE(rig.interpreter.operandStack().empty()) << step;
  }
}

// Regression: the tile count of one fill was not bounded, so a fine pattern over a large path
// ran for hours and filled memory.
TEST(PGFInterpreter, FillNeedingTooManyTilesIsRefusedAndThePictureStaysBalanced) {
  InterpreterRig rig;
  rig.positionKnown = false;
  declarePattern(rig, "fine", "0.001 0.001", true);
  rig.run("begin 'fine setcolouredpattern 0 0 1000 1000 rect fill end");
  auto const log = rig.takeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("PGFPattern::tileGrid: the pattern fill needs", 0), 0u) << log[0];
  EXPECT_EQ(kindsOf(*rig.onlyPicture()), (std::vector<int>{0, 2, 2, 9, 3, 3, 1}));
}

// Regression: a pattern whose tile fills with the pattern itself recursed until the stack
// overflowed.
TEST(PGFInterpreter, PatternFillsNestedThroughTheirCodeStopAtTheNestingLimit) {
  InterpreterRig rig;
  rig.positionKnown = false;
  declarePattern(rig, "self", "1 1", true, "'self setcolouredpattern 0 0 1 1 rect fill");
  rig.run("begin 'self setcolouredpattern 0 0 1 1 rect fill end");
  auto const log = rig.takeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "PGFTilingBudget::enter: pattern fills nested more than 8 deep");
  auto const picture = rig.onlyPicture();
  EXPECT_EQ(commandsOfKind(*picture, Kind::Transform).size(), size_t(PGFTilingBudget::kMaxNesting));
  EXPECT_FALSE(picture->pictureInconsistent());
  EXPECT_EQ(rig.interpreter.contextStack().frames().size(), 1u);
}

TEST(PGFInterpreter, UnknownPatternIsReportedAndTheWordCountsAsUnhandled) {
  InterpreterRig rig;
  rig.run("'nope setcolouredpattern");
  EXPECT_EQ(rig.takeLog(), (Strings{"Could not find pattern: 'nope", "PGF command outside of picture stack"}));
  test::CoutCapture out;
  rig.run("begin 'nope 1 0 0 setuncolouredpattern end");
  EXPECT_EQ(rig.takeLog(), (Strings{"Could not find pattern: 'nope"}));
  EXPECT_EQ(out.text(), "Unrecognised pgf command: setuncolouredpattern\n");
  EXPECT_EQ(rig.interpreter.contextStack().frames().back().fillSet, false);
}

TEST(PGFInterpreter, UnknownWordsInsideAPictureGoToStandardOutput) {
  InterpreterRig rig;
  test::CoutCapture out;
  rig.run("begin {x} /y frobnicate end");
  EXPECT_EQ(out.text(),
            "Unrecognised pgf command: {\nUnrecognised pgf command: x\nUnrecognised pgf command: }\n"
            "Unrecognised pgf command: /y\nUnrecognised pgf command: frobnicate\n");
  EXPECT_TRUE(rig.takeLog().empty());
  EXPECT_EQ(kindsOf(*rig.onlyPicture()), (std::vector<int>{0, 2, 3, 1}));
}

TEST(PGFInterpreter, NestedPicturesReachTheBoxCreatorSeparately) {
  InterpreterRig rig;
  rig.run("begin save 1 setlinewidth begin 2 setlinewidth end restore end");
  auto const pictures = rig.placedPictures();
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(kindsOf(*pictures[0]), (std::vector<int>{0, 2, 7, 3, 1}));
  EXPECT_EQ(kindsOf(*pictures[1]), (std::vector<int>{0, 2, 2, 7, 3, 3, 1}));
  EXPECT_EQ(rig.interpreter.contextStack().frames().size(), 1u);
  EXPECT_TRUE(rig.interpreter.pictureStack().empty());
}

// Regression: more "restore" and "end" words than saves popped an empty frame stack (undefined
// behaviour); the stack now reports, stays empty, and the next run starts with a base frame.
TEST(PGFInterpreter, PoppingTheEmptyFrameStackIsReportedAndTheNextRunRecovers) {
  InterpreterRig rig;
  hxc::test::CerrCapture errors;
  rig.run("begin restore restore end");
  EXPECT_EQ(rig.takeLog(), (Strings{"PGFContextStack::restoreState: stack empty",
                                    "BoxCreator::addPicture: Inconsistent picture found: dropping"}));
  EXPECT_TRUE(rig.interpreter.contextStack().frames().empty());
  // Without a frame, words pop their operands and change nothing; pictures stay balanced.
  rig.run("1 2 moveto 0.5 setfillalpha begin 0 0 5 5 rect fill end");
  EXPECT_TRUE(rig.interpreter.operandStack().empty());
  EXPECT_EQ(rig.takeLog(), (Strings{"PGFContextStack::restoreState: stack empty"}));
  EXPECT_EQ(kindsOf(*rig.onlyPicture()), (std::vector<int>{0, 2, 3, 1}));
  EXPECT_NE(errors.text().find("PGFContextStack::currentFrame: stack empty"), std::string::npos);

  rig.interpreter.reset();
  ASSERT_EQ(rig.interpreter.contextStack().frames().size(), 1u);
  EXPECT_EQ(rig.interpreter.contextStack().frames()[0], PGFContextFrame());
}

TEST(PGFInterpreter, TransparencyGroupsOpenAnInternalBoxAndCloseWithIt) {
  InterpreterRig rig;
  rig.run("begin 0.5 setfillalpha 1 0 begintransparency 0 0 1 1 rect fill endtransparency end");
  auto const picture = rig.onlyPicture();
  EXPECT_EQ(kindsOf(*picture), (std::vector<int>{0, 2, 2, 13, 14, 9, 15, 3, 3, 1}));
  EXPECT_EQ(picture->commands()[3].doubleValues, std::vector<double>{0.5});
  EXPECT_EQ(picture->commands()[4].boolValues, (std::vector<bool>{true, false}));
  // The internal box is closed again: the page is the receiving box.
  EXPECT_EQ(rig.creator->boxStacks().size(), 1u);

  // Regression guard: a group whose box was closed elsewhere gets none back, stays open in the
  // picture, and the box creator drops the picture.
  InterpreterRig broken;
  broken.run("begin 1 1 begintransparency endhbox endtransparency end");
  EXPECT_EQ(broken.takeLog(), (Strings{"BoxCreator::addPicture: Inconsistent picture found: dropping"}));
  EXPECT_TRUE(broken.placedPictures().empty());
}

TEST(PGFInterpreter, TextBoxesAreEmbeddedWhereTheyOpen) {
  InterpreterRig rig;
  rig.run("begin beginhbox");
  rig.creator->addRule(5, 1);
  rig.run("endhbox end");
  auto const picture = rig.onlyPicture();
  EXPECT_EQ(kindsOf(*picture), (std::vector<int>{0, 2, 11, 3, 1}));
  auto const box = std::dynamic_pointer_cast<HBox>(picture->commands()[2].node);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->nodes().size(), 1u);
  // The rule went into the picture's box only, not onto the page.
  EXPECT_EQ(rig.creator->pageStack().back()->nodes().size(), 1u);
}

TEST(PGFInterpreter, FadingsAreCapturedByNameAndLookedUp) {
  InterpreterRig rig;
  rig.run("fadingboxcoming");
  rig.creator->addRule(3, 3);
  rig.run("'fade fadingfrombox");
  ASSERT_EQ(rig.interpreter.fadingDictionary().count("'fade"), 1u);
  EXPECT_TRUE(rig.interpreter.operandStack().empty());
  EXPECT_EQ(rig.creator->boxStacks().size(), 1u);

  rig.run("begin 1 'fade 3 4 5 6 7 usefading 1 'none 3 4 5 6 7 usefading end");
  EXPECT_EQ(rig.takeLog(), (Strings{"Use fading, could not find fading: 'none"}));
  EXPECT_EQ(kindsOf(*rig.onlyPicture()), (std::vector<int>{0, 2, 3, 1}));
  EXPECT_TRUE(rig.interpreter.operandStack().empty());

  // Patterns and fadings are forgotten by a new run.
  declarePattern(rig, "p", "1 1", true);
  rig.interpreter.reset();
  EXPECT_TRUE(rig.interpreter.fadingDictionary().empty());
  EXPECT_TRUE(rig.interpreter.patternDictionary().empty());
}

TEST(PGFInterpreter, MarkedPositionsAreReadBackInScaledPointsFromTheBottomLeft) {
  InterpreterRig rig;
  rig.position.x = 100.75 * 65536;
  rig.position.y = 200 * 65536;
  rig.run("'a markpos");
  double const pageHeight = pdfToDvi(hxc::Rect::a4MediaBox().size.height);
  EXPECT_EQ(rig.interpreter.markposTable().at("a"), hxc::Point(100.75 * 65536, pageHeight - 200 * 65536));
  EXPECT_EQ(rig.interpreter.inspectInt("markpos.a.x"), 6602752);
  EXPECT_EQ(rig.interpreter.inspectInt("markpos.a.y"), std::int64_t(pageHeight - 200 * 65536));
  EXPECT_EQ(rig.interpreter.inspectInt("markpos.b.x"), 0);
  EXPECT_TRUE(rig.takeLog().empty());

  for (char const* text : {"markpos.a.z", "markpos.a", "markpos", "pos.a.x", "markpos.a.x.y"}) {
    EXPECT_EQ(rig.interpreter.inspectInt(text), 0) << text;
    EXPECT_EQ(rig.takeLog(), Strings{std::string("Did not expect inspect string: ") + text}) << text;
  }

  // A position outside the page is kept as it is; negative values truncate toward zero.
  rig.position.x = -2.9;
  rig.run("'b markpos");
  EXPECT_EQ(rig.interpreter.inspectInt("markpos.b.x"), -2);

  // Positions marked by one run are read by the next.
  rig.interpreter.reset();
  EXPECT_EQ(rig.interpreter.inspectInt("markpos.a.x"), 6602752);

  // Without the engine's position there is nothing to record.
  rig.interpreter.processString("'c markpos", nullptr);
  EXPECT_EQ(rig.takeLog(), Strings{"markpos without a ship-out position: c"});
  EXPECT_EQ(rig.interpreter.markposTable().count("c"), 0u);
}

} // namespace
} // namespace hxt
