// zdw::APIError and zdw::EAPIErrorCode: the web service's numbered error codes, the text an
// error reply carries for each in its "type", and the text shown to the user.
//
// Plain immutable values once made; shared freely between threads.
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace zdw {

enum EAPIErrorCode : int32_t {
  kAPIErrorUnknown = 0,
  kAPIErrorNotImplemented = 1,
  kAPIErrorBadClientVersion = 2,
  kAPIErrorBadAuthentication = 3,
  kAPIErrorNoAccess = 4,
  kAPIErrorBadRequest = 5,
  kAPIErrorBadRequestData = 6,
  kAPIErrorProjectQuotaExceeded = 7,
  kAPIErrorCollaboratorQuotaExceeded = 8,
  kAPIErrorUserUpdateFailed = 9,
  kAPIErrorProjectUpdateFailed = 10,
  kAPIErrorCollaboratorUpdateFailed = 11,
  kAPIErrorFileUpdateFailed = 12,
  kAPIErrorDatabaseOperationFailed = 13,
  kAPIErrorResponseSynthesisFailed = 14,
};

// "not_implemented" ... "response_synthesis_failed"; "unknown_error" for 0 and any value outside
// 1 to 14.
[[nodiscard]] hxc::String APIErrorCodeString(EAPIErrorCode code);
// The code whose text equals the given one exactly (case-sensitive); 0 when none does.
[[nodiscard]] EAPIErrorCode APIErrorCodeFromString(hxc::String const& text);

class APIError {
public:
  // Reads the code from its text and keeps the message. Cannot fail.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::String const& codeText, hxc::String const& message);

  // The message, " (Code ", the code's text and ")".
  [[nodiscard]] hxc::String displayableString() const;

  EAPIErrorCode code = kAPIErrorUnknown;
  hxc::String message;
};

} // namespace zdw
