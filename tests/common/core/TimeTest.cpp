// Tests of hxc::Time, the timestamp text forms, the clock reads and the sleeps.
#include "common/core/Time.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <future>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Sets the process's time zone for one test and restores the old one afterwards.
class ScopedTimeZone {
public:
  explicit ScopedTimeZone(char const* zone) {
    if (char const* old = std::getenv("TZ")) {
      _old = old;
    }
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (_old) {
      setenv("TZ", _old->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

private:
  std::optional<std::string> _old;
};

std::string timeText(hxc::String const& s) {
  return s.getStdString();
}

} // namespace

TEST(Time, TextFormsOfTimestampZeroInUTC) {
  ScopedTimeZone utc("UTC0");
  EXPECT_EQ(timeText(hxc::sortableFormatStringFromTimestamp(0)), "1970-01-01 00:00:00");
  EXPECT_EQ(timeText(hxc::standardFormatStringFromTimestamp(0)), "01 Jan 1970  00:00:00");
  EXPECT_EQ(timeText(hxc::Time::timeFromTimestamp(0).dateStr()), "01 Jan 1970");
  EXPECT_EQ(timeText(hxc::Time::timeFromTimestamp(0).stdFormatStr()), "01 Jan 1970  00:00:00");
}

TEST(Time, TextFormsUseEnglishMonthsAndTwentyFourHourClock) {
  ScopedTimeZone utc("UTC0");
  uint64_t const decemberEvening = 1702414245; // 2023-12-12 20:50:45 UTC
  EXPECT_EQ(timeText(hxc::sortableFormatStringFromTimestamp(decemberEvening)), "2023-12-12 20:50:45");
  EXPECT_EQ(timeText(hxc::standardFormatStringFromTimestamp(decemberEvening)), "12 Dec 2023  20:50:45");
  EXPECT_EQ(timeText(hxc::Time(decemberEvening).dateStr()), "12 Dec 2023");
}

TEST(Time, TextFormsCarryLocalTimeWithoutZone) {
  ScopedTimeZone ahead("XYZ-5:30"); // five and a half hours ahead of UTC
  EXPECT_EQ(timeText(hxc::sortableFormatStringFromTimestamp(0)), "1970-01-01 05:30:00");
  ScopedTimeZone behind("XYZ+10");
  EXPECT_EQ(timeText(hxc::sortableFormatStringFromTimestamp(0)), "1969-12-31 14:00:00");
  EXPECT_EQ(timeText(hxc::Time(0).dateStr()), "31 Dec 1969");
}

// Guards against formatting an uninitialised broken-down time when the timestamp has no
// local time (negative as a time_t, or a year beyond the broken-down time's range).
TEST(Time, TextFormsAreEmptyWhenTimestampCannotBeRepresented) {
  for (uint64_t const timestamp : {uint64_t(1) << 63, ~uint64_t(0), uint64_t(1) << 62}) {
    EXPECT_TRUE(timeText(hxc::sortableFormatStringFromTimestamp(timestamp)).empty()) << timestamp;
    EXPECT_TRUE(timeText(hxc::standardFormatStringFromTimestamp(timestamp)).empty()) << timestamp;
    EXPECT_TRUE(timeText(hxc::Time(timestamp).dateStr()).empty()) << timestamp;
  }
}

TEST(Time, FilePathSafeFormHasNoColons) {
  std::string const safe = timeText(hxc::currentTimeAsFilePathSafeString());
  EXPECT_TRUE(std::regex_match(safe, std::regex(R"(\d{4}-\d\d-\d\d at \d\d\.\d\d\.\d\d)"))) << safe;
  std::string const sortable = timeText(hxc::currentTimeAsString());
  EXPECT_TRUE(std::regex_match(sortable, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
      << sortable;
}

TEST(Time, WholeTimestampIsIntegerPartOfFractionalOne) {
  double const before = hxc::currentTimestampf();
  uint64_t const whole = hxc::currentTimestamp();
  double const after = hxc::currentTimestampf();
  EXPECT_LE(static_cast<uint64_t>(std::floor(before)), whole);
  EXPECT_GE(static_cast<uint64_t>(std::floor(after)), whole);
  EXPECT_GT(whole, uint64_t(1600000000)); // after September 2020
}

// Guards against counts that overflow or turn negative as signed nanosecond durations:
// they must neither sleep for ever nor wrap to a huge positive wait.
// A count of 0, or one at or above 2^63 (a negative count passed on), returns at once: a sleep
// of some 292 years would never come back. The calls run on a thread of their own, which the
// test waits for; a thread that does not come back fails the test (and is left behind).
TEST(Time, SleepsReturnAtOnceForZeroAndNegativeDurations) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> returned = done->get_future();
  std::thread([done] {
    hxc::sleep(0);
    hxc::usleep(0);
    hxc::sleep(uint64_t(1) << 63);
    hxc::usleep(~uint64_t(0));
    hxc::usleep(1);
    done->set_value();
  }).detach();
  EXPECT_EQ(returned.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}
