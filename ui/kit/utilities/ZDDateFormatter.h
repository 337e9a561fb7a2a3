// ZDDateFormatter: dates in the interface's style through ICU: medium date and time styles with
// relative formatting ("Today", "Yesterday") in the user's locale; an absolute date reads as "on"
// followed by the date when it begins with a digit. Also the date helpers of the platform's date
// class: seconds since 1970, whole days since a date, and the plain "dd-MMM-yyyy HH:mm:ss" form.
//
// Threads: the shared formatters are made once, safely from any thread; each formatter is then
// used by one thread at a time (the interface uses them on the main thread).
#pragma once

#include <QString>
#include <memory>
#include <mutex>
#include <string>

namespace zd::ui {

class ZDDateFormatter {
public:
  enum class Style { none, shortStyle, medium, longStyle, full };

  // A formatter in the locale (empty: the user's current one).
  ZDDateFormatter(Style dateStyle, Style timeStyle, bool relative, std::string const& locale = std::string());
  ~ZDDateFormatter();
  ZDDateFormatter(ZDDateFormatter const&) = delete;
  ZDDateFormatter& operator=(ZDDateFormatter const&) = delete;

  // Medium date and time, relative.
  [[nodiscard]] static ZDDateFormatter& defaultFormatter();
  // Medium date, no time, relative.
  [[nodiscard]] static ZDDateFormatter& shortFormatter();

  // The date (seconds since 1970 UTC) as ICU formats it, with "on " before a leading digit.
  [[nodiscard]] QString stringFromDate(double secondsSince1970) const;
  [[nodiscard]] QString stringFromTimestamp(int64_t timestamp) const { return stringFromDate(static_cast<double>(timestamp)); }
  // ICU's own text, without the "on".
  [[nodiscard]] QString formattedDate(double secondsSince1970) const;
  [[nodiscard]] bool isValid() const;

private:
  struct Format; // ICU's formatter
  std::unique_ptr<Format> _format;
  mutable std::mutex _mutex;
};

// Seconds since 1970-01-01 00:00 UTC, now.
[[nodiscard]] double currentTimestamp();
// (now - date) / 86400 truncated toward zero.
[[nodiscard]] int64_t daysSinceDate(double secondsSince1970, double nowSecondsSince1970);
// "dd-MMM-yyyy HH:mm:ss" in the locale (empty: the current one), in the local time zone.
[[nodiscard]] QString defaultDateFormatterString(double secondsSince1970, std::string const& locale = std::string());

} // namespace zd::ui
