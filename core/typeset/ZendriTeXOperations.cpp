// The built-in engine's steps: the engine, our BibTeX and our index processor.
#include "core/typeset/ZendriTeXOperations.h"

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "core/settings/LocalisationManager.h"
#include "core/settings/Settings.h"
#include "core/typeset/BoundedTranscript.h"
#include "core/typeset/TypesetRuns.h"
#include "core/typeset/ZendriTeXTypesetJob.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "tex/bibtex/Bibtex.h"
#include "tex/bibtex/BibtexJob.h"
#include "tex/bibtex/BibtexResult.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/files/WrittenBytes.h"
#include "tex/host/SavedState.h"
#include "tex/host/Tex.h"
#include "tex/host/TexJob.h"
#include "tex/host/TexResult.h"
#include "tex/host/TypesetIssue.h"
#include "tex/indexer/Indexer.h"

namespace zd {

namespace {

// The transcript's name when the engine never learnt the job's name.
constexpr char kTexputLogName[] = "texput.log";

hxc::String zendriTeXLayerText(std::shared_ptr<hxc::Data> const& data) {
  if (!data || data->size() == 0) {
    return {};
  }
  // Transcripts are UTF-8 as far as our tools write them; a byte that does not decode is
  // replaced rather than losing the whole text.
  return typesetTextFromBytesWithReplacement(data->ptr(), data->size());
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

// The parser sees the kept text: a state saved in the head is asked for where it was, one in
// the tail where the tail now lies, one in the part left out not at all.
void keepSnapshotRequestsOfTheKeptText(ZendriTeXTypesetJob& job, BoundedTranscript const& kept) {
  auto& requests = job.result()->log()->snapshotRequests();
  std::map<uint64_t, uint64_t> moved;
  for (auto const& [offset, stateId] : requests) {
    if (auto const at = kept.keptOffset(offset)) {
      moved[*at] = stateId;
    }
  }
  requests = std::move(moved);
}

// The encoding the index entries are read in: the root file's, in which the engine read the
// text it wrote them from (a cloud project's is UTF-8 whatever the user prefers), as makeindex
// reads the bytes the engine wrote.
hxc::Encoding indexInputEncoding(ZendriTeXTypesetJob const& job) {
  auto const fileSet = job.workspaceFileSet();
  auto const root = fileSet ? fileSet->rootDocumentCommon() : nullptr;
  std::optional<hxc::PlatformEncoding> const own = root ? root->encoding() : std::nullopt;
  hxc::PlatformEncoding const number = own ? *own : Settings::sharedSettings()->extendedEncoding();
  if (auto encoding = hxc::hxcEncodingFromPlatformEncoding(number)) {
    return *encoding;
  }
  hxc::cerr << "ZDZendriTeXIndexingOperation: unable to find hx encoding for " << static_cast<int64_t>(number)
            << std::endl;
  return hxc::Encoding::MacRoman;
}

// splitidx (and imakeidx's splitindex option) write every index's entries into the job's one
// index file, each entry naming its index ("\\indexentry[names]{...}"): before the first index
// step of a run, each index's entries go to a file of their own, "<job>-<name>" with the input
// extension, as the splitindex program does. The combined file itself is not changed.
void splitCombinedIndexInput(ZendriTeXTypesetJob& job) {
  if (job.indexInputPreprocessed()) {
    return;
  }
  job.setIndexInputPreprocessed(true);
  auto const& layer = job.writeLayer();
  hxc::String const combined = job.jobname().stringByAppendingPathExtension("idx");
  hxc::String const text = zendriTeXLayerText(layer->fileAtPath(combined));
  for (auto const& [name, content] : IndexerRun::splitNamedIndexEntries(text)) {
    layer->addTextFile(content + "\n", (job.jobname() + "-" + name).stringByAppendingPathExtension("idx"));
  }
}

} // namespace

// ---- ZendriTeXBaseOperation ----

std::shared_ptr<ZendriTeXTypesetJob> ZendriTeXBaseOperation::zendriTeXJob() const {
  return std::dynamic_pointer_cast<ZendriTeXTypesetJob>(typesetJob());
}

TypesetLog::Issues ZendriTeXBaseOperation::generateSupplementaryIssuesFromFailedSearchPaths(
    std::vector<hxc::String> const& paths) const {
  auto job = zendriTeXJob();
  return job ? job->missingBundleIssues(paths) : TypesetLog::Issues();
}

// ---- ZendriTeXTypesetOperation ----

void ZendriTeXTypesetOperation::safeInit(std::shared_ptr<LocalTypesetJob> const& job) {
  TypesetOperation::safeInit(job);
  outcome()->setTool(TexToolZendriTeX);
}

// The request stays with the engine job (every pass of the run shares it), so a run that has not
// begun never begins. The engine's own abort is not used: it would stop whatever run the shared
// engine has at that moment.
void ZendriTeXTypesetOperation::cancel() {
  if (auto job = zendriTeXJob(); job && job->texJob()) {
    job->texJob()->requestStop();
  }
}

TypesetLog::Issues ZendriTeXTypesetOperation::generateSupplementaryIssuesFromResult(
    std::shared_ptr<hxt::TexResult> const& result) const {
  if (!result) {
    return {};
  }
  TypesetLog::Issues issues = generateSupplementaryIssuesFromFailedSearchPaths(result->failedSearchPaths);
  for (auto const& engineIssue : result->issues) {
    if (engineIssue && !engineIssue->loggedAsError()) {
      issues.push_back(ZendriTypesetIssue::issueWithTypesetIssue(engineIssue));
    }
  }
  return issues;
}

void ZendriTeXTypesetOperation::typeset() {
  auto job = zendriTeXJob();
  if (!job || !job->toolbox() || !job->toolbox()->tex || !job->texJob()) {
    outcome()->appendBoldToLog("The built-in engine is not available.\n");
    outcome()->failWithReason("The built-in engine is not available.");
    return;
  }
  // The engine refuses to write through a link, and without its transcript it would stop at
  // once: the link is named instead.
  if (hxc::String const linked = job->linkedRunFile({"log"}); linked.length() > 0) {
    hxc::String const text = LocalTypesetJob::linkedRunFileText(linked);
    outcome()->appendBoldToLog(text + hxc::String("\n\n"));
    outcome()->failWithReason(text);
    return;
  }
  auto const& toolbox = job->toolbox();
  if (job->result()) {
    ZendriTeXTypesetJob::releaseEarlierPass(*job->result());
  }
  std::shared_ptr<hxt::TexResult> result;
  hxc::String const logName = job->jobname().stringByAppendingPathExtension("log");
  BoundedTranscript kept;
  bool usedTexput = false;
  auto const engineJob = job->engineJobForNextPass();
  {
    auto lock = toolbox->lockRunUnlessStopped([&engineJob] { return engineJob->stopRequested(); });
    if (!lock.owns_lock() || engineJob->stopRequested()) {
      outcome()->setStatus(TypesetOperationOutcomeStatusCancelled);
      return;
    }
    toolbox->layer->cloneFrom(*job->writeLayer());
    {
      auto const marked = job->beginMarkedRun();
      result = toolbox->tex->execute(engineJob);
    }
    job->writeLayer()->cloneFrom(*toolbox->layer);
    // The log kept, shown and parsed is the transcript's head and tail when it is long; the file
    // stays whole in the layer.
    if (auto const transcript = job->writeLayer()->writtenBytesAtPath(logName)) {
      kept = BoundedTranscript::readWrittenBytes(*transcript, logName);
    } else if (auto const texput = job->writeLayer()->writtenBytesAtPath(hxc::String(kTexputLogName))) {
      // The engine never learnt the job's name (the root could not be read) and named its
      // transcript as TeX does then.
      kept = BoundedTranscript::readWrittenBytes(*texput, hxc::String(kTexputLogName));
      usedTexput = !kept.bytes.empty();
    }
  }
  // A full run's pass is followed by its bibliography, its index, another pass or its pages, none
  // of which reads the engine's main memory: it goes back now, where an idle engine's would go
  // after a pause (a live run keeps it for the next keystroke's run). The whole job peaked at a
  // pass's memory with BibTeX's tables or the page output beside it.
  if (job->typesetBehaviour() != TypesetBehaviourLive) {
    (void)toolbox->tex->releasePassMemory();
  }
  job->result()->setHxtexResult(result);
  if (result && result->fatalStop) {
    job->noteFatalStop(*result);
  }
  job->addEnginePassIssues(generateSupplementaryIssuesFromResult(result));
  if (result) {
    TypesetLog::Issues logged;
    for (auto const& engineIssue : result->issues) {
      if (engineIssue && engineIssue->loggedAsError()) {
        logged.push_back(ZendriTypesetIssue::issueWithTypesetIssue(engineIssue));
      }
    }
    job->placeLoggedEngineIssues(logged);
  }
  requestLogParserSnapshots(*job, *engineJob, result);
  // What went wrong in the document reaches the user through the issues of its transcript;
  // the step fails only when the engine left no transcript at all.
  // A fatal stop before the transcript was opened still succeeds as a step: the run's issues
  // (the engine's own, and the stop) are what the user is to see, not a run that crashed.
  if (!kept.isWhole()) {
    keepSnapshotRequestsOfTheKeptText(*job, kept);
  }
  if (usedTexput) {
    outcome()->appendToLog(hxc::String("no log - defaulting to texput.log:\n"));
  }
  outcome()->appendToLog(typesetTextFromBytesWithReplacement(kept.bytes.data(), kept.bytes.size()));
  if (!kept.bytes.empty() || (result && result->fatalStop)) {
    outcome()->setStatus(TypesetOperationOutcomeStatusSucceeded);
  } else {
    outcome()->failWithReason(hxc::String("The built-in engine ended without writing its log ") +
                              job->jobname().stringByAppendingPathExtension("log") + hxc::String("."));
  }
}

// ---- ZendriTeXBibliographyOperation ----

void ZendriTeXBibliographyOperation::safeInitWithRun(std::shared_ptr<LocalTypesetJob> const& job,
                                                     std::shared_ptr<BibliographyRun> run) {
  TypesetOperation::safeInit(job);
  outcome()->setTool(TexToolZendriTeXBib);
  setPurpose(TypesetOperationPurposeBibliography);
  _run = std::move(run);
}

void ZendriTeXBibliographyOperation::cancel() {
  std::shared_ptr<hxt::BibtexJob> running;
  {
    std::lock_guard<std::mutex> lock(_runningMutex);
    running = _running;
  }
  if (running) {
    running->requestStop();
  }
}

// Our BibTeX over the job's aux file; issues from its message counts and transcript.
void ZendriTeXBibliographyOperation::typeset() {
  auto job = zendriTeXJob();
  if (!job || !job->toolbox() || !job->toolbox()->bibtex) {
    outcome()->failWithReason("The built-in bibliography processor is not available.");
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
    auto const before = toolbox->layer->writtenBytesAtPath(blgName);
    auto const marked = job->beginMarkedRun();
    result = toolbox->bibtex->execute(bibtexJob);
    job->writeLayer()->cloneFrom(*toolbox->layer);
    // Only a transcript this run wrote counts: an older one is not this run's word. Writing a
    // file gives it new contents, so the contents object tells which run wrote it.
    auto const after = toolbox->layer->writtenBytesAtPath(blgName);
    if (after && after != before) {
      transcript = after->data();
    }
  }
  hxc::String const log = zendriTeXLayerText(transcript);
  outcome()->appendToLog(log);
  job->result()->setBibtexLog(log);
  TypesetLog::Issues issues;
  bool failed = !result || result->code() != hxt::BibtexResult::Code::Finished;
  if (result) {
    job->addStepIssues(generateSupplementaryIssuesFromFailedSearchPaths(result->missingFileNames()));
  }
  if (result) {
    for (hxc::String const& missing : result->missingFileNames()) {
      issues.push_back(ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(
          hxt::kError, hxc::String("BibTeX could not find ") + missing, -1, -1, missing));
    }
    // A file the read rule refused is no missing file: the transcript's line says why. Searched
    // in the bytes: a transcript may run to megabytes.
    std::string const bytes = "\n" + log.getStdString();
    std::string_view const refused("\nI can't read from ");
    for (size_t at = bytes.find(refused); at != std::string::npos; at = bytes.find(refused, at + 1)) {
      size_t const end = bytes.find('\n', at + 1);
      std::string const line = bytes.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
      issues.push_back(ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(
          hxt::kError, hxc::String("BibTeX: ") + hxc::String(line), -1, -1, blgName));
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
      // The run reached its closing messages: the step succeeded as far as the bibliography
      // went, and the passes that follow still run, so that the user sees this error, the
      // transcript it points to and the pages, not a run that stopped without a word.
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

// ---- ZendriTeXIndexingOperation ----

void ZendriTeXIndexingOperation::safeInitWithRun(std::shared_ptr<LocalTypesetJob> const& job,
                                                 std::shared_ptr<IndexerRun> run) {
  TypesetOperation::safeInit(job);
  outcome()->setTool(TexToolZendriTeXIndexer);
  setPurpose(TypesetOperationPurposeIndexing);
  _run = std::move(run);
}

void ZendriTeXIndexingOperation::cancel() {
  std::shared_ptr<hxt::IndexerJob> running;
  {
    std::lock_guard<std::mutex> lock(_runningMutex);
    running = _running;
  }
  if (running) {
    running->requestStop();
  }
}

// Our index processor for one indexer run; its problems become issues and its transcript.
void ZendriTeXIndexingOperation::typeset() {
  auto job = zendriTeXJob();
  if (!job || !job->toolbox() || !job->toolbox()->indexer || !_run) {
    outcome()->failWithReason("The built-in index processor is not available.");
    return;
  }
  auto const params = job->configuration()->params();
  auto const& layer = job->writeLayer();
  if (params->usesSplitIndices()) {
    splitCombinedIndexInput(*job);
  }
  hxc::String const base = _run->indexBaseName(
      job->jobname(), params->usesSplitIndices(),
      [&](hxc::String const& name) { return layer->writtenBytesAtPath(name) != nullptr; },
      [&](hxc::String const& name) { return zendriTeXLayerText(layer->fileAtPath(name)); });
  hxc::String const input = base.stringByAppendingPathExtension(_run->infileExtension());
  if (!layer->writtenBytesAtPath(input)) {
    // The passes wrote no entries for this list (an index declared and never used, a list of
    // another package): nothing to sort, as makeindex is not run without its input.
    outcome()->appendBoldToLog(GLM()->skippingMakeindex() + hxc::String("\n\n\n"));
    outcome()->setStatus(TypesetOperationOutcomeStatusUnnecessary);
    return;
  }
  hxc::String const output = base.stringByAppendingPathExtension(_run->outfileExtension());
  hxc::String const logName = base.stringByAppendingPathExtension(_run->logExtension());
  if (_run->usesLocalStylesheet() && !layer->writtenBytesAtPath(job->jobname().stringByAppendingPathExtension("ist")) &&
      layer->writtenBytesAtPath(job->jobname().stringByAppendingPathExtension("xdy"))) {
    // The glossaries package's xindy option: entries and style for xindy, which is not ours. The
    // list is left out, and the pages still come.
    hxc::String const text = hxc::String("Zendri's internal typesetter cannot sort glossaries written for xindy (") +
                             input + ").  Please typeset with the installed TeX distribution, or load glossaries "
                             "without its xindy option.";
    outcome()->appendBoldToLog(text + "\n\n");
    job->addStepIssues({ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, text, -1, -1, input)});
    outcome()->setStatus(TypesetOperationOutcomeStatusUnnecessary);
    return;
  }
  if (_run->leavesAnInputWithoutEntriesEmpty()) {
    auto const entries = layer->fileAtPath(input);
    if (entries && IndexerRun::inputHoldsNoEntries(entries->ptr(), static_cast<size_t>(entries->size()))) {
      outcome()->appendBoldToLog(IndexerRun::inputWithoutEntriesNote(input));
      layer->addTextFile(IndexerRun::emptyListText(), output);
      outcome()->setStatus(TypesetOperationOutcomeStatusUnnecessary);
      return;
    }
  }
  auto indexerJob = std::make_shared<hxt::IndexerJob>();
  indexerJob->inputFileName = input;
  indexerJob->outputFileName = output;
  if (_run->usesLocalStylesheet()) {
    // The document's own style belongs to the job's name, also for a named index.
    indexerJob->styleFileName = job->jobname().stringByAppendingPathExtension("ist");
  } else if (_run->stylesheet().length() > 0) {
    indexerJob->styleFileName = _run->stylesheet();
  }
  // The orderings makeindex is given as -l and -g.
  IndexOrdering const ordering = params->indexOrdering();
  indexerJob->options.letterOrdering = ordering == IndexOrderingLetter;
  indexerJob->options.germanOrdering = ordering == IndexOrderingGerman;
  indexerJob->encoding = indexInputEncoding(*job);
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
    auto const marked = job->beginMarkedRun();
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

} // namespace zd
