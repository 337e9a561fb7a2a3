// The local typeset job: its chain of steps on a queue of its own, the completion handling of
// each step and the single end of each run.
#include "core/typeset/LocalTypesetJob.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "common/system/FileUtilities.h"
#include "common/system/PThreadQueueBackend.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/typeset/Typesetter.h"

namespace zd {

void LocalTypesetJob::safeInit(std::shared_ptr<WorkspaceFileSet> const& fileSet,
                               std::shared_ptr<TypesetConfig> const& config) {
  TypesetJob::safeInit(fileSet, config);
  _fileChangeTest = nullptr;
  result()->output()->inferPDFPathFromRootOfSource(rootFilePath());
  // Without a root path the output directory would be relative to the process's working
  // folder: nothing is made then, and the start fails. Nor is anything made when the root file's
  // folder has gone (an unmounted disk, a folder removed under the open project), even while
  // this runs: making the output directory would bring that folder back, empty, and the next
  // save of the project's documents would then "succeed" into it instead of failing and telling
  // the user.
  if (rootFilePath().length() > 0 && outputDirectory() != homeDirectory() &&
      !pathIsSymbolicLink(outputDirectory())) {
    (void)makeFolderWithinHome(outputDirectory());
  }
  std::lock_guard<std::mutex> lock(_mutex);
  _pendingOperations.clear();
  _operations.clear();
}

std::shared_ptr<hxc::BaseError<>>
LocalTypesetJob::makeFolderWithinHome(hxc::String const& folder) const {
  std::string home = homeDirectory().getStdString();
  while (home.size() > 1 && home.back() == '/') {
    home.pop_back();
  }
  std::string const path = folder.getStdString();
  if (home.empty() || home.front() != '/') {
    // Without a folder of its own the run would make it in the process's working folder.
    return hxc::makeError(hxc::String("The root file has no folder to make '") + folder + "' in");
  }
  if (path.size() > home.size() + 1 && path.compare(0, home.size(), home) == 0 &&
      path[home.size()] == '/') {
    return hxc::ensureFolderExistsWithin(hxc::String(home),
                                         hxc::String(path.substr(home.size() + 1)));
  }
  if (path.empty() || path.front() != '/') {
    return hxc::makeError(hxc::String("Not a folder to make: '") + folder + "'");
  }
  return hxc::ensureFolderExists(folder);
}

std::shared_ptr<Typesetter> LocalTypesetJob::typesetter() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _typesetter ? _typesetter : Typesetter::platformTypesetter();
}

void LocalTypesetJob::setTypesetter(std::shared_ptr<Typesetter> typesetter) {
  std::lock_guard<std::mutex> lock(_mutex);
  _typesetter = std::move(typesetter);
}

LocalTypesetJob::Operations LocalTypesetJob::operations() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _operations;
}

bool LocalTypesetJob::claimRunEnd() {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_runEnded.load()) {
    return false;
  }
  _runEnded.store(true);
  return true;
}

namespace {

// Where the run's PDF lands beside the root.
hxc::String localTypesetJobPdfDestination(LocalTypesetJob& job) {
  hxc::String const inferred = job.result()->output()->pdf();
  return inferred.length() > 0 ? inferred : job.rootFileExtensionlessPath().stringByAppendingPathExtension("pdf");
}

} // namespace

void LocalTypesetJob::failToStart(hxc::String const& reason) {
  if (!claimRunEnd()) {
    return;
  }
  result()->log()->addManagerLog(reason + "\n");
  result()->log()->addZendriCreatedTypesetIssues(
      {ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, reason, -1, -1, hxc::String())});
  result()->output()->setLeftFromAnEarlierRun(true);
  TypesetJob::setStatus(TypesetJobStatusFailedToStart);
  invokeCompletionHandler();
}

