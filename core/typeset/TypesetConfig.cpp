// The effective typeset configuration record and its summary lines.
#include "core/typeset/TypesetConfig.h"

#include "common/core/StringFormat.h"
#include "core/settings/LocalisationManager.h"

namespace zd {

// Fills a run's configuration and turns it into lines for display. Both initialisers replace the
// parameters, the flags and the observable; one starts from fresh defaults, the other from a copy,
// so a value later set through params() does not reach the caller's object. One of them has to run
// first, because the summary is empty while there are no parameters.
void TypesetConfig::safeInit() {
  _params = std::make_shared<TypesetParams>();
  _params->safeInit();
  _autosenseRequirementsOn = true;
  _smartTypesetOn = true;
  _observable = std::make_shared<hxc::BaseObservable<>>();
  _word = 0;
  _interim = false;
}

std::shared_ptr<hxc::BaseError<>> TypesetConfig::init(std::shared_ptr<TypesetParams> const& params,
                                                      bool autosenseRequirementsOn, bool smartTypesetOn) {
  auto copy = std::make_shared<TypesetParams>();
  // The copy is built in a local, so a failure returns before a member has been touched.
  if (auto error = copy->init(params)) {
    return error;
  }
  _params = copy;
  _autosenseRequirementsOn = autosenseRequirementsOn;
  _smartTypesetOn = smartTypesetOn;
  _observable = std::make_shared<hxc::BaseObservable<>>();
  _word = 0;
  _interim = false;
  return nullptr;
}

std::vector<hxc::String> TypesetConfig::summary() const {
  std::vector<hxc::String> lines;
  if (!_params) {
    return lines;
  }
  auto const& p = *_params;
  auto* glm = GLM();
  if (p.containsWovenR()) {
    lines.push_back(hxc::sprintF(glm->preprocessWovenRWithGivenTool(), WovenRFlavourDescription(p.wovenRFlavour())));
  }
  // A build script ends the summary here, after the woven-R line at most: engine, bibliography and
  // index lines are left out. The reserved name is tested first, or it would be shown as an
  // ordinary named script.
  if (p.buildScript() == TypesetParams::localBuildScriptReservedName()) {
    lines.push_back(glm->typesetViaLocalZdbuild());
    return lines;
  }
  if (p.buildScript().length() > 0) {
    lines.push_back(hxc::sprintF(glm->typesetWith(), p.buildScript().stringByAppendingPathExtension("zdbuild")));
    return lines;
  }
  lines.push_back(hxc::sprintF(p.location() == TypesetLocationCloud ? glm->typesetInCloudWithTool()
                                                                    : glm->typesetLocallyWithTool(),
                               shortFormatAndEngineDescription(p.format(), p.typesetEngine())));
  if (!_needAnotherEngine.empty() && !typesetEngineIsZendriTeXFamily(p.typesetEngine())) {
    hxc::String names;
    for (auto const& name : _needAnotherEngine) {
      // The first name goes in without a separator: "a" and "b" give "a, b".
      names = names.length() > 0 ? names + ", " + name : name;
    }
    lines.push_back(hxc::sprintF(glm->notForTheBuiltInEngine(), names));
  }
  if (p.needsBibliographyCompilation()) {
    lines.push_back(hxc::sprintF(glm->compileBibliographiesWith(), BibliographyEngineName(p.bibliographyEngine())));
  }
  for (auto const& run : p.bibliographyRuns()) {
    if (run->bibliographyName().length() > 0) {
      lines.push_back(hxc::sprintF("Multibib %@: %@", glm->bibliography(), run->bibliographyName()));
    }
  }
  auto indexerRuns = p.indexerRuns();
  if (!indexerRuns.empty()) {
    // The heading appears only when there are index runs; an ordering other than by letter is
    // shown as by word.
    lines.push_back(hxc::sprintF("%@ (%@: %@)\n", glm->indices(), glm->ordering(),
                                 p.indexOrdering() == IndexOrderingLetter ? glm->letterAlphabet() : glm->word()));
  }
  for (auto const& run : indexerRuns) {
    hxc::String line = hxc::sprintF("  %@ %@ (%@ \u2192 %@)", run->label(), IndexingEngineName(p.indexingEngine()),
                                    run->infileExtension(), run->outfileExtension());
    // A local stylesheet wins over a named one. A run labelled Names from ndx to nnd with the
    // stylesheet my.ist ends in "(ndx → nnd) [my.ist]", or in "[.ist]" if it uses the local one.
    if (run->usesLocalStylesheet()) {
      line = line + " [.ist]";
    } else if (run->stylesheet().length() > 0) {
      line = line + hxc::sprintF(" [%@]", run->stylesheet());
    }
    lines.push_back(line);
  }
  if (p.shellEscape()) {
    lines.push_back(glm->shellEscapeSummary());
  }
  if (p.hiddenDirectory()) {
    lines.push_back(glm->hideIntermediateFilesSummary());
  }
  if (p.usesSplitIndices()) {
    lines.push_back(hxc::String("Uses splitindex."));
  }
  return lines;
}

} // namespace zd
