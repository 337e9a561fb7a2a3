// zdw::Mutation of Mutation.h.
#include "web/Mutation.h"

#include "web/APIRequest.h"

namespace zdw {

std::shared_ptr<hxc::JSONObject> Mutation::jsonRepresentation() {
  auto dictionary = members ? std::make_shared<hxc::JSONDictionary>(*members) : std::make_shared<hxc::JSONDictionary>();
  dictionary->members[hxc::String("verb")] = std::make_shared<hxc::JSONString>(APIVerbString(verb));
  dictionary->members[hxc::String("method")] = std::make_shared<hxc::JSONNumber>(static_cast<int64_t>(method));
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>> Mutation::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  std::shared_ptr<hxc::BaseError<>> error;
  hxc::String const verbText = stringForKey(json, hxc::String("verb"), error);
  if (error) {
    return error;
  }
  int64_t const methodValue = integerForKey(json, hxc::String("method"), error);
  if (error) {
    return error;
  }
  verb = APIVerbFromString(verbText);
  method = static_cast<hxc::EHTTPMethod>(methodValue);
  members = std::make_shared<hxc::JSONDictionary>(*std::static_pointer_cast<hxc::JSONDictionary>(json));
  return nullptr;
}

std::shared_ptr<APIRequest> Mutation::request() const {
  auto request = std::make_shared<APIRequest>();
  request->safeInit(method, verb);
  return request;
}

} // namespace zdw