void LocalTypesetJob::startWithCompletionHandler(CompletionHandler handler) {
  bool hasPending = false;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    hasPending = !_pendingOperations.empty();
  }
  if (hasPending) {
    cancelRun();
  }
  // The handler is in place before the run can be ended by anyone: a cancel from the moment
  // the run is open (below) calls it.
  TypesetJob::startWithCompletionHandler(std::move(handler));
  result()->output()->setLeftFromAnEarlierRun(false);
  bool cancelledBefore = false;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _pendingOperations.clear();
    cancelledBefore = _cancelRequested.load();
    if (!cancelledBefore) {
      _runEnded.store(false); // the run is open
    }
  }
  if (cancelledBefore) {
    // Cancelled before it began: the run does not begin, and ends here once. A cancel meanwhile
    // finds no open run and leaves the completion to this.
    TypesetJob::setStatus(TypesetJobStatusCancelled);
    invokeCompletionHandler();
    return;
  }
  if (rootFilePath().length() == 0) {
    failToStart("The document has no file to typeset.");
    return;
  }
  if (outputDirectoryDiffersFromHome() && pathIsSymbolicLink(outputDirectory())) {
    failToStart(hxc::String("The intermediate folder is a symbolic link and is not used: ") + outputDirectory());
    return;
  }
  mirrorDirectoryStructureInTempDirectory();
  // What the settling learns starts afresh, or from what the run it settles on from learnt.
  _auxiliaryInputs.clear();
  _plannedAuxiliaryInputs.clear();
  _requestedBibliographyRuns.clear();
  auto chain = chainSettlingOn();
  if (chain.empty()) {
    failToStart("No typesetting step can run this configuration.");
    return;
  }
  bool ended = false;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _operations = chain;
    ended = _runEnded.load();
    if (!ended) {
      _pendingOperations = chain;
    }
  }
  _watchedPassInputs.reset();
  watchEnginePasses(chain);
  if (ended) {
    // Cancelled while the chain was being made (the cancel called the completion): none of its
    // steps begins (none was queued).
    for (auto const& operation : chain) {
      operation->requestCancel();
    }
    return;
  }
  _lastPassInputs.reset();
  _pdfBeforeRun = hxc::fileStamp(localTypesetJobPdfDestination(*this));
  result()->log()->reset();
  result()->log()->setProjectDirectory(homeDirectory());
  chainOperations();
}

void LocalTypesetJob::chainOperations() {
  std::shared_ptr<hxc::Queue> queue;
  std::vector<hxc::BackgroundTask> tasks;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_runEnded.load()) {
      return; // the run was cancelled before its steps were handed to the queue
    }
    if (!_queue || _queue->isKilled()) {
      uint64_t stackSize = 0;
      for (auto const& operation : _pendingOperations) {
        stackSize = std::max<uint64_t>(stackSize, operation->requiredStackSpace());
      }
      auto backend = std::make_shared<hxc::PThreadQueueBackend>();
      backend->safeInit(stackSize);
      _queue = std::make_shared<hxc::Queue>();
      _queue->safeInit(backend, hxc::QueueManager::sharedManager());
      _queueStackSize.store(stackSize);
    }
    queue = _queue;
    for (auto const& operation : _pendingOperations) {
      if (std::find(_heldTail.begin(), _heldTail.end(), operation) != _heldTail.end() ||
          std::find(_heldPasses.begin(), _heldPasses.end(), operation) != _heldPasses.end()) {
        continue; // queued once the decision after the pass before it is made
      }
      tasks.push_back(operation->createTask());
    }
  }
  for (auto const& task : tasks) {
    queue->dispatchTask(task);
  }
}

namespace {

// The error of the step that ended the run: the reason it gave, or, when it gave none and
// nothing else in the run says what went wrong, that it failed. A user is never left with a
// stopped run and no word of why.
std::shared_ptr<ZendriTypesetIssue> localTypesetJobFailureIssue(TypesetOperation const& step, TypesetLog& log) {
  hxc::String text = step.outcome()->failureReason();
  if (text.length() == 0) {
    if (!log.errors().empty()) {
      return nullptr;
    }
    text = hxc::String("Typesetting stopped: the step ") + step.summary() + hxc::String(" failed.");
  }
  return ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, text, -1, -1, hxc::String());
}

} // namespace

