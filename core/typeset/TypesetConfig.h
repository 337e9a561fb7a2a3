// zd::TypesetConfig: the effective configuration of a project's runs: a private copy of the
// project's typeset parameters (the autosensor fills in what the user left on auto-sense) and
// whether smart typesetting is on. The jobs, steps and typesetters read it; the typesetter may
// correct its parameters in place before a local run.
//
// No lock: made on one thread and handed to the run, which reads it.
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/BaseError.h"
#include "common/core/Observable.h"
#include "core/typeset/TypesetParams.h"

namespace zd {

class TypesetConfig {
public:
  // The default configuration: fresh parameters (safeInit), both flags true.
  void safeInit();
  // Copies the parameters (TypesetParams::init); on failure returns the error and changes
  // nothing.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(std::shared_ptr<TypesetParams> const& params,
                                                       bool autosenseRequirementsOn, bool smartTypesetOn);

  // The configuration's own parameters (the object itself).
  [[nodiscard]] std::shared_ptr<TypesetParams> params() const { return _params; }
  [[nodiscard]] bool smartTypesetOn() const { return _smartTypesetOn; }
  [[nodiscard]] bool autosenseRequirementsOn() const { return _autosenseRequirementsOn; }

  // The lines the typeset bar shows for the configuration.
  [[nodiscard]] std::vector<hxc::String> summary() const;

private:
  bool _autosenseRequirementsOn = true;
  uint64_t _word = 0;
  std::shared_ptr<hxc::BaseObservable<>> _observable;
  std::shared_ptr<TypesetParams> _params;
  bool _smartTypesetOn = true;
};

} // namespace zd
