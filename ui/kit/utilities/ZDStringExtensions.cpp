// Text helpers of the interface.
#include "ui/kit/utilities/ZDStringExtensions.h"

#include <QStringList>

#include "common/core/Data.h"
#include "common/core/String.h"
#include "common/system/FileUtilities.h"

namespace zd::ui {

// Converts text to and from bytes in a chosen encoding, and offers small scans that trim, filter,
// split, escape or count lines in a string. The file functions build on the two conversions, and
// failure there comes back as an empty optional or false. The scans keep no state and walk UTF-16
// units, so a character outside the basic plane is seen as two surrogates. Line numbers and
// indexes start at zero, with kZDNotFound for none.
std::optional<QByteArray> dataUsingExtendedEncoding(QString const& text, hxc::PlatformEncoding encoding) {
  hxc::String const string(text.toStdString());
  auto const data = string.dataWithPlatformEncoding(encoding);
  if (!data) {
    return std::nullopt;
  }
  return QByteArray(reinterpret_cast<char const*>(data->ptr()), static_cast<qsizetype>(data->size()));
}

std::optional<QString> stringWithDataExtendedEncoding(QByteArray const& data, hxc::PlatformEncoding encoding) {
  auto const bytes = std::make_shared<hxc::Data>(data.constData(), static_cast<uint64_t>(data.size()));
  auto const [string, ok] = hxc::String::stringFromDataWithPlatformEncoding(bytes, encoding);
  if (!ok) {
    return std::nullopt;
  }
  return QString::fromStdString(string.getStdString());
}

std::optional<QString> stringWithContentsOfFileExtendedEncoding(QString const& path, hxc::PlatformEncoding encoding,
                                                                std::shared_ptr<hxc::BaseError<>>* error) {
  auto const data = hxc::readFromPath(hxc::String(path.toStdString()));
  if (!data) {
    // The error pointer is optional and is filled for a failed read only; when the bytes do not
    // decode, the result is empty and the error stays as it was.
    if (error != nullptr) {
      *error = hxc::makeError(hxc::String((QStringLiteral("Could not read file: ") + path).toStdString()));
    }
    return std::nullopt;
  }
  return stringWithDataExtendedEncoding(QByteArray(reinterpret_cast<char const*>(data->ptr()), static_cast<qsizetype>(data->size())),
                                        encoding);
}

bool writeToFileExtendedEncoding(QString const& text, QString const& path, hxc::PlatformEncoding encoding) {
  // Encoding comes before any disk access, so text the encoding cannot hold leaves an existing
  // file untouched.
  auto const bytes = dataUsingExtendedEncoding(text, encoding);
  if (!bytes) {
    return false;
  }
  auto const data = std::make_shared<hxc::Data>(bytes->constData(), static_cast<uint64_t>(bytes->size()));
  return hxc::writeAtomicallyToPath(data, hxc::String(path.toStdString())) == nullptr;
}

bool containsNonASCIIChars(QString const& text) {
  for (QChar const c : text) {
    // Surrogates lie above 128 too, so characters outside the basic plane are also caught.
    if (c.unicode() >= 128) {
      return true;
    }
  }
  return false;
}

QString stringByAppendingEllipsis(QString const& text) { return text + QStringLiteral("..."); }

QString stringByEnsuringEllipsised(QString const& text) {
  // Both spellings count, three dots or the single character U+2026, so neither gets a second
  // ellipsis.
  if (text.endsWith(QStringLiteral("...")) || text.endsWith(QChar(0x2026))) {
    return text;
  }
  return stringByAppendingEllipsis(text);
}

QString trimmedString(QString const& text) { return text.trimmed(); }

QString stringByKeepingOnlyCharactersIn(QString const& text, std::function<bool(QChar)> const& set) {
  QString result;
  for (QChar const c : text) {
    if (set(c)) {
      result += c;
    }
  }
  return result;
}

QString stringByStrippingCharactersIn(QString const& text, std::function<bool(QChar)> const& set) {
  return stringByKeepingOnlyCharactersIn(text, [&set](QChar c) { return !set(c); });
}

bool containsCharactersFromCharacterSet(QString const& text, std::function<bool(QChar)> const& set) {
  for (QChar const c : text) {
    if (set(c)) {
      return true;
    }
  }
  return false;
}

QString stringByRemovingNonAlphaNumericCharacters(QString const& text) {
  // Symbols are neither spaces nor punctuation to Qt, so "a+b_c" becomes "a+bc".
  return stringByStrippingCharactersIn(text, [](QChar c) { return c.isSpace() || c.isPunct(); });
}

QString leadingWhitespace(QString const& text) {
  qsizetype end = 0;
  while (end < text.size() && (text[end] == QLatin1Char(' ') || text[end] == QLatin1Char('\t'))) {
    ++end;
  }
  return text.left(end);
}

QString lastLine(QString const& text) {
  // Searching backwards finds the last break first. Text that ends in a break gives an empty
  // string, and text without one is returned whole.
  for (qsizetype i = text.size() - 1; i >= 0; --i) {
    QChar const c = text[i];
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85)) {
      return text.mid(i + 1);
    }
  }
  return text;
}

