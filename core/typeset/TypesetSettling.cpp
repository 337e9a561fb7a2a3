// Settling a local run's passes: after an engine pass the job compares what that pass wrote
// with what it read, and while the cross-reference files (aux, contents and other lists,
// outlines, index and glossary inputs, Biber's control file) differ, or the pass's transcript
// asks for a rerun or for BibTeX, it runs the bibliography and index steps whose input changed
// since they last ran and one more engine pass, up to kMostEnginePasses engine passes in all.
// The decision is made after every pass that ran, in place of the rest of the chain's passes
// (the index is made again after each pass that moved its entries, as latexmk does). Runs on
// the job's queue thread, inside the completion of the pass the decision follows.
//
// A run that defers its settling (a live catch-up) decides alike but makes no more engine passes
// than its chain has; what the decision after its last one asks for is kept as the pass the run
// owes, with what the settling learnt, and its owner runs it later as a run of its own, whose
// chain is that pass's steps, whose passes count on from the run's, and which decides (and
// defers) in turn.
#include <algorithm>
#include <set>
#include <string>

#include "common/core/Data.h"
#include "common/system/FileUtilities.h"
#include "core/typeset/LocalTypesetJob.h"
#include "core/typeset/Typesetter.h"
#include "core/typeset/TypesetRuns.h"
#include "core/typeset/ZendriTypesetIssue.h"

namespace zd {

bool LocalTypesetJob::settlesPasses() const {
  return typesetBehaviour() != TypesetBehaviourLive;
}

std::shared_ptr<hxc::Data> LocalTypesetJob::intermediateFileData(hxc::String const& name) {
  if (name.length() == 0 || name.hasPrefix("/") || name.findSubstring("..") >= 0) {
    return nullptr;
  }
  return hxc::readFromPath(outputDirectory().stringByAppendingPathComponent(name));
}

std::optional<BoundedTranscript> LocalTypesetJob::intermediateTranscript(hxc::String const& name) {
  if (name.length() == 0 || name.hasPrefix("/") || name.findSubstring("..") >= 0) {
    return std::nullopt;
  }
  return BoundedTranscript::readPath(outputDirectory().stringByAppendingPathComponent(name));
}

bool LocalTypesetJob::judgesPasses() const {
  if (settlesPasses()) {
    return true;
  }
  std::lock_guard<std::mutex> lock(_mutex);
  return _defersSettling;
}

void LocalTypesetJob::watchEnginePasses(Operations const& chain) {
  bool const settles = settlesPasses();
  std::lock_guard<std::mutex> lock(_mutex);
  _watchedPass.reset();
  _heldPasses.clear();
  _heldTail.clear();
  _settleSteps.clear();
  _settlingVerdict = SettlingVerdict::None;
  _owedSettlingPass.reset();
  _settlingIssue.reset();
  if (!settles && !_defersSettling) {
    return;
  }
  auto const isPass = [](auto const& step) { return step && step->purpose() == TypesetOperationPurposeTypeset; };
  auto last = std::find_if(chain.rbegin(), chain.rend(), isPass);
  if (last == chain.rend()) {
    return; // a build script, or no engine pass at all
  }
  auto const lastPass = last.base() - 1;
  _heldTail.assign(lastPass + 1, chain.end());
  auto const first = std::find_if(chain.begin(), chain.end(), isPass);
  _watchedPass = *first;
  _heldPasses.assign(first + 1, lastPass + 1);
  _passesBeforeDeferring = static_cast<int>(std::count_if(chain.begin(), chain.end(), isPass));
}

hxc::String LocalTypesetJob::auxiliaryStepKey(std::shared_ptr<TypesetOperation> const& operation) {
  if (!operation) {
    return hxc::String();
  }
  if (operation->purpose() == TypesetOperationPurposeBibliography) {
    auto const run = operation->bibliographyRun();
    return hxc::String("bibliography ") + (run ? run->bibliographyName() : hxc::String());
  }
  if (operation->purpose() == TypesetOperationPurposeIndexing && operation->indexerRun()) {
    auto const& run = *operation->indexerRun();
    return hxc::String("index ") + run.label() + "|" + run.logExtension() + "|" + run.infileExtension() + "|" +
           run.outfileExtension() + "|" + run.subIndexIdentifier() + "|" + run.stylesheet();
  }
  return hxc::String();
}

void LocalTypesetJob::noteAuxiliaryStepRuns(std::shared_ptr<TypesetOperation> const& operation) {
  hxc::String const key = auxiliaryStepKey(operation);
  if (key.length() == 0) {
    return;
  }
  auto planned = _plannedAuxiliaryInputs.find(operation);
  if (planned != _plannedAuxiliaryInputs.end()) {
    _auxiliaryInputs[key] = planned->second;
    _plannedAuxiliaryInputs.erase(planned);
    return;
  }
  // A step of the chain: what it reads now.
  PassInputs const files = passInputsSnapshot();
  _auxiliaryInputs[key] = operation->purpose() == TypesetOperationPurposeBibliography
                              ? bibliographyInputOf(operation->bibliographyRun(), files)
                              : indexInputOf(operation->indexerRun(), files);
}

void LocalTypesetJob::operationWillRun(std::shared_ptr<TypesetOperation> const& operation) {
  bool watched = false;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    watched = operation && operation == _watchedPass;
  }
  if (watched) {
    _watchedPassInputs = settleInputsSnapshot();
  }
  if (operation &&
      (operation->purpose() == TypesetOperationPurposeBibliography ||
       operation->purpose() == TypesetOperationPurposeIndexing) &&
      judgesPasses()) {
    noteAuxiliaryStepRuns(operation);
  }
}

