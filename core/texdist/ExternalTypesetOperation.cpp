// zd::ExternalTypesetOperation: environment, logging and cancelling of external steps.
#include "core/texdist/ExternalTypesetOperation.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <set>
#include <tuple>

#include "common/core/CharacterSet.h"
#include "common/system/ProcessEnvironment.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/settings/ApplicationFacts.h"
#include "core/settings/Settings.h"
#include "core/texdist/TexliveDistribution.h"
#include "core/texdist/TexliveDistributionManager.h"
#include "core/texdist/TexRunResults.h"
#include "core/typeset/LocalTypesetJob.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/TypesetResult.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "tex/files/FolderConfinement.h"

namespace zd {

namespace {

// The real path of the name, taken below the folder when relative.
std::string externalRealPath(std::string const& folder, std::string const& name) {
  std::error_code error;
  std::filesystem::path const path =
      name.starts_with("/") ? std::filesystem::path(name) : std::filesystem::path(folder) / name;
  return std::filesystem::weakly_canonical(path.lexically_normal(), error).string();
}

// The issues of the refusals the sandbox's log noted (a Lua path built from pieces, an append or
// a removal that failed without a word), but for the files the texts named already (by their
// real paths): said as TeX Live's refusals are, each with the file's own name (to find the line
// that names it).
std::vector<std::pair<hxc::String, std::string>> externalLoggedRefusalTexts(TexSandbox::Run const& run,
                                                                            std::vector<std::string> const& named) {
  std::set<std::string> const listed(named.begin(), named.end());
  std::vector<std::pair<hxc::String, std::string>> texts;
  for (TexSandbox::Run::LoggedRefusal const& refused : run.refusalsLogged()) {
    if (listed.count(refused.real) > 0) {
      continue;
    }
    std::string const reason = refused.why == hxt::EReadRefusal::None
                                   ? std::string()
                                   : std::string(" (") + hxt::readRefusalReason(refused.why) + ")";
    texts.emplace_back(hxc::String((refused.write ? "I can't write on file `" : "I can't read from file `") +
                                   refused.shown + "'" + reason + "."),
                       std::filesystem::path(refused.shown).filename().string());
  }
  return texts;
}

// bubblewrap's own complaint when it stopped before the program started: it exits with status 1
// and every line of the output is its own ("bwrap: ..."), where the program's output starts with
// its banner. The last line; empty for a run whose program ran.
std::string externalSandboxComplaint(int32_t status, hxc::String const& output) {
  if (status == 0) {
    return std::string();
  }
  std::string complaint;
  for (hxc::String const& line : output.lines()) {
    std::string const text = line.stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet()).getStdString();
    if (text.empty()) {
      continue;
    }
    if (!text.starts_with("bwrap: ")) {
      return std::string();
    }
    complaint = text;
  }
  return complaint;
}

// Whether bubblewrap stopped at a hidden entry the run masks that has gone since the plan was
// made (an editor's save file renamed over its document, a swap file removed, a program's
// hidden file in /tmp): the mount over it found no place to cover, and could not make one in a
// read-only folder. The masks are "--ro-bind /dev/null <file>" and "--tmpfs <folder>".
bool externalMaskedPlaceWentAway(TexSandbox::Run const& run, std::string const& complaint) {
  auto const& options = run.arguments;
  for (size_t at = 0; at + 1 < options.size() && options[at] != "--"; ++at) {
    std::string place;
    if (options[at] == "--tmpfs") {
      place = options[at + 1];
    } else if (options[at] == "--ro-bind" && options[at + 1] == "/dev/null" && at + 2 < options.size()) {
      place = options[at + 2];
    } else {
      continue;
    }
    size_t const named = complaint.find(place);
    size_t const end = named + place.size();
    if (named == std::string::npos || (end < complaint.size() && complaint[end] != ':')) {
      continue;
    }
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(place, error))) {
      return true;
    }
  }
  return false;
}

// How many times a run is set up again on folders whose hidden entries changed under its plan.
constexpr int kExternalSandboxSetUps = 3;

