// hxt::IndexComparator: the order of index entries: sort keys by class (symbols by their bytes,
// then numbers by value, then letters), then byte by byte with case folded (keys equal so far by their
// bytes, so that keys differing in case stay apart), with the run's letter-ordering
// (spaces skipped) and german-ordering (double quotes passed over and marking the next
// character to sort first; lower case before upper case) flags.
//
// A plain value of two flags, copied into every node of a run's entry tree; all comparisons
// read the UTF-8 bytes of the keys.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/core/String.h"

namespace hxt {

class IndexEntryComponent;

class IndexComparator {
public:
  enum class KeyClass : int32_t { Symbol = 0, Number = 1, Letters = 2 };

  IndexComparator() = default;
  IndexComparator(bool letterOrdering, bool germanOrdering)
      : letterOrdering(letterOrdering), germanOrdering(germanOrdering) {}

  // By sort key; by display text when the sort keys are the same text.
  [[nodiscard]] bool operator()(IndexEntryComponent const& a, IndexEntryComponent const& b) const;

  // The empty key first; then by class; numbers by integer value; symbols that begin with
  // punctuation before those that begin with a digit, then by their bytes; letters by
  // cmpPureString, and keys it finds equal (they differ in case, or in letter ordering in
  // spaces) by their bytes, so that they stay two entries.
  [[nodiscard]] bool cmpIndexStringAlphaNumeric(hxc::String const& x, hxc::String const& y) const;
  [[nodiscard]] bool cmpIndexStringAlphaNumeric(std::string_view x, std::string_view y) const;
  // The empty key is letters; an ASCII punctuation or symbol first character makes a symbol; a
  // key of digits only is a number, and one that begins with a digit and holds anything else a
  // symbol; anything else letters. With german ordering double quotes are passed over, and a key
  // that begins with one is letters.
  [[nodiscard]] KeyClass classifyIndexKey(hxc::String const& key) const;
  [[nodiscard]] KeyClass classifyIndexKey(std::string_view key) const;
  // Byte by byte with ASCII case folded (bytes from 128 after every ASCII byte).
  [[nodiscard]] bool cmpPureString(std::string_view a, std::string_view b) const;
  // The same as a three-way answer: negative when a is first, positive when b is, 0 when
  // neither is.
  [[nodiscard]] int comparePureString(std::string_view a, std::string_view b) const;

  bool letterOrdering = false;
  bool germanOrdering = false;
};

} // namespace hxt
