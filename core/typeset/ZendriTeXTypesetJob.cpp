// The built-in engine's job: its write layer, its passes, its issues and its files at completion;
// the chain of its steps (core/typeset/ZendriTeXOperations.cpp).
#include "core/typeset/ZendriTeXTypesetJob.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/core/StringFormat.h"
#include "common/system/FileUtilities.h"
#include "common/system/SHA512.h"
#include "core/settings/LocalisationManager.h"
#include "core/settings/Lookup.h"
#include "core/settings/Settings.h"
#include "core/typeset/TypesetOperation.h"
#include "core/typeset/TypesetRuns.h"
#include "core/typeset/ZendriTeXOperations.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "tex/bibtex/Bibtex.h"
#include "tex/bibtex/BibtexJob.h"
#include "tex/bibtex/BibtexResult.h"
#include "tex/files/FolderConfinement.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/files/WrittenBytes.h"
#include "tex/host/SavedState.h"
#include "tex/host/Tex.h"
#include "tex/host/TexJob.h"
#include "tex/host/TexResult.h"
#include "tex/indexer/Indexer.h"

namespace zd {

std::unique_lock<std::timed_mutex> ZendriTeXToolbox::lockRunUnlessStopped(std::function<bool()> const& stopped) {
  std::unique_lock<std::timed_mutex> lock(runMutex, std::defer_lock);
  while (!lock.try_lock_for(std::chrono::milliseconds(20))) {
    if (stopped && stopped()) {
      break;
    }
  }
  return lock;
}

hxc::String typesetTextFromBytesWithReplacement(void const* bytes, uint64_t count) {
  auto const* p = static_cast<unsigned char const*>(bytes);
  std::string text;
  text.reserve(count);
  static char const replacement[] = "\xEF\xBF\xBD";
  uint64_t i = 0;
  while (i < count) {
    unsigned char const c = p[i];
    uint64_t length = 0;
    uint32_t minimum = 0;
    if (c < 0x80) {
      text.push_back(static_cast<char>(c));
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2;
      minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      minimum = 0x10000;
    }
    bool valid = length > 0 && i + length <= count;
    uint32_t codepoint = valid ? (c & (0x7F >> length)) : 0;
    for (uint64_t k = 1; valid && k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) {
        valid = false;
      } else {
        codepoint = (codepoint << 6) | (p[i + k] & 0x3F);
      }
    }
    if (valid && (codepoint < minimum || codepoint > 0x10FFFF || (codepoint >= 0xD800 && codepoint <= 0xDFFF))) {
      valid = false;
    }
    if (valid) {
      text.append(reinterpret_cast<char const*>(p + i), length);
      i += length;
    } else {
      text.append(replacement);
      ++i;
    }
  }
  return hxc::String(text);
}

std::shared_ptr<hxc::BaseError<>> ZendriTeXTypesetJob::safeInit(
    std::shared_ptr<WorkspaceFileSet> const& fileSet, std::shared_ptr<TypesetConfig> const& config,
    std::shared_ptr<ZendriTeXToolbox> const& toolbox, std::shared_ptr<hxt::TexJob> const& texJob,
    std::shared_ptr<hxt::ReadWriteFileSystemProxy> const& seedLayer) {
  if (!toolbox || !toolbox->layer || !texJob) {
    return hxc::makeError("ZendriTeXTypesetJob::safeInit: no toolbox or engine job");
  }
  LocalTypesetJob::safeInit(fileSet, config);
  _toolbox = toolbox;
  _texJob = texJob;
  _writeLayer = std::make_shared<hxt::ReadWriteFileSystemProxy>();
  if (auto error = _writeLayer->safeInit()) {
    return error;
  }
  if (seedLayer) {
    _writeLayer->cloneFrom(*seedLayer);
  }
  setTypesetter(std::make_shared<ZendriTeXTypesetter>());
  return nullptr;
}

