// PGF pictures and their commands: the stored binary form byte for byte, replay on a picture
// output, truncated and refused bytes at every offset, the balance check and damaged commands.
#include "tex/pgf/PGFPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "common/core/Reader.h"
#include "tests/common/TestSupport.h"
#include "tests/tex/output/RecordingNodeContext.h"
#include "tests/tex/pgf/PGFFormLayout.h"
#include "tex/nodes/PictureNode.h"
#include "tex/nodes/RuleNode.h"
#include "tex/output/PGFPictureOutput.h"

namespace hxt {
namespace {

using test::CommandForm;
using test::FormLayout;

// ---- A picture output that records every call with its arguments ----

std::string text(hxc::Colour const& c) {
  std::ostringstream out;
  out << "rgba(" << c.red() << "," << c.green() << "," << c.blue() << "," << c.alpha() << ")";
  return out.str();
}

// Each stop brings its own leading space and the bracket closes with " ]", so an empty list prints
// as "[ ]". The bare kind 16 command further down is expected to print just that.
std::string text(std::vector<PGFColourStop> const& stops) {
  std::ostringstream out;
  out << "[";
  for (auto const& stop : stops) {
    out << " " << stop.coordinate() << ":" << text(stop.colour());
  }
  out << " ]";
  return out.str();
}

// Turns each call into one line of text, in call order, so that a whole replay can be compared
// with a list of strings. Enums are cast to int and flags print as 0 or 1, which makes the lines
// show the same numbers as the stored form.
class RecordingPictureOutput : public PGFPictureOutput {
public:
  std::vector<std::string> lines;

