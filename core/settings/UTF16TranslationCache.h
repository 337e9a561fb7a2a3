// zd::UTF16TranslationCache: converts indices and ranges between the platform text system's
// UTF-16 units and the core's code points for one text being edited. A text without
// characters outside the Basic Multilingual Plane stays in identity mode and stores nothing;
// otherwise one flag per UTF-16 unit marks surrogates, and a table of code-point indices is
// extended lazily from the last edit on.
//
// A plain value embedded in its owner (the editor view's text storage); main thread only. The
// owner initialises it with the whole text and then tells it of every edit, in order.
#pragma once

#include <cstdint>
#include <vector>

#include "common/core/Range.h"

namespace zd {

class UTF16TranslationCache {
public:
  void initialiseStorage(char16_t const* units, uint64_t count);
  // Keeps in step with one edit of the old text's UTF-16 range. False (nothing changed) when
  // the cache is in identity mode and the replacement brings a surrogate: the owner then calls
  // initialiseStorage with the edited text.
  [[nodiscard]] bool replaceCharactersInRange(hxc::Range const& range, char16_t const* units, uint64_t count);

  [[nodiscard]] int64_t utf32IndexFromutf16Index(int64_t index);
  [[nodiscard]] int64_t utf16IndexFromutf32Index(int64_t index);
  [[nodiscard]] hxc::Range utf32RangeFromUtf16Range(hxc::Range const& range);
  [[nodiscard]] hxc::Range utf16RangeFromUtf32Range(hxc::Range const& range);

  [[nodiscard]] bool inSurrogateMode() const { return _surrogateMode; }
  // Entries of the code-point table computed so far, for tests.
  [[nodiscard]] uint64_t validEntries() const { return _codepointTable.size(); }

private:
  void _replaceCharactersInRange(hxc::Range const& range, char16_t const* units, uint64_t count);
  void _ensureValidUpTo(int64_t index);

  bool _surrogateMode = false;
  std::vector<int64_t> _codepointTable; // entry k: code point holding unit k; a valid prefix
  std::vector<bool> _surrogateFlags;    // one per unit of the whole text
};

} // namespace zd