void LocalTypesetJob::operationCompleted(std::shared_ptr<TypesetOperation> const& operation) {
  // After the watched pass: whether more passes follow, decided before the lock is taken (it
  // reads the pass's files and makes steps through the typesetter).
  bool watched = false;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    watched = operation && operation == _watchedPass && !_runEnded.load();
  }
  SettleDecision decision;
  if (watched && operation->outcome()->status() == TypesetOperationOutcomeStatusSucceeded) {
    decision = settleAfterPass();
  }
  bool last = false;
  std::shared_ptr<hxc::Queue> queue;
  std::vector<hxc::BackgroundTask> tasks;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = std::find(_pendingOperations.begin(), _pendingOperations.end(), operation);
    if (it == _pendingOperations.end() || _runEnded.load()) {
      return;
    }
    auto jobStatus = status();
    if (jobStatus == TypesetJobStatusCompleted || jobStatus == TypesetJobStatusCrashed ||
        jobStatus == TypesetJobStatusCancelled) {
      return;
    }
    if (watched && operation->outcome()->status() != TypesetOperationOutcomeStatusFailed) {
      queue = _queue;
      using Next = SettleDecision::Next;
      if (decision.next != Next::AsTheChainStands) {
        // The chain's passes still held are not run: the decision took their place.
        for (auto const& step : _heldPasses) {
          _operations.erase(std::remove(_operations.begin(), _operations.end(), step), _operations.end());
          _pendingOperations.erase(std::remove(_pendingOperations.begin(), _pendingOperations.end(), step),
                                   _pendingOperations.end());
        }
        _heldPasses.clear();
        it = std::find(_pendingOperations.begin(), _pendingOperations.end(), operation);
      }
      if (decision.next == Next::Continue) {
        // The added steps run next, in the place of the watched pass's successors; the held
        // steps wait for the next decision.
        auto at = std::find(_operations.begin(), _operations.end(), operation);
        _operations.insert(at == _operations.end() ? at : at + 1, decision.added.begin(), decision.added.end());
        _pendingOperations.insert(it + 1, decision.added.begin(), decision.added.end());
        it = std::find(_pendingOperations.begin(), _pendingOperations.end(), operation);
        _settleSteps.insert(_settleSteps.end(), decision.added.begin(), decision.added.end());
        _watchedPass = decision.added.back();
        for (auto const& step : decision.added) {
          tasks.push_back(step->createTask());
        }
      } else if (!_heldPasses.empty()) {
        // The chain as it stands: its steps up to its next engine pass, which is watched next.
        auto next = std::find_if(_heldPasses.begin(), _heldPasses.end(), [](auto const& step) {
          return step->purpose() == TypesetOperationPurposeTypeset;
        });
        auto const end = next == _heldPasses.end() ? next : next + 1;
        for (auto step = _heldPasses.begin(); step != end; ++step) {
          tasks.push_back((*step)->createTask());
        }
        _watchedPass = next == _heldPasses.end() ? nullptr : *next;
        _heldPasses.erase(_heldPasses.begin(), end);
        if (!_watchedPass) {
          for (auto const& step : _heldTail) {
            tasks.push_back(step->createTask());
          }
          _heldTail.clear();
        }
      } else {
        _watchedPass.reset();
        for (auto const& step : _heldTail) {
          tasks.push_back(step->createTask());
        }
        _heldTail.clear();
      }
    }
    _pendingOperations.erase(it);
    auto outcome = operation->outcome();
    if (outcome->status() == TypesetOperationOutcomeStatusFailed) {
      // The run ends here: the outcome is logged, with the error that says why, and the steps
      // still pending never run.
      _runEnded.store(true);
      result()->log()->setStartState(logParserState());
      result()->log()->logTypesetOperationOutcome(outcome);
      if (auto issue = localTypesetJobFailureIssue(*operation, *result()->log())) {
        result()->log()->addZendriCreatedTypesetIssues({issue});
      }
      for (auto const& pending : _pendingOperations) {
        pending->outcome()->setStatus(TypesetOperationOutcomeStatusCancelled);
      }
      _pendingOperations.clear();
    } else {
      if (outcome->status() == TypesetOperationOutcomeStatusSucceeded) {
        result()->log()->setStartState(logParserState());
        result()->log()->logTypesetOperationOutcome(outcome);
      }
      result()->log()->addManagerLog(decision.logLine);
      if (decision.issue) {
        result()->log()->addZendriCreatedTypesetIssues({decision.issue});
      }
      last = _pendingOperations.empty();
      if (last) {
        _runEnded.store(true);
      }
    }
  }
  if (operation->outcome()->status() == TypesetOperationOutcomeStatusFailed) {
    result()->output()->setLeftFromAnEarlierRun(true);
    TypesetJob::setStatus(TypesetJobStatusCrashed);
    operation->cleanup();
    invokeCompletionHandler();
    return;
  }
  if (queue) {
    for (auto const& task : tasks) {
      queue->dispatchTask(task);
    }
  }
  if (!last) {
    operation->cleanup();
    return;
  }
  setStatus(TypesetJobStatusCompleted);
  operation->cleanup();
  invokeCompletionHandler();
}

