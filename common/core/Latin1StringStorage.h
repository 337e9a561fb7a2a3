// hxc::Latin1StringStorage: the compact random-access string storage, one byte per code point,
// for texts whose every code point is below 0x100 (nearly every TeX and BibTeX source).
//
// A vector of bytes closed by a 0, read by index as an array. Mutable, like the UTF-32 kind: a
// String edits it in place while it is the sole owner and the new code points fit in a byte, and
// otherwise widens the text to UTF-32 once. A storage shared by several Strings is only ever
// read and may be read from several threads.
#pragma once

#include <cstdint>
#include <vector>

#include "common/core/StringStorage.h"

namespace hxc {

class Latin1StringStorage final : public StringStorage {
public:
  Latin1StringStorage() : _bytes(1, 0) {}

  [[nodiscard]] uint64_t length() const override { return _bytes.size() - 1; }
  [[nodiscard]] StringStorageIterator beginIterator() const override;
  [[nodiscard]] StringStorageIterator endIterator() const override;
  void advanceIterator(StringStorageIterator& iterator, int64_t count) const override;
  [[nodiscard]] bool isMutable() const override { return true; }
  // The new code points must all fit (see fits): one that does not stops the process, as a
  // range beyond the text does.
  void replaceCodepointsInRange(Range const& range, StringStorageIterator& begin,
                                StringStorageIterator const& end,
                                StringStorage const& source) override;

  // Whether every code point of source from begin (inclusive) to end (exclusive) is below 0x100.
  // Runs of the storage kinds are scanned directly; begin is not moved.
  [[nodiscard]] static bool fits(StringStorage const& source, StringStorageIterator const& begin,
                                 StringStorageIterator const& end);
  [[nodiscard]] static bool fits(StringStorage const& source) {
    return fits(source, source.beginIterator(), source.endIterator());
  }

  // Replaces the whole content by the source's text; false (and the content empty) when a code
  // point does not fit. Room is kept for an edit, as a copy made to be changed needs.
  bool loadFromStorage(StringStorage const& source);
  void loadFromBytes(uint8_t const* bytes, uint64_t count);

  // Appends one code point below 0x100 in amortised constant time.
  void appendCodepoint(char32_t codepoint) {
    _bytes.back() = static_cast<uint8_t>(codepoint);
    _bytes.push_back(0);
  }

  // The code points, one byte each, followed by the terminator; element length() reads 0.
  [[nodiscard]] uint8_t const* data() const { return _bytes.data(); }
  [[nodiscard]] uint8_t* data() { return _bytes.data(); }

private:
  // Reads count code points of source from begin into out and leaves begin at end.
  static void _readSource(uint8_t* out, uint64_t count, StringStorageIterator& begin,
                          StringStorageIterator const& end, StringStorage const& source);

  std::vector<uint8_t> _bytes;
};

} // namespace hxc
