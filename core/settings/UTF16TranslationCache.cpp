// zd::UTF16TranslationCache: surrogate flags and the lazily extended code-point table.
#include "core/settings/UTF16TranslationCache.h"

namespace zd {

namespace {

// Translates between UTF-16 and code-point indices through a table in which both units of a
// surrogate pair share one entry value. Edits update the flags at once but only cut the table
// back; the lookups regrow it through _ensureValidUpTo as far as they need. The mask matches
// 0xD800 to 0xDFFF, so both halves of a pair are flagged.
bool isSurrogate(char16_t unit) {
  return (unit & 0xF800) == 0xD800;
}

} // namespace

// One surrogate anywhere switches the mode and stores flags for the whole text. Later edits never
// switch it back; only another call here does.
void UTF16TranslationCache::initialiseStorage(char16_t const* units, uint64_t count) {
  _codepointTable.clear();
  _surrogateFlags.clear();
  _surrogateMode = false;
  for (uint64_t i = 0; i < count; ++i) {
    if (isSurrogate(units[i])) {
      _surrogateMode = true;
      _replaceCharactersInRange(hxc::Range(0, 0), units, count);
      return;
    }
  }
}

bool UTF16TranslationCache::replaceCharactersInRange(hxc::Range const& range, char16_t const* units, uint64_t count) {
  if (_surrogateMode) {
    _replaceCharactersInRange(range, units, count);
    return true;
  }
  for (uint64_t i = 0; i < count; ++i) {
    if (isSurrogate(units[i])) {
      return false;
    }
  }
  return true;
}

void UTF16TranslationCache::_replaceCharactersInRange(hxc::Range const& range, char16_t const* units, uint64_t count) {
  uint64_t const start = static_cast<uint64_t>(range.location);
  // The entry of the edit's first unit goes too: a surrogate pair inserted there needs both its
  // entries made together, by the walk from the character before it.
  if (_codepointTable.size() > start) {
    _codepointTable.resize(start);
  }
  if (range.length != 0) {
    _surrogateFlags.erase(_surrogateFlags.begin() + static_cast<int64_t>(start),
                          _surrogateFlags.begin() + static_cast<int64_t>(start + range.length));
  }
  // Makes room first, so that the flags after the edit shift to their new positions before the
  // loop fills the gap.
  _surrogateFlags.insert(_surrogateFlags.begin() + static_cast<int64_t>(start), count, false);
  for (uint64_t i = 0; i < count; ++i) {
    _surrogateFlags[start + i] = isSurrogate(units[i]);
  }
}

// A flagged unit is taken as the first of a pair, and both entries are pushed together. Units a,
// 0xD83D, 0xDE00, b give 0, 1, 1, 2, and index 4, the end of the text, gives 3.
void UTF16TranslationCache::_ensureValidUpTo(int64_t index) {
  while (static_cast<int64_t>(_codepointTable.size()) <= index) {
    if (_codepointTable.empty()) {
      _codepointTable.push_back(0);
      if (!_surrogateFlags.empty() && _surrogateFlags[0]) {
        _codepointTable.push_back(0);
      }
      continue;
    }
    uint64_t const next = _codepointTable.size();
    int64_t const value = _codepointTable.back() + 1;
    _codepointTable.push_back(value);
    if (next < _surrogateFlags.size() && _surrogateFlags[next]) {
      _codepointTable.push_back(value);
    }
  }
}

int64_t UTF16TranslationCache::utf32IndexFromutf16Index(int64_t index) {
  if (!_surrogateMode) {
    return index;
  }
  _ensureValidUpTo(index);
  return _codepointTable[static_cast<uint64_t>(index)];
}

int64_t UTF16TranslationCache::utf16IndexFromutf32Index(int64_t index) {
  if (!_surrogateMode) {
    return index;
  }
  int64_t const limit = static_cast<int64_t>(_surrogateFlags.size());
  // The search can start at index because a code point takes at least one unit. In the example
  // above, code point 2 is tried at unit 2, which holds 1, and found at unit 3. The limit is
  // included so that the end of the text converts too.
  for (int64_t i = index; i <= limit; ++i) {
    _ensureValidUpTo(i);
    if (_codepointTable[static_cast<uint64_t>(i)] == index) {
      return i;
    }
  }
  return limit; // beyond the text: the owner passed an index past its end
}

// Converts both ends, since the length depends on the pairs inside: units 1 to 3 of the example,
// length 2, become code point 1, length 1.
hxc::Range UTF16TranslationCache::utf32RangeFromUtf16Range(hxc::Range const& range) {
  int64_t const start = utf32IndexFromutf16Index(range.location);
  int64_t const end = utf32IndexFromutf16Index(range.location + static_cast<int64_t>(range.length));
  return hxc::Range(start, static_cast<uint64_t>(end - start));
}

hxc::Range UTF16TranslationCache::utf16RangeFromUtf32Range(hxc::Range const& range) {
  int64_t const start = utf16IndexFromutf32Index(range.location);
  int64_t const end = utf16IndexFromutf32Index(range.location + static_cast<int64_t>(range.length));
  return hxc::Range(start, static_cast<uint64_t>(end - start));
}

} // namespace zd
