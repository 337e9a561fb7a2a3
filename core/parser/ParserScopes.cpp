// The scope kinds of a parse and what each adds to the parse results.
#include "core/parser/ParserScopes.h"

#include <mutex>
#include <string>

#include "common/core/CharacterSet.h"
#include "core/commands/ParserCommandTemplate.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/editor/AutocompleteItem.h"
#include "core/editor/AutocompleteItemContainer.h"
#include "core/parser/Marker.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ParserStructureLevel.h"
#include "core/parser/ScopeTraits.h"
#include "core/settings/LocalisationManager.h"
#include "core/typeset/TypesetRuns.h"

namespace zd {

// ---- ParserCommand

void ParserCommand::safeInit(std::shared_ptr<DocumentModelLocation> location, hxc::String const& command,
                             bool starred, std::vector<ParserCommandArgument> arguments) {
  ParserScope::safeInit(std::move(location));
  _command = command;
  _starred = starred;
  _arguments = std::move(arguments);
}

// Skips optional arguments even when they are present, so for an optional "short" followed by a
// mandatory "long" the answer is "long". The answer is also empty when the mandatory argument
// itself is empty.
hxc::String ParserCommand::firstMandatoryArgument() const {
  for (auto const& argument : _arguments) {
    if (!argument.optional() && argument.argumentPresent()) {
      return argument.argumentAsString();
    }
  }
  return hxc::String();
}

void ParserCommand::mutateParseResultsForThisScope(std::shared_ptr<ParseResults> const& results) {
  // A command without a template contributes nothing, though its children are still visited by
  // mutateParseResults().
  if (!_template || !results) {
    return;
  }
  auto self = std::static_pointer_cast<ParserCommand>(shared_from_this());
  // Withholding affects the traits alone; completion items and markers are added either way.
  if (!_traitsWithheld) {
    _template->addTraitsForTo(self, results->scopeTraits());
  }
  _template->addAutocompleteItemsForTo(self, results->autocompleteItems());
  _template->addMarkersForTo(self, results);
}

// ---- ParserStructureScope

void ParserStructureScope::safeInit(std::shared_ptr<DocumentModelLocation> location, int64_t level,
                                    hxc::String const& title) {
  ParserScope::safeInit(std::move(location));
  _level = level;
  _title = title;
}

// The parser's first child counts as the structure command only if it really is a ParserCommand;
// otherwise the answer is null and the titles fall back to the stored title or to empty text.
std::shared_ptr<ParserCommand> ParserStructureScope::structureCommand() const {
  auto const children = subscopes();
  return children.empty() ? nullptr : std::dynamic_pointer_cast<ParserCommand>(children.front());
}

// Argument 0 is the short title and argument 1 the full one. An optional argument that was left
// out is still recorded as absent, so the full title keeps index 1 and the short one reads as
// empty.
hxc::String ParserStructureScope::shortTitle() const {
  auto const command = structureCommand();
  return command && command->arguments().size() >= 2 ? command->argumentAsString(0) : hxc::String();
}

hxc::String ParserStructureScope::title() const {
  // A title given to safeInit wins over the one in the command.
  if (_title.length() != 0) {
    return _title;
  }
  auto const command = structureCommand();
  return command ? command->argumentAsString(1) : hxc::String();
}

// Escaped hashes are removed first, so "C\# basics" is legal, while "#1", a macro parameter, is
// not. U+FFFC, the object replacement character, is refused as well.
bool ParserStructureScope::titleIsIllegal(hxc::String const& title) {
  hxc::String const stripped = title.stringByReplacingAllOccurences(hxc::String("\\#"), hxc::String());
  return stripped.findCharacter(U'#') >= 0 || stripped.findCharacter(U'\uFFFC') >= 0;
}

void ParserStructureScope::mutateParseResultsForThisScope(std::shared_ptr<ParseResults> const& results) {
  auto self = std::static_pointer_cast<ParserStructureScope>(shared_from_this());
  auto marker = std::make_shared<ScopeStructureMarker>();
  marker->safeInit(self);
  if (titleIsIllegal(marker->sourceTitle())) {
    // Only this scope's marker is left out; the walk goes on to its children.
    return;
  }
  addFirstCommandJumpRangeToLatexMarker(marker);
  results->addMarker(marker);
}

hxc::String ParserStructureScope::scopeEnvironmentDescription() const {
  hxc::String prefix;
  // Other levels get no prefix: at level 0 the title "Setup" stays "Setup", while at level 3 it
  // follows the translated level name and ": ".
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

// Takes the first label in pre-order at any depth, so a label in a nested environment can be the
// one found. Returning false stops the walk there, even if that label is empty.
hxc::String LatexParserEnvironment::extractLabel() {
  hxc::String label;
  callWithSubscopes([&label](std::shared_ptr<ParserScope> const& scope) {
    auto const command = std::dynamic_pointer_cast<ParserCommand>(scope);
    // Command templates are compared by pointer, so the command must hold the very object that
    // labelCommand() returns.
    if (command && command->commandTemplate() == ParserCommandTemplate::labelCommand()) {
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
    if (command && command->commandTemplate() == ParserCommandTemplate::captionCommand()) {
      auto const& arguments = command->arguments();
      // A leading optional argument is preferred: "[Short]{Long}" gives "Short". With "[]{Long}"
      // the text is still empty afterwards, so the mandatory "Long" is used.
      if (!arguments.empty() && arguments.front().optional() && arguments.front().argumentPresent()) {
        caption = arguments.front().argumentAsString();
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

// Needs a location, since its range is read unconditionally; mutateParseResultsForThisScope()
// checks for one before it calls this. Without a caption the title is the localised word for a
// table, with the file name and line in brackets.
std::shared_ptr<Marker> LatexParserEnvironment::tableMarker() {
  hxc::String title = extractCaption();
  if (title.length() == 0) {
    title = LocalisationManager::global()->table() + hxc::String(" (") +
            (location() ? location()->fileNameAndLine() : hxc::String()) + hxc::String(")");
  }
  return ItemMarker::create(model(), location()->range(), EZDItemMarkerTypeTable, title, extractLabel());
}

// The branches that only change traits come first, because they need just the name. Those that
// make a marker come after the test for a model and a location. A name that matches none of them
// leaves the marker null and adds nothing.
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
  } else if (name == "filecontents") {
    // An image the document writes in its first pass is one of its images before it exists.
    traits->addNamedImageExtension(_writtenFileName.pathExtension());
  } else if (!model() || !location()) {
    return;
  } else if (name == "thebibliography") {
    marker = ItemMarker::create(model(), location()->range(), EZDItemMarkerTypeBibliography,
                                LocalisationManager::global()->bibliography(), hxc::String());
  } else if (name == "table") {
    marker = tableMarker();
  } else if (name == "tabular") {
    // A tabular at any depth inside a table, for example within a centring environment, adds no
    // marker, because the table already adds its own. One that stands alone is listed like a
    // table.
    for (auto scope = superscope(); scope; scope = scope->superscope()) {
      auto const environment = std::dynamic_pointer_cast<LatexParserEnvironment>(scope);
      if (environment && environment->environmentName() == "table") {
        return;
      }
    }
    marker = tableMarker();
  } else if (name == "figure" || name == "wrapfigure") {
    hxc::String title = extractCaption();
    if (title.length() == 0) {
      title = LocalisationManager::global()->figure() + hxc::String(" (") + location()->fileNameAndLine() +
              hxc::String(")");
    }
    marker = ItemMarker::create(model(), location()->range(), EZDItemMarkerTypeFigure, title, extractLabel());
  } else if (name == "document") {
    marker = ItemMarker::create(model(), location()->range(), EZDItemMarkerTypeDocumentBegin,
                                hxc::String("\\begin{document}"), hxc::String());
  }
  if (marker) {
    // The jump range is taken from the first child, so that choosing the marker can lead to the
    // opening command rather than to the whole environment.
    addFirstCommandJumpRangeToLatexMarker(marker);
    results->addMarker(marker);
  }
}

void LatexParserEnvironment::mutateParseResults(std::shared_ptr<ParseResults> const& results) {
  // The base walk runs first, so the end marker is added after the markers of everything inside
  // the document, just as the begin marker comes before them.
  ParserScope::mutateParseResults(results);
  auto const children = subscopes();
  // With a single child, the first and last child would be the same scope, so there would be no
  // separate closing command to point the end marker at.
  if (_name == "document" && children.size() >= 2 && model() && location()) {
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
  // The marker was made beforehand and is passed on as it stands; a scope without one adds
  // nothing.
  if (_marker) {
    results->addMarker(_marker);
  }
}

} // namespace zd
