// Tests of the indenting stream buffer.
#include "common/system/IndenterRdBuf.h"

#include <gtest/gtest.h>

#include <iostream>
#include <ostream>
#include <sstream>
#include <thread>

// Puts an IndenterRdBuf in front of a string stream's buffer, writes through an std::ostream and
// compares what reaches the target. Text arrives there on a flush or at the latest on destruction,
// so the target is declared outside the buffer's scope and outlives it. A negative level behaves
// like level 0.
TEST(IndenterRdBuf, IndentsEveryLineAfterALineFeedByTwoSpacesPerLevel) {
  struct Case {
    int32_t level;
    char const* text;
    char const* expected;
  };
  Case const cases[] = {
      {2, "a\nb", "a\n    b"},
      {0, "a\nb\n", "a\nb\n"},
      {1, "\n\n", "\n  \n  "},
      {-3, "a\nb", "a\nb"},
  };
  for (Case const& c : cases) {
    std::ostringstream target;
    {
      hxc::IndenterRdBuf buffer(target.rdbuf(), c.level);
      std::ostream stream(&buffer);
      stream << c.text << std::flush;
      EXPECT_EQ(target.str(), c.expected) << c.level;
    }
    EXPECT_EQ(target.str(), c.expected); // the destructor's sync finds nothing left
  }
}

TEST(IndenterRdBuf, DestructionPassesOnUnflushedText) {
  std::ostringstream target;
  {
    hxc::IndenterRdBuf buffer(target.rdbuf(), 1);
    std::ostream(&buffer) << "x\ny";
    // Still empty, because nothing was flushed; the end of this scope is what passes the text on.
    EXPECT_EQ(target.str(), "");
  }
  EXPECT_EQ(target.str(), "x\n  y");
}

TEST(IndenterRdBuf, SharedInstanceTargetsStandardOutputAtLevelZero) {
  hxc::IndenterRdBuf& shared = hxc::IndenterRdBuf::shared();
  EXPECT_EQ(shared.target(), std::cout.rdbuf());
  EXPECT_EQ(shared.level(), 0);
  EXPECT_EQ(&shared, &hxc::IndenterRdBuf::shared());
  EXPECT_EQ(shared.creatingThread(), std::this_thread::get_id()); // made by static initialisation
}