bool LocalTypesetJob::fileIsReadBackByTheNextPass(hxc::String const& name) const {
  // Pictures a pass made are not read back as cross references; one remade on every pass (a
  // creation date inside) would otherwise never let the passes settle.
  static std::set<hxc::String> const pictures{"pdf", "png", "jpg", "jpeg", "eps", "ps", "svg", "gif", "tif", "tiff"};
  static std::set<hxc::String> const readBack{"aux", "toc", "lof", "lot", "loa", "lol", "out", "bcf", "nav",
                                              "snm", "vrb", "brf", "tdo", "idx", "glo", "acn", "nlo", "slo"};
  hxc::String const extension = name.pathExtension().lowercase();
  if (pictures.count(extension) > 0 || fileIsWrittenOnlyForTheUser(name)) {
    return false;
  }
  if (readBack.count(extension) > 0) {
    return true;
  }
  for (auto const& run : configuration()->params()->indexerRuns()) {
    if (run && extension == run->infileExtension().lowercase()) {
      return true;
    }
  }
  // What a package writes under the job's name (\jobname.ext) is read back by that package.
  return name.lastPathComponent().stringByDeletingPathExtension() == jobname();
}

bool LocalTypesetJob::transcriptAsksForRerun(std::shared_ptr<hxc::Data> const& transcript) {
  if (!transcript || transcript->size() == 0) {
    return false;
  }
  return transcriptTextAsksForRerun(
      std::string_view(reinterpret_cast<char const*>(transcript->ptr()), static_cast<size_t>(transcript->size())));
}

