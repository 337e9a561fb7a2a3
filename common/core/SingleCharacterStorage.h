// hxc::SingleCharacterStorage: a read-only storage of one code point, used as the source of the
// String's mutations (it lives on the stack and is never held by a String).
#pragma once

#include <cstdint>

#include "common/core/StringStorage.h"

namespace hxc {

class SingleCharacterStorage final : public StringStorage {
public:
  explicit SingleCharacterStorage(char32_t codepoint = 0) : _codepoint(codepoint) {}

  [[nodiscard]] uint64_t length() const override { return 1; }
  [[nodiscard]] StringStorageIterator beginIterator() const override;
  [[nodiscard]] StringStorageIterator endIterator() const override;
  void advanceIterator(StringStorageIterator& iterator, int64_t count) const override;
  [[nodiscard]] bool isMutable() const override { return false; }
  // Immutable: stops the process.
  void replaceCodepointsInRange(Range const& range, StringStorageIterator& begin,
                                StringStorageIterator const& end,
                                StringStorage const& source) override;

private:
  char32_t _codepoint;
};

} // namespace hxc
