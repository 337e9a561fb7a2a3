// The DVI and PostScript converter steps.
#include "core/texdist/ConverterOperations.h"

#include "core/typeset/LocalTypesetJob.h"
#include "core/typeset/TypesetResult.h"

namespace zd {

// Prepares the command lines and the figure search path for the tools that turn DVI into PDF or
// PostScript, and PostScript into PDF. Each safeInit runs its base's first and then sets the tool,
// which arguments() later uses to ask the job for the operand file, so it has to run before. With
// a single folder the operand is passed alone; with a separate output folder a full target path
// goes with it. Without a job, the methods return empty values or leave the environment as it was.
void addOutputFolderToFigurePath(LocalTypesetJob const& job, Environment& environment) {
  hxc::String const output = job.outputDirectory();
  if (!job.outputDirectoryDiffersFromHome() || output.length() == 0 || output.findCharacter(U':') >= 0) {
    return;
  }
  hxc::String const key("TEXPICTS");
  // With output "/p/out" and "/figs" held, the result is ".:/p/out:/figs"; with nothing held it is
  // ".:/p/out:", whose last colon leaves the empty element.
  hxc::String const held = environment.count(key) != 0 ? environment[key] : hxc::String();
  // The empty element at the end stands for the distribution's own path, as kpathsea reads it.
  environment[key] = hxc::String(".:") + output + hxc::String(":") + held;
}

void DviPdfOperation::additionalEnvironmentSetup(Environment& environment) {
  if (auto const job = typesetJob()) {
    addOutputFolderToFigurePath(*job, environment);
  }
}

void DviPsOperation::additionalEnvironmentSetup(Environment& environment) {
  if (auto const job = typesetJob()) {
    addOutputFolderToFigurePath(*job, environment);
  }
}

void DviPdfOperation::safeInit(std::shared_ptr<LocalTypesetJob> const& job) {
  TexFamilyOperation::safeInit(job);
  setTool(TexToolDviPdf);
  setPurpose(TypesetOperationPurposeDviToPdf);
}

std::vector<hxc::String> DviPdfOperation::arguments() {
  auto const job = typesetJob();
  if (!job) {
    return {};
  }
  hxc::String const input = job->operandFileForTexTool(_tool);
  if (!job->outputDirectoryDiffersFromHome()) {
    return {input};
  }
  auto const result = job->result();
  auto const output = result ? result->output() : nullptr;
  // Only the file name is taken from the recorded PDF, so the target stays in the output folder;
  // without a record, job "main" gives "main.pdf".
  hxc::String const pdfName = output ? output->pdf().lastPathComponent() : job->jobname().stringByAppendingPathExtension(hxc::String("pdf"));
  return {hxc::String("-o"), job->outputDirectory().stringByAppendingPathComponent(pdfName), input};
}

void DviPdfmxOperation::safeInit(std::shared_ptr<LocalTypesetJob> const& job) {
  DviPdfOperation::safeInit(job);
  // Has to follow the base call, which sets dvipdfm as the tool; purpose and arguments are
  // inherited unchanged.
  setTool(TexToolDviPdfmx);
}

void DviPsOperation::safeInit(std::shared_ptr<LocalTypesetJob> const& job) {
  TexFamilyOperation::safeInit(job);
  setTool(TexToolDviPs);
  setPurpose(TypesetOperationPurposeDviToPostScript);
}

hxc::String DviPsOperation::taskDirectory() const {
  auto const job = typesetJob();
  return job ? job->homeDirectory() : hxc::String();
}

std::vector<hxc::String> DviPsOperation::arguments() {
  auto const job = typesetJob();
  if (!job) {
    return {};
  }
  hxc::String const input = job->operandFileForTexTool(_tool);
  if (!job->outputDirectoryDiffersFromHome()) {
    return {input};
  }
  // The extension comes from a virtual method, so a subclass can change the target's type without
  // repeating this list.
  return {hxc::String("-o"),
          job->outputDirectory().stringByAppendingPathComponent(job->jobname()).stringByAppendingPathExtension(outputFileExtension()),
          input};
}

void PsPdfOperation::safeInit(std::shared_ptr<LocalTypesetJob> const& job) {
  TexFamilyOperation::safeInit(job);
  setTool(TexToolPs2Pdf);
  setPurpose(TypesetOperationPurposePostScriptToPdf);
}

std::vector<hxc::String> PsPdfOperation::arguments() {
  auto const job = typesetJob();
  if (!job) {
    return {};
  }
  hxc::String const input = job->operandFileForTexTool(_tool);
  if (!job->outputDirectoryDiffersFromHome()) {
    return {input};
  }
  // ps2pdf takes its target as a second operand after the input, not through "-o", so the order
  // differs from the DVI tools above.
  return {input,
          job->outputDirectory().stringByAppendingPathComponent(job->jobname()).stringByAppendingPathExtension(hxc::String("pdf"))};
}

} // namespace zd