constexpr char const* kExternalFixedPathFolders = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// Appends each folder as ":" + folder to the variable (the empty value when absent); a result
// that is not empty gets one more ":" (so kpathsea adds its own default path there).
void externalAppendSearchFolders(Environment& environment, char const* name, std::vector<hxc::String> const& folders) {
  hxc::String value = environment[hxc::String(name)];
  for (hxc::String const& folder : folders) {
    value = value + hxc::String(":") + folder;
  }
  if (value.length() > 0) {
    environment[hxc::String(name)] = value + hxc::String(":");
  }
}

// Adds each folder F as ":" + F (tilde expanded) + "//", starting from the distribution's own
// path when the variable is empty.
void externalAddUserFolders(Environment& environment, char const* name, std::vector<hxc::String> folders,
                            hxc::String const& extraFolder, hxc::String const& distributionPath) {
  if (extraFolder.length() > 0) {
    folders.push_back(extraFolder);
  }
  for (hxc::String const& folder : folders) {
    hxc::String const current = environment[hxc::String(name)];
    hxc::String const start = current.length() > 0 ? current : distributionPath;
    environment[hxc::String(name)] = start + hxc::String(":") + folder.stringByExpandingTilde() + hxc::String("//");
  }
}

std::vector<hxc::String> externalSettingFolders(hxc::String const& setting) {
  return setting.length() > 0 ? pathsFromPathString(setting) : std::vector<hxc::String>{};
}

hxc::String externalCustomFolder(bool bibtex) {
  auto const manager = FileSystemManager::globalManager();
  if (!manager) {
    return hxc::String();
  }
  auto const result = bibtex ? manager->customBibtexIncludeDirectory() : manager->customTexIncludeDirectory();
  return std::get<1>(result);
}

// "file:line: " at the start of a line, the file without blanks (TeX's -file-line-error).
bool externalIsFileLineError(std::string const& line) {
  size_t const blank = line.find_first_of(" \t");
  if (blank == std::string::npos || blank < 3 || line[blank - 1] != ':') {
    return false;
  }
  size_t digits = blank - 1;
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(line[digits - 1])) != 0) {
    --digits;
  }
  return digits < blank - 1 && digits > 1 && line[digits - 1] == ':';
}

// TeX's error context "l.<n> <text>": the number and the text, or -1.
int64_t externalContextLine(std::string const& line, std::string& shown) {
  if (!line.starts_with("l.")) {
    return -1;
  }
  size_t end = 2;
  while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])) != 0) {
    ++end;
  }
  if (end == 2 || end > 20 || end >= line.size() || line[end] != ' ') {
    return -1;
  }
  shown = line.substr(end + 1);
  return std::stoll(line.substr(2, end - 2));
}

// kpathsea's "<program>: Not reading from <name> (openin_any = r)." : the name, or "".
std::string externalNotReadingName(std::string const& line) {
  constexpr std::string_view kStart = ": Not reading from ";
  constexpr std::string_view kSetting = " (openin_any = ";
  size_t const at = line.find(kStart);
  size_t const setting = line.rfind(kSetting);
  if (at == std::string::npos || setting == std::string::npos || setting <= at + kStart.size() ||
      !line.ends_with(").")) {
    return std::string();
  }
  return line.substr(at + kStart.size(), setting - at - kStart.size());
}

} // namespace

bool ExternalTypesetOperation::writesTheJobsPdf() const {
  TypesetOperationPurpose const made = purpose();
  return made == TypesetOperationPurposeTypeset || made == TypesetOperationPurposeDviToPdf ||
         made == TypesetOperationPurposePostScriptToPdf || made == TypesetOperationPurposeCustomScript;
}

hxc::String ExternalTypesetOperation::startFailureText(hxc::String const& path,
                                                       std::shared_ptr<hxc::BaseError<>> const& error) {
  return hxc::String("Could not start ") + path + hxc::String(": ") +
         (error ? error->message : hxc::String("unknown reason")) + hxc::String("\n\n");
}

