// The file-name extensions of each document model (lower case, without the dot), and of the
// images a project may hold. Each set is process-wide, built once on first use (any thread) and
// only read afterwards.
#pragma once

#include <set>

#include "common/core/String.h"

namespace zd {

[[nodiscard]] std::set<hxc::String> const& ZDDocumentModelMarkdownExtensions();
[[nodiscard]] std::set<hxc::String> const& ZDDocumentModelLatexExtensions();
[[nodiscard]] std::set<hxc::String> const& ZDDocumentModelRWovenLatexExtensions();
[[nodiscard]] std::set<hxc::String> const& ZDDocumentModelPlainTextExtensions();
[[nodiscard]] std::set<hxc::String> const& ZDDocumentModelBibtexExtensions();
[[nodiscard]] std::set<hxc::String> const& imageExtensions();

} // namespace zd