  void beginPicture() override { add("beginPicture"); }
  void endPicture() override { add("endPicture"); }
  void savePictureState() override { add("save"); }
  void restorePictureState() override { add("restore"); }
  void pictureTransform(Transform const& t) override { add("transform ", t.stringRepresentation()); }
  void pictureSetLineJoin(PGFLineJoin join) override { add("join ", static_cast<int>(join)); }
  void pictureSetLineCap(PGFLineCap cap) override { add("cap ", static_cast<int>(cap)); }
  void pictureSetLineWidth(double width) override { add("width ", width); }
  void pictureSetMitreLimit(double limit) override { add("mitre ", limit); }
  void pictureFillStrokeClip(PGFPath const& path, bool fill, bool stroke, bool clip, bool evenOdd,
                             hxc::Colour const& fillColour, hxc::Colour const& strokeColour) override {
    // The path goes in as its save string, where a curve's two control points stand before its end
    // point: curveTo({10, 10}, {12, 3}, {12, 7}) reads "curve-12-3-12-7-10-10". A negative
    // coordinate gives two dashes in a row, as in "line--3-0.5".
    add("fsc ", path.saveString(), " fill=", fill, " stroke=", stroke, " clip=", clip, " eo=", evenOdd, " ",
        text(fillColour), " ", text(strokeColour));
  }
  void pictureSetLineDash(std::vector<double> const& pattern, double phase) override {
    // Built by hand because the pattern's length varies at run time, while add() takes a pack
    // fixed at compile time.
    std::ostringstream out;
    out << "dash [";
    for (double each : pattern) {
      out << " " << each;
    }
    out << " ] " << phase;
    lines.push_back(out.str());
  }
  void pictureDrawEmbeddedNode(std::shared_ptr<Node> const& node) override {
    // Only a rule's width is recorded, and a null or different node gives "node other 0". A rule's
    // height and colour do not show in a replay; the byte comparisons cover those.
    auto rule = std::dynamic_pointer_cast<RuleNode>(node);
    add("node ", rule ? "rule " : "other ", rule ? rule->width() : 0.0);
  }
  void pictureBlendMode(PGFBlendMode mode) override { add("blend ", static_cast<int>(mode)); }
  void pictureSetAlpha(double alpha) override { add("alpha ", alpha); }
  void pictureBeginTransparency(bool first, bool second) override {
    add("beginTransparency ", first, " ", second);
  }
  void pictureEndTransparency() override { add("endTransparency"); }
  void pictureGradient(std::vector<PGFColourStop> const& stops, hxc::Size const& size,
                       GradientType type) override {
    add("gradient ", text(stops), " ", size.width, "x", size.height, " type ", static_cast<int>(type));
  }
  void pictureRadialGradient(std::vector<PGFColourStop> const& stops, hxc::Point const& firstCentre,
                             double firstRadius, hxc::Point const& secondCentre,
                             double secondRadius) override {
    add("radial ", text(stops), " (", firstCentre.x, ",", firstCentre.y, ") r", firstRadius, " (",
        secondCentre.x, ",", secondCentre.y, ") r", secondRadius);
  }

private:
  // The fold streams the arguments from left to right with nothing between them, so callers put
  // the separating spaces into their own strings.
  template <typename... Parts>
  void add(Parts const&... parts) {
    std::ostringstream out;
    (out << ... << parts);
    lines.push_back(out.str());
  }
};

// ---- The scene: every kind once, in a picture that balances ----

PGFPath scenePath() {
  // One closed subpath with a curve and one open subpath with a negative and a fractional
  // coordinate. The same path is spelled out in scenePathForm() and in the "fsc" line of
  // kSceneReplay, so a change here needs all three.
  PGFPath path;
  path.moveTo({0, 0});
  path.lineTo({10, 0});
  path.curveTo({10, 10}, {12, 3}, {12, 7});
  path.closeSubpath();
  // Moving on after the close starts a second subpath, which the stored form keeps as a separate
  // list of components.
  path.moveTo({2, 2});
  path.lineTo({-3, 0.5});
  return path;
}

FormLayout scenePathForm() {
  using test::componentForm;
  // Written out by hand rather than taken from scenePath(), so that a mistake in the path's
  // writing cannot hide in the expectation. Component types are 0 for move, 1 for line, 2 for
  // curve and 3 for close; a curve gives its end point first, then its control points.
  return test::pathForm({test::subPathForm({componentForm(0, {0, 0}), componentForm(1, {10, 0}),
                                            componentForm(2, {10, 10}, {12, 3}, {12, 7}),
                                            componentForm(3, {0, 0})}),
                         test::subPathForm({componentForm(0, {2, 2}), componentForm(1, {-3, 0.5})})},
                        false);
}

hxc::Colour const kRed(1, 0, 0, 1);
// The only one of the three with an alpha below 1, so a dropped or fixed alpha shows up in the
// linear gradient.
hxc::Colour const kBlue(0, 0, 1, 0.5);
hxc::Colour const kGreen(0, 1, 0, 1);

std::vector<PGFColourStop> linearStops() {
  return {PGFColourStop(0, kRed), PGFColourStop(50, kBlue), PGFColourStop(100, kGreen)};
}

// A command whose kind names nothing, with every field away from its default: it must come back
// whole and replay as nothing.
PGFPictureCommand everyFieldCommand() {
  PGFPictureCommand command;
  // The scene's real kinds run from 0 to 17, so 99 matches none of them; the number itself still
  // has to survive reading and writing.
  command.kind = static_cast<PGFPictureCommandKind>(99);
  // Nine different values, so that any two swapped matrix elements change the bytes.
  command.transform = Transform(1, 2, 3, 4, 5, 6, 7, 8, 9);
  command.join = PGFLineJoin::Bevel;
  command.cap = PGFLineCap::Round;
  command.blend = PGFBlendMode::Luminosity;
  command.gradientType = GradientType::Horizontal;
  command.size = hxc::Size(7, 8);
  command.node = std::make_shared<RuleNode>(1.5, 2, hxc::Colour(0.5));
  command.path = scenePath();
  command.pointValues = {{1, 2}};
  command.boolValues = {true, false};
  command.doubleValues = {0.25};
  command.colourValues = {hxc::Colour(0.125, 0.25, 0.375, 0.5)};
  command.stopValues = {PGFColourStop(5, kGreen)};
  return command;
}

// Builds a new picture on each call: kinds 0 to 17 once each plus the unknown kind 99, 19 commands
// in all. The begin and end kinds are paired, since a node context draws only a balanced picture.
// The round-trip test looks up the fill at index 11 and the gradient at index 12, so a command
// inserted before them shifts those indexes. Order and values must agree with sceneForm() and
// kSceneReplay.
std::shared_ptr<PGFPicture> scene() {
  using K = PGFPictureCommandKind;
  using C = PGFPictureCommand;
  auto picture = std::make_shared<PGFPicture>();
  for (PGFPictureCommand const& command : {
           C::ofKind(K::BeginPicture),
           C::ofKind(K::SaveState),
           C::makeTransform(Transform::createTranslation(10, -20)),
           C::makeLineJoin(PGFLineJoin::Round),
           C::makeLineCap(PGFLineCap::ProjectingSquare),
           C::makeLineWidth(0.8),
           C::makeMitreLimit(4),
           C::makeLineDash({3, 2}, 1),
           C::makeBlendMode(PGFBlendMode::Multiply),
           C::makeAlpha(0.5),
           C::makeBeginTransparency(true, false),
           C::makeFillStrokeClip(scenePath(), false, false, true, true, hxc::Colour::black(), kRed),
           C::makeGradient(linearStops(), hxc::Size(100, 50), GradientType::Horizontal),
           C::makeRadialGradient({PGFColourStop(0, kGreen), PGFColourStop(6, kRed)}, {1, 2}, 5, {3, 4}, 6),
           C::makeEmbeddedNode(std::make_shared<RuleNode>(3, 4, hxc::Colour(0.0))),
           everyFieldCommand(),
           C::ofKind(K::EndTransparency),
           C::ofKind(K::RestoreState),
           C::ofKind(K::EndPicture),
       }) {
    picture->addCommand(command);
  }
  return picture;
}

// The bytes expected for scene(), described field by field and independently of the code that
// writes them. Each field also carries the error texts for failing to read or write it, which the
// truncation and refusing-writer tests look up by offset.
FormLayout sceneForm() {
  using test::stopForm;
  // The matrix is stored row by row, so a translation by (10, -20) puts its offsets in the third
  // and sixth places.
  CommandForm transform{.kind = 4, .transform = {1, 0, 10, 0, 1, -20, 0, 0, 1}};
  // The flags are stored in the order fill, stroke, clip, even-odd, and the fill colour comes
  // before the stroke colour.
  CommandForm clip{.kind = 9,
                   .path = scenePathForm(),
                   .bools = {false, false, true, true},
                   .colours = {{0, 0, 0, 1}, {1, 0, 0, 1}}};
  CommandForm gradient{.kind = 16,
                       .gradient = 1,
                       .size = {100, 50},
                       .stops = {stopForm(0, {1, 0, 0, 1}), stopForm(50, {0, 0, 1, 0.5}), stopForm(100, {0, 1, 0, 1})}};
  // The centres and the radii go to separate lists, the first circle leading in both: centre (1,
  // 2) with radius 5, then centre (3, 4) with radius 6.
  CommandForm radial{.kind = 17,
                     .points = {{1, 2}, {3, 4}},
                     .doubles = {5, 6},
                     .stops = {stopForm(0, {0, 1, 0, 1}), stopForm(6, {1, 0, 0, 1})}};
  // Mirrors everyFieldCommand(). The enums appear as their stored numbers: Bevel is 2, Round is 1,
  // Luminosity is 15 and Horizontal is 1.
  CommandForm everyField{.kind = 99,
                         .transform = {1, 2, 3, 4, 5, 6, 7, 8, 9},
                         .join = 2,
                         .cap = 1,
                         .blend = 15,
                         .gradient = 1,
                         .size = {7, 8},
                         .node = test::ruleNodeForm(1.5, 2, 0.5),
                         .path = scenePathForm(),
                         .points = {{1, 2}},
                         .bools = {true, false},
                         .doubles = {0.25},
                         .colours = {{0.125, 0.25, 0.375, 0.5}},
                         .stops = {stopForm(5, {0, 1, 0, 1})}};
  // A field not named here keeps the form's default, which has to equal the default of a fresh
  // command, because unused fields are written too. The dash entry holds its pattern 3, 2 and then
  // the phase 1 in a single list.
  return test::pictureForm({
      {.kind = 0},
      {.kind = 2},
      transform,
      {.kind = 5, .join = 1},
      {.kind = 6, .cap = 2},
      {.kind = 7, .doubles = {0.8}},
      {.kind = 8, .doubles = {4}},
      {.kind = 10, .doubles = {3, 2, 1}},
      {.kind = 12, .blend = 1},
      {.kind = 13, .doubles = {0.5}},
      {.kind = 14, .bools = {true, false}},
      clip,
      gradient,
      radial,
      {.kind = 11, .node = test::ruleNodeForm(3, 4, 0)},
      everyField,
      {.kind = 15},
      {.kind = 3},
      {.kind = 1},
  });
}

// Twenty lines for nineteen commands: the embedded node adds a save and a restore around itself,
// and the unknown kind 99 adds nothing.
std::vector<std::string> const kSceneReplay = {
    "beginPicture",
    "save",
    "transform (1,0,10,0,1,-20,0,0,1)",
    "join 1",
    "cap 2",
    "width 0.8",
    "mitre 4",
    "dash [ 3 2 ] 1",
    "blend 1",
    "alpha 0.5",
    "beginTransparency 1 0",
    "fsc moveto-0-0-line-10-0-curve-12-3-12-7-10-10-close-moveto-2-2-line--3-0.5- fill=0 stroke=0 "
    "clip=1 eo=1 rgba(0,0,0,1) rgba(1,0,0,1)",
    "gradient [ 0:rgba(1,0,0,1) 50:rgba(0,0,1,0.5) 100:rgba(0,1,0,1) ] 100x50 type 1",
    "radial [ 0:rgba(0,1,0,1) 6:rgba(1,0,0,1) ] (1,2) r5 (3,4) r6",
    "save",
    "node rule 3",
    "restore",
    "endTransparency",
    "restore",
    "endPicture",
};

// ---- Helpers ----

std::vector<uint8_t> pgfPictureWrite(PGFPicture const& picture) {
  hxc::test::LimitedWriter writer;
  auto error = picture.serialiseTo(writer);
  // EXPECT rather than ASSERT, because an ASSERT returns without a value and does not compile in a
  // function that returns one.
  EXPECT_EQ(error, nullptr) << error;
  return writer.bytes;
}

// Reads a picture from exactly these bytes, held in a buffer of their own so that a read past
// the end is an out-of-bounds access the sanitiser reports. `atEnd` tells whether all were used.
std::pair<std::shared_ptr<PGFPicture>, std::shared_ptr<hxc::BaseError<>>> read(std::vector<uint8_t> const& bytes,
                                                                              bool* atEnd = nullptr) {
  // An array of length zero is valid here, which the truncation test relies on when it cuts at
  // offset 0.
  auto owned = std::make_unique<uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), owned.get());
  hxc::BytesReader reader;
  (void)reader.safeInit(owned.get(), bytes.size());
  auto picture = std::make_shared<PGFPicture>();
  auto error = picture->initWithReader(reader);
  if (atEnd) {
    *atEnd = reader.eof();
  }
  // A picture that failed part way is dropped, so callers see either a picture or an error and
  // never a half-read picture.
  return {error ? nullptr : picture, error};
}