namespace {
struct LocalTypesetJobKillWait {
  std::mutex mutex;
  std::condition_variable settled;
  bool done = false;
};
} // namespace

void LocalTypesetJob::cancel() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _cancelRequested.store(true);
  }
  cancelRun();
}

void LocalTypesetJob::cancelRun() {
  std::shared_ptr<hxc::Queue> queue;
  Operations steps;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_runEnded.load()) {
      return;
    }
    _runEnded.store(true);
    queue = _queue;
    steps = _operations;
    _pendingOperations.clear();
    _heldTail.clear();
    _heldPasses.clear();
    _watchedPass.reset();
  }
  // Every step of the run is asked to stop, the running one and those that have not begun:
  // the request reaches a run whether or not the queue gets to call the step's cancel block.
  // All are marked before any is told: the running step may return as soon as it is told, and
  // the step the queue starts next must find its own request already there.
  for (auto const& step : steps) {
    step->markCancelRequested();
  }
  for (auto const& step : steps) {
    step->requestCancel();
  }
  if (queue) {
    // The queue's kill waits for the running step to return; it runs on a thread of its own so
    // that a step ignoring its cancel cannot hold the caller beyond the deadline.
    auto wait = std::make_shared<LocalTypesetJobKillWait>();
    std::thread([queue, wait] {
      queue->killAndCall([wait] {
        std::lock_guard<std::mutex> lock(wait->mutex);
        wait->done = true;
        wait->settled.notify_all();
      });
    }).detach();
    std::unique_lock<std::mutex> lock(wait->mutex);
    wait->settled.wait_for(lock, std::chrono::duration<double>(_cancelDeadlineSeconds.load()),
                           [&] { return wait->done; });
  }
  TypesetJob::setStatus(TypesetJobStatusCancelled);
  invokeCompletionHandler();
}

