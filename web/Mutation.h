// zdw::Mutation: the stored record of one offline change to a cloud project, as far as the
// account's caches keep it: the API verb it addresses (stored as the verb's path text), the
// HTTP method and the change's own members, kept whole. The queue that sends mutations is
// built elsewhere; here they are only read, kept and written back.
//
// Created empty and shared, filled once; not synchronised.
#pragma once

#include <memory>

#include "common/core/BaseError.h"
#include "common/core/JSONObject.h"
#include "common/core/JSONSerialisable.h"
#include "common/system/HTTPRequest.h"
#include "web/APIVerb.h"

namespace zdw {

class APIRequest;

class Mutation final : public hxc::JSONSerialisable {
public:
  // The members, with "verb" (path text) and "method" (integer) written over them.
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  // A dictionary with the string "verb" and the integer "method"; other members are kept.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;

  // A new request for the verb and method.
  [[nodiscard]] std::shared_ptr<APIRequest> request() const;

  EAPIVerb verb = kAPIVerbNone;
  hxc::EHTTPMethod method = hxc::HTTPMethodGET;
  std::shared_ptr<hxc::JSONDictionary> members;
};

} // namespace zdw