std::string pictureMessage(std::shared_ptr<hxc::BaseError<>> const& error) {
  // The placeholder keeps a null error from being dereferenced and matches no expected error text,
  // so an unexpected success fails the comparison readably.
  return error ? error->message.getStdString() : "(success)";
}

std::vector<std::string> replay(PGFPicture const& picture) {
  RecordingPictureOutput output;
  picture.executeOnOutput(output);
  return output.lines;
}

// ---- Binary form and replay ----

TEST(PGFPicture, EveryKindWritesItsStoredFormAndRoundTripsByteForByte) {
  std::vector<uint8_t> const expected = test::bytesOf(sceneForm());
  std::vector<uint8_t> const written = pgfPictureWrite(*scene());
  ASSERT_EQ(written, expected);

  bool atEnd = false;
  auto [back, error] = read(written, &atEnd);
  ASSERT_EQ(error, nullptr) << error;
  EXPECT_TRUE(atEnd);
  // Writing the picture again also checks what a replay cannot show, such as the fields of the
  // kind 99 command and the rule's height.
  EXPECT_EQ(pgfPictureWrite(*back), written);
  // Stops the test on a wrong count, since the indexing below has no bounds check of its own.
  ASSERT_EQ(back->commands().size(), scene()->commands().size());
  EXPECT_EQ(back->commands()[11].path, scenePath());
  EXPECT_EQ(back->commands()[12].stopValues, linearStops());
}

