// hxt::StringPool: the engine's string pool (the published program's str_pool and str_start),
// two arrays that grow on demand up to a fixed ceiling, with its piece of the engine snapshot;
// and hxt::getStringPoolFixtures, the engine's compiled-in built-in strings.
//
// Ownership: one pool per engine, held through a shared pointer by the engine's mutable state
// (TexMutableState::stringPool). Threads: used only by the thread that runs the engine's job;
// no lock of its own.
//
// Numbering (kept by the engine's procedures, not by this class): in 8-bit mode the strings
// 0..255 are single characters stored in the pool and entry s of str_start belongs to string s;
// in Unicode mode the numbers below 65535 stand for characters and occupy no pool space, and
// entry s - 65535 belongs to string s.
//
// Invariants:
//   1. 0 <= pool_ptr <= poolSize() once the caller has reserved room (ensureAllocated) before
//      appending; append operations themselves never check.
//   2. Neither array grows to kCeiling entries or beyond through ensureAllocated or
//      ensureAllocatedString: a request that would pass the ceiling goes to the handler, and
//      if the handler returns, the pool throws std::length_error instead of growing (a run's
//      handler never returns; it leaves the run through the exit point).
//   3. Arrays never shrink except when restoreFrom reads a smaller image or release empties them.
#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxc {
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

class StringPool {
public:
  using OutOfSpaceHandler = std::function<void(hxc::String const&)>;

  // 2^26 - 1: the ceiling of both arrays.
  static constexpr uint32_t kCeiling = 67108863;
  // Growth beyond the immediate need, so that appending does not reallocate per character.
  static constexpr uint32_t kGrowthSlack = 2048;

  StringPool() = default;
  StringPool(StringPool const&) = delete;
  StringPool& operator=(StringPool const&) = delete;

  // Stores the handler called with "String pool characters out of space" or "String pool
  // starts out of space" when a ceiling would be passed. Cannot fail; a null handler is
  // allowed (the pool then throws at the ceiling).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(OutOfSpaceHandler handler);

  // The published program's str_room: room for n more characters after pool_ptr. Inline:
  // the string builders ask for room once per character.
  void ensureAllocated(int32_t n) {
    uint32_t const needed = static_cast<uint32_t>(pool_ptr) + static_cast<uint32_t>(n);
    if (needed >= kCeiling || needed > _strPool.size()) [[unlikely]] {
      _growFor(n);
    }
  }
  // Room in str_start for n more strings after str_ptr (sized by the string number).
  void ensureAllocatedString(int32_t n);

  // Entry i of str_pool; no bounds check in release builds.
  [[nodiscard]] uint32_t poolCharacter(int32_t i) const {
    assert(i >= 0 && static_cast<uint64_t>(i) < _strPool.size());
    return _strPool[static_cast<size_t>(i)];
  }
  void setPoolCharacter(int32_t i, uint32_t c) {
    assert(i >= 0 && static_cast<uint64_t>(i) < _strPool.size());
    _strPool[static_cast<size_t>(i)] = c;
  }
  // Entry i of str_start; no bounds check in release builds.
  [[nodiscard]] int32_t& stringStart(int32_t i) {
    assert(i >= 0 && static_cast<uint64_t>(i) < _strStart.size());
    return _strStart[static_cast<size_t>(i)];
  }
  [[nodiscard]] int32_t stringStart(int32_t i) const {
    assert(i >= 0 && static_cast<uint64_t>(i) < _strStart.size());
    return _strStart[static_cast<size_t>(i)];
  }

  // Grows str_pool to at least poolSize and str_start to at least startCount entries (new
  // entries zero); never shrinks. Sizes beyond the ceiling plus slack are refused (nothing
  // changes) so that a corrupt format cannot demand gigabytes.
  [[nodiscard]] bool prepareForFormatLoad(uint64_t poolSize, uint64_t startCount);

  // The arrays' base addresses for bulk format I/O; valid until the next growth.
  [[nodiscard]] std::pair<uint32_t*, int32_t*> basePointers();

  // Empties both arrays and gives their memory back, pool_ptr and str_ptr 0: a new pool's
  // state (the handler stays). For an engine between runs, whose next run fills the pool again
  // (from the format, a saved state or the primitives) before it reads a string.
  void release();

  [[nodiscard]] uint64_t poolSize() const { return _strPool.size(); }
  [[nodiscard]] uint64_t startCount() const { return _strStart.size(); }

  // The pool's piece of an engine snapshot: sizes and raw entries of both arrays (host byte
  // order), then pool_ptr and str_ptr. The first failure stops the operation.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  // Reads what serialiseTo wrote, resizing each array to the count read. On failure the pool
  // keeps what was read until then.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> restoreFrom(hxc::Reader& reader);

  // The published program's globals of the pool, used in place by the engine.
  int32_t pool_ptr = 0; // first free position of str_pool
  int32_t str_ptr = 0;  // number of the next string to be made

private:
  // ensureAllocated's growth: the ceiling check, then a larger str_pool.
  void _growFor(int32_t n);
  // Calls the handler with message; if it returns, the request cannot be honoured.
  [[noreturn]] void _outOfSpace(char const* message);

  std::vector<uint32_t> _strPool;
  std::vector<int32_t> _strStart;
  OutOfSpaceHandler _handler;
};

// The built-in strings in order: string number 256 (8-bit mode) or 65535 (Unicode mode) is the
// first. The list is built once and shared; the call is thread-safe.
[[nodiscard]] std::vector<hxc::String> const& getStringPoolFixtures();

} // namespace hxt
