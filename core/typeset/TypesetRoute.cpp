// The route of a sensed configuration, and the routes forced by hand.
#include "core/typeset/TypesetRoute.h"

#include "core/typeset/TypesetConfig.h"
#include "core/typeset/TypesetConfigAutosensor.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetSettings.h"

namespace zd {

// Translates between typesetting parameters and the route a user sees, in both directions.
// ofConfiguration() reads a route out of a configuration and description() words it as one line;
// overrideTypesetRoute() goes the other way and writes parameters that force a route. A
// configuration without parameters gives the default route.
TypesetRoute TypesetRoute::ofConfiguration(TypesetConfig const& config) {
  auto const params = config.params();
  TypesetRoute route;
  if (!params) {
    return route;
  }
  route.engine = params->typesetEngine();
  // The order decides when several settings apply: a build script wins over the cloud, and the
  // cloud over the engine. Parameters with a script and the cloud location give BuildScript.
  if (params->buildScript().length() > 0) {
    route.kind = TypesetRouteKind::BuildScript;
  } else if (params->location() == TypesetLocationCloud) {
    route.kind = TypesetRouteKind::Cloud;
  } else if (typesetEngineIsZendriTeXFamily(route.engine)) {
    route.kind = TypesetRouteKind::BuiltInEngine;
  } else {
    route.kind = TypesetRouteKind::InstalledDistribution;
  }
  route.unicode = route.engine == TypesetEngineZendriTeXUnicode || route.engine == TypesetEngineXe ||
                  route.engine == TypesetEngineLua;
  // The engine is taken over only when bibliography runs are needed; otherwise AutoSense marks
  // "none", which description() tests for.
  route.bibliography =
      params->needsBibliographyCompilation() ? params->bibliographyEngine() : BibliographyEngineAutoSense;
  return route;
}

hxc::String TypesetRoute::description() const {
  char const* where = "our engine";
  switch (kind) {
  case TypesetRouteKind::BuiltInEngine: where = "our engine"; break;
  case TypesetRouteKind::InstalledDistribution: where = "installed distribution"; break;
  case TypesetRouteKind::Cloud: where = "cloud"; break;
  case TypesetRouteKind::BuildScript: where = "build script"; break;
  }
  hxc::String text = hxc::String(where) + ", " + shortFormatAndEngineDescription(TypesetFormatLatex, engine) +
                     (unicode ? ", Unicode" : ", 8-bit");
  if (bibliography == BibliographyEngineAutoSense) {
    return text + ", no bibliography";
  }
  return text + ", bibliography by " + BibliographyEngineName(bibliography);
}

void overrideTypesetRoute(TypesetSettings& settings, TypesetRouteOverride route,
                          std::shared_ptr<TypesetTraits> const& sensed) {
  if (route == TypesetRouteOverride::Sensed) {
    return;
  }
  // All changes are made inside one group, so the settings are handed the override as a unit.
  settings.groupChanges([&] {
    auto params = settings.params();
    params->setBehaviour(TypesetBehaviourManual);
    params->setLocation(TypesetLocationLocal);
    // A script left in place would still win in ofConfiguration(), whichever engine is set below.
    params->setBuildScript(hxc::String());
    if (route == TypesetRouteOverride::InstalledDistribution) {
      // Manual typesetting on this machine: sensing picks the distribution's engine (pdfTeX,
      // XeTeX for fontspec, LuaTeX ...) and its bibliography and index programs.
      settings.setAutosenseRequirementsOn(true);
      // Leaves only the lambda; format, engines and runs stay for sensing to fill in.
      return;
    }
    settings.setAutosenseRequirementsOn(false);
    params->setFormat(TypesetFormatLatex);
    // Without traits, before the first parse, the 8-bit engine is chosen and the runs are left as
    // they were.
    bool const unicode = sensed && sensed->definitelyRequires(kTraitUnicodeEngine);
    params->setTypesetEngine(unicode ? TypesetEngineZendriTeXUnicode : TypesetEngineZendriTeX);
    params->setBibliographyEngine(BibliographyEngineZendriTeX);
    params->setIndexingEngine(IndexingEngineZendriTeX);
    if (sensed) {
      // Without them the chain has no bibliography or index step: sensing off keeps what the
      // root's parse found.
      params->setBibliographyRuns(sensed->bibliographyRuns());
      // A document whose glossaries need no indexer gets an empty list of runs, replacing whatever
      // was set before.
      params->setIndexerRuns(sensed->definitelyRequires(kTraitNoIndexerGlossaries)
                                 ? TypesetParams::IndexerRuns{}
                                 : sensed->styleFileAdjustedIndexerRuns());
    }
  });
}

} // namespace zd