TEST(PGFPicture, ReplaysEveryKindInOrderBeforeAndAfterARoundTrip) {
  std::shared_ptr<PGFPicture> const picture = scene();
  EXPECT_EQ(replay(*picture), kSceneReplay);
  auto [back, error] = read(pgfPictureWrite(*picture));
  ASSERT_EQ(error, nullptr) << error;
  // The same fixed list is used before and after the round trip, so a fault shared by both replays
  // is still caught.
  EXPECT_EQ(replay(*back), kSceneReplay);
}

TEST(PGFPicture, TruncatedInputFailsWithTheFieldsTextAtEveryOffset) {
  FormLayout const form = sceneForm();
  std::vector<uint8_t> const bytes = test::bytesOf(form);
  // Runs up to one byte short of the full length, as the whole input would succeed. The expected
  // text belongs to the field the cut falls in: cuts 0 to 7 all land in the eight-byte command
  // count and so give the same message.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    auto [picture, error] = read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
    EXPECT_EQ(picture, nullptr) << "cut at " << cut;
    EXPECT_EQ(pictureMessage(error), test::fieldAtOffset(form, cut).readError) << "cut at " << cut;
  }
}

TEST(PGFPicture, RefusingSinkFailsWithTheFieldsTextAndKeepsTheBytesBefore) {
  FormLayout const form = sceneForm();
  std::vector<uint8_t> const bytes = test::bytesOf(form);
  std::shared_ptr<PGFPicture> const picture = scene();
  for (size_t capacity = 0; capacity < bytes.size(); ++capacity) {
    hxc::test::LimitedWriter writer(capacity);
    auto error = picture->serialiseTo(writer);
    EXPECT_EQ(pictureMessage(error), test::fieldAtOffset(form, capacity).writeError) << "capacity " << capacity;
    // The writer keeps exactly `capacity` bytes even when the limit falls inside a field, so the
    // start of a field that did not fit remains in the output.
    EXPECT_EQ(writer.bytes, std::vector<uint8_t>(bytes.begin(), bytes.begin() + capacity));
  }
}

