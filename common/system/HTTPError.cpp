// makeHTTPError of HTTPError.h.
#include "common/system/HTTPError.h"

namespace hxc {

std::shared_ptr<HTTPError> makeHTTPError(int32_t statusCode, String const& message) {
  auto error = std::make_shared<HTTPError>();
  error->message = message;
  error->statusCode = statusCode;
  return error;
}

} // namespace hxc