void ExternalTypesetOperation::safeInit(std::shared_ptr<LocalTypesetJob> const& job) {
  TypesetOperation::safeInit(job);
  _task = std::make_shared<SystemTask>();
  _task->safeInit();
}

void ExternalTypesetOperation::cancel() {
  if (_task) {
    _task->cancel();
  }
  TypesetOperation::cancel();
}

hxc::String ExternalTypesetOperation::taskDirectory() const {
  auto const job = typesetJob();
  return job ? job->homeDirectory() : hxc::String();
}

Environment ExternalTypesetOperation::baseEnvironment(Environment environment,
                                                      std::shared_ptr<TexliveDistribution> const& distribution,
                                                      hxc::String const& outputDirectory) {
  hxc::String path;
  if (distribution && distribution->baseDirectory().pathIsAbsolute()) {
    path = distribution->baseDirectory() + hxc::String(":");
  }
  path = path + hxc::String(kExternalFixedPathFolders);
  auto const old = environment.find(hxc::String("PATH"));
  if (old != environment.end()) {
    for (hxc::String const& element : TexliveDistribution::absolutePathElements(old->second)) {
      path = path + hxc::String(":") + element;
    }
  }
  environment[hxc::String("PATH")] = path;
  environment[hxc::String("TEXMFOUTPUT")] = outputDirectory;
  environment[hxc::String("max_print_line")] = hxc::String("2048");
  // The distribution reads as our engine does: anywhere but hidden files (our engine follows
  // links too; what a run read through one is checked after it, TexFamilyOperation), and writes
  // only below the job's folders.
  environment[hxc::String("openin_any")] = hxc::String("r");
  environment[hxc::String("openout_any")] = hxc::String("p");
  environment[hxc::String("shell_escape")] = hxc::String("p");
  std::vector<hxc::String> const none;
  externalAppendSearchFolders(environment, "BIBINPUTS", distribution ? distribution->bibtexSearchPaths() : none);
  externalAppendSearchFolders(environment, "BSTINPUTS", distribution ? distribution->bstSearchPaths() : none);
  externalAppendSearchFolders(environment, "TEXINPUTS", distribution ? distribution->texSearchPaths() : none);
  return environment;
}

Environment ExternalTypesetOperation::environmentDictionary() {
  auto const job = typesetJob();
  return baseEnvironment(hxc::processEnvironment(), TexliveDistributionManager::defaultManager()->activeDistribution(),
                         job ? job->outputDirectory() : hxc::String());
}

void ExternalTypesetOperation::adjustEnvironmentDictionaryForTexTools(Environment& environment) const {
  auto const settings = Settings::sharedSettings();
  auto const distribution = TexliveDistributionManager::defaultManager()->activeDistribution();
  externalAddUserFolders(environment, "TEXINPUTS", externalSettingFolders(settings->texinputsPath()),
                         externalCustomFolder(false), distribution ? distribution->texinputs() : hxc::String());
}

void ExternalTypesetOperation::adjustEnvironmentDictionaryForBibtexTools(Environment& environment) const {
  auto const settings = Settings::sharedSettings();
  auto const distribution = TexliveDistributionManager::defaultManager()->activeDistribution();
  hxc::String const bibtexFolder = externalCustomFolder(true);
  externalAddUserFolders(environment, "BIBINPUTS", externalSettingFolders(settings->bibinputsPath()), bibtexFolder,
                         distribution ? distribution->bibinputs() : hxc::String());
  externalAddUserFolders(environment, "BSTINPUTS", externalSettingFolders(settings->bstinputsPath()), bibtexFolder,
                         distribution ? distribution->bstinputs() : hxc::String());
}

hxc::String ExternalTypesetOperation::commandLineText(hxc::String const& executable,
                                                      std::vector<hxc::String> const& arguments) {
  hxc::String text = executable;
  for (hxc::String const& argument : arguments) {
    text = text + hxc::String(" ") + argument;
  }
  return text + hxc::String("\n\n");
}

