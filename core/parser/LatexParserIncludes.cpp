// The LaTeX parser's included files: each file name of an include command becomes an include
// scope through the document's subfile providers (the projects the document belongs to), or a
// missing file when a TeX source or bibliography that should be there is not.
#include <utility>

#include "core/documents/DocumentLinks.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/parser/LatexParser.h"
#include "core/parser/LatexParserConstCore.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ParserSubfile.h"
#include "core/parser/ParserSubfileScope.h"
#include "core/parser/ScopeTraits.h"
#include "core/parser/SubfileCache.h"
#include "core/parser/SubfileProvider.h"

namespace zd {

namespace {

bool latexIncludeNameHoldsAnyOf(hxc::String const& name, hxc::CharacterSet const& characters) {
  for (size_t index = 0; index < name.length(); ++index) {
    if (characters.isMember(name[index])) {
      return true;
    }
  }
  return false;
}

bool latexIncludeNameHoldsAnyOf(hxc::String const& name, std::initializer_list<char32_t> characters) {
  for (size_t index = 0; index < name.length(); ++index) {
    for (char32_t const character : characters) {
      if (name[index] == character) {
        return true;
      }
    }
  }
  return false;
}

// Beamer themes are files whose names carry the kind of theme in front.
hxc::String latexIncludeThemePrefix(hxc::String const& command) {
  static std::pair<char const*, char const*> const prefixes[] = {
      {"usetheme", "beamertheme"},           {"usefonttheme", "beamerfonttheme"},
      {"usecolortheme", "beamercolortheme"}, {"useinnertheme", "beamerinnertheme"},
      {"useoutertheme", "beameroutertheme"},
  };
  for (auto const& [name, prefix] : prefixes) {
    if (command == hxc::String(name)) {
      return hxc::String(prefix);
    }
  }
  return hxc::String();
}

} // namespace

void LatexParser::resolveIncludeCommand(std::shared_ptr<ParserCommand> const& command) {
  ParserCommand::Include const& include = command->include();
  std::shared_ptr<DocumentModel> const parsed = model();
  auto const originating =
      std::dynamic_pointer_cast<ParserSubfile>(parsed ? parsed->originatingSubfile() : nullptr);
  hxc::Range const range = command->location() ? command->location()->range() : hxc::Range();
  hxc::String const prefix = latexIncludeThemePrefix(command->command());
  for (auto const& written : include.paths) {
    if (latexIncludeNameHoldsAnyOf(written, _core->illegalIncludeCharacters)) {
      continue; // a macro parameter or a command: nothing to look up
    }
    hxc::String const path = prefix + written;
    auto const scope = subfileScopePathAdjustmentAppendAdjustmentLocationOfTypeOriginatingSubfile(
        path, include.adjustment, include.appendAdjustment, locationFromRange(range),
        static_cast<EZDDocumentIncludeFileType>(include.type), originating);
    if (scope) {
      command->addSubscope(scope);
      // A package or file that makes short verbatim delimiters does so for the text after it.
      std::shared_ptr<DocumentModel> const child = scope->subfile() ? scope->subfile()->childModel() : nullptr;
      std::shared_ptr<ParseResults> const results = child && child != parsed ? child->parseResults() : nullptr;
      if (child != parsed) {
        scope->noteResultsRead(results);
      }
      if (results && results->scopeTraits()) {
        auto const& characters = results->scopeTraits()->shortVerbCharacters();
        _shortVerbCharacters.insert(characters.begin(), characters.end());
        auto const& environments = results->scopeTraits()->verbatimEnvironments();
        _verbatimEnvironments.insert(environments.begin(), environments.end());
      }
    }
  }
}

std::shared_ptr<ParserSubfileScope> LatexParser::subfileScopePathAdjustmentAppendAdjustmentLocationOfTypeOriginatingSubfile(
    hxc::String const& path, hxc::String const& adjustment, bool appendAdjustment,
    std::shared_ptr<DocumentModelLocation> const& location, EZDDocumentIncludeFileType type,
    std::shared_ptr<ParserSubfile> const& originatingSubfile) {
  bool refused = false;
  for (auto const& link : subfileProviders()) {
    auto const provider = std::dynamic_pointer_cast<SubfileProvider>(link);
    if (!provider) {
      continue;
    }
    SubfileScopeAnswer answer =
        provider->tryCreateSubfileScope(path, adjustment, appendAdjustment, location, type, originatingSubfile);
    if (auto scope = std::move(answer.scope)) {
      return shouldRejectSubfileScope(scope) ? nullptr : scope;
    }
    refused = refused || answer.refused;
  }
  // A file that is there but refused (an include cycle, the project's root) is not missing.
  if (!refused && !SubfileCache::pathIsSuppressed(path) && type < EZDDocumentIncludeFileTypePackage &&
      !latexIncludeNameHoldsAnyOf(path, {U'@', U'\\', U'#', U'$'}) && shouldConsiderLocationFinalised(location)) {
    // Only what the readings that stand recorded is kept (a rejected reading gives its records
    // up); one record per command and file name all the same.
    keepStandingMissingFiles();
    hxc::Range const range = location ? location->range() : hxc::Range::kNotFound;
    for (auto const& known : _missingFiles) {
      if (known.path == path && known.location && known.location->range() == range) {
        return nullptr;
      }
    }
    _missingFiles.push_back(MissingParserFile{location, path, static_cast<int64_t>(type)});
    _tokens.noteJournalEntry();
  }
  return nullptr;
}

void LatexParser::keepStandingMissingFiles() {
  if (_missingFiles.size() > _tokens.journalLength()) {
    _missingFiles.resize(static_cast<size_t>(_tokens.journalLength()));
  }
}

} // namespace zd
