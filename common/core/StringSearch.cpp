// hxc::String: comparison, concatenation, search, substrings, regular expressions, case, hash.
#include "common/core/String.h"

#include <algorithm>
#include <cstring>

#include "common/core/BaseError.h"
#include "common/core/CharacterCompareOptions.h"
#include "common/core/CharacterSet.h"
#include "common/core/EncodingReader.h"
#include "common/core/ExactType.h"
#include "common/core/Regex.h"
#include "common/core/Streams.h"
#include "common/core/StringCodepoints.h"
#include "common/core/SubstringStorage.h"

namespace hxc {

using detail::CodepointCursor;
using detail::CodepointView;

namespace {

// The part of a range that lies inside a text of the given length: (first, end) in code points.
// A negative location (Range::kNotFound) gives nothing.
struct Span {
  uint64_t first = 0;
  uint64_t end = 0;
  bool valid = false;
};

Span clampedSpan(Range const& range, uint64_t textLength) {
  Span span;
  if (range.location < 0 || static_cast<uint64_t>(range.location) > textLength) {
    return span;
  }
  span.first = static_cast<uint64_t>(range.location);
  span.end = span.first + std::min(range.length, textLength - span.first);
  span.valid = true;
  return span;
}

// Byte length of the UTF-8 sequence led by this byte (a stray continuation byte counts as one).
inline uint64_t searchSequenceLength(uint8_t lead) {
  if (lead < 0xC0) {
    return 1;
  }
  return lead < 0xE0 ? 2 : (lead < 0xF0 ? 3 : 4);
}

// Byte offset reached by stepping over count characters from byte offset start.
uint64_t stepCharacters(uint8_t const* bytes, uint64_t byteCount, uint64_t start, uint64_t count) {
  uint64_t position = start;
  while (count > 0 && position < byteCount) {
    // Runs of ASCII dominate real text: eight characters at a time while none has its top bit.
    if (count >= 8 && position + 8 <= byteCount) {
      uint64_t word;
      std::memcpy(&word, bytes + position, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        position += 8;
        count -= 8;
        continue;
      }
    }
    position += searchSequenceLength(bytes[position]);
    --count;
  }
  return std::min(position, byteCount);
}

// The UTF-8 bytes of the code points span.first to span.end: (start, end) byte offsets.
std::pair<uint64_t, uint64_t> byteRange(uint8_t const* bytes, uint64_t byteCount,
                                        uint64_t textLength, Span const& span) {
  uint64_t const start = stepCharacters(bytes, byteCount, 0, span.first);
  // A range running to the end of the text (the common case) needs no second walk.
  uint64_t const end = span.end == textLength
                           ? byteCount
                           : stepCharacters(bytes, byteCount, start, span.end - span.first);
  return {start, end};
}

// Whether a byte offset of UTF-8 text lies between two characters (the end counts).
inline bool atCharacterBoundary(char const* bytes, std::size_t size, std::size_t offset) {
  return offset >= size || (static_cast<uint8_t>(bytes[offset]) & 0xC0) != 0x80;
}

// Characters in bytes[0, size) of valid UTF-8 that starts on a character: the bytes that are
// not continuation bytes (10xxxxxx), counted eight at a time.
uint64_t countCharacters(char const* bytes, std::size_t size) {
  uint64_t continuations = 0;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    // One bit per continuation byte at the byte's top; the multiply adds the eight bytes up.
    uint64_t const marks = (word & ~(word << 1) & 0x8080808080808080ULL) >> 7;
    continuations += (marks * 0x0101010101010101ULL) >> 56;
  }
  for (; i < size; ++i) {
    continuations += (static_cast<uint8_t>(bytes[i]) & 0xC0) == 0x80 ? 1 : 0;
  }
  return size - continuations;
}

// Converts the byte spans of one match into code-point ranges; false when an element starts or
// ends inside a multi-byte character. The searched bytes are a slice of valid UTF-8 cut at
// character boundaries, so an element is made of whole characters exactly when both its ends
// are boundaries. base is the code-point location of the searched bytes and unsetLocation the
// location given to groups that took no part.
bool rangesFromSpans(char const* searched, std::size_t size,
                     std::vector<Regex::ByteSpan> const& spans, int64_t base,
                     int64_t unsetLocation, std::vector<Range>& ranges) {
  ranges.clear();
  ranges.reserve(spans.size());
  // Groups mostly start inside the match: count up to the match once and go on from there.
  std::size_t const matchBegin = spans.empty() ? 0 : spans.front().begin;
  uint64_t const beforeMatch = countCharacters(searched, matchBegin);
  for (Regex::ByteSpan const& span : spans) {
    if (span.begin == Regex::ByteSpan::kUnset) {
      ranges.emplace_back(unsetLocation, 0);
      continue;
    }
    if (!atCharacterBoundary(searched, size, span.begin) ||
        !atCharacterBoundary(searched, size, span.end)) {
      ranges.clear();
      return false;
    }
    uint64_t const before =
        span.begin >= matchBegin
            ? beforeMatch + countCharacters(searched + matchBegin, span.begin - matchBegin)
            : countCharacters(searched, span.begin);
    uint64_t const inside = countCharacters(searched + span.begin, span.end - span.begin);
    ranges.emplace_back(base + static_cast<int64_t>(before), inside);
  }
  return true;
}

// Compiles a pattern given as text; a failure is the one diagnostic line of the text forms.
bool compileOrLog(String const& pattern, Regex& regex) {
  if (std::shared_ptr<BaseError<>> error = regex.safeInit(pattern)) {
    cerr << error << std::endl;
    return false;
  }
  return true;
}

} // namespace