hxc::String ExternalTypesetOperation::exitFailureReason(hxc::String const& what, int32_t status) const {
  hxc::String const reason = what + hxc::String(" exited with status ") + hxc::String(std::to_string(status));
  hxc::String said;
  if (_task) {
    for (hxc::String const& line : _task->output.lines()) {
      hxc::String const trimmed = line.stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
      if (trimmed.length() > 0) {
        said = trimmed;
      }
    }
  }
  // A line is enough to say what went wrong; the whole of a long one is in the log.
  constexpr uint64_t kLongest = 300;
  if (said.length() > kLongest) {
    said = said.substring(0, kLongest) + hxc::String("...");
  }
  return said.length() > 0 ? reason + hxc::String(": ") + said : reason + hxc::String(".");
}

std::vector<hxc::String> ExternalTypesetOperation::sandboxWritableFolders() const {
  auto const job = typesetJob();
  return job ? std::vector<hxc::String>{job->outputDirectory()} : std::vector<hxc::String>{};
}

std::vector<hxc::String> ExternalTypesetOperation::sandboxReadableFolders() const {
  std::vector<hxc::String> folders;
  auto const distribution = TexliveDistributionManager::defaultManager()->activeDistribution();
  if (!distribution) {
    return folders;
  }
  // "<root>/bin/<platform>" or "<root>/bin": the distribution's root holds its trees.
  std::filesystem::path base(distribution->baseDirectory().getStdString());
  if (base.has_parent_path() && base.parent_path().filename() == "bin") {
    base = base.parent_path().parent_path();
  } else if (base.filename() == "bin") {
    base = base.parent_path();
  }
  folders.emplace_back(base.string());
  for (std::string folder : distribution->treeFolders()) {
    while (folder.size() > 1 && folder.back() == '/') {
      folder.pop_back();
    }
    folders.emplace_back(folder);
  }
  return folders;
}

std::string ExternalTypesetOperation::walkCutText() {
  return "The project's folder holds more than " + std::to_string(TexSandbox::kWalkBudget) +
         " files and folders: hidden files deeper in it were not kept from the run. Keep the project in a "
         "folder of its own.";
}

hxc::String ExternalTypesetOperation::sandboxUnavailableText(hxc::String const& reason) {
  return hxc::String("The TeX Live route runs its programs in a sandbox, and ") + reason +
         hxc::String(". Zendri runs them without one only once you allow it for this project.");
}

