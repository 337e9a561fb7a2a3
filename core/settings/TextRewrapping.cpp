// Choosing break points and rewrapping lines for hard wrapping.
#include "core/settings/TextRewrapping.h"

#include "common/core/CharacterSet.h"

namespace zd {

namespace {

// Breaks over-long lines at word boundaries. rewrappedStringForColumnWidth walks the text line by
// line and hands the long ones to rewrapLine, which cuts off one piece at a time where
// firstBreakInRange tells it to. This set, built once and never freed, holds everything but
// letters, digits and the backslash; counting the backslash as part of a word keeps a LaTeX
// command such as \alpha in one piece.
hxc::CharacterSet const& nonWordSet() {
  static hxc::CharacterSet const* const set = [] {
    hxc::CharacterSet word = hxc::CharacterSet::letterCharacterSet()
                                 .setMergingSet(hxc::CharacterSet::digitCharacterSet())
                                 .setMergingSet(hxc::CharacterSet(hxc::String("\\")));
    return new hxc::CharacterSet(word.inverseSet());
  }();
  return *set;
}

bool isNewline(char32_t c) {
  return hxc::CharacterSet::newlineSet().isMember(c);
}

// The candidate a backward scan of [start, end) stops at, or -1.
int64_t lastInSet(hxc::String const& text, int64_t start, int64_t end, hxc::CharacterSet const& set) {
  for (int64_t i = end - 1; i >= start; --i) {
    if (set.isMember(text[static_cast<uint64_t>(i)])) {
      return i;
    }
  }
  return -1;
}

int64_t firstInSet(hxc::String const& text, int64_t start, int64_t end, hxc::CharacterSet const& set) {
  for (int64_t i = start; i < end; ++i) {
    if (set.isMember(text[static_cast<uint64_t>(i)])) {
      return i;
    }
  }
  return -1;
}

// Moves start in place and never past end; the unsigned length test in rewrapLine relies on that.
void skipWhitespace(hxc::String const& text, int64_t& start, int64_t end) {
  while (start < end && hxc::CharacterSet::whitespaceSet().isMember(text[static_cast<uint64_t>(start)])) {
    ++start;
  }
}

// Cuts greedily from the left. With width 5, "aaa bbb ccc" is cut at 3, goes on from 4, is cut at
// 7, and goes on from 8 with three characters that fit, giving "aaa", "bbb" and "ccc" on lines of
// their own.
hxc::String rewrapLine(hxc::String const& text, int64_t lineStart, int64_t lineEnd, int64_t width) {
  hxc::CharacterSet const& trim = hxc::CharacterSet::whitespaceNewlineSet();
  int64_t start = lineStart;
  skipWhitespace(text, start, lineEnd);
  hxc::String result;
  // Each cut lies beyond start, so the remainder shrinks on every round and the loop ends.
  while (static_cast<uint64_t>(lineEnd - start) > static_cast<uint64_t>(width)) {
    int64_t const cut = firstBreakInRange(text, hxc::Range(start, static_cast<uint64_t>(lineEnd - start)), width);
    if (cut == -1) {
      break;
    }
    result.appendString(text.substring(static_cast<unsigned long>(start), static_cast<unsigned long>(cut - start))
                            .stringByTrimming(trim));
    result.appendCharacter(U'\n');
    start = cut;
    skipWhitespace(text, start, lineEnd);
  }
  // No indentation was skipped and no cut was made, so the line goes back untouched, trailing
  // white space included. "abcde" plus a line feed at width 5 ends here: the caller counted six
  // characters, but only five need to fit.
  if (start == lineStart) {
    return text.substring(static_cast<unsigned long>(lineStart), static_cast<unsigned long>(lineEnd - lineStart));
  }
  if (start < lineEnd) {
    result.appendString(text.substring(static_cast<unsigned long>(start), static_cast<unsigned long>(lineEnd - start))
                            .stringByTrimming(trim));
  }
  return result;
}

} // namespace

int64_t firstBreakInRange(hxc::String const& text, hxc::Range const& range, int64_t width) {
  // A negative width turns into a huge unsigned number and so also answers -1.
  if (static_cast<uint64_t>(width) >= range.length) {
    return -1;
  }
  hxc::String scanned = text;
  scanned.hint(hxc::String::RandomAccess);
  int64_t const start = range.location;
  int64_t const end = start + static_cast<int64_t>(range.length);
  int64_t const windowEnd = start + width;
  hxc::CharacterSet const& white = hxc::CharacterSet::whitespaceSet();
  hxc::CharacterSet const& nonWord = nonWordSet();

  // "at > start" rejects both the -1 of a failed search and a cut at the first character, which
  // would leave an empty piece and no progress.
  if (int64_t at = lastInSet(scanned, start, windowEnd, white); at > start) {
    return at;
  }
  // Unlike white space, this character is kept and opens the next line: "abc-def" at width 5
  // becomes "abc" and "-def".
  if (int64_t at = lastInSet(scanned, start, windowEnd, nonWord); at > start && !isNewline(scanned[static_cast<uint64_t>(at)])) {
    return at;
  }
  // Nothing within the width will do, so the piece may run over it rather than split a word:
  // "abcdefgh ij" at width 5 is cut at 8.
  if (int64_t at = firstInSet(scanned, start, end, white); at > start) {
    return at;
  }
  if (int64_t at = firstInSet(scanned, start, end, nonWord); at > start && !isNewline(scanned[static_cast<uint64_t>(at)])) {
    return at;
  }
  return -1;
}

hxc::String rewrappedStringForColumnWidth(hxc::String const& text, int64_t width) {
  hxc::String scanned = text;
  scanned.hint(hxc::String::RandomAccess);
  hxc::String result;
  uint64_t position = 0;
  uint64_t const length = scanned.length();
  while (position < length) {
    hxc::Range const line = scanned.lineRangeAround(hxc::Range(static_cast<int64_t>(position), 0));
    int64_t const lineStart = line.location;
    int64_t lineEnd = line.location + static_cast<int64_t>(line.length);
    // Taken before the line feed is stripped from lineEnd, so the next round starts on the
    // following line.
    position = static_cast<uint64_t>(lineEnd);
    bool const endedWithLineFeed = lineEnd > lineStart && scanned[static_cast<uint64_t>(lineEnd - 1)] == U'\n';
    if (endedWithLineFeed) {
      --lineEnd;
    }
    if (line.length > static_cast<uint64_t>(width)) {
      result.appendString(rewrapLine(scanned, lineStart, lineEnd, width));
    } else {
      result.appendString(scanned.substring(static_cast<unsigned long>(lineStart),
                                            static_cast<unsigned long>(lineEnd - lineStart)));
    }
    if (endedWithLineFeed) {
      result.appendCharacter(U'\n');
    }
  }
  return result;
}

} // namespace zd
