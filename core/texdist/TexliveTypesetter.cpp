// zd::TexliveTypesetter: the chain of external steps and the tool-to-step factory.
#include "core/texdist/TexliveTypesetter.h"

#include "core/texdist/BibliographyOperation.h"
#include "core/texdist/ConverterOperations.h"
#include "core/texdist/IndexingOperation.h"
#include "core/texdist/ScriptOperations.h"
#include "core/settings/SandboxFlag.h"
#include "core/typeset/LocalTypesetJob.h"
#include "core/typeset/TypesetParams.h"

namespace zd {

void TexliveTypesetter::registerAsPlatformTypesetter() {
  // Inside the sandbox (Flatpak) no distribution of the host can be reached: the base
  // typesetter, so that the sensed routes are our engine's and the cloud's.
  Typesetter::setPlatformTypesetterFactory(
      []() -> std::shared_ptr<Typesetter> { return macOSSandboxEnabled() ? nullptr : std::make_shared<TexliveTypesetter>(); });
}

namespace {

// Registered as the process starts: the process-wide typesetter is made by whoever asks first
// (the autosensor's shell-escape policy can ask before any typeset controller exists), and a
// typesetter made before this registration would be the base one, without the distribution, for
// the rest of the process.
[[maybe_unused]] bool const texliveTypesetterRegistered = [] {
  TexliveTypesetter::registerAsPlatformTypesetter();
  return true;
}();

} // namespace

void TexliveTypesetter::fixTypesetConfigurationForPlatformAndLocation(std::shared_ptr<TypesetConfig> const& config) {
  (void)config;
}

namespace {

template <typename Step>
std::shared_ptr<TypesetOperation> texliveStep(std::shared_ptr<LocalTypesetJob> const& job) {
  auto step = std::make_shared<Step>();
  step->safeInit(job);
  return step;
}

template <typename Step, typename Run>
std::shared_ptr<TypesetOperation> texliveStepWithRun(std::shared_ptr<LocalTypesetJob> const& job,
                                                     std::shared_ptr<Run> const& run) {
  auto step = std::make_shared<Step>();
  step->safeInit(job, run);
  return step;
}

} // namespace

std::shared_ptr<TypesetOperation> TexliveTypesetter::operationForToolWithJobBibliographyRunIndexerRun(
    TexTool tool, std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<BibliographyRun> const& bibliographyRun,
    std::shared_ptr<IndexerRun> const& indexerRun) {
  if (auto base = Typesetter::operationForToolWithJobBibliographyRunIndexerRun(tool, job, bibliographyRun, indexerRun)) {
    return base;
  }
  switch (tool) {
  case TexToolLatex: return texliveStep<LatexOperation>(job);
  case TexToolPdflatex: return texliveStep<PdflatexOperation>(job);
  case TexToolBibtex: return texliveStepWithRun<BibtexOperation>(job, bibliographyRun);
  case TexToolDviPdf: return texliveStep<DviPdfOperation>(job);
  case TexToolXelatex: return texliveStep<XelatexOperation>(job);
  case TexToolMakeindex: return texliveStepWithRun<MakeindexOperation>(job, indexerRun);
  case TexToolDviPs: return texliveStep<DviPsOperation>(job);
  case TexToolPs2Pdf: return texliveStep<PsPdfOperation>(job);
  case TexToolPlatex: return texliveStep<PlatexOperation>(job);
  case TexToolBiber: return texliveStepWithRun<BiberOperation>(job, bibliographyRun);
  case TexToolDviPdfmx: return texliveStep<DviPdfmxOperation>(job);
  case TexToolLualatex: return texliveStep<LualatexOperation>(job);
  case TexToolBibtex8: return texliveStepWithRun<Bibtex8Operation>(job, bibliographyRun);
  case TexToolTexexec: return texliveStep<ConTeXtOperation>(job);
  case TexToolXindy: return texliveStepWithRun<XindyOperation>(job, indexerRun);
  case TexToolR: return texliveStep<UnweaveOperationForRWovenLatex>(job);
  default: return nullptr;
  }
}

Typesetter::Operations TexliveTypesetter::operationsForJob(std::shared_ptr<LocalTypesetJob> const& job) {
  Operations chain;
  auto const config = job ? job->configuration() : nullptr;
  auto const params = config ? config->params() : nullptr;
  if (params && params->buildScript().length() > 0) {
    chain.push_back(texliveStep<CustomTypesetOperation>(job));
    return chain;
  }
  if (params && params->containsWovenR()) {
    if (auto step = operationForToolWithJobBibliographyRunIndexerRun(TexToolR, job, nullptr, nullptr)) {
      chain.push_back(step);
    }
  }
  Operations const base = Typesetter::operationsForJob(job);
  chain.insert(chain.end(), base.begin(), base.end());
  switch (params ? params->typesetEngine() : TypesetEngineNone) {
  case TypesetEngineDviPdfm: chain.push_back(texliveStep<DviPdfOperation>(job)); break;
  case TypesetEngineDviPsPdf:
    chain.push_back(texliveStep<DviPsOperation>(job));
    chain.push_back(texliveStep<PsPdfOperation>(job));
    break;
  case TypesetEnginePDviPdfmx: chain.push_back(texliveStep<DviPdfmxOperation>(job)); break;
  default: break;
  }
  return chain;
}

} // namespace zd
