/*
 * Walks, edits and flattens the scope tree. Once a scope is set up, its child list changes only
 * through replaceScopesInRangeWith, which keeps the owning list and the weak parent links in step.
 * The results are meant to be collected with mutateParseResults before pruneScope runs, since
 * pruning removes scopes that may contribute. Derived scopes override the hooks; the base versions
 * add nothing of their own.
 */
#include "core/parser/ParserScope.h"

#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"

namespace zd {

void ParserScope::safeInit(std::shared_ptr<DocumentModelLocation> location) {
  _location = std::move(location);
  _subscopes.clear();
}

// Works from the bottom up: when a child is replaced, its own list is already pruned, so lifting
// one level is enough. If A holds B and B holds C, and only C must stay, A first comes to hold C,
// and then C takes A's place here. This scope itself is left for its parent to decide on.
void ParserScope::pruneScope() {
  // One pass: a scope with thousands of children must not search for each pruned one.
  std::vector<std::shared_ptr<ParserScope>> kept;
  kept.reserve(_subscopes.size());
  bool pruned = false;
  // A child's pruning changes its own children only, never these.
  for (auto const& child : _subscopes) {
    child->pruneScope();
    if (child->canPruneScope()) {
      pruned = true;
      kept.insert(kept.end(), child->_subscopes.begin(), child->_subscopes.end());
    } else {
      kept.push_back(child);
    }
  }
  if (pruned) {
    setSubscopes(kept);
  }
}

void ParserScope::addSubfilesTo(std::vector<std::shared_ptr<ParserSubfile>>& subfiles) {
  // The loop runs over a copy, so an override that changes this child list cannot invalidate it.
  for (auto const& child : std::vector<std::shared_ptr<ParserScope>>(_subscopes)) {
    child->addSubfilesTo(subfiles);
  }
}

void ParserScope::mutateParseResults(std::shared_ptr<ParseResults> const& results) {
  std::shared_ptr<ParserScope> self = shared_from_this();
  mutateParseResultsForThisScope(results);
  for (auto const& child : std::vector<std::shared_ptr<ParserScope>>(_subscopes)) {
    child->mutateParseResults(results);
  }
}

void ParserScope::mutateParseResultsForThisScope(std::shared_ptr<ParseResults> const&) {}

std::shared_ptr<DocumentModel> ParserScope::model() const { return _location ? _location->model() : nullptr; }

hxc::String ParserScope::modelText() const { return _location ? _location->modelText() : hxc::String(); }

bool ParserScope::containsRange(hxc::Range const& range) const {
  return _location && _location->range().contains(range);
}

bool ParserScope::callWithSubscopes(std::function<bool(std::shared_ptr<ParserScope> const&)> const& function) {
  for (auto const& child : std::vector<std::shared_ptr<ParserScope>>(_subscopes)) {
    if (!function(child)) {
      return false;
    }
    // A false from deeper down is passed up, so it ends the whole walk and not just this branch.
    if (!child->callWithSubscopes(function)) {
      return false;
    }
  }
  return true;
}

// The range must lie within the child list. With children a, b, c, a range at 1 of length 1 and
// the new scopes x, y, the result is a, x, y, c.
void ParserScope::replaceScopesInRangeWith(hxc::Range const& range, std::vector<std::shared_ptr<ParserScope>> const& scopes) {
  auto const first = _subscopes.begin() + static_cast<std::ptrdiff_t>(range.location);
  auto const last = first + static_cast<std::ptrdiff_t>(range.length);
  std::vector<std::shared_ptr<ParserScope>> const removed(first, last);
  // Old links are cleared before new ones are set, because a scope can be in both lists, as it is
  // after pruneScope(). The other order would leave a kept scope without a parent.
  for (auto const& scope : removed) {
    scope->_superscope.reset();
  }
  std::shared_ptr<ParserScope> self = shared_from_this();
  for (auto const& scope : scopes) {
    scope->_superscope = self;
  }
  _subscopes.erase(_subscopes.begin() + static_cast<std::ptrdiff_t>(range.location),
                   _subscopes.begin() + static_cast<std::ptrdiff_t>(range.location + static_cast<int64_t>(range.length)));
  _subscopes.insert(_subscopes.begin() + static_cast<std::ptrdiff_t>(range.location), scopes.begin(), scopes.end());
}

void ParserScope::setSubscopes(std::vector<std::shared_ptr<ParserScope>> const& scopes) {
  replaceScopesInRangeWith(hxc::Range(0, _subscopes.size()), scopes);
}

void ParserScope::addSubscope(std::shared_ptr<ParserScope> const& scope) {
  // An empty range just past the last child makes the replacement an append.
  replaceScopesInRangeWith(hxc::Range(static_cast<int64_t>(_subscopes.size()), 0), {scope});
}

void ParserScope::addSubscopes(std::vector<std::shared_ptr<ParserScope>> const& scopes) {
  replaceScopesInRangeWith(hxc::Range(static_cast<int64_t>(_subscopes.size()), 0), scopes);
}

void ParserScope::addCommandJumpRangeToLatexMarker(std::shared_ptr<ParserScope> const& command,
                                                   std::shared_ptr<DocumentModelLocation> const& marker) {
  if (!command || !marker) {
    return;
  }
  // The range is read when the provider is called, not now; the second value tells whether there
  // was a location.
  marker->setJumpRangeProvider([command] {
    auto const& location = command->location();
    return std::make_pair(location ? location->range() : hxc::Range::kNotFound, location != nullptr);
  });
}

void ParserScope::addFirstCommandJumpRangeToLatexMarker(std::shared_ptr<DocumentModelLocation> const& marker) {
  if (_subscopes.empty()) {
    return;
  }
  std::shared_ptr<DocumentModel> const found = model();
  if (!found || !found->treatAsLatex()) {
    return;
  }
  addCommandJumpRangeToLatexMarker(_subscopes.front(), marker);
}

hxc::String ParserScope::fullEnvironmentDescription() {
  hxc::String result;
  // Walks outwards and puts each description in front: for "B" inside "A" the text is first "B\n",
  // then "A\nB\n".
  for (std::shared_ptr<ParserScope> scope = shared_from_this(); scope; scope = scope->superscope()) {
    hxc::String const description = scope->scopeEnvironmentDescription();
    if (description.length() != 0) {
      result = description + hxc::String("\n") + result;
    }
  }
  return result;
}

} // namespace zd
