// hxt::BibtexJob: one bibliography run's request: the job's path without extension and the
// trace and statistics switches.
//
// Immutable once made, but for its stop request; may be read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxt {

class BibtexJob {
public:
  // The path is the folder the run works in followed by the job name; the run reads the job
  // name with ".aux" and writes it with ".bbl" and ".blg" in that folder. Cannot fail.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(hxc::String const& path, bool traceMode,
                                                          bool statsMode);
  // The length past which .bbl lines are broken (2048 unless set; Debian's bibtex breaks at
  // 79). Values below 3 are taken as 3 and values above the output buffer as its size.
  void setOutputLineLength(int32_t length);

  [[nodiscard]] hxc::String const& path() const { return _path; }
  [[nodiscard]] bool traceMode() const { return _traceMode; }
  [[nodiscard]] bool statsMode() const { return _statsMode; }
  [[nodiscard]] int32_t outputLineLength() const { return _outputLineLength; }

  // Asks the job's run to stop, from any thread. The request stays: a run that has not begun
  // does not begin, a running one gives up (BibtexResult::Code::GaveUp) at its next function
  // call of the style.
  void requestStop() const { _stop->store(true, std::memory_order_relaxed); }
  [[nodiscard]] bool stopRequested() const { return _stop->load(std::memory_order_relaxed); }

private:
  hxc::String _path;
  bool _traceMode = false;
  bool _statsMode = false;
  int32_t _outputLineLength = 2048;
  std::shared_ptr<std::atomic<bool>> _stop = std::make_shared<std::atomic<bool>>(false);
};

} // namespace hxt
