// zd::TexFamilyOperation and the LaTeX engine steps.
#include "core/texdist/TexFamilyOperation.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/core/CharacterSet.h"
#include "common/core/RegularFile.h"
#include "common/core/Streams.h"
#include "common/system/FileUtilities.h"
#include "core/texdist/TexDistributionIndex.h"
#include "core/texdist/TexliveDistribution.h"
#include "core/texdist/TexliveDistributionManager.h"
#include "core/typeset/LocalTypesetJob.h"
#include "core/typeset/TranscriptFileNames.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/TypesetResult.h"
#include "core/typeset/TypesetRuns.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "tex/files/DiskNames.h"
#include "tex/files/FolderConfinement.h"

namespace zd {

namespace {

// Runs the programs of the active TeX distribution as steps of a typeset job and judges how each
// run went. TexFamilyOperation derives the folder, environment, arguments and program from its
// tool, and runToolAndJudge() turns the exit status into the outcome. LatexOperation puts checks
// around that run: links among the run's own files stop it beforehand, and afterwards the files it
// read are judged, refused shell commands are listed and an .out.ps file is brought to the
// project. The engine classes after it change the tool, the program paths and, for XeLaTeX, one
// argument. typesetJob() can give null, so the methods test it before use.
constexpr char const* kNoActiveDistribution = "No active TeX distribution found.";

// Asked anew at each use rather than stored here. Null means there is no active distribution, so
// callers test the result before they ask it for a path.
std::shared_ptr<TexliveDistribution> texFamilyActiveDistribution() {
  return TexliveDistributionManager::defaultManager()->activeDistribution();
}

} // namespace

// ---- TexFamilyOperation ----

void TexFamilyOperation::safeInit(std::shared_ptr<LocalTypesetJob> const& job) {
  // The base class is set up first, because setTool() writes to the outcome. pdflatex is only a
  // starting value: the derived safeInit() methods call this one and then set their own tool. The
  // termination code stays -1 until runToolAndJudge() stores a program's status.
  ExternalTypesetOperation::safeInit(job);
  setTool(TexToolPdflatex);
  _terminationCode = -1;
}

void TexFamilyOperation::setTool(TexTool tool) {
  // The tool is held both here and in the outcome; changing it through this method keeps the two
  // alike.
  _tool = tool;
  outcome()->setTool(tool);
}

hxc::String TexFamilyOperation::summary() const {
  return TexToolCommand::executableName(_tool);
}

std::vector<hxc::String> TexFamilyOperation::pdflatexStdArguments() {
  // In nonstopmode the engine does not wait at an error for an answer that nobody would type.
  // -file-line-error puts the file and line in front of error messages, and -synctex=1 makes the
  // compressed synctex.gz that intermediatePaths() and the check after the run name.
  return {hxc::String("-file-line-error"), hxc::String("-interaction=nonstopmode"), hxc::String("-synctex=1")};
}

std::vector<hxc::String> TexFamilyOperation::makeindexStdArguments() {
  // Quiet: makeindex keeps its progress messages off the error stream.
  return {hxc::String("-q")};
}

std::vector<hxc::String> TexFamilyOperation::defaultArgumentsForToolType(TexTool tool) {
  switch (tool) {
  case TexToolLatex:
  case TexToolPdflatex:
  case TexToolDviPdf:
  case TexToolXelatex:
  case TexToolDviPs:
  case TexToolPs2Pdf:
  case TexToolPlatex:
  case TexToolDviPdfmx:
  case TexToolLualatex: return pdflatexStdArguments();
  case TexToolMakeindex: return makeindexStdArguments();
  // A tool without a case of its own, the bibliography tools among them, gets no arguments from
  // here.
  default: return {};
  }
}

std::vector<hxc::String> TexFamilyOperation::arguments() {
  return defaultArgumentsForToolType(_tool);
}

hxc::String TexFamilyOperation::safeOperandName(hxc::String const& name) {
  // A name that begins with "-" would be taken for an option, and TeX reads a leading "&" as the
  // name of a format. "./" in front keeps the same file and hides the first character: "-a.tex"
  // becomes "./-a.tex".
  if (name.hasPrefix(hxc::String("-")) || name.hasPrefix(hxc::String("&"))) {
    return hxc::String("./") + name;
  }
  return name;
}

hxc::String TexFamilyOperation::taskDirectory() const {
  // The bibliography tools run in the output folder, where the engine left its auxiliary files.
  // firstRefusedRead() uses this folder too, to resolve relative names, so the two have to agree
  // on where the tool ran.
  if (_tool == TexToolBibtex || _tool == TexToolBiber || _tool == TexToolBibtex8) {
    auto const job = typesetJob();
    return job ? job->outputDirectory() : hxc::String();
  }
  return ExternalTypesetOperation::taskDirectory();
}

Environment TexFamilyOperation::environmentDictionary() {
  Environment environment = ExternalTypesetOperation::environmentDictionary();
  switch (_tool) {
  case TexToolLatex:
  case TexToolPdflatex:
  case TexToolXelatex:
  case TexToolMakeindex:
  case TexToolPlatex:
  case TexToolLualatex:
  case TexToolXindy: adjustEnvironmentDictionaryForTexTools(environment); break;
  case TexToolBibtex:
  case TexToolBiber:
  case TexToolBibtex8: adjustEnvironmentDictionaryForBibtexTools(environment); break;
  default: break;
  }
  // Comes last and for every tool, so it works on the environment with the search paths for the
  // tool already in it.
  additionalEnvironmentSetup(environment);
  return environment;
}

bool TexFamilyOperation::preprocess() {
  auto const distribution = texFamilyActiveDistribution();
  if (distribution && distribution->toolPath(_tool).length() > 0) {
    return true;
  }
  if (!distribution) {
    outcome()->failWithReason(hxc::String(kNoActiveDistribution));
    return false;
  }
  hxc::String const missing = TexToolCommand::executableName(_tool) +
                              hxc::String(" was not found in the TeX distribution in ") + distribution->baseDirectory() +
                              hxc::String(".");
  outcome()->appendBoldToLog(missing + hxc::String("\n\n"));
  outcome()->failWithReason(missing);
  return false;
}

hxc::String TexFamilyOperation::rawExecutablePath() const {
  auto const distribution = texFamilyActiveDistribution();
  return distribution ? distribution->toolPath(_tool) : hxc::String();
}

hxc::String TexFamilyOperation::executablePath() const {
  // An override, when set, wins over the distribution's program. runToolAndJudge() also takes the
  // name it shows in messages from this path.
  hxc::String const override = launchPathOverride();
  return override.length() > 0 ? override : rawExecutablePath();
}

void TexFamilyOperation::main() {
  // Without a distribution the base class's main() is not entered, so the job is told here that
  // the step is over; otherwise it would go on waiting for it.
  if (!texFamilyActiveDistribution()) {
    outcome()->appendBoldToLog(hxc::String(kNoActiveDistribution));
    outcome()->failWithReason(hxc::String(kNoActiveDistribution));
    if (auto job = typesetJob()) {
      job->operationCompleted(shared_from_this());
    }
    return;
  }
  ExternalTypesetOperation::main();
}

void TexFamilyOperation::runToolAndJudge() {
  bool const logStderr =
      _tool == TexToolDviPdf || _tool == TexToolDviPs || _tool == TexToolPs2Pdf || _tool == TexToolDviPdfmx;
  int32_t const status = runExecutableWithArgumentsLogStderr(executablePath(), arguments(), logStderr);
  // Stored before any judgement, so the code is kept on each of the paths below.
  _terminationCode = status;
  // A program that never started has no exit status worth judging, so this test comes before those
  // on the status.
  if (lastRunFailedToStart()) {
    outcome()->setStatus(TypesetOperationOutcomeStatusFailed);
    return;
  }
  hxc::String const name = executablePath().lastPathComponent();
  if (status == 255) {
    outcome()->appendBoldToLog(hxc::String("OS system command returned error."));
    outcome()->failWithReason(exitFailureReason(name, status));
    return;
  }
  // A non-zero status alone does not fail the step. TeX ends with status 1 after an error in the
  // document, often with pages written, and its output tells what went wrong. Status 1 with
  // nothing but white space as output does fail, because there would be nothing to show the user.
  if (status != 0 && _task->output.stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet()).length() == 0) {
    outcome()->appendBoldToLog(hxc::String("The program ended with status ") + hxc::String(std::to_string(status)) +
                               hxc::String(" without any output.\n\n"));
    outcome()->failWithReason(name + hxc::String(" exited with status ") + hxc::String(std::to_string(status)) +
                              hxc::String(" without any output."));
    return;
  }
  // Succeeded here means that the program ran and can be judged by its output, whatever its
  // status; errors in the document do not change it.
  outcome()->setStatus(TypesetOperationOutcomeStatusSucceeded);
}