// ---- Comparison and concatenation ----

bool String::operator==(String const& other) const {
  if (length() != other.length()) {
    return false;
  }
  if (_storage == other._storage) {
    return true;
  }
  CodepointCursor mine(*this, 0);
  CodepointCursor theirs(other, 0);
  while (!mine.atEnd()) {
    if (mine.next() != theirs.next()) {
      return false;
    }
  }
  return true;
}

bool String::operator==(char const* text) const {
  if (text == nullptr) {
    return length() == 0;
  }
  std::size_t const byteCount = std::strlen(text);
  // Text that is not valid UTF-8, or holds a different number of characters, is never equal.
  auto [count, valid] = UTF8StringStorage::countCharactersAndValidate(text, byteCount);
  if (!valid || count != length()) {
    return false;
  }
  auto const* bytes = reinterpret_cast<uint8_t const*>(text);
  std::size_t position = 0;
  CodepointCursor cursor(*this, 0);
  while (!cursor.atEnd()) {
    char32_t decoded = 0;
    std::size_t consumed = 0;
    if (EncodingReader::readUTF8UsvFromBuf(bytes + position, byteCount - position, decoded,
                                           consumed) != EncodingReader::kDecoded ||
        decoded != cursor.next()) {
      return false;
    }
    position += consumed;
  }
  return position == byteCount;
}

bool operator<(String const& a, String const& b) {
  uint64_t const length = a.length();
  if (length != b.length()) {
    return length < b.length();
  }
  CodepointCursor first(a, 0);
  CodepointCursor second(b, 0);
  while (!first.atEnd()) {
    char32_t const x = first.next();
    char32_t const y = second.next();
    if (x != y) {
      return static_cast<uint32_t>(x) < static_cast<uint32_t>(y);
    }
  }
  return false;
}

bool String::orderedAlphabetically(String const& a, String const& b) {
  CodepointCursor first(a, 0);
  CodepointCursor second(b, 0);
  while (!first.atEnd() && !second.atEnd()) {
    char32_t const x = first.next();
    char32_t const y = second.next();
    if (x != y) {
      return static_cast<uint32_t>(x) < static_cast<uint32_t>(y);
    }
  }
  // Equal strings give false; otherwise a proper prefix sorts first.
  return a.length() < b.length();
}

String String::operator+(String const& other) const {
  String result(*this);
  result.appendString(other);
  return result;
}

String operator+(char const* text, String const& string) {
  String result(text);
  result.appendString(string);
  return result;
}

// ---- Search ----

int64_t String::findCharacter(char32_t codepoint) const {
  int64_t found = -1;
  iterateOverCodepoints(Range(0, length()), [&](uint64_t offset, char32_t c) {
    if (c == codepoint) {
      found = static_cast<int64_t>(offset);
      return false;
    }
    return true;
  });
  return found;
}

int64_t String::findFirstCharacterInSet(CharacterSet const& set) const {
  int64_t found = -1;
  iterateOverCodepoints(Range(0, length()), [&](uint64_t offset, char32_t c) {
    if (set.isMember(c)) {
      found = static_cast<int64_t>(offset);
      return false;
    }
    return true;
  });
  return found;
}

int64_t String::findLastCharacterInSet(CharacterSet const& set) const {
  // One forward pass: UTF-8 text cannot be walked backwards cheaply by index.
  int64_t found = -1;
  iterateOverCodepoints(Range(0, length()), [&](uint64_t offset, char32_t c) {
    if (set.isMember(c)) {
      found = static_cast<int64_t>(offset);
    }
    return true;
  });
  return found;
}

