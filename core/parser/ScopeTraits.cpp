// zd::ScopeTraits: trait states and their merge.
#include "core/parser/ScopeTraits.h"

namespace zd {

void ScopeTraits::safeInit() {
  _states.clear();
  _graphicsPaths.clear();
  _bibliographyRuns.clear();
}

void ScopeTraits::addBibliographyRun(std::shared_ptr<BibliographyRun> const& run) {
  if (!run) {
    return;
  }
  for (auto const& present : _bibliographyRuns) {
    if (*present == *run) {
      return;
    }
  }
  _bibliographyRuns.push_back(run);
}

FuzzyBool ScopeTraits::scopeRequires(ZDScopeTrait trait) const {
  auto const found = _states.find(trait);
  return found == _states.end() ? FuzzyUndecided : found->second;
}

void ScopeTraits::mergeInTraits(std::shared_ptr<ScopeTraits> const& other) {
  if (!other || other.get() == this) {
    return;
  }
  for (auto const& [trait, state] : other->_states) {
    _states[trait] = FuzzyOr(scopeRequires(trait), state);
  }
  for (auto const& run : other->_bibliographyRuns) {
    addBibliographyRun(run);
  }
  _graphicsPaths.insert(other->_graphicsPaths.begin(), other->_graphicsPaths.end());
  if (_title.length() == 0) {
    _title = other->_title;
  }
  if (_indexerStyleFile.length() == 0) {
    _indexerStyleFile = other->_indexerStyleFile;
  }
}

} // namespace zd