void TexFamilyOperation::typeset() {
  runToolAndJudge();
}

// ---- LatexOperation and its family ----

void LatexOperation::safeInit(std::shared_ptr<LocalTypesetJob> const& job) {
  TexFamilyOperation::safeInit(job);
  setTool(TexToolLatex);
}

std::vector<hxc::String> LatexOperation::arguments() {
  std::vector<hxc::String> arguments = defaultArgumentsForToolType(_tool);
  // The recorder file names every file the run opened for reading, those that \openin read
  // included, which the transcript does not: what the read rule checks after the run.
  arguments.push_back(hxc::String("-recorder"));
  auto const job = typesetJob();
  if (!job) {
    return arguments;
  }
  auto const config = job->configuration();
  // Without the option the distribution's own setting stands, which in TeX Live allows a short
  // list of commands. _listRefusedCommands() reports the ones it turned down.
  if (config && config->params() && config->params()->shellEscape()) {
    arguments.push_back(hxc::String("-shell-escape"));
  }
  if (job->outputDirectoryDiffersFromHome()) {
    arguments.push_back(hxc::String("-output-directory=") + job->outputDirectory());
  }
  // The file comes after the options. Only its last path component is given, so the run has to
  // start in the folder that holds it. With an output folder /p/out the list ends "-recorder
  // -output-directory=/p/out main.tex".
  arguments.push_back(safeOperandName(job->operandFileForTexTool(_tool).lastPathComponent()));
  return arguments;
}