// Counts are read from the input: a huge one must fail when the bytes run out, not allocate.
TEST(PGFPicture, HugeCountsFailWhenTheInputEnds) {
  constexpr uint64_t kHuge = std::numeric_limits<uint64_t>::max();
  {
    // The input is the eight bytes of the count and nothing else, so reading has to stop at the
    // type of the very first command.
    auto [picture, error] = read(test::littleEndian(kHuge));
    EXPECT_EQ(picture, nullptr);
    EXPECT_EQ(pictureMessage(error), "PGFPicture::initWithReader: failed to read command: "
                              "PGFPictureCommand::initWithReader: failed to read type");
  }
  // A command's bool count, patched into the bytes of a one-command picture.
  FormLayout form = test::pictureForm({{.kind = 9}});
  for (auto& field : form) {
    // The field is found by its error text because its offset depends on the layout. If that text
    // changed, nothing would be patched, the read would succeed and the null check below would
    // fail.
    if (field.readError.ends_with("failed to read bool values size")) {
      // The new count is as wide as the old one, so the bytes after it stay in place. They are
      // then consumed as flags until the input ends, which is why the error names a single bool
      // value and not the size.
      field.bytes = test::littleEndian(kHuge);
      break;
    }
  }
  auto [picture, error] = read(test::bytesOf(form));
  EXPECT_EQ(picture, nullptr);
  EXPECT_EQ(pictureMessage(error), "PGFPicture::initWithReader: failed to read command: "
                            "PGFPictureCommand::initWithReader: failed to read bool value");
}

// The bytes of a rule inside `levels` pictures, each embedding the next through a picture node.
std::vector<uint8_t> nestedPictures(int levels) {
  // Built from the inside out: each pass wraps the current node in a picture and that picture in a
  // picture node. Zero levels give the bare rule, two levels give a rule inside two picture nodes.
  std::shared_ptr<Node> node = std::make_shared<RuleNode>(1, 1, hxc::Colour(0.0));
  for (int level = 0; level < levels; ++level) {
    auto picture = std::make_shared<PGFPicture>();
    picture->addCommand(PGFPictureCommand::makeEmbeddedNode(node));
    auto pictureNode = std::make_shared<PictureNode>();
    (void)pictureNode->safeInit(picture);
    node = pictureNode;
  }
  hxc::test::LimitedWriter writer;
  // Writing is expected to succeed even for the chain that reading refuses; the limit applies to
  // reading.
  EXPECT_EQ(node->serialiseTo(writer), nullptr);
  return writer.bytes;
}

