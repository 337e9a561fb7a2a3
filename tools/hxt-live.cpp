// hxt-live: live typesetting from the command line. Typesets a document once, applies a scripted
// series of edits to its source and, after each edit, runs the job that the live typesetting
// context hands out (from a saved engine state before the edit, ending after the visible pages)
// and writes the merged document as a PDF; or checks that runs from snapshots give the same
// pages as straight runs.
//
//   hxt-live --fmt FORMAT.dgst [--unicode] [--output-dir DIR] [--edits SCRIPT] [--verify]
//            [--no-pdf] [--catch-up] [--stall-steps N] [--shard I/N] file.tex
//   hxt-live --fmt FORMAT.dgst [--unicode] --check-lines STEP [--check-edits] [--shard I/N] file.tex
//
// The edit script has one edit a line (blank lines and lines starting with '#' are skipped):
//   line N [page P]: replace TEXT    line N (counted from 1) becomes TEXT
//   line N [page P]: insert TEXT     TEXT becomes a new line N, before the old line N
//   line N [page P]: delete          line N goes
// "page P" (counted from 1) is the page the viewer shows after the edit, with the page after
// it; without it, the first page of the live document that shows the edited line or a later one.
//
// Edit mode writes "<job>.pdf" after the first run and "<job>-edit-<i>.pdf" after edit i (not
// with --no-pdf), and reports per edit the time from the edit to the merged document, the pages
// the live run shipped, the saved states the context keeps and the run's result (0 or 1).
// --verify runs the whole edited document straight after each edit and compares it with the
// merged document page by page.
// --stall-steps N bounds each run the context hands out (catch-ups too) at N steps without
// progress (see hxt::TexJob::setStallStepLimit; 0: no bound) instead of the context's own
// bounds: an edit that makes the document loop for ever ends its run with an error, and the
// next edit runs again.
// --catch-up runs the context's catch-up job after each edit (as the application does while the
// user pauses), reported on a line of its own: its states, spread over the whole file, are those
// the next edit starts from.
//
// Check mode takes snapshots at every STEP-th line of the main file; from each snapshot it runs
// to the end and compares the pages with the straight run's; with --check-edits it also edits
// line k (a word's first letter becomes 'x'), runs from the snapshot before line k over the
// edited source and compares the merged pages with a straight run of the edited source.
//
// --shard I/N (0 <= I < N) does the I-th of N shares of the work, so that N processes side by
// side cover what one would: check mode takes snapshots at the checked lines whose place in the
// list of checked lines is I modulo N, and edits the lines whose place in the list of checked
// lines that can be edited is I modulo N; edit mode splits the script into N runs of consecutive edits and
// takes the I-th: the edits before it are applied to the source before the first run, and its
// own edits one by one as above (reported with their numbers in the whole script).
//
// The source and its edits live in memory (the file on the disk is never changed); what the
// runs write goes to an in-memory layer. Exit code 0 when everything ran (and compared equal),
// 1 when a comparison failed or a run failed where the straight run did not, 2 for a usage or
// set-up error. Single-threaded.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "platform/coretext/DistributionGlyphList.h"
#include "tex/files/ReadWriteFileSystemProxy.h"
#include "tex/host/FileAccessSet.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/LiveTypesetContext.h"
#include "tex/host/SavedState.h"
#include "tex/host/SourceDate.h"
#include "tex/host/TexJob.h"
#include "tex/host/TexResult.h"
#include "tex/nodes/NodeDocument.h"
#include "tex/nodes/NodeDocumentPartial.h"
#include "tex/nodes/PageNode.h"
#include "tex/output/CGPDFNodeOutput.h"
#include "tools/TexToolSetup.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Arguments {
  std::string format;
  bool unicode = false;
  std::string outputDir;
  std::string edits;
  bool verify = false;
  bool pdf = true;
  bool catchUp = false;
  std::optional<uint64_t> stallSteps;
  uint64_t checkStep = 0;
  bool checkEdits = false;
  uint64_t shard = 0;
  uint64_t shards = 1;
  std::string file;
};

struct Edit {
  enum Kind { kReplace, kInsert, kDelete };
  uint64_t line = 0; // zero-based
  std::optional<uint64_t> page; // zero-based
  Kind kind = kReplace;
  std::string text;
};

