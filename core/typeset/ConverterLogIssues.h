// zd::converterLogIssues: the issues a DVI or PostScript converter (dvips, dvipdfm, dvipdfmx)
// reports on its standard error, which never reach the TeX log: the figures it could not find.
// The converters carry on without them (dvips and dvipdfm) or stop (dvipdfmx); either way the
// document comes out without its figure, so each is an error, pointing at no source line.
//
// Threads: any; no state.
#pragma once

#include <memory>
#include <vector>

#include "common/core/String.h"
#include "core/typeset/TypesetVocabulary.h"
#include "core/typeset/ZendriTypesetIssue.h"

namespace zd {

// The issues of one converter step's log, in the order they were printed; none for a tool that
// is not a DVI converter.
[[nodiscard]] std::vector<std::shared_ptr<ZendriTypesetIssue>> converterLogIssues(TexTool tool, hxc::String const& log);

} // namespace zd