int32_t ExternalTypesetOperation::runExecutableWithArgumentsLogStderr(hxc::String const& executable,
                                                                      std::vector<hxc::String> const& arguments,
                                                                      bool logStderr) {
  outcome()->appendBoldToLog(commandLineText(executable, arguments));
  _task->workingDirectory = taskDirectory();
  _task->executablePath = executable;
  _task->logStandardError = logStderr;
  _task->environment = environmentDictionary();
  _task->arguments = arguments;
  auto const job = typesetJob();
  std::unique_ptr<TexSandbox::Run> confined;
  hxc::String const unavailable(TexSandbox::unavailableReason());
  hxc::String refusal;
  TexSandboxPlan plan;
  std::vector<std::string> programArguments;
  Environment const environment = _task->environment;
  // The confined run under the plan, ready in the task; false with the problem when it cannot be.
  auto const confine = [&](std::string& problem) {
    confined = TexSandbox::prepare(plan, executable.getStdString(), programArguments, environment, !logStderr, &problem);
    if (!confined) {
      return false;
    }
    _task->executablePath = hxc::String(confined->program);
    _task->arguments.clear();
    for (std::string const& argument : confined->arguments) {
      _task->arguments.emplace_back(argument);
    }
    _task->environment = confined->environment;
    // bubblewrap's own complaints; the program's error stream is either here too or apart.
    _task->logStandardError = true;
    return true;
  };
  if (unavailable.length() == 0) {
    std::vector<std::string> writable;
    for (hxc::String const& folder : sandboxWritableFolders()) {
      writable.push_back(folder.getStdString());
    }
    plan = TexSandboxPlan::forProject(job ? job->homeDirectory().getStdString() : std::string(), writable,
                                      _task->workingDirectory.getStdString());
    for (hxc::String const& folder : sandboxReadableFolders()) {
      plan.readableFolders.push_back(folder.getStdString());
    }
    plan.overlaysProject = bringsBackOnlyItsResults();
    for (hxc::String const& argument : arguments) {
      programArguments.push_back(argument.getStdString());
    }
    std::string problem;
    if (::access(executable.getStdString().c_str(), X_OK) != 0) {
      // Said as an unconfined start says it: bubblewrap would start and its child would not.
      int const reason = errno;
      hxc::String const text =
          startFailureText(executable, hxc::makeError(hxc::String("ZDTask::execute: unable to launch '") + executable +
                                                      hxc::String("': ") + hxc::String(std::strerror(reason))));
      _lastRunFailedToStart = true;
      outcome()->appendBoldToLog(text);
      outcome()->setFailureReason(text.stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet()));
      return -1;
    }
    if (!confine(problem)) {
      refusal = sandboxUnavailableText(hxc::String(problem));
    }
  } else if (!job || !job->unconfinedRunsAllowed()) {
    refusal = sandboxUnavailableText(unavailable);
    if (job) {
      job->noteSandboxRefusal(unavailable);
    }
  } else {
    outcome()->appendBoldToLog(hxc::String("Running without a sandbox, as allowed for this project: ") + unavailable +
                               hxc::String(".\n\n"));
    // Unconfined, a named pipe the program opens blocks it until something writes to it.
    std::vector<std::string> writable;
    for (hxc::String const& folder : sandboxWritableFolders()) {
      writable.push_back(folder.getStdString());
    }
    auto const irregular = TexSandbox::irregularFilesOf(job->homeDirectory().getStdString(), writable);
    if (!irregular.empty()) {
      refusal = hxc::String("\u201C") + hxc::String(irregular.front().first) + hxc::String("\u201D is ") +
                hxc::String(irregular.front().second) +
                hxc::String(", not a regular file: a run without the sandbox would wait on it for ever, so it did not "
                            "start. Remove it from the project's folder, then typeset again.");
    }
  }
  if (refusal.length() > 0) {
    _lastRunFailedToStart = true;
    outcome()->appendBoldToLog(refusal + hxc::String("\n\n"));
    outcome()->setFailureReason(refusal);
    return -1;
  }
  // What a run writes in the project reaches it only as the route's results: through the
  // overlay, brought back after the run (TexRunResults); where there is none, a hidden name is
  // still never kept (".latexmkrc" is run by latexmk, ".envrc" by the shell): TeX's own writes
  // refuse it, and whatever else made one in the project (Lua's io, a driver) sees it removed
  // after the run, what was there before staying.
  std::string const project = job ? job->homeDirectory().getStdString() : std::string();
  std::vector<std::string> swept;
  std::set<std::string> hiddenBefore;
  auto const execute = [&] {
    swept.clear();
    if (confined && bringsBackOnlyItsResults()) {
      for (hxc::String const& folder : sandboxWritableFolders()) {
        std::string const path = folder.getStdString();
        if (confined->overlayUpper.empty() || path != confined->projectFolder) {
          swept.push_back(path);
        }
      }
    }
    hiddenBefore = TexRunResults::hiddenEntriesIn(swept, project);
    return _task->execute();
  };
  auto error = execute();
  // The sandbox made again for another run of the step; false, with the step failed and saying
  // why, when it cannot be.
  auto const confineAgain = [&] {
    std::string problem;
    if (confine(problem)) {
      return true;
    }
    hxc::String const text = sandboxUnavailableText(hxc::String(problem));
    _lastRunFailedToStart = true;
    outcome()->appendBoldToLog(text + hxc::String("\n\n"));
    outcome()->setFailureReason(text);
    return false;
  };
  // bubblewrap mounted the probe's overlay and not this project's (on a file system the kernel
  // does not overlay): the folder is bound writable, now and for the rest of the session.
  if (!error && confined && !confined->overlayUpper.empty() && _task->exitStatus == 1 &&
      _task->output.getStdString().find(TexSandbox::kOverlayRefusal) != std::string::npos) {
    TexSandbox::noteOverlayRefused(confined->projectFolder);
    outcome()->appendToLog(_task->output + hxc::String("\n"));
    outcome()->appendBoldToLog(
        hxc::String("The project's folder cannot be overlaid here: this run and the next write in it directly.\n\n"));
    if (!confineAgain()) {
      return -1;
    }
    error = execute();
  }
  // A hidden entry the plan masks went between the plan and bubblewrap's mounts: the run is set
  // up again on the folders as they are now. Folders whose hidden entries come and go without
  // end fail below, as any run the sandbox stopped.
  for (int setUps = 0; !error && confined && setUps < kExternalSandboxSetUps &&
                       externalMaskedPlaceWentAway(*confined, externalSandboxComplaint(_task->exitStatus, _task->output));
       ++setUps) {
    if (!confineAgain()) {
      return -1;
    }
    error = execute();
  }
  TexRunResults::Outcome results =
      TexRunResults::sweepHiddenEntries(hiddenBefore, TexRunResults::hiddenEntriesIn(swept, project), project);
  if (confined && !confined->overlayUpper.empty()) {
    // The aux files \include writes for the job's documents are the job's too.
    std::set<std::string> jobFiles;
    for (auto const& document : job->allLatexDocumentCommons()) {
      std::filesystem::path aux(document->filePath().getStdString());
      aux.replace_extension(".aux");
      std::string const relative = aux.lexically_relative(confined->projectFolder).string();
      if (!relative.empty() && !relative.starts_with("..")) {
        jobFiles.insert(relative);
      }
    }
    TexRunResults::Outcome const brought = TexRunResults::bringBack(
        confined->overlayUpper, confined->projectFolder, job->jobname().getStdString(), jobFiles);
    results.issues.insert(results.issues.end(), brought.issues.begin(), brought.issues.end());
  }
  _lastRunFailedToStart = error != nullptr;
  if (error) {
    hxc::String const text = startFailureText(executable, error);
    outcome()->appendBoldToLog(text);
    outcome()->setFailureReason(text.stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet()));
    return -1;
  }
  outcome()->appendToLog(_task->output);
  outcome()->appendToLog(hxc::String("\n\n"));
  // The program never ran: the step failed, whatever it makes of a status of 1 with some output
  // (pdflatex's for a document with errors).
  if (std::string const complaint = confined ? externalSandboxComplaint(_task->exitStatus, _task->output) : std::string();
      !complaint.empty()) {
    hxc::String const text = hxc::String("The sandbox for ") + executable.lastPathComponent() +
                             hxc::String(" could not be set up: ") + hxc::String(complaint);
    _lastRunFailedToStart = true;
    outcome()->appendBoldToLog(text + hxc::String("\n\n"));
    outcome()->setFailureReason(text);
    return -1;
  }
  if (confined) {
    std::string errors;
    if (!confined->errorsPath.empty()) {
      // As much as the output keeps: a program may print without end.
      std::ifstream stream(confined->errorsPath, std::ios::binary);
      errors.resize(SystemTask::kOutputLimitBytes);
      stream.read(errors.data(), static_cast<std::streamsize>(errors.size()));
      errors.resize(static_cast<size_t>(stream.gcount()));
    }
    if (!errors.empty()) {
      // After the output: the error stream's lines (kpathsea's refusals, a driver's warnings)
      // are the program's too, in the log where the user reads them.
      outcome()->appendToLog(hxc::String(errors) + hxc::String("\n"));
    }
    _listSandboxRefusals(*confined, _task->output, hxc::String(errors), results.issues);
  }
  return _task->exitStatus;
}