namespace {

// The transcript's lines as one text, a line of TeX's full width (79) joined to the next: a
// warning broken there reads as written.
std::string typesetSettlingJoinedLines(std::string_view transcript) {
  std::string text;
  text.reserve(transcript.size());
  size_t lineLength = 0;
  for (char const c : transcript) {
    if (c == '\n') {
      if (lineLength != 79) {
        text.push_back('\n');
      }
      lineLength = 0;
      continue;
    }
    ++lineLength;
    text.push_back(c);
  }
  return text;
}

std::string typesetSettlingLowercase(std::string text) {
  for (char& c : text) {
    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return text;
}

} // namespace

bool LocalTypesetJob::transcriptTextAsksForRerun(std::string_view transcript) {
  std::string const text = typesetSettlingLowercase(typesetSettlingJoinedLines(transcript));
  // "Label(s) may have changed. Rerun to get cross-references right.", "Table widths have
  // changed. Rerun LaTeX.", "Please rerun LaTeX.", "Need rerun to sync position" ...
  static char const* const requests[] = {"rerun to ", "rerun latex", "please rerun", "need rerun"};
  for (char const* request : requests) {
    for (size_t at = text.find(request); at != std::string::npos; at = text.find(request, at + 1)) {
      char const before = at > 0 ? text[at - 1] : ' ';
      bool const wordStart = !(before >= 'a' && before <= 'z');
      // A box's contents shown in the transcript (a line starting "[]") is the document's text.
      size_t const lineStart = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
      if (wordStart && text.compare(lineStart, 2, "[]") != 0) {
        return true;
      }
    }
  }
  return false;
}

std::vector<std::string> LocalTypesetJob::transcriptTextAsksForBibtexOn(std::string_view transcript) {
  // biblatex:  "Package biblatex Warning: Please (re)run BibTeX on the file(s):", then one name
  // a line after the package's continuation mark, "(biblatex)   main1-blx", up to "(biblatex)
  // and rerun LaTeX afterwards."
  std::string const text = typesetSettlingJoinedLines(transcript);
  std::string const lower = typesetSettlingLowercase(text);
  std::vector<std::string> names;
  static std::string_view constexpr request = "please (re)run bibtex";
  static std::string_view constexpr files = " on the file(s):";
  for (size_t at = lower.find(request); at != std::string::npos; at = lower.find(request, at + 1)) {
    size_t const lineEnd = std::min(lower.find('\n', at), lower.size());
    size_t const on = lower.find(files, at);
    if (on == std::string::npos || on > lineEnd) {
      continue;
    }
    for (size_t line = lineEnd + 1; line < text.size();) {
      size_t const end = std::min(text.find('\n', line), text.size());
      std::string_view entry(text.data() + line, end - line);
      line = end + 1;
      // The continuation mark, "(biblatex)", then the name after blanks.
      if (!entry.starts_with("(") || entry.find(')') == std::string_view::npos) {
        break;
      }
      entry.remove_prefix(entry.find(')') + 1);
      while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) {
        entry.remove_prefix(1);
      }
      while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\r' || entry.back() == '\t')) {
        entry.remove_suffix(1);
      }
      if (entry.empty() || typesetSettlingLowercase(std::string(entry)).starts_with("and rerun")) {
        break;
      }
      bool const plain = entry.size() <= 255 && entry.front() != '.' && entry.front() != '-' &&
                         std::none_of(entry.begin(), entry.end(), [](char c) {
                           return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
                         });
      if (plain && std::find(names.begin(), names.end(), entry) == names.end()) {
        names.emplace_back(entry);
      }
    }
  }
  return names;
}

std::vector<LocalTypesetJob::BibliographyFileNamed> LocalTypesetJob::transcriptTextNamesBibliographies(
    std::string_view transcript) {
  // LaTeX's "No file c1.bbl." for one it looked for, "(./c1.bbl" for one it read; the name
  // reaches back to the blank or the bracket before it.
  std::vector<BibliographyFileNamed> named;
  static std::string_view constexpr extension = ".bbl";
  for (size_t at = transcript.find(extension); at != std::string_view::npos; at = transcript.find(extension, at + 1)) {
    size_t const end = at + extension.size();
    auto const endsTheName = [&transcript](size_t after) {
      return after >= transcript.size() || std::string_view(")\r\n [").find(transcript[after]) != std::string_view::npos;
    };
    if (!endsTheName(end) && !(transcript[end] == '.' && endsTheName(end + 1))) {
      continue; // ".bbl" inside a longer name
    }
    size_t start = at;
    while (start > 0 && std::string_view(" (\n\r\t\"'{").find(transcript[start - 1]) == std::string_view::npos) {
      --start;
    }
    if (start == at || start == 0) {
      continue;
    }
    std::string name(transcript.substr(start, at - start));
    while (name.starts_with("./")) {
      name.erase(0, 2);
    }
    bool const missing = transcript[start - 1] == ' ' && start >= 8 && transcript.substr(start - 8, 8) == "No file ";
    bool const read = transcript[start - 1] == '(';
    if (name.empty() || (!missing && !read)) {
      continue;
    }
    auto const listed = std::find_if(named.begin(), named.end(), [&](auto const& file) { return file.name == name; });
    if (listed == named.end()) {
      named.push_back(BibliographyFileNamed{name, missing});
    } else {
      listed->missing = listed->missing || missing;
    }
  }
  return named;
}

