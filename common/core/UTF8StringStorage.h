// hxc::UTF8StringStorage: an immutable string storage holding structurally valid UTF-8 bytes.
//
// Owns a private malloc'd buffer (bytes plus one NUL). Read-only once loaded, so a loaded
// storage may be shared between threads.
#pragma once

#include <cstdint>
#include <utility>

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

  // Structural validation without copying: (code-point count, valid); the count is 0 when invalid.
  [[nodiscard]] static std::pair<uint64_t, bool> countCharactersAndValidate(void const* bytes,
                                                                            uint64_t byteCount);

  // The NUL-terminated bytes (null before the first load).
  [[nodiscard]] char const* ptr() const { return _buffer; }
  [[nodiscard]] uint64_t storageSize() const { return _storageSize; }

private:
  void _fill(StringStorageIterator& iterator) const;

  char* _buffer = nullptr;
  uint64_t _length = 0;
  uint64_t _storageSize = 0;
};

} // namespace hxc
