// Files that a run is writing through the write layer when a snapshot is taken: a run that
// starts from the snapshot gives them back byte for byte as they were at the snapshot and then
// writes on, so each \write (immediate, or on a page shipped later) lands exactly once, however
// often the snapshot is restored and whatever the layer held in between.
#include <gtest/gtest.h>

#include <string>

#include "tests/tex/engine/EngineRunSupport.h"

namespace hxt {
namespace {

// Immediate writes and writes on shipped pages, to a file opened before the snapshot line (2)
// and to one opened after it.
constexpr char kInput[] =
    "\\catcode`\\{=1 \\catcode`\\}=2 \\immediate\\openout3=out.txt "
    "\\shipout\\hbox{\\write3{a}}\\immediate\\write3{i}\n"
    "\\shipout\\hbox{\\write3{b}}\\immediate\\write3{j}\n"
    "\\shipout\\hbox{\\write3{c}}\\immediate\\openout4=late.txt \\immediate\\write4{x}\n"
    "\\immediate\\write3{k}\\shipout\\hbox{\\write3{d}\\write4{y}}\\closeout3 \\closeout4 \\end\n";

TEST(SnapshotWriteFiles, RestoringGivesBackTheWrittenBytesAndEveryWriteLandsOnce) {
  std::string const wanted = "a\ni\nb\nj\nc\nk\nd\n";
  struct Case {
    StoppingPoint::Action action;
    char const* outAtSnapshot; // out.txt when the snapshot ends the run
  };
  for (Case const& c : {Case{StoppingPoint::kSnapshot, nullptr}, Case{StoppingPoint::kSnapshotAndEnd, "a\ni\nb\nj\n"}}) {
    SCOPED_TRACE(c.action);
    test::EngineRunner runner;
    test::EngineRunner::Options options;
    options.stoppingPoints = {StoppingPoint(2, "job.tex", StoppingPoint::kLine, c.action)};
    auto const first = runner.run(kInput, options);
    ASSERT_EQ(first.result->savedStates.size(), 1u) << first.log;
    EXPECT_EQ(runner.file("out.txt"), c.outAtSnapshot ? std::string(c.outAtSnapshot) : wanted);
    std::shared_ptr<SavedState> const state = first.result->savedStates.begin()->second;
    // Twice from the same snapshot, and once after the layer was changed behind it.
    for (int round = 0; round < 3; ++round) {
      if (round == 2) {
        runner.layer->addTextFile("stale\n", "out.txt");
        runner.layer->addTextFile("stale\n", "late.txt");
      }
      test::EngineRunner::Options resumed;
      resumed.startingState = state;
      auto const outcome = runner.run(kInput, resumed);
      EXPECT_EQ(outcome.result->resultCode, 0) << outcome.log;
      EXPECT_EQ(runner.file("out.txt"), wanted) << "round " << round;
      EXPECT_EQ(runner.file("late.txt"), "x\ny\n") << "round " << round;
    }
  }
}

} // namespace
} // namespace hxt
