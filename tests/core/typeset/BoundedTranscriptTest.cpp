// The kept part of a long transcript: its head and tail cut at lines, the line that says what was
// left out, a transcript within the bound kept whole, and the offsets of the kept text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/typeset/BoundedTranscript.h"
#include "tests/core/CoreTestSupport.h"
#include "tex/files/WrittenBytes.h"

namespace zd {
namespace {

class BoundsForTest {
public:
  explicit BoundsForTest(BoundedTranscript::Bounds bounds)
      : _former(BoundedTranscript::setBounds(bounds)) {}
  ~BoundsForTest() { (void)BoundedTranscript::setBounds(_former); }
  BoundsForTest(BoundsForTest const&) = delete;
  BoundsForTest& operator=(BoundsForTest const&) = delete;

private:
  BoundedTranscript::Bounds _former;
};

BoundedTranscript fromText(std::string const& text) {
  return BoundedTranscript::read(
      text.size(),
      [&text](uint64_t offset, void* buffer, uint64_t count) -> uint64_t {
        if (offset >= text.size()) {
          return 0;
        }
        uint64_t const n = std::min<uint64_t>(count, text.size() - offset);
        std::memcpy(buffer, text.data() + offset, n);
        return n;
      },
      "main.log");
}

std::string numberedLines(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += "line " + std::to_string(i) + "\n";
  }
  return text;
}

TEST(BoundedTranscript, ALongTranscriptKeepsItsHeadAndTailAtLinesWithALineBetween) {
  BoundsForTest bounds({100, 40, 40});
  struct Case {
    char const* name;
    std::string text;
    std::string head; // expected
    std::string tail;
  };
  std::string const lines = numberedLines(40); // "line 0\n" ... "line 39\n": 310 bytes
  std::string const oneLine(300, 'x');
  for (Case const& c : {
           Case{"lines", lines, "line 0\nline 1\nline 2\nline 3\nline 4\n",
                "line 35\nline 36\nline 37\nline 38\nline 39\n"},
           // The bound falls right after a newline at both ends: the lines are kept.
           Case{"cut at newlines",
                std::string(39, 'a') + "\n" + std::string(220, 'b') + "\n" + std::string(39, 'c') +
                    "\n",
                std::string(39, 'a') + "\n", std::string(39, 'c') + "\n"},
           // A line longer than a bound is cut where the bound falls; the marker stays a line.
           Case{"one line", oneLine, std::string(40, 'x') + "\n", std::string(40, 'x')},
           Case{"a last line without its newline", lines + std::string(60, 'z'),
                "line 0\nline 1\nline 2\nline 3\nline 4\n", std::string(40, 'z')},
       }) {
    SCOPED_TRACE(c.name);
    BoundedTranscript const kept = fromText(c.text);
    EXPECT_FALSE(kept.isWhole());
    uint64_t const tailLength = c.tail.size();
    uint64_t const headLength =
        c.head.back() == '\n' && c.text.compare(0, c.head.size(), c.head) == 0 ? c.head.size()
                                                                               : c.head.size() - 1;
    EXPECT_EQ(kept.leftOut, c.text.size() - headLength - tailLength);
    std::string const marker = BoundedTranscript::markerLine(kept.leftOut, "main.log");
    EXPECT_EQ(kept.bytes, c.head + marker + c.tail);
    EXPECT_EQ(kept.keptOffset(2), 2u);
    EXPECT_EQ(kept.keptOffset(headLength + 1), std::nullopt);
    EXPECT_EQ(kept.keptOffset(c.text.size()), kept.bytes.size());
  }
  EXPECT_EQ(BoundedTranscript::markerLine(87241523, "main.log"),
            "[Zendri: 83.2 MB of this log are not shown; the whole log is main.log in the "
            "intermediate folder]\n");
}

TEST(BoundedTranscript, ATranscriptWithinTheBoundIsKeptWhole) {
  BoundsForTest bounds({100, 40, 40});
  for (std::string const& text :
       {std::string(), std::string("a\n"), std::string(99, 'a') + "\n", std::string(100, 'a')}) {
    BoundedTranscript const kept = fromText(text);
    EXPECT_TRUE(kept.isWhole());
    EXPECT_EQ(kept.bytes, text);
    EXPECT_EQ(kept.keptOffset(text.size()), text.size());
  }
  EXPECT_FALSE(fromText(std::string(101, 'a')).isWhole());
}

// A transcript of a gigabyte is read only where it is kept, whatever holds it: a file on the disk,
// and a write-layer file moved to the spill arena, give the same text.
TEST(BoundedTranscript, OnlyTheKeptBytesAreRead) {
  uint64_t const size = uint64_t(1) << 30;
  uint64_t asked = 0;
  BoundedTranscript const kept = BoundedTranscript::read(
      size,
      [&asked](uint64_t offset, void* buffer, uint64_t count) {
        asked += count;
        auto* bytes = static_cast<char*>(buffer);
        for (uint64_t i = 0; i < count; ++i) {
          bytes[i] = (offset + i) % 80 == 79 ? '\n' : 'a';
        }
        return count;
      },
      "main.log");
  auto const bounds = BoundedTranscript::kDefaultBounds;
  EXPECT_LE(asked, bounds.head + bounds.tail + 1);
  EXPECT_LE(kept.bytes.size(), bounds.head + bounds.tail + 200);
  EXPECT_EQ(kept.headLength % 80, 0u);
  EXPECT_EQ((kept.headLength + kept.leftOut) % 80, 0u);

  BoundsForTest small({1000, 300, 300});
  std::string const text = numberedLines(2000);
  test::ScratchFolder folder;
  test::writeFile(folder.path("main.log"), text);
  auto const onDisk = BoundedTranscript::readPath(hxc::String(folder.path("main.log")));
  ASSERT_TRUE(onDisk.has_value());
  EXPECT_EQ(onDisk->bytes, fromText(text).bytes);
  EXPECT_FALSE(BoundedTranscript::readPath(hxc::String(folder.path("none.log"))).has_value());

  auto const former = hxt::WrittenBytes::setLimits({4096, 1024, uint64_t(32) << 20, 512});
  hxt::WrittenBytes written;
  written.append(text.data(), text.size());
  written.settle();
  EXPECT_TRUE(written.isOnDisk());
  EXPECT_EQ(BoundedTranscript::readWrittenBytes(written, "main.log").bytes, fromText(text).bytes);
  (void)hxt::WrittenBytes::setLimits(former);
}

} // namespace
} // namespace zd