void LocalTypesetJob::setStatus(TypesetJobStatus newStatus) {
  if (newStatus != TypesetJobStatusCompleted) {
    // A run that stopped made no output: a PDF there is an earlier run's.
    if (newStatus == TypesetJobStatusCrashed || newStatus == TypesetJobStatusFailedToStart) {
      result()->output()->setLeftFromAnEarlierRun(true);
    }
    TypesetJob::setStatus(newStatus);
    return;
  }
  if (auto error = rearrangeJobOutput()) {
    hxc::String text = hxc::String("The typeset output could not be brought out of the intermediate folder: ") +
                       error->message;
    result()->log()->addManagerLog(text + "\n");
    result()->log()->addZendriCreatedTypesetIssues(
        {ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, text, -1, -1, hxc::String())});
    result()->output()->setLeftFromAnEarlierRun(true);
    TypesetJob::setStatus(TypesetJobStatusCrashed);
    return;
  }
  TypesetJob::setStatus(TypesetJobStatusCompleted);
  result()->output()->inferPDFPathFromRootOfSource(rootFilePath());
  // A step that makes the output ran and the PDF is as the run found it (or missing): the run
  // failed to make its output, whatever an earlier run left there (pdflatex stopped by a file it
  // could not open, with no TeX error in its transcript).
  bool outputStepRan = false;
  for (auto const& step : successfulOperations()) {
    outputStepRan = outputStepRan || step->writesTheJobsPdf();
  }
  hxc::FileStamp const after = hxc::fileStamp(localTypesetJobPdfDestination(*this));
  if (outputStepRan && (!after.exists || after == _pdfBeforeRun)) {
    result()->output()->setLeftFromAnEarlierRun(true);
    if (result()->log()->errors().empty()) {
      hxc::String const text = after.exists
                                   ? hxc::String("The run wrote no PDF: the one beside the root is an earlier run's.")
                                   : hxc::String("The run wrote no PDF.");
      result()->log()->addManagerLog(text + "\n");
      result()->log()->addZendriCreatedTypesetIssues(
          {ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, text, -1, -1, hxc::String())});
    }
  }
}

LocalTypesetJob::FileChangeTest LocalTypesetJob::hasFileBeenModifiedSinceLastTypeset() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _fileChangeTest;
}

void LocalTypesetJob::setHasFileBeenModifiedSinceLastTypeset(FileChangeTest test) {
  std::lock_guard<std::mutex> lock(_mutex);
  _fileChangeTest = std::move(test);
}

static LocalTypesetJob::Operations localTypesetJobFilter(LocalTypesetJob::Operations const& operations,
                                                         std::initializer_list<TypesetOperationOutcomeStatus> statuses) {
  LocalTypesetJob::Operations result;
  for (auto const& operation : operations) {
    auto status = operation->outcome()->status();
    if (std::find(statuses.begin(), statuses.end(), status) != statuses.end()) {
      result.push_back(operation);
    }
  }
  return result;
}

LocalTypesetJob::Operations LocalTypesetJob::completedOperations() const {
  return localTypesetJobFilter(operations(), {TypesetOperationOutcomeStatusSucceeded, TypesetOperationOutcomeStatusFailed,
                                              TypesetOperationOutcomeStatusUnnecessary});
}

LocalTypesetJob::Operations LocalTypesetJob::successfulOperations() const {
  return localTypesetJobFilter(operations(), {TypesetOperationOutcomeStatusSucceeded});
}

LocalTypesetJob::Operations LocalTypesetJob::unnecessaryOperations() const {
  return localTypesetJobFilter(operations(), {TypesetOperationOutcomeStatusUnnecessary});
}

LocalTypesetJob::Operations LocalTypesetJob::crashedOperations() const {
  return localTypesetJobFilter(operations(), {TypesetOperationOutcomeStatusFailed});
}

TexTool LocalTypesetJob::underlyingTypesetTool() const {
  auto params = configuration()->params();
  if (params->format() == TypesetFormatContext) {
    return TexToolTexexec;
  }
  switch (params->typesetEngine()) {
  case TypesetEngineZendriTeX:
  case TypesetEngineZendriTeXUnicode: return TexToolZendriTeX;
  case TypesetEngineDviPdfm:
  case TypesetEngineDviPsPdf: return TexToolLatex;
  case TypesetEngineXe: return TexToolXelatex;
  case TypesetEnginePDviPdfmx: return TexToolPlatex;
  case TypesetEngineLua: return TexToolLualatex;
  default: return TexToolPdflatex;
  }
}

