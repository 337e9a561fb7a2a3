// zdw::APIError of APIError.h and the table of error codes.
#include "web/APIError.h"

#include <array>

namespace zdw {

namespace {

constexpr std::array<char const*, 15> kErrorCodeTexts = {
    "unknown_error",           "not_implemented",         "bad_client_version",
    "bad_authentication",      "no_access",               "bad_request",
    "bad_request_data",        "project_quota_exceeded",  "collaborator_quota_exceeded",
    "user_update_failed",      "project_update_failed",   "collaborator_update_failed",
    "file_update_failed",      "database_operation_failed", "response_synthesis_failed",
};

} // namespace

hxc::String APIErrorCodeString(EAPIErrorCode code) {
  int32_t const value = static_cast<int32_t>(code);
  if (value < 1 || value >= static_cast<int32_t>(kErrorCodeTexts.size())) {
    return hxc::String(kErrorCodeTexts[0]);
  }
  return hxc::String(kErrorCodeTexts[static_cast<size_t>(value)]);
}

EAPIErrorCode APIErrorCodeFromString(hxc::String const& text) {
  std::string const bytes = text.getStdString();
  for (size_t index = 1; index < kErrorCodeTexts.size(); ++index) {
    if (bytes == kErrorCodeTexts[index]) {
      return static_cast<EAPIErrorCode>(index);
    }
  }
  return kAPIErrorUnknown;
}

std::shared_ptr<hxc::BaseError<>> APIError::init(hxc::String const& codeText, hxc::String const& text) {
  code = APIErrorCodeFromString(codeText);
  message = text;
  return nullptr;
}

hxc::String APIError::displayableString() const {
  return message + " (Code " + APIErrorCodeString(code) + ")";
}

} // namespace zdw