hxc::String LatexOperation::rawExecutablePath() const {
  auto const job = typesetJob();
  auto const config = job ? job->configuration() : nullptr;
  // Without parameters the format is unknown, and the LaTeX program is taken.
  if (!config || !config->params()) {
    hxc::cerr << "rawExecutablePath has nil configuration\n";
    return latexFormatPath();
  }
  // The derived engines supply the two paths; the choice between LaTeX and plain TeX is made here
  // for all of them.
  return config->params()->format() == TypesetFormatPlainTex ? plainTexFormatPath() : latexFormatPath();
}

hxc::String LatexOperation::latexFormatPath() const {
  auto const distribution = texFamilyActiveDistribution();
  return distribution ? distribution->latex() : hxc::String();
}

hxc::String LatexOperation::plainTexFormatPath() const {
  auto const distribution = texFamilyActiveDistribution();
  return distribution ? distribution->tex() : hxc::String();
}

// Judges the names that forEachName hands over and returns the first refused one with its reason,
// or an empty name and None. checkWritten tells whether names are judged as written as well as by
// where their links lead; searchVariables are the environment variables whose folders count as
// searched.
std::pair<hxc::String, hxt::EReadRefusal>
TexFamilyOperation::firstRefusedRead(std::function<void(NameVisitor const&)> const& forEachName, bool checkWritten,
                                     std::vector<char const*> const& searchVariables) {
  auto const job = typesetJob();
  if (!job) {
    return {hxc::String(), hxt::EReadRefusal::None};
  }
  std::string const homeFolder = job->homeDirectory().getStdString();
  std::string const home = hxt::realFolder(homeFolder);
  std::string runFolder = taskDirectory().getStdString();
  // Cut so that runFolder + "/" can serve as a prefix below; a lone "/" is kept.
  while (runFolder.size() > 1 && runFolder.back() == '/') {
    runFolder.pop_back();
  }
  std::string const run = hxt::realFolder(runFolder);
  if (home.empty() || run.empty()) {
    return {hxc::String(), hxt::EReadRefusal::None};
  }
  // The folders the distribution searches, its trees and the user's own (the variables' absolute
  // folders): what it found there is its business and the user's, however the folders are
  // reached.
  std::optional<std::vector<std::string>> searched;
  auto const isSearched = [&](std::string const& path) {
    // Worked out at most once, and only when an absolute name outside the project turns up, since
    // it needs the distribution's folders and the whole environment.
    if (!searched) {
      searched = LocalTypesetJob::distributionFolders();
      Environment const environment = environmentDictionary();
      for (char const* variable : searchVariables) {
        auto const found = environment.find(hxc::String(variable));
        if (found == environment.end()) {
          continue;
        }
        // From "!!/opt/tex//:." this keeps "/opt/tex//": the "!" marks go, the closing "//" stays
        // because foldersHold() reads it as every folder below, and the relative "." is dropped.
        for (hxc::String folder : found->second.splitOnSeparator(hxc::String(":"))) {
          while (folder.hasPrefix("!")) {
            folder = folder.substringFromIndex(1);
          }
          if (folder.pathIsAbsolute()) {
            searched->push_back(folder.getStdString());
          }
        }
      }
    }
    return TexDistributionIndex::foldersHold(*searched, path);
  };
  hxc::String refusedName;
  hxt::EReadRefusal refusal = hxt::EReadRefusal::None;
  // The names as the run wrote them, relative to its folder or absolute, judged below the run's
  // folder or the project's for a name in it (neither folder's own location is held against a
  // name), with the links on their way followed; without checkWritten, the distribution judged
  // the names as written already (openin_any=r).
  forEachName([&](hxc::String const& name) {
    // The walk is not ended at a refusal; the names after it are passed over here, so the first
    // one is the one reported.
    if (refusal != hxt::EReadRefusal::None || name.length() == 0) {
      return;
    }
    std::string const text = name.getStdString();
    // The cheap tests come first, so relative names and names inside the project do not cause the
    // searched folders to be worked out.
    if (text.front() == '/' && !text.starts_with(homeFolder + "/") && isSearched(text)) {
      return;
    }
    // Decides which folder the name is judged against. With the run in /p/out and the project in
    // /p, "a.aux" and "/p/out/a.aux" are judged below /p/out, "/p/ch/a.tex" below /p.
    bool const inRunFolder = text.front() != '/' || text.starts_with(runFolder + "/");
    std::string const onDisk = hxt::diskPath(text.front() == '/' ? text : runFolder + "/" + text);
    hxt::EReadRefusal const found = inRunFolder ? hxt::documentReadRefusal(runFolder, run, onDisk, checkWritten)
                                                : hxt::documentReadRefusal(homeFolder, home, onDisk, checkWritten);
    // A refused link target counts in either mode, a refused written name only with checkWritten.
    // Other results let the walk go on.
    if (found == hxt::EReadRefusal::HiddenTarget || (checkWritten && found == hxt::EReadRefusal::HiddenName)) {
      refusal = found;
      refusedName = name;
      // Named as the project names it, when it lies in the project's folder (a bibliography
      // tool runs in the output folder, and biber is given absolute paths).
      std::filesystem::path const full =
          (text.front() == '/' ? std::filesystem::path(text) : std::filesystem::path(runFolder) / text).lexically_normal();
      // With the project in /p and the run in /p/out, "../ch/a.tex" becomes /p/ch/a.tex and is
      // shown as "ch/a.tex". A result that starts with ".." lies outside the project, and the name
      // stays as the run wrote it.
      std::filesystem::path const inProject = full.lexically_relative(homeFolder);
      if ((text.front() == '/' || runFolder != homeFolder) && !inProject.empty() && *inProject.begin() != "..") {
        refusedName = hxt::diskPathString(inProject.string());
      }
    }
  });
  return {refusedName, refusal};
}

