// hxc::Time and timestamps: clock reads, local-time text forms and sleeps.
//
// Stateless; any thread. localtime_r keeps concurrent conversions apart.
#include "common/core/Time.h"

#include <chrono>
#include <ctime>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <thread>

namespace hxc {

namespace {

constexpr uint64_t kLargestSignedCount = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

// The local time of the timestamp through the classic-locale stream time formatter, so that
// "%b" is always the English abbreviation and "%X" is hh:mm:ss. Empty when the timestamp
// does not fit the platform's time or broken-down time.
std::string formatLocalTime(uint64_t timestamp, char const* format) {
  if (timestamp > kLargestSignedCount) {
    return {};
  }
  auto const seconds = static_cast<std::time_t>(timestamp);
  std::tm broken{};
  if (localtime_r(&seconds, &broken) == nullptr) {
    return {};
  }
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::put_time(&broken, format);
  return out.str();
}

// Sleeps for count units of unitNanoseconds each; the nanosecond count is clamped to the
// largest signed 64-bit value, and counts that are negative as signed durations return.
void sleepForUnits(uint64_t count, uint64_t unitNanoseconds) {
  if (count == 0 || count > kLargestSignedCount) {
    return;
  }
  uint64_t nanoseconds = kLargestSignedCount;
  if (count <= kLargestSignedCount / unitNanoseconds) {
    nanoseconds = count * unitNanoseconds;
  }
  std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<int64_t>(nanoseconds)));
}

} // namespace

uint64_t currentTimestamp() {
  auto const sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  auto const micros = std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count();
  return micros < 0 ? 0 : static_cast<uint64_t>(micros) / 1000000u;
}

double currentTimestampf() {
  auto const sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(sinceEpoch).count();
}

String currentTimeAsString() {
  return sortableFormatStringFromTimestamp(currentTimestamp());
}

String currentTimeAsFilePathSafeString() {
  std::string text = formatLocalTime(currentTimestamp(), "%Y-%m-%d at %X");
  for (char& c : text) {
    if (c == ':') {
      c = '.';
    }
  }
  return String(text);
}

String sortableFormatStringFromTimestamp(uint64_t timestamp) {
  return String(formatLocalTime(timestamp, "%Y-%m-%d %X"));
}

String standardFormatStringFromTimestamp(uint64_t timestamp) {
  return String(formatLocalTime(timestamp, "%d %b %Y  %X"));
}

void sleep(uint64_t seconds) {
  sleepForUnits(seconds, 1000000000u);
}

void usleep(uint64_t microseconds) {
  sleepForUnits(microseconds, 1000u);
}

Time Time::timeFromTimestamp(uint64_t timestamp) {
  return Time(timestamp);
}

String Time::dateStr() const {
  return String(formatLocalTime(_timestamp, "%d %b %Y"));
}

String Time::stdFormatStr() const {
  return standardFormatStringFromTimestamp(_timestamp);
}

std::chrono::nanoseconds nanosecondsFromSeconds(double seconds) {
  if (!(seconds > 0)) {
    return std::chrono::nanoseconds(0);
  }
  double const nanoseconds = seconds * 1e9;
  if (nanoseconds >= 9.2e18) {
    return std::chrono::nanoseconds(std::numeric_limits<int64_t>::max());
  }
  return std::chrono::nanoseconds(static_cast<int64_t>(nanoseconds));
}

} // namespace hxc
