// Tests of the capped log buffer and of cutting a log file to its tail.
#include "common/system/CappedFileBuffer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>

#include "common/core/String.h"
#include "tests/common/system/LogTestSupport.h"
#include "tests/common/system/TestHomeFolder.h"

namespace {

namespace fs = std::filesystem;
using hxc::test::readWholeFile;
using hxc::test::writeWholeFile;

// Distinct bytes at every offset, so a tail taken from the wrong place shows.
std::string numberedBytes(std::size_t count) {
  std::string bytes;
  // The last number may overshoot the count, so there is some room to spare.
  bytes.reserve(count + 16);
  for (std::size_t i = 0; bytes.size() < count; ++i) {
    bytes += std::to_string(i) + ",";
  }
  // Cuts the overshoot: for a count of 5 the loop builds "0,1,2," and this leaves "0,1,2".
  bytes.resize(count);
  return bytes;
}

} // namespace

TEST(CappedFileBuffer, TruncateFileLengthKeepsTheTailOnlyOfLongFiles) {
  hxc::test::TestHomeFolder home;
  struct Case {
    std::size_t size;
    uint64_t keep;
  };
  Case const cases[] = {
      {1572864, hxc::kLogFileCap}, // 1.5 MiB: cut to the last MiB
      {1048576, hxc::kLogFileCap}, // exactly the cap: same content
      {1048575, hxc::kLogFileCap}, // one short: untouched
      {25, 10},
      {25, 0}, // keeping nothing empties the file
  };
  for (Case const& c : cases) {
    // Size and keep are both in the name, so each row works on a file of its own.
    std::string const path = home.path("log-" + std::to_string(c.size) + "-" + std::to_string(c.keep));
    std::string const bytes = numberedBytes(c.size);
    writeWholeFile(path, bytes);
    EXPECT_TRUE(hxc::truncateFileLength(hxc::String(path), c.keep));
    // The comparison guards the unsigned subtraction, which would wrap for a file shorter than
    // keep. For 25 keep 10 the tail starts at offset 15; for keep 0 it starts at 25, the end,
    // where substr is still legal and gives an empty string.
    std::string const expected = c.size < c.keep ? bytes : bytes.substr(c.size - c.keep);
    EXPECT_EQ(readWholeFile(path), expected) << c.size << " keep " << c.keep;
    // The cut goes through a companion file, which must be gone once it has succeeded.
    EXPECT_FALSE(fs::exists(path + ".bak"));
  }
}

// A missing file has nothing to cut, so it counts as success; setting up a log for the first time
// depends on this.
TEST(CappedFileBuffer, TruncateFileLengthOfAMissingFileSucceedsAndCreatesNothing) {
  hxc::test::TestHomeFolder home;
  EXPECT_TRUE(hxc::truncateFileLength(hxc::String(home.path("none.txt")), 10));
  EXPECT_FALSE(fs::exists(home.path("none.txt")));
  EXPECT_FALSE(fs::exists(home.path("none.txt.bak")));
}

// Guards against a failed cut passing for success: the file must stay whole and the failure
// reach the standard error.
TEST(CappedFileBuffer, TruncateFileLengthFailsWhenTheCompanionCannotBeMade) {
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("log.txt");
  writeWholeFile(path, numberedBytes(100));
  // A folder under the companion's name cannot be opened for writing, even by root, whom
  // permission bits would not stop.
  fs::create_directory(path + ".bak");
  hxc::test::StandardErrorCapture standardError(home.path("stderr.txt"));
  EXPECT_FALSE(hxc::truncateFileLength(hxc::String(path), 10));
  EXPECT_EQ(readWholeFile(path), numberedBytes(100));
  EXPECT_EQ(standardError.text(), "keepOnlyBytes: unable to open destination: " + path + "\n");
}

// With a cap of 10, the first chunk of 6 bytes leaves 4. The second has 9 and is still written
// whole, so the file holds 15 bytes of log before the truncation text: the cap decides when to
// stop, not the exact size.
TEST(CappedFileBuffer, SyncWritesWholeChunksUntilTheCapThenTheTruncationText) {
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("capped.txt");
  hxc::CappedFileBuffer buffer(std::fopen(path.c_str(), "a"), 10);
  std::ostream stream(&buffer);

  stream << "12345\n";
  EXPECT_EQ(readWholeFile(path), ""); // nothing reaches the file before the flush
  stream << std::flush;
  EXPECT_EQ(readWholeFile(path), "12345\n");
  EXPECT_EQ(buffer.remaining(), 4u);

  stream << "abcdefgh\n" << std::flush; // crosses the cap: written whole
  EXPECT_FALSE(buffer.isOpen());
  // Stops at zero; an unsigned 4 - 9 would wrap to a huge allowance.
  EXPECT_EQ(buffer.remaining(), 0u);
  // Text after the cap is dropped but reported as written; a failure here would set badbit on the
  // caller's stream.
  stream << "later\n" << std::flush;
  EXPECT_TRUE(stream.good());
  EXPECT_EQ(readWholeFile(path), "12345\nabcdefgh\n\nLog Truncated...\n");
}

TEST(CappedFileBuffer, SetupAppendsToTheCutFileThroughAnyStream) {
  hxc::test::TestHomeFolder home;
  std::string const path = home.path("plain.txt");
  // Ten bytes with a cap of 4 leave "6789", and the new text must follow that tail.
  writeWholeFile(path, "0123456789");
  std::ostringstream previous;
  std::ostream stream(previous.rdbuf());
  // A stream in this state ignores all output, so the setup has to clear it as well as swap the
  // buffer.
  stream.setstate(std::ios::badbit);
  ASSERT_TRUE(hxc::setupCappedLoggerOntoFile(hxc::String(path), stream, 4));
  EXPECT_TRUE(stream.good());
  stream << "ab" << std::flush;
  EXPECT_EQ(readWholeFile(path), "6789ab");
  EXPECT_EQ(previous.str(), "");
}

TEST(CappedFileBuffer, SetupFailuresLeaveTheStreamOnItsBuffer) {
  hxc::test::TestHomeFolder home;
  std::string const tooBig = home.path("big.txt");
  writeWholeFile(tooBig, numberedBytes(50));
  fs::create_directory(tooBig + ".bak");
  struct Case {
    std::string path;
    std::string message;
  };
  // The first path has no parent folder: the cut passes, as for any missing file, and opening the
  // output fails. The second has 50 bytes against a cap of 10, so a cut is needed and the folder
  // at its companion's name blocks it, giving both messages in order.
  Case const cases[] = {
      {home.path("missing/log.txt"), "setupCappedLoggerOntoFile: unable to open output\n"},
      {tooBig, "keepOnlyBytes: unable to open destination: " + tooBig +
                   "\nsetupCappedLoggerOntoFile: unable to truncate file\n"},
  };
  for (Case const& c : cases) {
    std::ostringstream previous;
    std::ostream stream(previous.rdbuf());
    hxc::test::StandardErrorCapture standardError(home.path("stderr.txt"));
    EXPECT_FALSE(hxc::setupCappedLoggerOntoFile(hxc::String(c.path), stream, 10));
    EXPECT_EQ(standardError.text(), c.message);
    // The caller can go on logging to its former destination.
    EXPECT_EQ(stream.rdbuf(), previous.rdbuf());
  }
}
