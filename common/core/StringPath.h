// Free functions of the path strings: joining components and the user's home folder. The
// path members themselves are in the "Path strings" section of String.h.
//
// Stateless; any thread.
#pragma once

#include <vector>

#include "common/core/String.h"

namespace hxc {

// The components with "/" between neighbours: a plain join that neither adds nor removes
// separators inside the elements (["", "a"] gives "/a", ["a/", "b"] gives "a//b").
[[nodiscard]] String stringByJoiningPathComponents(std::vector<String> const& components);

// The home folder of the user the process runs as, from the password database entry of the
// current user id (HOME is not consulted). Only when the user id has no entry does it fall
// back to HOME; the empty String when that is unset too.
[[nodiscard]] String homeFolderPath();

} // namespace hxc
