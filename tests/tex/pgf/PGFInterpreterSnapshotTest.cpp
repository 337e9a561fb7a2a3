// The PGF interpreter's part of an engine snapshot: its stored layout, resuming an open picture
// with its opacities, all-or-nothing restores of damaged input, refused writes, and a snapshot
// taken together with the box creator's between two pages.
#include "tex/pgf/PGFInterpreter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "common/core/Reader.h"
#include "tests/common/TestSupport.h"
#include "tests/tex/pgf/PGFFormLayout.h"
#include "tests/tex/pgf/PGFInterpreterTestSupport.h"
#include "tex/host/TexUnits.h"
#include "tex/nodes/NodeDocumentPartial.h"
#include "tex/pgf/PGFPath.h"

namespace hxt {
namespace {

using test::FormLayout;
using test::InterpreterRig;
using test::kindsOf;
using Strings = std::vector<std::string>;

std::string const R = "PGFInterpreter::restoreFrom: ";
std::string const W = "PGFInterpreter::serialiseTo: ";

std::string snapshotMessage(std::shared_ptr<hxc::BaseError<>> const& error) {
  return error ? error->message.getStdString() : "(success)";
}

std::vector<uint8_t> snapshotOf(PGFInterpreter const& interpreter) {
  hxc::test::LimitedWriter writer;
  auto const error = interpreter.serialiseTo(writer);
  EXPECT_FALSE(error) << snapshotMessage(error);
  return writer.bytes;
}

std::shared_ptr<hxc::BaseError<>> restore(PGFInterpreter& interpreter, std::vector<uint8_t> const& bytes) {
  hxc::DataReader reader;
  reader.initWithData(std::make_shared<hxc::Data>(bytes.data(), bytes.size()));
  return interpreter.restoreFrom(reader);
}

double const kPageHeight = pdfToDvi(hxc::Rect::a4MediaBox().size.height);

// An interpreter in the middle of a picture: a marked position, a captured fading, a declared
// pattern, a base frame with a half-transparent fill, and an open picture whose frame has a red
// quarter-transparent stroke and a path begun.
void fillInterpreter(InterpreterRig& rig) {
  rig.position.x = 10 * 65536;
  rig.position.y = 20 * 65536;
  rig.run("'a markpos");
  rig.run("fadingboxcoming");
  rig.creator->addRule(3, 3);
  rig.run("'f fadingfrombox");
  rig.run("'p 0 0 10 10 1 1");
  rig.run("\"0 0 1 1 rect fill");
  rig.run("1 declarepattern 0.5 setfillalpha");
  rig.run("begin 2 setlinewidth 0.25 setstrokealpha 1 0 0 setrgbstrokecolour 3 4 moveto");
  EXPECT_TRUE(rig.takeLog().empty());
}

// The form fillInterpreter leaves, field by field, from the stored layout.
FormLayout filledLayout() {
  using namespace test;
  FormLayout const fadingBox = nodeForm(1, boxBody({ruleNodeForm(3, 3, 0)}));
  FrameForm base;
  base.fillAlpha = 0.5;
  FrameForm picture = base;
  picture.strokeSet = true;
  picture.strokeColour = {1, 0, 0, 1};
  picture.path = pathForm({subPathForm({componentForm(0, {3, 4})})}, false);
  picture.strokeAlpha = 0.25;
  return primitive<uint64_t>(1, R + "failed to deserialise number of markpos entries",
                             W + "failed to serialise number of markpos entries") +
         chained(dataForm("a"), R + "failed to deserialise the markpos key", W + "failed to serialise the markpos key") +
         chained(pointForm(10 * 65536, kPageHeight - 20 * 65536), R + "failed to deserialise the markpos point",
                 W + "failed to serialise the markpos point") +
         primitive<uint64_t>(1, R + "failed to deserialise number of fading entries",
                             W + "failed to serialise number of fading dictionary entries") +
         chained(dataForm("'f"), R + "failed to deserialise the fading key",
                 W + "failed to serialise the fading dictionary key") +
         chained(fadingBox, R + "failed to deserialise the fading node", W + "failed to serialise the fading dictionary node") +
         primitive<uint64_t>(1, R + "failed to deserialise number of pattern entries",
                             W + "failed to serialise the pattern dictionary size") +
         wrapped(dataForm("'p"), {R + "failed to deserialise the pattern key", true},
                 {W + "failed to serialise the pattern dictionary key", false}) +
         wrapped(patternForm(true, {1, 1}, "0 0 1 1 rect fill", {0, 0, 10, 10}),
                 {R + "failed to deserialise the pattern", true},
                 {W + "failed to serialise the pattern dictionary pattern", false}) +
         wrapped(stackForm({base, picture}), {R + "failed to deserialise the context stack", false},
                 {W + "failed to serialise the context stack", false}) +
         primitive<uint64_t>(1, R + "failed to read picture stack size", W + "failed to serialise the picture stack size") +
         chained(pictureForm({{.kind = 0}, {.kind = 2}, {.kind = 7, .doubles = {2}}}),
                 R + "failed to deserialise the picture", W + "failed to serialise the picture");
}

TEST(PGFInterpreterSnapshot, WritesTheStoredLayout) {
  InterpreterRig rig;
  fillInterpreter(rig);
  EXPECT_EQ(snapshotOf(rig.interpreter), test::bytesOf(filledLayout()));

  // A fresh interpreter holds nothing but its base frame.
  InterpreterRig fresh;
  FormLayout const empty =
      test::primitive<uint64_t>(0, "", "") + test::primitive<uint64_t>(0, "", "") +
      test::primitive<uint64_t>(0, "", "") + test::stackForm({test::FrameForm()}) + test::primitive<uint64_t>(0, "", "");
  EXPECT_EQ(snapshotOf(fresh.interpreter), test::bytesOf(empty));
}

// Regression: frames came back from a snapshot fully opaque, so a picture open across a
// snapshot (live typesetting resumes from one) lost its transparency.
TEST(PGFInterpreterSnapshot, RestoredPictureResumesWithItsFramesAndOpacities) {
  InterpreterRig original;
  fillInterpreter(original);
  std::vector<uint8_t> const bytes = snapshotOf(original.interpreter);

  InterpreterRig resumed;
  resumed.run("42");
  ASSERT_FALSE(restore(resumed.interpreter, bytes));
  // The operand stack is not part of a snapshot.
  EXPECT_EQ(test::operandTexts(resumed.interpreter), Strings{"42"});
  EXPECT_EQ(snapshotOf(resumed.interpreter), bytes);

  for (InterpreterRig* rig : {&original, &resumed}) {
    rig->run("5 0 lineto fillandstroke end");
    auto const picture = rig->onlyPicture();
    EXPECT_EQ(kindsOf(*picture), (std::vector<int>{0, 2, 7, 9, 3, 1}));
    auto const& paint = picture->commands().at(3);
    EXPECT_EQ(paint.colourValues,
              (std::vector<hxc::Colour>{hxc::Colour(0, 0, 0, 0.5), hxc::Colour(1, 0, 0, 0.25)}));
    EXPECT_EQ(paint.path.subPaths().at(0).components().size(), 2u);
  }
  EXPECT_EQ(snapshotOf(resumed.interpreter), snapshotOf(original.interpreter));
  EXPECT_EQ(resumed.interpreter.inspectInt("markpos.a.x"), 10 * 65536);
  EXPECT_EQ(resumed.interpreter.fadingDictionary().count("'f"), 1u);
  // The restored pattern is its own object and tiles as the declared one did (from the area's
  // corner, the picture's place on the page left unknown).
  resumed.positionKnown = false;
  resumed.run("begin 'p setcolouredpattern 0 0 2 1 rect fill end");
  EXPECT_EQ(resumed.placedPictures().size(), 2u);
  EXPECT_EQ(kindsOf(*resumed.placedPictures().back()),
            (std::vector<int>{0, 2, 2, 9, 2, 4, 9, 3, 2, 4, 9, 3, 3, 3, 1}));
  EXPECT_TRUE(resumed.takeLog().empty());
}

// A failed restore must not leave frames or pictures of the snapshot mixed with the engine's:
// reset carries both into the next run.
TEST(PGFInterpreterSnapshot, TruncatedInputFailsWithTheFieldsTextAndChangesNothing) {
  InterpreterRig source;
  fillInterpreter(source);
  FormLayout const layout = filledLayout();
  std::vector<uint8_t> const bytes = test::bytesOf(layout);
  ASSERT_EQ(snapshotOf(source.interpreter), bytes);

  InterpreterRig target;
  target.run("'z markpos begin 1 setlinewidth");
  std::vector<uint8_t> const before = snapshotOf(target.interpreter);
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    auto const error = restore(target.interpreter, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
    EXPECT_EQ(snapshotMessage(error), test::fieldAtOffset(layout, cut).readError) << "cut at " << cut;
    ASSERT_EQ(snapshotOf(target.interpreter), before) << "cut at " << cut;
  }
}

TEST(PGFInterpreterSnapshot, RefusingSinkFailsWithTheFieldsText) {
  InterpreterRig rig;
  fillInterpreter(rig);
  FormLayout const layout = filledLayout();
  size_t const size = test::bytesOf(layout).size();
  for (size_t capacity = 0; capacity < size; ++capacity) {
    hxc::test::LimitedWriter writer(capacity);
    auto const error = rig.interpreter.serialiseTo(writer);
    EXPECT_EQ(snapshotMessage(error), test::fieldAtOffset(layout, capacity).writeError) << "capacity " << capacity;
  }
}

TEST(PGFInterpreterSnapshot, HugeCountsFailWhenTheInputEnds) {
  uint64_t const huge = std::numeric_limits<uint64_t>::max();
  using test::primitive;
  struct Case {
    FormLayout layout;
    std::string error;
  };
  FormLayout const zero = primitive<uint64_t>(0, "", "");
  std::vector<Case> const cases = {
      {primitive(huge, "", ""), R + "failed to deserialise the markpos key: Data::initWithReader: unable to read length"},
      {zero + primitive(huge, "", ""), R + "failed to deserialise the fading key: Data::initWithReader: unable to read length"},
      {zero + zero + primitive(huge, "", ""),
       R + "failed to deserialise the pattern key: Data::initWithReader: unable to read length"},
      {zero + zero + zero + primitive(huge, "", ""), R + "failed to deserialise the context stack"},
      {zero + zero + zero + test::stackForm({}) + primitive(huge, "", ""),
       R + "failed to deserialise the picture: PGFPicture::initWithReader: failed to read command values size"},
      // A key claiming more bytes than the input holds.
      {primitive<uint64_t>(1, "", "") + primitive(huge, "", ""),
       R + "failed to deserialise the markpos key: Data::initWithReader: unable to read data"},
  };
  for (auto const& testCase : cases) {
    InterpreterRig rig;
    auto const error = restore(rig.interpreter, test::bytesOf(testCase.layout));
    EXPECT_EQ(snapshotMessage(error), testCase.error);
    EXPECT_EQ(rig.interpreter.contextStack().frames().size(), 1u);
  }
}

// The engine snapshots the box creator and then the interpreter, between pages. While a fading's
// box is still open the box creator refuses; once it is closed, both restore, and the next page
// goes on with the positions and patterns of the first.
TEST(PGFInterpreterSnapshot, SnapshotWithTheBoxCreatorBetweenPagesResumesTheRun) {
  InterpreterRig rig;
  rig.run("'p 0 0 10 10 5 5");
  rig.run("\"0 0 1 1 rect fill");
  rig.run("1 declarepattern 'top markpos begin 0 0 1 1 rect stroke end");
  rig.creator->endPage();
  rig.run("fadingboxcoming");
  hxc::test::LimitedWriter refused;
  auto const openError = rig.creator->serialiseTo(refused, BoxCreator::ESerialisationMode::Partial);
  EXPECT_EQ(snapshotMessage(openError), "BoxCreator::serialiseTo: cannot write a snapshot while boxes are open");
  EXPECT_TRUE(refused.bytes.empty());
  rig.run("'f fadingfrombox");

  hxc::Data stream;
  {
    auto shared = std::make_shared<hxc::Data>();
    hxc::DataWriter writer;
    writer.initWithData(shared);
    ASSERT_FALSE(rig.creator->serialiseTo(writer, BoxCreator::ESerialisationMode::Partial));
    ASSERT_FALSE(rig.interpreter.serialiseTo(writer));
    stream = *shared;
  }

  InterpreterRig resumed;
  resumed.creator->resetForRun(1);
  resumed.interpreter.reset();
  hxc::DataReader reader;
  reader.initWithData(std::make_shared<hxc::Data>(stream));
  ASSERT_FALSE(resumed.creator->restoreFrom(reader));
  ASSERT_FALSE(resumed.interpreter.restoreFrom(reader));
  EXPECT_TRUE(reader.eof());

  resumed.creator->startPage();
  resumed.positionKnown = false;
  resumed.run("begin 'p setcolouredpattern 0 0 10 5 rect fill end");
  resumed.creator->endPage();
  auto const partial = resumed.creator->collectedPartial(true);
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->firstPageIndex(), 1u);
  EXPECT_EQ(kindsOf(*resumed.onlyPicture()), (std::vector<int>{0, 2, 2, 9, 2, 4, 9, 3, 2, 4, 9, 3, 3, 3, 1}));
  EXPECT_EQ(resumed.interpreter.inspectInt("markpos.top.x"), rig.interpreter.inspectInt("markpos.top.x"));
  EXPECT_TRUE(resumed.takeLog().empty());
}

} // namespace
} // namespace hxt
