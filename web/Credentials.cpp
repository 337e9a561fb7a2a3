// zdw::Credentials of Credentials.h.
#include "web/Credentials.h"

namespace zdw {

std::shared_ptr<hxc::BaseError<>> Credentials::init(hxc::String const& theUsername, hxc::String const& theEmail,
                                                    hxc::String const& thePubId, hxc::String const& thePassword,
                                                    int64_t theSessionId, hxc::String const& theSessionKey) {
  username = theUsername;
  email = theEmail;
  if (username.length() == 0 && email.length() == 0) {
    return hxc::makeError("Username and email may not be blank.");
  }
  pubId = thePubId;
  password = thePassword;
  sessionId = theSessionId;
  sessionKey = theSessionKey;
  return nullptr;
}

std::shared_ptr<hxc::JSONObject> Credentials::jsonRepresentationImpl(bool pseudo) const {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  dictionary->members[hxc::String("username")] = std::make_shared<hxc::JSONString>(username);
  dictionary->members[hxc::String("email")] = std::make_shared<hxc::JSONString>(email);
  dictionary->members[hxc::String("pub_id")] = std::make_shared<hxc::JSONString>(pubId);
  if (!pseudo) {
    dictionary->members[hxc::String("password")] = std::make_shared<hxc::JSONString>(password);
    dictionary->members[hxc::String("session_key")] = std::make_shared<hxc::JSONString>(sessionKey);
    dictionary->members[hxc::String("session_id")] = std::make_shared<hxc::JSONNumber>(sessionId);
  }
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>> Credentials::initWithJSONRepresentationImpl(std::shared_ptr<hxc::JSONObject> const& json,
                                                                            bool pseudo) {
  std::shared_ptr<hxc::BaseError<>> error;
  username = stringForKey(json, hxc::String("username"), error);
  if (error) {
    return error;
  }
  email = stringForKey(json, hxc::String("email"), error);
  if (error) {
    return error;
  }
  pubId = stringForKey(json, hxc::String("pub_id"), error);
  if (error) {
    return error;
  }
  if (pseudo) {
    password = hxc::String();
    sessionKey = hxc::String();
    sessionId = 0;
    return nullptr;
  }
  password = stringForKey(json, hxc::String("password"), error);
  if (error) {
    return error;
  }
  std::shared_ptr<hxc::BaseError<>> ignored;
  sessionId = integerForKey(json, hxc::String("session_id"), ignored);
  if (ignored) {
    sessionId = 0;
  }
  sessionKey = stringForKey(json, hxc::String("session_key"), error);
  if (error) {
    sessionKey = stringForKey(json, hxc::String("session_id"), error);
    if (error) {
      return error;
    }
  }
  return nullptr;
}

} // namespace zdw
