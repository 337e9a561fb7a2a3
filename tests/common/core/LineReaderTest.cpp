// Tests of hxc::LineReader and hxc::BufferedReader.
#include "common/core/LineReader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/core/Reader.h"

namespace hxc {
namespace {

using Lines = std::vector<std::pair<std::string, bool>>;

// Every readLine (or readCleanLine) result up to and including the first one that reports the
// end of the input.
Lines readAll(std::string const& bytes, bool clean = false) {
  BytesReader source;
  (void)source.safeInit(bytes.data(), bytes.size());
  LineReader reader(source);
  Lines lines;
  // The bound turns a reader that never reports its end into a failed comparison instead of an
  // endless loop.
  for (int guard = 0; guard < 100; ++guard) {
    auto [line, ok] = clean ? reader.readCleanLine() : reader.readLine();
    lines.emplace_back(line.getStdString(), ok);
    // A false result alone does not mean the end, since a line with invalid UTF-8 also gives false
    // and an empty text. Only the source being exhausted as well stops the loop.
    if (!ok && line.length() == 0 && source.eof()) {
      break;
    }
  }
  return lines;
}

// In the first case CR LF ends "a" as a single line end, the lone CR ends "b" and LF ends "c". The
// next read then gives an empty line with false. A last line without a line end still reports
// true.
TEST(LineReader, ReadLineSplitsAtLFCRLFAndLoneCR) {
  struct Case {
    std::string bytes;
    Lines lines;
  };
  std::vector<Case> const cases = {
      {"a\r\nb\rc\n", {{"a", true}, {"b", true}, {"c", true}, {"", false}}},
      {"a\r", {{"a", true}, {"", false}}},
      {"", {{"", false}}},
      {"last", {{"last", true}, {"", false}}},
      {"\n\n", {{"", true}, {"", true}, {"", false}}},
      {"a\r\rb", {{"a", true}, {"", true}, {"b", true}, {"", false}}},
      {"a\n\r\nb", {{"a", true}, {"", true}, {"b", true}, {"", false}}},
      {"caf\xC3\xA9\n", {{"caf\xC3\xA9", true}, {"", false}}},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(readAll(c.bytes), c.lines) << testing::PrintToString(c.bytes);
  }
}

// The byte C3 opens a two-byte sequence, but 28 is not a continuation byte. The whole bad line is
// consumed, so the following read starts at "next".
TEST(LineReader, LineWithInvalidUTF8ReportsFalseAndReadingGoesOn) {
  EXPECT_EQ(readAll("ok\n\xC3\x28\nnext\n"),
            (Lines{{"ok", true}, {"", false}, {"next", true}, {"", false}}));
}

// A line of white space only comes back empty but with true, which sets it apart from the end of
// the input. The space between x and y stays.
TEST(LineReader, ReadCleanLineTrimsWhiteSpaceAtBothEnds) {
  EXPECT_EQ(readAll(" \t \n\t x y \r\n", true), (Lines{{"", true}, {"x y", true}, {"", false}}));
}

TEST(BufferedReader, PushedBackBytesComeFirstInReverseOrder) {
  std::string const bytes = "c";
  BytesReader source;
  (void)source.safeInit(bytes.data(), bytes.size());
  BufferedReader reader(source);
  reader.pushBack('a');
  reader.pushBack('b');
  // The source's own byte and the two pushed back are all still to come; eof() may turn true only
  // after the third read.
  EXPECT_FALSE(reader.eof());
  EXPECT_EQ(reader.readByte(), 'b');
  EXPECT_EQ(reader.readByte(), 'a');
  EXPECT_EQ(reader.readByte(), 'c');
  EXPECT_TRUE(reader.eof());
  EXPECT_EQ(reader.readByte(), 0xFF); // the underlying reader's filler
}

} // namespace
} // namespace hxc
