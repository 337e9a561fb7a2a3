// Hard wrapping of the editor's "Hard 80-character wrap" mode: where to break one over-long
// line, and a whole text rewrapped line by line. Widths and indices count code points; lines
// are never joined.
//
// Free functions, stateless; any thread.
#pragma once

#include <cstdint>

#include "common/core/Range.h"
#include "common/core/String.h"

namespace zd {

// The absolute index before which the line in range is to be cut so that its first part fits
// the width, or -1 when the line fits or cannot be broken. Breaks fall on white space or
// another non-word character (never a letter, digit, backslash or newline), never on the
// line's first character: the last candidate within the width first, else the first beyond it.
[[nodiscard]] int64_t firstBreakInRange(hxc::String const& text, hxc::Range const& range, int64_t width);

// The text with every line longer than the width broken into several lines; broken lines lose
// their indentation and the white space around the breaks.
[[nodiscard]] hxc::String rewrappedStringForColumnWidth(hxc::String const& text, int64_t width);

} // namespace zd