int usage(std::string const& message) {
  std::cerr << "hxt-live: " << message << "\n"
            << "usage: hxt-live --fmt FORMAT.dgst [--unicode] [--output-dir DIR] [--edits SCRIPT] "
               "[--verify] [--no-pdf] [--catch-up] [--stall-steps N] [--shard I/N] file.tex\n"
               "       hxt-live --fmt FORMAT.dgst [--unicode] --check-lines STEP [--check-edits] "
               "[--shard I/N] file.tex"
            << std::endl;
  return 2;
}

bool parseArguments(int argc, char** argv, Arguments& arguments, std::string& problem) {
  auto value = [&](int& i, char const* what) -> char const* {
    if (++i >= argc) {
      problem = std::string(argv[i - 1]) + " needs " + what;
      return nullptr;
    }
    return argv[i];
  };
  for (int i = 1; i < argc; ++i) {
    std::string const argument = argv[i];
    char const* given = nullptr;
    if (argument == "--fmt") {
      if (!(given = value(i, "a format file"))) {
        return false;
      }
      arguments.format = given;
    } else if (argument == "--unicode") {
      arguments.unicode = true;
    } else if (argument == "--output-dir") {
      if (!(given = value(i, "a folder"))) {
        return false;
      }
      arguments.outputDir = given;
    } else if (argument == "--edits") {
      if (!(given = value(i, "a script"))) {
        return false;
      }
      arguments.edits = given;
    } else if (argument == "--verify") {
      arguments.verify = true;
    } else if (argument == "--catch-up") {
      arguments.catchUp = true;
    } else if (argument == "--no-pdf") {
      arguments.pdf = false;
    } else if (argument == "--stall-steps") {
      if (!(given = value(i, "a number of steps"))) {
        return false;
      }
      char* end = nullptr;
      unsigned long long const steps = std::strtoull(given, &end, 10);
      if (end == given || *end != 0 || given[0] == '-') {
        problem = "--stall-steps needs a number of steps";
        return false;
      }
      arguments.stallSteps = steps;
    } else if (argument == "--check-lines") {
      if (!(given = value(i, "a step"))) {
        return false;
      }
      char* end = nullptr;
      unsigned long long const step = std::strtoull(given, &end, 10);
      if (end == given || *end != 0 || step == 0) {
        problem = "--check-lines needs a positive step";
        return false;
      }
      arguments.checkStep = step;
    } else if (argument == "--check-edits") {
      arguments.checkEdits = true;
    } else if (argument == "--shard") {
      if (!(given = value(i, "I/N"))) {
        return false;
      }
      // Digits, a slash, digits: nothing else.
      std::string const text = given;
      std::string::size_type const slash = text.find('/');
      bool const digits = slash != std::string::npos && slash > 0 && slash + 1 < text.size() &&
                          text.find_first_not_of("0123456789/") == std::string::npos &&
                          text.find('/', slash + 1) == std::string::npos && slash < 10 && text.size() - slash < 11;
      unsigned long long const shard = digits ? std::stoull(text.substr(0, slash)) : 0;
      unsigned long long const shards = digits ? std::stoull(text.substr(slash + 1)) : 0;
      if (!digits || shards == 0 || shard >= shards) {
        problem = "--shard needs I/N with 0 <= I < N";
        return false;
      }
      arguments.shard = shard;
      arguments.shards = shards;
    } else if (!argument.empty() && argument[0] == '-') {
      problem = "unknown option " + argument;
      return false;
    } else if (arguments.file.empty()) {
      arguments.file = argument;
    } else {
      problem = "only one file may be given";
      return false;
    }
  }
  if (arguments.file.empty()) {
    problem = "no file given";
  } else if (arguments.format.empty()) {
    problem = "a run needs --fmt";
  } else if (arguments.checkEdits && arguments.checkStep == 0) {
    problem = "--check-edits goes with --check-lines";
  } else if (arguments.checkStep != 0 && !arguments.edits.empty()) {
    problem = "--check-lines and --edits exclude each other";
  } else if (arguments.shards > 1 && arguments.checkStep == 0 && arguments.edits.empty()) {
    problem = "--shard goes with --check-lines or --edits";
  }
  return problem.empty();
}

