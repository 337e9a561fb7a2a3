#include "core/parser/ParserSubfile.h"

#include <set>

#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ParserScope.h"

namespace zd {

// ---- Owner list ----

void ParserSubfileParents::_flushDead() {
  for (size_t index = _entries.size(); index > 0; --index) {
    if (_entries[index - 1].scope.expired()) {
      _entries.erase(_entries.begin() + static_cast<std::ptrdiff_t>(index - 1));
    }
  }
}

void ParserSubfileParents::addOwner(std::shared_ptr<ParserScope> const& scope) {
  if (!scope) {
    return;
  }
  std::lock_guard<std::mutex> lock(_mutex);
  _flushDead();
  // Compared by owner, never by locking the entry: a strong reference taken here could become a
  // scope's last one (its includer's tree let go of it meanwhile on another thread), and the
  // scope's destructor, which removes it from this list, would then wait for this very lock.
  for (auto const& entry : _entries) {
    if (!entry.scope.owner_before(scope) && !scope.owner_before(entry.scope)) {
      return;
    }
  }
  _entries.push_back(Entry{scope.get(), scope});
}

void ParserSubfileParents::removeOwner(ParserScope const* scope) {
  if (!scope) {
    return;
  }
  std::lock_guard<std::mutex> lock(_mutex);
  _flushDead();
  for (auto entry = _entries.begin(); entry != _entries.end(); ++entry) {
    if (entry->address == scope) {
      _entries.erase(entry);
      return;
    }
  }
}

std::vector<std::shared_ptr<ParserScope>> ParserSubfileParents::allOwners() const {
  std::lock_guard<std::mutex> lock(_mutex);
  std::vector<std::shared_ptr<ParserScope>> owners;
  for (auto const& entry : _entries) {
    if (auto scope = entry.scope.lock()) {
      owners.push_back(std::move(scope));
    }
  }
  return owners;
}

bool ParserSubfileParents::hasEntries() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return !_entries.empty();
}

// ---- Subfile ----

void ParserSubfile::safeInit(std::shared_ptr<FileSystemItem> item, EZDDocumentIncludeFileType type,
                             std::shared_ptr<FileSystemItem> supplementaryPathRoot) {
  _resolvedItem = std::move(item);
  _type = type;
  _supplementaryPathRoot = std::move(supplementaryPathRoot);
  _subfileChangedObservable = std::make_shared<hxc::BaseObservable<>>();
  (void)_subfileChangedObservable->safeInit();
}

std::shared_ptr<DocumentCommon> ParserSubfile::childDocument() const {
  std::lock_guard<std::mutex> lock(_documentMutex);
  return _childDocument;
}

std::shared_ptr<DocumentModel> ParserSubfile::childModel() const {
  std::shared_ptr<DocumentCommon> const document = childDocument();
  return document ? document->model() : nullptr;
}

void ParserSubfile::loadCompleteWithResultingDocument(std::shared_ptr<DocumentCommon> const& document) {
  std::shared_ptr<hxc::Deferred> previousToken;
  {
    std::lock_guard<std::mutex> lock(_documentMutex);
    previousToken = std::move(_parseDataObserverToken);
    _parseDataObserverToken.reset();
    _childDocument = document;
  }
  previousToken.reset(); // the observation of an earlier document ends here
  _subfileChangedObservable->notify();
  if (!document || !document->documentParseDataChangedObservable()) {
    return;
  }
  std::weak_ptr<ParserSubfile> const weakSelf = shared_from_this();
  auto token = document->documentParseDataChangedObservable()->addObserverBlock([weakSelf] {
    if (auto const self = weakSelf.lock()) {
      self->_subfileChangedObservable->notify();
    }
  });
  std::lock_guard<std::mutex> lock(_documentMutex);
  if (_childDocument == document) {
    _parseDataObserverToken = std::move(token);
  }
}

std::shared_ptr<ParseResults> ParserSubfile::mutateParseResults(std::shared_ptr<ParseResults> const& results) const {
  std::shared_ptr<DocumentModel> const model = childModel();
  if (!model || !results) {
    return nullptr;
  }
  std::shared_ptr<ParseResults> childResults = model->parseResults();
  if (!childResults) {
    return nullptr;
  }
  if (model->shouldContributeTypesetData()) {
    // What the included file asks for is named as its: a class or configuration file that loads a
    // package says so where the package sends the project to another engine.
    results->mergeInTraits(childResults, model->fileDisplayName());
  }
  if (model->shouldContributeOutlineData()) {
    results->mergeInResultsWithoutAutocompleteItemsOrTraits(childResults);
  }
  return childResults;
}

std::vector<std::shared_ptr<ParserSubfile>> ParserSubfile::directSubfileParents() const {
  std::vector<std::shared_ptr<DocumentModel>> models;
  for (auto const& owner : allOwners()) {
    std::shared_ptr<DocumentModel> model = owner->model();
    if (!model) {
      continue;
    }
    bool seen = false;
    for (auto const& known : models) {
      seen = seen || known == model;
    }
    if (!seen) {
      models.push_back(std::move(model));
    }
  }
  std::vector<std::shared_ptr<ParserSubfile>> parents;
  for (auto const& model : models) {
    // A parser copy remembers the subfile of the document it copies; a live model asks its
    // document.
    if (auto parent = std::dynamic_pointer_cast<ParserSubfile>(model->originatingSubfile())) {
      parents.push_back(std::move(parent));
    }
  }
  return parents;
}

bool ParserSubfile::containsSubfileInHierarchy(std::shared_ptr<ParserSubfile> const& target) const {
  if (!target) {
    return false;
  }
  std::shared_ptr<ParserSubfile const> const start = shared_from_this();
  std::set<ParserSubfile const*> visited{start.get()};
  std::vector<std::shared_ptr<ParserSubfile const>> pending{start};
  while (!pending.empty()) {
    std::shared_ptr<ParserSubfile const> const current = pending.back();
    pending.pop_back();
    if (current == target) {
      return true;
    }
    for (auto const& parent : current->directSubfileParents()) {
      if (visited.insert(parent.get()).second) {
        pending.push_back(parent);
      }
    }
  }
  return false;
}

} // namespace zd
