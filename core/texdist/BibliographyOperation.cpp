// zd::BibliographyOperation, zd::BibtexOperation, zd::Bibtex8Operation, zd::BiberOperation.
#include "core/texdist/BibliographyOperation.h"

#include "common/core/CharacterSet.h"
#include "common/core/Data.h"
#include "common/system/FileUtilities.h"
#include "core/texdist/TexliveDistributionManager.h"
#include "core/typeset/LocalTypesetJob.h"
#include "core/typeset/TranscriptFileNames.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/TypesetResult.h"
#include "core/typeset/TypesetRuns.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "tex/files/FolderConfinement.h"

namespace zd {

// Runs one bibliography tool (bibtex, bibtex8 or biber) for a typeset job and turns what it
// printed into issues. Before the run, preprocess patches the tool's input files if the output
// folder is not the project folder, so that names of project files still resolve. typeset then
// runs the base step, checks the files that were read and, if none was refused, hands the output
// to the parser for that tool. The tools share one cached base path, from which the names of their
// files are built, and differ in arguments, patched file and parser. The text helpers keep the
// encoding a file was read in, so that it can be written back the same way.
TexdistTextFile readTexdistTextFile(hxc::String const& path) {
  TexdistTextFile file;
  // UTF-8 goes first because it can fail on bytes that do not fit it. Mac OS Roman gives single
  // bytes a meaning of their own, so tried first it would also accept UTF-8 files and garble their
  // accents.
  for (hxc::Encoding const encoding : {hxc::Encoding::UTF8, hxc::Encoding::MacRoman}) {
    auto [text, read] = hxc::stringFromPathWithEncoding(path, encoding);
    if (read) {
      file.text = text;
      file.encoding = encoding;
      file.read = true;
      break;
    }
  }
  return file;
}

bool writeTexdistTextFile(hxc::String const& path, hxc::String const& text, hxc::Encoding encoding) {
  // Text that cannot be encoded gives no data, and the file on disk is then left as it was.
  auto const data = text.dataWithEncoding(encoding);
  return data && !hxc::writeAtomicallyToPath(data, path);
}

namespace {

// "&", "<", ">", '"' and "'" as XML entities, and back.
hxc::String bibliographyXMLEscaped(hxc::String const& text) {
  // The ampersand goes first. Replaced last, it would also hit the entities just made, and "<"
  // would end as "&amp;lt;".
  return text.stringByReplacingAllOccurences(hxc::String("&"), hxc::String("&amp;"))
      .stringByReplacingAllOccurences(hxc::String("<"), hxc::String("&lt;"))
      .stringByReplacingAllOccurences(hxc::String(">"), hxc::String("&gt;"))
      .stringByReplacingAllOccurences(hxc::String("\""), hxc::String("&quot;"))
      .stringByReplacingAllOccurences(hxc::String("'"), hxc::String("&apos;"));
}

// The reverse order of the escaping: "&amp;" goes last, so that "&amp;lt;" becomes the text "&lt;"
// and not "<".
hxc::String bibliographyXMLUnescaped(hxc::String const& text) {
  return text.stringByReplacingAllOccurences(hxc::String("&lt;"), hxc::String("<"))
      .stringByReplacingAllOccurences(hxc::String("&gt;"), hxc::String(">"))
      .stringByReplacingAllOccurences(hxc::String("&quot;"), hxc::String("\""))
      .stringByReplacingAllOccurences(hxc::String("&apos;"), hxc::String("'"))
      .stringByReplacingAllOccurences(hxc::String("&amp;"), hxc::String("&"));
}

// The first match of "\<command>{...}" with its names pointed at the project folder where a
// file of that name (with the extension added when missing) is there.
hxc::String bibliographyRewriteNames(hxc::String const& text, char const* command, char const* extension,
                                     hxc::String const& home) {
  std::vector<hxc::Range> const ranges =
      text.findRangesOfRegex(hxc::String("\\\\") + hxc::String(command) + hxc::String("\\{([^}]*)\\}"));
  // Range 0 is the whole command and range 1 the list between the braces; fewer than two means the
  // command is not in the text.
  if (ranges.size() < 2) {
    return text;
  }
  std::vector<hxc::String> items;
  hxc::String const list = text.substringFromRange(ranges[1]);
  // Split on every comma, empty pieces kept, so that the list keeps its shape.
  uint64_t start = 0;
  // Runs one step past the last character so that the final piece is stored too. For "refs,more"
  // the pieces end at index 4 and at index 9, the length; an empty list gives one empty piece.
  for (uint64_t index = 0; index <= list.length(); ++index) {
    if (index == list.length() || list.at(index) == U',') {
      items.push_back(list.substring(start, index - start));
      start = index + 1;
    }
  }
  std::vector<hxc::String> mapped;
  for (hxc::String const& item : items) {
    hxc::String const trimmed = item.stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
    hxc::String candidate = home.stringByAppendingPathComponent(trimmed);
    // "refs" is looked up as "refs.bib" and "refs.bib" as it stands, while "my.refs" becomes
    // "my.refs.bib". The extension serves the lookup alone and is not added to the name written
    // back.
    if (candidate.pathExtension().lowercase() != hxc::String(extension)) {
      candidate = candidate.stringByAppendingPathExtension(hxc::String(extension));
    }
    // Names not found in the project, such as a style of the distribution, stay as they are for
    // the tool's own search. An empty piece is ruled out because its candidate would be built from
    // the project folder's own path.
    bool const local = trimmed.length() > 0 && !trimmed.pathIsAbsolute() && hxc::fileExistsAtPath(candidate);
    // Relies on the output folder lying directly inside the project folder: "refs" becomes
    // "../refs", and a name that already climbs, "../shared", becomes "../../shared".
    mapped.push_back(local ? hxc::String("../") + trimmed : trimmed);
  }
  hxc::String joined;
  for (std::size_t i = 0; i < mapped.size(); ++i) {
    joined = i == 0 ? mapped[i] : joined + hxc::String(",") + mapped[i];
  }
  return text.stringByReplacingRange(ranges[1], joined);
}

using BibliographyIssues = std::vector<std::shared_ptr<ZendriTypesetIssue>>;

std::shared_ptr<ZendriTypesetIssue> bibliographyError(hxc::String const& text, hxc::String const& file) {
  return ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kError, text, -1, -1, file);
}

// The rest of the line after the prefix, trimmed; empty when the line does not start with it.
hxc::String bibliographyAfterPrefix(hxc::String const& line, char const* prefix) {
  hxc::String const start(prefix);
  // A line that holds nothing after the prefix gives an empty string as well, so callers treat
  // both cases alike by testing the length.
  if (!line.hasPrefix(start)) {
    return hxc::String();
  }
  return line.substringFromIndex(start.length()).stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
}

// The number of bibtex's closing "(There was 1 error message)" or "(There were N error
// messages)"; -1 when it printed neither.
int64_t bibtexErrorMessageCount(std::vector<hxc::String> const& lines) {
  // Searched from the end, since the count is a closing line and earlier output could resemble it.
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    hxc::String const trimmed = line->stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
    if (trimmed == hxc::String("(There was 1 error message)")) {
      return 1;
    }
    // "(There were 3 error messages)" leaves "3 error messages)", which has the suffix and reads
    // as 3. "(There were 2 warnings)" fails the suffix test and the search goes on.
    hxc::String const count = bibliographyAfterPrefix(trimmed, "(There were ");
    if (count.length() > 0 && count.hasSuffix(hxc::String(" error messages)"))) {
      int64_t const value = count.integerValue();
      return value > 0 ? value : -1;
    }
  }
  return -1;
}

