// zd::distinguishingDisplayNames: the names under which a set of files is shown together (the
// project windows' titles, the Recent Documents menu). A file is shown by its name; files that
// share a name are told apart by as many of their last folders as it takes, "main.tex — thesis"
// and "main.tex — letters", as editors do when names clash.
//
// Threads: any (the first is a pure function; the others read the cloud projects' cached titles).
#pragma once

#include <string>
#include <vector>

namespace zd {

// The shown name of each path, in order. The same path twice is one file and adds nothing.
[[nodiscard]] std::vector<std::string> distinguishingDisplayNames(std::vector<std::string> const& paths);

// As distinguishingDisplayNames for the documents shown in windows, where a file of a cloud
// project's working copy (zdw::workingCopyOwner) is told apart by the project's name and its
// folders in the project ("root.tex — Shared Paper"), never by the working copy's folders.
[[nodiscard]] std::vector<std::string> shownDocumentDisplayNames(std::vector<std::string> const& paths);

// The names of the recent documents (root files' paths): a cloud project's root, kept by its
// working copy's path, is shown by the project's name; every other file as
// distinguishingDisplayNames shows it.
[[nodiscard]] std::vector<std::string> recentDocumentDisplayNames(std::vector<std::string> const& paths);

} // namespace zd
