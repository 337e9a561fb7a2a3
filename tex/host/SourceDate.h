// The date a run's \time, \day, \month and \year take: the local clock, or a fixed moment the
// environment names, as TeX Live's engines read SOURCE_DATE_EPOCH and FORCE_SOURCE_DATE.
//
// Pure functions of their arguments; any thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <utility>

#include "common/core/BaseError.h"

namespace hxt {

// What the environment asks of the run's date.
struct SourceDateRequest {
  std::optional<int64_t> epoch; // SOURCE_DATE_EPOCH's seconds since 1970, when it is set
  bool forced = false;          // FORCE_SOURCE_DATE is exactly "1"
};

// Reads the two variables' values (null when unset). SOURCE_DATE_EPOCH must be a decimal
// count of seconds, optionally signed, after optional white space; an empty value counts as 0.
// Anything else is an error, which stops the run before it starts, as it stops pdftex's.
[[nodiscard]] std::pair<SourceDateRequest, std::shared_ptr<hxc::BaseError<>>>
sourceDateRequest(char const* epoch, char const* force);

// The same, from the process's environment.
[[nodiscard]] std::pair<SourceDateRequest, std::shared_ptr<hxc::BaseError<>>>
sourceDateRequestFromEnvironment();

struct EngineDate {
  int32_t time = 0; // minutes since midnight
  int32_t day = 0;
  int32_t month = 0;
  int32_t year = 0;
};

// The creation date a run's PDF carries: SOURCE_DATE_EPOCH's moment whenever it is set, whatever
// FORCE_SOURCE_DATE says (so that a reproducible build gives the same bytes in every time zone
// and at every hour), none otherwise (the clock's, when the file is finished) or when the
// value does not read (the run has stopped before it wrote anything).
[[nodiscard]] std::optional<int64_t> outputCreationTimeFromEnvironment();

// The local time at `now`; or, when FORCE_SOURCE_DATE asks for the epoch and one is set, that
// epoch in universal time (so a run gives the same date in every time zone). Without a local
// time to be had: noon of 4 July 1776, TeX's own default.
[[nodiscard]] EngineDate engineDate(std::time_t now, SourceDateRequest const& request);

} // namespace hxt