// What a bibtex (or bibtex8) run that ended with the status said, as our BibTeX's step lists it
// (see the header), the transcript named by its file name. `home`: the project's folder when the
// run was in the output folder, whose names of the project's files begin with "../" (they are
// named as the project names them), else empty.
BibliographyIssues bibtexIssuesOfEnd(int64_t status, hxc::String const& output, hxc::String const& transcriptName,
                                     hxc::String const& home) {
  BibliographyIssues issues;
  if (status != 2 && status != 3) {
    return issues; // 0 spotless (or warnings, from Debian's bibtex), 1 warnings: nothing failed
  }
  hxc::String const see = hxc::String(" (see ") + transcriptName + hxc::String(")");
  std::vector<hxc::String> const lines = output.lines();
  // What our BibTeX lists as the files it did not find, in the order bibtex names them.
  for (hxc::String const& line : lines) {
    for (char const* kind : {"style", "database"}) {
      hxc::String name = bibliographyAfterPrefix(line, (std::string("I couldn't open ") + kind + " file ").c_str());
      if (name.length() == 0) {
        continue;
      }
      // Undoes the "../" that the rewritten auxiliary file gave the name: "../refs.bib" is shown
      // as "refs.bib" if the project has that file. Otherwise the name stays as bibtex printed it.
      if (home.length() > 0 && name.hasPrefix(hxc::String("../")) &&
          hxc::fileExistsAtPath(home.stringByAppendingPathComponent(name.substringFromIndex(3)))) {
        name = name.substringFromIndex(3);
      }
      // A name the distribution refused to read (openin_any=r) is there: the issue says so, in
      // our BibTeX's words.
      bool hidden = false;
      for (hxc::String const& part : name.splitOnSeparator(hxc::String("/"))) {
        hidden = hidden || hxt::isHiddenComponent(part.getStdString());
      }
      issues.push_back(bibliographyError(
          hidden ? hxc::String("BibTeX: I can't read from ") + hxc::String(kind) + hxc::String(" file (") +
                       hxc::String(hxt::readRefusalReason(hxt::EReadRefusal::HiddenName)) + hxc::String("): ") + name
                 : hxc::String("BibTeX could not find ") + name,
          name));
    }
  }
  // A fatal stop gets its own message in place of the count, after the errors for files that did
  // not open.
  if (status == 3) {
    issues.push_back(bibliographyError(hxc::String("BibTeX stopped with a fatal error") + see, transcriptName));
    return issues;
  }
  int64_t const count = bibtexErrorMessageCount(lines);
  // Without a readable count the text is "BibTeX: errors (see thesis.blg)"; with 3 it is "BibTeX:
  // 3 errors (see thesis.blg)".
  hxc::String const counted = count < 0    ? hxc::String("BibTeX: errors")
                              : count == 1 ? hxc::String("BibTeX: 1 error")
                                           : hxc::String("BibTeX: ") + hxc::String(std::to_string(count)) + " errors";
  issues.push_back(bibliographyError(counted + see, transcriptName));
  return issues;
}

