// hxc::UTF32StringStorage: the general mutable string storage, a vector of code points closed
// by a 0.
//
// Holds any code point; the one-byte kind (Latin1StringStorage) is the other mutable kind, for
// texts below 0x100, and is widened to this one when an edit brings a larger code point. A
// String writes to it only while it is the sole owner, so a storage shared by several Strings
// is only ever read and may be read from several threads.
#pragma once

#include <cstdint>
#include <vector>

#include "common/core/StringStorage.h"

namespace hxc {
enum class Encoding : int32_t;
}

namespace hxc {

class UTF32StringStorage final : public StringStorage {
public:
  UTF32StringStorage() : _codepoints(1, 0) {}

  [[nodiscard]] uint64_t length() const override { return _codepoints.size() - 1; }
  [[nodiscard]] StringStorageIterator beginIterator() const override;
  [[nodiscard]] StringStorageIterator endIterator() const override;
  void advanceIterator(StringStorageIterator& iterator, int64_t count) const override;
  [[nodiscard]] bool isMutable() const override { return true; }
  void replaceCodepointsInRange(Range const& range, StringStorageIterator& begin,
                                StringStorageIterator const& end,
                                StringStorage const& source) override;

  // Each loader replaces the whole content and closes it with the 0 terminator.
  bool loadFromUTF32Data(uint64_t count, char32_t const* codepoints);
  // False when a sequence runs past the end of the bytes (the content is then unspecified
  // but still terminated).
  [[nodiscard]] bool loadFromUTF8Data(void const* bytes, uint64_t byteCount);
  void loadFromStorage(StringStorage const& source);
  // Decodes bytes in the given encoding (StringEncoding.cpp); false when they are not valid in
  // it, the content then being unspecified but terminated.
  [[nodiscard]] bool loadFromData(void const* bytes, uint64_t byteCount, Encoding encoding);

  // Appends one code point in amortised constant time.
  void appendCodepoint(char32_t codepoint) {
    _codepoints.back() = codepoint;
    _codepoints.push_back(0);
  }

  // The code points followed by the terminator; element length() reads 0.
  [[nodiscard]] char32_t const* data() const { return _codepoints.data(); }
  [[nodiscard]] char32_t* data() { return _codepoints.data(); }
  // The vector itself, for callers that rewrite code points in place; keep the last element 0.
  [[nodiscard]] std::vector<char32_t>& codepoints() { return _codepoints; }
  [[nodiscard]] std::vector<char32_t> const& codepoints() const { return _codepoints; }

private:
  // Reads count code points of source from begin into out and leaves begin at end.
  void _readSource(char32_t* out, uint64_t count, StringStorageIterator& begin,
                   StringStorageIterator const& end, StringStorage const& source);

  std::vector<char32_t> _codepoints;
};

} // namespace hxc
