// hxt::ExpansionLevel and hxt::InternalScanLevel: the scoped counts of the engine's expansion
// depth, the bound on the procedures that recurse on the run thread's stack as deep as the
// document nests them.
//
// expand counts one level per call, as does scan_expr (each \numexpr, \dimexpr, \glueexpr and
// \muexpr inside another); so \def\a{\number\a}\a, a hundred thousand \csname or a million
// \expandafter stop on "TeX capacity exceeded, sorry [expansion depth=10000]" where tex stops.
// scan_something_internal counts only when it runs inside another scan_something_internal with
// no expansion or expression between them (\count\count\count..., \catcode\catcode...): tex has
// no bound there and runs out of stack, and counting every internal quantity would stop the
// chains above one level early when they end in one (\the\the...\count0).
//
// The count is exact, as tex's; behind it, every 64th level also checks that the run thread's
// stack has room left (HXTexCore::_stackFloor, which keeps far more than 64 levels' room below
// it): a build with larger frames (the sanitised one) or a small thread then stops at a lower
// depth, on the same error, instead of overflowing. Between those levels the check costs one
// test of the count.
//
// Runs on the run thread only. A level is left when its scope ends, also when an error unwinds
// the run through it; the run's start resets the depth and the scans under way.
#pragma once

#include <cstdint>

#include "tex/engine/constants/Limits.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

// Whether the caller's frame lies below the run's stack floor. Out of line, so that the levels'
// own functions need no frame pointer.
[[gnu::noinline]] inline bool belowStackFloor(HXTexCore const& core) {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < core._stackFloor;
}

// Whether one more level would pass the depth or the room on the stack.
inline bool expansionLevelRefused(HXTexCore const& core) {
  int32_t const depth = core._expansionDepth;
  return depth >= expand_depth - 1 || ((depth & 63) == 63 && belowStackFloor(core));
}

// One level of expand or scan_expr, for as long as the call lasts.
class ExpansionLevel {
public:
  explicit ExpansionLevel(HXTexCore& core) : _core(core) {
    if (expansionLevelRefused(core)) [[unlikely]] {
      core.expansionDepthExceeded();
    }
    ++core._expansionDepth;
  }
  ~ExpansionLevel() { --_core._expansionDepth; }
  ExpansionLevel(ExpansionLevel const&) = delete;
  ExpansionLevel& operator=(ExpansionLevel const&) = delete;

private:
  HXTexCore& _core;
};

// One call of scan_something_internal, a level of the depth when it runs inside another with no
// expansion or expression between them: when the innermost scan under way began at the depth
// there is now (a level of expand or scan_expr begun since would have raised it).
class InternalScanLevel {
public:
  explicit InternalScanLevel(HXTexCore& core)
      : _core(core), _outerScanDepth(core._internalScanDepth),
        _counted(core._internalScanDepth == core._expansionDepth) {
    if (_counted) [[unlikely]] {
      if (expansionLevelRefused(core)) [[unlikely]] {
        core.expansionDepthExceeded();
      }
      ++core._expansionDepth;
    }
    core._internalScanDepth = core._expansionDepth;
  }
  ~InternalScanLevel() {
    _core._internalScanDepth = _outerScanDepth;
    if (_counted) [[unlikely]] {
      --_core._expansionDepth;
    }
  }
  InternalScanLevel(InternalScanLevel const&) = delete;
  InternalScanLevel& operator=(InternalScanLevel const&) = delete;

private:
  HXTexCore& _core;
  int32_t const _outerScanDepth;
  bool const _counted;
};

} // namespace hxt
