// Building the LaTeX parser's core from the command families, once per process.
#include "core/parser/LatexParserConstCore.h"

#include <mutex>

#include "core/commands/ParserCommandTemplate.h"
#include "core/settings/ApplicationFacts.h"

namespace zd {

namespace {

// Fills the parser's one shared table from the command family templates and hands the same
// read-only object to its callers. The build walks the family list in order, puts each family
// either into the include list or into the map by command name, then adds the verbatim names and
// character sets, and last derives the set of known names. The order inside the build matters,
// because the derived sets take in only what was stored before them. The table and the family list
// are both created on first use and then reused.
std::set<hxc::String> latexConstCoreNames(std::initializer_list<char const*> names) {
  std::set<hxc::String> set;
  for (char const* name : names) {
    set.insert(hxc::String(name));
  }
  return set;
}

// Puts one question mark for each code point outside ASCII, so a, U+00E9, b becomes a?b. Names
// that differ only in such characters therefore fall together.
std::string latexConstCoreAscii(hxc::String const& name) {
  std::string ascii;
  name.iterateOverCodepoints(hxc::Range(0, name.length()), [&ascii](uint64_t, char32_t c) {
    ascii.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return true;
  });
  return ascii;
}

// Works on a mutable object but returns a pointer to const, so the table is filled in here and
// callers can only read it.
std::shared_ptr<LatexParser::ConstCore const> latexConstCoreBuild() {
  auto core = std::make_shared<LatexParser::ConstCore>();
  for (auto const& family : LatexParser::ConstCore::familyTemplates()) {
    // The continue keeps the names of an include family out of templatesByCommand; such a family
    // is reached through the list alone.
    if (family->isIncludeCommand()) {
      core->includeTemplates.push_back(family);
      continue;
    }
    for (auto const& name : family->commands()) {
      core->templatesByCommand[name] = family;
    }
  }
  core->illegalIncludeCharacters = hxc::CharacterSet(hxc::String("#\\"))
                                       .similarSetIncludingCharacters({static_cast<uint32_t>(ZDObjectPlaceholderCharacter())});
  core->inlineListingCommands = latexConstCoreNames({"lstinline"});
  core->verbCommands = latexConstCoreNames({"verb"});
  core->inlineMintedCommands = latexConstCoreNames({"mintinline"});
  core->pipeDelimitedVerbatimCommands = latexConstCoreNames({"path"});
  core->curlyDelimitedVerbatimCommands = latexConstCoreNames({"Configure", "regexp"});
  // Pointers spare a copy of the five sets. The union is taken once all five are filled; a further
  // set of inline verbatim commands must be listed here too, or inlineVerbatimCommands would lack
  // its names.
  for (auto const* set : {&core->inlineListingCommands, &core->verbCommands, &core->inlineMintedCommands,
                          &core->pipeDelimitedVerbatimCommands, &core->curlyDelimitedVerbatimCommands}) {
    core->inlineVerbatimCommands.insert(set->begin(), set->end());
  }
  core->letterCharacters = hxc::CharacterSet::letterCharacterSet();
  core->commentEnvironments = latexConstCoreNames({"comment"});
  core->verbatimEnvironments = latexConstCoreNames(
      {"verbatim", "Verbatim", "lstlisting", "minted", "luacode", "python", "java", "filecontents"});
  // Comment environments are in both sets: a test against verbatimEnvironments covers them, and
  // commentEnvironments still tells them apart.
  core->verbatimEnvironments.insert(core->commentEnvironments.begin(), core->commentEnvironments.end());
  core->beginTemplate = ParserCommandTemplate::beginCommand();
  core->endTemplate = ParserCommandTemplate::endCommand();
  core->structureTemplate = ParserCommandTemplate::structureCommand();
  core->detokenizeTemplate = ParserCommandTemplate::detokenizeCommand();

  // This assignment replaces the whole set, so it has to come before the calls of know below,
  // which only add.
  core->namesRulesMayKnow = {"write", "graphicspath"};
  auto know = [&core](std::set<hxc::String> const& names) {
    for (auto const& name : names) {
      core->namesRulesMayKnow.insert(latexConstCoreAscii(name));
    }
  };
  for (auto const& family : core->includeTemplates) {
    know(family->commands());
  }
  for (auto const& [name, family] : core->templatesByCommand) {
    know({name});
  }
  // These templates are dereferenced here, so they have to be assigned before this loop runs.
  for (auto const& family : {core->beginTemplate, core->endTemplate, core->structureTemplate}) {
    know(family->commands());
  }
  return core;
}

} // namespace

// Concurrent first callers wait in call_once until the table is complete. If the build throws, the
// flag stays unset and the next call tries again.
std::shared_ptr<LatexParser::ConstCore const> LatexParser::ConstCore::singleton() {
  static std::once_flag once;
  static std::shared_ptr<ConstCore const> shared;
  std::call_once(once, [] { shared = latexConstCoreBuild(); });
  return shared;
}

// The vector is allocated once and not deleted, so the returned reference stays valid even while
// other statics are destroyed at exit. Position matters when adding a family: of two non-include
// families that claim one name, the later entry gets it.
std::vector<std::shared_ptr<ParserCommandTemplate>> const& LatexParser::ConstCore::familyTemplates() {
  static auto const* const families = new std::vector<std::shared_ptr<ParserCommandTemplate>>{
      ParserCommandTemplate::todoCommand(),
      ParserCommandTemplate::labelCommand(),
      ParserCommandTemplate::tikzExternalizeCommand(),
      ParserCommandTemplate::bibitemCommand(),
      ParserCommandTemplate::basicMakeindexCommands(),
      ParserCommandTemplate::newindexCommand(),
      ParserCommandTemplate::printIndexCommand(),
      ParserCommandTemplate::splitIndexSensitiveMakeindexCommands(),
      ParserCommandTemplate::luaTeXOnlyCommands(),
      ParserCommandTemplate::pdfTeXOnlyCommands(),
      ParserCommandTemplate::xeTeXOnlyCommands(),
      ParserCommandTemplate::pdfTeXFamilyOnlyCommands(),
      ParserCommandTemplate::basicGlossariesCommands(),
      ParserCommandTemplate::tcbUseLibraryCommand(),
      ParserCommandTemplate::multibibCommands(),
      ParserCommandTemplate::bibliographyCommand(),
      ParserCommandTemplate::newcommandCommand(),
      ParserCommandTemplate::sweaveCommands(),
      ParserCommandTemplate::nonZendriTeXCommands(),
      ParserCommandTemplate::declaremathoperatorCommand(),
      ParserCommandTemplate::defletCommand(),
      ParserCommandTemplate::photoCommand(),
      ParserCommandTemplate::useTikzLibraryCommand(),
      ParserCommandTemplate::newEnvironmentCommand(),
      ParserCommandTemplate::abstractCommand(),
      ParserCommandTemplate::captionCommand(),
      ParserCommandTemplate::nomenclatureCommands(),
      ParserCommandTemplate::newGlossaryCommand(),
      ParserCommandTemplate::noidxCommands(),
      ParserCommandTemplate::istFilenameCommand(),
      ParserCommandTemplate::subfileCommand(),
      ParserCommandTemplate::inputCommand(),
      ParserCommandTemplate::titleCommand(),
      ParserCommandTemplate::cvSection(),
      ParserCommandTemplate::loadProblemCommandsA(),
      ParserCommandTemplate::loadProblemCommandsB(),
      ParserCommandTemplate::importCommand(),
      ParserCommandTemplate::contextSmokingGun(),
      ParserCommandTemplate::passOptionsToPackageCommand(),
  };
  return *families;
}

} // namespace zd
