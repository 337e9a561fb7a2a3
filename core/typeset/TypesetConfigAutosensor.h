// zd::TypesetTraits, zd::HandSetTypesetTraits and zd::TypesetConfigAutosensor: the effective
// configuration of a project's runs, sensed from its settings, the typesetting traits of its
// sources, its images, its local build script and what this machine can run.
//
// The traits come through the zd::TypesetTraits interface (the parse results adapt to it; the
// hand-set traits stand in until the parse sets them). Code a project brings with it never runs
// on the traits alone: a sensed need for shell escape or a local build script takes effect only
// with the project's recorded consent (zd::TypesetConsentStore); without it the sensor asks
// through the query block, leaves shell escape restricted, and keeps a warning for the run.
//
// Threads: the setters lock the sensor's mutex; config and couldTypesetWithZendriTeX derive on
// the calling thread and must not run alongside a setter (the workspace calls all of them on
// the application queue).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "common/core/FuzzyBool.h"
#include "common/core/String.h"
#include "core/settings/SettingsEnumerations.h"
#include "core/typeset/TypesetConfig.h"

namespace zd {

class BibliographyRun;
class IndexerRun;
class TypesetConsentStore;
class TypesetSettings;

// The trait numbers the derivation reads.
enum ETypesetTrait : int32_t {
  kTraitLatex = 0,
  kTraitContext = 1,
  kTraitLuaTeX = 2,
  kTraitShellEscape = 3,
  kTraitHiddenDirectory = 4,
  kTraitUnicodeEngine = 5,
  kTraitBiber = 6,
  kTraitBibTeX = 7,
  kTraitBibTeX8 = 8,
  kTraitXindy = 9,
  kTraitJapanese = 10,
  kTraitSweave = 11,
  kTraitPostScript = 12,
  kTraitPdfTeXOrLuaTeX = 13,
  kTraitPdfTeX = 14,
  kTraitMicrotype = 15,
  kTraitCombiningCharacters = 16,
  kTraitWovenR = 17,
  kTraitDvipdfm = 18,
  kTraitEpstopdf = 19,
  kTraitNoIndexerGlossaries = 20,
  kTraitLuaTeXJaClass = 21,
  kTraitNotBuiltIn = 22,
  kTraitXeTeX = 23,
};

class TypesetTraits {
public:
  virtual ~TypesetTraits() = default;
  [[nodiscard]] virtual FuzzyBool traitState(ETypesetTrait trait) const = 0;
  [[nodiscard]] virtual std::vector<std::shared_ptr<BibliographyRun>> bibliographyRuns() const = 0;
  [[nodiscard]] virtual std::vector<std::shared_ptr<IndexerRun>> styleFileAdjustedIndexerRuns() const = 0;
  // The packages and classes that the built-in engine cannot serve, as the sources name them.
  [[nodiscard]] virtual std::vector<hxc::String> needAnotherEngine() const { return {}; }
  // The extensions of the images the sources name with one, or write themselves (an EPS figure
  // that filecontents writes in the first pass), whether or not the files exist yet.
  [[nodiscard]] virtual std::set<hxc::String> namedImageExtensions() const { return {}; }

  [[nodiscard]] bool definitelyRequires(ETypesetTrait trait) const { return traitState(trait) == FuzzyYes; }
  [[nodiscard]] bool suppresses(ETypesetTrait trait) const { return traitState(trait) == FuzzyNo; }
};

class HandSetTypesetTraits : public TypesetTraits {
public:
  void require(ETypesetTrait trait) { _states[trait] = FuzzyYes; }
  void suppress(ETypesetTrait trait) { _states[trait] = FuzzyNo; }
  void setBibliographyRuns(std::vector<std::shared_ptr<BibliographyRun>> runs) { _bibliographyRuns = std::move(runs); }
  void setIndexerRuns(std::vector<std::shared_ptr<IndexerRun>> runs) { _indexerRuns = std::move(runs); }
  void setNeedAnotherEngine(std::vector<hxc::String> names) { _needAnotherEngine = std::move(names); }
  [[nodiscard]] std::vector<hxc::String> needAnotherEngine() const override { return _needAnotherEngine; }
  void setNamedImageExtensions(std::set<hxc::String> extensions) { _namedImageExtensions = std::move(extensions); }
  [[nodiscard]] std::set<hxc::String> namedImageExtensions() const override { return _namedImageExtensions; }