std::vector<std::shared_ptr<BibliographyRun>> LocalTypesetJob::settlingBibliographyRuns() const {
  std::vector<std::shared_ptr<BibliographyRun>> runs;
  auto const add = [&runs](std::shared_ptr<BibliographyRun> const& run) {
    if (run && std::none_of(runs.begin(), runs.end(), [&](auto const& listed) { return *listed == *run; })) {
      runs.push_back(run);
    }
  };
  for (auto const& run : configuration()->params()->bibliographyRuns()) {
    add(run);
  }
  for (auto const& run : _requestedBibliographyRuns) {
    add(run);
  }
  return runs;
}

hxc::String LocalTypesetJob::bibliographyInputOf(std::shared_ptr<BibliographyRun> const& run,
                                                 PassInputs const& files) {
  if (bibliographyTool() == TexToolBiber) {
    auto control = files.find(jobname().stringByAppendingPathExtension("bcf"));
    return control == files.end() ? hxc::String() : control->second;
  }
  // BibTeX reads the citations, databases and style of the aux files (an included file's own
  // aux file among them); a multibib bibliography, or one a transcript asked for, has an aux
  // file of its own name, which the main bibliography does not read.
  hxc::String const own = run && run->bibliographyName().length() > 0
                              ? run->bibliographyName().stringByAppendingPathExtension("aux")
                              : hxc::String();
  std::set<hxc::String> others;
  if (own.length() == 0) {
    for (auto const& other : settlingBibliographyRuns()) {
      if (other->bibliographyName().length() > 0) {
        others.insert(other->bibliographyName().stringByAppendingPathExtension("aux"));
      }
    }
  }
  bool const relocated = outputDirectoryDiffersFromHome();
  std::string read;
  for (auto const& [name, digest] : files) {
    if (name.pathExtension().lowercase() != "aux" || (own.length() > 0 && name != own) || others.count(name) > 0) {
      continue;
    }
    auto data = intermediateFileData(name);
    if (!data) {
      continue;
    }
    read += name.getStdString() + "\n";
    std::string const text(reinterpret_cast<char const*>(data->ptr()), data->size());
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      end = end == std::string::npos ? text.size() : end;
      std::string_view const line(text.data() + start, end - start);
      if (line.starts_with("\\citation{")) {
        read.append(line);
        read.push_back('\n');
      } else if (line.starts_with("\\bibdata{") || line.starts_with("\\bibstyle{")) {
        // As the document names them, without the "../" a step in the intermediate folder adds.
        read += (relocated ? bibliographyTextInCanonicalForm(line, false) : std::string(line)) + "\n";
      }
      start = end + 1;
    }
  }
  return hxc::String(read);
}

hxc::String LocalTypesetJob::indexBaseNameIn(std::shared_ptr<IndexerRun> const& run, PassInputs const& files) {
  return run->indexBaseName(
      jobname(), configuration()->params()->usesSplitIndices(),
      [&files](hxc::String const& name) { return files.count(name) > 0; },
      [this](hxc::String const& name) {
        auto const data = intermediateFileData(name);
        return data ? hxc::String::stringFromBytesWithEncoding(data->ptr(), data->size(), hxc::Encoding::MacRoman).first
                    : hxc::String();
      });
}

hxc::String LocalTypesetJob::indexInputOf(std::shared_ptr<IndexerRun> const& run, PassInputs const& files) {
  if (!run) {
    return hxc::String();
  }
  // A named index a pass writes to a file of its own (imakeidx's \makeindex[name=aa] writes
  // aa.idx, memoir's \makeindex[lines] lines.idx) is read there; every other list is read from
  // the job's file, which the step splits when it combines several indexes.
  hxc::String const written = run->writtenBaseName(jobname(), indexBaseNameIn(run, files));
  auto const input = files.find(written.stringByAppendingPathExtension(run->infileExtension()));
  return input == files.end() ? hxc::String() : input->second;
}

