// zd::ScopeTraits: what a source shows about how it must be typeset (engine, bibliography
// program, shell escape, Japanese text ...), each trait required, suppressed or undetermined,
// with the graphics paths, title and index style file the source names. Parses of included
// files merge theirs into the includer's.
//
// Held by shared pointer; built by one parse on one thread, then only read.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "common/core/FuzzyBool.h"
#include "common/core/String.h"
#include "core/typeset/TypesetRuns.h"

namespace zd {

enum ZDScopeTrait : int32_t {
  ZDScopeTraitLatexFormat = 0,
  ZDScopeTraitContextFormat = 1,
  ZDScopeTraitLuaTeX = 2,
  ZDScopeTraitShellEscape = 3,
  ZDScopeTraitHiddenDirectory = 4,
  ZDScopeTraitUnicodeEngine = 5,
  ZDScopeTraitBiber = 6,
  ZDScopeTraitBibTeX = 7,
  ZDScopeTraitBibTeX8 = 8,
  ZDScopeTraitXindy = 9,
  ZDScopeTraitJapaneseText = 10,
  ZDScopeTraitSweave = 11,
  ZDScopeTraitPostScript = 12,
  ZDScopeTraitPdfTeXFamily = 13,
  ZDScopeTraitPdfTeX = 14,
  ZDScopeTraitMicrotype = 15,
  ZDScopeTraitCombiningCharacters = 16,
  ZDScopeTraitWovenR = 17,
  ZDScopeTraitDvipdfmDriver = 18,
  ZDScopeTraitEpstopdf = 19,
  ZDScopeTraitNoIndex = 20,
  ZDScopeTraitLuaTeXJa = 21,
  ZDScopeTraitNotBuiltInEngine = 22,
  ZDScopeTraitXeTeX = 23,
};

class ScopeTraits {
public:
  ScopeTraits() = default;
  ScopeTraits& operator=(ScopeTraits const&) = delete;

  void safeInit();

  void forceScopeToRequire(ZDScopeTrait trait) { _states[trait] = FuzzyYes; }
  void forceScopeToSuppress(ZDScopeTrait trait) { _states[trait] = FuzzyNo; }
  // The trait's state; undetermined when it was never set.
  [[nodiscard]] FuzzyBool scopeRequires(ZDScopeTrait trait) const;
  [[nodiscard]] bool scopeDefinitelyRequires(ZDScopeTrait trait) const { return scopeRequires(trait) == FuzzyYes; }
  [[nodiscard]] std::map<ZDScopeTrait, FuzzyBool> const& states() const { return _states; }

  // Appends unless a run of the same bibliography name is present.
  void addBibliographyRun(std::shared_ptr<BibliographyRun> const& run);
  [[nodiscard]] std::vector<std::shared_ptr<BibliographyRun>> bibliographyRuns() const { return _bibliographyRuns; }

  // Appends unless an equal run (all six fields) is present. A run of the index package's
  // index of its own files (a named index with another input than idx) stands for the
  // makeindex-based run of the same name, which is then neither added nor kept.
  void addIndexerRun(std::shared_ptr<IndexerRun> const& run);
  [[nodiscard]] std::vector<std::shared_ptr<IndexerRun>> indexerRuns() const { return _indexerRuns; }
  // The indexer runs as typesetting takes them: with an index style file named, each run anew
  // with that file as its stylesheet; otherwise the runs themselves.
  [[nodiscard]] std::vector<std::shared_ptr<IndexerRun>> styleFileAdjustedIndexerRuns() const;

  // The packages and classes of the source that the built-in engine cannot serve, in the order
  // first named ("classicthesis", "tufte-book", "microtype (loaded by moderncv.cls)"), each once.
  void addNeedsAnotherEngine(hxc::String const& name);
  [[nodiscard]] std::vector<hxc::String> const& needAnotherEngine() const { return _needAnotherEngine; }

  // The options \PassOptionsToPackage gave a package so far, joined by commas ("" when none):
  // its loads read them as if given in their own brackets. The same list passed again (or
  // merged in again) is kept once.
  void addPassedPackageOptions(hxc::String const& package, hxc::String const& options);
  [[nodiscard]] hxc::String passedPackageOptions(hxc::String const& package) const;

  // The extensions (lower case) of the images the source names with one, or writes itself
  // (filecontents), whether or not the files exist yet; an extension that is not an image's is
  // not added.
  void addNamedImageExtension(hxc::String const& extension);
  [[nodiscard]] std::set<hxc::String> const& namedImageExtensions() const { return _namedImageExtensions; }

  void addGraphicsPath(hxc::String const& path) { _graphicsPaths.insert(path); }
  [[nodiscard]] std::set<hxc::String> graphicsPaths() const { return _graphicsPaths; }
  // Characters that \MakeShortVerb made delimiters of inline verbatim text ("|...|").
  void addShortVerbCharacter(char32_t character) { _shortVerbCharacters.insert(character); }
  [[nodiscard]] std::set<char32_t> const& shortVerbCharacters() const { return _shortVerbCharacters; }
  // Environments the text defined as verbatim ones (\DefineVerbatimEnvironment and the like).
  void addVerbatimEnvironment(hxc::String const& name) { _verbatimEnvironments.insert(name); }
  [[nodiscard]] std::set<hxc::String> const& verbatimEnvironments() const { return _verbatimEnvironments; }
  void setIndexerStyleFile(hxc::String const& file) { _indexerStyleFile = file; }
  [[nodiscard]] hxc::String const& indexerStyleFile() const { return _indexerStyleFile; }
  void setTitle(hxc::String const& title) { _title = title; }
  [[nodiscard]] hxc::String const& title() const { return _title; }

  // Combines each trait by FuzzyOr (required beats suppressed beats undetermined), appends the
  // other's indexer and bibliography runs and packages needing another engine that are new here,
  // appends its passed options, unites the graphics paths, named image extensions and the short
  // verbatim characters, and fills an empty title or index style file from the other's. With a
  // file name (the included file the other traits are of), a package named as needing another
  // engine is named as loaded by that file, unless it already names what loads it.
  void mergeInTraits(std::shared_ptr<ScopeTraits> const& other, hxc::String const& fromFile = hxc::String());
  // "name (loaded by file)": how a package that a class, package or included file loads is named.
  [[nodiscard]] static hxc::String nameLoadedBy(hxc::String const& name, hxc::String const& file);
  // A new object with the same traits, runs, paths and names, to change without touching these.
  [[nodiscard]] std::shared_ptr<ScopeTraits> copy() const;

private:
  // For copy() only: a copy is made on purpose, never by accident.
  ScopeTraits(ScopeTraits const&) = default;

  std::map<ZDScopeTrait, FuzzyBool> _states;
  std::set<hxc::String> _graphicsPaths;
  std::set<char32_t> _shortVerbCharacters;
  std::set<hxc::String> _verbatimEnvironments;
  std::vector<std::shared_ptr<BibliographyRun>> _bibliographyRuns;
  std::vector<std::shared_ptr<IndexerRun>> _indexerRuns;
  std::vector<hxc::String> _needAnotherEngine;
  std::map<hxc::String, std::vector<hxc::String>> _passedOptions; // each option list once
  std::set<hxc::String> _namedImageExtensions;
  hxc::String _indexerStyleFile;
  hxc::String _title;
};

} // namespace zd