// What a biber run that ended with the status said (see the header).
BibliographyIssues biberIssuesOfEnd(int64_t status, hxc::String const& output, hxc::String const& transcriptName,
                                    hxc::String const& /*home*/) {
  // The project folder is not needed here; the parameter is there to fit the IssuesOfEnd pointer
  // type.
  BibliographyIssues issues;
  if (status == 0) {
    return issues; // warnings alone end with 0
  }
  hxc::String const see = hxc::String(" (see ") + transcriptName + hxc::String(")");
  hxc::String source; // the database biber read last
  for (hxc::String const& line : output.lines()) {
    // Remembered line by line, so that an error further down is put to the database announced last
    // before it.
    hxc::String const found = bibliographyAfterPrefix(line, "INFO - Found BibTeX data source '");
    if (found.hasSuffix(hxc::String("'"))) {
      source = found.substring(0, found.length() - 1).lastPathComponent();
    }
    hxc::String message = bibliographyAfterPrefix(line, "ERROR - ");
    if (message.length() == 0) {
      continue;
    }
    // A syntax error names biber's temporary UTF-8 copy of the database; the database instead.
    char const* const subsystem = "BibTeX subsystem: ";
    hxc::String const copy = bibliographyAfterPrefix(message, subsystem);
    int64_t const comma = copy.findSubstring(hxc::String(","));
    if (source.length() > 0 && comma > 0 && copy.substring(0, comma).findSubstring(hxc::String("biber_tmp_")) >= 0) {
      message = hxc::String(subsystem) + source + copy.substringFromIndex(comma);
    }
    issues.push_back(bibliographyError(hxc::String("Biber: ") + message + see, transcriptName));
  }
  // The caller takes an empty list for a clean run, so a failure without any "ERROR - " line still
  // has to give one issue.
  if (issues.empty()) {
    issues.push_back(bibliographyError(
        hxc::String("Biber ended with status ") + hxc::String(std::to_string(status)) + see, transcriptName));
  }
  return issues;
}

} // namespace

// ---- BibliographyOperation ----