hxc::String LocalTypesetJob::bibliographyFileInOutputFolder(hxc::String const& named) const {
  // A name as the engine wrote it: relative to the output folder, or through it (absolute, or
  // from the project folder when that is the engine's working folder).
  hxc::String const folder = outputDirectory().stringByDeletingSuffix("/") + "/";
  hxc::String const home = homeDirectory().stringByDeletingSuffix("/") + "/";
  hxc::String name = named;
  if (name.hasPrefix(folder)) {
    name = name.substringFromIndex(folder.length());
  } else if (folder.hasPrefix(home) && name.hasPrefix(folder.substringFromIndex(home.length()))) {
    name = name.substringFromIndex(folder.length() - home.length());
  }
  if (name.pathIsAbsolute() || name.findSubstring("..") >= 0) {
    return hxc::String();
  }
  return name;
}

bool LocalTypesetJob::auxFileNamesADatabase(hxc::String const& name) {
  auto const data = intermediateFileData(name);
  if (!data) {
    return false;
  }
  std::string_view const text(reinterpret_cast<char const*>(data->ptr()), data->size());
  return text.starts_with("\\bibdata{") || text.find("\n\\bibdata{") != std::string_view::npos;
}

bool LocalTypesetJob::firstAuxFileReadsAsNone(PassInputs const& before) {
  // What a one-page document that refers to nothing writes (latexmk writes it before the first
  // pass of a document that has no aux file, so that pass is not followed by a second one that
  // would read only this).
  static std::string_view constexpr kNothing = "\\relax \n\\gdef \\@abspage@last{1}\n";
  hxc::String const aux = jobname().stringByAppendingPathExtension("aux");
  if (before.count(aux) > 0) {
    return false;
  }
  auto const data = intermediateFileData(aux);
  return data && std::string_view(reinterpret_cast<char const*>(data->ptr()), data->size()) == kNothing;
}

LocalTypesetJob::SettleInputs LocalTypesetJob::settleInputsSnapshot() {
  SettleInputs inputs;
  inputs.files = passInputsSnapshot();
  for (auto const& run : settlingBibliographyRuns()) {
    inputs.bibliographyInputs[run->bibliographyName()] = bibliographyInputOf(run, inputs.files);
  }
  return inputs;
}

namespace {

// "a.aux, a.toc and 2 more": the names of a settling line.
hxc::String typesetSettlingNames(std::vector<hxc::String> const& names) {
  constexpr size_t kNamed = 3;
  hxc::String text;
  for (size_t i = 0; i < names.size() && i < kNamed; ++i) {
    text = text + (i == 0 ? hxc::String() : hxc::String(", ")) + names[i];
  }
  if (names.size() > kNamed) {
    text = text + " and " + hxc::String(std::to_string(names.size() - kNamed)) + " more";
  }
  return text;
}

// The names of the files whose digest differs (written, rewritten or removed).
std::vector<hxc::String> typesetSettlingChangedNames(LocalTypesetJob::PassInputs const& before,
                                                     LocalTypesetJob::PassInputs const& after) {
  std::vector<hxc::String> changed;
  for (auto const& [name, digest] : after) {
    auto was = before.find(name);
    if (was == before.end() || was->second != digest) {
      changed.push_back(name);
    }
  }
  for (auto const& [name, digest] : before) {
    if (after.count(name) == 0) {
      changed.push_back(name);
    }
  }
  return changed;
}

hxc::String typesetSettlingPasses(int passes) {
  return hxc::String(std::to_string(passes)) + (passes == 1 ? " engine pass" : " engine passes");
}

// Whether a bibliography step has anything to read: Biber's control file (Biber reads one that
// names no data source without failing), or an aux file that names a database. Citations
// without a database (a document that cites but lists no \bibliography) give BibTeX nothing to
// do but fail, and latexmk runs no BibTeX for them either.
bool typesetSettlingBibliographyHasInput(TexTool tool, hxc::String const& input) {
  if (tool == TexToolBiber) {
    return input.length() > 0;
  }
  return input.findSubstring("\\bibdata{") >= 0;
}

} // namespace

