// zd::ExternalTypesetOperation: environment, logging and cancelling of external steps.
#include "core/texdist/ExternalTypesetOperation.h"

#include <tuple>

#include "common/core/CharacterSet.h"
#include "common/system/ProcessEnvironment.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/settings/ApplicationFacts.h"
#include "core/settings/Settings.h"
#include "core/texdist/TexliveDistribution.h"
#include "core/texdist/TexliveDistributionManager.h"
#include "core/typeset/LocalTypesetJob.h"

namespace zd {

namespace {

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

} // namespace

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

int32_t ExternalTypesetOperation::runExecutableWithArgumentsLogStderr(hxc::String const& executable,
                                                                      std::vector<hxc::String> const& arguments,
                                                                      bool logStderr) {
  outcome()->appendBoldToLog(commandLineText(executable, arguments));
  _task->workingDirectory = taskDirectory();
  _task->executablePath = executable;
  _task->logStandardError = logStderr;
  _task->environment = environmentDictionary();
  _task->arguments = arguments;
  auto const error = _task->execute();
  _lastRunFailedToStart = error != nullptr;
  if (error) {
    hxc::String const text = startFailureText(executable, error);
    outcome()->appendBoldToLog(text);
    outcome()->setFailureReason(text.stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet()));
    return -1;
  }
  outcome()->appendToLog(_task->output);
  outcome()->appendToLog(hxc::String("\n\n"));
  return _task->exitStatus;
}

} // namespace zd