int64_t String::findSubstringInRangeOptions(String const& target, Range const& range,
                                            CharacterCompareOptions const& options) const {
  Span const span = clampedSpan(range, length());
  uint64_t const targetLength = target.length();
  if (!span.valid || targetLength > span.end - span.first) {
    return -1;
  }
  if (targetLength == 0) {
    return static_cast<int64_t>(span.first);
  }
  CodepointView const text(*this);
  CodepointView const wanted(target);
  bool const exact = options.caseSensitive && options.diacriticSensitive && options.widthSensitive;
  return text.visit([&](auto const* codepoints) {
    return wanted.visit([&](auto const* needle) -> int64_t {
      auto const* const begin = codepoints + span.first;
      auto const* const end = codepoints + span.end;
      auto const* found = end;
      if (exact) {
        found = std::search(begin, end, needle, needle + targetLength,
                            [](char32_t mine, char32_t theirs) { return mine == theirs; });
      } else {
        // The receiver's code point goes first: the combined tables are not symmetric.
        found = std::search(begin, end, needle, needle + targetLength,
                            [&](char32_t mine, char32_t theirs) {
                              return options.areEquivalent(mine, theirs);
                            });
      }
      return found == end ? -1 : found - codepoints;
    });
  });
}

int64_t String::findSubstringInRange(String const& target, Range const& range) const {
  return findSubstringInRangeOptions(target, range, CharacterCompareOptions());
}

int64_t String::findSubstring(String const& target) const {
  return findSubstringInRange(target, Range(0, length()));
}

bool String::hasPrefix(String const& prefix) const {
  uint64_t const count = prefix.length();
  if (count > length()) {
    return false;
  }
  CodepointCursor mine(*this, 0);
  CodepointCursor theirs(prefix, 0);
  while (!theirs.atEnd()) {
    if (mine.next() != theirs.next()) {
      return false;
    }
  }
  return true;
}

bool String::hasSuffix(String const& suffix) const {
  uint64_t const count = suffix.length();
  if (count > length()) {
    return false;
  }
  CodepointCursor mine(*this, length() - count);
  CodepointCursor theirs(suffix, 0);
  while (!theirs.atEnd()) {
    if (mine.next() != theirs.next()) {
      return false;
    }
  }
  return true;
}

// ---- Substrings ----

String String::substring(unsigned long location, unsigned long length) const {
  uint64_t const total = this->length();
  if (location >= total) {
    return String();
  }
  uint64_t const available = total - location;
  uint64_t const count = length == static_cast<unsigned long>(-1) ? available
                                                                  : std::min<uint64_t>(length, available);
  if (count == 0) {
    return String();
  }
  auto window = std::make_shared<SubstringStorage>();
  window->safeInit(_storage, location, count);
  return String(std::shared_ptr<StringStorage>(std::move(window)));
}

String String::substringToIndex(unsigned long index) const { return substring(0, index); }

String String::substringFromIndex(unsigned long index) const {
  uint64_t const total = length();
  return index >= total ? String() : substring(index, total - index);
}

String String::substringFromRange(Range const& range) const {
  if (range.location < 0) {
    return String();
  }
  return substring(static_cast<unsigned long>(range.location), range.length);
}

// ---- Regular expressions ----

std::vector<Range> String::findRangesOfPrecompiledRegexInRange(Regex const& regex,
                                                               Range const& range) const {
  std::vector<Range> ranges;
  Span const span = clampedSpan(range, length());
  if (!span.valid || !regex.isCompiled()) {
    return ranges;
  }
  std::shared_ptr<UTF8StringStorage> const utf8 = getU8Storage();
  auto const* bytes = reinterpret_cast<uint8_t const*>(utf8->ptr() != nullptr ? utf8->ptr() : "");
  uint64_t const byteCount = utf8->storageSize();
  auto const [start, end] = byteRange(bytes, byteCount, length(), span);
  std::vector<Regex::ByteSpan> spans;
  char const* searched = reinterpret_cast<char const*>(bytes) + start;
  if (regex.search(searched, end - start, spans)) {
    (void)rangesFromSpans(searched, end - start, spans, static_cast<int64_t>(span.first),
                          static_cast<int64_t>(span.end), ranges);
  }
  return ranges;
}

std::vector<Range> String::findRangesOfRegexInRange(String const& pattern,
                                                    Range const& range) const {
  Regex regex;
  if (!compileOrLog(pattern, regex)) {
    return {};
  }
  return findRangesOfPrecompiledRegexInRange(regex, range);
}

