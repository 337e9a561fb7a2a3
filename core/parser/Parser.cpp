/*
 * Binds a parser to one model and folds what the parse found into a ParseResults. The tree, word
 * count and traits come from virtual getters that answer null or 0 here, so the base class alone
 * adds nothing. safeInit has to run first, because model() and locationFromRange() rest on the
 * root location and key that it sets.
 */
#include "core/parser/Parser.h"

#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ParserScope.h"
#include "core/parser/ParserSubfile.h"
#include "core/parser/ParserSubfileScope.h"
#include "core/parser/ScopeTraits.h"

namespace zd {

// A subfile approver that was set earlier stays in place.
void Parser::safeInit(std::shared_ptr<DocumentModel> const& model) {
  _subfileProviders = model ? model->subfileProviders() : std::vector<std::shared_ptr<DocumentWorkspaceLink>>();
  _avoidedRanges.clear();
  auto root = std::make_shared<DocumentModelTrackingLocation>();
  if (model) {
    root->safeInit(model);
  }
  _rootLocation = root;
  _modelKey = model ? model->modelKey() : 0;
  setTolerant(false);
}

bool Parser::shouldRejectSubfileScope(std::shared_ptr<ParserSubfileScope> const& scope) const {
  std::shared_ptr<ParserSubfile> const subfile = scope ? scope->subfile() : nullptr;
  if (!subfile || !_subfileApprover) {
    return false;
  }
  // The approver answers true to accept, so its answer is turned round.
  return !_subfileApprover(subfile);
}

std::shared_ptr<DocumentModel> Parser::model() const { return _rootLocation ? _rootLocation->model() : nullptr; }

std::shared_ptr<DocumentModelLocation> Parser::locationFromRange(hxc::Range range) const {
  auto location = std::make_shared<DocumentModelLocation>();
  location->safeInit(_modelKey, range);
  return location;
}

bool Parser::shouldConsiderLocationFinalised(std::shared_ptr<DocumentModelLocation> const& location) const {
  for (hxc::Range const& avoided : _avoidedRanges) {
    hxc::Range const current = location->range();
    if (avoided.length != 0) {
      hxc::Range overlap;
      if (current.intersection(avoided, overlap)) {
        return false;
      }
    } else if (current.length != 0) {
      // With an avoided caret at 10, a location from 5 to 10 is finalised, while one from 5 to 11
      // is not.
      if (current.location <= avoided.location && avoided.location < current.rangeEnd()) {
        return false;
      }
    } else if (current.contains(avoided)) {
      return false;
    }
  }
  return true;
}

void Parser::actOnParseResults(std::shared_ptr<ParseResults> const& results) {
  if (std::shared_ptr<ParserScope> const root = parseResult()) {
    // Contributions are taken before pruning, which drops scopes together with anything they would
    // have added.
    root->mutateParseResults(results);
    root->pruneScope();
  }
  results->addToWordCount(wordCount());
  if (std::shared_ptr<ScopeTraits> const traits = scopeTraits()) {
    // The results must already hold a traits object here, as their safeInit provides.
    results->scopeTraits()->mergeInTraits(traits);
  }
}

} // namespace zd