void TexFamilyOperation::failRefusedRead(hxc::String const& text, std::vector<hxc::String> const& removed) {
  // Files that do not exist are passed over, so a caller can list every output the run might have
  // made.
  for (hxc::String const& path : removed) {
    if (hxc::fileExistsAtPath(path)) {
      (void)hxc::deletePath(path);
    }
  }
  outcome()->appendBoldToLog(text + hxc::String("\n\n"));
  outcome()->failWithReason(text);
}

bool LatexOperation::_checkTheFilesTheRunRead() {
  auto const job = typesetJob();
  if (!job) {
    return true;
  }
  hxc::String const base = job->outputDirectory().stringByAppendingPathComponent(job->jobname());
  // The names come from main.fls for the job name "main", which the -recorder argument makes the
  // engine write, or from main.log when the recorder file gives nothing.
  auto const [refusedName, refusal] = firstRefusedRead(
      [&](NameVisitor const& check) {
        // Every file the run opened, from the recorder file; else those its transcript names.
        if (!forEachRecordedInput(base.stringByAppendingPathExtension("fls"), check)) {
          (void)forEachTranscriptFileName(base.stringByAppendingPathExtension("log"), check, true);
        }
      },
      false, {"TEXINPUTS"});
  if (refusal == hxt::EReadRefusal::None) {
    return true;
  }
  // These outputs may carry the contents of the refused file, so they go. The transcript is not in
  // the list and stays for the user to read.
  std::vector<hxc::String> outputs;
  for (char const* extension : {"pdf", "dvi", "xdv", "synctex.gz", "synctex"}) {
    outputs.push_back(base.stringByAppendingPathExtension(hxc::String(extension)));
  }
  failRefusedRead(hxc::String("I can't read from file `") + refusedName + hxc::String("' (") +
                      hxc::String(hxt::readRefusalReason(refusal)) +
                      hxc::String("): the run read it through the link, so its output was removed."),
                  outputs);
  // Tells typeset() to stop: the outcome is failed by now and the steps after the check are
  // skipped.
  return false;
}

