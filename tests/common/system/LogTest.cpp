// Tests of the dated log lines and of redirecting the diagnostic streams into capped log files.
#include "common/system/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/system/CappedFileBuffer.h"
#include "tests/common/system/LogTestSupport.h"
#include "tests/common/system/TestHomeFolder.h"

namespace {

namespace fs = std::filesystem;
using hxc::test::readWholeFile;
using hxc::test::writeWholeFile;

std::regex const kHeader(R"(.+: Build -?\d+, running on '.*', os version '.*')");
std::regex const kDatedLine(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000) \[(0x[0-9a-f]+)\] (.*))");

std::vector<std::string> linesOf(std::string const& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

std::string logNumberedBytes(std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; bytes.size() < count; ++i) {
    bytes += std::to_string(i) + (i % 40 == 39 ? "\n" : ",");
  }
  bytes.resize(count);
  return bytes;
}

} // namespace

TEST(Log, DatedLineHasUTCMomentThreadTagAndFilledFormat) {
  std::ostringstream out; // outlives the guard, which gives the streams their buffers back
  hxc::test::DiagnosticStreamsGuard guard;
  hxc::cout.rdbuf(out.rdbuf());
  ZDLog("%@ has %d items", hxc::String("caf\xc3\xa9"), 3);
  std::smatch match;
  std::string const line = out.str();
  ASSERT_TRUE(std::regex_match(line, match, std::regex(R"(([^\n]*)\n)")));
  std::string const body = match[1];
  ASSERT_TRUE(std::regex_match(body, match, kDatedLine)) << line;
  EXPECT_EQ(match[3], "caf\xc3\xa9 has 3 items");
}

TEST(Log, ZDErrWritesToTheErrorStreamOnly) {
  std::ostringstream out; // both outlive the guard, which gives the streams their buffers back
  std::ostringstream err;
  hxc::test::DiagnosticStreamsGuard guard;
  hxc::cout.rdbuf(out.rdbuf());
  hxc::cerr.rdbuf(err.rdbuf());
  ZDErr("plain");
  EXPECT_EQ(out.str(), "");
  EXPECT_TRUE(std::regex_match(err.str(), std::regex(R"(.*\] plain\n)")));
}

TEST(Log, RedirectionCutsAnOldLogToItsLastMebibyteAndAppendsTheHeader) {
  hxc::test::TestHomeFolder home;
  hxc::test::DiagnosticStreamsGuard guard;
  std::string const path = home.path("zendri-error-log.txt");
  std::string const old = logNumberedBytes(1572864);
  writeWholeFile(path, old);
  EXPECT_TRUE(hxc::redirectLogOutputToFiles(hxc::String(), hxc::String(path)));
  std::string const log = readWholeFile(path);
  ASSERT_GT(log.size(), hxc::kLogFileCap);
  EXPECT_EQ(log.substr(0, hxc::kLogFileCap), old.substr(old.size() - hxc::kLogFileCap));
  std::string const header = log.substr(hxc::kLogFileCap);
  EXPECT_TRUE(std::regex_match(header, std::regex(R"(.+: Build -?\d+, running on '.*', os version '.*'\n)")))
      << header;
  EXPECT_FALSE(fs::exists(path + ".bak"));
}

TEST(Log, RedirectionStartsAMissingLogWithTheHeaderOnBothStreams) {
  hxc::test::TestHomeFolder home;
  hxc::test::DiagnosticStreamsGuard guard;
  std::string const outPath = home.path("out.txt");
  std::string const errPath = home.path("err.txt");
  EXPECT_TRUE(hxc::redirectLogOutputToFiles(hxc::String(outPath), hxc::String(errPath)));
  hxc::cerr << "an error\n" << std::flush;
  std::vector<std::string> const out = linesOf(readWholeFile(outPath));
  std::vector<std::string> const err = linesOf(readWholeFile(errPath));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(std::regex_match(out[0], kHeader)) << out[0];
  ASSERT_EQ(err.size(), 2u);
  EXPECT_EQ(err[0], out[0]);
  EXPECT_EQ(err[1], "an error");
}

