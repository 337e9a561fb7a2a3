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
// Runs on the run thread only. A level is left when its scope ends, also when an error unwinds
// the run through it; the run's start sets both counts to 0.
#pragma once

#include "tex/engine/constants/Limits.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

// One level of expand or scan_expr, for as long as the call lasts.
class ExpansionLevel {
public:
  explicit ExpansionLevel(HXTexCore& core)
      : _core(core), _bareInternalScans(core._bareInternalScans) {
    if (core._expansionDepth >= expand_depth - 1) [[unlikely]] {
      core.expansionDepthExceeded();
    }
    ++core._expansionDepth;
    core._bareInternalScans = 0;
  }
  ~ExpansionLevel() {
    --_core._expansionDepth;
    _core._bareInternalScans = _bareInternalScans;
  }
  ExpansionLevel(ExpansionLevel const&) = delete;
  ExpansionLevel& operator=(ExpansionLevel const&) = delete;

private:
  HXTexCore& _core;
  int32_t const _bareInternalScans;
};

// One call of scan_something_internal, a level of the depth when it is nested in another.
class InternalScanLevel {
public:
  explicit InternalScanLevel(HXTexCore& core) : _core(core), _counted(core._bareInternalScans > 0) {
    if (_counted) {
      if (core._expansionDepth >= expand_depth - 1) [[unlikely]] {
        core.expansionDepthExceeded();
      }
      ++core._expansionDepth;
    }
    ++core._bareInternalScans;
  }
  ~InternalScanLevel() {
    --_core._bareInternalScans;
    if (_counted) {
      --_core._expansionDepth;
    }
  }
  InternalScanLevel(InternalScanLevel const&) = delete;
  InternalScanLevel& operator=(InternalScanLevel const&) = delete;

private:
  HXTexCore& _core;
  bool const _counted;
};

} // namespace hxt