LocalTypesetJob::Operations LocalTypesetJob::dueAuxiliarySteps(SettleInputs const& before, SettleInputs const& after,
                                                               std::vector<hxc::String> const& requested) {
  Operations due;
  auto self = std::static_pointer_cast<LocalTypesetJob>(shared_from_this());
  auto const chainTypesetter = typesetter();
  for (auto const& run : settlingBibliographyRuns()) {
    hxc::String const name = run->bibliographyName();
    auto const now = after.bibliographyInputs.find(name);
    hxc::String const input = now != after.bibliographyInputs.end() ? now->second : bibliographyInputOf(run, after.files);
    if (!typesetSettlingBibliographyHasInput(bibliographyTool(), input)) {
      continue;
    }
    auto const last = _auxiliaryInputs.find(hxc::String("bibliography ") + name);
    bool needed = false;
    if (last != _auxiliaryInputs.end()) {
      needed = last->second != input; // it ran in this run: again when what it reads changed
    } else {
      auto const was = before.bibliographyInputs.find(name);
      needed = (was == before.bibliographyInputs.end() ? hxc::String() : was->second) != input ||
               std::find(requested.begin(), requested.end(), name) != requested.end() ||
               auxiliaryStepDueSinceLastCleanRun(TypesetOperationPurposeBibliography, nullptr);
    }
    if (!needed) {
      continue;
    }
    if (auto step = chainTypesetter->bibliographyOperationForJobAndBibliographyRun(self, run)) {
      due.push_back(step);
      _plannedAuxiliaryInputs[step] = input;
    }
  }
  bool indexStepAdded = false;
  for (auto const& run : configuration()->params()->indexerRuns()) {
    hxc::String const input = indexInputOf(run, after.files);
    if (input.length() == 0) {
      continue; // no index file was written
    }
    auto step = chainTypesetter->indexingOperationForJobAndIndexerRun(self, run);
    if (!step) {
      continue;
    }
    auto const last = _auxiliaryInputs.find(auxiliaryStepKey(step));
    bool needed = false;
    if (last != _auxiliaryInputs.end()) {
      needed = last->second != input;
    } else {
      needed = indexInputOf(run, before.files) != input ||
               after.files.count(indexBaseNameIn(run, after.files).stringByAppendingPathExtension(
                   run->outfileExtension())) == 0 ||
               auxiliaryStepDueSinceLastCleanRun(TypesetOperationPurposeIndexing, run);
    }
    if (needed) {
      due.push_back(step);
      _plannedAuxiliaryInputs[step] = input;
      indexStepAdded = true;
    }
  }
  if (indexStepAdded) {
    // A combined split index is split again from what the pass wrote.
    setIndexInputPreprocessed(false);
  }
  return due;
}

void LocalTypesetJob::setDefersSettlingPasses(bool defers) {
  std::lock_guard<std::mutex> lock(_mutex);
  _defersSettling = defers;
}

LocalTypesetJob::SettlingVerdict LocalTypesetJob::settlingVerdict() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _settlingVerdict;
}

std::optional<LocalTypesetJob::SettlingPass> LocalTypesetJob::owedSettlingPass() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _owedSettlingPass;
}

std::shared_ptr<ZendriTypesetIssue> LocalTypesetJob::settlingIssue() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _settlingIssue;
}

void LocalTypesetJob::settleOnFrom(SettlingPass const& owed) {
  std::lock_guard<std::mutex> lock(_mutex);
  _settlingFrom = owed;
  _defersSettling = true;
}

bool LocalTypesetJob::settlesOnFromAnEarlierRun() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _settlingFrom.has_value();
}

LocalTypesetJob::SettlingPass LocalTypesetJob::owedPassOf(Operations const& due, int passes) {
  SettlingPass owed;
  for (auto const& step : due) {
    auto const planned = _plannedAuxiliaryInputs.find(step);
    owed.steps.push_back(SettlingPass::Step{step->bibliographyRun(), step->indexerRun(),
                                            planned == _plannedAuxiliaryInputs.end() ? hxc::String()
                                                                                     : planned->second});
  }
  _plannedAuxiliaryInputs.clear(); // this run makes none of them
  owed.auxiliaryInputs = _auxiliaryInputs;
  owed.requestedBibliographyRuns = _requestedBibliographyRuns;
  owed.passes = passes;
  return owed;
}