std::set<hxc::String> const& ZendriTeXTypesetJob::diskWrittenExtensions() {
  static std::set<hxc::String> const extensions{"aux", "log", "bbl", "blg", "idx", "ind", "ilg", "toc",
                                                "lof", "lot", "out", "nav", "snm", "glo", "gls", "glg"};
  return extensions;
}

std::shared_ptr<hxt::TexJob> ZendriTeXTypesetJob::engineJobForNextPass() {
  if (_passes.fetch_add(1) == 0) {
    return _texJob;
  }
  // Every further pass runs the same file again from the format, with the first pass's points
  // and identifier: the live context merges the last pass's pages and keeps its saved states,
  // which (unlike the first pass's) were taken over the cross references the passes settled.
  return _texJob->furtherPass();
}

void ZendriTeXTypesetJob::releaseEarlierPass(TypesetResult& result) {
  auto earlier = result.hxtexResult();
  if (!earlier) {
    return;
  }
  auto states = std::move(earlier->savedStates);
  earlier->savedStates.clear();
  result.setHxtexResult(nullptr);
  earlier.reset();
  for (auto& [point, state] : states) {
    (void)hxt::SavedState::recycleState(std::move(state));
  }
}

TypesetLog::Issues ZendriTeXTypesetJob::missingBundleIssues(std::vector<hxc::String> const& paths) const {
  TypesetLog::Issues issues;
  if (paths.empty()) {
    return issues;
  }
  std::set<hxc::String> names;
  for (hxc::String const& path : paths) {
    names.insert(path.lastPathComponent());
  }
  auto lookup = _reverseLookupPath.length() > 0 ? Lookup::lookupForPath(_reverseLookupPath)
                                                : Lookup::lookupForResource("reverselookup.db");
  if (!lookup) {
    return issues;
  }
  std::map<hxc::String, std::vector<hxc::String>> namesOfBundle;
  for (hxc::String const& name : names) {
    auto [bundle, found] = lookup->lookupKey(name);
    if (found) {
      namesOfBundle[bundle].push_back(name);
    }
  }
  for (auto const& [bundle, bundleNames] : namesOfBundle) {
    hxc::String joined;
    for (hxc::String const& name : bundleNames) {
      joined = joined.length() == 0 ? name : joined + ", " + name;
    }
    auto issue = ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(
        hxt::kMissingBundle,
        hxc::String("Please download this bundle, it contains the missing ") + hxc::sprintF(GLM()->filesFormat(), joined), 0,
        0, hxc::String());
    issue->setBundleId(bundle);
    issues.push_back(issue);
  }
  return issues;
}

void ZendriTeXTypesetJob::addStepIssues(TypesetLog::Issues const& issues) {
  // Straight into the run's log, however the run ends (the steps run one at a time on the
  // job's thread, and the log is read only once the run is over).
  if (!issues.empty()) {
    std::lock_guard<std::mutex> lock(_issuesMutex);
    result()->log()->addZendriCreatedTypesetIssues(issues);
  }
}

void ZendriTeXTypesetJob::noteFatalStop(hxt::TexResult const& result) {
  std::lock_guard<std::mutex> lock(_issuesMutex);
  _fatalStopFile = result.stopFile;
  _fatalStopLine = result.stopLine;
  _fatalStop.store(true);
}

void ZendriTeXTypesetJob::_listFatalStop() {
  hxc::String file;
  int64_t line = -1;
  {
    std::lock_guard<std::mutex> lock(_issuesMutex);
    file = _fatalStopFile;
    line = _fatalStopLine;
  }
  auto const log = result()->log();
  // The transcript's own error of the stop (TeX's "! ..." with its context, or our engine's
  // "Fatal error" line) names the line already.
  hxc::String const name = file.lastPathComponent();
  for (auto const& issue : log->allIssues()) {
    if (issue && issue->type() == hxt::kError &&
        (line < 0 || (issue->texLineNumber() == line && issue->file().lastPathComponent() == name))) {
      return;
    }
  }
  hxc::String const text(
      "Typesetting stopped at this line with a fatal error: look here for a line too long to read, a macro "
      "that calls itself for ever, or bytes that are not text");
  log->addManagerLog(text + "\n");
  log->addZendriCreatedTypesetIssues(
      {ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, text, line, -1, file)});
}

