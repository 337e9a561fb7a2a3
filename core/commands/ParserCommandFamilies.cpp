// The built-in command families and their hooks: TODO, environment delimiters, captions,
// sectioning, graphics paths and glossaries; engine and shell-escape requirements; index,
// glossary and bibliography runs; input, import and problem loading; labels, abstracts and
// bibliography items; definitions; bibliography databases and styles. The generic include family
// with the package and class tables lives in ParserCommandPackages.cpp.
#include "core/commands/ParserCommandTemplate.h"

#include <map>
#include <string>
#include <utility>

#include "common/core/CharacterSet.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/editor/AutocompleteItem.h"
#include "core/editor/AutocompleteItemContainer.h"
#include "core/parser/Marker.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ParserScopes.h"
#include "core/parser/ScopeTraits.h"
#include "core/settings/LocalisationManager.h"
#include "core/typeset/TypesetRuns.h"

namespace zd {

using Argument = ParserCommandArgumentTemplate;

// Declares, for each family of LaTeX commands, the names it matches, the arguments it reads and
// the hooks that act on a parsed command. Autocomplete hooks add completion items, marker hooks
// add outline entries, traits hooks record requirements and index or bibliography runs, and
// include hooks report files to load; a null hook means the family adds nothing of that kind.
// Hooks address arguments by their position in the template, and an optional argument keeps its
// position when it is absent, so changing a template means renumbering its hooks.
std::shared_ptr<ParserCommandTemplate> commandFamilyMake(std::initializer_list<char const*> names,
                                                         std::vector<std::shared_ptr<Argument>> arguments,
                                                         ParserCommandTemplate::AutocompleteHook autocomplete,
                                                         ParserCommandTemplate::MarkerHook markers,
                                                         ParserCommandTemplate::TraitsHook traits,
                                                         ParserCommandTemplate::IncludeHook include, bool star) {
  std::set<hxc::String> set;
  for (char const* name : names) {
    set.insert(hxc::String(name));
  }
  auto family = std::make_shared<ParserCommandTemplate>();
  family->safeInit(std::move(set), std::move(arguments), std::move(autocomplete), std::move(markers),
                   std::move(traits), std::move(include), star);
  return family;
}

namespace {

// The returned hook holds its own copy of the trait and ignores the command: the mere presence of
// such a command is enough to set the requirement.
ParserCommandTemplate::TraitsHook commandFamilyRequire(ZDScopeTrait trait) {
  return [trait](std::shared_ptr<ParserCommand> const&, std::shared_ptr<ScopeTraits> const& traits) {
    traits->forceScopeToRequire(trait);
  };
}

// An item marker over the command's location; none without a model (a detached parse).
std::shared_ptr<ItemMarker> commandFamilyAddItemMarker(std::shared_ptr<ParserCommand> const& command,
                                                       std::shared_ptr<ParseResults> const& results,
                                                       EZDItemMarkerType type, hxc::String const& title,
                                                       hxc::String const& detail) {
  // Both the location and its model can be missing, so each is tested before use. A caller that
  // goes on to set up the marker has to expect null, as the bibliography hook does.
  auto const location = command->location();
  auto const model = location ? location->model() : nullptr;
  if (!model) {
    return nullptr;
  }
  auto marker = ItemMarker::create(model, location->range(), type, title, detail);
  results->addMarker(marker);
  return marker;
}

// Takes what follows the last slash of the document's path. For "/a/b.tex" the last slash is at 2,
// so five characters from 3 on give "b.tex". An empty result stands for a missing model, document
// or path, and callers then leave out the file name.
hxc::String commandFamilyDisplayName(std::shared_ptr<ParserCommand> const& command) {
  auto const model = command->model();
  auto const document = model ? model->documentCommon() : nullptr;
  if (!document) {
    return hxc::String();
  }
  hxc::String const path = document->filePath();
  if (path.length() == 0) {
    return hxc::String();
  }
  // Starting at -1 makes a path without a slash come out whole, since the substring then begins at
  // 0.
  int64_t slash = -1;
  for (uint64_t index = 0; index < path.length(); ++index) {
    if (path.at(index) == U'/') {
      slash = static_cast<int64_t>(index);
    }
  }
  return path.substring(static_cast<uint64_t>(slash + 1), path.length() - static_cast<uint64_t>(slash + 1));
}

// Ends with a blank line so that more text can be appended directly. When the file name is unknown
// the note is empty rather than a heading with nothing after it.
hxc::String commandFamilyDefinedInNote(std::shared_ptr<ParserCommand> const& command) {
  hxc::String const name = commandFamilyDisplayName(command);
  if (name.length() == 0) {
    return hxc::String();
  }
  return GLM()->getLocalisedStringForKey("definedIn", "Defined in") + hxc::String(": ") + name + hxc::String("\n\n");
}

// Joins the note on the defining file and the definition into one segment. With an unknown file
// the text simply begins at the "Expands to" heading.
AutocompleteDescription commandFamilyExpandsTo(std::shared_ptr<ParserCommand> const& command,
                                               hxc::String const& definition) {
  AutocompleteDescription description;
  description.appendAsSegment(commandFamilyDefinedInNote(command) +
                                  GLM()->getLocalisedStringForKey("expandsTo", "Expands to") + hxc::String(":\n") +
                                  definition,
                              AutocompleteDescriptionSegment::Style(1));
  return description;
}

// Requires a backslash and at least one character after it. Definition hooks test this before
// commandFamilyDefinitionItem, which cuts off the first character: a lone backslash would leave an
// empty key, and an empty name would make the length wrap around.
bool commandFamilyUsableName(hxc::String const& name) { return name.length() >= 2 && name.at(0) == U'\\'; }

// The key drops the backslash while the title keeps it: \foo is looked up as "foo" and shown as
// "\foo". The item still lacks a description, which the calling hook adds.
std::shared_ptr<AutocompleteItem> commandFamilyDefinitionItem(std::shared_ptr<ParserCommand> const& command,
                                                              hxc::String const& name) {
  auto item = std::make_shared<AutocompleteItem>();
  item->safeInit();
  item->setModelLocation(command->location());
  item->setKey(name.substring(1, name.length() - 1));
  item->setTitle(name);
  item->setType(AutocompleteItem::Command);
  return item;
}

// Bare words and key=value pairs separated by blanks; a key may hold commas, a value may be
// quoted. Ordered by bytes.
std::map<std::string, std::string> commandFamilyBlankSeparatedOptions(hxc::String const& text) {
  // For the text name=main style="my file.ist" extra the result is extra with an empty value, name
  // with main, and style with my file.ist. A repeated key keeps its last value.
  std::map<std::string, std::string> entries;
  std::string const bytes = text.getStdString();
  size_t index = 0;
  auto const blank = [](char character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\r';
  };
  while (index < bytes.size()) {
    while (index < bytes.size() && blank(bytes[index])) {
      ++index;
    }
    if (index >= bytes.size()) {
      break;
    }
    std::string key;
    // Only a blank or an equals sign ends a key, which is why a comma can be part of one.
    while (index < bytes.size() && !blank(bytes[index]) && bytes[index] != '=') {
      key.push_back(bytes[index++]);
    }
    std::string value;
    if (index < bytes.size() && bytes[index] == '=') {
      ++index;
      if (index < bytes.size() && bytes[index] == '"') {
        ++index;
        while (index < bytes.size() && bytes[index] != '"') {
          value.push_back(bytes[index++]);
        }
        // Steps over the closing quote. If the quote is never closed, the value runs to the end of
        // the text and index ends up one past the size, which is harmless because every read is
        // guarded by a less-than test.
        ++index;
      } else {
        while (index < bytes.size() && !blank(bytes[index])) {
          value.push_back(bytes[index++]);
        }
      }
    }
    // A value with no key before it, as in =x, is consumed and then dropped. Consuming it matters,
    // since the outer loop advances only through what is read here.
    if (!key.empty()) {
      entries[key] = value;
    }
  }
  return entries;
}

// The run for the job's main index, requested without a subindex name. The index hooks below share
// it so that they all ask for that run in the same way.
std::shared_ptr<IndexerRun> commandFamilyMainIndex() { return IndexerRun::makeindexBasedIndexForSubindex(hxc::String()); }

// Makes an include hook for commands whose files are listed in one argument, given by its
// zero-based position in the template. For \photo that is 2, after the two square arguments. The
// hook sets every output, with no folder adjustment, so nothing is left over from an earlier
// command.
ParserCommandTemplate::IncludeHook commandFamilySplitInclude(size_t argument, EZDDocumentIncludeFileType fileType) {
  return [argument, fileType](std::shared_ptr<ParserCommand> const& command, std::vector<hxc::String>& paths,
                              hxc::String* adjustment, EZDDocumentIncludeFileType* type, bool* append) {
    for (auto const& name : splitIncludeStyleComponents(command->argumentAsString(argument))) {
      paths.push_back(name);
    }
    *adjustment = hxc::String();
    *type = fileType;
    *append = false;
  };
}

} // namespace

// Defines an accessor whose family is built on its first call and then kept for the life of the
// program. Initialisation of a local static is thread-safe, and later callers get the same object.
// The variadic parameter is needed because the commas inside the brace lists and lambdas would
// otherwise split the macro's arguments.
#define ZD_COMMAND_FAMILY(accessor, ...)                                                           \
  std::shared_ptr<ParserCommandTemplate> ParserCommandTemplate::accessor() {                       \
    static std::shared_ptr<ParserCommandTemplate> const family = commandFamilyMake(__VA_ARGS__);   \
    return family;                                                                                 \
  }

// ---- TODO, environments, captions, sectioning, graphics paths, glossaries

ZD_COMMAND_FAMILY(todoCommand, {"todo", "missingfigure"},
                  {Argument::optionalSquareArgument(), Argument::curlyArgument()}, nullptr,
                  [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<ParseResults> const& results) {
                    // The text is argument 1; argument 0 is the optional list in square brackets,
                    // which is not shown. The marker is set up from the command itself, so this
                    // hook does not use commandFamilyAddItemMarker.
                    auto marker = std::make_shared<TODOMarker>();
                    marker->safeInit(command, command->argumentAsString(1));
                    results->addMarker(marker);
                  },
                  nullptr, nullptr, false)
ZD_COMMAND_FAMILY(beginCommand, {"begin"}, {Argument::curlyArgument()}, nullptr, nullptr, nullptr, nullptr, false)
ZD_COMMAND_FAMILY(endCommand, {"end"}, {Argument::curlyArgument()}, nullptr, nullptr, nullptr, nullptr, false)
ZD_COMMAND_FAMILY(captionCommand, {"caption"}, {Argument::optionalSquareArgument(), Argument::curlyArgument()},
                  nullptr, nullptr, nullptr, nullptr, false)
ZD_COMMAND_FAMILY(graphicsPathCommand, {"graphicspath"}, {Argument::curlyArgument()}, nullptr, nullptr,
                  [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<ScopeTraits> const& traits) {
                    // One \graphicspath can name several folders, as in {{figures/}{photos/}}, so
                    // the argument is split and each folder is added on its own, in the order of
                    // the split.
                    for (auto const& folder : graphicsPathComponents(command->argumentAsString(0))) {
                      traits->addGraphicsPath(folder);
                    }
                  },
                  nullptr, false)
ZD_COMMAND_FAMILY(istFilenameCommand, {"istfilename"}, {Argument::curlyArgument()}, nullptr, nullptr,
                  [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<ScopeTraits> const& traits) {
                    traits->setIndexerStyleFile(command->argumentAsString(0));
                  },
                  nullptr, false)
ZD_COMMAND_FAMILY(newGlossaryCommand, {"newglossary"},
                  {Argument::optionalSquareArgument(), Argument::curlyArgument(), Argument::curlyArgument(),
                   Argument::curlyArgument()},
                  nullptr, nullptr,
                  [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<ScopeTraits> const& traits) {
                    // Without the optional argument the log extension is "glg", the default of the
                    // glossaries package.
                    hxc::String const log =
                        command->argumentPresent(0) ? command->argumentAsString(0) : hxc::String("glg");
                    // The last two extensions are passed in swapped order. \newglossary names
                    // first the file TeX reads back and then the one it writes, while the run
                    // takes the written one first. \newglossary[slg]{symbols}{sls}{slo}{Symbols}
                    // thus gives symbols, slg, slo, sls. The title is not part of the template and
                    // is not read.
                    auto run = std::make_shared<IndexerRun>();
                    run->safeInit(command->argumentAsString(1), log, command->argumentAsString(3),
                                  command->argumentAsString(2), IndexerRun::LocalStylesheetIdentifier(), hxc::String());
                    traits->addIndexerRun(run);
                  },
                  nullptr, false)
ZD_COMMAND_FAMILY(structureCommand,
                  {"part", "chapter", "section", "subsection", "subsubsection", "paragraph", "addpart", "addchap",
                   "addsec"},
                  {Argument::optionalSquareArgument(), Argument::curlyArgument()}, nullptr, nullptr, nullptr, nullptr, true)

// ---- engine and shell-escape requirements

ZD_COMMAND_FAMILY(contextSmokingGun,
                  {"starttext", "startdocument", "startcomponent", "startproduct", "startenvironment", "startproject"},
                  {}, nullptr, nullptr, commandFamilyRequire(ZDScopeTraitContextFormat), nullptr, false)
// Marks the document as asking for shell escape; the typesetting configuration raises that as an
// issue for the user to decide, nothing here enables it.
ZD_COMMAND_FAMILY(write18Command, {"write"}, {}, nullptr, nullptr, commandFamilyRequire(ZDScopeTraitShellEscape),
                  nullptr, false)
ZD_COMMAND_FAMILY(tikzExternalizeCommand, {"tikzexternalize"}, {}, nullptr, nullptr,
                  commandFamilyRequire(ZDScopeTraitShellEscape), nullptr, false)
ZD_COMMAND_FAMILY(useTikzLibraryCommand, {"usetikzlibrary"}, {Argument::curlyArgument()}, nullptr, nullptr,
                  [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<ScopeTraits> const& traits) {
                    // TikZ's graph drawing library runs its layout algorithms in Lua, so a
                    // document that loads it can only be typeset with LuaTeX.
                    if (command->argumentAsString(0) == "graphdrawing") {
                      traits->forceScopeToRequire(ZDScopeTraitLuaTeX);
                    }
                  },
                  nullptr, false)
ZD_COMMAND_FAMILY(pdfTeXOnlyCommands, {"pdfinfo", "pdftexversion", "pdfliteral"}, {}, nullptr, nullptr,
                  commandFamilyRequire(ZDScopeTraitPdfTeX), nullptr, false)
ZD_COMMAND_FAMILY(xeTeXOnlyCommands, {"XeTeXlinebreaklocale", "XeTeXlinebreakskip"}, {}, nullptr, nullptr,
                  commandFamilyRequire(ZDScopeTraitXeTeX), nullptr, false)
ZD_COMMAND_FAMILY(pdfTeXFamilyOnlyCommands,
                  {"pdfdeclareimage", "pdfuseimage", "pdfminorversion", "pdfobjcompresslevel", "pdfcompresslevel"}, {},
                  nullptr, nullptr, commandFamilyRequire(ZDScopeTraitPdfTeXFamily), nullptr, false)
ZD_COMMAND_FAMILY(luaTeXOnlyCommands, {"latelua", "luaescapestring", "luafunction", "directlua"}, {}, nullptr,
                  nullptr, commandFamilyRequire(ZDScopeTraitLuaTeX), nullptr, false)
ZD_COMMAND_FAMILY(nonZendriTeXCommands, {"pdfadjustspacing"}, {}, nullptr, nullptr,
                  commandFamilyRequire(ZDScopeTraitNotBuiltInEngine), nullptr, false)
ZD_COMMAND_FAMILY(tcbUseLibraryCommand, {"tcbuselibrary"},
                  {Argument::optionalSquareArgument(), Argument::curlyOrSimpleArgument()}, nullptr,
                  nullptr,
                  [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<ScopeTraits> const& traits) {
                    // The libraries come as a comma-separated list in argument 1, so
                    // \tcbuselibrary{skins,minted} has to be split before the names are compared.
                    for (auto const& library : command->argumentAsString(1).commaSeparatedComponents()) {
                      if (library == "minted") {
                        // The minted library highlights code with an external program that TeX
                        // starts through shell escape, hence the requirement that follows. One
                        // match settles both traits, so the loop stops there.
                        traits->forceScopeToSuppress(ZDScopeTraitHiddenDirectory);
                        traits->forceScopeToRequire(ZDScopeTraitShellEscape);
                        break;
                      }
                    }
                  },
                  nullptr, false)

// ---- index, glossary and bibliography runs

ZD_COMMAND_FAMILY(splitIndexSensitiveMakeindexCommands, {"index", "sindex"}, {Argument::optionalSquareArgument()},
                  nullptr, nullptr,
                  [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<ScopeTraits> const& traits) {
                    // Only the optional index name is read; the entry text after it plays no part
                    // in choosing a run. \index[persons]{Euler} asks for the persons index, while
                    // \index{Euler} and \index[]{Euler} ask for the main one.
                    hxc::String const name = command->argumentAsString(0);
                    traits->addIndexerRun(command->argumentPresent(0) && name.length() != 0
                                              ? IndexerRun::makeindexBasedIndexForSubindex(name)
                                              : commandFamilyMainIndex());
                  },
                  nullptr, false)
ZD_COMMAND_FAMILY(printIndexCommand, {"printindex"}, {Argument::optionalSquareArgument()}, nullptr, nullptr,
                  [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<ScopeTraits> const& traits) {
                    // The bracket can hold an index name, options, or both. In [persons
                    // style=my.ist] the bare word persons requests that index and style sets the
                    // stylesheet; other keys that have a value are ignored.
                    hxc::String const options = command->argumentAsString(0);
                    bool named = false;
                    if (command->argumentPresent(0) && options.length() != 0) {
                      for (auto const& [key, value] : commandFamilyBlankSeparatedOptions(options)) {
                        // A word without a value is taken as an index name. This test comes first,
                        // so a style key with an empty value is also treated as a name and never
                        // reaches the stylesheet.
                        if (value.empty()) {
                          traits->addIndexerRun(IndexerRun::makeindexBasedIndexForSubindex(hxc::String(key)));
                          named = true;
                        } else if (key == "style") {
                          traits->setIndexerStyleFile(hxc::String(value));
                        }
                      }
                    }
                    // Options alone do not select an index: \printindex[style=my.ist] sets the
                    // stylesheet and still needs the main run. Once an index has been named, the
                    // main run is not added here.
                    if (!named) {
                      traits->addIndexerRun(commandFamilyMainIndex());
                    }
                  },
                  nullptr, false)
ZD_COMMAND_FAMILY(basicMakeindexCommands, {"makeindex"}, {Argument::optionalSquareArgument()}, nullptr, nullptr,
                  [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<ScopeTraits> const& traits) {
                    // Requested whatever the options say, so \makeindex[name=persons] leads to two
                    // runs, the main index and persons.
                    traits->addIndexerRun(commandFamilyMainIndex());
                    // The parser lists the option list also when it is absent; it then reads as no entries.
                    auto const& arguments = command->arguments();
                    // Guards the call to front() below, which is undefined on an empty vector.
                    if (arguments.empty()) {
                      return;
                    }
                    // Only name matters for choosing runs; other options, such as a title, are
                    // passed over.
                    for (auto const& [key, value] : arguments.front().argumentAsKeyValueDictionary()) {
                      if (key == "name") {
                        traits->addIndexerRun(IndexerRun::makeindexBasedIndexForSubindex(value));
                      }
                    }
                  },
                  nullptr, false)
// splitidx's and imakeidx's \newindex[title]{name}, and the index package's
// \newindex[counter]{tag}{input extension}{output extension}{title}, whose index is the job's
// file of that input extension (makeindex -o job.<output> job.<input>).
ZD_COMMAND_FAMILY(newindexCommand, {"newindex"},
                  {Argument::optionalSquareArgument(), Argument::curlyArgument(), Argument::optionalCurlyArgument(),
                   Argument::optionalCurlyArgument(), Argument::optionalCurlyArgument()},
                  nullptr, nullptr,
                  [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<ScopeTraits> const& traits) {
                    // The three optional curly arguments let one template match both syntaxes.
                    // \newindex{aut}{adx}{and}{Authors} fills positions 1 to 4 and gives a run for
                    // aut that reads adx and writes and. \newindex[Persons]{per} fills only 0 and
                    // 1 and falls through to the named index below.
                    hxc::String const tag = command->argumentAsString(1);
                    hxc::String const input = command->argumentAsString(2);
                    hxc::String const output = command->argumentAsString(3);
                    // The fourth curly argument, the title, tells the index package's form from
                    // the short one. Both extensions must be non-empty as well, because the run's
                    // file names are made from them.
                    if (command->argumentPresent(4) && input.length() != 0 && output.length() != 0) {
                      traits->addIndexerRun(IndexerRun::ownFilesIndexForSubindex(tag, input, output));
                      return;
                    }
                    // The short form adds an index beside the main one, so both runs are
                    // requested: \newindex{per} asks for the main index and for per.
                    traits->addIndexerRun(commandFamilyMainIndex());
                    if (command->argumentPresent(1)) {
                      traits->addIndexerRun(IndexerRun::makeindexBasedIndexForSubindex(tag));
                    }
                  },
                  nullptr, false)
ZD_COMMAND_FAMILY(basicGlossariesCommands, {"makeglossaries", "printglossaries"}, {}, nullptr, nullptr,
                  [](std::shared_ptr<ParserCommand> const&, std::shared_ptr<ScopeTraits> const& traits) {
                    // Setting up the glossaries and printing them call for the same run, so either
                    // command is enough to request it.
                    traits->addIndexerRun(IndexerRun::glossaries());
                  },
                  nullptr, false)
ZD_COMMAND_FAMILY(noidxCommands, {"makenoidxglossaries"}, {}, nullptr, nullptr,
                  commandFamilyRequire(ZDScopeTraitNoIndex), nullptr, false)
ZD_COMMAND_FAMILY(multibibCommands, {"newcites"}, {Argument::curlyArgument(), Argument::curlyArgument()}, nullptr,
                  nullptr,
                  [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<ScopeTraits> const& traits) {
                    // The first argument of \newcites is the suffix that names the extra
                    // bibliography, and the run is named after it. An empty suffix would name no
                    // separate bibliography, so it adds nothing. The heading in argument 1 is not
                    // used.
                    hxc::String const suffix = command->argumentAsString(0);
                    if (suffix.length() != 0) {
                      traits->addBibliographyRun(BibliographyRun::namedMultibibRun(suffix));
                    }
                  },
                  nullptr, false)

// ---- input, import, photo, problem loading, nomenclature, Sweave, title

ZD_COMMAND_FAMILY(inputCommand, {"input"}, {Argument::curlyOrSimpleArgument()}, nullptr, nullptr, nullptr,
                  [](std::shared_ptr<ParserCommand> const& command, std::vector<hxc::String>& paths,
                     hxc::String* adjustment, EZDDocumentIncludeFileType* type, bool* append) {
                    // The name is kept whole and not split at commas, unlike in the list-style
                    // includes, because \input loads one file.
                    hxc::String name = command->argumentAsString(0);
                    // Strips the quotes TeX accepts around names with spaces: "my file" has nine
                    // characters, and the seven from position 1 on remain. Requiring three
                    // characters means there is something between the quotes, and it keeps a
                    // single quote character from matching as both the opening and the closing
                    // one.
                    if (name.length() >= 3 && name.at(0) == U'"' && name.at(name.length() - 1) == U'"') {
                      name = name.substring(1, name.length() - 2);
                    }
                    // An empty name adds no path, so a half-typed \input{} does not ask for a file
                    // without a name.
                    if (name.length() != 0) {
                      paths.push_back(name);
                    }
                    *adjustment = hxc::String();
                    *type = EZDDocumentIncludeFileTypeTex;
                    *append = false;
                  },
                  true)
ZD_COMMAND_FAMILY(cvSection, {"cvsection"}, {Argument::optionalSquareArgument(), Argument::curlyOrSimpleArgument()},
                  nullptr, nullptr, nullptr,
                  [](std::shared_ptr<ParserCommand> const& command, std::vector<hxc::String>& paths,
                     hxc::String* adjustment, EZDDocumentIncludeFileType* type, bool* append) {
                    // The file to load is the optional argument; the one after it is not read
                    // here. Without the option the hook returns before touching the outputs, so
                    // the path list stays as the caller passed it.
                    if (!command->argumentPresent(0)) {
                      return;
                    }
                    paths.push_back(command->argumentAsString(0));
                    *adjustment = hxc::String();
                    *type = EZDDocumentIncludeFileTypeTex;
                    *append = false;
                  },
                  true)
ZD_COMMAND_FAMILY(photoCommand, {"photo"},
                  {Argument::squareArgument(), Argument::squareArgument(), Argument::curlyArgument()}, nullptr, nullptr, nullptr,
                  commandFamilySplitInclude(2, EZDDocumentIncludeFileTypeImage), true)
ZD_COMMAND_FAMILY(importCommand,
                  {"import", "inputfrom", "includefrom", "subimport", "subinputfrom", "subincludefrom"},
                  {Argument::curlyArgument(), Argument::curlyArgument()}, nullptr, nullptr, nullptr,
                  [](std::shared_ptr<ParserCommand> const& command, std::vector<hxc::String>& paths,
                     hxc::String* adjustment, EZDDocumentIncludeFileType* type, bool* append) {
                    // The folder and the file are separate arguments, so the folder is handed over
                    // as the adjustment and not joined to the names. \subimport{figs/}{plot} gives
                    // the path plot, the adjustment figs/ and append set; \import gives the same
                    // with append unset. The prefix "sub" picks out the three variants that work
                    // relative to the folder of the current import.
                    for (auto const& name : splitIncludeStyleComponents(command->argumentAsString(1))) {
                      paths.push_back(name);
                    }
                    *adjustment = command->argumentAsString(0);
                    *type = EZDDocumentIncludeFileTypeTex;
                    *append = command->command().hasPrefix(hxc::String("sub"));
                  },
                  true)
ZD_COMMAND_FAMILY(nomenclatureCommands, {"makenomenclature", "nomenclature", "printnomenclature"}, {}, nullptr,
                  nullptr,
                  [](std::shared_ptr<ParserCommand> const&, std::shared_ptr<ScopeTraits> const& traits) {
                    // The three commands share one run, so a document that only prints the
                    // nomenclature still requests it.
                    traits->addIndexerRun(IndexerRun::nomenclature());
                  },
                  nullptr, false)
ZD_COMMAND_FAMILY(loadProblemCommandsA,
                  {"loadselectedproblems", "loadexceptproblems", "loadrandomproblems", "loadrandomexcept"},
                  {Argument::optionalSquareArgument(), Argument::curlyArgument(), Argument::curlyArgument()}, nullptr, nullptr,
                  nullptr,
                  commandFamilySplitInclude(2, EZDDocumentIncludeFileTypeTex), true)
ZD_COMMAND_FAMILY(loadProblemCommandsB, {"loadallproblems"},
                  {Argument::optionalSquareArgument(), Argument::curlyArgument()}, nullptr, nullptr,
                  nullptr, commandFamilySplitInclude(1, EZDDocumentIncludeFileTypeTex), true)
ZD_COMMAND_FAMILY(sweaveCommands, {"SweaveOpts"}, {}, nullptr, nullptr,
                  [](std::shared_ptr<ParserCommand> const&, std::shared_ptr<ScopeTraits> const& traits) {
                    // Two traits are needed: one for Sweave itself and one for R code woven into
                    // the source.
                    traits->forceScopeToRequire(ZDScopeTraitSweave);
                    traits->forceScopeToRequire(ZDScopeTraitWovenR);
                  },
                  nullptr, true)
ZD_COMMAND_FAMILY(titleCommand, {"title"}, {Argument::curlyArgument()}, nullptr, nullptr,
                  [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<ScopeTraits> const& traits) {
                    traits->setTitle(command->argumentAsString(0));
                  },
                  nullptr, false)

// ---- labels, abstracts, bibliography items

ZD_COMMAND_FAMILY(
    labelCommand, {"label"}, {Argument::curlyArgument()},
    [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<AutocompleteItemContainer> const& container) {
      // An illegal label is kept out of completion only. The marker hook below makes no such test,
      // so the label still gets its marker.
      hxc::String const label = command->argumentAsString(0);
      if (ParserStructureScope::titleIsIllegal(label)) {
        return;
      }
      auto item = std::make_shared<AutocompleteItem>();
      item->safeInit();
      item->setModelLocation(command->location());
      item->setKey(label);
      item->setType(AutocompleteItem::Ref);
      AutocompleteDescription description;
      description.appendAsSegment(hxc::String("Label: ") + label, AutocompleteDescriptionSegment::Style(1));
      // The second segment describes the environment around the label, which helps to tell similar
      // labels apart in the completion list.
      description.appendAsSegment(command->fullEnvironmentDescription(), AutocompleteDescriptionSegment::Style(1));
      item->setDisplayedDescription(description);
      container->addItem(item);
    },
    [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<ParseResults> const& results) {
      // The label serves as both the title and the detail of the marker. The returned marker is
      // dropped on purpose, since it needs no further setup and may be null.
      hxc::String const label = command->argumentAsString(0);
      (void)commandFamilyAddItemMarker(command, results, EZDItemMarkerTypeLabel, label, label);
    },
    nullptr, nullptr, false)
ZD_COMMAND_FAMILY(abstractCommand, {"abstract"}, {}, nullptr,
                  [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<ParseResults> const& results) {
                    (void)commandFamilyAddItemMarker(command, results, EZDItemMarkerTypeAbstract,
                                                     hxc::String("\\abstract"), hxc::String());
                  },
                  nullptr, nullptr, false)
ZD_COMMAND_FAMILY(
    bibitemCommand, {"bibitem"}, {Argument::optionalSquareArgument(), Argument::curlyArgument()},
    [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<AutocompleteItemContainer> const& container) {
      // The key is argument 1; the optional printed label at 0 is not used.
      hxc::String const key = command->argumentAsString(1);
      auto item = std::make_shared<AutocompleteItem>();
      item->safeInit();
      item->setModelLocation(command->location());
      item->setKey(key);
      item->setType(AutocompleteItem::Cite);
      hxc::String const name = commandFamilyDisplayName(command);
      // Without a file name the item gets no description, but it is still added below, so the key
      // can be completed in a document that has no path yet.
      if (name.length() != 0) {
        hxc::String text = GLM()->getLocalisedStringForKey("definedInLatexFile", "Defined in LaTeX file %@");
        // The placeholder is replaced by hand. In the English text it stands at 22 of 24
        // characters, so the result is the first 22, the name, and a tail of 24 - 22 - 2 = 0
        // characters. A translation without the placeholder is shown unchanged.
        int64_t const at = text.findSubstring(hxc::String("%@"));
        if (at >= 0) {
          text = text.substring(0, static_cast<uint64_t>(at)) + name +
                 text.substring(static_cast<uint64_t>(at) + 2, text.length() - static_cast<uint64_t>(at) - 2);
        }
        AutocompleteDescription description;
        description.appendAsSegment(text, AutocompleteDescriptionSegment::Style(1));
        item->setDisplayedDescription(description);
      }
      container->addItem(item);
    },
    [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<ParseResults> const& results) {
      // Unlike the completion item, the marker carries no file name; the key is both its title and
      // its detail.
      hxc::String const key = command->argumentAsString(1);
      (void)commandFamilyAddItemMarker(command, results, EZDItemMarkerTypeCitation, key, key);
    },
    nullptr, nullptr, false)

// ---- definitions

ZD_COMMAND_FAMILY(
    defletCommand, {"def", "let"}, {Argument::curlyOrSimpleArgument()},
    [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<AutocompleteItemContainer> const& container) {
      // Only the name is read, as the template ends there. The item can therefore say where the
      // command is defined but not what it expands to.
      hxc::String const name = command->argumentAsString(0);
      if (!commandFamilyUsableName(name)) {
        return;
      }
      auto item = commandFamilyDefinitionItem(command, name);
      hxc::String const note = commandFamilyDefinedInNote(command);
      // With no known file the note is empty, and the item goes in without a description rather
      // than with a blank one.
      if (note.length() != 0) {
        AutocompleteDescription description;
        description.appendAsSegment(note, AutocompleteDescriptionSegment::Style(1));
        item->setDisplayedDescription(description);
      }
      container->addItem(item);
    },
    nullptr, nullptr, nullptr, false)
// Starred forms define the same operator (with limits placed as for \sum).
ZD_COMMAND_FAMILY(
    declaremathoperatorCommand, {"DeclareMathOperator"}, {Argument::curlyArgument(), Argument::curlyArgument()},
    [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<AutocompleteItemContainer> const& container) {
      // For \DeclareMathOperator{\argmax}{arg\,max} the key is argmax, the title \argmax, and the
      // description shows arg\,max as the expansion.
      hxc::String const name = command->argumentAsString(0);
      if (!commandFamilyUsableName(name)) {
        return;
      }
      auto item = commandFamilyDefinitionItem(command, name);
      item->setDisplayedDescription(commandFamilyExpandsTo(command, command->argumentAsString(1)));
      container->addItem(item);
    },
    nullptr, nullptr, nullptr, true)
// \newcommand* defines a short command, which completes the same way. TeX allows at most nine
// parameters, so a larger count is taken as nine.
ZD_COMMAND_FAMILY(
    newcommandCommand, {"newcommand", "renewcommand"},
    {Argument::curlyOrSimpleArgument(), Argument::optionalSquareArgument(), Argument::optionalSquareArgument(),
     Argument::curlyArgument()},
    [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<AutocompleteItemContainer> const& container) {
      hxc::String const name = command->argumentAsString(0);
      // Position 1 is the parameter count and position 2 the default of an optional parameter.
      // Both keep their places when absent, so the definition is always read from 3. A missing
      // count means no parameters.
      int64_t count = command->argumentPresent(1) ? command->argumentAsString(1).integerValue() : 0;
      if (!commandFamilyUsableName(name)) {
        return;
      }
      // The cap also bounds the loop below, so a mistyped huge count cannot build an enormous
      // insert text. A negative count passes through and then fails the test for more than zero.
      count = std::min<int64_t>(count, 9);
      auto item = commandFamilyDefinitionItem(command, name);
      if (count > 0) {
        // Builds a call with one numbered placeholder per parameter:
        // \newcommand{\pair}[2]{(#1,#2)} gives \pair{arg 1}{arg 2}. A command without parameters
        // gets no template insert.
        hxc::String insert = name;
        for (int64_t index = 1; index <= count; ++index) {
          insert = insert + hxc::String("{arg ") + hxc::String(static_cast<int>(index)) + hxc::String("}");
        }
        item->setTemplateInsert(insert);
      }
      item->setDisplayedDescription(commandFamilyExpandsTo(command, command->argumentAsString(3)));
      container->addItem(item);
    },
    nullptr, nullptr, nullptr, true)
// \newtheorem* (an unnumbered theorem) defines an environment like \newtheorem.
ZD_COMMAND_FAMILY(
    newEnvironmentCommand, {"newenvironment", "renewenvironment", "newtheorem"}, {Argument::curlyArgument()},
    [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<AutocompleteItemContainer> const& container) {
      // Just the environment's name is used, without a backslash test, since environments are
      // named by plain words. An empty name would give an item with nothing to complete.
      hxc::String const environment = command->argumentAsString(0);
      if (environment.length() == 0) {
        return;
      }
      auto item = std::make_shared<AutocompleteItem>();
      item->safeInit();
      item->setModelLocation(command->location());
      item->setKey(environment);
      // The lookup key combines begin with the environment's name, matching the stage under which
      // the item is added at the end. The two must name the same first stage.
      item->setLookupKey(AutocompleteItem::lookupKeyForFirstStageSecondStage(hxc::String("begin"), environment));
      item->setTitle(environment);
      item->setType(AutocompleteItem::Command);
      item->setInsertGenerator(AutocompleteItem::closingEndGenerator());
      hxc::String const note = commandFamilyDefinedInNote(command);
      if (note.length() != 0) {
        AutocompleteDescription description;
        description.appendAsSegment(note, AutocompleteDescriptionSegment::Style(1));
        item->setDisplayedDescription(description);
      }
      // Filed as a second stage of begin, because an environment's name is typed inside
      // \begin{...} and is not a command of its own.
      container->addSecondStageForFirstStage(item, hxc::String("begin"));
    },
    nullptr, nullptr, nullptr, true)
ZD_COMMAND_FAMILY(detokenizeCommand, {"detokenize"}, {}, nullptr, nullptr, nullptr, nullptr, false)

// ---- bibliography databases and styles

ZD_COMMAND_FAMILY(
    bibliographyCommand, {"bibliography", "nobibliography", "bibliographystyle"},
    {Argument::optionalSquareArgument(), Argument::curlyOrSimpleArgument()}, nullptr,
    [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<ParseResults> const& results) {
      hxc::String const& name = command->command();
      if (name.length() == 0) {
        return;
      }
      // \nobibliography loads a database just as \bibliography does, so both count. What is left
      // is \bibliographystyle, which only chooses the formatting.
      bool const database = name == "bibliography" || name == "nobibliography";
      hxc::String title = database ? GLM()->getLocalisedStringForKey("bibliography", "Bibliography")
                                   : GLM()->getLocalisedStringForKey("bibliographyStyle", "Bibliography Style");
      // Argument 1 exists only if the parser listed both positions. With it the title reads, for
      // example, "Bibliography: refs"; otherwise the bare heading stays.
      if (command->arguments().size() >= 2) {
        title = title + hxc::String(": ") + command->argumentAsString(1);
      }
      if (auto marker = commandFamilyAddItemMarker(command, results, EZDItemMarkerTypeBibliography, title,
                                                   hxc::String())) {
        // Both kinds share one marker type, so this flag is what tells them apart.
        // DocumentStructure reads it when it places the bibliography in the table of contents, and
        // without it a style command could take that place.
        marker->setLoadsDatabase(database);
      }
    },
    [](std::shared_ptr<ParserCommand> const&, std::shared_ptr<ScopeTraits> const& traits) {
      // The style command requests the run as well as the database commands, so the order in which
      // they appear does not matter.
      traits->addBibliographyRun(BibliographyRun::defaultBibliographyRun());
    },
    [](std::shared_ptr<ParserCommand> const& command, std::vector<hxc::String>& paths, hxc::String* adjustment,
       EZDDocumentIncludeFileType* type, bool* append) {
      // The names are databases or a style depending on the command, and the file type is
      // therefore derived from the command's name and not fixed as in the other include hooks.
      for (auto const& name : splitBibliographyStyleComponents(command->argumentAsString(1))) {
        paths.push_back(name);
      }
      *adjustment = hxc::String();
      *type = ParserCommandTemplate::typeForCommand(command->command());
      *append = false;
    },
    true)

} // namespace zd