void LatexOperation::_listRefusedCommands() {
  auto const job = typesetJob();
  if (!job || !job->result()) {
    return;
  }
  hxc::String const transcript =
      job->outputDirectory().stringByAppendingPathComponent(job->jobname()).stringByAppendingPathExtension("log");
  // Written by the run; read only when it is a file (a pipe put there would block the read).
  if (!hxc::nonRegularFileKindAtPath(transcript.getStdString().c_str()).empty()) {
    return;
  }
  std::ifstream stream(transcript.getStdString());
  // Filled with the issues the log has already, so a command refused several times, or reported
  // before, gives one issue.
  std::set<std::string> listed;
  for (auto const& issue : job->result()->log()->allIssues()) {
    listed.insert(issue->text().getStdString());
  }
  std::vector<std::shared_ptr<ZendriTypesetIssue>> issues;
  // The first line of the project's documents with the command (as the issue list names the
  // file), else the root file, which the run was processing.
  std::string const home = job->homeDirectory().getStdString();
  auto const shownName = [&](std::string const& path) {
    // With the project in /p, "/p/ch/a.tex" is shown as "ch/a.tex"; a path outside the project is
    // shown whole.
    return hxc::String(path.starts_with(home + "/") ? path.substr(home.size() + 1) : path);
  };
  auto const documents = job->allLatexDocumentCommons();
  auto const where = [&](std::string const& command) -> std::pair<hxc::String, int64_t> {
    for (auto const& document : documents) {
      std::string const path = document->filePath().getStdString();
      std::ifstream source(path);
      std::string text;
      // Lines count from 1. An empty command is not looked for, because it would be found in the
      // first line of any document.
      for (int64_t k = 1; !command.empty() && std::getline(source, text); ++k) {
        if (text.find(command) != std::string::npos) {
          return {shownName(path), k};
        }
      }
    }
    // No document has the command as written, for instance when a macro put it together; -1 stands
    // for no line.
    return {shownName(job->rootFilePath().getStdString()), -1};
  };
  std::string line;
  constexpr std::string_view kStart = "runsystem(";
  constexpr std::string_view kRestricted = ")...disabled (restricted).";
  constexpr std::string_view kOff = ")...disabled.";
  while (std::getline(stream, line)) {
    // The two endings exclude each other, so a line is either a command outside the restricted
    // list or one refused because shell escape is off.
    bool const restricted = line.ends_with(kRestricted);
    if (!line.starts_with(kStart) || (!restricted && !line.ends_with(kOff))) {
      continue;
    }
    // Cuts out what stands between the two fixed parts: "runsystem(ls)...disabled." has 25
    // characters, and 25 - 10 - 13 leaves the 2 of "ls". The opening part has no ")", so it can't
    // overlap the ending and the subtraction does not go below zero.
    std::string const command =
        line.substr(kStart.size(), line.size() - kStart.size() - (restricted ? kRestricted : kOff).size());
    std::string const text = "Shell escape did not run `" + command +
                             (restricted ? "': it is not one of TeX Live's restricted shell escape commands."
                                         : "': shell escape is off.");
    // insert() tells whether the text is new, so the documents are searched only for the first
    // refusal of a command.
    if (listed.insert(text).second) {
      auto const [file, number] = where(command);
      issues.push_back(
          ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, hxc::String(text), number, -1, file));
    }
  }
  if (!issues.empty()) {
    job->result()->log()->addZendriCreatedTypesetIssues(issues);
  }
}

