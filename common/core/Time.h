// hxc::Time and timestamps: whole seconds since 1970-01-01 00:00:00 UTC, their fixed text
// forms in local time, the current time and two sleeps.
//
// Plain values and free functions; everything may run on any thread. The text forms read
// the process's time-zone settings through the re-entrant localtime_r, so concurrent
// conversions never share a result buffer.
#pragma once

#include <chrono>
#include <cstdint>

#include "common/core/String.h"

namespace hxc {

// The system clock's current time in whole seconds since 1970 (microseconds / 1,000,000,
// truncated).
[[nodiscard]] uint64_t currentTimestamp();

// The current time in seconds since 1970 with the clock's sub-second resolution; for
// measuring elapsed times.
[[nodiscard]] double currentTimestampf();

// sortableFormatStringFromTimestamp of currentTimestamp().
[[nodiscard]] String currentTimeAsString();

// The current local time as "%Y-%m-%d at %X" with every ":" replaced by ".", so that the
// text can name a file or folder.
[[nodiscard]] String currentTimeAsFilePathSafeString();

// The local time of the timestamp as "%Y-%m-%d %X" (2024-03-01 17:05:09). A timestamp
// whose local time cannot be represented (a year beyond what the platform's broken-down
// time holds, or one at or above 2^63) gives the empty String.
[[nodiscard]] String sortableFormatStringFromTimestamp(uint64_t timestamp);

// The local time of the timestamp as "%d %b %Y  %X" (01 Mar 2024  17:05:09, two blanks);
// the empty String where the sortable form gives it.
[[nodiscard]] String standardFormatStringFromTimestamp(uint64_t timestamp);

// Blocks the calling thread for that many seconds; 0 returns at once. Counts whose
// nanosecond value overflows a signed 64-bit count sleep for the largest one instead;
// counts at or above 2^63 return at once.
void sleep(uint64_t seconds);

// Blocks the calling thread for that many microseconds, with the rules of sleep.
void usleep(uint64_t microseconds);

// A delay in seconds as whole nanoseconds, truncated toward zero. Not above zero (NaN
// included) is 0; a delay beyond the signed 64-bit range is its largest value, not an overflow.
std::chrono::nanoseconds nanosecondsFromSeconds(double seconds);

// A point in time held as a timestamp; copied freely.
class Time {
public:
  Time() = default;
  explicit Time(uint64_t timestamp) : _timestamp(timestamp) {}

  [[nodiscard]] static Time timeFromTimestamp(uint64_t timestamp);

  [[nodiscard]] uint64_t timestamp() const { return _timestamp; }

  // The local date as "%d %b %Y" (01 Jan 1970); empty where the sortable form is.
  [[nodiscard]] String dateStr() const;

  // standardFormatStringFromTimestamp of the timestamp.
  [[nodiscard]] String stdFormatStr() const;

private:
  uint64_t _timestamp = 0;
};

} // namespace hxc
