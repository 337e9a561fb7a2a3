// hxt::mayWriteBelow, hxt::writeCheckBelow and hxt::reallyLiesBelow: the one rule by which a
// typesetting run may reach the files of its job's folder, on every route that runs the engine
// (the hxt tools and the application): a run writes only below its job's folder, never through
// a symbolic link that leads out of it, and never to a pipe; what it reads from the job's folder
// really lies in it. A refused name is refused when the run opens it, so the run reports it as
// TeX does ("I can't write on file", "File not found").
//
// Free functions; thread-safe (they only ask the disk).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tex/files/FileSystemProxy.h"

namespace hxt {

// Whether a file of that relative name can be written into the folder: the name is relative,
// has no ".." step, is not a folder there nor a link to nowhere (writing would create the
// link's target), and no existing step on its way (the file itself included) really lies
// outside the folder. A folder that is not there yet holds nothing that leads outside.
[[nodiscard]] bool mayWriteBelow(std::filesystem::path const& folder, std::string const& name);

// A write check for FileSystemProxy::setWriteCheck: the requested name, without leading "./",
// must not begin with "|" (pdfTeX opens such a name as a pipe to a command; a run here never
// starts a command) and must satisfy mayWriteBelow for every one of the folders.
[[nodiscard]] FileSystemProxy::WriteCheck writeCheckBelow(std::vector<std::filesystem::path> folders);

// Whether the file at the absolute path really lies below the folder once every symbolic link
// on the way (the file's own included) is followed; for steps that do not exist yet the path
// is taken as written.
[[nodiscard]] bool reallyLiesBelow(std::filesystem::path const& folder, std::filesystem::path const& path);

} // namespace hxt
