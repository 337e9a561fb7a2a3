// The scope kinds of a parse and what each adds to the parse results.
#include "core/parser/ParserScopes.h"

#include <string>

#include "common/core/CharacterSet.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/editor/AutocompleteItem.h"
#include "core/editor/AutocompleteItemContainer.h"
#include "core/parser/Marker.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ParserStructureLevel.h"
#include "core/parser/ScopeTraits.h"
#include "core/typeset/TypesetRuns.h"

namespace zd {

namespace {

bool parserScopesNameIn(std::string const& name, std::initializer_list<char const*> names) {
  for (char const* candidate : names) {
    if (name == candidate) {
      return true;
    }
  }
  return false;
}

// The comma-separated names of a package or class argument, trimmed.
std::vector<hxc::String> parserScopesListItems(hxc::String const& text) {
  std::vector<hxc::String> items;
  for (auto const& part : text.splitOnSeparator(hxc::String(","))) {
    hxc::String const trimmed = part.stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
    if (trimmed.length() != 0) {
      items.push_back(trimmed);
    }
  }
  return items;
}

void parserScopesAddPackageTraits(hxc::String const& package, hxc::String const& options,
                                  std::shared_ptr<ScopeTraits> const& traits) {
  hxc::String const lowerOptions = options.lowercase();
  if (package.hasPrefix(hxc::String("biblatex"))) {
    if (lowerOptions.findRegex(hxc::String("backend\\s*=\\s*bibtex8")) >= 0) {
      traits->forceScopeToRequire(ZDScopeTraitBibTeX8);
    } else if (lowerOptions.findRegex(hxc::String("backend\\s*=\\s*bibtex")) >= 0) {
      traits->forceScopeToRequire(ZDScopeTraitBibTeX);
    } else {
      traits->forceScopeToRequire(ZDScopeTraitBiber);
    }
  } else if (package == hxc::String("microtype")) {
    traits->forceScopeToRequire(ZDScopeTraitMicrotype);
  } else if (parserScopesNameIn(package.getStdString(), {"fontspec", "unicode-math", "polyglossia"})) {
    traits->forceScopeToRequire(ZDScopeTraitUnicodeEngine);
  } else if (package == hxc::String("pstricks") || package.hasPrefix(hxc::String("pst-"))) {
    traits->forceScopeToRequire(ZDScopeTraitPostScript);
  } else if (package.lowercase() == hxc::String("sweave")) {
    traits->forceScopeToRequire(ZDScopeTraitSweave);
    traits->forceScopeToRequire(ZDScopeTraitWovenR);
  } else if (parserScopesNameIn(package.getStdString(), {"luacode", "luatextra"}) ||
             package.findSubstring(hxc::String("luatexja")) >= 0) {
    traits->forceScopeToRequire(ZDScopeTraitLuaTeX);
  } else if (parserScopesNameIn(package.getStdString(), {"minted", "pythontex"})) {
    traits->forceScopeToRequire(ZDScopeTraitShellEscape);
  }
}

} // namespace

// ---- ParserCommand

void ParserCommand::safeInit(std::shared_ptr<DocumentModelLocation> location, hxc::String const& command,
                             bool starred, std::vector<ParserCommandArgument> arguments) {
  ParserScope::safeInit(std::move(location));
  _command = command;
  _starred = starred;
  _arguments = std::move(arguments);
}

hxc::String ParserCommand::firstMandatoryArgument() const {
  for (auto const& argument : _arguments) {
    if (!argument.optional && argument.present) {
      return argument.text;
    }
  }
  return hxc::String();
}

void ParserCommand::mutateParseResultsForThisScope(std::shared_ptr<ParseResults> const& results) {
  std::shared_ptr<DocumentModel> const model = this->model();
  auto const& traits = results->scopeTraits();
  hxc::Range const range = location() ? location()->range() : hxc::Range();
  hxc::String const argument = firstMandatoryArgument();
  std::string const name = _command.getStdString();
  if (name == "label") {
    if (argument.length() == 0 || !model) {
      return;
    }
    results->addMarker(ItemMarker::create(model, range, EZDItemMarkerTypeLabel, argument, argument));
    auto item = std::make_shared<AutocompleteItem>();
    item->safeInit();
    item->setType(AutocompleteItem::Ref);
    item->setKey(argument);
    item->setTitle(argument);
    item->setModelLocation(location());
    results->autocompleteItems()->addItem(item);
  } else if (name == "bibitem") {
    if (argument.length() != 0 && model) {
      results->addMarker(ItemMarker::create(model, range, EZDItemMarkerTypeCitation, argument, argument));
    }
  } else if (name == "abstract") {
    if (model) {
      results->addMarker(ItemMarker::create(model, range, EZDItemMarkerTypeAbstract, hxc::String(), hxc::String()));
    }
  } else if (parserScopesNameIn(name, {"bibliography", "printbibliography"})) {
    if (model) {
      results->addMarker(ItemMarker::create(model, range, EZDItemMarkerTypeBibliography,
                                            hxc::String("Bibliography"), hxc::String()));
    }
    traits->addBibliographyRun(BibliographyRun::defaultBibliographyRun());
  } else if (parserScopesNameIn(name, {"documentclass", "documentstyle"})) {
    traits->forceScopeToRequire(ZDScopeTraitLatexFormat);
    if (argument.findSubstring(hxc::String("luatexja")) >= 0 || argument.hasPrefix(hxc::String("ltj"))) {
      traits->forceScopeToRequire(ZDScopeTraitLuaTeX);
      traits->forceScopeToRequire(ZDScopeTraitLuaTeXJa);
    }
  } else if (parserScopesNameIn(name, {"usepackage", "RequirePackage"})) {
    hxc::String const options = argumentPresent(0) && _arguments[0].optional ? _arguments[0].text : hxc::String();
    for (auto const& package : parserScopesListItems(argument)) {
      parserScopesAddPackageTraits(package, options, traits);
    }
  } else if (name == "write18") {
    traits->forceScopeToRequire(ZDScopeTraitShellEscape);
  } else if (parserScopesNameIn(name, {"directlua", "luaexec"})) {
    traits->forceScopeToRequire(ZDScopeTraitLuaTeX);
  } else if (name == "title") {
    if (traits->title().length() == 0) {
      traits->setTitle(argument);
    }
  } else if (name == "graphicspath") {
    // \graphicspath{{figures/}{images/}}: each inner group names a folder.
    int64_t depth = 0;
    hxc::String folder;
    for (uint64_t index = 0; index < argument.length(); ++index) {
      char32_t const character = argument.at(index);
      if (character == U'{') {
        if (depth++ == 0) {
          folder = hxc::String();
          continue;
        }
      } else if (character == U'}') {
        if (--depth == 0) {
          traits->addGraphicsPath(folder);
          continue;
        }
      }
      if (depth > 0) {
        folder.appendCharacter(character);
      }
    }
  }
}

// ---- ParserStructureScope

void ParserStructureScope::safeInit(std::shared_ptr<DocumentModelLocation> location, int64_t level,
                                    hxc::String const& title) {
  ParserScope::safeInit(std::move(location));
  _level = level;
  _title = title;
}

std::shared_ptr<ParserCommand> ParserStructureScope::structureCommand() const {
  auto const children = subscopes();
  return children.empty() ? nullptr : std::dynamic_pointer_cast<ParserCommand>(children.front());
}

hxc::String ParserStructureScope::shortTitle() const {
  auto const command = structureCommand();
  return command && command->arguments().size() >= 2 ? command->argumentAsString(0) : hxc::String();
}

hxc::String ParserStructureScope::title() const {
  if (_title.length() != 0) {
    return _title;
  }
  auto const command = structureCommand();
  return command ? command->argumentAsString(1) : hxc::String();
}

bool ParserStructureScope::titleIsIllegal(hxc::String const& title) {
  hxc::String const stripped = title.stringByReplacingAllOccurences(hxc::String("\\#"), hxc::String());
  return stripped.findCharacter(U'#') >= 0 || stripped.findCharacter(U'\uFFFC') >= 0;
}

void ParserStructureScope::mutateParseResultsForThisScope(std::shared_ptr<ParseResults> const& results) {
  auto self = std::static_pointer_cast<ParserStructureScope>(shared_from_this());
  auto marker = std::make_shared<ScopeStructureMarker>();
  marker->safeInit(self);
  if (titleIsIllegal(marker->title())) {
    return;
  }
  addFirstCommandJumpRangeToLatexMarker(marker);
  results->addMarker(marker);
}

hxc::String ParserStructureScope::scopeEnvironmentDescription() const {
  hxc::String prefix;
  if (_level >= 1 && _level <= 6) {
    prefix = TranslateParserStructureLevel(_level) + hxc::String(": ");
  }
  return prefix + title();
}

// ---- LatexParserEnvironment

void LatexParserEnvironment::safeInit(std::shared_ptr<DocumentModelLocation> location, hxc::String const& name,
                                      bool starred) {
  ParserScope::safeInit(std::move(location));
  _name = name;
  _starred = starred;
}

hxc::String LatexParserEnvironment::extractLabel() {
  hxc::String label;
  callWithSubscopes([&label](std::shared_ptr<ParserScope> const& scope) {
    auto const command = std::dynamic_pointer_cast<ParserCommand>(scope);
    if (command && command->command() == hxc::String("label")) {
      label = command->firstMandatoryArgument();
      return false;
    }
    return true;
  });
  return label;
}

hxc::String LatexParserEnvironment::extractCaption() {
  hxc::String caption;
  callWithSubscopes([&caption](std::shared_ptr<ParserScope> const& scope) {
    auto const command = std::dynamic_pointer_cast<ParserCommand>(scope);
    if (command && command->command() == hxc::String("caption")) {
      auto const& arguments = command->arguments();
      if (!arguments.empty() && arguments.front().optional && arguments.front().present) {
        caption = arguments.front().text;
      }
      if (caption.length() == 0) {
        caption = command->firstMandatoryArgument();
      }
      return false;
    }
    return true;
  });
  return caption;
}

std::shared_ptr<Marker> LatexParserEnvironment::tableMarker() {
  hxc::String title = extractCaption();
  if (title.length() == 0) {
    title = hxc::String("Table (") + (location() ? location()->fileNameAndLine() : hxc::String()) + hxc::String(")");
  }
  return ItemMarker::create(model(), location()->range(), EZDItemMarkerTypeTable, title, extractLabel());
}

void LatexParserEnvironment::mutateParseResultsForThisScope(std::shared_ptr<ParseResults> const& results) {
  auto const& traits = results->scopeTraits();
  std::string const name = _name.getStdString();
  std::shared_ptr<Marker> marker;
  if (name == "pspicture") {
    traits->forceScopeToRequire(ZDScopeTraitPostScript);
  } else if (name == "python") {
    traits->forceScopeToRequire(ZDScopeTraitShellEscape);
    traits->forceScopeToSuppress(ZDScopeTraitHiddenDirectory);
  } else if (name == "luacode") {
    traits->forceScopeToRequire(ZDScopeTraitLuaTeX);
  } else if (!model() || !location()) {
    return;
  } else if (name == "thebibliography") {
    marker = ItemMarker::create(model(), location()->range(), EZDItemMarkerTypeBibliography,
                                hxc::String("Bibliography"), hxc::String());
  } else if (name == "table") {
    marker = tableMarker();
  } else if (name == "tabular") {
    for (auto scope = superscope(); scope; scope = scope->superscope()) {
      auto const environment = std::dynamic_pointer_cast<LatexParserEnvironment>(scope);
      if (environment && environment->environmentName() == hxc::String("table")) {
        return;
      }
    }
    marker = tableMarker();
  } else if (name == "figure" || name == "wrapfigure") {
    hxc::String title = extractCaption();
    if (title.length() == 0) {
      title = hxc::String("Figure (") + location()->fileNameAndLine() + hxc::String(")");
    }
    marker = ItemMarker::create(model(), location()->range(), EZDItemMarkerTypeFigure, title, extractLabel());
  } else if (name == "document") {
    marker = ItemMarker::create(model(), location()->range(), EZDItemMarkerTypeDocumentBegin,
                                hxc::String("\\begin{document}"), hxc::String());
  }
  if (marker) {
    addFirstCommandJumpRangeToLatexMarker(marker);
    results->addMarker(marker);
  }
}

void LatexParserEnvironment::mutateParseResults(std::shared_ptr<ParseResults> const& results) {
  ParserScope::mutateParseResults(results);
  auto const children = subscopes();
  if (_name == hxc::String("document") && children.size() >= 2 && model() && location()) {
    auto marker = ItemMarker::create(model(), location()->range(), EZDItemMarkerTypeDocumentEnd,
                                     hxc::String("\\end{document}"), hxc::String());
    addCommandJumpRangeToLatexMarker(children.back(), marker);
    results->addMarker(marker);
  }
}

// ---- MarkerScope

void MarkerScope::safeInit(std::shared_ptr<DocumentModelLocation> location, std::shared_ptr<Marker> marker) {
  ParserScope::safeInit(std::move(location));
  _marker = std::move(marker);
}

void MarkerScope::mutateParseResultsForThisScope(std::shared_ptr<ParseResults> const& results) {
  if (_marker) {
    results->addMarker(_marker);
  }
}

// ---- ParserBibitemScope

void ParserBibitemScope::safeInit(std::shared_ptr<DocumentModelLocation> location, hxc::String const& citeKey,
                                  hxc::String const& type, std::map<hxc::String, hxc::String> const& fields) {
  ParserScope::safeInit(std::move(location));
  _citeKey = citeKey;
  _type = type;
  _fields = fields;
}

std::shared_ptr<AutocompleteCiteItem> ParserBibitemScope::citeAutocompleteItem() {
  if (!_citeItem) {
    _citeItem = std::make_shared<AutocompleteCiteItem>();
    _citeItem->safeInit(_citeKey, _type, location(), _fields);
  }
  return _citeItem;
}

void ParserBibitemScope::mutateParseResultsForThisScope(std::shared_ptr<ParseResults> const& results) {
  if (model() && location()) {
    results->addMarker(ItemMarker::create(model(), location()->range(), EZDItemMarkerTypeCitation, _citeKey, _citeKey));
  }
  results->scopeTraits()->addBibliographyRun(BibliographyRun::defaultBibliographyRun());
  results->autocompleteItems()->addItem(citeAutocompleteItem());
}

} // namespace zd