// Pictures embed nodes and picture nodes embed pictures: a hostile chain of them must fail at the
// node nesting limit instead of exhausting the stack.
TEST(PGFPicture, PicturesNestedThroughNodesStopAtTheNodeNestingLimit) {
  // The two sides of the limit: kMaxReadNesting - 1 levels make exactly kMaxReadNesting nodes with
  // the rule and are accepted, one level more is refused.
  for (int levels : {Node::kMaxReadNesting - 1, Node::kMaxReadNesting}) {
    std::vector<uint8_t> const bytes = nestedPictures(levels);
    hxc::BytesReader reader;
    (void)reader.safeInit(bytes.data(), bytes.size());
    auto [back, error] = Node::deserialiseFromReader(reader);
    // The rule and the pictures around it are levels + 1 nodes deep.
    if (levels + 1 <= Node::kMaxReadNesting) {
      EXPECT_EQ(error, nullptr) << levels;
      EXPECT_NE(back, nullptr);
    } else {
      EXPECT_EQ(back, nullptr);
      EXPECT_EQ(pictureMessage(error), "PictureNode::initWithReader: failed to deserialise picture");
    }
  }
}

// ---- Balance ----

TEST(PGFPicture, ConsistencyCountsOnlyTheTotalsOfPairedKinds) {
  struct Case {
    std::vector<int> kinds;
    bool inconsistent;
  };
  // The pairs are 0 with 1, 2 with 3 and 14 with 15. For example {0, 2, 1} has one save and no
  // restore and is inconsistent, while {0, 3, 2, 1} restores before it saves and still passes
  // because the totals match. Kinds outside the pairs, as in the last case, do not count.
  std::vector<Case> const cases = {
      {{}, false},
      {{0, 2, 3, 1}, false},
      {{0, 2, 1}, true},
      {{1, 0}, false},  // end before begin: only the totals count
      {{0, 14, 1}, true},
      {{0, 14, 15, 1}, false},
      {{0, 3, 2, 1}, false},
      {{0, 1, 1}, true},
      {{4, 9, 11, 99}, false},
  };
  for (auto const& each : cases) {
    PGFPicture picture;
    for (int kind : each.kinds) {
      picture.addCommand(PGFPictureCommand::ofKind(static_cast<PGFPictureCommandKind>(kind)));
    }
    EXPECT_EQ(picture.pictureInconsistent(), each.inconsistent) << ::testing::PrintToString(each.kinds);
  }
}

// Node contexts draw a consistent picture inside a state save of their own, and an inconsistent
// one not at all.
TEST(PGFPicture, NodeContextReplaysOnlyConsistentPicturesInsideASave) {
  test::RecordingNodeContext context;
  ASSERT_EQ(context.safeInit(nullptr), nullptr);
  PictureNode node;
  (void)node.safeInit(scene());
  node.callWithContext(context);
  // Needed before the indexing below: with fewer than two lines, size() - 2 would wrap round to a
  // huge index.
  ASSERT_GE(context.lines.size(), 4u);
  // This save comes from the node context; the scene's own save only follows after "beginPicture".
  EXPECT_EQ(context.lines.front(), "save");
  EXPECT_EQ(context.lines[1], "beginPicture");
  EXPECT_EQ(context.lines[context.lines.size() - 2], "endPicture");
  EXPECT_EQ(context.lines.back(), "restore");
  // Back to a single state, so the save made around the picture was undone.
  EXPECT_EQ(context.stateStackDepth(), 1u);

  auto unbalanced = std::make_shared<PGFPicture>();
  unbalanced->addCommand(PGFPictureCommand::ofKind(PGFPictureCommandKind::BeginPicture));
  unbalanced->addCommand(PGFPictureCommand::ofKind(PGFPictureCommandKind::SaveState));
  unbalanced->addCommand(PGFPictureCommand::ofKind(PGFPictureCommandKind::EndPicture));
  // Drops the lines of the first drawing, so that the emptiness check sees only the unbalanced
  // picture.
  context.lines.clear();
  context.outputPicture(unbalanced);
  // Not even the context's own save is made, so the check for balance comes before any output.
  EXPECT_TRUE(context.lines.empty());
}