TEST(Log, EmptyPathsPutTheStreamsBackOnTheStandardBuffers) {
  std::ostringstream elsewhere; // outlives the guard, which gives the streams their buffers back
  hxc::test::DiagnosticStreamsGuard guard;
  hxc::cout.rdbuf(elsewhere.rdbuf());
  hxc::cerr.rdbuf(elsewhere.rdbuf());
  EXPECT_TRUE(hxc::redirectLogOutputToFiles(hxc::String(), hxc::String()));
  EXPECT_EQ(hxc::cout.rdbuf(), std::cout.rdbuf());
  EXPECT_EQ(hxc::cerr.rdbuf(), std::cerr.rdbuf());
  EXPECT_EQ(elsewhere.str(), ""); // no header without a file
}

TEST(Log, FailedRedirectionReportsOnStandardErrorAndHeaderGoesToThePreviousBuffer) {
  hxc::test::TestHomeFolder home;
  std::ostringstream previous; // outlives the guard, which gives the streams their buffers back
  hxc::test::DiagnosticStreamsGuard guard;
  hxc::cerr.rdbuf(previous.rdbuf());
  hxc::test::StandardErrorCapture standardError(home.path("stderr.txt"));
  EXPECT_TRUE(hxc::redirectLogOutputToFiles(hxc::String(), hxc::String(home.path("no/such/folder/log.txt"))));
  EXPECT_EQ(standardError.text(), "setupCappedLoggerOntoFile: unable to open output\n");
  EXPECT_EQ(hxc::cerr.rdbuf(), previous.rdbuf());
  EXPECT_TRUE(std::regex_match(previous.str(), std::regex(R"(.+: Build -?\d+, .*\n)")));
}

TEST(Log, RunStopsAtTheCapWithTheLineThatCrossesItThenTheTruncationText) {
  hxc::test::TestHomeFolder home;
  hxc::test::DiagnosticStreamsGuard guard;
  std::string const path = home.path("zendri-error-log.txt");
  ASSERT_TRUE(hxc::redirectLogOutputToFiles(hxc::String(), hxc::String(path)));
  std::string expected = readWholeFile(path); // the header line, counted against the cap
  std::string const line = std::string(999, 'x') + "\n";
  int written = 0;
  while (expected.size() < hxc::kLogFileCap) {
    std::string const numbered = std::to_string(written++) + line;
    hxc::cerr << numbered << std::flush;
    expected += numbered;
  }
  ASSERT_GT(expected.size(), hxc::kLogFileCap); // the last line crossed the cap and went whole
  hxc::cerr << "after the cap\n" << std::flush;
  EXPECT_EQ(readWholeFile(path), expected + "\nLog Truncated...\n");
}

TEST(Log, TwoThreadsLoggingAtOnceNeverMixWithinALine) {
  hxc::test::TestHomeFolder home;
  hxc::test::DiagnosticStreamsGuard guard;
  std::string const path = home.path("zendri-error-log.txt");
  ASSERT_TRUE(hxc::redirectLogOutputToFiles(hxc::String(), hxc::String(path)));
  constexpr int kThreads = 4;
  constexpr int kLines = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        // Several writes per line, so that only the line lock keeps a line together.
        if (i % 2 == 0) {
          ZDErr("thread %d line %d %@", t, i, hxc::String(std::string(37 + t, char('a' + t))));
        } else {
          hxc::cerr << "thread " << t << " line " << i << " ";
          hxc::cerr << std::string(37 + t, char('a' + t)) << "\n" << std::flush;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  std::vector<std::string> const lines = linesOf(readWholeFile(path));
  ASSERT_EQ(lines.size(), 1u + kThreads * kLines);
  std::map<int, int> nextLine;
  std::map<int, std::string> tags;
  std::regex const body(R"(thread (\d) line (\d+) ([a-z]+))");
  for (std::size_t n = 1; n < lines.size(); ++n) {
    std::smatch dated;
    std::string text = lines[n];
    std::string tag;
    if (std::regex_match(lines[n], dated, kDatedLine)) {
      tag = dated[2];
      text = dated[3];
    }
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, body)) << lines[n];
    int const t = std::stoi(match[1]);
    EXPECT_EQ(std::stoi(match[2]), nextLine[t]++) << lines[n];
    EXPECT_EQ(match[3], std::string(37 + t, char('a' + t))) << lines[n];
    if (!tag.empty()) {
      auto [entry, fresh] = tags.emplace(t, tag);
      EXPECT_EQ(entry->second, tag) << "one thread, one tag";
    }
  }
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(nextLine[t], kLines);
  }
}
