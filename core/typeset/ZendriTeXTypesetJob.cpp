// The built-in engine's job and its three steps: the engine, our BibTeX and our indexer.
#include "core/typeset/ZendriTeXTypesetJob.h"

#include <chrono>
#include <map>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/core/StringFormat.h"
#include "common/system/AppFolders.h"
#include "common/system/FileUtilities.h"
#include "core/settings/LocalisationManager.h"
#include "core/settings/Lookup.h"
#include "core/settings/Settings.h"
#include "core/typeset/TypesetOperation.h"
#include "core/typeset/TypesetRuns.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "tex/bibtex/Bibtex.h"
#include "tex/bibtex/BibtexJob.h"
#include "tex/bibtex/BibtexResult.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/host/SavedState.h"
#include "tex/host/Tex.h"
#include "tex/host/TexJob.h"
#include "tex/host/TexResult.h"
#include "tex/indexer/Indexer.h"

namespace zd {

namespace {

hxc::String zendriTeXLayerText(std::shared_ptr<hxc::Data> const& data) {
  if (!data || data->size() == 0) {
    return {};
  }
  // Transcripts are UTF-8 as far as our tools write them; a byte that does not decode is
  // replaced rather than losing the whole text.
  return typesetTextFromBytesWithReplacement(data->ptr(), data->size());
}

std::shared_ptr<ZendriTeXTypesetJob> zendriTeXJobOf(std::shared_ptr<LocalTypesetJob> const& job) {
  return std::dynamic_pointer_cast<ZendriTeXTypesetJob>(job);
}

// The log parser is asked to keep its state where the engine saved each of its states (by the
// length of the transcript then), so that a later live run resumed from one of those states
// parses only its own part of the transcript, knowing the files open at that point. A run that
// resumes without the parser's state of its start has its start noted too.
void requestLogParserSnapshots(ZendriTeXTypesetJob& job, hxt::TexJob const& engineJob,
                               std::shared_ptr<hxt::TexResult> const& result) {
  auto& requests = job.result()->log()->snapshotRequests();
  requests.clear(); // a further pass's transcript is its own: the offsets of the last count
  if (result) {
    for (auto const& [point, state] : result->savedStates) {
      if (state && point.takesSnapshot()) {
        requests[state->_logLength] = state->stateId();
      }
    }
  }
  if (auto const& starting = engineJob.startingState(); starting && !job.logParserState()) {
    requests[starting->_logLength] = starting->stateId();
  }
}

// One pass of the engine over the job's root file.
class ZendriTeXEngineOperation : public TypesetOperation {
public:
  void safeInit(std::shared_ptr<LocalTypesetJob> const& job) override {
    TypesetOperation::safeInit(job);
    outcome()->setTool(TexToolZendriTeX);
  }
  [[nodiscard]] hxc::String summary() const override { return "ZendriTeX"; }
  [[nodiscard]] uint64_t requiredStackSpace() const override { return 16ull * 1024 * 1024; }
  // Stops this job's engine run, whenever it is asked: the request stays with the engine job
  // (every pass of the run shares it), so a run that has not begun never begins. The engine's
  // own abort is not used: it would stop whatever run the shared engine has at that moment.
  void cancel() override {
    if (auto job = zendriTeXJobOf(typesetJob()); job && job->texJob()) {
      job->texJob()->requestStop();
    }
  }
  void typeset() override {
    auto job = zendriTeXJobOf(typesetJob());
    if (!job || !job->toolbox() || !job->toolbox()->tex || !job->texJob()) {
      outcome()->appendBoldToLog("The built-in engine is not available.\n");
      outcome()->setStatus(TypesetOperationOutcomeStatusFailed);
      return;
    }
    auto const& toolbox = job->toolbox();
    if (job->result()) {
      ZendriTeXTypesetJob::releaseEarlierPass(*job->result());
    }
    std::shared_ptr<hxt::TexResult> result;
    std::shared_ptr<hxc::Data> transcript;
    auto const engineJob = job->engineJobForNextPass();
    {
      auto lock = toolbox->lockRunUnlessStopped([&engineJob] { return engineJob->stopRequested(); });
      if (!lock.owns_lock() || engineJob->stopRequested()) {
        outcome()->setStatus(TypesetOperationOutcomeStatusCancelled);
        return;
      }
      toolbox->layer->cloneFrom(*job->writeLayer());
      result = toolbox->tex->execute(engineJob);
      job->writeLayer()->cloneFrom(*toolbox->layer);
      transcript = job->writeLayer()->fileAtPath(job->jobname().stringByAppendingPathExtension("log"));
    }
    job->result()->setHxtexResult(result);
    if (result) {
      job->addStepIssues(job->missingBundleIssues(result->failedSearchPaths));
    }
    requestLogParserSnapshots(*job, *engineJob, result);
    // What went wrong in the document reaches the user through the issues of its transcript;
    // the step fails only when the engine left no transcript at all.
    hxc::String const text = zendriTeXLayerText(transcript);
    outcome()->appendToLog(text);
    outcome()->setStatus(text.length() > 0 ? TypesetOperationOutcomeStatusSucceeded : TypesetOperationOutcomeStatusFailed);
  }
};

// Our BibTeX over the job's aux file; issues from its message counts and transcript.
class ZendriTeXBibliographyOperation : public TypesetOperation {
public:
  void safeInitWithRun(std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<BibliographyRun> run) {
    TypesetOperation::safeInit(job);
    outcome()->setTool(TexToolZendriTeXBib);
    setPurpose(TypesetOperationPurposeBibliography);
    _run = std::move(run);
  }
  [[nodiscard]] hxc::String summary() const override { return "ZendriTeX Bib"; }
  void cancel() override {
    std::shared_ptr<hxt::BibtexJob> running;
    {
      std::lock_guard<std::mutex> lock(_runningMutex);
      running = _running;
    }
    if (running) {
      running->requestStop();
    }
  }
  void typeset() override {
    auto job = zendriTeXJobOf(typesetJob());
    if (!job || !job->toolbox() || !job->toolbox()->bibtex) {
      outcome()->setStatus(TypesetOperationOutcomeStatusFailed);
      return;
    }
    hxc::String name = job->jobname();
    if (_run && _run->bibliographyName().length() > 0) {
      name = _run->bibliographyName();
    }
    hxc::String const blgName = name.stringByAppendingPathExtension("blg");
    auto const& toolbox = job->toolbox();
    std::shared_ptr<hxt::BibtexResult> result;
    std::shared_ptr<hxc::Data> transcript;
    auto bibtexJob = std::make_shared<hxt::BibtexJob>();
    (void)bibtexJob->safeInit(name, false, false);
    {
      std::lock_guard<std::mutex> lock(_runningMutex);
      _running = bibtexJob;
    }
    if (cancelRequested()) {
      bibtexJob->requestStop(); // the request came before the job was there to take it
    }
    {
      auto lock = toolbox->lockRunUnlessStopped([&bibtexJob] { return bibtexJob->stopRequested(); });
      if (!lock.owns_lock() || bibtexJob->stopRequested()) {
        outcome()->setStatus(TypesetOperationOutcomeStatusCancelled);
        return;
      }
      toolbox->layer->cloneFrom(*job->writeLayer());
      auto const before = toolbox->layer->fileAtPath(blgName);
      result = toolbox->bibtex->execute(bibtexJob);
      job->writeLayer()->cloneFrom(*toolbox->layer);
      // Only a transcript this run wrote counts: an older one is not this run's word.
      auto const after = toolbox->layer->fileAtPath(blgName);
      if (after && after != before) {
        transcript = after;
      }
    }
    hxc::String const log = zendriTeXLayerText(transcript);
    outcome()->appendToLog(log);
    job->result()->setBibtexLog(log);
    TypesetLog::Issues issues;
    bool failed = !result || result->code() != hxt::BibtexResult::Code::Finished;
    if (result) {
      job->addStepIssues(job->missingBundleIssues(result->missingFileNames()));
    }
    if (result) {
      for (hxc::String const& missing : result->missingFileNames()) {
        issues.push_back(ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(
            hxt::kError, hxc::String("BibTeX could not find ") + missing, -1, -1, missing));
      }
      int32_t const count = result->messageCount();
      switch (result->history()) {
      case hxt::BibtexResult::History::Spotless: break;
      case hxt::BibtexResult::History::Warnings:
        issues.push_back(ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(
            hxt::kWarning, hxc::String("BibTeX: ") + hxc::String(std::to_string(count)) +
                               (count == 1 ? " warning" : " warnings") + " (see " + blgName + ")",
            -1, -1, blgName));
        break;
      case hxt::BibtexResult::History::Errors:
        issues.push_back(ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(
            hxt::kError, hxc::String("BibTeX: ") + hxc::String(std::to_string(count)) +
                             (count == 1 ? " error" : " errors") + " (see " + blgName + ")",
            -1, -1, blgName));
        break;
      case hxt::BibtexResult::History::Fatal:
        failed = true;
        issues.push_back(ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(
            hxt::kError, hxc::String("BibTeX stopped with a fatal error (see ") + blgName + ")", -1, -1, blgName));
        break;
      }
    } else {
      issues.push_back(ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(
          hxt::kError, hxc::String("BibTeX did not run"), -1, -1, hxc::String()));
    }
    outcome()->setBibliographyCompiledCleanly(!failed && issues.empty());
    job->addStepIssues(issues);
    outcome()->setStatus(failed ? TypesetOperationOutcomeStatusFailed : TypesetOperationOutcomeStatusSucceeded);
  }

private:
  std::shared_ptr<BibliographyRun> _run;
  std::mutex _runningMutex;
  std::shared_ptr<hxt::BibtexJob> _running; // guarded by _runningMutex
};

// The encoding the index entries are read in: the user's text encoding, as makeindex reads the
// bytes the engine wrote.
hxc::Encoding indexInputEncoding() {
  hxc::PlatformEncoding const number = Settings::sharedSettings()->extendedEncoding();
  if (auto encoding = hxc::hxcEncodingFromPlatformEncoding(number)) {
    return *encoding;
  }
  hxc::cerr << "ZDZendriTeXIndexingOperation: unable to find hx encoding for " << static_cast<int64_t>(number)
            << std::endl;
  return hxc::Encoding::MacRoman;
}

// Our index processor for one indexer run; its problems become issues and its transcript.
class ZendriTeXIndexingOperation : public TypesetOperation {
public:
  void safeInitWithRun(std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<IndexerRun> run) {
    TypesetOperation::safeInit(job);
    outcome()->setTool(TexToolZendriTeXIndexer);
    setPurpose(TypesetOperationPurposeIndexing);
    _run = std::move(run);
  }
  [[nodiscard]] hxc::String summary() const override { return "ZendriTeX Indexer"; }
  [[nodiscard]] std::shared_ptr<IndexerRun> indexerRun() const override { return _run; }
  void cancel() override {
    std::shared_ptr<hxt::IndexerJob> running;
    {
      std::lock_guard<std::mutex> lock(_runningMutex);
      running = _running;
    }
    if (running) {
      running->requestStop();
    }
  }
  void typeset() override {
    auto job = zendriTeXJobOf(typesetJob());
    if (!job || !job->toolbox() || !job->toolbox()->indexer || !_run) {
      outcome()->setStatus(TypesetOperationOutcomeStatusFailed);
      return;
    }
    hxc::String const base = job->jobname();
    hxc::String const input = base.stringByAppendingPathExtension(_run->infileExtension());
    hxc::String const output = base.stringByAppendingPathExtension(_run->outfileExtension());
    hxc::String const logName = base.stringByAppendingPathExtension(_run->logExtension());
    auto indexerJob = std::make_shared<hxt::IndexerJob>();
    indexerJob->inputFileName = input;
    indexerJob->outputFileName = output;
    if (_run->usesLocalStylesheet()) {
      indexerJob->styleFileName = base.stringByAppendingPathExtension("ist");
    } else if (_run->stylesheet().length() > 0) {
      indexerJob->styleFileName = _run->stylesheet();
    }
    // The orderings makeindex is given as -l and -g.
    IndexOrdering const ordering = job->configuration()->params()->indexOrdering();
    indexerJob->options.letterOrdering = ordering == IndexOrderingLetter;
    indexerJob->options.germanOrdering = ordering == IndexOrderingGerman;
    indexerJob->encoding = indexInputEncoding();
    {
      std::lock_guard<std::mutex> lock(_runningMutex);
      _running = indexerJob;
    }
    if (cancelRequested()) {
      indexerJob->requestStop(); // the request came before the job was there to take it
    }
    auto const& toolbox = job->toolbox();
    std::shared_ptr<hxt::IndexerResult> result;
    hxc::String transcript = hxc::String("This is ZendriTeX Indexer.\nScanning input file ") + input + ".\n";
    {
      auto lock = toolbox->lockRunUnlessStopped([&indexerJob] { return indexerJob->stopRequested(); });
      if (!lock.owns_lock() || indexerJob->stopRequested()) {
        outcome()->setStatus(TypesetOperationOutcomeStatusCancelled);
        return;
      }
      toolbox->layer->cloneFrom(*job->writeLayer());
      result = toolbox->indexer->execute(indexerJob);
      for (auto const& error : result->errors) {
        transcript = transcript + (error.message + (error.line > 0 ? hxc::String(" (line ") + hxc::String(std::to_string(error.line)) + ")" : hxc::String()) + "\n");
      }
      transcript = transcript + (hxc::String(std::to_string(result->errors.size())) + " problems.\nOutput written in " + output + ".\n");
      // This run's transcript, in the layer beside the index like makeindex's .ilg.
      toolbox->layer->addTextFile(transcript, logName);
      job->writeLayer()->cloneFrom(*toolbox->layer);
    }
    outcome()->appendToLog(transcript);
    TypesetLog::Issues issues;
    for (auto const& error : result->errors) {
      hxt::ETypesetIssueType const type = error.code == hxt::IndexError::Code::File ? hxt::kError : hxt::kWarning;
      issues.push_back(ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(
          type, hxc::String("Index: ") + error.message, -1, static_cast<int64_t>(error.line), logName));
    }
    job->addStepIssues(issues);
    outcome()->setStatus(result->hasFileError() ? TypesetOperationOutcomeStatusFailed
                                                : TypesetOperationOutcomeStatusSucceeded);
  }

private:
  std::shared_ptr<IndexerRun> _run;
  std::mutex _runningMutex;
  std::shared_ptr<hxt::IndexerJob> _running; // guarded by _runningMutex
};

} // namespace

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
  auto lookup = Lookup::lookupForPath(_reverseLookupPath.length() > 0 ? _reverseLookupPath
                                                                      : hxc::pathForResourceFile("reverselookup.db"));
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

void ZendriTeXTypesetJob::setStatus(TypesetJobStatus status) {
  if (status != TypesetJobStatusCompleted) {
    LocalTypesetJob::setStatus(status);
    return;
  }
  // The intermediate files go beside the root file (pdflatex's places), each replaced
  // atomically; names that would leave the folder are never written.
  hxc::String const folder = outputDirectory();
  std::shared_ptr<hxc::BaseError<>> failure;
  for (hxc::String const& name : _writesToDisk ? _writeLayer->allFiles() : std::vector<hxc::String>{}) {
    if (name.length() == 0 || name.hasPrefix("/") || name.findSubstring("..") >= 0 ||
        !diskWrittenExtensions().count(name.pathExtension().lowercase())) {
      continue;
    }
    auto data = _writeLayer->fileAtPath(name);
    if (!data) {
      continue;
    }
    hxc::String const target = folder.stringByAppendingPathComponent(name);
    if (auto error = hxc::writeAtomicallyToPath(data, target)) {
      failure = error;
    } else {
      _writtenPaths.push_back(target);
    }
  }
  if (failure) {
    hxc::String const text = hxc::String("The intermediate files could not be written: ") + failure->message;
    result()->log()->addManagerLog(text + "\n");
    result()->log()->addZendriCreatedTypesetIssues(
        {ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, text, -1, -1, hxc::String())});
    TypesetJob::setStatus(TypesetJobStatusCrashed);
    return;
  }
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
    auto step = std::make_shared<ZendriTeXEngineOperation>();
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
