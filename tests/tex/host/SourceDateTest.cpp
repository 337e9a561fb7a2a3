// SOURCE_DATE_EPOCH and FORCE_SOURCE_DATE read as TeX Live's engines read them (the values and
// dates below are pdftex's for the same variables), and the date they give a run.
#include "tex/host/SourceDate.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

namespace hxt {
namespace {

TEST(SourceDate, ReadsTheVariablesAsPdftexDoes) {
  struct Case {
    char const* epoch;
    char const* force;
    bool valid;
    // No value means that the variable is unset, which differs from zero: an empty string gives 0.
    std::optional<int64_t> seconds;
    bool forced;
  };
  // The last epoch lies above the largest signed 64-bit value, about 9.2e18, and is refused rather
  // than clamped.
  Case const cases[] = {
      {nullptr, nullptr, true, std::nullopt, false},
      {"1000000000", "1", true, 1000000000, true},
      {" 1000000000", "1", true, 1000000000, true}, // leading white space is skipped
      {"-5", "1", true, -5, true},
      {"", "1", true, 0, true}, // pdftex gives 1970-1-1
      {"1000000000", nullptr, true, 1000000000, false},
      {"1000000000", "0", true, 1000000000, false},
      {"1000000000", "yes", true, 1000000000, false}, // only "1" forces
      {"abc", "1", false, std::nullopt, true},
      {"12x", nullptr, false, std::nullopt, false}, // refused even when not forced
      {"1e3", "1", false, std::nullopt, true},
      {"0x10", "1", false, std::nullopt, true},
      {"99999999999999999999", "1", false, std::nullopt, true},
  };
  for (Case const& c : cases) {
    std::string const label =
        std::string(c.epoch ? c.epoch : "(unset)") + " / " + (c.force ? c.force : "(unset)");
    auto const [request, error] = sourceDateRequest(c.epoch, c.force);
    EXPECT_EQ(error == nullptr, c.valid) << label;
    if (!c.valid) {
      // The message must quote the value as it was given. Building the string needs a non-null
      // epoch, which every invalid row has.
      EXPECT_NE(error->message.getStdString().find("$SOURCE_DATE_EPOCH: " + std::string(c.epoch)),
                std::string::npos)
          << label;
      // A refused row ends here, so its seconds and forced columns are never compared.
      continue;
    }
    EXPECT_EQ(request.epoch, c.seconds) << label;
    EXPECT_EQ(request.forced, c.forced) << label;
  }
}

TEST(SourceDate, ForcedEpochIsUniversalTimeAndOtherwiseTheLocalClock) {
  // The same instant goes into both the expected date and the call, so a minute that ends during
  // the test changes nothing.
  std::time_t const now = std::time(nullptr);
  std::tm local{};
  ASSERT_NE(localtime_r(&now, &local), nullptr);
  struct Case {
    SourceDateRequest request;
    EngineDate expected;
  };
  // The time is in minutes since midnight. tm_mon counts from 0 and tm_year from 1900, hence the
  // two additions.
  EngineDate const localDate{local.tm_hour * 60 + local.tm_min, local.tm_mday, local.tm_mon + 1,
                             local.tm_year + 1900};
  // Only a request that has an epoch and is forced replaces the clock. Seconds are dropped:
  // 01:46:40 gives 1 * 60 + 46 = 106, and five seconds before 1970 is 23:59:55 on 31 December
  // 1969, which gives 23 * 60 + 59 = 1439.
  Case const cases[] = {
      {SourceDateRequest{1000000000, true}, EngineDate{106, 9, 9, 2001}}, // 01:46:40 UTC
      {SourceDateRequest{-5, true}, EngineDate{1439, 31, 12, 1969}},
      {SourceDateRequest{1000000000, false}, localDate}, // the epoch alone leaves the clock
      {SourceDateRequest{std::nullopt, true}, localDate},
      {SourceDateRequest{}, localDate},
  };
  for (Case const& c : cases) {
    EngineDate const date = engineDate(now, c.request);
    EXPECT_EQ(date.time, c.expected.time);
    EXPECT_EQ(date.day, c.expected.day);
    EXPECT_EQ(date.month, c.expected.month);
    EXPECT_EQ(date.year, c.expected.year);
  }
}

} // namespace
} // namespace hxt