// ---- Single commands ----

TEST(PGFPictureCommand, LineDashTakesTheLastValueAsThePhase) {
  RecordingPictureOutput output;
  PGFPictureCommand::makeLineDash({3, 2}, 1).execute(output);
  // With no dashes the list still holds the phase, {0}, and replays as a solid line setting. That
  // differs from a dash command whose list is empty, which draws nothing.
  PGFPictureCommand::makeLineDash({}, 0).execute(output);
  EXPECT_EQ(output.lines, (std::vector<std::string>{"dash [ 3 2 ] 1", "dash [ ] 0"}));
}

TEST(PGFPictureCommand, EmbeddedNodeIsAlwaysBracketedBySaveAndRestore) {
  RecordingPictureOutput output;
  // Executed on its own with no picture around it, which shows that the save and restore come from
  // the command itself.
  PGFPictureCommand::makeEmbeddedNode(std::make_shared<RuleNode>(2, 1, hxc::Colour(0.0))).execute(output);
  EXPECT_EQ(output.lines, (std::vector<std::string>{"save", "node rule 2", "restore"}));
}

// A command read from damaged data may carry fewer values than its kind uses: it must not read
// past its lists. It draws nothing, except a transparency start, which opens with false flags so
// that its end stays paired.
TEST(PGFPictureCommand, CommandsMissingTheirValuesDrawNothingButKeepGroupsPaired) {
  struct Case {
    int kind;
    std::vector<std::string> lines;
  };
  // The commands come from ofKind(), so their lists are empty and their node is null; kind 11 then
  // leaves out its save and restore as well. Kind 16 still makes its call, with no stops, a zero
  // size and type 0. The kinds -1 and 18 lie just outside the known range at either end.
  std::vector<Case> const cases = {
      {7, {}},  {8, {}},  {9, {}},  {10, {}}, {11, {}}, {13, {}}, {17, {}},
      {14, {"beginTransparency 0 0"}},
      {16, {"gradient [ ] 0x0 type 0"}},
      {-1, {}}, {18, {}},
  };
  for (auto const& each : cases) {
    RecordingPictureOutput output;
    PGFPictureCommand::ofKind(static_cast<PGFPictureCommandKind>(each.kind)).execute(output);
    EXPECT_EQ(output.lines, each.lines) << "kind " << each.kind;
  }
  // Three of four flags are not enough for a fill.
  PGFPictureCommand fill = PGFPictureCommand::makeFillStrokeClip(scenePath(), true, true, true, true,
                                                                  kRed, kRed);
  // Takes away the last flag, even-odd. The path and both colours are still there, so the short
  // flag list alone has to stop the drawing.
  fill.boolValues.pop_back();
  RecordingPictureOutput output;
  fill.execute(output);
  EXPECT_TRUE(output.lines.empty());
}

TEST(PGFPictureCommand, ReadingReplacesListsAndEmptiesTheNode) {
  auto bytes = std::make_shared<hxc::Data>();
  hxc::DataWriter writer;
  writer.initWithData(bytes);
  ASSERT_EQ(PGFPictureCommand::makeLineWidth(2).serialiseTo(writer), nullptr);
  // Starts with every field set, so anything that reading leaves untouched shows up in the checks
  // below.
  PGFPictureCommand command = everyFieldCommand();
  hxc::DataReader reader;
  reader.initWithData(bytes);
  ASSERT_EQ(command.initWithReader(reader), nullptr);
  EXPECT_EQ(command.kind, PGFPictureCommandKind::LineWidth);
  // The stored line width has no node, so reading must clear the old rule and not merely skip the
  // field.
  EXPECT_EQ(command.node, nullptr);
  // Reading that appended to the list would leave {0.25, 2} here.
  EXPECT_EQ(command.doubleValues, std::vector<double>{2});
  EXPECT_TRUE(command.pointValues.empty());
  EXPECT_TRUE(command.stopValues.empty());
  EXPECT_EQ(command.path, PGFPath());
}

} // namespace
} // namespace hxt