void BibliographyOperation::reportIssuesOfEnd(IssuesOfEnd issuesOfEnd) {
  if (outcome()->status() != TypesetOperationOutcomeStatusSucceeded) {
    return; // a run that could not start or failed outright has logged why, and the run ends
  }
  auto const job = typesetJob();
  // The project folder is passed just when the run was elsewhere; an empty one tells the parser
  // that there is no "../" to take off. Without a task the output is empty and the exit status
  // alone decides.
  BibliographyIssues const issues =
      issuesOfEnd(_terminationCode, _task ? _task->output : hxc::String(), logFile().lastPathComponent(),
                  job && job->outputDirectoryDiffersFromHome() ? job->homeDirectory() : hxc::String());
  if (issues.empty()) {
    return;
  }
  // Set before the job is looked at, so the outcome is marked even if there is no result left to
  // take the issues.
  outcome()->setBibliographyCompiledCleanly(false);
  if (job && job->result()) {
    job->result()->log()->addZendriCreatedTypesetIssues(sandboxRefusalsOfIssues(issues));
  }
}

BibliographyIssues BibliographyOperation::sandboxRefusalsOfIssues(BibliographyIssues issues) const {
  auto const job = typesetJob();
  if (!job) {
    return issues;
  }
  // In the sandbox a hidden database or style is not there at all: the tool's "could not find"
  // is the refusal it stands for, judged on the disk as the check after an unconfined run
  // judges it, and named as the project names it.
  std::string const home = job->homeDirectory().getStdString();
  std::string const run = taskDirectory().getStdString();
  for (auto& issue : issues) {
    std::string const text = issue->text().getStdString();
    std::string name;
    // These openings must match the texts built in bibtexIssuesOfEnd and biberIssuesOfEnd, or the
    // refusal goes unnoticed. The BibTeX text ends with the name and needs no closing mark.
    // Biber's goes on, as in "Biber: Cannot find 'refs.bib'! (see thesis.blg)", so its name ends
    // at the quote and exclamation mark.
    for (auto const& [opening, closing] : {std::pair<std::string, std::string>{"BibTeX could not find ", ""},
                                           std::pair<std::string, std::string>{"Biber: Cannot find '", "'!"}}) {
      if (text.starts_with(opening)) {
        size_t const end = closing.empty() ? text.size() : text.find(closing, opening.size());
        name = end == std::string::npos ? std::string() : text.substr(opening.size(), end - opening.size());
      }
    }
    // Issues of another kind, such as the error count, have no name to judge and pass through
    // unchanged.
    if (name.empty()) {
      continue;
    }
    // A name of the project's own files is given relative to the project already (the issues
    // drop the "../" the run in the output folder was given).
    std::error_code missing;
    std::filesystem::path full =
        (name.front() == '/' ? std::filesystem::path(name) : std::filesystem::path(run) / name).lexically_normal();
    // A relative name is tried in the folder of the run first, then in the project. symlink_status
    // looks at the link itself, so a link whose target is missing still counts as found, and with
    // the error code a failed lookup does not throw.
    if (name.front() != '/' && !std::filesystem::exists(std::filesystem::symlink_status(full, missing))) {
      full = (std::filesystem::path(home) / name).lexically_normal();
    }
    // With the project at "/p", "/p/.old/a.bib" gives ".old/a.bib", which is inside, while
    // "/q/a.bib" gives "../q/a.bib", whose first part marks it as outside. Inside names are judged
    // relative to the project, others by their full path.
    std::filesystem::path const inProject = full.lexically_relative(home);
    bool const inside = !inProject.empty() && *inProject.begin() != "..";
    hxt::EReadRefusal const refusal =
        inside ? hxt::documentReadRefusal(home, hxt::realFolder(home), inProject.string())
               : hxt::documentReadRefusal(home, hxt::realFolder(home), full.string());
    if (refusal == hxt::EReadRefusal::None) {
      continue;
    }
    hxc::String const shown(inside ? inProject.string() : name);
    // Replaces the issue in its place, so the order and the number of issues stay the same.
    issue = bibliographyError(hxc::String(_tool == TexToolBiber ? "Biber: " : "BibTeX: ") + hxc::String("I can't read from ") +
                                  hxc::String(shown.pathExtension().lowercase() == hxc::String("bst") ? "style" : "database") +
                                  hxc::String(" file (") + hxc::String(hxt::readRefusalReason(refusal)) +
                                  hxc::String("): ") + shown,
                              shown);
  }
  return issues;
}

