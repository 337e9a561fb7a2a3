// ZDTextViewTextStorage: the editor's text of record, its line flags and its translation.
#include "ui/editor/ZDTextViewTextStorage.h"

#include <QString>
#include <algorithm>

#include "common/core/UTF8StringStorage.h"
#include "common/system/Log.h"

namespace zd {

ZDTextViewTextStorage::ZDTextViewTextStorage() { _utf16Cache.initialiseStorage(nullptr, 0); }

std::u16string ZDTextViewTextStorage::utf16FromString(hxc::String const& text) {
  // Straight from the code points (a text of megabytes went through UTF-8 and a QString on the
  // way, three copies of it); one that is no character becomes U+FFFD.
  std::u16string out;
  hxc::CodepointArray const held = text.heldRandomAccessArray();
  if (uint8_t const* bytes = held.narrow()) {
    // Every code point below 0x100 is its own unit: a widening copy, which the compiler does in
    // vector registers (a character at a time through the callback, 14 MB took 120 ms).
    out.resize(static_cast<size_t>(held.length()));
    std::copy(bytes, bytes + held.length(), out.begin());
    return out;
  }
  out.reserve(static_cast<size_t>(text.length()));
  text.iterateOverCodepoints(hxc::Range(0, text.length()), [&](uint64_t, char32_t codepoint) {
    if (codepoint < 0x10000) {
      out.push_back(codepoint >= 0xD800 && codepoint < 0xE000 ? u'\uFFFD' : static_cast<char16_t>(codepoint));
    } else if (codepoint <= 0x10FFFF) {
      out.push_back(static_cast<char16_t>(0xD800 + ((codepoint - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((codepoint - 0x10000) & 0x3FF)));
    } else {
      out.push_back(u'\uFFFD');
    }
    return true;
  });
  return out;
}

hxc::String ZDTextViewTextStorage::stringFromUtf16(std::u16string const& text) {
  // Straight into the String's storage: through a QString and its UTF-8 the backup of a text of
  // 14 MB held 84 MB at once (the QString, Qt's UTF-8 sized for three bytes a unit, its copy in
  // a std::string, then the String's).
  if (text.empty()) {
    return hxc::String();
  }
  auto storage = std::make_shared<hxc::UTF8StringStorage>();
  storage->loadFromUTF16(text.data(), text.size());
  return hxc::String(storage);
}

int64_t ZDTextViewTextStorage::_breaksIn(size_t from, size_t to) const {
  auto const first = _text.begin() + static_cast<std::ptrdiff_t>(from);
  auto const last = _text.begin() + static_cast<std::ptrdiff_t>(to);
  auto breaks = static_cast<int64_t>(std::count(first, last, u'\n'));
  // A carriage return breaks a line of its own when no line feed follows it.
  for (auto cr = std::find(first, last, u'\r'); cr != last; cr = std::find(cr + 1, last, u'\r')) {
    breaks += _endsLine(static_cast<size_t>(cr - _text.begin())) ? 1 : 0;
  }
  return breaks;
}

hxc::Range ZDTextViewTextStorage::clampedRange(hxc::Range const& range) const {
  int64_t const n = length();
  int64_t const start = std::clamp<int64_t>(range.location, 0, n);
  int64_t const end = std::clamp<int64_t>(range.location + static_cast<int64_t>(range.length), start, n);
  return hxc::Range(start, static_cast<uint64_t>(end - start));
}

hxc::Range ZDTextViewTextStorage::editableRange(hxc::Range const& range) const {
  hxc::Range const r = clampedRange(range);
  int64_t start = r.location;
  int64_t end = r.location + static_cast<int64_t>(r.length);
  auto splits = [this](int64_t at) {
    return at > 0 && at < length() && QChar::isHighSurrogate(_text[static_cast<size_t>(at - 1)]) &&
           QChar::isLowSurrogate(_text[static_cast<size_t>(at)]);
  };
  if (splits(start)) {
    --start;
  }
  if (splits(end)) {
    ++end;
  }
  return hxc::Range(start, static_cast<uint64_t>(end - start));
}

std::u16string ZDTextViewTextStorage::substring(hxc::Range const& range) const {
  hxc::Range const r = clampedRange(range);
  return _text.substr(static_cast<size_t>(r.location), static_cast<size_t>(r.length));
}

void ZDTextViewTextStorage::replaceCharactersInRange(hxc::Range const& range, std::u16string const& text) {
  hxc::Range const clamped = clampedRange(range);
  if (clamped != range) {
    ZDErr("replaceCharactersInRange: range (%lld, %llu) is bad for storage length of %lld; clamped",
          static_cast<long long>(range.location), static_cast<unsigned long long>(range.length),
          static_cast<long long>(length()));
  }
  hxc::Range const r = editableRange(range);
  // Converted while the translation still describes the old text.
  hxc::Range const codepoints = _utf16Cache.utf32RangeFromUtf16Range(r);
  internalReplaceCharactersInRange(r, text);
  if (!delegateUpdatesSuspended()) {
    if (auto delegate = _dataDelegate.lock()) {
      delegate->didEnterCharactersInRange(stringFromUtf16(text), codepoints);
    }
  }
}

void ZDTextViewTextStorage::internalReplaceCharactersInRange(hxc::Range const& range, std::u16string const& text) {
  hxc::Range const r = clampedRange(range);
  size_t const at = static_cast<size_t>(r.location);
  size_t const removed = static_cast<size_t>(r.length);
  // Breaks leaving with the removed units, and whether the unit before the edit ends a line,
  // which depends on the unit after it (a CR followed by a typed LF stops being a break of its own).
  size_t const scanStart = at > 0 ? at - 1 : 0;
  bool const endedLineBeforeEdit = _text.empty() ? false : _endsLine(scanStart);
  int64_t const before = _breaksIn(scanStart, at + removed);
  _text.replace(at, removed, text);
  int64_t const after = _breaksIn(scanStart, at + text.size());
  _lineBreakCount += after - before;
  _cursorCharacter = 0;
  _cursorLine = 0;
  // The remembered line count covers the units before its index: it stays right while the edit
  // changed no break there (only the unit before the edit can change ahead of it).
  bool const memoKept = static_cast<int64_t>(at) >= _lineMemoIndex &&
                        (static_cast<int64_t>(scanStart) >= _lineMemoIndex || _text.empty() ||
                         _endsLine(scanStart) == endedLineBeforeEdit);
  if (!memoKept) {
    _lineMemoIndex = 0;
    _lineMemoLine = 0;
  }
  if (!_utf16Cache.replaceCharactersInRange(r, text.data(), text.size())) {
    _utf16Cache.initialiseStorage(_text.data(), _text.size());
  }
  _diffObservable.notify(StorageDiff{r, static_cast<int64_t>(text.size()) - static_cast<int64_t>(removed)});
}

int64_t ZDTextViewTextStorage::lineForIndexInUtf16(int64_t index) const {
  int64_t const end = std::clamp<int64_t>(index, 0, length());
  auto const breaksIn = [this](int64_t from, int64_t to) {
    return _breaksIn(static_cast<size_t>(from), static_cast<size_t>(to));
  };
  int64_t line = 0;
  if (end >= _lineMemoIndex) {
    line = _lineMemoLine + breaksIn(_lineMemoIndex, end);
  } else if (_lineMemoIndex - end < end) {
    line = _lineMemoLine - breaksIn(end, _lineMemoIndex);
  } else {
    line = breaksIn(0, end);
  }
  _lineMemoIndex = end;
  _lineMemoLine = line;
  return line;
}

int64_t ZDTextViewTextStorage::characterIndexForLineNumberInUtf16(int64_t line) {
  if (line < _cursorLine) {
    _cursorCharacter = 0;
    _cursorLine = 0;
  }
  int64_t const n = length();
  int64_t j = _cursorCharacter;
  while (_cursorLine < line && j < n) {
    if (_endsLine(static_cast<size_t>(j))) {
      ++_cursorLine;
    }
    ++j;
    _cursorCharacter = j;
  }
  return j;
}

hxc::Range ZDTextViewTextStorage::rangeAround(int64_t index) const {
  int64_t const n = length();
  int64_t const i = std::clamp<int64_t>(index, 0, n);
  int64_t start = i;
  while (start > 0 && !_endsLine(static_cast<size_t>(start - 1))) {
    --start;
  }
  if (i == n && n > 0 && _endsLine(static_cast<size_t>(n - 1))) {
    return hxc::Range(n, 0);
  }
  int64_t end = i;
  while (end < n && !_endsLine(static_cast<size_t>(end))) {
    ++end;
  }
  if (end < n) {
    ++end;
  }
  return hxc::Range(start, static_cast<uint64_t>(end - start));
}

int64_t ZDTextViewTextStorage::leadingSpacesAroundIndex(int64_t index) const {
  hxc::Range const line = rangeAround(index);
  int64_t spaces = 0;
  for (int64_t i = line.location; i < line.location + static_cast<int64_t>(line.length); ++i) {
    char16_t const unit = _text[static_cast<size_t>(i)];
    if (unit == u' ') {
      ++spaces;
    } else if (unit == u'\t') {
      spaces = (spaces / _tabWidth + 1) * _tabWidth;
    } else {
      break;
    }
  }
  return std::min<int64_t>(spaces, 200);
}

} // namespace zd
