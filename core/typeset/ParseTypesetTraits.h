// zd::ParseTypesetTraits: the typesetting traits of a project's parse (its root's merged scope
// traits) as the configuration sensor reads them.
//
// Holds the traits by shared pointer; parse traits are never changed once handed out, so any
// thread may read them.
#pragma once

#include <memory>

#include "core/typeset/TypesetConfigAutosensor.h"

namespace zd {

class ParseResults;
class ScopeTraits;

class ParseTypesetTraits : public TypesetTraits {
public:
  // Null traits read as undetermined throughout, without runs.
  explicit ParseTypesetTraits(std::shared_ptr<ScopeTraits> traits) : _traits(std::move(traits)) {}
  // The results' scope traits; null for null results.
  [[nodiscard]] static std::shared_ptr<ParseTypesetTraits> fromParseResults(std::shared_ptr<ParseResults> const& results);

  [[nodiscard]] FuzzyBool traitState(ETypesetTrait trait) const override;
  [[nodiscard]] std::vector<std::shared_ptr<BibliographyRun>> bibliographyRuns() const override;
  [[nodiscard]] std::vector<std::shared_ptr<IndexerRun>> styleFileAdjustedIndexerRuns() const override;
  [[nodiscard]] std::vector<hxc::String> needAnotherEngine() const override;
  [[nodiscard]] std::set<hxc::String> namedImageExtensions() const override;

private:
  std::shared_ptr<ScopeTraits> _traits;
};

} // namespace zd
