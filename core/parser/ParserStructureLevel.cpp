/*
 * Maps outline levels to display names and LaTeX commands through tables indexed by the level
 * itself.
 */
#include "core/parser/ParserStructureLevel.h"

namespace zd {

hxc::String TranslateParserStructureLevel(int64_t level) {
  static char const* const names[] = {"Unknown", "Paragraph", "Subsubsection", "Subsection",
                                      "Section", "Chapter",   "Part"};
  // The table ends at index 6, so higher levels must leave here; negative ones are caught before
  // the lookup below.
  if (level >= 7) {
    return hxc::String("ROOT");
  }
  return hxc::String(level < 0 ? "Unknown" : names[level]);
}

hxc::String ParserStructureLevelToLatexCommand(int64_t level) {
  static char const* const commands[] = {"", "\\paragraph", "\\subsubsection", "\\subsection",
                                         "\\section", "\\chapter", "\\part"};
  if (level < 1 || level > 6) {
    return hxc::String();
  }
  return hxc::String(commands[level]);
}

} // namespace zd
