// The JSON form of hxc::Range. Stateless; any thread.
#include "common/core/RangeJSON.h"

#include <cstdint>

#include "common/core/JSONObject.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/String.h"

namespace hxc {

// Stores a range as a dictionary of two numbers and reads it back field by field, wrapping a
// look-up error in one that names the field. Reading writes straight into the caller's range, so a
// failure can leave it partly changed.
std::shared_ptr<JSONObject> jsonRepresentation(Range const& range) {
  JSONDictionary::Members members;
  members.emplace(String("location"), std::make_shared<JSONNumber>(range.location));
  // A length of 2^64 - 1 becomes -1 here, and the cast back on reading restores it.
  members.emplace(String("length"), std::make_shared<JSONNumber>(static_cast<int64_t>(range.length)));
  return std::make_shared<JSONDictionary>(std::move(members));
}

std::shared_ptr<BaseError<>> initWithJSONRepresentation(Range& range, std::shared_ptr<JSONObject> const& json) {
  std::shared_ptr<BaseError<>> error;
  range.length = static_cast<uint64_t>(JSONSerialisable::integerForKey(json, String("length"), error));
  if (error) {
    return makeError(String("Range::initWithJSONRepresentation: failed to deserialise length"), error);
  }
  range.location = JSONSerialisable::integerForKey(json, String("location"), error);
  if (error) {
    return makeError(String("Range::initWithJSONRepresentation: failed to deserialise location"), error);
  }
  return nullptr;
}

} // namespace hxc
