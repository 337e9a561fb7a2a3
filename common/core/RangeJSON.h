// The JSON form of hxc::Range (saved document locations): {"location", "length"} as Integer
// numbers, the length's 64 bits stored as a signed value.
//
// Free functions rather than members, so that the range stays a header-only value type that
// knows nothing of JSON. Stateless; any thread.
#pragma once

#include <memory>

#include "common/core/BaseError.h"
#include "common/core/Range.h"

namespace hxc {

class JSONObject;

[[nodiscard]] std::shared_ptr<JSONObject> jsonRepresentation(Range const& range);

// Reads "length" first and stores it, then "location", each stored right after its look-up (a
// failed one as 0); a Double is truncated toward zero. Fields after a failure keep their values.
[[nodiscard]] std::shared_ptr<BaseError<>> initWithJSONRepresentation(Range& range,
                                                                      std::shared_ptr<JSONObject> const& json);

} // namespace hxc
