// zd::IndexingOperation, zd::MakeindexOperation and zd::XindyOperation.
#include "core/texdist/IndexingOperation.h"

#include <map>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/system/FileUtilities.h"
#include "core/settings/LocalisationManager.h"
#include "core/texdist/BibliographyOperation.h"
#include "core/typeset/LocalTypesetJob.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/TypesetResult.h"
#include "core/typeset/TypesetRuns.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "core/texdist/SystemTask.h"
#include "common/core/CharacterSet.h"

namespace zd {

namespace {

// Yields null when the job or its configuration is missing; every caller below tests for that and
// falls back to word ordering, no split indices, or an empty language and codepage.
std::shared_ptr<TypesetParams> indexingParams(std::shared_ptr<LocalTypesetJob> const& job) {
  auto const config = job ? job->configuration() : nullptr;
  return config ? config->params() : nullptr;
}

hxc::String indexingOrderingWord(std::shared_ptr<TypesetParams> const& params) {
  IndexOrdering const ordering = params ? params->indexOrdering() : IndexOrderingWord;
  return hxc::String(ordering == IndexOrderingLetter ? "letter" : ordering == IndexOrderingGerman ? "german" : "word");
}

// Builds the label used in failure messages. With the tool "makeindex", extensions "idx" and "ind"
// and no ordering set, it gives "makeindex(idx/ind/word ordering)"; a null run leaves both
// extensions empty.
hxc::String indexingSummary(hxc::String const& tool, std::shared_ptr<IndexerRun> const& run,
                            std::shared_ptr<TypesetParams> const& params) {
  hxc::String const in = run ? run->infileExtension() : hxc::String();
  hxc::String const out = run ? run->outfileExtension() : hxc::String();
  return tool + hxc::String("(") + in + hxc::String("/") + out + hxc::String("/") + indexingOrderingWord(params) +
         hxc::String(" ordering)");
}

} // namespace

// ---- IndexingOperation ----

void IndexingOperation::safeInit(std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<IndexerRun> const& run) {
  // The base comes first because it takes the job. The cached path is cleared here, so an
  // operation initialised again works out its base name afresh for the new run.
  TexFamilyOperation::safeInit(job);
  setPurpose(TypesetOperationPurposeIndexing);
  _baseJobPath = hxc::String();
  _run = run;
}

// The base class runs its child in the job's home folder; an indexer runs in the output folder
// instead, where its input, list and log lie.
hxc::String IndexingOperation::taskDirectory() const {
  auto const job = typesetJob();
  return job ? job->outputDirectory() : hxc::String();
}

// Path without extension from which the aux, input, output and log names are all derived. The
// result is cached on first use, and indexBaseName may look at which files exist at that moment,
// so split index files have to be on disk before anything calls this. Without a job it returns an
// empty string and caches nothing, so a later call can still succeed.
hxc::String IndexingOperation::baseJobPath() {
  if (_baseJobPath.length() > 0) {
    return _baseJobPath;
  }
  auto const job = typesetJob();
  if (!job) {
    return hxc::String();
  }
  auto const params = indexingParams(job);
  hxc::String const folder = job->outputDirectory();
  hxc::String name = job->jobname();
  if (_run) {
    name = _run->indexBaseName(
        job->jobname(), params && params->usesSplitIndices(),
        [&](hxc::String const& file) { return hxc::fileExistsAtPath(folder.stringByAppendingPathComponent(file)); },
        [&](hxc::String const& file) {
          TexdistTextFile const read = readTexdistTextFile(folder.stringByAppendingPathComponent(file));
          // A file that cannot be read counts as empty text, so the name lookup goes on instead of
          // failing.
          return read.read ? read.text : hxc::String();
        });
  }
  _baseJobPath = folder.stringByAppendingPathComponent(name);
  return _baseJobPath;
}

hxc::String IndexingOperation::auxFile() { return baseJobPath().stringByAppendingPathExtension(hxc::String("aux")); }
hxc::String IndexingOperation::operandFile() {
  return baseJobPath().stringByAppendingPathExtension(_run ? _run->infileExtension() : hxc::String());
}
hxc::String IndexingOperation::outputFile() {
  return baseJobPath().stringByAppendingPathExtension(_run ? _run->outfileExtension() : hxc::String());
}
hxc::String IndexingOperation::logFile() {
  return baseJobPath().stringByAppendingPathExtension(_run ? _run->logExtension() : hxc::String());
}

// A false return means the step cannot go on: either there is no run, or splitting the index
// failed. In the second case the message goes both to the log in bold and to the outcome as its
// failure reason.
bool IndexingOperation::preprocess() {
  if (!_run) {
    return false;
  }
  auto const error = preprocessIndexInput();
  if (error) {
    outcome()->appendBoldToLog(error->message + hxc::String("\n\n"));
    outcome()->setFailureReason(error->message);
  }
  return !error;
}

// Splits the combined index file into one file per named index, at most once per job: the flag on
// the job is shared by all its indexing operations. Null means success, including the cases with
// nothing to do. The path is built from the job name and not from baseJobPath(), which would
// otherwise fix its cached name before the split files exist.
std::shared_ptr<hxc::BaseError<>> IndexingOperation::preprocessIndexInput() {
  auto const job = typesetJob();
  if (!job || job->indexInputPreprocessed()) {
    return nullptr;
  }
  auto const params = indexingParams(job);
  if (!params || !params->usesSplitIndices()) {
    return nullptr;
  }
  hxc::String const combined = job->outputDirectory()
                                   .stringByAppendingPathComponent(job->jobname())
                                   .stringByAppendingPathExtension(_run->infileExtension());
  if (!hxc::fileExistsAtPath(combined)) {
    // No combined file means nothing to split, and setting the flag spares the job's later
    // operations the same check.
    job->setIndexInputPreprocessed(true);
    return nullptr;
  }
  TexdistTextFile const file = readTexdistTextFile(combined);
  if (!file.read) {
    return hxc::makeError(hxc::String("Failed to read the idx file to create split indices: ") + combined);
  }
  // For "out/book.idx" the stem is "out/book", so entries of an index called "names" go to
  // "out/book-names.idx".
  hxc::String const stem = combined.stringByDeletingPathExtension();
  for (auto const& [name, content] : IndexerRun::splitNamedIndexEntries(file.text)) {
    // Each part is written in the encoding the combined file was read with, so accented entries
    // keep their bytes.
    auto const data = content.dataWithEncoding(file.encoding);
    if (!data) {
      return hxc::makeError("MakeindexOperation::preprocessIndexInput: Unable to create data from string");
    }
    hxc::String const path =
        (stem + hxc::String("-") + hxc::String(name)).stringByAppendingPathExtension(hxc::String("idx"));
    // writeAtomicallyToPath returns an error, so a true value here means the write failed.
    if (hxc::writeAtomicallyToPath(data, path)) {
      return hxc::makeError("MakeindexOperation::preprocessIndexInput: Failed to write the subindex idx file: ");
    }
  }
  // Set only after every part is written; after an early error return the flag stays clear and a
  // later operation tries the split again.
  job->setIndexInputPreprocessed(true);
  return nullptr;
}

// Wraps the base run to save a second pass over unchanged input. It keeps the input's content in
// _inputText, finds the matching operation of the first round through the job, and when both texts
// are equal logs the command line and reports success without starting a child.
int32_t IndexingOperation::runExecutableWithArgumentsLogStderr(hxc::String const& executable,
                                                               std::vector<hxc::String> const& arguments,
                                                               bool logStderr) {
  hxc::String const input = operandFile();
  _inputText = hxc::String();
  if (hxc::fileExistsAtPath(input)) {
    if (auto const data = hxc::readFromPath(input)) {
      // The text is only compared, never shown. MacRoman gives every byte a character, so decoding
      // cannot fail on input in some other encoding, and equal texts mean equal bytes.
      _inputText = hxc::String::stringFromBytesWithEncoding(data->ptr(), data->size(), hxc::Encoding::MacRoman).first;
    }
  }
  auto const job = typesetJob();
  auto const first = job ? std::dynamic_pointer_cast<IndexingOperation>(
                               job->corresponding1stRoundIndexingOpMatchingOp(shared_from_this()))
                         : nullptr;
  // The test against this matters: an operation that is its own first-round match would always
  // find its text unchanged and would never run.
  if (first && first.get() != this && first->inputText() == _inputText) {
    hxc::String line = executable;
    for (hxc::String const& argument : arguments) {
      line = line + hxc::String(" ") + argument;
    }
    outcome()->appendBoldToLog(line);
    outcome()->appendToLog(hxc::String("\n-- Skipped as no change detected to input file since last run.\n"));
    // The base method is bypassed here, so the flag is reset by hand; otherwise a start failure of
    // an earlier run would still be reported by lastRunFailedToStart().
    _lastRunFailedToStart = false;
    return 0;
  }
  return TexFamilyOperation::runExecutableWithArgumentsLogStderr(executable, arguments, logStderr);
}

// Runs the tool through the base typeset() and, on a nonzero exit status, turns the child's output
// into one readable message. Where that message goes depends on whether the outcome already counts
// as failed: it becomes the failure reason, or else an error issue in the result's log.
void IndexingOperation::typesetAndReportFailure() {
  TexFamilyOperation::typeset();
  auto const job = typesetJob();
  if (!job || _terminationCode == 0) {
    return;
  }
  hxc::String said;
  if (_task) {
    for (hxc::String const& line : _task->output.lines()) {
      hxc::String const trimmed = line.stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
      // Takes the first line that says something, passing over blank lines and the banner. Output
      // of "This is makeindex", an empty line and "Input file is bad" gives "Input file is bad",
      // and the text then ends in "ended with status 1: Input file is bad" for status 1.
      if (trimmed.length() > 0 && !trimmed.hasPrefix("This is ")) {
        said = trimmed;
        break;
      }
    }
  }
  hxc::String text = summary() + hxc::String(" ended with status ") + hxc::String(std::to_string(_terminationCode));
  if (said.length() > 0) {
    text = text + hxc::String(": ") + said;
  }
  if (outcome()->status() == TypesetOperationOutcomeStatusFailed) {
    // The run ends here, and this is the error it ends with.
    if (!lastRunFailedToStart()) {
      outcome()->setFailureReason(text);
    }
    return;
  }
  // The run carries on in this case, so the failure would go unseen without an issue. It has no
  // source or log line, hence -1 for both, and points at the indexer's log file.
  job->result()->log()->addZendriCreatedTypesetIssues({ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(
      hxt::kError, text, -1, -1, relativeName(logFile()))});
}

// A missing input file is normal for a document that writes no entries, so the step ends as
// unnecessary and not as failed.
void IndexingOperation::skipWithoutInput() {
  outcome()->appendBoldToLog(GLM()->skippingMakeindex() + hxc::String("\n\n\n"));
  outcome()->setStatus(TypesetOperationOutcomeStatusUnnecessary);
}

// Handles an input file that exists but holds no entries, for the runs that ask for it, by writing
// the empty list itself. True means the step is finished and the tool must not be started, which
// includes the case where writing the list failed; false means the caller goes on to run the tool.
bool IndexingOperation::leftEmptyWithoutEntries() {
  if (!_run || !_run->leavesAnInputWithoutEntriesEmpty()) {
    return false;
  }
  auto const input = hxc::readFromPath(operandFile());
  // An unreadable input is left to the tool, which then reports the problem itself.
  if (!input || !IndexerRun::inputHoldsNoEntries(input->ptr(), static_cast<size_t>(input->size()))) {
    return false;
  }
  outcome()->appendBoldToLog(IndexerRun::inputWithoutEntriesNote(relativeName(operandFile())));
  auto const empty = IndexerRun::emptyListText().dataWithEncoding(hxc::Encoding::UTF8);
  if (!empty || hxc::writeAtomicallyToPath(empty, outputFile())) {
    outcome()->failWithReason(hxc::String("Could not write the empty list ") + relativeName(outputFile()) + ".");
    return true;
  }
  outcome()->setStatus(TypesetOperationOutcomeStatusUnnecessary);
  return true;
}

// ---- MakeindexOperation ----

void MakeindexOperation::safeInit(std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<IndexerRun> const& run) {
  // The tool is set after the shared initialisation; summary() and arguments() both read it
  // through _tool.
  IndexingOperation::safeInit(job, run);
  setTool(TexToolMakeindex);
}

hxc::String MakeindexOperation::summary() const {
  return indexingSummary(TexToolCommand::executableName(_tool), _run, indexingParams(typesetJob()));
}

// The order of the checks counts: a missing file is dealt with before its content is examined, and
// the tool runs only on input that has something to sort.
void MakeindexOperation::typeset() {
  if (!hxc::fileExistsAtPath(operandFile())) {
    skipWithoutInput();
    return;
  }
  if (leftEmptyWithoutEntries()) {
    return;
  }
  typesetAndReportFailure();
}

// Puts the options after the tool's defaults and the input file last. With letter ordering, no
// style and job name "book", an idx/ind/ilg run adds: -l -o book.ind -t book.ilg book.idx. Word
// ordering is makeindex's own default and needs no option.
std::vector<hxc::String> MakeindexOperation::arguments() {
  if (!_run) {
    outcome()->setStatus(TypesetOperationOutcomeStatusFailed);
    return {};
  }
  auto const job = typesetJob();
  auto const params = indexingParams(job);
  std::vector<hxc::String> arguments = defaultArgumentsForToolType(_tool);
  IndexOrdering const ordering = params ? params->indexOrdering() : IndexOrderingWord;
  if (ordering == IndexOrderingLetter) {
    arguments.push_back(hxc::String("-l"));
  } else if (ordering == IndexOrderingGerman) {
    arguments.push_back(hxc::String("-g"));
  }
  if (_run->usesLocalStylesheet()) {
    // The local style is named after the job and not after baseJobPath(), so all split indices
    // share one file. If it does not exist, -s is left out and makeindex uses its built-in style,
    // where naming a missing file would make it fail.
    hxc::String const style = job ? job->outputDirectory()
                                        .stringByAppendingPathComponent(job->jobname())
                                        .stringByAppendingPathExtension(hxc::String("ist"))
                                  : hxc::String();
    if (style.length() > 0 && hxc::fileExistsAtPath(style)) {
      arguments.push_back(hxc::String("-s"));
      arguments.push_back(relativeName(style));
    }
  } else if (_run->stylesheet().length() > 0) {
    arguments.push_back(hxc::String("-s"));
    // A style named by the run is passed as it stands, without an existence check, so finding it
    // is up to the tool.
    arguments.push_back(_run->stylesheet());
  }
  arguments.push_back(hxc::String("-o"));
  arguments.push_back(relativeName(outputFile()));
  arguments.push_back(hxc::String("-t"));
  arguments.push_back(relativeName(logFile()));
  arguments.push_back(relativeName(operandFile()));
  return arguments;
}

std::set<hxc::String> MakeindexOperation::intermediatePaths() {
  std::set<hxc::String> paths = IndexingOperation::intermediatePaths();
  auto const job = typesetJob();
  if (job && job->outputDirectoryDiffersFromHome() && _run) {
    // The project's own style sheet and glossary definitions beside the root file stay.
    paths.insert(logFile());
    paths.insert(outputFile());
    paths.insert(operandFile());
  }
  return paths;
}

// ---- XindyOperation ----

void XindyOperation::safeInit(std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<IndexerRun> const& run) {
  IndexingOperation::safeInit(job, run);
  setTool(TexToolXindy);
}

hxc::String XindyOperation::summary() const {
  return indexingSummary(TexToolCommand::executableName(_tool), _run, indexingParams(typesetJob()));
}

void XindyOperation::typeset() {
  if (!hxc::fileExistsAtPath(operandFile())) {
    skipWithoutInput();
    return;
  }
  if (leftEmptyWithoutEntries()) {
    return;
  }
  typesetAndReportFailure();
}

// Chooses xindy's module, language and codepage. What the auxiliary file records wins over the
// project's settings, since it describes how the entries were written; the settings fill in what
// was not found there.
std::vector<hxc::String> XindyOperation::arguments() {
  if (!_run) {
    outcome()->setStatus(TypesetOperationOutcomeStatusFailed);
    return {};
  }
  auto const job = typesetJob();
  auto const params = indexingParams(job);
  std::vector<hxc::String> arguments = defaultArgumentsForToolType(_tool);
  hxc::String module;
  hxc::String language;
  hxc::String codepage;
  bool foundModule = false;
  bool foundLanguage = false;
  bool foundCodepage = false;
  hxc::String const aux = auxFile();
  if (hxc::fileExistsAtPath(aux)) {
    TexdistTextFile const file = readTexdistTextFile(aux);
    if (!file.read) {
      hxc::cerr << "[XindyOperation arguments] unable to read the auxiliary file " << aux << "\n";
      return {};
    }
    for (hxc::String const& line : file.text.lines()) {
      // Each found flag makes the first matching line win; later lines with the same command are
      // ignored.
      if (!foundModule) {
        // Range 0 is the whole match and range 1 the name without its extension:
        // "\@istfilename{book.xdy}" gives "book". A style ending in ".ist" does not match, so the
        // texindy module is used.
        auto const ranges = line.findRangesOfRegex(hxc::String("\\\\@istfilename\\{(.*)\\.xdy\\}"));
        if (ranges.size() >= 2) {
          module = line.substringFromRange(ranges[1]);
          foundModule = true;
        }
      }
      if (!foundLanguage) {
        auto const ranges = line.findRangesOfRegex(hxc::String("\\\\@xdylanguage\\s*\\{(.+)\\}\\{(.*)\\}"));
        if (ranges.size() >= 3) {
          // The second pair of braces holds the language: "\@xdylanguage{main}{english}" gives
          // "english".
          language = line.substringFromRange(ranges[2]);
          foundLanguage = true;
        }
      }
      if (!foundCodepage) {
        auto const ranges = line.findRangesOfRegex(hxc::String("\\\\@gls@codepage\\s*\\{(.+)\\}\\{(.*)\\}"));
        if (ranges.size() >= 3) {
          codepage = line.substringFromRange(ranges[2]);
          // An empty second pair of braces, as in "\@gls@codepage{main}{}", is taken as utf8.
          if (codepage.length() == 0) {
            codepage = hxc::String("utf8");
          }
          foundCodepage = true;
          arguments.push_back(hxc::String("-C"));
          arguments.push_back(codepage);
        }
      }
    }
  }
  // A module named in the auxiliary file goes with input in xindy's own raw format, hence "-I
  // xindy", and is given by its path in the output folder. Otherwise the input is treated as an
  // ordinary LaTeX index and sorted with the stock texindy module.
  if (foundModule && job) {
    arguments.push_back(hxc::String("-I"));
    arguments.push_back(hxc::String("xindy"));
    arguments.push_back(hxc::String("-M"));
    arguments.push_back(job->outputDirectory().stringByAppendingPathComponent(module));
  } else {
    arguments.push_back(hxc::String("-M"));
    arguments.push_back(hxc::String("texindy"));
  }
  // The flag decides here, not the text of the language, so the project's setting applies only
  // when no line of the auxiliary file matched.
  if (!foundLanguage) {
    language = params ? params->xindyLanguage() : hxc::String();
  }
  arguments.push_back(hxc::String("-L"));
  arguments.push_back(language);
  if (!foundCodepage) {
    codepage = params ? params->xindyCodepage() : hxc::String();
  }
  arguments.push_back(hxc::String("-C"));
  arguments.push_back(codepage);
  arguments.push_back(hxc::String("-o"));
  arguments.push_back(relativeName(outputFile()));
  arguments.push_back(hxc::String("-t"));
  arguments.push_back(relativeName(logFile()));
  arguments.push_back(relativeName(operandFile()));
  return arguments;
}

std::set<hxc::String> XindyOperation::intermediatePaths() {
  std::set<hxc::String> paths = IndexingOperation::intermediatePaths();
  auto const job = typesetJob();
  if (job && !job->outputDirectoryDiffersFromHome() && _run) {
    // The style module (".xdy") and ".glsdefs" beside the root file may be the user's own.
    paths.insert(logFile());
    paths.insert(outputFile());
    paths.insert(operandFile());
  }
  return paths;
}

} // namespace zd
