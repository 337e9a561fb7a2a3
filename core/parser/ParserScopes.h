// The scope kinds a parse builds beside plain zd::ParserScope:
// - zd::ParserCommand: one command with its star and arguments; its name decides what it adds to
//   the results (labels, citations of \bibitem, the bibliography and abstract markers, and the
//   typesetting traits of the document class and packages);
// - zd::ParserStructureScope: a sectioning block (a sectioning command, a structure comment or a
//   Markdown heading) that yields an outline marker and survives pruning;
// - zd::LatexParserEnvironment: \begin ... \end, which yields figure, table, bibliography and
//   document markers and the traits some environments imply;
// - zd::MarkerScope: a ready marker (TODO and outline comments).
//
// Built by one parse on one thread and handed over whole; no locks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "common/core/String.h"
#include "core/editor/AutocompleteItem.h"
#include "core/parser/ParserCommandArgument.h"
#include "core/parser/ParserScope.h"

namespace zd {

class Marker;
class ParserCommandTemplate;

class ParserCommand : public ParserScope {
public:
  using ParserScope::safeInit;
  // The name without its backslash.
  void safeInit(std::shared_ptr<DocumentModelLocation> location, hxc::String const& command, bool starred,
                std::vector<ParserCommandArgument> arguments);
  [[nodiscard]] hxc::String const& command() const { return _command; }
  [[nodiscard]] bool starred() const { return _starred; }
  [[nodiscard]] std::vector<ParserCommandArgument> const& arguments() const { return _arguments; }
  // The argument at index, counted from 0 in the template's order: whether it is there, and its
  // text (empty when it is not); an index past the arguments reads as absent.
  [[nodiscard]] bool argumentPresent(size_t index) const {
    return index < _arguments.size() && _arguments[index].argumentPresent();
  }
  [[nodiscard]] hxc::String argumentAsString(size_t index) const {
    return argumentPresent(index) ? _arguments[index].argumentAsString() : hxc::String();
  }
  // The text of the first present braced argument; empty when there is none.
  [[nodiscard]] hxc::String firstMandatoryArgument() const;

  // The family the parser matched the command with (its hooks run when the results are built);
  // null for a command the parser does not know.
  [[nodiscard]] std::shared_ptr<ParserCommandTemplate> const& commandTemplate() const { return _template; }
  void setCommandTemplate(std::shared_ptr<ParserCommandTemplate> family) { _template = std::move(family); }

  // What an include family's hook named: the paths, the folder they are relative to (appended
  // to the including file's folder when appendAdjustment), and the include file type.
  struct Include {
    std::vector<hxc::String> paths;
    hxc::String adjustment;
    int32_t type = 0;
    bool appendAdjustment = false;
  };
  [[nodiscard]] Include const& include() const { return _include; }
  void setInclude(Include include) { _include = std::move(include); }

  // A command in a branch that only other engines take (\ifxetex's true branch, \ifPDFTeX's
  // else branch): what it loads says nothing of what the document needs, so its traits hook is
  // not run.
  [[nodiscard]] bool traitsWithheld() const { return _traitsWithheld; }
  void setTraitsWithheld(bool withheld) { _traitsWithheld = withheld; }

  // Runs the family's hooks: traits (unless withheld), then completion items, then markers.
  void mutateParseResultsForThisScope(std::shared_ptr<ParseResults> const& results) override;

private:
  hxc::String _command;
  bool _starred = false;
  bool _traitsWithheld = false;
  std::vector<ParserCommandArgument> _arguments;
  std::shared_ptr<ParserCommandTemplate> _template;
  Include _include;
};

class ParserStructureScope : public ParserScope {
public:
  using ParserScope::safeInit;
  void safeInit(std::shared_ptr<DocumentModelLocation> location, int64_t level, hxc::String const& title);
  [[nodiscard]] bool canPruneScope() const override { return false; }
  [[nodiscard]] int64_t structureLevel() const { return _level; }
  // The first child when it is a command (the sectioning command).
  [[nodiscard]] std::shared_ptr<ParserCommand> structureCommand() const;
  // The sectioning command's optional argument; empty without one.
  [[nodiscard]] hxc::String shortTitle() const;
  // The stored title, or the sectioning command's title argument.
  [[nodiscard]] hxc::String title() const;
  // True when the title, with every "\#" removed, still holds "#" or U+FFFC.
  [[nodiscard]] static bool titleIsIllegal(hxc::String const& title);
  void mutateParseResultsForThisScope(std::shared_ptr<ParseResults> const& results) override;
  [[nodiscard]] hxc::String scopeEnvironmentDescription() const override;

private:
  int64_t _level = 0;
  hxc::String _title;
};

class LatexParserEnvironment : public ParserScope {
public:
  using ParserScope::safeInit;
  // The name without a trailing star; starred when one followed it.
  void safeInit(std::shared_ptr<DocumentModelLocation> location, hxc::String const& name, bool starred);
  [[nodiscard]] hxc::String const& environmentName() const { return _name; }
  [[nodiscard]] bool starredEnvironment() const { return _starred; }
  // The file a filecontents environment writes ("" for any other environment).
  void setWrittenFileName(hxc::String const& name) { _writtenFileName = name; }
  [[nodiscard]] hxc::String const& writtenFileName() const { return _writtenFileName; }
  // The first label or caption command inside, depth first (nested environments count).
  [[nodiscard]] hxc::String extractLabel();
  [[nodiscard]] hxc::String extractCaption();
  void mutateParseResultsForThisScope(std::shared_ptr<ParseResults> const& results) override;
  void mutateParseResults(std::shared_ptr<ParseResults> const& results) override;

private:
  std::shared_ptr<Marker> tableMarker();

  hxc::String _name;
  bool _starred = false;
  hxc::String _writtenFileName;
};

class MarkerScope : public ParserScope {
public:
  using ParserScope::safeInit;
  void safeInit(std::shared_ptr<DocumentModelLocation> location, std::shared_ptr<Marker> marker);
  [[nodiscard]] std::shared_ptr<Marker> const& marker() const { return _marker; }
  void mutateParseResultsForThisScope(std::shared_ptr<ParseResults> const& results) override;

private:
  std::shared_ptr<Marker> _marker;
};

} // namespace zd
