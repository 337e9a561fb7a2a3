// zdw::Credentials: who the web-service account is (username, e-mail, published id) and the
// secrets that prove it (password, session key, with the session id). Two stored forms: the
// keychain form with everything, and the pseudo form with the identity alone, which is what
// the pseudo-credentials file holds (Authenticator.h).
//
// Credentials are pseudo when the password and the session key are both empty: they name the
// account but cannot authenticate it. Filled once, then only read: shared between threads as an
// immutable value (the API client replaces its credentials as a whole).
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/BaseError.h"
#include "common/core/JSONObject.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/String.h"

namespace zdw {

class Credentials final : public hxc::JSONSerialisable {
public:
  // "Username and email may not be blank." when both are empty (the credentials are then not
  // to be used).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::String const& username, hxc::String const& email,
                                                      hxc::String const& pubId, hxc::String const& password,
                                                      int64_t sessionId, hxc::String const& sessionKey);

  // The keychain form: "username", "email", "pub_id", "password", "session_key", "session_id".
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override { return jsonRepresentationImpl(false); }
  // The pseudo form: "username", "email" and "pub_id" only.
  [[nodiscard]] std::shared_ptr<hxc::JSONObject> pseudoJSONRepresentation() { return jsonRepresentationImpl(true); }
  [[nodiscard]] std::shared_ptr<hxc::JSONObject> jsonRepresentationImpl(bool pseudo) const;

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override {
    return initWithJSONRepresentationImpl(json, false);
  }
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithPseudoJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) {
    return initWithJSONRepresentationImpl(json, true);
  }
  // The three identity strings (first failure unchanged); then, unless pseudo, "password"
  // (required), "session_id" (0 when unreadable) and "session_key", or else a string
  // "session_id" as the session key.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentationImpl(
      std::shared_ptr<hxc::JSONObject> const& json, bool pseudo);

  [[nodiscard]] bool arePseudo() const { return password.length() == 0 && sessionKey.length() == 0; }

  int64_t sessionId = 0;
  hxc::String username;
  hxc::String email;
  hxc::String pubId;
  hxc::String password;
  hxc::String sessionKey;
};

} // namespace zdw
