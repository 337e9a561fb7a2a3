// hxc::String: trimming, filtering, splitting and joining, lines, numbers read from text and
// replacement.
#include "common/core/String.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "common/core/CharacterSet.h"
#include "common/core/StringCodepoints.h"

namespace hxc {

using detail::CodepointCursor;
using detail::CodepointView;

namespace {

constexpr char32_t kLineFeed = U'\n';
constexpr char32_t kCarriageReturn = U'\r';

// Where each occurrence of a non-empty target starts, leftmost first and never overlapping.
std::vector<uint64_t> occurrences(CodepointView const& text, CodepointView const& target) {
  std::vector<uint64_t> starts;
  text.visit([&](auto const* codepoints) {
    target.visit([&](auto const* wanted) {
      auto const* const end = codepoints + text.length();
      auto const* position = codepoints;
      while (position < end) {
        position = std::search(position, end, wanted, wanted + target.length(),
                               [](char32_t mine, char32_t theirs) { return mine == theirs; });
        if (position == end) {
          break;
        }
        starts.push_back(static_cast<uint64_t>(position - codepoints));
        position += target.length();
      }
    });
  });
  return starts;
}

// The white space that atol and atof skip in the POSIX locale.
bool isCSpace(char32_t c) { return c == U' ' || (c >= U'\t' && c <= U'\r'); }

} // namespace

// ---- Trimming and filtering ----

void String::trim() {
  trimSetLeft(CharacterSet::whitespaceNewlineSet());
  trimSetRight(CharacterSet::whitespaceNewlineSet());
}

void String::trimSetLeft(CharacterSet const& set) {
  // Made private first, so Strings that shared the storage keep their text.
  prepareToMutate();
  CodepointView const view(*this);
  uint64_t count = 0;
  while (count < view.length() && set.isMember(view[count])) {
    ++count;
  }
  if (count > 0) {
    eraseToIndex(count);
  }
}

void String::trimSetRight(CharacterSet const& set) {
  prepareToMutate();
  CodepointView const view(*this);
  uint64_t keep = view.length();
  while (keep > 0 && set.isMember(view[keep - 1])) {
    --keep;
  }
  if (keep < view.length()) {
    eraseFromIndex(keep);
  }
}

String String::stringByTrimming(CharacterSet const& set) const {
  int64_t first = -1;
  int64_t last = -1;
  iterateOverCodepoints(Range(0, length()), [&](uint64_t offset, char32_t c) {
    if (!set.isMember(c)) {
      if (first < 0) {
        first = static_cast<int64_t>(offset);
      }
      last = static_cast<int64_t>(offset);
    }
    return true;
  });
  if (first < 0) {
    return String();
  }
  if (first == 0 && static_cast<uint64_t>(last) + 1 == length()) {
    return *this;
  }
  return substring(static_cast<unsigned long>(first), static_cast<unsigned long>(last - first + 1));
}

String String::stringByKeepingOnlyCharactersIn(CharacterSet const& set) const {
  std::vector<char32_t> kept;
  iterateOverCodepoints(Range(0, length()), [&](uint64_t, char32_t c) {
    if (set.isMember(c)) {
      kept.push_back(c);
    }
    return true;
  });
  String result;
  result.loadStorageFromUTF32(kept.data(), kept.size());
  return result;
}

String String::stringByDeletingPrefix(String const& prefix) const {
  uint64_t const count = prefix.length();
  if (count == 0 || length() == 0 || count > length() || !hasPrefix(prefix)) {
    return *this;
  }
  return substringFromIndex(count);
}

String String::stringByDeletingSuffix(String const& suffix) const {
  uint64_t const count = suffix.length();
  if (count == 0 || length() == 0 || count > length() || !hasSuffix(suffix)) {
    return *this;
  }
  return substringToIndex(length() - count);
}

// ---- Splitting and joining ----

std::vector<String> String::splitOnSeparator(String const& separator) const {
  std::vector<String> pieces;
  if (length() == 0 || separator.length() == 0) {
    return pieces;
  }
  CodepointView const text(*this);
  uint64_t start = 0;
  for (uint64_t found : occurrences(text, CodepointView(separator))) {
    if (found > start) {
      pieces.push_back(substring(start, found - start));
    }
    start = found + separator.length();
  }
  if (start < length()) {
    pieces.push_back(substringFromIndex(start));
  }
  return pieces;
}

std::vector<String> String::splitOnSet(CharacterSet const& set) const {
  std::vector<String> pieces;
  uint64_t runStart = 0;
  bool inRun = false;
  iterateOverCodepoints(Range(0, length()), [&](uint64_t offset, char32_t c) {
    bool const member = set.isMember(c);
    if (!member && !inRun) {
      runStart = offset;
      inRun = true;
    } else if (member && inRun) {
      pieces.push_back(substring(runStart, offset - runStart));
      inRun = false;
    }
    return true;
  });
  if (inRun) {
    pieces.push_back(substringFromIndex(runStart));
  }
  return pieces;
}

std::vector<String> String::commaSeparatedComponents() const {
  static CharacterSet const comma(String(","));
  std::vector<String> pieces = splitOnSet(comma);
  for (String& piece : pieces) {
    piece = piece.stringByTrimming(CharacterSet::whitespaceSet());
  }
  return pieces;
}

String stringByJoiningStrings(std::vector<String> const& strings, String const& separator) {
  String result;
  for (std::size_t i = 0; i < strings.size(); ++i) {
    if (i > 0) {
      result.appendString(separator);
    }
    result.appendString(strings[i]);
  }
  return result;
}

// ---- Lines ----

std::vector<Range> String::lineRanges() const {
  std::vector<Range> ranges;
  uint64_t lineStart = 0;
  iterateOverCodepoints(Range(0, length()), [&](uint64_t offset, char32_t c) {
    if (c == kLineFeed) {
      ranges.emplace_back(static_cast<int64_t>(lineStart), offset - lineStart);
      lineStart = offset + 1;
    }
    return true;
  });
  if (lineStart < length()) {
    ranges.emplace_back(static_cast<int64_t>(lineStart), length() - lineStart);
  }
  return ranges;
}

std::vector<String> String::lines() const {
  std::vector<String> result;
  for (Range const& range : lineRanges()) {
    result.push_back(substringFromRange(range));
  }
  return result;
}

Range String::lineRangeAround(Range const& range) const {
  CharacterSet const& newlines = CharacterSet::newlineSet();
  // Signed, so that a range reaching past the text or a negative location compare soundly.
  int64_t const first = range.location;
  int64_t const last = range.rangeEnd();
  uint64_t start = 0;
  uint64_t end = length();
  bool carriageReturnPending = false;
  iterateOverCodepoints(Range(0, length()), [&](uint64_t offset, char32_t c) {
    int64_t const p = static_cast<int64_t>(offset);
    if (carriageReturnPending) {
      if (c == kLineFeed) {
        end += 1;
      }
      return false;
    }
    if (p < first && newlines.isMember(c)) {
      start = offset + 1;
    }
    if (p >= last && newlines.isMember(c)) {
      end = offset + 1;
      carriageReturnPending = c == kCarriageReturn;
      return carriageReturnPending;
    }
    return true;
  });
  return Range(static_cast<int64_t>(start), end - start);
}

int64_t String::lineForIndex(unsigned long index) const {
  uint64_t const total = length();
  if (index == static_cast<unsigned long>(-1) || index > total) {
    return -1;
  }
  int64_t count = 0;
  bool carriageReturnPending = false;
  uint64_t const stop = std::min<uint64_t>(index + 1, total);
  iterateOverCodepoints(Range(0, stop), [&](uint64_t p, char32_t c) {
    if (p < index) {
      if (c == kLineFeed) {
        // The CR of a CR LF pair is not counted again.
        count += 1;
        carriageReturnPending = false;
      } else {
        count += carriageReturnPending ? 1 : 0;
        carriageReturnPending = c == kCarriageReturn;
      }
    } else if (carriageReturnPending && c != kLineFeed) {
      count += 1;
    }
    return true;
  });
  return count;
}

Range String::rangeOfLine(unsigned long line) const {
  if (line == static_cast<unsigned long>(-1)) {
    return Range::kNotFound;
  }
  uint64_t lineStart = 0;
  uint64_t lineNumber = 0;
  bool carriageReturnPending = false;
  Range result = Range::kNotFound;
  // Closes the current line at end; true once the wanted line is closed.
  auto close = [&](uint64_t end) {
    if (lineNumber == line) {
      result = Range(static_cast<int64_t>(lineStart), end - lineStart);
      return true;
    }
    lineStart = end;
    lineNumber += 1;
    return false;
  };
  iterateOverCodepoints(Range(0, length()), [&](uint64_t p, char32_t c) {
    if (c == kLineFeed) {
      carriageReturnPending = false;
      return !close(p + 1);
    }
    if (c == kCarriageReturn) {
      if (!carriageReturnPending) {
        carriageReturnPending = true;
        return true;
      }
      // The pending CR ended a line; this CR is now the pending one.
      return !close(p);
    }
    if (carriageReturnPending) {
      carriageReturnPending = false;
      return !close(p);
    }
    return true;
  });
  if (result == Range::kNotFound && lineNumber == line) {
    result = Range(static_cast<int64_t>(lineStart), length() - lineStart);
  }
  return result;
}

// ---- Numbers ----

int64_t String::integerValue() const {
  CodepointCursor cursor(*this, 0);
  char32_t c = cursor.next();
  while (isCSpace(c)) {
    c = cursor.next();
  }
  bool const negative = c == U'-';
  if (c == U'-' || c == U'+') {
    c = cursor.next();
  }
  // The magnitude saturates one past the largest value, which is enough to pick either limit.
  uint64_t const cap = uint64_t{1} << 63;
  uint64_t magnitude = 0;
  for (; c >= U'0' && c <= U'9'; c = cursor.next()) {
    uint64_t const digit = c - U'0';
    magnitude = magnitude > (cap - digit) / 10 ? cap : magnitude * 10 + digit;
  }
  if (negative) {
    return magnitude >= cap ? std::numeric_limits<int64_t>::min()
                            : -static_cast<int64_t>(magnitude);
  }
  return magnitude >= cap ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(magnitude);
}

int32_t String::intValue() const {
  int64_t const value = integerValue();
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

bool String::boolValue() const { return integerValue() != 0; }

double String::floatingValue() const {
  // Only ASCII can take part in a number, so the leading ASCII run is all strtod needs to see.
  std::string text;
  CodepointCursor cursor(*this, 0);
  for (char32_t c = cursor.next(); c != 0 && c < 0x80; c = cursor.next()) {
    text += static_cast<char>(c);
  }
  // Always the POSIX locale's decimal point, whatever locale the process runs under.
  static locale_t const posix = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(text.c_str(), nullptr, posix);
}

// ---- Replacement ----

String String::stringByReplacingRange(Range const& range, String const& replacement) const {
  uint64_t const total = length();
  uint64_t const first =
      range.location < 0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(range.location), total);
  uint64_t const count = std::min<uint64_t>(range.length, total - first);
  String result(*this);
  result.replace(first, count, replacement);
  return result;
}

String String::stringByReplacingAllOccurences(String const& target,
                                              String const& replacement) const {
  // An empty target would be found at the same place for ever: it occurs nowhere.
  if (target.length() == 0 || target.length() > length()) {
    return *this;
  }
  CodepointView const text(*this);
  std::vector<uint64_t> const starts = occurrences(text, CodepointView(target));
  if (starts.empty()) {
    return *this;
  }
  CodepointView const inserted(replacement);
  std::vector<char32_t> codepoints;
  codepoints.reserve(text.length() + starts.size() * inserted.length());
  text.visit([&](auto const* source) {
    inserted.visit([&](auto const* insertion) {
      uint64_t copied = 0;
      for (uint64_t start : starts) {
        codepoints.insert(codepoints.end(), source + copied, source + start);
        codepoints.insert(codepoints.end(), insertion, insertion + inserted.length());
        copied = start + target.length();
      }
      codepoints.insert(codepoints.end(), source + copied, source + text.length());
    });
  });
  String result;
  result.loadStorageFromUTF32(codepoints.data(), codepoints.size());
  return result;
}

String String::stringByReplacingFirstOccurence(String const& target, String const& replacement,
                                               bool* found) const {
  if (found != nullptr) {
    *found = false;
  }
  int64_t const start = target.length() <= length() ? findSubstring(target) : -1;
  if (start < 0) {
    return *this;
  }
  if (found != nullptr) {
    *found = true;
  }
  return stringByReplacingRange(Range(start, target.length()), replacement);
}

} // namespace hxc
