// zd::TypesetConfig: the effective configuration of a project's runs: a private copy of the
// project's typeset parameters (the autosensor fills in what the user left on auto-sense) and
// whether smart typesetting is on. The jobs, steps and typesetters read it; the typesetter may
// correct its parameters in place before a local run.
//
// No lock: made on one thread and handed to the run, which reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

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
  // The packages and classes of the sources that Zendri's own engine cannot serve, which sent
  // the configuration to another engine (or that the built-in engine runs all the same).
  [[nodiscard]] std::vector<hxc::String> const& needAnotherEngine() const { return _needAnotherEngine; }
  void setNeedAnotherEngine(std::vector<hxc::String> names) { _needAnotherEngine = std::move(names); }
  [[nodiscard]] bool autosenseRequirementsOn() const { return _autosenseRequirementsOn; }
  // Whether this is the stand-in in force before the root document's first parse, while its
  // requirements are still to be sensed: what is shown of it names no engine.
  [[nodiscard]] bool interim() const { return _interim; }
  void setInterim(bool interim) { _interim = interim; }

  // The lines the typeset bar shows for the configuration.
  [[nodiscard]] std::vector<hxc::String> summary() const;

private:
  bool _autosenseRequirementsOn = true;
  uint64_t _word = 0;
  std::shared_ptr<hxc::BaseObservable<>> _observable;
  std::shared_ptr<TypesetParams> _params;
  bool _smartTypesetOn = true;
  std::vector<hxc::String> _needAnotherEngine;
  bool _interim = false;
};

} // namespace zd
