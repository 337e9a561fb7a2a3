// The path texts of the API verbs (APIVerb.h).
#include "web/APIVerb.h"

#include <array>
#include <string>

namespace zdw {

namespace {

// Translates between API verbs and their path texts through one table indexed by the enum's value,
// so a new verb needs its text at exactly that position. Slot 0 belongs to kAPIVerbNone and is
// read in neither direction.
constexpr std::array<char const*, 11> kVerbTexts = {
    "",      "heartbeat", "account", "signin",  "signout",       "index",
    "sub",   "projects",  "folders", "files",   "collaborations",
};

} // namespace

hxc::String APIVerbString(EAPIVerb verb) {
  int32_t const value = static_cast<int32_t>(verb);
  // The comparison is signed, so a negative value is refused before it can become a huge index.
  // With 11 entries, 10 is the last value accepted.
  if (value < 1 || value >= static_cast<int32_t>(kVerbTexts.size())) {
    return hxc::String();
  }
  return hxc::String(kVerbTexts[static_cast<size_t>(value)]);
}

EAPIVerb APIVerbFromString(hxc::String const& text) {
  std::string const bytes = text.getStdString();
  if (bytes.empty()) {
    return kAPIVerbNone;
  }
  for (size_t index = 1; index < kVerbTexts.size(); ++index) {
    if (bytes == kVerbTexts[index]) {
      return static_cast<EAPIVerb>(index);
    }
  }
  return kAPIVerbNone;
}

} // namespace zdw
