// hxc::UTF8StringStorage: an immutable string storage holding structurally valid UTF-8 bytes.
//
// Owns a private malloc'd buffer (bytes plus one NUL). Read-only once loaded, so a loaded
// storage may be shared between threads.
//
// Reading a code point by index (codepointAt) costs a bounded number of steps, not the distance
// from the start: an all-ASCII text is read as bytes; any other text keeps, made on the first
// lookup that needs it, the byte offset of every kLookupStride-th code point, and remembers
// where the last lookup ended, so a reader going forward or back through the text takes one
// step per code point. The index and the remembered place are the only state that changes after
// loading; both are atomic, so lookups may run on several threads at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/core/StringStorage.h"

namespace hxc {

class UTF8StringStorage final : public StringStorage {
public:
  UTF8StringStorage() = default;
  UTF8StringStorage(UTF8StringStorage const&) = delete;
  UTF8StringStorage& operator=(UTF8StringStorage const&) = delete;
  ~UTF8StringStorage();

  [[nodiscard]] uint64_t length() const override { return _length; }
  [[nodiscard]] StringStorageIterator beginIterator() const override;
  [[nodiscard]] StringStorageIterator endIterator() const override;
  void advanceIterator(StringStorageIterator& iterator, int64_t count) const override;
  [[nodiscard]] bool isMutable() const override { return false; }
  // Immutable: stops the process.
  void replaceCodepointsInRange(Range const& range, StringStorageIterator& begin,
                                StringStorageIterator const& end,
                                StringStorage const& source) override;

  // Copies the bytes and checks their UTF-8 structure; false (and length 0) when invalid.
  [[nodiscard]] bool loadFromData(uint64_t byteCount, void const* bytes);
  // Fills the buffer with the UTF-8 form of another storage's text. A surrogate or a value of
  // 0x110000 or more cannot be encoded: it is written as U+FFFD (so the buffer and the length
  // stay consistent) and the result is false.
  [[nodiscard]] bool loadFromStorage(StringStorage const& source);
  // Fills the buffer with the UTF-8 form of UTF-16 units, sized exactly in a first pass over
  // them (a text of megabytes from the editor takes its own size and no more). A surrogate
  // without its partner is written as '?', as Qt's conversion writes it.
  void loadFromUTF16(char16_t const* units, uint64_t count);

  // Structural validation without copying: (code-point count, valid); the count is 0 when invalid.
  [[nodiscard]] static std::pair<uint64_t, bool> countCharactersAndValidate(void const* bytes,
                                                                            uint64_t byteCount);

  // The NUL-terminated bytes (null before the first load).
  [[nodiscard]] char const* ptr() const { return _buffer; }
  [[nodiscard]] uint64_t storageSize() const { return _storageSize; }

  static constexpr uint64_t kLookupStride = 64;
  // The code point at the index; 0 at or beyond the length. At most kLookupStride steps over
  // the bytes, one for the next or previous index of the last lookup.
  [[nodiscard]] char32_t codepointAt(uint64_t index) const;
  // The byte offset of the code point at the index (the size at or beyond the length), in the
  // steps of codepointAt.
  [[nodiscard]] uint64_t byteOffsetOf(uint64_t index) const {
    if (index >= _length) {
      return _storageSize;
    }
    return _storageSize == _length ? index : _positionOf(index);
  }
  // How many code points the lookups of this thread have stepped over, the index's making
  // included: what a test counts to show that a reader's cost grows with the text, not with its
  // square.
  [[nodiscard]] static uint64_t lookupStepsOnThisThread();

private:
  void _fill(StringStorageIterator& iterator) const;
  void _resetLookup();
  // The byte offset of the code point at the index (below the length).
  [[nodiscard]] uint64_t _positionOf(uint64_t index) const;
  [[nodiscard]] std::vector<uint64_t> const* _lookupIndex() const;

  char* _buffer = nullptr;
  uint64_t _length = 0;
  uint64_t _storageSize = 0;
  // The offsets of code points 0, kLookupStride, 2 * kLookupStride, ...; null until needed.
  mutable std::atomic<std::vector<uint64_t>*> _offsets{nullptr};
  // Where the last lookup ended: its index in the high 32 bits and its byte offset in the low
  // 32 bits, or all ones for none (always none for a text of 4 GiB or more).
  mutable std::atomic<uint64_t> _lastLookup{~uint64_t(0)};
};

} // namespace hxc