void LatexOperation::typeset() {
  // pdflatex writes through a link wherever it leads (main.log -> chapter.tex overwrites the
  // chapter): the run's own files that are links stop it before it starts.
  if (auto const job = typesetJob()) {
    hxc::String const linked = job->linkedRunFile(
        {"log", "aux", "fls", "synctex.gz", "synctex", "pdf", "dvi", "xdv", "out", "toc", "lof", "lot", "idx", "bcf",
         "run.xml"});
    if (linked.length() > 0) {
      hxc::String const text = LocalTypesetJob::linkedRunFileText(linked);
      outcome()->appendBoldToLog(text + hxc::String("\n\n"));
      outcome()->failWithReason(text);
      // Nothing has run at this point, so there is no output to remove.
      return;
    }
  }
  // The check follows the run whatever its outcome, since a failed run may have written pages too.
  // It also comes before the copying below, so that nothing made from a refused file reaches the
  // project folder.
  runToolAndJudge();
  if (!_checkTheFilesTheRunRead()) {
    return;
  }
  _listRefusedCommands();
  auto const job = typesetJob();
  // When the output goes to the project folder itself, the .out.ps file is where it belongs
  // already.
  if (!job || outcome()->status() != TypesetOperationOutcomeStatusSucceeded || !job->outputDirectoryDiffersFromHome()) {
    return;
  }
  hxc::String const source =
      job->outputDirectory().stringByAppendingPathComponent(job->jobname()).stringByAppendingPathExtension(hxc::String("out.ps"));
  // Many runs make no such file; the step then keeps the success it has.
  if (!hxc::fileExistsAtPath(source)) {
    return;
  }
  hxc::String const destination = job->rootFileExtensionlessPath().stringByAppendingPathExtension(hxc::String("out.ps"));
  // The copy of an earlier run is cleared away, so the new one is written to a free path.
  if (hxc::fileExistsAtPath(destination)) {
    (void)hxc::deletePath(destination);
  }
  // A failed copy turns the successful run into a failed step, with the reason in both the log and
  // the outcome.
  if (auto error = hxc::copyPath(source, destination)) {
    hxc::String const text = hxc::String("Failed to copy intermediate .out.ps file to the project home directory (") +
                             error->message + hxc::String(").");
    outcome()->appendBoldToLog(text + hxc::String("\n\n"));
    outcome()->failWithReason(text);
    return;
  }
  outcome()->appendBoldToLog(hxc::String("Intermediate .out.ps file copied to the project home directory.\n\n"));
}