LocalTypesetJob::Operations LocalTypesetJob::chainSettlingOn() {
  std::optional<SettlingPass> from;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    from = _settlingFrom;
  }
  auto self = std::static_pointer_cast<LocalTypesetJob>(shared_from_this());
  auto const chainTypesetter = typesetter();
  if (!from) {
    return chainTypesetter->operationsForJob(self);
  }
  // The pass the earlier run owed, made by this run: its steps, knowing what the earlier runs'
  // steps read and which bibliographies their transcripts asked for.
  _auxiliaryInputs = from->auxiliaryInputs;
  _requestedBibliographyRuns = from->requestedBibliographyRuns;
  Operations chain;
  for (auto const& owed : from->steps) {
    auto step = owed.indexerRun ? chainTypesetter->indexingOperationForJobAndIndexerRun(self, owed.indexerRun)
                                : chainTypesetter->bibliographyOperationForJobAndBibliographyRun(self, owed.bibliographyRun);
    if (step) {
      _plannedAuxiliaryInputs[step] = owed.input;
      chain.push_back(step);
    }
  }
  auto enginePass = chainTypesetter->typesetOperationForJob(self);
  if (!enginePass) {
    _plannedAuxiliaryInputs.clear();
    return {};
  }
  chain.push_back(enginePass);
  return chain;
}

