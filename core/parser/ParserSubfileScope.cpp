/*
 * Ties an include command in one document's scope tree to the subfile it shares with other
 * includers. Once initialised, the scope is an owner of the subfile and passes its change notices
 * on to the model the scope belongs to. When results are built, it adds a marker for the child
 * document, has the subfile merge the child's results, and remembers weakly which results object
 * was read, so a later check can tell whether the child has newer ones.
 */
#include "core/parser/ParserSubfileScope.h"

#include "core/commands/ParserCommandTemplate.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/parser/Marker.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ParserSubfile.h"

namespace zd {

ParserSubfileScope::~ParserSubfileScope() {
  if (_subfile) {
    // Removal goes by address because the weak references to this scope have already expired when
    // its destructor runs.
    _subfile->removeOwner(this);
  }
  _observerToken.reset();
}

void ParserSubfileScope::safeInit(std::shared_ptr<DocumentModelLocation> location,
                                  std::shared_ptr<ParserSubfile> subfile) {
  ParserScope::safeInit(std::move(location));
  _subfile = std::move(subfile);
  // The scope must already be held by a shared pointer, or shared_from_this throws, even when
  // there is no subfile.
  auto const self = std::static_pointer_cast<ParserSubfileScope>(shared_from_this());
  if (!_subfile) {
    return;
  }
  // A strong capture would close a cycle: the scope holds the subfile, whose observable holds this
  // block.
  std::weak_ptr<ParserSubfileScope> const weakSelf = self;
  _observerToken = _subfile->subfileChangedObservable()->addObserverBlock([weakSelf] {
    if (auto const scope = weakSelf.lock()) {
      scope->notifyModelOfChange();
    }
  });
  _subfile->addOwner(self);
}

void ParserSubfileScope::notifyModelOfChange() {
  if (auto const owner = model()) {
    owner->subfileHasChanged(std::static_pointer_cast<ParserSubfileScope>(shared_from_this()));
  }
}

void ParserSubfileScope::addSubfilesTo(std::vector<std::shared_ptr<ParserSubfile>>& subfiles) {
  if (!_subfile) {
    return;
  }
  // A subfile precedes those its own file includes, and one reached twice is listed twice.
  subfiles.push_back(_subfile);
  if (auto const child = _subfile->childModel()) {
    if (auto const root = child->rootScope()) {
      root->addSubfilesTo(subfiles);
    }
  }
}

void ParserSubfileScope::mutateParseResultsForThisScope(std::shared_ptr<ParseResults> const& results) {
  std::shared_ptr<DocumentModel> const child = _subfile ? _subfile->childModel() : nullptr;
  if (!child || !results) {
    return;
  }
  auto marker = std::make_shared<DocumentMarker>();
  marker->safeInit(child, false);
  std::weak_ptr<DocumentMarker> const weakMarker = marker;
  // A jump to an included file goes back to where the user last was in it.
  marker->setJumpRangeProvider([weakMarker]() -> std::pair<hxc::Range, bool> {
    auto const held = weakMarker.lock();
    auto const model = held ? held->model() : nullptr;
    auto const document = model ? model->documentCommon() : nullptr;
    if (!document) {
      return {hxc::Range::kNotFound, false};
    }
    hxc::Range const selected = document->lastSelectedRange();
    return {selected, selected != hxc::Range::kNotFound};
  });
  results->addMarker(marker);
  // Notes the very object that was merged; asking the model again could yield a newer parse that
  // these results don't contain.
  noteResultsRead(_subfile->mutateParseResults(results));
}

namespace {

bool subfileScopeSameResults(std::weak_ptr<ParseResults> const& read, std::shared_ptr<ParseResults> const& results) {
  // Compares ownership, not addresses, so it still works after the results read have died. Two
  // empty pointers count as the same.
  return !read.owner_before(results) && !results.owner_before(read);
}

} // namespace

void ParserSubfileScope::noteResultsRead(std::shared_ptr<ParseResults> const& read) {
  if (_resultsNoted) {
    // The first read stays the reference and a mismatch sticks: after reads of A, B and A again,
    // the flag remains true.
    _readDifferentResults = _readDifferentResults || !subfileScopeSameResults(_resultsRead, read);
    return;
  }
  _resultsNoted = true;
  _resultsRead = read;
}

bool ParserSubfileScope::resultsChangedSinceRead() const {
  std::shared_ptr<DocumentModel> const child = _subfile ? _subfile->childModel() : nullptr;
  std::shared_ptr<ParseResults> const now = child ? child->parseResults() : nullptr;
  // If the child had no results when read and has some now, this is true; if there are still none,
  // false.
  return _readDifferentResults || !subfileScopeSameResults(_resultsRead, now);
}

void ParserSubfileScope::addIncludeScopesOf(std::shared_ptr<ParserScope> const& scope,
                                            std::vector<std::shared_ptr<ParserSubfileScope>>& scopes) {
  if (!scope) {
    return;
  }
  if (auto include = std::dynamic_pointer_cast<ParserSubfileScope>(scope)) {
    scopes.push_back(std::move(include));
  }
  // Stays within this one tree, parents before children; unlike addSubfilesTo, it does not enter
  // the included documents.
  for (auto const& child : scope->subscopes()) {
    addIncludeScopesOf(child, scopes);
  }
}

std::set<hxc::String> ParserSubfileScope::commandsForType(EZDDocumentIncludeFileType type) {
  if (type == EZDDocumentIncludeFileTypeOther) {
    return {};
  }
  if (type < EZDDocumentIncludeFileTypeTex || type > EZDDocumentIncludeFileTypeOther ||
      type == EZDDocumentIncludeFileTypeBibliographySecondary) {
    // Secondary bibliographies and out-of-range values get the same commands as a plain
    // bibliography.
    type = EZDDocumentIncludeFileTypeBibliography;
  }
  std::set<hxc::String> names;
  for (auto const& name : ParserCommandTemplate::allIncludeCommands()) {
    if (ParserCommandTemplate::typeForCommand(name) == type) {
      names.insert(name);
    }
  }
  return names;
}

EZDDocumentIncludeFileType ParserSubfileScope::typeForCommand(hxc::String const& name) {
  return ParserCommandTemplate::typeForCommand(name);
}

bool ParserSubfileScope::typeIsEditable(EZDDocumentIncludeFileType type) {
  return type != EZDDocumentIncludeFileTypeImage && type != EZDDocumentIncludeFileTypeOther;
}

std::set<hxc::String> ParserSubfileScope::allCommands() { return ParserCommandTemplate::allIncludeCommands(); }

} // namespace zd
