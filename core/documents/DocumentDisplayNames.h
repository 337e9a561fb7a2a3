// zd::distinguishingDisplayNames: the names under which a set of files is shown together (the
// project windows' titles, the Recent Documents menu). A file is shown by its name; files that
// share a name are told apart by as many of their last folders as it takes, "main.tex — thesis"
// and "main.tex — letters", as editors do when names clash.
//
// Threads: any (pure functions).
#pragma once

#include <string>
#include <vector>

namespace zd {

// The shown name of each path, in order. The same path twice is one file and adds nothing.
[[nodiscard]] std::vector<std::string> distinguishingDisplayNames(std::vector<std::string> const& paths);

} // namespace zd