LocalTypesetJob::SettleDecision LocalTypesetJob::settleAfterPass() {
  SettleDecision decision;
  bool defers = false;
  int passesBeforeDeferring = 0;
  int passes = 0;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    defers = _defersSettling;
    passesBeforeDeferring = _passesBeforeDeferring;
    passes = _settlingFrom ? _settlingFrom->passes : 0;
  }
  int const earlierPasses = passes;
  auto const judged = [this](SettlingVerdict verdict, std::optional<SettlingPass> owed = std::nullopt,
                             std::shared_ptr<ZendriTypesetIssue> issue = nullptr) {
    std::lock_guard<std::mutex> lock(_mutex);
    _settlingVerdict = verdict;
    _owedSettlingPass = std::move(owed);
    _settlingIssue = std::move(issue);
  };
  for (auto const& step : operations()) {
    passes += step->purpose() == TypesetOperationPurposeTypeset &&
                      step->outcome()->status() == TypesetOperationOutcomeStatusSucceeded
                  ? 1
                  : 0;
  }
  auto const settled = [&] {
    judged(SettlingVerdict::Settled);
    decision.next = SettleDecision::Next::Settled;
    decision.logLine = hxc::String("Typesetting settled after ") + typesetSettlingPasses(passes) + ".\n";
    return decision;
  };
  if (!_watchedPassInputs || _watchedPassInputs->files.count(hxc::String()) > 0) {
    return decision; // what the pass read cannot be told: the chain as it stands
  }
  SettleInputs const before = std::move(*_watchedPassInputs);
  _watchedPassInputs.reset();
  SettleInputs after = settleInputsSnapshot();
  if (after.files.count(hxc::String()) > 0) {
    return decision;
  }
  std::vector<hxc::String> changed = typesetSettlingChangedNames(before.files, after.files);
  if (firstAuxFileReadsAsNone(before.files)) {
    std::erase(changed, jobname().stringByAppendingPathExtension("aux"));
  }
  std::vector<hxc::String> readBack;
  for (auto const& name : changed) {
    if (fileIsReadBackByTheNextPass(name)) {
      readBack.push_back(name);
    }
  }
  // A rerun request is among the last lines of a transcript: a long one is read as its head and
  // tail. One that asks again over the very files it read would be answered with the same pages.
  auto const transcript = intermediateTranscript(jobname().stringByAppendingPathExtension("log"));
  bool const asked = !changed.empty() && transcript && transcriptTextAsksForRerun(transcript->bytes);
  // The files the transcript asks BibTeX to be run on (a refsection's aux file of its own) are
  // bibliographies of this run from now on.
  std::vector<hxc::String> requested;
  TexTool const tool = bibliographyTool();
  if (transcript && (tool == TexToolBibtex || tool == TexToolBibtex8 || tool == TexToolZendriTeXBib)) {
    for (std::string const& name : transcriptTextAsksForBibtexOn(transcript->bytes)) {
      hxc::String const file(name);
      if (after.files.count(file.stringByAppendingPathExtension("aux")) == 0) {
        continue; // no such aux file: nothing BibTeX could read
      }
      hxc::String const runName = file == jobname() ? hxc::String() : file;
      requested.push_back(runName);
      auto const runs = settlingBibliographyRuns();
      if (std::none_of(runs.begin(), runs.end(), [&](auto const& run) { return run->bibliographyName() == runName; })) {
        _requestedBibliographyRuns.push_back(runName.length() == 0 ? BibliographyRun::defaultBibliographyRun()
                                                                   : BibliographyRun::namedMultibibRun(runName));
      }
    }
  }
  if (transcript && (tool == TexToolBibtex || tool == TexToolBibtex8 || tool == TexToolZendriTeXBib)) {
    // Each other bibliography a pass reads (chapterbib's c1.bbl of the included c1.tex, from its
    // own c1.aux), as latexmk runs BibTeX on it, if its aux file names a database.
    for (auto const& file : transcriptTextNamesBibliographies(transcript->bytes)) {
      hxc::String const name = bibliographyFileInOutputFolder(hxc::String(file.name));
      if (name.length() == 0 || name == jobname() || !auxFileNamesADatabase(name.stringByAppendingPathExtension("aux"))) {
        continue;
      }
      if (file.missing && std::find(requested.begin(), requested.end(), name) == requested.end()) {
        requested.push_back(name);
      }
      auto const runs = settlingBibliographyRuns();
      if (std::none_of(runs.begin(), runs.end(), [&](auto const& run) { return run->bibliographyName() == name; })) {
        _requestedBibliographyRuns.push_back(BibliographyRun::namedMultibibRun(name));
      }
    }
  }
  // What each bibliography reads, now that the runs are known: the main one no longer reads
  // the aux files of the runs found after the pass.
  for (auto const& run : settlingBibliographyRuns()) {
    after.bibliographyInputs[run->bibliographyName()] = bibliographyInputOf(run, after.files);
  }
  Operations due = dueAuxiliarySteps(before, after, requested);
  if (readBack.empty() && !asked && due.empty()) {
    return settled(); // the next pass would read what this one read
  }
  hxc::String const changes = !readBack.empty() ? hxc::String("changed ") + typesetSettlingNames(readBack)
                              : asked           ? hxc::String("asked for a rerun in its transcript")
                                                : hxc::String("left a bibliography or an index to make again");
  if (passes >= kMostEnginePasses) {
    _plannedAuxiliaryInputs.clear();
    hxc::String const text = hxc::String("Typesetting did not settle in ") + typesetSettlingPasses(passes) +
                             ": the last pass still " + changes +
                             ", so page numbers and cross-references may be wrong.";
    decision.next = SettleDecision::Next::Settled;
    decision.logLine = text + "\n";
    decision.issue =
        ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kWarning, text, -1, -1, hxc::String());
    judged(SettlingVerdict::DidNotSettle, std::nullopt, decision.issue);
    return decision;
  }
  if (defers && passes - earlierPasses >= passesBeforeDeferring) {
    // The run has made as many passes as its chain has: the owner runs the next one, as a run
    // of its own; the steps after the chain's passes follow this one.
    decision.next = SettleDecision::Next::Settled;
    decision.logLine = hxc::String("The engine runs again once typing pauses (pass ") +
                       hxc::String(std::to_string(passes + 1)) + " of at most " +
                       hxc::String(std::to_string(kMostEnginePasses)) + "): the pass before " + changes + ".\n";
    judged(SettlingVerdict::Owed, owedPassOf(due, passes));
    return decision;
  }
  auto enginePass = typesetter()->typesetOperationForJob(std::static_pointer_cast<LocalTypesetJob>(shared_from_this()));
  if (!enginePass) {
    _plannedAuxiliaryInputs.clear();
    return decision; // no engine pass can be made: the chain as it stands
  }
  decision.next = SettleDecision::Next::Continue;
  decision.added = std::move(due);
  decision.added.push_back(enginePass);
  decision.logLine = hxc::String("Running the engine again (pass ") + hxc::String(std::to_string(passes + 1)) +
                     " of at most " + hxc::String(std::to_string(kMostEnginePasses)) + "): the pass before " +
                     changes + ".\n";
  return decision;
}

} // namespace zd