  [[nodiscard]] FuzzyBool traitState(ETypesetTrait trait) const override;
  [[nodiscard]] std::vector<std::shared_ptr<BibliographyRun>> bibliographyRuns() const override { return _bibliographyRuns; }
  [[nodiscard]] std::vector<std::shared_ptr<IndexerRun>> styleFileAdjustedIndexerRuns() const override {
    return _indexerRuns;
  }

private:
  std::map<ETypesetTrait, FuzzyBool> _states;
  std::vector<std::shared_ptr<BibliographyRun>> _bibliographyRuns;
  std::vector<std::shared_ptr<IndexerRun>> _indexerRuns;
  std::vector<hxc::String> _needAnotherEngine;
  std::set<hxc::String> _namedImageExtensions;
};

class TypesetConfigAutosensor {
public:
  // How the configuration names the need for Biber among what our engine cannot serve.
  static hxc::String const kBiberBackendName;
  // What the query block is asked about.
  enum class ConsentQuestion : int32_t { ShellEscape = 0, LocalBuildScript = 1 };
  using QueryBlock = std::function<void(ConsentQuestion)>;

  void safeInit();

  void setTraits(std::shared_ptr<TypesetTraits> traits);
  void setSettings(std::shared_ptr<TypesetSettings> settings);
  // The project's local build script ("<root>.zdbuild"); "" when there is none.
  void setLocalBuildScriptPath(hxc::String const& path);
  void setTexliveAvailableLocally(bool available);
  void setImageExtensions(std::set<hxc::String> const& extensions);
  // Where consent is looked up, and the project it is kept for.
  void setConsent(std::shared_ptr<TypesetConsentStore> store, hxc::String const& project, bool openedFromCloudOrURL);
  void setShellEscapeQueryBlock(QueryBlock block) { _queryBlock = std::move(block); }

  [[nodiscard]] std::shared_ptr<TypesetSettings> settings() const { return _settings; }
  [[nodiscard]] std::shared_ptr<TypesetConfig> config();
  [[nodiscard]] bool couldTypesetWithZendriTeX();
  [[nodiscard]] bool requirementsConflict();
  // Whether the last derivation chose the project's local build script (consented to as it is).
  [[nodiscard]] bool localBuildScriptInForce();
  // Allowed when the platform typesetter runs nothing risky; else the global shell-escape
  // policy. A forbidding policy keeps shell escape off even for a consenting project.
  [[nodiscard]] static EZDPolicyState effectiveShellEscapeSecurityPolicy();
  // Whether shell escape may run for the project, whether it was sensed or ticked by hand: never
  // under a forbidding policy; under an allowing one, for every project of this machine's folders;
  // when the policy is to ask, once the project consented. A project opened from the cloud or a
  // link is never run on a consent or a policy, only asked about.
  [[nodiscard]] static bool shellEscapeAllowed(TypesetConsentStore* store, hxc::String const& project,
                                               bool openedFromCloudOrURL);
  // The warnings of the last derivation: code the sources ask for that was withheld.
  [[nodiscard]] std::vector<hxc::String> withheldCodeWarnings();

  static hxc::String const kShellEscapeWithheldWarning;
  static hxc::String const kBuildScriptWithheldWarning;

private:
  void _recreateConfig();
  // Turns shell escape off, noting why and asking, where shellEscapeAllowed says no.
  void _withholdShellEscapeUnlessAllowed(TypesetParams& p);
  [[nodiscard]] TypesetEngine _chooseEngine(TypesetParams const& s, bool externalRoute);

  std::mutex _mutex;
  std::shared_ptr<TypesetTraits> _traits;
  std::shared_ptr<TypesetSettings> _settings;
  std::shared_ptr<TypesetConfig> _cachedConfig;
  hxc::String _localBuildScriptPath;
  bool _requirementsConflict = false;
  bool _localBuildScriptInForce = false;
  bool _texliveAvailableLocally = true;
  bool _couldTypesetWithZendriTeX = true;
  std::set<hxc::String> _imageExtensions;
  std::set<hxc::String> _postScriptImageExtensions;
  std::set<hxc::String> _pdfRouteImageExtensions;
  std::shared_ptr<TypesetConsentStore> _consentStore;
  hxc::String _project;
  bool _openedFromCloudOrURL = false;
  QueryBlock _queryBlock;
  std::vector<hxc::String> _withheld;
};

} // namespace zd
