// How a model hears of the files it includes: the loaded models behind the include scopes of its
// adopted tree, their traits merged into its results, and the reparse when one of them changes.
#include <vector>

#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ParserScope.h"
#include "core/parser/ParserSubfile.h"
#include "core/parser/ParserSubfileScope.h"
#include "core/parser/ScopeTraits.h"

namespace zd {

std::vector<std::shared_ptr<DocumentModel>> DocumentModel::subModels() const {
  std::vector<std::shared_ptr<DocumentModel>> models;
  std::shared_ptr<ParserScope> const root = rootScope();
  if (!root) {
    return models;
  }
  std::vector<std::shared_ptr<ParserSubfile>> subfiles;
  root->addSubfilesTo(subfiles);
  for (auto const& subfile : subfiles) {
    if (auto model = subfile ? subfile->childModel() : nullptr) {
      models.push_back(std::move(model));
    }
  }
  return models;
}

void DocumentModel::mergeInSubModelTraits() {
  std::shared_ptr<ParseResults> const own = parseResults();
  if (!own || !own->scopeTraits()) {
    return;
  }
  // Published results are never changed: the includers' parses may be reading them right now.
  std::shared_ptr<ScopeTraits> merged;
  for (auto const& sub : subModels()) {
    std::shared_ptr<ParseResults> const theirs = sub.get() == this ? nullptr : sub->parseResults();
    if (theirs && theirs->scopeTraits()) {
      merged = merged ? merged : own->scopeTraits()->copy();
      merged->mergeInTraits(theirs->scopeTraits(), sub->fileDisplayName());
    }
  }
  publishMergedTraits(own, std::move(merged));
}

void DocumentModel::subfileHasChanged(std::shared_ptr<ParserSubfileScope> const& scope) {
  if (_parserCopy || !scope || !scope->subfile()) {
    return;
  }
  std::shared_ptr<ParserSubfile> const subfile = scope->subfile();
  if (std::shared_ptr<DocumentCommon> const document = documentCommon()) {
    if (document->parserSubfile() == std::static_pointer_cast<DocumentSubfileLink>(subfile)) {
      return; // the change is this document's own
    }
  }
  std::shared_ptr<DocumentModel> const child = subfile->childModel();
  std::shared_ptr<ParseResults> const theirs = child && child.get() != this ? child->parseResults() : nullptr;
  std::shared_ptr<ParseResults> const own = parseResults();
  if (theirs && own && theirs->scopeTraits() && own->scopeTraits()) {
    std::shared_ptr<ScopeTraits> const merged = own->scopeTraits()->copy();
    merged->mergeInTraits(theirs->scopeTraits(), child->fileDisplayName());
    publishMergedTraits(own, merged);
  }
  fireFullReparseInBackground(_normalParseMode);
}

} // namespace zd