// The script's edits; a line that is not an edit is an error naming it.
std::optional<std::vector<Edit>> readScript(std::string const& path, std::string& problem) {
  std::ifstream in(path);
  if (!in.is_open()) {
    problem = "cannot read the script " + path;
    return std::nullopt;
  }
  std::vector<Edit> edits;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    if (!text.empty() && text.back() == '\r') {
      text.pop_back();
    }
    if (text.find_first_not_of(" \t") == std::string::npos || text[text.find_first_not_of(" \t")] == '#') {
      continue;
    }
    std::istringstream words(text.substr(0, text.find(':')));
    std::string keyword;
    std::string pageKeyword;
    unsigned long long line = 0;
    unsigned long long page = 0;
    Edit edit;
    bool good = text.find(':') != std::string::npos && (words >> keyword >> line) &&
                keyword == "line" && line >= 1;
    if (good && (words >> pageKeyword)) {
      good = pageKeyword == "page" && (words >> page) && page >= 1 && !(words >> pageKeyword);
      edit.page = page - 1;
    }
    std::string rest = good ? text.substr(text.find(':') + 1) : std::string();
    rest.erase(0, rest.find_first_not_of(' '));
    std::string const verb = rest.substr(0, rest.find(' '));
    std::string const argument = verb.size() < rest.size() ? rest.substr(verb.size() + 1) : std::string();
    if (verb == "replace") {
      edit.kind = Edit::kReplace;
    } else if (verb == "insert") {
      edit.kind = Edit::kInsert;
    } else if (verb == "delete" && argument.empty()) {
      edit.kind = Edit::kDelete;
    } else {
      good = false;
    }
    if (!good) {
      problem = path + ":" + std::to_string(number) +
                ": not an edit (line N [page P]: replace TEXT | insert TEXT | delete)";
      return std::nullopt;
    }
    edit.line = line - 1;
    edit.text = argument;
    edits.push_back(std::move(edit));
  }
  return edits;
}

// The source as lines (without their line ends) and whether the last one ended with one.
struct Source {
  std::vector<std::string> lines;
  bool finalNewline = true;

  static Source fromText(std::string const& text) {
    Source source;
    std::string::size_type start = 0;
    while (start < text.size()) {
      std::string::size_type const end = text.find('\n', start);
      if (end == std::string::npos) {
        source.lines.push_back(text.substr(start));
        source.finalNewline = false;
        break;
      }
      source.lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return source;
  }
  [[nodiscard]] std::string text() const {
    std::string joined;
    for (size_t index = 0; index < lines.size(); ++index) {
      joined += lines[index];
      if (index + 1 < lines.size() || finalNewline) {
        joined += '\n';
      }
    }
    return joined;
  }
  // False for a line beyond the end (an insert may add a line right after the last).
  bool apply(Edit const& edit) {
    if (edit.line > lines.size() || (edit.line == lines.size() && edit.kind != Edit::kInsert)) {
      return false;
    }
    auto const at = lines.begin() + static_cast<std::ptrdiff_t>(edit.line);
    switch (edit.kind) {
    case Edit::kReplace:
      *at = edit.text;
      break;
    case Edit::kInsert:
      lines.insert(at, edit.text);
      break;
    case Edit::kDelete:
      lines.erase(at);
      break;
    }
    return true;
  }
};

// A page's bytes in the node serialisation.
std::string pageBytes(std::shared_ptr<hxt::PageNode> const& page) {
  auto data = std::make_shared<hxc::Data>();
  hxc::DataWriter writer;
  if (!page || !writer.initWithData(data) || page->serialiseTo(writer)) {
    return "<page not serialisable>";
  }
  return std::string(reinterpret_cast<char const*>(data->ptr()), data->size());
}

// The first page index at which two page lists differ ("" when they agree), as a message.
std::string comparePages(std::vector<std::shared_ptr<hxt::PageNode>> const& expected,
                         std::vector<std::shared_ptr<hxt::PageNode>> const& got, size_t first = 0) {
  if (first + got.size() != expected.size()) {
    return std::to_string(first + got.size()) + " pages instead of " + std::to_string(expected.size());
  }
  for (size_t index = 0; index < got.size(); ++index) {
    if (expected[first + index] != got[index] && pageBytes(expected[first + index]) != pageBytes(got[index])) {
      return "page " + std::to_string(first + index + 1) + " differs";
    }
  }
  return std::string();
}

double milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// One engine, the document's source in memory, and the runs over it.
class LiveSession {
public:
  LiveSession(Arguments const& arguments, std::filesystem::path file)
      : _arguments(arguments), _file(std::move(file)) {}

