// The run's date from the local clock or from SOURCE_DATE_EPOCH (see SourceDate.h).
#include "tex/host/SourceDate.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace hxt {

std::pair<SourceDateRequest, std::shared_ptr<hxc::BaseError<>>>
sourceDateRequest(char const* epoch, char const* force) {
  SourceDateRequest request;
  // The null test must come first, since a std::string cannot be built from a null pointer.
  request.forced = force != nullptr && std::string(force) == "1";
  if (epoch == nullptr) {
    return {request, nullptr};
  }
  char* end = nullptr;
  // strtoll sets errno on overflow but does not reset it on success, so a stale ERANGE would
  // reject a good value.
  errno = 0;
  long long const seconds = std::strtoll(epoch, &end, 10);
  // Parsing must reach the terminator: "12x" leaves end at the x and is refused, while "" leaves
  // it at the terminator and yields 0.
  if (errno == ERANGE || end == nullptr || *end != '\0') {
    return {request,
            hxc::makeError(hxc::String("invalid epoch-seconds-timezone value for environment "
                                       "variable $SOURCE_DATE_EPOCH: ") +
                           hxc::String(epoch))};
  }
  request.epoch = static_cast<int64_t>(seconds);
  return {request, nullptr};
}

std::pair<SourceDateRequest, std::shared_ptr<hxc::BaseError<>>> sourceDateRequestFromEnvironment() {
  return sourceDateRequest(std::getenv("SOURCE_DATE_EPOCH"), std::getenv("FORCE_SOURCE_DATE"));
}

std::optional<int64_t> outputCreationTimeFromEnvironment() {
  auto const [request, invalid] = sourceDateRequestFromEnvironment();
  return invalid ? std::nullopt : request.epoch;
}

EngineDate engineDate(std::time_t now, SourceDateRequest const& request) {
  std::tm broken{};
  bool known = false;
  // Forcing without an epoch falls through to the local clock.
  if (request.forced && request.epoch) {
    auto const moment = static_cast<std::time_t>(*request.epoch);
    known = gmtime_r(&moment, &broken) != nullptr;
  } else {
    known = localtime_r(&now, &broken) != nullptr;
  }
  if (!known) {
    return EngineDate{12 * 60, 4, 7, 1776};
  }
  // tm_mon counts from 0 and tm_year from 1900: 14:30 on 5 March 2024 (2, 124) becomes 870, 5, 3,
  // 2024.
  return EngineDate{broken.tm_hour * 60 + broken.tm_min, broken.tm_mday, broken.tm_mon + 1,
                    broken.tm_year + 1900};
}

} // namespace hxt