void BibliographyOperation::safeInit(std::shared_ptr<LocalTypesetJob> const& job,
                                     std::shared_ptr<BibliographyRun> const& run) {
  TexFamilyOperation::safeInit(job);
  setPurpose(TypesetOperationPurposeBibliography);
  // Clears the cached path, so that the next baseJobPath call works it out for the job and run
  // given here.
  _baseJobPath = hxc::String();
  setBibliographyRun(run);
}

// Worked out on the first call and then kept, so the run has to be set before anything asks for a
// path. Without a job the empty result is not cached, and a later call tries again. Job "thesis"
// with output folder "/p/out" gives "/p/out/thesis".
hxc::String BibliographyOperation::baseJobPath() {
  if (_baseJobPath.length() > 0) {
    return _baseJobPath;
  }
  auto const job = typesetJob();
  if (!job) {
    return hxc::String();
  }
  hxc::String const name = _run ? _run->bibliographyName() : hxc::String();
  _baseJobPath = job->outputDirectory().stringByAppendingPathComponent(name.length() > 0 ? name : job->jobname());
  return _baseJobPath;
}

hxc::String BibliographyOperation::auxFile() { return baseJobPath().stringByAppendingPathExtension(hxc::String("aux")); }
hxc::String BibliographyOperation::operandFile() { return baseJobPath(); }
hxc::String BibliographyOperation::outputFile() { return baseJobPath().stringByAppendingPathExtension(hxc::String("bbl")); }
hxc::String BibliographyOperation::logFile() { return baseJobPath().stringByAppendingPathExtension(hxc::String("blg")); }
// Joined as plain text because "-blx" belongs to the file name and is not an extension: "thesis"
// gives "thesis-blx.bib".
hxc::String BibliographyOperation::biblatexIntermediateBIBFile() { return baseJobPath() + hxc::String("-blx.bib"); }
hxc::String BibliographyOperation::biblatexIntermediateXMLFile() { return baseJobPath() + hxc::String(".run.xml"); }

std::set<hxc::String> BibliographyOperation::intermediatePaths() {
  std::set<hxc::String> paths = TexFamilyOperation::intermediatePaths();
  auto const job = typesetJob();
  // Listed when the run works in the project folder itself, where these files land beside the
  // user's own.
  if (job && !job->outputDirectoryDiffersFromHome()) {
    paths.insert(auxFile());
    paths.insert(outputFile());
    paths.insert(logFile());
    paths.insert(biblatexIntermediateBIBFile());
    paths.insert(biblatexIntermediateXMLFile());
  }
  return paths;
}

// ---- BibtexOperation ----

void BibtexOperation::safeInit(std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<BibliographyRun> const& run) {
  BibliographyOperation::safeInit(job, run);
  setTool(TexToolBibtex);
}

hxc::String BibliographyOperation::operandName() {
  auto const job = typesetJob();
  hxc::String const name = _run ? _run->bibliographyName() : hxc::String();
  // The default run has no bibliography name and falls back to the job name; without a job the
  // name is empty.
  return safeOperandName(name.length() > 0 ? name : job ? job->jobname() : hxc::String());
}

std::vector<hxc::String> BibtexOperation::arguments() {
  // Relative to the working folder, the output folder (see the header).
  return {operandName()};
}

bool BibtexOperation::preprocess() {
  if (!TexFamilyOperation::preprocess()) {
    return false;
  }
  // Has to happen before the tool starts, since bibtex takes the database and style names from the
  // auxiliary file.
  fixAuxFilesForZendriTempDirectory();
  return true;
}

// Two passes, the second over the result of the first. With refs.bib in the project,
// "\bibdata{refs}" becomes "\bibdata{../refs}", while "\bibstyle{plain}" stays unless the project
// has its own plain.bst.
hxc::String BibtexOperation::auxTextForTempDirectory(hxc::String const& text, hxc::String const& homeDirectory) {
  return bibliographyRewriteNames(bibliographyRewriteNames(text, "bibdata", "bib", homeDirectory), "bibstyle", "bst",
                                  homeDirectory);
}