  std::shared_ptr<hxc::BaseError<>> setUp(std::shared_ptr<hxc::Data> format, std::string const& text) {
    _overlay = std::make_shared<hxt::ReadWriteFileSystemProxy>();
    (void)_overlay->safeInit();
    _source = Source::fromText(text);
    _overlay->addTextFile(hxc::String(text), hxc::String(_file.filename().string()));
    auto error = _setup.setUp(_file.parent_path(), _arguments.unicode, std::move(format), _overlay);
    if (!error) {
      _setup.core->_enterExtendedMode = true;
    }
    return error;
  }

  Source& source() { return _source; }
  void publishSource() {
    _overlay->addTextFile(hxc::String(_source.text()), hxc::String(_file.filename().string()));
  }

  // Runs the job, with the application's bounds of a document run (a document that loops
  // shipping pages or making errors ends); a run that starts afresh sees none of the files
  // earlier runs wrote (a run from a snapshot gets the snapshot's files back anyway).
  std::shared_ptr<hxt::TexResult> run(std::shared_ptr<hxt::TexJob> const& job) {
    job->setDocumentRunBounds();
    if (!job->startingState()) {
      _setup.layer->reset();
    }
    return _setup.core->execute(job);
  }

  std::shared_ptr<hxt::TexResult> straightRun(uint64_t revision, std::set<hxt::StoppingPoint> points = {}) {
    auto job = std::make_shared<hxt::TexJob>();
    (void)job->init(hxc::String(_file.string()), 0, revision, points, nullptr);
    return run(job);
  }

