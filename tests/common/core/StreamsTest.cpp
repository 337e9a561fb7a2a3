// Tests of the diagnostic streams: whole lines under concurrent writers, target swapping, dout.
#include "common/core/Streams.h"

#include <iomanip>
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/core/String.h"
#include "tests/common/TestSupport.h"

namespace {

using hxc::test::CerrCapture;

TEST(Streams, DebugStreamDiscardsEverything) {
  EXPECT_EQ(hxc::dout.rdbuf(), nullptr);
  hxc::dout << "dropped" << 42 << std::endl;
  EXPECT_TRUE(hxc::dout.bad());
}

TEST(Streams, RdbufSwapReturnsPreviousTargetAndKeepsLines) {
  std::ostringstream first;
  std::ostringstream second;
  std::streambuf* original = hxc::cerr.rdbuf(first.rdbuf());
  EXPECT_NE(original, nullptr);
  hxc::cerr << "one" << std::endl;
  EXPECT_EQ(hxc::cerr.rdbuf(second.rdbuf()), first.rdbuf());
  hxc::cerr << "two\n";
  EXPECT_EQ(hxc::cerr.rdbuf(original), second.rdbuf());
  EXPECT_EQ(first.str(), "one\n");
  EXPECT_EQ(second.str(), "two\n");
}

// Regression: a swap through a plain std::ostream reference must not lose the line lock for good.
TEST(Streams, SwapThroughBaseReferenceIsRepairedByNextSwap) {
  std::ostringstream direct;
  std::ostringstream later;
  std::streambuf* original = hxc::cerr.rdbuf();
  std::ostream& plain = hxc::cerr;
  std::streambuf* lineBuffer = plain.rdbuf(direct.rdbuf());
  EXPECT_EQ(hxc::cerr.rdbuf(), direct.rdbuf());
  EXPECT_EQ(hxc::cerr.rdbuf(later.rdbuf()), direct.rdbuf());
  EXPECT_EQ(plain.rdbuf(), lineBuffer);
  hxc::cerr << "kept" << std::endl;
  hxc::cerr.rdbuf(original);
  EXPECT_EQ(later.str(), "kept\n");
}

TEST(Streams, StringOutputWritesUTF8BytesIncludingNul) {
  std::ostringstream out;
  out << hxc::String(std::string("a\0\xC3\xA9", 4)) << hxc::String() << '|';
  EXPECT_EQ(out.str(), std::string("a\0\xC3\xA9|", 5));
}

// Regression: several threads writing to hxc::cerr at once must not mix text within a line.
TEST(Streams, StringOutputHonoursWidthAndFill) {
  std::ostringstream out;
  out << std::setw(6) << std::setfill('.') << hxc::String("K\xC3\xB6ln") << '|'
      << std::left << std::setw(3) << hxc::String() << '|';
  EXPECT_EQ(out.str(), ".K\xC3\xB6ln|...|") << "width counts bytes, as for any char text";
}

TEST(Streams, ConcurrentWritersNeverSplitALine) {
  CerrCapture capture;
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        // Many small insertions per line give other threads every chance to cut in.
        hxc::cerr << "thread " << t << " line " << i << ' ' << 'x' << 'y' << std::endl;
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  std::istringstream lines(capture.text());
  std::set<std::string> seen;
  std::string line;
  while (std::getline(lines, line)) {
    seen.insert(line);
  }
  ASSERT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(seen.count("thread " + std::to_string(t) + " line 0 xy"), 1u);
  }
}

// Regression: text a thread leaves without a final line feed must not be lost when it ends.
TEST(Streams, UnfinishedLineIsForwardedWhenThreadEnds) {
  CerrCapture capture;
  std::thread([] { hxc::cerr << "no newline"; }).join();
  EXPECT_EQ(capture.text(), "no newline");
}

} // namespace
