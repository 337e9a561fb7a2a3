// The sensed typeset configuration: requirements, format, bibliography and index engines, the
// typeset engine and the consent that code a project brings needs.
#include "core/typeset/TypesetConfigAutosensor.h"

#include <algorithm>
#include <vector>

#include "common/core/Streams.h"
#include "core/settings/Settings.h"
#include "core/settings/UserPermissionManager.h"
#include "core/typeset/TypesetConsentStore.h"
#include "core/typeset/TypesetSettings.h"
#include "core/typeset/Typesetter.h"

namespace zd {

// Works out the configuration a project is typeset with from the user's settings, the traits
// sensed in its sources, its image extensions, its local build script and the consents given. The
// setters store an input and drop the cached configuration; the next getter rebuilds it through
// _recreateConfig, which also sets the flags and warnings the other getters return. A rebuild
// settles the build script first, then format, bibliography and index engines and the typeset
// engine, and holds back shell escape last. The settings must be set before the first getter, as a
// rebuild reads them at once.
hxc::String const TypesetConfigAutosensor::kShellEscapeWithheldWarning(
    "This document asks for shell escape (--shell-escape). It runs with TeX Live's restricted shell escape "
    "until you allow it for this project.");
hxc::String const TypesetConfigAutosensor::kBuildScriptWithheldWarning(
    "This project has a local build script (.zdbuild). It is not run until you allow it for this project; "
    "a changed script is asked about again.");

// Joins the package names in needAnotherEngine, so it is worded to be read in the same
// comma-separated list.
hxc::String const TypesetConfigAutosensor::kBiberBackendName("biblatex with backend=biber");

// A trait with no entry counts as undecided, neither required nor suppressed.
FuzzyBool HandSetTypesetTraits::traitState(ETypesetTrait trait) const {
  auto found = _states.find(trait);
  return found == _states.end() ? FuzzyUndecided : found->second;
}

// The extensions are bare, without a dot, and are matched by set lookup, so the project's
// extensions must be spelled the same way. A local TeX Live is assumed until
// setTexliveAvailableLocally says otherwise.
void TypesetConfigAutosensor::safeInit() {
  _postScriptImageExtensions = {"eps"};
  _pdfRouteImageExtensions = {"bmp", "gif", "jpeg", "jpg", "pdf", "png", "tif", "tiff"};
  _texliveAvailableLocally = true;
}

// Null traits are allowed: a rebuild then keeps the settings' own values and senses nothing.
void TypesetConfigAutosensor::setTraits(std::shared_ptr<TypesetTraits> traits) {
  std::lock_guard<std::mutex> lock(_mutex);
  _traits = std::move(traits);
  _cachedConfig.reset();
}

void TypesetConfigAutosensor::setSettings(std::shared_ptr<TypesetSettings> settings) {
  std::lock_guard<std::mutex> lock(_mutex);
  _settings = std::move(settings);
  _cachedConfig.reset();
}

// An empty path means that there is no local build script.
void TypesetConfigAutosensor::setLocalBuildScriptPath(hxc::String const& path) {
  std::lock_guard<std::mutex> lock(_mutex);
  _localBuildScriptPath = path;
  _cachedConfig.reset();
}

void TypesetConfigAutosensor::setTexliveAvailableLocally(bool available) {
  std::lock_guard<std::mutex> lock(_mutex);
  _texliveAvailableLocally = available;
  _cachedConfig.reset();
}

void TypesetConfigAutosensor::setImageExtensions(std::set<hxc::String> const& extensions) {
  std::lock_guard<std::mutex> lock(_mutex);
  // A caller may pass the member itself; the copy is skipped then, but the cache is still dropped.
  if (&extensions != &_imageExtensions) {
    _imageExtensions = extensions;
  }
  _cachedConfig.reset();
}

// The project and its origin go along with each consent lookup. Without a store no build script
// has consent, and shell escape is refused wherever the policy leaves the decision to the store.
void TypesetConfigAutosensor::setConsent(std::shared_ptr<TypesetConsentStore> store, hxc::String const& project,
                                         bool openedFromCloudOrURL) {
  std::lock_guard<std::mutex> lock(_mutex);
  _consentStore = std::move(store);
  _project = project;
  _openedFromCloudOrURL = openedFromCloudOrURL;
  _cachedConfig.reset();
}

// Callers share one object until a setter drops it, so a correction made in its parameters is seen
// by later callers and lost at the next rebuild. A rebuild may also call _queryBlock, so this and
// the other getters can put a question to the user.
std::shared_ptr<TypesetConfig> TypesetConfigAutosensor::config() {
  if (!_cachedConfig) {
    _recreateConfig();
  }
  return _cachedConfig;
}

// The flag belongs to the last rebuild, hence the check of the cache before it is read; the
// getters below do the same.
bool TypesetConfigAutosensor::couldTypesetWithZendriTeX() {
  if (!_cachedConfig) {
    _recreateConfig();
  }
  return _couldTypesetWithZendriTeX;
}

bool TypesetConfigAutosensor::localBuildScriptInForce() {
  if (!_cachedConfig) {
    _recreateConfig();
  }
  return _localBuildScriptInForce;
}

// Set only by _chooseEngine on the external route, when the requirements leave no engine over.
bool TypesetConfigAutosensor::requirementsConflict() {
  if (!_cachedConfig) {
    _recreateConfig();
  }
  return _requirementsConflict;
}

std::vector<hxc::String> TypesetConfigAutosensor::withheldCodeWarnings() {
  if (!_cachedConfig) {
    _recreateConfig();
  }
  return _withheld;
}

namespace {

// The traits that rule the built-in engine out.
std::set<ETypesetTrait> const& autosensorBuiltInExclusions() {
  // kTraitPostScript and kTraitUnicodeEngine are absent because _chooseEngine handles them itself;
  // the second only moves the choice to the Unicode variant of the built-in engine.
  static std::set<ETypesetTrait> const traits{kTraitLuaTeX,     kTraitJapanese, kTraitPdfTeXOrLuaTeX,
                                              kTraitPdfTeX,     kTraitMicrotype, kTraitDvipdfm,
                                              kTraitNotBuiltIn, kTraitXeTeX};
  return traits;
}

bool autosensorIntersects(std::set<hxc::String> const& a, std::set<hxc::String> const& b) {
  return std::any_of(a.begin(), a.end(), [&](hxc::String const& x) { return b.count(x) > 0; });
}

} // namespace

// Picks the engine by elimination and has side effects: it may lower _couldTypesetWithZendriTeX
// and raise _requirementsConflict, but never the reverse, so _recreateConfig resets both
// beforehand. Of the parameters it reads only the behaviour.
TypesetEngine TypesetConfigAutosensor::_chooseEngine(TypesetParams const& s, bool externalRoute) {
  TypesetTraits const* traits = _traits.get();
  auto requires_ = [&](ETypesetTrait trait) { return traits && traits->definitelyRequires(trait); };
  bool anyExclusion = false;
  for (ETypesetTrait trait : autosensorBuiltInExclusions()) {
    anyExclusion = anyExclusion || requires_(trait);
  }
  // The project's images are those found, and those the sources name or write before they exist.
  std::set<hxc::String> images = _imageExtensions;
  if (traits) {
    // Held in a local so that begin and end below come from the same set.
    std::set<hxc::String> const named = traits->namedImageExtensions();
    images.insert(named.begin(), named.end());
  }
  bool const pdfImage = autosensorIntersects(_pdfRouteImageExtensions, images);
  bool const epsImage = autosensorIntersects(_postScriptImageExtensions, images);
  // With neither the cloud nor a local TeX Live, only the built-in engine is left. It is returned
  // even when a trait rules it out; the lowered flag alone tells the caller, and no conflict is
  // raised.
  if (!externalRoute) {
    if (epsImage || requires_(kTraitPostScript) || anyExclusion) {
      _couldTypesetWithZendriTeX = false;
    }
    return requires_(kTraitUnicodeEngine) ? TypesetEngineZendriTeXUnicode : TypesetEngineZendriTeX;
  }
  std::vector<TypesetEngine> candidates;
  // Live typesetting has only the two built-in candidates, so a single excluding trait, such as
  // kTraitMicrotype, empties the list and ends in a conflict.
  if (s.behaviour() == TypesetBehaviourLive) {
    candidates = {TypesetEngineZendriTeX, TypesetEngineZendriTeXUnicode};
  } else {
    // The order is the preference, since the first survivor wins: with no traits and no images
    // that is TypesetEnginePdf.
    candidates = {TypesetEnginePdf, TypesetEngineDviPsPdf, TypesetEngineDviPdfm, TypesetEngineXe,
                  TypesetEngineLua, TypesetEnginePDviPdfmx, TypesetEngineZendriTeX, TypesetEngineZendriTeXUnicode};
  }
  // Removals are gathered in a set first, so rules may overlap and their order does not matter.
  std::set<TypesetEngine> removed;
  auto remove = [&](std::initializer_list<TypesetEngine> engines) { removed.insert(engines.begin(), engines.end()); };
  using E = TypesetEngine;
  if (requires_(kTraitJapanese)) {
    remove({E::TypesetEnginePdf, E::TypesetEngineXe, E::TypesetEngineDviPdfm, E::TypesetEngineDviPsPdf});
    // With kTraitLuaTeXJaClass Lua stays and, standing earlier in the list, beats PDviPdfmx;
    // without it PDviPdfmx is what Japanese alone leaves.
    if (!requires_(kTraitLuaTeXJaClass)) {
      remove({E::TypesetEngineLua});
    }
  }
  if (requires_(kTraitLuaTeX)) {
    remove({E::TypesetEnginePdf, E::TypesetEngineXe, E::TypesetEnginePDviPdfmx, E::TypesetEngineDviPdfm,
            E::TypesetEngineDviPsPdf});
  }
  if (requires_(kTraitCombiningCharacters)) {
    remove({E::TypesetEnginePdf, E::TypesetEnginePDviPdfmx, E::TypesetEngineDviPdfm, E::TypesetEngineDviPsPdf,
            E::TypesetEngineZendriTeX});
  }
  if (requires_(kTraitMicrotype)) {
    remove({E::TypesetEnginePDviPdfmx, E::TypesetEngineDviPdfm, E::TypesetEngineDviPsPdf});
  }
  if (requires_(kTraitPdfTeXOrLuaTeX)) {
    remove({E::TypesetEngineXe, E::TypesetEnginePDviPdfmx, E::TypesetEngineDviPdfm, E::TypesetEngineDviPsPdf});
  }
  if (requires_(kTraitPdfTeX)) {
    remove({E::TypesetEngineXe, E::TypesetEngineLua, E::TypesetEnginePDviPdfmx, E::TypesetEngineDviPdfm,
            E::TypesetEngineDviPsPdf});
  }
  if (requires_(kTraitUnicodeEngine)) {
    remove({E::TypesetEnginePdf, E::TypesetEnginePDviPdfmx, E::TypesetEngineDviPdfm, E::TypesetEngineDviPsPdf,
            E::TypesetEngineZendriTeX});
  }
  if (pdfImage) {
    remove({E::TypesetEnginePDviPdfmx, E::TypesetEngineDviPsPdf});
  }
  // EPS images without kTraitEpstopdf leave DviPsPdf first in line. If there are PDF or bitmap
  // images too, the rule above has removed that one as well, and DviPdfm is chosen.
  if (epsImage) {
    if (!requires_(kTraitEpstopdf)) {
      remove({E::TypesetEngineLua, E::TypesetEnginePdf});
    }
    remove({E::TypesetEngineZendriTeX, E::TypesetEngineZendriTeXUnicode});
  }
  if (requires_(kTraitPostScript)) {
    remove({E::TypesetEnginePDviPdfmx, E::TypesetEnginePdf, E::TypesetEngineXe, E::TypesetEngineLua,
            E::TypesetEngineDviPdfm, E::TypesetEngineZendriTeX, E::TypesetEngineZendriTeXUnicode});
  }
  if (requires_(kTraitDvipdfm)) {
    remove({E::TypesetEnginePDviPdfmx, E::TypesetEnginePdf, E::TypesetEngineXe, E::TypesetEngineLua,
            E::TypesetEngineDviPsPdf});
  }
  if (requires_(kTraitXeTeX)) {
    remove({E::TypesetEnginePDviPdfmx, E::TypesetEnginePdf, E::TypesetEngineLua, E::TypesetEngineDviPdfm,
            E::TypesetEngineDviPsPdf, E::TypesetEngineZendriTeX, E::TypesetEngineZendriTeXUnicode});
  }
  if (anyExclusion) {
    remove({E::TypesetEngineZendriTeX, E::TypesetEngineZendriTeXUnicode});
  }
  std::erase_if(candidates, [&](TypesetEngine engine) { return removed.count(engine) > 0; });
  // One surviving variant of the built-in engine is enough to keep the flag.
  if (std::find(candidates.begin(), candidates.end(), TypesetEngineZendriTeX) == candidates.end() &&
      std::find(candidates.begin(), candidates.end(), TypesetEngineZendriTeXUnicode) == candidates.end()) {
    _couldTypesetWithZendriTeX = false;
  }
  // Happens for instance when kTraitPostScript, which leaves only DviPsPdf, meets a PNG image,
  // which removes it. An engine is still returned so that the configuration stays complete.
  if (candidates.empty()) {
    _requirementsConflict = true;
    return TypesetEngineXe;
  }
  return candidates.front();
}

// Rebuilds the configuration and each result derived with it. The results are reset first because
// the steps below only lower _couldTypesetWithZendriTeX, raise the other flags or append warnings;
// a value left from the last rebuild would otherwise persist.
void TypesetConfigAutosensor::_recreateConfig() {
  _cachedConfig.reset();
  _requirementsConflict = false;
  _localBuildScriptInForce = false;
  _withheld.clear();
  auto const s = _settings->params();
  bool const a = _settings->autosenseRequirementsOn();
  auto config = std::make_shared<TypesetConfig>();
  // The one auto-sense switch serves as both the autosense and the smart typesetting flag.
  if (auto error = config->init(s, a, a)) {
    hxc::cerr << "Failed to recreate config using typeset settings: " << error->message << std::endl;
    // Sensing goes on from the default parameters rather than from nothing.
    config->safeInit();
  }
  // Cached before sensing ends, so a getter called from _queryBlock finds a configuration and does
  // not start a second rebuild.
  _cachedConfig = config;
  _couldTypesetWithZendriTeX = true;
  // From here on the conditions read s, the user's settings, and the results go to p, the
  // configuration's own copy. Testing p instead would mix up what the user chose with what was
  // just sensed.
  auto const p = config->params();
  bool const externalRoute = s->location() == TypesetLocationCloud || _texliveAvailableLocally;
  TypesetTraits const* traits = _traits.get();
  if (traits) {
    auto requires_ = [&](ETypesetTrait trait) { return traits->definitelyRequires(trait); };
    if (a) {
      if (_localBuildScriptPath.length() > 0) {
        if (_consentStore && _consentStore->hasBuildScriptConsent(_project, _localBuildScriptPath, _openedFromCloudOrURL)) {
          // The script builds the project: our engine does not (nor live typesetting).
          _couldTypesetWithZendriTeX = false;
          _localBuildScriptInForce = true;
          p->setBuildScript(TypesetParams::localBuildScriptReservedName());
        } else {
          // A script beside the root is never picked up on its own: it waits for consent, and
          // until then the route is sensed as if it were not there. The question is the user's
          // typeset's to put (the script is being written meanwhile, perhaps in an editor).
          p->setBuildScript(hxc::String());
          _withheld.push_back(kBuildScriptWithheldWarning);
        }
      }
      // A script in force leaves the runs, shell escape and woven R as copied from the settings. A
      // withheld script was emptied above, so the project is sensed as usual.
      if (p->buildScript() != TypesetParams::localBuildScriptReservedName()) {
        p->setBuildScript(hxc::String());
        p->setBibliographyRuns(traits->bibliographyRuns());
        p->setIndexerRuns(requires_(kTraitNoIndexerGlossaries) ? TypesetParams::IndexerRuns{}
                                                              : traits->styleFileAdjustedIndexerRuns());
        if (requires_(kTraitShellEscape)) {
          _couldTypesetWithZendriTeX = false;
          // Provisional: the consent step at the end may switch it off again. The built-in engine
          // stays ruled out in either case.
          p->setShellEscape(true);
        } else {
          p->setShellEscape(false);
        }
        // The user's preference counts only if the traits do not suppress it, and it is cleared
        // again below when there is no external route.
        p->setHiddenDirectory(!traits->suppresses(kTraitHiddenDirectory) &&
                              Settings::sharedSettings()->hideIntermediateTypesetFiles());
        p->setContainsWovenR(requires_(kTraitWovenR));
        if (requires_(kTraitWovenR)) {
          _couldTypesetWithZendriTeX = false;
        }
      }
    }
    // Format.
    if (s->format() == TypesetFormatAutoSense || a) {
      // LaTeX is tested before ConTeXt, and plain TeX is the fallback, so sources whose format is
      // still undecided count as plain TeX.
      if (requires_(kTraitLatex)) {
        p->setFormat(TypesetFormatLatex);
      } else if (requires_(kTraitContext)) {
        p->setFormat(TypesetFormatContext);
        _couldTypesetWithZendriTeX = false;
      } else {
        p->setFormat(TypesetFormatPlainTex);
      }
    } else if (s->format() == TypesetFormatContext) {
      // ConTeXt chosen by hand rules the built-in engine out just as sensed ConTeXt does.
      _couldTypesetWithZendriTeX = false;
    }
    // Bibliography and indexing engines.
    if (externalRoute) {
      if (s->bibliographyEngine() == BibliographyEngineAutoSense || a) {
        // The order settles mixed requirements: Biber wins over BibTeX, and BibTeX over BibTeX8.
        // BibTeX is also the default, and the only outcome here that leaves the built-in engine
        // possible.
        if (requires_(kTraitBiber)) {
          p->setBibliographyEngine(BibliographyEngineBiber);
          _couldTypesetWithZendriTeX = false;
        } else if (requires_(kTraitBibTeX)) {
          p->setBibliographyEngine(BibliographyEngineBibtex);
        } else if (requires_(kTraitBibTeX8)) {
          p->setBibliographyEngine(BibliographyEngineBibtex8);
          _couldTypesetWithZendriTeX = false;
        } else {
          p->setBibliographyEngine(BibliographyEngineBibtex);
        }
      }
      if (s->indexingEngine() == IndexingEngineAutoSense || a) {
        p->setIndexingEngine(requires_(kTraitXindy) ? IndexingEngineXindy : IndexingEngineMakeindex);
        if (requires_(kTraitXindy)) {
          // Our index processor reads makeindex's entries, not the glossaries xindy writes.
          _couldTypesetWithZendriTeX = false;
        }
      }
    } else {
      if (requires_(kTraitBiber)) {
        _couldTypesetWithZendriTeX = false;
      }
      // Without an external route the built-in processors are set whatever the user picked, as no
      // others can run.
      p->setBibliographyEngine(BibliographyEngineZendriTeX);
      p->setIndexingEngine(IndexingEngineZendriTeX);
    }
    // Typeset engine.
    if (s->typesetEngine() == TypesetEngineNone || a) {
      // Skipped for an engine picked by hand with auto-sense off; its conflict check and its tests
      // on the built-in engine are then not made either.
      p->setTypesetEngine(_chooseEngine(*s, externalRoute));
    }
    // Biber runs only on the distribution's route: on ours our BibTeX finds no citations, and
    // the issues say why.
    auto needAnotherEngine = traits->needAnotherEngine();
    if (requires_(kTraitBiber)) {
      // Appended to a local copy, so the traits' own list does not grow with each rebuild.
      needAnotherEngine.push_back(kBiberBackendName);
    }
    config->setNeedAnotherEngine(std::move(needAnotherEngine));
    // Woven-R flavour.
    if (s->wovenRFlavour() == WovenRFlavourAutoSense || a) {
      p->setWovenRFlavour(requires_(kTraitSweave) ? WovenRFlavourSweave : WovenRFlavourKnitr);
    }
  }
  // Outside the traits block, so it also holds for a hand-set option and before anything has been
  // sensed.
  if (!externalRoute) {
    p->setHiddenDirectory(false);
  }
  // Sensed or ticked by hand, shell escape runs only where the user allowed it.
  _withholdShellEscapeUnlessAllowed(*p);
}

// Decides by policy first and asks the store only when the policy is neither forbidden nor
// allowed. An allowing policy does not cover projects opened from the cloud or a URL: those are
// refused here without a look at the store.
bool TypesetConfigAutosensor::shellEscapeAllowed(TypesetConsentStore* store, hxc::String const& project,
                                                  bool openedFromCloudOrURL) {
  switch (effectiveShellEscapeSecurityPolicy()) {
  case PolicyStateForbidden:
    return false;
  case PolicyStateAllowed:
    return !openedFromCloudOrURL;
  default:
    return store && store->hasShellEscapeConsent(project, openedFromCloudOrURL);
  }
}

void TypesetConfigAutosensor::_withholdShellEscapeUnlessAllowed(TypesetParams& p) {
  // Parameters that do not ask for shell escape return at once, with no consent lookup, warning or
  // question.
  if (!p.shellEscape() || shellEscapeAllowed(_consentStore.get(), _project, _openedFromCloudOrURL)) {
    return;
  }
  p.setShellEscape(false);
  _withheld.push_back(kShellEscapeWithheldWarning);
  // A forbidding policy is the user's answer already: nothing to ask.
  if (_queryBlock && effectiveShellEscapeSecurityPolicy() != PolicyStateForbidden) {
    _queryBlock(ConsentQuestion::ShellEscape);
  }
}

// The stored policy counts only if the platform's typesetter says shell escape is a risk; with no
// typesetter, or one that sees none, the answer is allowed. shellEscapeAllowed still applies its
// test of the project's origin to that answer.
EZDPolicyState TypesetConfigAutosensor::effectiveShellEscapeSecurityPolicy() {
  auto typesetter = Typesetter::platformTypesetter();
  if (!typesetter || !typesetter->shellEscapePresentsSecurityRisk()) {
    return PolicyStateAllowed;
  }
  return UserPermissionManager::globalManager()->getStateForPolicy(UserPermissionPolicyShellEscape);
}

} // namespace zd
