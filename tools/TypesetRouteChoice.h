// What the tools that open a project and typeset it (zendri-open, zendri-shot's project scene)
// share: the route chosen by hand, as the configuration sheet chooses it, and the issues' kinds
// as they print them.
#pragma once

#include <memory>

#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/typeset/ParseTypesetTraits.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetSettings.h"
#include "tex/host/TypesetIssue.h"

namespace zdtools {

// Our engine with our BibTeX and index processor, or the installed distribution with pdflatex,
// bibtex and makeindex, typeset by hand. The bibliography and index runs stay those sensed from
// the root's first parse (what the sheet keeps when sensing is switched off): without them the
// chain has no bibliography or index step.
inline void chooseTypesetRouteByHand(zd::TypesetSettings& settings, bool installedDistribution,
                                     std::shared_ptr<zd::ParseTypesetTraits> const& sensedRuns) {
  settings.groupChanges([&] {
    settings.setAutosenseRequirementsOn(false);
    auto params = settings.params();
    params->setBehaviour(zd::TypesetBehaviourManual);
    params->setLocation(zd::TypesetLocationLocal);
    params->setFormat(zd::TypesetFormatLatex);
    if (installedDistribution) {
      params->setTypesetEngine(zd::TypesetEnginePdf);
      params->setBibliographyEngine(zd::BibliographyEngineBibtex);
      params->setIndexingEngine(zd::IndexingEngineMakeindex);
    } else {
      params->setTypesetEngine(zd::TypesetEngineZendriTeX);
      params->setBibliographyEngine(zd::BibliographyEngineZendriTeX);
      params->setIndexingEngine(zd::IndexingEngineZendriTeX);
    }
    if (sensedRuns) {
      params->setBibliographyRuns(sensedRuns->bibliographyRuns());
      params->setIndexerRuns(sensedRuns->definitelyRequires(zd::kTraitNoIndexerGlossaries)
                                 ? zd::TypesetParams::IndexerRuns{}
                                 : sensedRuns->styleFileAdjustedIndexerRuns());
    }
  });
}

// Whether the sources ask for what our engine cannot serve (another engine's primitives,
// microtype, a DVI route, Japanese text ...): the traits that rule the built-in engine out.
inline bool builtInEngineRuledOut(zd::TypesetTraits const& traits) {
  for (zd::ETypesetTrait const trait : {zd::kTraitLuaTeX, zd::kTraitJapanese, zd::kTraitPdfTeXOrLuaTeX, zd::kTraitPdfTeX,
                                        zd::kTraitMicrotype, zd::kTraitDvipdfm, zd::kTraitNotBuiltIn, zd::kTraitXeTeX}) {
    if (traits.definitelyRequires(trait)) {
      return true;
    }
  }
  return false;
}

// The typesetting traits of the root file's first parse, once it has ended; null before (or
// without a root). The tools wait until this answers.
inline std::shared_ptr<zd::ParseTypesetTraits> sensedRunsOfRoot(std::shared_ptr<zd::DocumentCommon> const& root) {
  auto model = root ? root->model() : nullptr;
  if (!model || !model->firstParseComplete() || !model->parseResults()) {
    return nullptr;
  }
  return zd::ParseTypesetTraits::fromParseResults(model->parseResults());
}

// The kind of a typeset issue as the tools print it.
inline char const* typesetIssueKindName(hxt::ETypesetIssueType type) {
  switch (type) {
  case hxt::kError:
    return "error";
  case hxt::kWarning:
    return "warning";
  case hxt::kSplitHairs:
    return "bad box";
  case hxt::kMissingBundle:
    return "missing bundle";
  case hxt::kFolderNotAccessible:
    return "folder not accessible";
  }
  return "issue";
}

} // namespace zdtools
