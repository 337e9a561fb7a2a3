// zd::ParserCommandTemplate: what the LaTeX parser knows of one family of commands: the names it
// claims, the arguments that follow the name, whether a star may follow it, and up to four hooks
// that turn a parsed command into effects on the parse (traits, completion items, markers and
// included files).
//
// Each family is built once per process by its static accessor and then shared by every parser
// on every thread; a template never changes after safeInit, so it is read without locks and a
// family can be recognised by comparing pointers with its accessor's result.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "common/core/String.h"
#include "core/parser/ParserCommandArgument.h"
#include "core/workspace/SearchPaths.h"

namespace zd {

class AutocompleteItemContainer;
class ParseResults;
class ParserCommand;
class ScopeTraits;

class ParserCommandTemplate : public std::enable_shared_from_this<ParserCommandTemplate> {
public:
  using TraitsHook = std::function<void(std::shared_ptr<ParserCommand>, std::shared_ptr<ScopeTraits>)>;
  using AutocompleteHook = std::function<void(std::shared_ptr<ParserCommand>, std::shared_ptr<AutocompleteItemContainer>)>;
  using MarkerHook = std::function<void(std::shared_ptr<ParserCommand>, std::shared_ptr<ParseResults>)>;
  using IncludeHook = std::function<void(std::shared_ptr<ParserCommand>, std::vector<hxc::String>&, hxc::String*,
                                         EZDDocumentIncludeFileType*, bool*)>;

  ParserCommandTemplate() = default;
  ParserCommandTemplate(ParserCommandTemplate const&) = delete;
  ParserCommandTemplate& operator=(ParserCommandTemplate const&) = delete;

  void safeInit(std::set<hxc::String> commands, std::vector<std::shared_ptr<ParserCommandArgumentTemplate>> arguments,
                AutocompleteHook addAutocompleteItemsForTo, MarkerHook addMarkersForTo, TraitsHook addTraitsForTo,
                IncludeHook extractInclude, bool toleratingStar);

  [[nodiscard]] bool isIncludeCommand() const { return static_cast<bool>(_include); }
  [[nodiscard]] bool claimsCommand(hxc::String const& name) const { return _commands.count(name) != 0; }
  [[nodiscard]] std::set<hxc::String> commands() const { return _commands; }
  // The shapes of the arguments after the name, in reading order (shared templates).
  [[nodiscard]] std::vector<std::shared_ptr<ParserCommandArgumentTemplate>> const& arguments() const {
    return _arguments;
  }
  [[nodiscard]] bool toleratingStar() const { return _toleratingStar; }

  void addTraitsForTo(std::shared_ptr<ParserCommand> command, std::shared_ptr<ScopeTraits> traits) const;
  void addAutocompleteItemsForTo(std::shared_ptr<ParserCommand> command,
                                 std::shared_ptr<AutocompleteItemContainer> container) const;
  void addMarkersForTo(std::shared_ptr<ParserCommand> command, std::shared_ptr<ParseResults> results) const;
  // False, calling nothing, without an include hook or without an adjustment to write to.
  bool extractInclude(std::shared_ptr<ParserCommand> command, std::vector<hxc::String>& paths,
                      hxc::String* adjustment, EZDDocumentIncludeFileType* type, bool* appendAdjustment) const;

  // The families, each built once on first use.
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> todoCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> beginCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> endCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> captionCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> graphicsPathCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> istFilenameCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> newGlossaryCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> structureCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> contextSmokingGun();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> write18Command();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> splitIndexSensitiveMakeindexCommands();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> printIndexCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> basicMakeindexCommands();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> newindexCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> basicGlossariesCommands();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> multibibCommands();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> noidxCommands();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> tikzExternalizeCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> useTikzLibraryCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> pdfTeXOnlyCommands();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> xeTeXOnlyCommands();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> pdfTeXFamilyOnlyCommands();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> luaTeXOnlyCommands();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> nonZendriTeXCommands();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> tcbUseLibraryCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> subfileCommand();
  // \PassOptionsToPackage{options}{packages}: options the packages' later loads read as theirs.
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> passOptionsToPackageCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> inputCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> cvSection();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> photoCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> importCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> nomenclatureCommands();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> loadProblemCommandsA();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> loadProblemCommandsB();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> sweaveCommands();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> titleCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> labelCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> abstractCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> bibitemCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> defletCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> declaremathoperatorCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> newcommandCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> newEnvironmentCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> detokenizeCommand();
  [[nodiscard]] static std::shared_ptr<ParserCommandTemplate> bibliographyCommand();

  // The command names that include a file, per include file type (their aliases included:
  // \RequirePackage loads a package like \usepackage, \documentstyle a class like
  // \documentclass, \addbibresource a database like \bibliography).
  [[nodiscard]] static std::set<hxc::String> const& allIncludeCommands();
  // The first include file type whose names hold the name; type 9 (any other file) otherwise.
  [[nodiscard]] static EZDDocumentIncludeFileType typeForCommand(hxc::String const& name);

private:
  std::set<hxc::String> _commands;
  std::vector<std::shared_ptr<ParserCommandArgumentTemplate>> _arguments;
  TraitsHook _traits;
  AutocompleteHook _autocomplete;
  MarkerHook _markers;
  IncludeHook _include;
  bool _toleratingStar = false;
};

// The folders of a graphics-path declaration ("{a/}{ b/ }" gives "a/" and "b/").
[[nodiscard]] std::vector<hxc::String> graphicsPathComponents(hxc::String const& text);
// Comma-separated names, trimmed, empty ones dropped.
[[nodiscard]] std::vector<hxc::String> splitBibliographyStyleComponents(hxc::String const& text);
// File names of an include argument: outer braces dropped, double-quoted names first, then the
// blank-separated words.
[[nodiscard]] std::vector<hxc::String> splitIncludeStyleComponents(hxc::String const& text);

} // namespace zd
