// hxc::HTTPError: the failure of an HTTP exchange, a plain library error that also carries the
// HTTP status code (0 for every failure that is not a bad status).
//
// Immutable once made; shared freely between threads. Made only by makeHTTPError; where a
// plain error is expected it is passed as its base, BaseError<>.
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/BaseError.h"

namespace hxc {

class HTTPError : public BaseError<> {
public:
  int32_t statusCode = 0;
};

[[nodiscard]] std::shared_ptr<HTTPError> makeHTTPError(int32_t statusCode, String const& message);

} // namespace hxc
