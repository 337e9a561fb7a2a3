// zd::latexTitleAsTypeset: the words of a sectioning title as the typeset page shows them, for
// the outline: logos (\BibTeX), accents (\'e), special letters (\ss), escaped specials (\&),
// ties, dashes and quotes, and the text of font and emphasis commands (\emph{x}); commands that
// put nothing on the page (\label{x}, \index{x}, \protect, \bfseries) go. What cannot be told
// without typesetting (maths, an unknown command and its arguments) stays as written.
//
// A pure function of its argument; any thread.
#pragma once

#include "common/core/String.h"

namespace zd {

[[nodiscard]] hxc::String latexTitleAsTypeset(hxc::String const& title);

} // namespace zd