std::set<hxc::String> LatexOperation::intermediatePaths() {
  // Adds to what the base class lists; as a set, it holds a path named twice only once.
  std::set<hxc::String> paths = TexFamilyOperation::intermediatePaths();
  auto const job = typesetJob();
  if (!job) {
    return paths;
  }
  hxc::String const root = job->rootFileExtensionlessPath();
  paths.insert(root.stringByAppendingPathExtension(hxc::String("dvi")));
  // With an output folder of its own the run leaves its other files there, so beside the root file
  // only the .dvi path is added.
  if (job->outputDirectoryDiffersFromHome()) {
    return paths;
  }
  for (char const* extension : {"log", "toc", "lot", "lof", "loa", "out"}) {
    paths.insert(root.stringByAppendingPathExtension(hxc::String(extension)));
  }
  for (auto const& document : job->allLatexDocumentCommons()) {
    hxc::String const path = document->filePath();
    // Each .tex document of the project can have an .aux file, as \include writes one per file.
    // The extension is compared in lower case, so "A.TEX" counts too, and an empty answer means
    // there is no path to add.
    if (path.pathExtension().lowercase() == hxc::String("tex")) {
      hxc::String const aux = job->auxPathFromTexPath(path);
      if (aux.length() > 0) {
        paths.insert(aux);
      }
    }
  }
  auto const config = job->configuration();
  auto const params = config ? config->params() : nullptr;
  if (params) {
    // The .bcf file is written for biber, so it is listed only when the project has a bibliography
    // and biber makes it.
    if (params->needsBibliographyCompilation() && params->bibliographyEngine() == BibliographyEngineBiber) {
      hxc::String const bcf = job->bcfPath();
      if (bcf.length() > 0) {
        paths.insert(bcf);
      }
    }
    // Each index run reads a file the engine wrote, named by the root file with the run's own
    // input extension, such as main.idx for "idx".
    for (auto const& run : params->indexerRuns()) {
      if (run) {
        paths.insert(root.stringByAppendingPathExtension(run->infileExtension()));
      }
    }
  }
  paths.insert(root.stringByAppendingPathExtension(hxc::String("synctex.gz")));
  paths.insert(root.stringByAppendingPathExtension(hxc::String("out.ps")));
  return paths;
}

void PdflatexOperation::safeInit(std::shared_ptr<LocalTypesetJob> const& job) {
  // The base class sets its own tool on the way, so the right one has to be set after this call.
  // The other engines follow the same order.
  LatexOperation::safeInit(job);
  setTool(TexToolPdflatex);
}

hxc::String PdflatexOperation::latexFormatPath() const {
  auto const distribution = texFamilyActiveDistribution();
  return distribution ? distribution->pdflatex() : hxc::String();
}

hxc::String PdflatexOperation::plainTexFormatPath() const {
  auto const distribution = texFamilyActiveDistribution();
  return distribution ? distribution->pdftex() : hxc::String();
}

void XelatexOperation::safeInit(std::shared_ptr<LocalTypesetJob> const& job) {
  LatexOperation::safeInit(job);
  setTool(TexToolXelatex);
}

std::vector<hxc::String> XelatexOperation::arguments() {
  std::vector<hxc::String> arguments = LatexOperation::arguments();
  // Put in front so that the file name stays last. It is one argument, space included: XeTeX takes
  // everything after "=" as the command line of the driver that turns its pages into a PDF.
  arguments.insert(arguments.begin(), hxc::String("-output-driver=xdvipdfmx -E"));
  return arguments;
}

hxc::String XelatexOperation::latexFormatPath() const {
  auto const distribution = texFamilyActiveDistribution();
  return distribution ? distribution->xelatex() : hxc::String();
}

hxc::String XelatexOperation::plainTexFormatPath() const {
  auto const distribution = texFamilyActiveDistribution();
  return distribution ? distribution->xetex() : hxc::String();
}

void PlatexOperation::safeInit(std::shared_ptr<LocalTypesetJob> const& job) {
  LatexOperation::safeInit(job);
  setTool(TexToolPlatex);
}

hxc::String PlatexOperation::latexFormatPath() const {
  auto const distribution = texFamilyActiveDistribution();
  return distribution ? distribution->platex() : hxc::String();
}

hxc::String PlatexOperation::plainTexFormatPath() const {
  auto const distribution = texFamilyActiveDistribution();
  return distribution ? distribution->ptex() : hxc::String();
}

void LualatexOperation::safeInit(std::shared_ptr<LocalTypesetJob> const& job) {
  // Built on the pdfLaTeX step, whose tool is set first and replaced in the next line. Both path
  // methods are replaced below as well; without them this step would start pdflatex or pdftex.
  PdflatexOperation::safeInit(job);
  setTool(TexToolLualatex);
}

hxc::String LualatexOperation::latexFormatPath() const {
  auto const distribution = texFamilyActiveDistribution();
  return distribution ? distribution->lualatex() : hxc::String();
}

hxc::String LualatexOperation::plainTexFormatPath() const {
  auto const distribution = texFamilyActiveDistribution();
  return distribution ? distribution->luatex() : hxc::String();
}

} // namespace zd
