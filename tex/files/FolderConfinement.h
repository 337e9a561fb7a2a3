// hxt::mayWriteBelow, hxt::writeCheckBelow, hxt::reallyLiesBelow and hxt::readRefusal: the one
// rule by which a typesetting run reaches files, on every route that runs the engine (the hxt
// tools and the application), and by which the application checks what an installed
// distribution's run read. A run writes only below its job's folder, never through a symbolic
// link that leads out of it, never to a hidden name and never to a pipe (pdfTeX's
// openout_any=p). It reads as TeX Live's restricted reading does (openin_any=r): absolute
// paths, "../" and links that lead anywhere, but never a file whose name, as written or once
// the links on its way are followed, passes through a name beginning with "." ("~/.ssh/...",
// ".git/...", a link "key -> ~/.ssh/id_rsa"); nor a pipe or device, which could stall a run
// for good. A refused name is refused when the run
// opens it, so the run reports it ("I can't write on file", "I can't read from file").
//
// Free functions; thread-safe (they only ask the disk).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tex/files/FileSystemProxy.h"

namespace hxt {

// Whether a file of that relative name can be written into the folder: the name is relative,
// has no ".." step and no hidden component (".latexmkrc", ".git/x", as pdfTeX's openout_any=p
// refuses them), is not a folder there nor a link to nowhere (writing would create the link's
// target), and no existing step on its way (the file itself included) really lies outside the
// folder. A folder that is not there yet holds nothing that leads outside.
[[nodiscard]] bool mayWriteBelow(std::filesystem::path const& folder, std::string const& name);

// A write check for FileSystemProxy::setWriteCheck: the requested name, without leading "./",
// must not begin with "|" (pdfTeX opens such a name as a pipe to a command; a run here never
// starts a command) and must satisfy mayWriteBelow for every one of the folders.
[[nodiscard]] FileSystemProxy::WriteCheck writeCheckBelow(std::vector<std::filesystem::path> folders);

// Whether the file at the absolute path really lies below the folder once every symbolic link
// on the way (the file's own included) is followed; for steps that do not exist yet the path
// is taken as written.
[[nodiscard]] bool reallyLiesBelow(std::filesystem::path const& folder, std::filesystem::path const& path);

// Whether a run may read the file of that name, taken below the folder when it is relative
// (the folder is a real path: no symbolic link on its own way, as realFolder gives it; the
// folder's own location is never held against the name). Refused: a name with a component
// that begins with "." (other than "." and ".."); a symbolic link on the way whose target holds
// such a component (followed as the system follows it, "../" after a link climbing from where
// the link leads); a file that is a pipe, socket or device. A name that does not lead to a file
// is not refused (opening it fails on its own). `checkWritten` false leaves the name's own
// components to the caller (a distribution's run, which judged them as written already, names
// files its search found in hidden folders of its own). With `resolved`, the file's real path
// when the name leads to one (the file to open: the one the rule looked at), else "".
[[nodiscard]] EReadRefusal readRefusal(std::string const& folder, std::string const& name, bool checkWritten = true,
                                       std::string* resolved = nullptr);
// readRefusal for a path as a document's run asks for it, the document's folder given as written
// and as its real path: a relative path is taken below the folder; an absolute one below the
// folder as written is judged by its part below it (the folder's own location is never held
// against it); any other absolute path from the root. With an empty real folder only absolute
// paths outside it are judged. `checkWritten` as for readRefusal.
[[nodiscard]] EReadRefusal documentReadRefusal(std::string const& folder, std::string const& realFolder,
                                               std::string const& path, bool checkWritten = true,
                                               std::string* resolved = nullptr);
// The folder's real path (every link on its way followed), "" when it cannot be resolved.
[[nodiscard]] std::string realFolder(std::string const& folder);
// Why a refused read was refused, as the messages say it: "a hidden file", "a link to a hidden
// file", "not a file"; "" for None.
[[nodiscard]] char const* readRefusalReason(EReadRefusal refusal);
// Whether a path component begins with "." and is neither "." nor "..".
[[nodiscard]] bool isHiddenComponent(std::string_view component);
// Whether any component of the path, as written, is hidden (".git/../chap.tex" is).
[[nodiscard]] bool namesHiddenComponent(std::string_view path);

} // namespace hxt