std::vector<Range> String::findRangesOfRegex(String const& pattern) const {
  return findRangesOfRegexInRange(pattern, Range(0, length()));
}

Range String::findRangeOfRegexInRange(String const& pattern, Range const& range) const {
  std::vector<Range> const ranges = findRangesOfRegexInRange(pattern, range);
  return ranges.empty() ? Range::kNotFound : ranges.front();
}

Range String::findRangeOfRegex(String const& pattern) const {
  return findRangeOfRegexInRange(pattern, Range(0, length()));
}

int64_t String::findRegexInRange(String const& pattern, Range const& range) const {
  return findRangeOfRegexInRange(pattern, range).location;
}

int64_t String::findRegex(String const& pattern) const {
  return findRegexInRange(pattern, Range(0, length()));
}

std::vector<std::vector<Range>> String::findAllRangesOfRegexInRange(String const& pattern,
                                                                   Range const& range) const {
  std::vector<std::vector<Range>> matches;
  Span const span = clampedSpan(range, length());
  Regex regex;
  // Compiled once for the whole scan: every step would compile the same code again.
  if (!span.valid || !compileOrLog(pattern, regex)) {
    return matches;
  }
  std::shared_ptr<UTF8StringStorage> const utf8 = getU8Storage();
  auto const* bytes = reinterpret_cast<uint8_t const*>(utf8->ptr() != nullptr ? utf8->ptr() : "");
  uint64_t const byteCount = utf8->storageSize();
  uint64_t position = span.first; // code points
  auto [positionByte, endByte] = byteRange(bytes, byteCount, length(), span);
  std::vector<Regex::ByteSpan> spans;
  std::vector<Range> ranges;
  while (position < span.end) {
    char const* searched = reinterpret_cast<char const*>(bytes) + positionByte;
    if (!regex.search(searched, endByte - positionByte, spans) ||
        !rangesFromSpans(searched, endByte - positionByte, spans, static_cast<int64_t>(position),
                         static_cast<int64_t>(span.end), ranges)) {
      break;
    }
    Range const whole = ranges.front();
    matches.push_back(ranges);
    // The next search starts where this match ended; an empty match would be found again at
    // the same place, so the scan moves on by one character past it.
    position = static_cast<uint64_t>(whole.rangeEnd());
    positionByte += spans.front().end;
    if (whole.length == 0) {
      position += 1;
      positionByte = stepCharacters(bytes, byteCount, positionByte, 1);
    }
  }
  return matches;
}

// ---- Case and hash ----

char32_t String::toUpperChar(char32_t codepoint) {
  // toupper of the POSIX locale, without handing it values it is not defined for.
  return codepoint >= U'a' && codepoint <= U'z' ? codepoint - (U'a' - U'A') : codepoint;
}

char32_t String::toLowerChar(char32_t codepoint) {
  return codepoint >= U'A' && codepoint <= U'Z' ? codepoint + (U'a' - U'A') : codepoint;
}

namespace {

// Maps every code point; only ASCII letters ever change, so UTF-8 text is mapped byte-wise.
String mappedString(String const& string, char32_t (*map)(char32_t)) {
  std::shared_ptr<StringStorage> const& storage = string.getStorage();
  if (!storage) {
    return String();
  }
  if (isExactly<UTF8StringStorage>(storage)) {
    auto const& utf8 = static_cast<UTF8StringStorage const&>(*storage);
    std::string bytes(utf8.ptr(), utf8.storageSize());
    for (char& byte : bytes) {
      byte = static_cast<char>(map(static_cast<unsigned char>(byte)));
    }
    return String(bytes);
  }
  std::vector<char32_t> codepoints;
  codepoints.reserve(string.length());
  string.iterateOverCodepoints(Range(0, string.length()), [&](uint64_t, char32_t c) {
    codepoints.push_back(map(c));
    return true;
  });
  String result;
  result.loadStorageFromUTF32(codepoints.data(), codepoints.size());
  return result;
}

} // namespace

String String::uppercase() const { return mappedString(*this, &String::toUpperChar); }

String String::lowercase() const { return mappedString(*this, &String::toLowerChar); }

uint32_t String::fnvHash() const {
  uint32_t hash = 0;
  iterateOverCodepoints(Range(0, length()), [&](uint64_t, char32_t c) {
    hash = hash * 2166136261u;
    hash ^= static_cast<uint32_t>(c);
    return true;
  });
  return hash;
}

} // namespace hxc
