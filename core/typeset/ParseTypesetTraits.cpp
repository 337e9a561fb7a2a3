// zd::ParseTypesetTraits: parse traits as typesetting traits.
#include "core/typeset/ParseTypesetTraits.h"

#include "core/parser/ParseResults.h"
#include "core/parser/ScopeTraits.h"

namespace zd {

// The two numberings name the same traits with the same numbers.
static_assert(static_cast<int32_t>(kTraitXeTeX) == static_cast<int32_t>(ZDScopeTraitXeTeX));
// traitState converts between the enumerations by number alone. Only three traits are compared
// here, so a change to either enumeration must keep the others in step by hand.
static_assert(static_cast<int32_t>(kTraitPostScript) == static_cast<int32_t>(ZDScopeTraitPostScript));
static_assert(static_cast<int32_t>(kTraitUnicodeEngine) == static_cast<int32_t>(ZDScopeTraitUnicodeEngine));

// Null results give no object at all, whereas results without scope traits give an object that
// answers undecided; callers have to check the pointer.
std::shared_ptr<ParseTypesetTraits> ParseTypesetTraits::fromParseResults(std::shared_ptr<ParseResults> const& results) {
  return results ? std::make_shared<ParseTypesetTraits>(results->scopeTraits()) : nullptr;
}

FuzzyBool ParseTypesetTraits::traitState(ETypesetTrait trait) const {
  return _traits ? _traits->scopeRequires(static_cast<ZDScopeTrait>(trait)) : FuzzyUndecided;
}

// An empty list stands both for a parse without runs and for absent traits; only traitState, with
// its undecided answer, can hint at the difference.
std::vector<std::shared_ptr<BibliographyRun>> ParseTypesetTraits::bibliographyRuns() const {
  return _traits ? _traits->bibliographyRuns() : std::vector<std::shared_ptr<BibliographyRun>>{};
}

std::vector<std::shared_ptr<IndexerRun>> ParseTypesetTraits::styleFileAdjustedIndexerRuns() const {
  return _traits ? _traits->styleFileAdjustedIndexerRuns() : std::vector<std::shared_ptr<IndexerRun>>{};
}

std::vector<hxc::String> ParseTypesetTraits::needAnotherEngine() const {
  return _traits ? _traits->needAnotherEngine() : std::vector<hxc::String>{};
}

std::set<hxc::String> ParseTypesetTraits::namedImageExtensions() const {
  return _traits ? _traits->namedImageExtensions() : std::set<hxc::String>{};
}

} // namespace zd
