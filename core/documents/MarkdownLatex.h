// The LaTeX renderer of the Markdown parser: mkd2latex translates a Markdown text into a complete
// LaTeX document that pdflatex, xelatex and lualatex all typeset. Everything is allocated per
// call; any thread.
#pragma once

#include <cstddef>

#include "common/core/String.h"
#include "core/documents/Markdown.h"

namespace zd {

// The complete LaTeX document for a Markdown text.
[[nodiscard]] hxc::String mkd2latex(hxc::String const& text);

namespace md {
// Appends the bytes with LaTeX's special characters escaped.
void latex_text_escape(buf* out, uint8_t const* bytes, size_t length);
// The LaTeX renderer table.
[[nodiscard]] md_callbacks const& md_latex_callbacks();
} // namespace md

} // namespace zd