void BibtexOperation::fixAuxFilesForZendriTempDirectory() {
  auto const job = typesetJob();
  if (!job || !job->outputDirectoryDiffersFromHome()) {
    return;
  }
  std::vector<hxc::String> auxFiles;
  // A named run has one auxiliary file of its own. The default run takes those of the job's .tex
  // documents, since bibtex follows the main file into the auxiliary files of included chapters.
  if (_run && _run->bibliographyName().length() > 0) {
    auxFiles.push_back(auxFile());
  } else {
    for (auto const& document : job->allLatexDocumentCommons()) {
      hxc::String const path = document->filePath();
      if (path.pathExtension().lowercase() == hxc::String("tex")) {
        hxc::String const aux = job->auxPathFromTexPath(path);
        if (aux.length() > 0) {
          auxFiles.push_back(aux);
        }
      }
    }
  }
  for (hxc::String const& aux : auxFiles) {
    TexdistTextFile const file = readTexdistTextFile(aux);
    // An auxiliary file that cannot be read is passed over, so that the others still get their
    // rewrite.
    if (!file.read) {
      continue;
    }
    hxc::String const rewritten = auxTextForTempDirectory(file.text, job->homeDirectory());
    // A file with nothing to change is not written again. The result of a write is not used: after
    // a failed one bibtex gets the names as they were.
    if (rewritten != file.text) {
      (void)writeTexdistTextFile(aux, rewritten, file.encoding);
    }
  }
}

bool BibliographyOperation::checkTheFilesTheRunRead(bool checkWritten) {
  // The names come from the tool's transcript. BIBINPUTS and BSTINPUTS are the TeX search path
  // variables for databases and styles.
  auto const [refusedName, refusal] = firstRefusedRead(
      [this](NameVisitor const& check) { (void)forEachBibliographyInput(logFile(), check); }, checkWritten,
      {"BIBINPUTS", "BSTINPUTS"});
  if (refusal == hxt::EReadRefusal::None) {
    return true;
  }
  bool const style = refusedName.pathExtension().lowercase() == hxc::String("bst");
  // The .bbl file goes with the failure, so that a later LaTeX pass cannot typeset what was taken
  // from the refused file.
  failRefusedRead(hxc::String(_tool == TexToolBiber ? "Biber: " : "BibTeX: ") + hxc::String("I can't read from ") +
                      hxc::String(style ? "style" : "database") +
                      hxc::String(" file (") + hxc::String(hxt::readRefusalReason(refusal)) + hxc::String("): ") +
                      refusedName + hxc::String(". The run read it, so the bibliography it made was removed."),
                  {outputFile()});
  return false;
}

void BibtexOperation::typeset() {
  TexFamilyOperation::typeset();
  // Comes before the change for status 2 below, which would otherwise turn a step failed by the
  // check back into a success.
  if (!checkTheFilesTheRunRead(false)) {
    return;
  }
  // Status 2 means bibtex reported errors but ran to its end. It has to count as a success here,
  // because reportIssuesOfEnd lists nothing for a step that did not succeed.
  if (_terminationCode == 2) {
    outcome()->setStatus(TypesetOperationOutcomeStatusSucceeded);
  }
  reportIssuesOfEnd(bibtexIssuesOfEnd);
}

void Bibtex8Operation::safeInit(std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<BibliographyRun> const& run) {
  BibtexOperation::safeInit(job, run);
  // Must follow the base call, which sets the tool to plain bibtex.
  setTool(TexToolBibtex8);
}

// "--wolfgang" asks bibtex8 for its very large table sizes, so that big databases fit.
std::vector<hxc::String> Bibtex8Operation::arguments() {
  // The run's own aux file, as bibtex's: a refsection's "<job>1-blx" is not the job's.
  return {hxc::String("--wolfgang"), operandName()};
}

// ---- BiberOperation ----

void BiberOperation::safeInit(std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<BibliographyRun> const& run) {
  BibliographyOperation::safeInit(job, run);
  setTool(TexToolBiber);
}

// Biber takes the control file biblatex writes, not the auxiliary file, so "thesis" gives
// "thesis.bcf".
hxc::String BiberOperation::operandFile() {
  return baseJobPath().stringByAppendingPathExtension(hxc::String("bcf"));
}

void BiberOperation::typeset() {
  TexFamilyOperation::typeset();
  // Biber reads whatever data source it is given, the distribution's read rule aside.
  if (!checkTheFilesTheRunRead(true)) {
    return;
  }
  // Unlike bibtex's status 2, no exit status is changed first: what the base step did not count as
  // a success gets no issues here.
  reportIssuesOfEnd(biberIssuesOfEnd);
}

