// zd::ScopeTraits: trait states and their merge.
#include "core/parser/ScopeTraits.h"

#include <algorithm>

#include "core/analysis/DocumentModelExtensions.h"

namespace zd {

void ScopeTraits::safeInit() {
  _states.clear();
  _graphicsPaths.clear();
  _bibliographyRuns.clear();
  _indexerRuns.clear();
}

// The index package's \index[name]{...} goes to the index \newindex gave files of its own, not
// to a split index file of that name: the makeindex-based run of the name has nothing to read.
static bool scopeTraitsOwnFilesIndex(IndexerRun const& run) {
  // A run without a subindex identifier never counts, whatever its input extension.
  return run.subIndexIdentifier().length() > 0 && run.infileExtension() != hxc::String("idx");
}

static bool scopeTraitsSplitIndexOf(IndexerRun const& run, IndexerRun const& ownFiles) {
  return run == *IndexerRun::makeindexBasedIndexForSubindex(ownFiles.subIndexIdentifier());
}

// The glossaries package's index option makes the job's index a glossary of its own entries,
// sorted with the job's style file (\printindex is then that glossary's): the plain index of
// the same files would sort them without it.
static bool scopeTraitsPlainIndexOf(IndexerRun const& run, IndexerRun const& glossariesIndex) {
  return glossariesIndex == *IndexerRun::glossariesBasedIndex() &&
         run == *IndexerRun::makeindexBasedIndexForSubindex(hxc::String());
}

void ScopeTraits::addIndexerRun(std::shared_ptr<IndexerRun> const& run) {
  if (!run) {
    return;
  }
  for (auto const& present : _indexerRuns) {
    // Here the run already held wins and the new one is dropped; the erasures below handle the
    // opposite order of arrival, so the outcome does not depend on which run was named first. With
    // an own-files run for "names" held, the makeindex-based run for "names" stops here.
    if (*present == *run || (scopeTraitsOwnFilesIndex(*present) && scopeTraitsSplitIndexOf(*run, *present)) ||
        scopeTraitsPlainIndexOf(*run, *present)) {
      return;
    }
  }
  if (scopeTraitsOwnFilesIndex(*run)) {
    std::erase_if(_indexerRuns, [&](auto const& present) { return scopeTraitsSplitIndexOf(*present, *run); });
  }
  std::erase_if(_indexerRuns, [&](auto const& present) { return scopeTraitsPlainIndexOf(*present, *run); });
  _indexerRuns.push_back(run);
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

std::vector<std::shared_ptr<IndexerRun>> ScopeTraits::styleFileAdjustedIndexerRuns() const {
  if (_indexerStyleFile.length() == 0) {
    return _indexerRuns;
  }
  std::vector<std::shared_ptr<IndexerRun>> adjusted;
  for (auto const& run : _indexerRuns) {
    auto made = std::make_shared<IndexerRun>();
    // The run objects are shared with copies and with traits they were merged into, so the style
    // file goes into a new run instead of changing the held one.
    made->safeInit(run->label(), run->logExtension(), run->infileExtension(), run->outfileExtension(),
                   _indexerStyleFile, run->subIndexIdentifier());
    adjusted.push_back(std::move(made));
  }
  return adjusted;
}

void ScopeTraits::addNeedsAnotherEngine(hxc::String const& name) {
  if (std::find(_needAnotherEngine.begin(), _needAnotherEngine.end(), name) == _needAnotherEngine.end()) {
    _needAnotherEngine.push_back(name);
  }
}

void ScopeTraits::addPassedPackageOptions(hxc::String const& package, hxc::String const& options) {
  if (package.length() == 0 || options.length() == 0) {
    return;
  }
  auto& held = _passedOptions[package];
  // Lists are compared as whole strings, not option by option: "draft" followed by "draft,final"
  // keeps both and is later joined as "draft,draft,final".
  if (std::find(held.begin(), held.end(), options) == held.end()) {
    held.push_back(options);
  }
}

hxc::String ScopeTraits::passedPackageOptions(hxc::String const& package) const {
  auto const found = _passedOptions.find(package);
  hxc::String joined;
  if (found != _passedOptions.end()) {
    for (auto const& options : found->second) {
      // An empty joined string marks the first list, which works because addPassedPackageOptions
      // never stores an empty one.
      joined = joined.length() == 0 ? options : joined + hxc::String(",") + options;
    }
  }
  return joined;
}

void ScopeTraits::addNamedImageExtension(hxc::String const& extension) {
  hxc::String const lower = extension.lowercase();
  // The set is searched with the lower-case form, so "PNG" and "png" end up as one entry.
  if (imageExtensions().count(lower) != 0) {
    _namedImageExtensions.insert(lower);
  }
}

hxc::String ScopeTraits::nameLoadedBy(hxc::String const& name, hxc::String const& file) {
  return name + hxc::String(" (loaded by ") + file + hxc::String(")");
}

std::shared_ptr<ScopeTraits> ScopeTraits::copy() const {
  // The copy constructor is private, which std::make_shared could not reach. Containers are
  // copied, but the run objects in them stay shared with this one.
  return std::shared_ptr<ScopeTraits>(new ScopeTraits(*this));
}

void ScopeTraits::mergeInTraits(std::shared_ptr<ScopeTraits> const& other, hxc::String const& fromFile) {
  // Merging an object into itself with a file name could append renamed entries to
  // _needAnotherEngine while the loop below walks it, which would invalidate its iterators.
  if (!other || other.get() == this) {
    return;
  }
  for (auto const& [trait, state] : other->_states) {
    _states[trait] = FuzzyOr(scopeRequires(trait), state);
  }
  for (auto const& run : other->_indexerRuns) {
    // Going through addIndexerRun applies the replacement rules across files: an included file's
    // own-files index removes the split index run of that name held here.
    addIndexerRun(run);
  }
  for (auto const& run : other->_bibliographyRuns) {
    addBibliographyRun(run);
  }
  for (auto const& name : other->_needAnotherEngine) {
    // The text searched for must match what nameLoadedBy writes. Merged from "chapter.tex",
    // "classicthesis" becomes "classicthesis (loaded by chapter.tex)", while "microtype (loaded by
    // moderncv.cls)" stays as it is and does not gain a second suffix.
    bool const saysWhere = name.findSubstring(hxc::String(" (loaded by ")) >= 0;
    addNeedsAnotherEngine(fromFile.length() == 0 || saysWhere ? name : nameLoadedBy(name, fromFile));
  }
  for (auto const& [package, lists] : other->_passedOptions) {
    for (auto const& options : lists) {
      addPassedPackageOptions(package, options);
    }
  }
  _namedImageExtensions.insert(other->_namedImageExtensions.begin(), other->_namedImageExtensions.end());
  _graphicsPaths.insert(other->_graphicsPaths.begin(), other->_graphicsPaths.end());
  _shortVerbCharacters.insert(other->_shortVerbCharacters.begin(), other->_shortVerbCharacters.end());
  _verbatimEnvironments.insert(other->_verbatimEnvironments.begin(), other->_verbatimEnvironments.end());
  // The title already here wins, so among several merged files the first with a title supplies it;
  // the order of merging matters for this and for the style file.
  if (_title.length() == 0) {
    _title = other->_title;
  }
  if (_indexerStyleFile.length() == 0) {
    _indexerStyleFile = other->_indexerStyleFile;
  }
}

} // namespace zd
