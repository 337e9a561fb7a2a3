// Tests of hxt::BibtexJob: the line length is kept within what the output buffer can break.
#include "tex/bibtex/BibtexJob.h"

#include <gtest/gtest.h>

namespace hxt {
namespace {

TEST(BibtexJob, OutputLineLengthIsClampedToTheBreakableRange) {
  struct Case {
    int32_t given;
    int32_t kept;
  };
  for (Case const& c : {Case{79, 79}, Case{2048, 2048}, Case{0, 3}, Case{-5, 3}, Case{1000000, 19998}}) {
    BibtexJob job;
    ASSERT_EQ(job.safeInit("/p/main", false, false), nullptr);
    EXPECT_EQ(job.outputLineLength(), 2048);
    job.setOutputLineLength(c.given);
    EXPECT_EQ(job.outputLineLength(), c.kept) << c.given;
  }
}

} // namespace
} // namespace hxt
