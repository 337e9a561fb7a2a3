// zd::includeRenamesInText: where a LaTeX text names, with \input, \include or \subfile, a file
// that moved (or a file inside a folder that moved), and the name that takes its place, so that
// renaming or moving an included file leaves no stale line behind. Names are read as TeX reads
// them: relative to the folder the project typesets in (the root file's), with ".tex" tried
// after the bare name; a name that left out ".tex" leaves it out again. Commented-out lines are
// left alone. Pure; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "common/core/Range.h"
#include "common/core/String.h"

namespace zd {

struct IncludeRename {
  hxc::Range range;   // of the name between the braces, in the text's characters
  hxc::String oldName;
  hxc::String newName;
  int64_t line = 0;   // counted from 1
};

// The renames of the text's includes that name `from` (or, when `fromIsFolder`, a file below
// it), which is now at `to`; `folder` is the folder names are relative to. Absolute paths.
[[nodiscard]] std::vector<IncludeRename> includeRenamesInText(hxc::String const& text, hxc::String const& folder,
                                                              hxc::String const& from, hxc::String const& to,
                                                              bool fromIsFolder);

} // namespace zd
