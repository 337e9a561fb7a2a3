// zd::LatexParser::ConstCore: the LaTeX parser's table, one per process: the command families
// it reads by name and those that include files, the four families its rules use directly, the
// names of verbatim environments and inline verbatim commands, and the character sets of its
// rules.
//
// Built once, on the first call of singleton() (the application's warm-up task makes that call
// in the background, so the first parse does not pay for it), under a once-only guard; then only
// read, by every parser on any thread, without locks. Every parser holds the same core, so a
// command's family is told by comparing its template pointer with the core's.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/core/CharacterSet.h"
#include "common/core/String.h"
#include "core/parser/LatexParser.h"

namespace zd {

class ParserCommandTemplate;

class LatexParser::ConstCore {
public:
  // The process's core: built on the first call, the same object afterwards.
  [[nodiscard]] static std::shared_ptr<ConstCore const> singleton();
  // The command families the table is made of, in their fixed order (built once; the include
  // families among them keep this order in includeTemplates).
  [[nodiscard]] static std::vector<std::shared_ptr<ParserCommandTemplate>> const& familyTemplates();

  // Environments whose body is not parsed: code listings, code the engine runs, the comment
  // environments, and filecontents (the file it writes is not the document's text).
  std::set<hxc::String> verbatimEnvironments;
  std::set<hxc::String> commentEnvironments;
  // Commands whose argument is read raw, by the way it is delimited: a repeated character
  // (\lstinline, \verb, \mintinline after its braced language), vertical bars (\path) or braces
  // up to the first closing one (\Configure, \regexp). inlineVerbatimCommands is their union.
  std::set<hxc::String> inlineListingCommands;
  std::set<hxc::String> verbCommands;
  std::set<hxc::String> inlineMintedCommands;
  std::set<hxc::String> inlineVerbatimCommands;
  std::set<hxc::String> pipeDelimitedVerbatimCommands;
  std::set<hxc::String> curlyDelimitedVerbatimCommands;
  // An include file name holding one of these ('#', '\' and the object placeholder) names a
  // macro parameter or a command, not a file, and is not looked up. (There is no set of file-name
  // characters: an unbraced file name runs to the next blank, as TeX reads it.)
  hxc::CharacterSet illegalIncludeCharacters;
  // A text token holding one of these counts as a word.
  hxc::CharacterSet letterCharacters;
  // The families the environment, sectioning and detokenize rules read with; not in the maps.
  std::shared_ptr<ParserCommandTemplate> beginTemplate;
  std::shared_ptr<ParserCommandTemplate> endTemplate;
  std::shared_ptr<ParserCommandTemplate> structureTemplate;
  std::shared_ptr<ParserCommandTemplate> detokenizeTemplate;
  // The families with an include hook, in family order: tried in turn on a command they claim.
  std::vector<std::shared_ptr<ParserCommandTemplate>> includeTemplates;
  // Every name a family without an include hook claims, to that family (a later family would
  // take a name from an earlier one).
  std::map<hxc::String, std::shared_ptr<ParserCommandTemplate>> templatesByCommand;
  // The command names, in ASCII as the parser spells them for look-ups, that a rule past the
  // name token may know: those of every family above and "write" and "graphicspath", which the
  // command rule reads itself. Derived from the tables so that the many commands no family
  // knows cost one hash look-up instead of a search of every family.
  std::unordered_set<std::string> namesRulesMayKnow;
};

} // namespace zd
