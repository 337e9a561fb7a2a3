// Text helpers of the interface (the platform string class's extensions), over QString: text in a
// platform text encoding chosen by number (failing rather than substituting), line numbers and
// line ranges in UTF-16 units, ellipsised titles, slashes, white space and percent-encoding.
// Indexes, lengths and ranges count UTF-16 units; "not found" is kZDNotFound with length 0.
//
// Threads: any (pure functions).
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "common/core/BaseError.h"
#include "common/core/Encoding.h"

namespace zd::ui {

inline constexpr int64_t kZDNotFound = INT64_MAX;

struct ZDTextRange {
  int64_t location = kZDNotFound;
  int64_t length = 0;
  constexpr bool operator==(ZDTextRange const&) const = default;
};

// ---- Extended encodings ----
// The bytes of the text in the encoding; nothing when a character cannot be encoded.
[[nodiscard]] std::optional<QByteArray> dataUsingExtendedEncoding(QString const& text, hxc::PlatformEncoding encoding);
// The text the bytes hold in the encoding; nothing when they are not valid in it.
[[nodiscard]] std::optional<QString> stringWithDataExtendedEncoding(QByteArray const& data, hxc::PlatformEncoding encoding);
// Reads and decodes a file; nothing on either failure (a read failure also sets the error).
[[nodiscard]] std::optional<QString> stringWithContentsOfFileExtendedEncoding(QString const& path, hxc::PlatformEncoding encoding,
                                                                              std::shared_ptr<hxc::BaseError<>>* error);
// Encodes and writes (atomically: the old file stays until the new one is complete); false when
// the text cannot be encoded or the write fails.
[[nodiscard]] bool writeToFileExtendedEncoding(QString const& text, QString const& path, hxc::PlatformEncoding encoding);

// ---- Characters and white space ----
[[nodiscard]] bool containsNonASCIIChars(QString const& text);
[[nodiscard]] QString stringByAppendingEllipsis(QString const& text);
// The text itself when it ends in "..." or "…", else with "..." appended.
[[nodiscard]] QString stringByEnsuringEllipsised(QString const& text);
[[nodiscard]] QString trimmedString(QString const& text);
[[nodiscard]] QString stringByKeepingOnlyCharactersIn(QString const& text, std::function<bool(QChar)> const& set);
[[nodiscard]] QString stringByStrippingCharactersIn(QString const& text, std::function<bool(QChar)> const& set);
[[nodiscard]] bool containsCharactersFromCharacterSet(QString const& text, std::function<bool(QChar)> const& set);
// White space, line breaks and punctuation removed; other symbols ("+", "$") stay.
[[nodiscard]] QString stringByRemovingNonAlphaNumericCharacters(QString const& text);
// The leading spaces and tabs.
[[nodiscard]] QString leadingWhitespace(QString const& text);
// After the last line break; the whole text without one.
[[nodiscard]] QString lastLine(QString const& text);
// The parts between white space, line breaks and commas; empty parts dropped.
[[nodiscard]] QStringList commaSeparatedComponents(QString const& text);
// One trailing (leading) "/" removed.
[[nodiscard]] QString stringByStrippingTrailingSlashes(QString const& text);
[[nodiscard]] QString stringByStrippingLeadingSlashes(QString const& text);
[[nodiscard]] QString stringByStrippingOuterSlashes(QString const& text);
// Percent-encoding keeping "A-Za-z0-9-_.~"; every other character's UTF-8 bytes as "%XX"; a space
// as "+" when pluses is set, else "%20".
[[nodiscard]] QString zdURLEncodeWithPluses(QString const& text, bool pluses);
[[nodiscard]] QString correctlyURLEncodedStringPlusSpaces(QString const& text);
// Every U+FFFC removed.
[[nodiscard]] QString stringByStrippingAttachments(QString const& text);

// ---- Lines (LF, lone CR, or CR LF as one break) ----
// The line (from 0) of an index, the text's length allowed; kZDNotFound for a negative index,
// kZDNotFound itself or an index beyond the length.
[[nodiscard]] int64_t lineForIndex(QString const& text, int64_t index);
[[nodiscard]] int64_t numberOfLines(QString const& text);
// The line's range with its line break; a text ending in a break has an empty last line.
[[nodiscard]] ZDTextRange rangeOfLine(QString const& text, int64_t line);

} // namespace zd::ui
