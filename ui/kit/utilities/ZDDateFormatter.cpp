// ZDDateFormatter: relative dates through ICU.
#include "ui/kit/utilities/ZDDateFormatter.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cmath>

namespace zd::ui {

namespace {

// Wraps one ICU date format per ZDDateFormatter, built in the constructor and held behind a
// pointer so that ICU stays out of the header. Text flows from stringFromDate through
// formattedDate to ICU and back as a QString; a format ICU could not make yields a null string
// instead of a crash. The free functions at the end do not use the class.
icu::DateFormat::EStyle zdDateStyleToICU(ZDDateFormatter::Style style) {
  switch (style) {
  case ZDDateFormatter::Style::none:
    return icu::DateFormat::kNone;
  case ZDDateFormatter::Style::shortStyle:
    return icu::DateFormat::kShort;
  case ZDDateFormatter::Style::medium:
    return icu::DateFormat::kMedium;
  case ZDDateFormatter::Style::longStyle:
    return icu::DateFormat::kLong;
  case ZDDateFormatter::Style::full:
    return icu::DateFormat::kFull;
  }
  // Reached just when the value is none of the enumerators, as after a cast from an integer.
  return icu::DateFormat::kMedium;
}

icu::Locale zdDateLocale(std::string const& locale) {
  return locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
}

QString zdQStringFromICU(icu::UnicodeString const& text) {
  return QString(reinterpret_cast<QChar const*>(text.getBuffer()), text.length());
}

} // namespace

struct ZDDateFormatter::Format {
  std::unique_ptr<icu::DateFormat> icuFormat;
};

bool ZDDateFormatter::isValid() const { return _format->icuFormat != nullptr; }

ZDDateFormatter::ZDDateFormatter(Style dateStyle, Style timeStyle, bool relative, std::string const& locale) {
  auto date = zdDateStyleToICU(dateStyle);
  if (relative && dateStyle != Style::none) {
    // ICU's relative mark is a flag OR-ed onto the date style, which yields an integer and so
    // needs the cast back. The time style never carries it.
    date = static_cast<icu::DateFormat::EStyle>(date | icu::DateFormat::kRelative);
  }
  _format = std::make_unique<Format>();
  _format->icuFormat.reset(icu::DateFormat::createDateTimeInstance(date, zdDateStyleToICU(timeStyle), zdDateLocale(locale)));
  if (_format->icuFormat) {
    // A date shown on its own, as labels and lists show it: "Today", not "today".
    UErrorCode status = U_ZERO_ERROR;
    _format->icuFormat->setContext(UDISPCTX_CAPITALIZATION_FOR_STANDALONE, status);
  }
}

// Defined here, where Format is complete: the unique_ptr could not delete it from the header.
ZDDateFormatter::~ZDDateFormatter() = default;

ZDDateFormatter& ZDDateFormatter::defaultFormatter() {
  // The locale is read on the first call; a later change of the default does not reach this
  // object.
  static ZDDateFormatter formatter(Style::medium, Style::medium, true);
  return formatter;
}

ZDDateFormatter& ZDDateFormatter::shortFormatter() {
  static ZDDateFormatter formatter(Style::medium, Style::none, true);
  return formatter;
}

QString ZDDateFormatter::formattedDate(double secondsSince1970) const {
  if (!_format->icuFormat) {
    return QString();
  }
  icu::UnicodeString text;
  std::lock_guard const lock(_mutex);
  // ICU counts in milliseconds, hence the factor of 1000.
  _format->icuFormat->format(static_cast<UDate>(secondsSince1970 * 1000.0), text);
  return zdQStringFromICU(text);
}

QString ZDDateFormatter::stringFromDate(double secondsSince1970) const {
  QString const text = formattedDate(secondsSince1970);
  // Just the ASCII digits count, so "Today" and dates written in other digits pass unchanged.
  if (!text.isEmpty() && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9')) {
    return QStringLiteral("on %1").arg(text);
  }
  return text;
}

double currentTimestamp() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

int64_t daysSinceDate(double secondsSince1970, double nowSecondsSince1970) {
  // 90000 seconds ago gives 1, 90000 seconds ahead gives -1, and anything under a day either way
  // gives 0.
  return static_cast<int64_t>(std::trunc((nowSecondsSince1970 - secondsSince1970) / 86400.0));
}

QString defaultDateFormatterString(double secondsSince1970, std::string const& locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat format(icu::UnicodeString(u"dd-MMM-yyyy HH:mm:ss"), zdDateLocale(locale), status);
  if (U_FAILURE(status)) {
    return QString();
  }
  icu::UnicodeString text;
  format.format(static_cast<UDate>(secondsSince1970 * 1000.0), text);
  return zdQStringFromICU(text);
}

} // namespace zd::ui