std::vector<hxc::String> BiberOperation::arguments() {
  auto const job = typesetJob();
  // Just the file name, because the tool runs in the folder that holds the file.
  hxc::String const operand = job ? job->operandFileForTexTool(TexToolBiber).lastPathComponent() : hxc::String();
  return {safeOperandName(operand)};
}

std::set<hxc::String> BiberOperation::intermediatePaths() {
  std::set<hxc::String> paths = BibliographyOperation::intermediatePaths();
  auto const job = typesetJob();
  if (job && !job->outputDirectoryDiffersFromHome()) {
    paths.insert(operandFile());
    paths.insert(baseJobPath().stringByAppendingPathExtension(hxc::String("rng")));
  }
  return paths;
}

bool BiberOperation::preprocess() {
  if (!TexFamilyOperation::preprocess()) {
    return false;
  }
  // Done before the run, as the packaged biber unpacks itself into this cache at start and does so
  // afresh when the folder is gone.
  if (isBiberCacheCorrupted()) {
    deleteBiberCache();
  }
  fixBCFFileForZendriTempDirectory();
  return true;
}

// Judged by a single file that a full cache contains. A cache not made yet, or one without a known
// path, also counts as corrupted; deleteBiberCache then finds nothing to delete.
bool BiberOperation::isBiberCacheCorrupted() {
  hxc::String const cache = TexliveDistributionManager::biberCachePath();
  if (cache.length() == 0) {
    return true;
  }
  return !hxc::fileExistsAtPath(cache.stringByAppendingPathComponent(hxc::String("inc/lib/Biber/LaTeX/recode_data.xml")));
}

void BiberOperation::deleteBiberCache() {
  hxc::String const cache = TexliveDistributionManager::biberCachePath(); // only a checked cache folder
  // The length test keeps an empty path from ever reaching the delete call.
  if (cache.length() > 0 && hxc::folderExistsAtPath(cache)) {
    (void)hxc::deletePath(cache);
  }
}

hxc::String BiberOperation::bcfTextForTempDirectory(hxc::String const& text, hxc::String const& homeDirectory) {
  // Newer biblatex writes more attributes after "datatype"; the name is matched without greed.
  auto const matches = text.findAllRangesOfRegexInRange(
      hxc::String("<bcf:datasource\\s+type=\"file\"\\s+datatype=\"bib\\w*tex\\w*\"[^>]*>(.+?)</bcf:datasource>"),
      hxc::Range{0, text.length()});
  hxc::String rewritten = text;
  // Walked from the last match to the first, because the ranges were measured in the original
  // text. With names at 100 and 300, putting a longer path in at 300 leaves the position 100
  // valid; the other way round the second range would be off.
  for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
    if (match->size() < 2 || (*match)[1].length == 0) {
      continue;
    }
    // The file on disk has the plain name, so "a&amp;b.bib" is looked up as "a&b.bib" and the path
    // is escaped again when written. Unlike the names in auxiliary files, it is tested with no
    // extension added.
    hxc::String const name = bibliographyXMLUnescaped(text.substringFromRange((*match)[1]));
    hxc::String const candidate = homeDirectory.stringByAppendingPathComponent(name);
    // Absolute names already resolve from any folder, and names the project does not have are left
    // for biber's own search.
    if (!name.pathIsAbsolute() && hxc::fileExistsAtPath(candidate)) {
      rewritten = rewritten.stringByReplacingRange((*match)[1], bibliographyXMLEscaped(candidate));
    }
  }
  return rewritten;
}

void BiberOperation::fixBCFFileForZendriTempDirectory() {
  auto const job = typesetJob();
  if (!job || !job->outputDirectoryDiffersFromHome()) {
    return;
  }
  hxc::String const bcf = job->bcfPath();
  TexdistTextFile const file = readTexdistTextFile(bcf);
  if (!file.read) {
    return;
  }
  hxc::String const rewritten = bcfTextForTempDirectory(file.text, job->homeDirectory());
  // Written back just when a name changed. Patching the same file again changes nothing more,
  // since the replaced names are absolute by then.
  if (rewritten != file.text) {
    (void)writeTexdistTextFile(bcf, rewritten, file.encoding);
  }
}

} // namespace zd