void ZendriTeXTypesetJob::setRunMarkers(std::shared_ptr<EngineRunMarkers> markers, hxc::String const& projectRoot) {
  _runMarkers = std::move(markers);
  _runMarkerProject = projectRoot;
}

std::shared_ptr<EngineRunMarkers::Run> ZendriTeXTypesetJob::beginMarkedRun() const {
  return _runMarkers ? _runMarkers->beginRun(_runMarkerProject) : nullptr;
}

bool ZendriTeXTypesetJob::isOperationNecessary(std::shared_ptr<TypesetOperation> const& operation) {
  if (stoppedFatally()) {
    return false; // the run ended at the stop: what follows would work on its half-written files
  }
  if (!smartTypeset()) {
    return true;
  }
  std::optional<PassInputs> inputs;
  if (passWouldRepeatTheLastPass(operation, inputs)) {
    return false;
  }
  notePassRuns(std::move(inputs));
  return true;
}

LocalTypesetJob::PassInputs ZendriTeXTypesetJob::passInputsSnapshot() {
  PassInputs inputs;
  for (hxc::String const& name : _writeLayer->allFiles()) {
    if (fileIsWrittenOnlyForTheUser(name)) {
      continue;
    }
    // Digested a block at a time: a file the layer holds on the disk is not read into memory.
    if (auto bytes = _writeLayer->writtenBytesAtPath(name)) {
      auto [digest, error] = hxc::sha512FromBlocks(bytes->size(), [&bytes](uint64_t offset, void* buffer, uint64_t count) {
        return bytes->read(offset, buffer, count) == count;
      });
      // A file that cannot be read back never passes for unchanged.
      inputs[name] = error ? hxc::String("unreadable") : digest;
    }
  }
  return inputs;
}

std::shared_ptr<hxc::Data> ZendriTeXTypesetJob::intermediateFileData(hxc::String const& name) {
  return _writeLayer->fileAtPath(name);
}

std::optional<BoundedTranscript> ZendriTeXTypesetJob::intermediateTranscript(hxc::String const& name) {
  auto const bytes = _writeLayer->writtenBytesAtPath(name);
  if (!bytes) {
    return std::nullopt;
  }
  return BoundedTranscript::readWrittenBytes(*bytes, name);
}

bool ZendriTeXTypesetJob::settlesPasses() const {
  return _writesToDisk && LocalTypesetJob::settlesPasses();
}

void ZendriTeXTypesetJob::addEnginePassIssues(TypesetLog::Issues const& issues) {
  // The passes of a run raise the same issues again (an image, an invalid byte, a missing
  // file): each is listed once. Some the engine raises only once in its life (a font it cannot
  // draw), so an earlier pass's issue stays.
  std::lock_guard<std::mutex> lock(_issuesMutex);
  TypesetLog::Issues added;
  for (auto const& issue : issues) {
    bool const known = std::any_of(_enginePassIssues.begin(), _enginePassIssues.end(), [&](auto const& listed) {
      return *listed == *issue && listed->bundleId() == issue->bundleId();
    });
    if (issue && !known) {
      _enginePassIssues.push_back(issue);
      added.push_back(issue);
    }
  }
  result()->log()->addZendriCreatedTypesetIssues(added);
}

void ZendriTeXTypesetJob::placeLoggedEngineIssues(TypesetLog::Issues const& issues) {
  std::lock_guard<std::mutex> lock(_issuesMutex);
  result()->log()->placeLoggedEngineIssues(issues);
}

