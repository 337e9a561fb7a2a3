// hxc::SubstringStorage: an immutable window onto another storage, sharing (never copying) it.
//
// Holds a shared pointer to its base; the base never changes while shared (copy on write), so
// a substring may be read from several threads.
#pragma once

#include <cstdint>
#include <memory>
#include <typeinfo>

#include "common/core/StringStorage.h"

namespace hxc {

class SubstringStorage final : public StringStorage {
public:
  [[nodiscard]] uint64_t length() const override { return _length; }
  [[nodiscard]] StringStorageIterator beginIterator() const override;
  [[nodiscard]] StringStorageIterator endIterator() const override;
  void advanceIterator(StringStorageIterator& iterator, int64_t count) const override;
  [[nodiscard]] bool isMutable() const override { return false; }
  // Immutable: stops the process.
  void replaceCodepointsInRange(Range const& range, StringStorageIterator& begin,
                                StringStorageIterator const& end,
                                StringStorage const& source) override;

  // A substring of a substring refers to the innermost base, so chains stay one deep. A window
  // reaching beyond the base is cut at the base's end, so it never reads outside the base.
  void safeInit(std::shared_ptr<StringStorage> base, uint64_t offset, uint64_t length);

  [[nodiscard]] std::shared_ptr<StringStorage> const& base() const { return _base; }
  [[nodiscard]] uint64_t offset() const { return _offset; }

private:
  std::shared_ptr<StringStorage> _base;
  uint64_t _length = 0;
  uint64_t _offset = 0;
};

// Where a storage's code points are held: the base of a window and the window's offset in it,
// or the storage itself at 0. The kind is told by the identity of its type_info object.
struct StorageBase {
  StringStorage const* storage = nullptr;
  uint64_t offset = 0;
};
[[nodiscard]] inline StorageBase storageBaseOf(StringStorage const& source) {
  if (&typeid(source) == &typeid(SubstringStorage)) {
    auto const& window = static_cast<SubstringStorage const&>(source);
    return {window.base().get(), window.offset()};
  }
  return {&source, 0};
}

} // namespace hxc
