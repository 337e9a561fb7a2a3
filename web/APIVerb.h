// zdw::EAPIVerb: the resource that one web API request names, and its path text below the API's
// base URL. Stateless; any thread.
#pragma once

#include <cstdint>

#include "common/core/String.h"

namespace zdw {

enum EAPIVerb : int32_t {
  kAPIVerbNone = 0,
  kAPIVerbHeartbeat = 1,
  kAPIVerbAccount = 2,
  kAPIVerbSignin = 3,
  kAPIVerbSignout = 4,
  kAPIVerbIndex = 5,
  kAPIVerbSub = 6,
  kAPIVerbProjects = 7,
  kAPIVerbFolders = 8,
  kAPIVerbFiles = 9,
  kAPIVerbCollaborations = 10,
};

// "heartbeat", "account", "signin", "signout", "index", "sub", "projects", "folders", "files",
// "collaborations"; the empty text for 0 and any value outside 1 to 10.
[[nodiscard]] hxc::String APIVerbString(EAPIVerb verb);
// The verb whose path text equals the text exactly (case-sensitive); 0 when none does.
[[nodiscard]] EAPIVerb APIVerbFromString(hxc::String const& text);

} // namespace zdw