TexTool LocalTypesetJob::bibliographyTool() const {
  switch (configuration()->params()->bibliographyEngine()) {
  case BibliographyEngineZendriTeX: return TexToolZendriTeXBib;
  case BibliographyEngineBiber: return TexToolBiber;
  case BibliographyEngineBibtex8: return TexToolBibtex8;
  default: return TexToolBibtex;
  }
}

TexTool LocalTypesetJob::indexingTool() const {
  switch (configuration()->params()->indexingEngine()) {
  case IndexingEngineZendriTeX: return TexToolZendriTeXIndexer;
  case IndexingEngineXindy: return TexToolXindy;
  default: return TexToolMakeindex;
  }
}

hxc::String LocalTypesetJob::operandFileForTexTool(TexTool tool) const {
  hxc::String base = outputDirectory().stringByAppendingPathComponent(jobname());
  switch (tool) {
  case TexToolBibtex:
  case TexToolBibtex8: return base;
  case TexToolDviPdf:
  case TexToolDviPs:
  case TexToolDviPdfmx: return base.stringByAppendingPathExtension("dvi");
  case TexToolPs2Pdf: return base.stringByAppendingPathExtension("ps");
  case TexToolBiber: return base.stringByAppendingPathExtension("bcf");
  default: return rootFilePath();
  }
}

hxc::String LocalTypesetJob::consentedBuildScriptHash() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _consentedBuildScriptHash;
}

void LocalTypesetJob::setConsentedBuildScriptHash(hxc::String const& hash) {
  std::lock_guard<std::mutex> lock(_mutex);
  _consentedBuildScriptHash = hash;
}

hxc::String LocalTypesetJob::linkedRunFile(std::vector<char const*> const& extensions) const {
  std::vector<hxc::String> folders{outputDirectory()};
  if (outputDirectoryDiffersFromHome()) {
    folders.push_back(homeDirectory());
  }
  for (char const* extension : extensions) {
    hxc::String const name = jobname().stringByAppendingPathExtension(hxc::String(extension));
    for (hxc::String const& folder : folders) {
      struct stat status {};
      if (::lstat(folder.stringByAppendingPathComponent(name).getStdString().c_str(), &status) == 0 &&
          S_ISLNK(status.st_mode)) {
        return name;
      }
    }
  }
  return hxc::String();
}

hxc::String LocalTypesetJob::linkedRunFileText(hxc::String const& name) {
  return hxc::String("\u201C") + name +
         hxc::String("\u201D is a link: a run never writes through a link, so the document was not typeset. Remove the "
                     "link or rename it, then typeset again.");
}

hxc::String LocalTypesetJob::sandboxRefusal() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _sandboxRefusal;
}

void LocalTypesetJob::noteSandboxRefusal(hxc::String const& reason) {
  std::lock_guard<std::mutex> lock(_mutex);
  _sandboxRefusal = reason;
}

bool LocalTypesetJob::usesLocalBuildScript() const {
  hxc::String script = configuration()->params()->buildScript();
  return script.length() > 0 && script == TypesetParams::localBuildScriptReservedName();
}

std::shared_ptr<TypesetOperation> LocalTypesetJob::corresponding1stRoundIndexingOpMatchingOp(
    std::shared_ptr<TypesetOperation> const& operation) const {
  if (!operation) {
    return nullptr;
  }
  size_t k = configuration()->params()->indexerRuns().size();
  if (k == 0) {
    return nullptr;
  }
  auto chain = operations();
  auto it = std::find(chain.begin(), chain.end(), operation);
  if (it == chain.end()) {
    return nullptr;
  }
  size_t i = static_cast<size_t>(it - chain.begin());
  if (i < k + 1) {
    return nullptr;
  }
  auto candidate = chain[i - k - 1];
  auto candidateRun = candidate->indexerRun();
  auto askingRun = operation->indexerRun();
  if (candidate->purpose() != TypesetOperationPurposeIndexing || !candidateRun || !askingRun ||
      candidateRun->infileExtension() != askingRun->infileExtension()) {
    return nullptr;
  }
  return candidate;
}

} // namespace zd
