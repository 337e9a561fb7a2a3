// Damaged formats: a format that is cut short, has changed bytes, or was written by another
// build or character mode is refused with "(Fatal format file error; I'm stymied)" and never
// crashes, hangs or half-starts the engine. Loads run in-process on one engine (initialize, then
// open_fmt_file and load_fmt_file, as a run does), so that thousands of damaged formats stay
// cheap; whole runs check that a refused format ends the run cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "tests/tex/engine/EngineRunSupport.h"
#include "tex/host/FormatFile.h"

namespace hxt {
namespace {

constexpr char kFatal[] = "(Fatal format file error; I'm stymied)\n";

// Counts the fatal reports written on hxc::cout while it lives (and keeps nothing else).
class FatalReports {
public:
  FatalReports() : _previous(hxc::cout.rdbuf(_text.rdbuf())) {}
  ~FatalReports() { hxc::cout.rdbuf(_previous); }
  FatalReports(FatalReports const&) = delete;
  FatalReports& operator=(FatalReports const&) = delete;
  // The reports since the last call; the text is dropped.
  int64_t take() {
    hxc::cout.flush();
    std::string const text = _text.str();
    _text.str("");
    int64_t n = 0;
    for (size_t at = text.find(kFatal); at != std::string::npos; at = text.find(kFatal, at + 1)) {
      ++n;
    }
    return n;
  }

private:
  std::ostringstream _text;
  std::streambuf* _previous;
};

// Loads the bytes as the start of a run does. fresh: initialize first (a load that gets past the
// checksum overwrites the tables, so it must start from what a run starts from).
bool loads(test::EngineRunner& runner, std::shared_ptr<hxc::Data> const& bytes, bool fresh) {
  HXTexCore& core = *runner.core;
  core._format = bytes;
  if (fresh) {
    core.initialize();
  }
  (void)core.open_fmt_file();
  bool const loaded = core.load_fmt_file();
  core.w_close(core.st().fmt_file);
  core.st().fmt_file = 0;
  return loaded;
}

std::shared_ptr<hxc::Data> dumpedFormat(std::string const& input, bool unicodeMode = false) {
  test::EngineRunner initex(unicodeMode);
  test::EngineRunner::Options options;
  options.jobName = "small";
  (void)initex.run(input, options);
  return initex.layer->fileAtPath(hxc::String("small.dgst"));
}

constexpr char kSmallFormat[] = "\\catcode`\\{=1 \\catcode`\\}=2 \\def\\a{b} \\count1=5 "
                                "\\font\\tenrm=cmr10 \\lccode`a=`a \\lccode`b=`b "
                                "\\patterns{a1b} \\hyphenation{ab-ba} \\dump";

std::shared_ptr<hxc::Data> dataOf(std::vector<uint8_t> const& bytes) {
  return std::make_shared<hxc::Data>(bytes.data(), bytes.size());
}

TEST(FormatDamage, EveryTruncationOfThePlainFormatIsRefused) {
  auto const plain = test::plainFormat();
  if (!plain) {
    GTEST_SKIP() << "no TeX distribution (plain.tex)";
  }
  test::EngineRunner runner(false, plain);
  FatalReports reports;
  ASSERT_TRUE(loads(runner, plain, true));
  // Cut from the end one byte at a time: every length from size - 1 down to 0.
  auto cut = std::make_shared<hxc::Data>(*plain);
  int64_t refused = 0;
  while (cut->size() > 0) {
    cut->eraseRange(cut->size() - 1, 1);
    refused += loads(runner, cut, false) ? 0 : 1;
  }
  EXPECT_EQ(refused, static_cast<int64_t>(plain->size()));
  EXPECT_EQ(reports.take(), refused);
}

TEST(FormatDamage, CutItemsAreRefusedByTheirOwnChecks) {
  // With a trailer made to match, the cut reaches the item reads: each must find its bytes
  // missing. Every length through the header, a stride through the tables, then every eighth
  // length of the last kilobyte (trie, ops, languages) and every length of its last 64 bytes.
  auto const plain = test::plainFormat();
  if (!plain) {
    GTEST_SKIP() << "no TeX distribution (plain.tex)";
  }
  std::vector<uint8_t> const body(plain->ptr(), plain->ptr() + plain->size() - kFormatTrailerBytes);
  std::vector<size_t> lengths;
  for (size_t n = 0; n < body.size();) {
    lengths.push_back(n);
    size_t const left = body.size() - n;
    n += n < 96 || left <= 64 ? 1 : left <= 1024 ? 8 : 3989;
  }
  test::EngineRunner runner(false, plain);
  FatalReports reports;
  int64_t refused = 0;
  for (size_t const n : lengths) {
    std::vector<uint8_t> bytes(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n));
    resealFormat(bytes, false);
    refused += loads(runner, dataOf(bytes), true) ? 0 : 1;
  }
  EXPECT_EQ(refused, static_cast<int64_t>(lengths.size()));
  EXPECT_EQ(reports.take(), refused);
  // The whole body, sealed again, is the format itself.
  std::vector<uint8_t> whole = body;
  resealFormat(whole, false);
  EXPECT_TRUE(loads(runner, dataOf(whole), true));
}

TEST(FormatDamage, RandomByteChangesAreRefused) {
  auto const format = dumpedFormat(kSmallFormat);
  ASSERT_NE(format, nullptr);
  test::EngineRunner runner(false, format);
  FatalReports reports;
  auto changed = std::make_shared<hxc::Data>(*format);
  std::mt19937_64 random(20261214);
  std::uniform_int_distribution<uint64_t> position(0, format->size() - 1);
  std::uniform_int_distribution<int> flip(1, 255);
  int64_t refused = 0;
  constexpr int64_t kChanges = 10000;
  for (int64_t n = 0; n < kChanges; ++n) {
    uint64_t const at = position(random);
    uint8_t const original = (*changed)[at];
    (*changed)[at] = static_cast<uint8_t>(original ^ flip(random));
    refused += loads(runner, changed, false) ? 0 : 1;
    (*changed)[at] = original;
  }
  EXPECT_EQ(refused, kChanges);
  EXPECT_EQ(reports.take(), refused);
  EXPECT_TRUE(loads(runner, changed, true)); // the bytes are the format again
}

TEST(FormatDamage, ChangesThatPassTheChecksumNeverCrashTheLoad) {
  // The trailer is made to match after each change, so only the item checks judge: a change
  // either loads (a table holds another value) or is refused, never a crash or a hang. Changes
  // go to random places and to the ints of the first and last items.
  auto const format = dumpedFormat(kSmallFormat);
  ASSERT_NE(format, nullptr);
  std::vector<uint8_t> const body(format->ptr(),
                                  format->ptr() + format->size() - kFormatTrailerBytes);
  test::EngineRunner runner(false, format);
  FatalReports reports;
  std::mt19937_64 random(1214);
  std::uniform_int_distribution<uint64_t> anywhere(0, body.size() - 1);
  std::uniform_int_distribution<uint64_t> nearEnds(0, 4095);
  std::uniform_int_distribution<int> flip(1, 255);
  int64_t refused = 0;
  int64_t loaded = 0;
  for (int n = 0; n < 240; ++n) {
    std::vector<uint8_t> bytes = body;
    uint64_t const at = n % 3 == 0   ? anywhere(random)
                        : n % 3 == 1 ? nearEnds(random)
                                     : body.size() - 1 - nearEnds(random);
    bytes[at] = static_cast<uint8_t>(bytes[at] ^ flip(random));
    resealFormat(bytes, false);
    if (loads(runner, dataOf(bytes), true)) {
      ++loaded;
      (void)runner.core->hxtexDumpsRestored(); // a font of another name may be missing
    } else {
      ++refused;
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(loaded, 0) << "no change reached past the item checks";
  EXPECT_EQ(reports.take(), refused);
}

TEST(FormatDamage, FormatsOfAnotherBuildOrModeAreRefused) {
  auto const format = dumpedFormat(kSmallFormat);
  ASSERT_NE(format, nullptr);
  std::vector<uint8_t> const body(format->ptr(),
                                  format->ptr() + format->size() - kFormatTrailerBytes);
  auto const changedInt = [&](size_t index, int32_t value) {
    std::vector<uint8_t> bytes = body;
    for (int i = 0; i < 4; ++i) {
      bytes[4 * index + static_cast<size_t>(i)] =
          static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    }
    resealFormat(bytes, false);
    return dataOf(bytes);
  };
  std::vector<uint8_t> extra = body;
  extra.push_back(0);
  resealFormat(extra, false);
  struct Case {
    char const* what;
    std::shared_ptr<hxc::Data> bytes;
    bool unicodeEngine;
  };
  Case const cases[] = {
      {"empty", std::make_shared<hxc::Data>(), false},
      {"another format version", changedInt(1, kFormatVersion + 1), false},
      {"the Unicode mode's mark", changedInt(2, kFormatModeUnicode), false},
      {"an 8-bit format in a Unicode engine", format, true},
      {"a byte after the end", dataOf(extra), false},
      {"another first check value", changedInt(0, kFormatCheckValueStart + 1), false},
      {"e-TeX mode 2", changedInt(3, 2), false},
      {"another mem_top", changedInt(5, mem_top - 1), false},
  };
  FatalReports reports;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    test::EngineRunner runner(c.unicodeEngine, format);
    EXPECT_FALSE(loads(runner, c.bytes, true));
    EXPECT_EQ(reports.take(), 1);
  }
}

TEST(FormatDamage, ARefusedFormatEndsTheRunCleanly) {
  auto const format = dumpedFormat(kSmallFormat);
  ASSERT_NE(format, nullptr);
  auto damaged = std::make_shared<hxc::Data>(*format);
  (*damaged)[damaged->size() / 2] ^= 0x40;
  test::EngineRunner runner(false, damaged);
  FatalReports reports;
  for (int round = 0; round < 2; ++round) {
    auto const outcome = runner.run("\\message{never}\\end");
    EXPECT_EQ(outcome.result->resultCode, 1);
    EXPECT_EQ(outcome.log, "<no log>"); // the job's file was never started
    EXPECT_EQ(reports.take(), 1);
  }
  // The same engine object with the good bytes runs again.
  runner.core->_format = format;
  auto const outcome = runner.run("\\message{now}\\end");
  EXPECT_EQ(outcome.result->resultCode, 0) << outcome.log;
  EXPECT_NE(outcome.log.find("now"), std::string::npos) << outcome.log;
}

TEST(FormatDamage, UnicodeFormatRoundTripAndModeCheck) {
  auto const format = dumpedFormat(kSmallFormat, true);
  ASSERT_NE(format, nullptr);
  test::EngineRunner unicode(true, format);
  auto const outcome = unicode.run("\\showthe\\count1 \\show\\a \\message{\\a}\\end");
  EXPECT_NE(outcome.log.find("> 5."), std::string::npos) << outcome.log;
  EXPECT_NE(outcome.log.find("> \\a=macro:\n->b."), std::string::npos) << outcome.log;
  FatalReports reports;
  test::EngineRunner eightBit(false, format);
  EXPECT_FALSE(loads(eightBit, format, true));
  EXPECT_EQ(reports.take(), 1);
}

// The dump writes a format in pieces and sums it as it goes: any cut of the bytes into pieces
// gives the checksum of the whole.
TEST(FormatDamage, ChecksumOfPiecesEqualsTheChecksumOfTheWhole) {
  std::vector<uint8_t> bytes(1000);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  }
  for (size_t const piece :
       {size_t(1), size_t(3), size_t(7), size_t(8), size_t(13), size_t(31), size_t(32), size_t(33), size_t(999), size_t(1000)}) {
    SCOPED_TRACE(piece);
    FormatChecksum checksum;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      checksum.add(bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    EXPECT_EQ(checksum.value(), formatChecksum(bytes.data(), bytes.size()));
  }
  FormatChecksum empty;
  EXPECT_EQ(empty.value(), kFormatChecksumSeed);
}

} // namespace
} // namespace hxt