QStringList commaSeparatedComponents(QString const& text) {
  QStringList parts;
  QString current;
  for (QChar const c : text) {
    // Whitespace separates just as a comma does, and empty parts are dropped: "a, b c,," gives a,
    // b and c.
    if (c.isSpace() || c == QLatin1Char(',')) {
      if (!current.isEmpty()) {
        parts.push_back(current);
      }
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.isEmpty()) {
    parts.push_back(current);
  }
  return parts;
}

QString stringByStrippingTrailingSlashes(QString const& text) {
  // At most one slash goes: "a//" becomes "a/".
  return text.endsWith(QLatin1Char('/')) ? text.left(text.size() - 1) : text;
}

QString stringByStrippingLeadingSlashes(QString const& text) {
  return text.startsWith(QLatin1Char('/')) ? text.mid(1) : text;
}

QString stringByStrippingOuterSlashes(QString const& text) {
  // A lone "/" ends up empty, as the second step finds nothing left to strip.
  return stringByStrippingTrailingSlashes(stringByStrippingLeadingSlashes(text));
}

QString zdURLEncodeWithPluses(QString const& text, bool pluses) {
  static QByteArray const unreserved("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~");
  QString result;
  QByteArray const utf8 = text.toUtf8();
  // Escaping works on UTF-8 bytes, so one character can give several escapes: U+00E9 becomes
  // %C3%A9. A literal plus is escaped as %2B, which keeps it apart from the plus that stands for a
  // space.
  for (char const byte : utf8) {
    if (byte == ' ' && pluses) {
      result += QLatin1Char('+');
    } else if (unreserved.contains(byte)) {
      result += QLatin1Char(byte);
    } else {
      // The first percent sign is literal and "%1" is the placeholder. The cast keeps bytes above
      // 127 from turning negative where char is signed, and the zero padding makes a newline %0A.
      result += QStringLiteral("%%1").arg(static_cast<uint8_t>(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
  }
  return result;
}

QString correctlyURLEncodedStringPlusSpaces(QString const& text) { return zdURLEncodeWithPluses(text, true); }

QString stringByStrippingAttachments(QString const& text) {
  QString result = text;
  result.remove(QChar(0xFFFC));
  return result;
}

int64_t lineForIndex(QString const& text, int64_t index) {
  // An index equal to the size is allowed, as the position after the last unit; numberOfLines
  // relies on it.
  if (index < 0 || index == kZDNotFound || index > text.size()) {
    return kZDNotFound;
  }
  int64_t line = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    QChar const c = text[i];
    qsizetype breakEnd = -1; // the last unit of a break
    if (c == QLatin1Char('\r')) {
      // A carriage return and line feed together are one break, ending at the line feed. Unlike
      // lastLine, this function and rangeOfLine know no other breaks than these two units.
      breakEnd = i + 1 < text.size() && text[i + 1] == QLatin1Char('\n') ? i + 1 : i;
    } else if (c == QLatin1Char('\n')) {
      breakEnd = i;
    }
    if (breakEnd < 0) {
      continue;
    }
    if (breakEnd >= index) {
      break;
    }
    ++line;
    // Jumps past the pair's line feed so that it is not counted again.
    i = breakEnd;
  }
  return line;
}

// Empty text has one line, and "a\n" has two, the second empty.
int64_t numberOfLines(QString const& text) { return lineForIndex(text, text.size()) + 1; }

ZDTextRange rangeOfLine(QString const& text, int64_t line) {
  if (line == kZDNotFound || line < 0) {
    return ZDTextRange{};
  }
  int64_t current = 0;
  qsizetype start = 0;
  // The loop runs one step past the last unit so that a final line without a break is found as
  // well.
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i == text.size()) {
      if (current == line) {
        return ZDTextRange{start, text.size() - start};
      }
      break;
    }
    QChar const c = text[i];
    qsizetype breakEnd = -1;
    if (c == QLatin1Char('\r')) {
      breakEnd = i + 1 < text.size() && text[i + 1] == QLatin1Char('\n') ? i + 1 : i;
    } else if (c == QLatin1Char('\n')) {
      breakEnd = i;
    }
    if (breakEnd < 0) {
      continue;
    }
    if (current == line) {
      return ZDTextRange{start, breakEnd + 1 - start};
    }
    ++current;
    start = breakEnd + 1;
    i = breakEnd;
  }
  return ZDTextRange{};
}

} // namespace zd::ui
