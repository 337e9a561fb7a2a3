// Build-script, ConTeXt and R-weaving steps.
#include "core/texdist/ScriptOperations.h"

#include "common/system/FileUtilities.h"
#include "core/texdist/TexliveDistribution.h"
#include "core/texdist/TexliveDistributionManager.h"
#include "core/typeset/LocalTypesetJob.h"
#include "core/typeset/TypesetParams.h"

namespace zd {

namespace {

// The output folder and the project's folder.
std::vector<hxc::String> scriptWritableFolders(std::shared_ptr<LocalTypesetJob> const& job) {
  // A null job yields an empty list. The output folder is added only when it differs from the
  // project's, so a job that writes beside its sources gets one entry, not the same folder twice.
  if (!job) {
    return {};
  }
  std::vector<hxc::String> folders{job->homeDirectory()};
  if (job->outputDirectoryDiffersFromHome()) {
    folders.push_back(job->outputDirectory());
  }
  return folders;
}

} // namespace

std::vector<hxc::String> CustomTypesetOperation::sandboxWritableFolders() const {
  return scriptWritableFolders(typesetJob());
}

std::vector<hxc::String> CustomTypesetOperation::sandboxReadableFolders() const {
  // Extends the base list with the folder holding the script, which bash has to read:
  // /lib/scripts/make.zdbuild adds /lib/scripts. An empty script path adds nothing.
  std::vector<hxc::String> folders = ExternalTypesetOperation::sandboxReadableFolders();
  if (auto const job = typesetJob()) {
    hxc::String const script = job->customBuildScriptPath();
    if (script.length() > 0) {
      folders.push_back(script.stringByDeletingLastPathComponent());
    }
  }
  return folders;
}

std::vector<hxc::String> ConTeXtOperation::sandboxWritableFolders() const {
  return scriptWritableFolders(typesetJob());
}

std::vector<hxc::String> UnweaveOperationForRWovenLatex::sandboxWritableFolders() const {
  return scriptWritableFolders(typesetJob());
}

// ---- CustomTypesetOperation ----

void CustomTypesetOperation::safeInit(std::shared_ptr<LocalTypesetJob> const& job) {
  ExternalTypesetOperation::safeInit(job);
  setPurpose(TypesetOperationPurposeCustomScript);
}

Environment CustomTypesetOperation::environmentDictionary() {
  // The script's variables are laid over the base dictionary, replacing equal keys. Without a job
  // the two root file variables are not set here, while ZENDRI_TEMPDIR still is.
  Environment environment = ExternalTypesetOperation::environmentDictionary();
  if (auto const job = typesetJob()) {
    environment[hxc::String("ZENDRI_ROOTFILE")] = job->rootFilePath();
    environment[hxc::String("ZENDRI_ROOTFILE_NO_EXT")] = job->rootFileExtensionlessPath();
  }
  environment[hxc::String("ZENDRI_TEMPDIR")] = typesetIntermediateDirectoryName();
  adjustEnvironmentDictionaryForTexTools(environment);
  adjustEnvironmentDictionaryForBibtexTools(environment);
  return environment; // openout_any stays "p" (set by the base)
}

void CustomTypesetOperation::typeset() {
  auto const job = typesetJob();
  hxc::String const script = job ? job->customBuildScriptPath() : hxc::String();
  // A null job also ends here, because it leaves the script path empty; the code below can
  // therefore use job unchecked. With no script path and the root file /p/thesis.tex, the message
  // names /p/thesis.zdbuild.
  if (script.length() == 0 || !hxc::fileExistsAtPath(script)) {
    // The project's own script is looked for beside the root file: that is the place to name.
    hxc::String const named = script.length() > 0 || !job ? script
                                                          : job->rootFileExtensionlessPath().stringByAppendingPathExtension(
                                                                hxc::String("zdbuild"));
    hxc::String const text = hxc::String("The build script ") + named + hxc::String(" was not found.");
    outcome()->appendBoldToLog(text + hxc::String("\n\n"));
    outcome()->failWithReason(text);
    return;
  }
  hxc::String const consented = job->consentedBuildScriptHash();
  // Only a local script is held to the consent. The stored hash must be present, must not be the
  // unreadable-file value, and must equal the script's present hash. Without the middle test, a
  // consent stored for an unreadable file would match any unreadable script. The file is hashed
  // last, only when the stored value is usable.
  if (job->usesLocalBuildScript() &&
      (consented.length() == 0 || consented == typesetHashOfUnreadableFile() ||
       generateTypesetHashFromPath(script) != consented)) {
    hxc::String const text = hxc::String("The build script ") + script +
                             hxc::String(" has not been allowed to run for this project (or it changed since it was "
                                         "allowed). Allow it when Zendri asks, then typeset again.");
    outcome()->appendBoldToLog(text + hxc::String("\n\n"));
    outcome()->failWithReason(text);
    return;
  }
  // Bash gets the script as its operand, so the file needs no execute permission and its "#!" line
  // does not choose the interpreter.
  int32_t const status = runExecutableWithArgumentsLogStderr(hxc::String("/bin/bash"), {script}, true);
  // Both kinds of failure end as failed, but the exit line and the reason are written only if the
  // script really started, since otherwise the status is not the script's own.
  if (lastRunFailedToStart() || status != 0) {
    if (!lastRunFailedToStart()) {
      outcome()->appendBoldToLog(hxc::String("The build script exited with status ") +
                                 hxc::String(std::to_string(status)) + hxc::String(".\n\n"));
      // The script's last words name what it ended on: bash's "<command>: command not found"
      // for a program that is not there.
      outcome()->setFailureReason(exitFailureReason(hxc::String("The build script ") + script.lastPathComponent(), status));
    }
    outcome()->setStatus(TypesetOperationOutcomeStatusFailed);
    return;
  }
  outcome()->setStatus(TypesetOperationOutcomeStatusSucceeded);
}

// ---- ConTeXtOperation ----

void ConTeXtOperation::safeInit(std::shared_ptr<LocalTypesetJob> const& job) {
  TexFamilyOperation::safeInit(job);
  setTool(TexToolTexexec);
}

std::vector<hxc::String> ConTeXtOperation::arguments() {
  // The tool's default options come first and the document last; without a job only the options
  // are returned.
  std::vector<hxc::String> arguments = defaultArgumentsForToolType(_tool);
  if (auto const job = typesetJob()) {
    arguments.push_back(job->operandFileForTexTool(_tool));
  }
  return arguments;
}

std::set<hxc::String> ConTeXtOperation::intermediatePaths() {
  std::set<hxc::String> paths;
  auto const job = typesetJob();
  if (!job) {
    return paths;
  }
  // The names are built on the root file's path, not on the output folder: /p/doc.tex gives
  // /p/doc.log and /p/doc-mpgraph.mp. The base class's paths are not merged in.
  hxc::String const root = job->rootFileExtensionlessPath();
  for (char const* extension : {"log", "tmp", "tui", "tuo"}) {
    paths.insert(root + hxc::String(".") + hxc::String(extension));
  }
  paths.insert(root + hxc::String("-mpgraph.mp"));
  return paths;
}

// ---- UnweaveOperationForRWovenLatex ----

void UnweaveOperationForRWovenLatex::safeInit(std::shared_ptr<LocalTypesetJob> const& job) {
  ExternalTypesetOperation::safeInit(job);
  setPurpose(TypesetOperationPurposeUnweave);
}

namespace {

WovenRFlavour unweaveFlavour(std::shared_ptr<LocalTypesetJob> const& job) {
  // A gap anywhere between job and parameters ends as auto-sense, which summary() shows as plain
  // "r" and weaveCommand() runs as Sweave, since it tests for knitr alone.
  auto const config = job ? job->configuration() : nullptr;
  auto const params = config ? config->params() : nullptr;
  return params ? params->wovenRFlavour() : WovenRFlavourAutoSense;
}

} // namespace

hxc::String UnweaveOperationForRWovenLatex::summary() const {
  switch (unweaveFlavour(typesetJob())) {
  case WovenRFlavourKnitr: return hxc::String("r/knitr");
  case WovenRFlavourSweave: return hxc::String("r/sweave");
  default: return hxc::String("r");
  }
}

UnweaveOperationForRWovenLatex::Command
UnweaveOperationForRWovenLatex::weaveCommand(hxc::String const& rPath, hxc::String const& fileName,
                                             WovenRFlavour flavour) {
  // commandArgs(TRUE) returns only what follows "--args". Rscript adds that marker itself; plain R
  // needs it spelled out, or the expression would find no file name.
  hxc::String const expression(flavour == WovenRFlavourKnitr ? "knitr::knit(commandArgs(TRUE)[1])"
                                                             : "utils::Sweave(commandArgs(TRUE)[1])");
  hxc::String const name = TexFamilyOperation::safeOperandName(fileName);
  // For /usr/bin/R this looks for /usr/bin/Rscript.
  hxc::String const rscript = rPath.stringByDeletingLastPathComponent().stringByAppendingPathComponent(hxc::String("Rscript"));
  if (hxc::fileExistsAtPath(rscript)) {
    return {rscript, {hxc::String("-e"), expression, name}};
  }
  return {rPath, {hxc::String("--no-echo"), hxc::String("--no-restore"), hxc::String("-e"), expression,
                  hxc::String("--args"), name}};
}

void UnweaveOperationForRWovenLatex::typeset() {
  auto const distribution = TexliveDistributionManager::defaultManager()->activeDistribution();
  hxc::String const r = distribution ? distribution->r() : hxc::String();
  if (r.length() == 0) {
    hxc::String const text = hxc::String("R not installed. Please see ") + hxc::String(kHelpArticle) +
                             hxc::String(" for more information.");
    outcome()->appendBoldToLog(text);
    outcome()->failWithReason(text);
    return;
  }
  auto const job = typesetJob();
  // Only the file name is passed on, without its folder: /p/report.Rnw becomes report.Rnw.
  Command const command = weaveCommand(r, job ? job->underlyingRootFilePath().lastPathComponent() : hxc::String(),
                                       unweaveFlavour(job));
  int32_t const status = runExecutableWithArgumentsLogStderr(command.executable, command.arguments, true);
  if (lastRunFailedToStart() || status != 0) {
    if (!lastRunFailedToStart()) {
      outcome()->appendBoldToLog(hxc::String("R returned with an error."));
      outcome()->setFailureReason(exitFailureReason(command.executable.lastPathComponent(), status));
    }
    outcome()->setStatus(TypesetOperationOutcomeStatusFailed);
    return;
  }
  outcome()->setStatus(TypesetOperationOutcomeStatusSucceeded);
}

std::set<hxc::String> UnweaveOperationForRWovenLatex::intermediatePaths() {
  std::set<hxc::String> paths = ExternalTypesetOperation::intermediatePaths();
  auto const job = typesetJob();
  if (!job) {
    return paths;
  }
  // Covers all associated documents, not just the root. With output beside the sources, /p/ch1.Rnw
  // adds /p/ch1.tex and an auxiliary path, while /p/ch2.tex adds only the latter, as it is a
  // source and must not be listed itself. Extensions are compared in lower case, so ".Rnw" and
  // ".rnw" count alike.
  for (auto const& document : job->allAssociatedDocumentCommons()) {
    hxc::String const path = document->filePath();
    hxc::String const extension = path.pathExtension().lowercase();
    bool texSource = extension == hxc::String("tex");
    if (extension == hxc::String("rnw")) {
      paths.insert(path.stringByDeletingPathExtension().stringByAppendingPathExtension(hxc::String("tex")));
      texSource = true;
    }
    // With a separate output folder no auxiliary path is added here. An empty result is skipped to
    // keep empty paths out of the set.
    if (texSource && !job->outputDirectoryDiffersFromHome()) {
      hxc::String const aux = job->auxPathFromTexPath(path);
      if (aux.length() > 0) {
        paths.insert(aux);
      }
    }
  }
  return paths;
}

} // namespace zd