void ExternalTypesetOperation::_listSandboxRefusals(TexSandbox::Run const& run, hxc::String const& output,
                                                    hxc::String const& errors,
                                                    std::vector<std::string> const& written) {
  auto const job = typesetJob();
  if (!job || !job->result()) {
    return;
  }
  std::vector<std::shared_ptr<ZendriTypesetIssue>> issues;
  // Once per run: each pass of the chain meets the same files.
  std::set<std::string> listed;
  for (auto const& issue : job->result()->log()->allIssues()) {
    listed.insert(issue->text().getStdString());
  }
  auto const add = [&](hxc::String const& text, int64_t line, hxc::String const& file,
                       hxt::ETypesetIssueType type = hxt::kError) {
    if (listed.insert(text.getStdString()).second) {
      outcome()->appendBoldToLog(text + hxc::String("\n\n"));
      issues.push_back(ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(type, text, line, -1, file));
    }
  };
  // Said as TeX Live's own refusal and the check after an unconfined run say it.
  auto const kept = [&](std::pair<std::string, hxt::EReadRefusal> const& refused, int64_t line, hxc::String const& file) {
    add(hxc::String("I can't read from file `") + hxc::String(refused.first) + hxc::String("' (") +
            hxc::String(hxt::readRefusalReason(refused.second)) + hxc::String(")."),
        line, file);
  };
  std::string const home = job->homeDirectory().getStdString();
  auto const documents = job->allLatexDocumentCommons();
  // The project's document that has the text at that line (any line for 0), its name as the
  // issue list shows it and the whole line; an empty name when none has.
  auto const sourceLine = [&](std::string const& shown, int64_t number) -> std::tuple<hxc::String, int64_t, std::string> {
    for (auto const& document : documents) {
      std::string const path = document->filePath().getStdString();
      std::ifstream source(path);
      std::string text;
      for (int64_t k = 1; std::getline(source, text); ++k) {
        if ((number == 0 || k == number) && text.find(shown) != std::string::npos) {
          return {hxc::String(path.starts_with(home + "/") ? path.substr(home.size() + 1) : path), k, text};
        }
        if (number != 0 && k >= number) {
          break;
        }
      }
    }
    return {hxc::String(), -1, std::string()};
  };
  // A refusal a program's message names (a driver's, dvips's header= or xdvipdfmx's fstream):
  // at the first line of the project's documents naming the file, else on the root file, which
  // the program was processing.
  std::string const rootPath = job->rootFilePath().getStdString();
  hxc::String const rootName(rootPath.starts_with(home + "/") ? rootPath.substr(home.size() + 1) : rootPath);
  auto const keptNamedInMessage = [&](std::pair<std::string, hxt::EReadRefusal> const& refused) {
    auto const [file, number, text] = sourceLine(refused.first, 0);
    kept(refused, number, file.length() > 0 ? file : rootName);
  };
  // What the log parser lists itself: TeX's errors ("! ..." and "file:line: ..."), whose hidden
  // names the context after them names again.
  std::set<std::string> namedByTeX;
  std::vector<std::string> literal; // the real paths of the files the texts name
  for (hxc::String const& lineText : output.lines()) {
    std::string const line = lineText.getStdString();
    if (line.starts_with("!") || externalIsFileLineError(line)) {
      for (auto const& refused : run.refusedFilesNamedIn(line, false, &literal)) {
        namedByTeX.insert(refused.first);
      }
      continue;
    }
    std::string shown;
    int64_t const contextLine = externalContextLine(line, shown);
    if (contextLine < 0) {
      for (auto const& refused : run.refusedFilesNamedIn(line, false, &literal)) {
        keptNamedInMessage(refused);
      }
      continue;
    }
    // An error's context: the source line it shows (its visible part, after any "..."), when a
    // document of the project has it at that line, is searched whole.
    if (shown.starts_with("...")) {
      shown = shown.substr(3);
    }
    auto const [file, number, text] = sourceLine(shown, contextLine);
    if (file.length() == 0 || shown.empty()) {
      continue;
    }
    for (auto const& refused : run.refusedFilesNamedIn(text, true, &literal)) {
      if (namedByTeX.count(refused.first) == 0) {
        kept(refused, number, file);
      }
    }
  }
  // The error stream: kpathsea's refusal of a hidden name ("pdflatex: Not reading from .secret
  // (openin_any = r)."), at the first line of the project's documents naming it; its refusal to
  // write is TeX's error already.
  for (hxc::String const& lineText : errors.lines()) {
    std::string const line = lineText.getStdString();
    // As the other refusals are named: "./.env" is ".env".
    std::string const name = TexSandbox::shownPath(externalNotReadingName(line));
    if (!name.empty()) {
      // kpathsea refuses a hidden name before it looks for it (graphicx's probes of
      // ".git/pic.png", ".git/pic.jpg" ...): only a file that is there was kept from the run.
      std::error_code error;
      bool there = false;
      for (std::string const& folder : name.starts_with("~/") ? run.homeFolders : std::vector<std::string>{run.projectFolder}) {
        std::string const path = externalRealPath(folder, name.starts_with("~/") ? name.substr(2) : name);
        there = there || std::filesystem::exists(std::filesystem::symlink_status(path, error));
      }
      if (!there) {
        continue;
      }
      // At the line naming it (for a ".tex" file, "{name}" without it, as \input names it), else
      // on the root file, which the run was processing.
      auto found = sourceLine(name, 0);
      if (std::get<0>(found).length() == 0 && name.ends_with(".tex") && name.size() > 4) {
        found = sourceLine("{" + name.substr(0, name.size() - 4) + "}", 0);
      }
      add(hxc::String("I can't read from file `") + hxc::String(name) + hxc::String("' (") +
              hxc::String(hxt::readRefusalReason(hxt::EReadRefusal::HiddenName)) + hxc::String(")."),
          std::get<1>(found), std::get<0>(found).length() > 0 ? std::get<0>(found) : rootName);
      literal.push_back(externalRealPath(run.projectFolder, name));
      continue;
    }
    if (line.find(": Not writing to ") != std::string::npos) {
      continue;
    }
    for (auto const& refused : run.refusedFilesNamedIn(line, false, &literal)) {
      keptNamedInMessage(refused);
    }
  }
  // The log's: at the first line of the project's documents that has the file's name (or, for
  // a ".tex" file, "{name}" without it, as \input names it), if any.
  for (auto const& [text, name] : externalLoggedRefusalTexts(run, literal)) {
    auto found = sourceLine(name, 0);
    if (std::get<0>(found).length() == 0 && name.ends_with(".tex") && name.size() > 4) {
      found = sourceLine("{" + name.substr(0, name.size() - 4) + "}", 0);
    }
    // No line names it (a name the document built): on the root file, as a driver's refusal is.
    add(text, std::get<1>(found), std::get<0>(found).length() > 0 ? std::get<0>(found) : rootName);
  }
  // What was not brought back from the run's writes: at the first line naming the file, if any.
  for (std::string const& text : written) {
    size_t const open = text.find('`');
    size_t const close = open == std::string::npos ? std::string::npos : text.find('\'', open + 1);
    std::string const name =
        close == std::string::npos ? std::string()
                                   : std::filesystem::path(text.substr(open + 1, close - open - 1)).filename().string();
    auto const [file, number, line] = name.empty() ? std::tuple<hxc::String, int64_t, std::string>{hxc::String(), -1, ""}
                                                   : sourceLine(name, 0);
    add(hxc::String(text), number, file.length() > 0 ? file : rootName);
  }
  // Past the walk the library keeps the deeper hidden files from the run; without it they were
  // in sight.
  if (run.walkCut && !run.guarded) {
    add(hxc::String(walkCutText()), -1, hxc::String(), hxt::kWarning);
  }
  if (!issues.empty()) {
    job->result()->log()->addZendriCreatedTypesetIssues(issues);
  }
}

} // namespace zd