  std::shared_ptr<hxt::FileAccessSet> fileAccessSet() const { return _setup.fileAccessSet; }
  // Writing a PDF reads the distribution's glyph list, which the set-up's kpsewhich run has found:
  // no kpsewhich of its own is started then.
  void useFoundGlyphList() { hxt::coretext::useDistributionGlyphListAt(_setup.distributionGlyphListPath()); }

private:
  Arguments const& _arguments;
  std::filesystem::path _file;
  hxt::tool::TexToolSetup _setup;
  std::shared_ptr<hxt::ReadWriteFileSystemProxy> _overlay;
  Source _source;
};

bool writePdf(std::shared_ptr<hxt::NodeDocument> const& document,
              std::shared_ptr<hxt::FileAccessSet> const& access, std::filesystem::path const& pdf) {
  if (!document || document->pages().empty()) {
    return true;
  }
  hxt::CGPDFNodeOutput output;
  hxt::Metadata metadata;
  metadata.creationTime = hxt::outputCreationTimeFromEnvironment();
  std::shared_ptr<hxc::BaseError<>> failure = output.init(access, pdf.string(), metadata);
  if (!failure) {
    document->writeToOutput(output);
    failure = output.writeToDiskAndCleanup();
  }
  if (failure) {
    std::cerr << "hxt-live: cannot write " << pdf.string() << ": " << failure->message << std::endl;
    return false;
  }
  return true;
}

std::shared_ptr<hxt::NodeDocument> documentOf(std::shared_ptr<hxt::TexResult> const& result) {
  return result->createDocument();
}

int editMode(Arguments const& arguments, LiveSession& session, std::filesystem::path const& file,
             std::vector<Edit> const& edits, std::filesystem::path const& outputFolder) {
  std::string const stem = file.stem().string();
  hxc::String const path(file.string());
  auto context = std::make_shared<hxt::LiveTypesetContext>();
  (void)context->safeInit(0);
  context->updatePath(path);
  if (arguments.stallSteps) {
    context->setStallStepLimits(*arguments.stallSteps, *arguments.stallSteps);
  }
  uint64_t revision = 1;
  // This shard's edits: [first, last) of the script; those before are made before the first run.
  size_t const first = static_cast<size_t>(edits.size() * arguments.shard / arguments.shards);
  size_t const last = static_cast<size_t>(edits.size() * (arguments.shard + 1) / arguments.shards);
  for (size_t index = 0; index < first; ++index) {
    if (!session.source().apply(edits[index])) {
      std::cerr << "hxt-live: edit " << index + 1 << ": line " << edits[index].line + 1 << " is not in the file"
                << std::endl;
      return 2;
    }
  }
  if (first > 0) {
    session.publishSource();
  }
  bool const none = first == last;
  uint64_t page = none || !edits[first].page ? 0 : *edits[first].page;
  // The first run: from the start to the end, with snapshots at the first line and just before
  // the first edit (as when the document is opened with the caret there).
  hxt::LiveTypesetWorkspaceSnapshot snapshot{hxc::Range(static_cast<int64_t>(page), 2), revision, path,
                                             none ? 0 : static_cast<int64_t>(edits[first].line),
                                             session.source().lines.size()};
  auto [job, error] = context->jobForSnapshot(snapshot);
  if (!job) {
    std::cerr << "hxt-live: no first job" << (error ? ": " + error->message.getStdString() : "") << std::endl;
    return 2;
  }
  auto const started = Clock::now();
  std::shared_ptr<hxt::TexResult> result = session.run(job);
  (void)context->updateFromResult(*result, false);
  std::cout << "first run: " << std::fixed << std::setprecision(1) << milliseconds(Clock::now() - started)
            << " ms, " << (context->document() ? context->document()->pages().size() : 0) << " pages, result "
            << result->resultCode << std::endl;
  bool failed = false;
  size_t verified = 0;
  if (arguments.pdf) {
    session.useFoundGlyphList();
  }
  if (arguments.pdf && !writePdf(context->document(), session.fileAccessSet(), outputFolder / (stem + ".pdf"))) {
    return 2;
  }
  for (size_t index = first; index < last; ++index) {
    Edit const& edit = edits[index];
    if (!session.source().apply(edit)) {
      std::cerr << "hxt-live: edit " << index + 1 << ": line " << edit.line + 1 << " is not in the file"
                << std::endl;
      return 2;
    }
    if (edit.page) {
      page = *edit.page;
    } else if (context->document()) {
      page = hxt::tool::pageShowingLine(*context->document(), file.filename().string(), edit.line);
    }
    auto const edited = Clock::now();
    session.publishSource();
    context->didEdit(edit.line, path);
    ++revision;
    snapshot = hxt::LiveTypesetWorkspaceSnapshot{hxc::Range(static_cast<int64_t>(page), 2), revision, path,
                                                 static_cast<int64_t>(edit.line), session.source().lines.size()};
    auto [liveJob, liveError] = context->jobForSnapshot(snapshot);
    size_t shipped = 0;
    uint64_t startLine = 0;
    bool fromState = false;
    if (liveJob) {
      fromState = liveJob->startingState() != nullptr;
      startLine = fromState ? liveJob->startingState()->_stoppingPoint.line : 0;
      result = session.run(liveJob);
      shipped = result->partial ? result->partial->pages().size() : 0;
      (void)context->updateFromResult(*result, false);
    } else if (liveError) {
      std::cerr << "hxt-live: edit " << index + 1 << ": " << liveError->message << std::endl;
      return 2;
    }
    double const elapsed = milliseconds(Clock::now() - edited);
    std::cout << "edit " << index + 1 << ": line " << edit.line + 1 << ": " << std::fixed << std::setprecision(1)
              << elapsed << " ms, "
              << (fromState ? "from line " + std::to_string(startLine + 1) : std::string("from the start"))
              << ", " << shipped << " pages shipped, " << context->savedStates().size() << " saved states ("
              << context->savedStateBytes() / (1024 * 1024) << " MB)"
              << (liveJob ? ", result " + std::to_string(result->resultCode) : std::string()) << std::endl;
    if (arguments.pdf && !writePdf(context->document(), session.fileAccessSet(),
                                   outputFolder / (stem + "-edit-" + std::to_string(index + 1) + ".pdf"))) {
      return 2;
    }
    if (arguments.verify) {
      // The merged document against a straight run of the same source: the pages up to the last
      // visible one when the live run ended there (later pages are older by design), else all.
      std::shared_ptr<hxt::TexResult> const straight = session.straightRun(revision);
      auto const expected = documentOf(straight);
      auto const& merged = context->document()->pages();
      size_t const upTo = context->completeDocument() ? std::max(merged.size(), expected->pages().size())
                                                      : std::min(merged.size(), static_cast<size_t>(page + 2));
      std::vector<std::shared_ptr<hxt::PageNode>> const shown(
          merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(std::min(upTo, merged.size())));
      std::vector<std::shared_ptr<hxt::PageNode>> const wanted(
          expected->pages().begin(), expected->pages().begin() + static_cast<std::ptrdiff_t>(std::min(upTo, expected->pages().size())));
      std::string const difference = comparePages(wanted, shown);
      ++verified;
      if (!difference.empty()) {
        std::cout << "edit " << index + 1 << ": the merged document differs from a straight run: " << difference
                  << std::endl;
        failed = true;
      }
    }
    if (arguments.catchUp) {
      auto const caughtFrom = Clock::now();
      auto [catchup, catchupError] = context->catchupJob(snapshot);
      if (!catchup) {
        std::cerr << "hxt-live: edit " << index + 1 << ": no catch-up job"
                  << (catchupError ? ": " + catchupError->message.getStdString() : "") << std::endl;
        return 2;
      }
      result = session.run(catchup);
      (void)context->updateFromResult(*result, true);
      std::cout << "catch-up " << index + 1 << ": " << std::fixed << std::setprecision(1)
                << milliseconds(Clock::now() - caughtFrom) << " ms, result " << result->resultCode << ", "
                << context->savedStates().size() << " saved states ("
                << context->savedStateBytes() / (1024 * 1024) << " MB)" << std::endl;
    }
  }
  if (arguments.verify) {
    std::cout << "verified " << verified << " of " << edits.size() << " edits" << std::endl;
  }
  return failed ? 1 : 0;
}

// An edit of line k that changes the typeset text: the first letter of a word (after a blank)
// becomes 'x' (or 'y' when it is an 'x'). None for a line without such a word.
std::optional<Edit> letterEdit(Source const& source, uint64_t line) {
  std::string text = source.lines[line];
  for (size_t index = 1; index < text.size(); ++index) {
    char const c = text[index];
    if (text[index - 1] == ' ' && c >= 'a' && c <= 'z' && index + 1 < text.size() && text[index + 1] >= 'a' &&
        text[index + 1] <= 'z' && text.find('%') > index) {
      text[index] = c == 'x' ? 'y' : 'x';
      Edit edit;
      edit.line = line;
      edit.kind = Edit::kReplace;
      edit.text = text;
      return edit;
    }
  }
  return std::nullopt;
}

int checkMode(Arguments const& arguments, LiveSession& session, std::filesystem::path const& file) {
  hxc::String const name(file.filename().string());
  Source const original = session.source();
  std::shared_ptr<hxt::TexResult> const straight = session.straightRun(1);
  auto const expected = documentOf(straight);
  std::cout << "straight run: " << expected->pages().size() << " pages, result " << straight->resultCode << std::endl;
  // Snapshots in small batches: each image is several megabytes.
  constexpr size_t kBatch = 8;
  // This shard's lines: of the checked lines, those at its places for the snapshots, and apart
  // from them, of the lines that can be edited, those at its places for the edits (so that each
  // shard has its share of both).
  std::vector<uint64_t> lines;
  std::set<uint64_t> snapshotLines;
  std::set<uint64_t> editLines;
  for (uint64_t line = 0, place = 0, editPlace = 0; line < original.lines.size(); line += arguments.checkStep, ++place) {
    bool const snapshot = place % arguments.shards == arguments.shard;
    bool edit = false;
    if (arguments.checkEdits && line > 0 && letterEdit(original, line)) {
      edit = editPlace++ % arguments.shards == arguments.shard;
    }
    if (snapshot) {
      snapshotLines.insert(line);
    }
    if (edit) {
      editLines.insert(line);
    }
    if (snapshot || edit) {
      lines.push_back(line);
    }
  }
  size_t checked = 0;
  size_t editsChecked = 0;
  int failures = 0;
  for (size_t start = 0; start < lines.size(); start += kBatch) {
    std::set<hxt::StoppingPoint> points;
    for (size_t index = start; index < std::min(lines.size(), start + kBatch); ++index) {
      if (snapshotLines.count(lines[index])) {
        points.insert(hxt::StoppingPoint(lines[index], name, hxt::StoppingPoint::kLine, hxt::StoppingPoint::kSnapshot));
      }
      if (editLines.count(lines[index])) {
        points.insert(hxt::StoppingPoint(lines[index] - 1, name, hxt::StoppingPoint::kLine,
                                         hxt::StoppingPoint::kSnapshot));
      }
    }
    std::shared_ptr<hxt::TexResult> batch = session.straightRun(1, points);
    std::map<hxt::StoppingPoint, std::shared_ptr<hxt::SavedState>> states = std::move(batch->savedStates);
    batch.reset();
    for (size_t index = start; index < std::min(lines.size(), start + kBatch); ++index) {
      uint64_t const line = lines[index];
      if (!snapshotLines.count(line)) {
        continue;
      }
      auto const found = states.find(hxt::StoppingPoint(line, name, hxt::StoppingPoint::kLine, hxt::StoppingPoint::kSnapshot));
      if (found == states.end()) {
        continue; // a line the main loop never stood on (inside a group read at once, or after \end)
      }
      auto job = std::make_shared<hxt::TexJob>();
      (void)job->init(hxc::String(file.string()), 0, 2, {}, found->second);
      std::shared_ptr<hxt::TexResult> const resumed = session.run(job);
      ++checked;
      std::string difference;
      if (resumed->resultCode != straight->resultCode || !resumed->partial || !resumed->partial->ranToEnd()) {
        difference = "the run ended differently (result " + std::to_string(resumed->resultCode) + ")";
      } else {
        difference = comparePages(expected->pages(), resumed->partial->pages(), resumed->partial->firstPageIndex());
      }
      if (!difference.empty()) {
        std::cout << "line " << line + 1 << ": from its snapshot: " << difference << std::endl;
        ++failures;
      }
    }
    if (arguments.checkEdits) {
      for (size_t index = start; index < std::min(lines.size(), start + kBatch); ++index) {
        uint64_t const line = lines[index];
        std::optional<Edit> const edit = letterEdit(original, line);
        if (!edit || line == 0 || !editLines.count(line)) {
          continue;
        }
        auto const before = states.find(hxt::StoppingPoint(line - 1, name, hxt::StoppingPoint::kLine,
                                                           hxt::StoppingPoint::kSnapshot));
        if (before == states.end()) {
          continue;
        }
        session.source() = original;
        session.source().apply(*edit);
        session.publishSource();
        std::shared_ptr<hxt::TexResult> const editedStraight = session.straightRun(3);
        auto const wanted = documentOf(editedStraight);
        auto job = std::make_shared<hxt::TexJob>();
        (void)job->init(hxc::String(file.string()), 0, 4, {}, before->second);
        std::shared_ptr<hxt::TexResult> const resumed = session.run(job);
        ++editsChecked;
        std::string difference;
        if (resumed->resultCode != editedStraight->resultCode || !resumed->partial) {
          difference = "the run ended differently (result " + std::to_string(resumed->resultCode) + ")";
        } else {
          auto const merged = expected->documentByMergingPartial(resumed->partial);
          difference = comparePages(wanted->pages(), merged->pages());
        }
        if (!difference.empty()) {
          std::cout << "line " << line + 1 << ": edited, from the snapshot before it: " << difference << std::endl;
          ++failures;
        }
      }
      session.source() = original;
      session.publishSource();
    }
  }
  std::cout << "checked " << checked << " snapshots";
  if (arguments.checkEdits) {
    std::cout << " and " << editsChecked << " edits";
  }
  std::cout << ", " << failures << " differences" << std::endl;
  return failures == 0 && checked > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  std::string problem;
  if (!parseArguments(argc, argv, arguments, problem)) {
    return usage(problem);
  }
  std::error_code ec;
  std::filesystem::path const file = std::filesystem::absolute(arguments.file, ec);
  std::ifstream in(file, std::ios::binary);
  if (ec || !std::filesystem::is_regular_file(file, ec) || !in.is_open()) {
    return usage("cannot read " + arguments.file);
  }
  std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Edit> edits;
  if (!arguments.edits.empty()) {
    std::optional<std::vector<Edit>> const script = readScript(arguments.edits, problem);
    if (!script) {
      return usage(problem);
    }
    edits = *script;
  }
  std::shared_ptr<hxc::Data> const format =
      hxt::tool::TexToolSetup::readFormat(arguments.format, file.parent_path(), &problem);
  if (!format) {
    return usage(problem);
  }
  std::filesystem::path const outputFolder =
      arguments.outputDir.empty() ? file.parent_path() : std::filesystem::absolute(arguments.outputDir, ec);
  std::filesystem::create_directories(outputFolder, ec);
  LiveSession session(arguments, file);
  if (auto error = session.setUp(format, text)) {
    std::cerr << "hxt-live: cannot set up the engine: " << error->message << std::endl;
    return 2;
  }
  int const code = arguments.checkStep != 0 ? checkMode(arguments, session, file)
                                            : editMode(arguments, session, file, edits, outputFolder);
  hxc::cout.flush();
  hxc::cerr.flush();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // As hxt-tex: the system reclaims the engine's tables whole.
  std::_Exit(code);
}