void ZendriTeXTypesetJob::setStatus(TypesetJobStatus status) {
  if (status != TypesetJobStatusCompleted) {
    LocalTypesetJob::setStatus(status);
    return;
  }
  if (stoppedFatally()) {
    _listFatalStop();
  }
  // The intermediate files go beside the root file (pdflatex's places), each replaced
  // atomically; names that would leave the folder are never written.
  hxc::String const folder = outputDirectory();
  // With the lists of the run's indexer runs (an index package's adx and and, acronyms ...),
  // never a source's kind (a translated root sits in the layer too).
  static std::set<hxc::String> const sources{"tex", "ltx", "sty", "cls", "dtx", "ins", "bib", "bst", "md", "txt", "rnw"};
  std::set<hxc::String> extensions = diskWrittenExtensions();
  for (auto const& run : configuration()->params()->indexerRuns()) {
    if (run) {
      hxc::String const log = run->logExtension().lowercase();
      for (hxc::String const& extension : {run->infileExtension().lowercase(), run->outfileExtension().lowercase(),
                                            log.pathExtension().length() > 0 ? log.pathExtension() : log}) {
        if (extension.length() > 0 && sources.count(extension) == 0) {
          extensions.insert(extension);
        }
      }
    }
  }
  std::shared_ptr<hxc::BaseError<>> failure;
  // Each file streamed from wherever the layer holds it (a large one is on the disk), the files
  // made durable together and each then put in the place of the old one.
  hxc::BatchedFileWrites writes(/*replace=*/true);
  std::vector<hxc::String> written;
  for (hxc::String const& name : _writesToDisk ? _writeLayer->allFiles() : std::vector<hxc::String>{}) {
    if (name.length() == 0 || name.hasPrefix("/") || name.findSubstring("..") >= 0 ||
        !extensions.count(name.pathExtension().lowercase()) ||
        !hxt::mayWriteBelow(folder.getStdString(), name.getStdString())) {
      continue;
    }
    auto bytes = _writeLayer->writtenBytesAtPath(name);
    if (!bytes) {
      continue;
    }
    hxc::String const target = folder.stringByAppendingPathComponent(name);
    auto const fill = [&bytes](int descriptor) { return bytes->writeToDescriptor(descriptor); };
    if (auto error = writes.addFrom(fill, target)) {
      failure = error;
    } else {
      written.push_back(target);
    }
  }
  if (auto error = writes.finish()) {
    failure = error;
  }
  _writtenPaths.insert(_writtenPaths.end(), written.begin(), written.end());
  if (failure) {
    hxc::String const text = hxc::String("The intermediate files could not be written: ") + failure->message;
    result()->log()->addManagerLog(text + "\n");
    result()->log()->addZendriCreatedTypesetIssues(
        {ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, text, -1, -1, hxc::String())});
  }
  // The run itself went through: its pages are shown and its log, this error in it, is listed.
  // (A crashed run's log is cleared from the display, and the error with it.)
  TypesetJob::setStatus(TypesetJobStatusCompleted);
}

void ZendriTeXTypesetJob::cleanupIntermediateFiles() {
  for (hxc::String const& path : _writtenPaths) {
    (void)hxc::deletePath(path);
  }
  _writtenPaths.clear();
}

std::shared_ptr<TypesetOperation> ZendriTeXTypesetter::operationForToolWithJobBibliographyRunIndexerRun(
    TexTool tool, std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<BibliographyRun> const& bibliographyRun,
    std::shared_ptr<IndexerRun> const& indexerRun) {
  switch (tool) {
  case TexToolZendriTeX: {
    auto step = std::make_shared<ZendriTeXTypesetOperation>();
    step->safeInit(job);
    return step;
  }
  case TexToolZendriTeXBib: {
    auto step = std::make_shared<ZendriTeXBibliographyOperation>();
    step->safeInitWithRun(job, bibliographyRun);
    return step;
  }
  case TexToolZendriTeXIndexer: {
    auto step = std::make_shared<ZendriTeXIndexingOperation>();
    step->safeInitWithRun(job, indexerRun);
    return step;
  }
  default: return nullptr;
  }
}

} // namespace zd
