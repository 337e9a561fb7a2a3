// Sectioning levels of the outline, from paragraph (1) up to part (6), with the root (7) above
// them all, and their display names and LaTeX commands.
//
// Plain functions; any thread.
#pragma once

#include <cstdint>

#include "common/core/String.h"

namespace zd {

enum ZDParserStructureLevel : int64_t {
  ZDParserStructureLevelUnknown = 0,
  ZDParserStructureLevelParagraph = 1,
  ZDParserStructureLevelSubsubsection = 2,
  ZDParserStructureLevelSubsection = 3,
  ZDParserStructureLevelSection = 4,
  ZDParserStructureLevelChapter = 5,
  ZDParserStructureLevelPart = 6,
  ZDParserStructureLevelRoot = 7,
};

// "Unknown", "Paragraph" ... "Part"; "ROOT" for 7 and above.
[[nodiscard]] hxc::String TranslateParserStructureLevel(int64_t level);
// "\paragraph" ... "\part" for 1 to 6; empty otherwise.
[[nodiscard]] hxc::String ParserStructureLevelToLatexCommand(int64_t level);

} // namespace zd
