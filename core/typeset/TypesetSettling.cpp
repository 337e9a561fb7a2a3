// Settling a local run's passes: after the chain's last engine pass, the job compares what that
// pass wrote with what it read, and while the cross-reference files (aux, contents and other
// lists, outlines, index and glossary inputs, Biber's control file) differ, or the pass's
// transcript asks for a rerun, it runs the bibliography and index steps whose input changed
// and one more engine pass, up to kMostEnginePasses engine passes in all. Runs on the job's
// queue thread, inside the completion of the pass the decision follows. A run that defers its
// settling (a live catch-up) is judged alike, but keeps the pass it owes for its owner to run as
// a run of its own, whose chain is that pass's steps and whose passes count on from the run's.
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

void LocalTypesetJob::watchLastEnginePass(Operations const& chain) {
  std::lock_guard<std::mutex> lock(_mutex);
  _watchedPass.reset();
  _heldTail.clear();
  _settleSteps.clear();
  _settlingVerdict = SettlingVerdict::None;
  _owedSettlingPass.reset();
  _settlingIssue.reset();
  if (!settlesPasses() && !_defersSettling) {
    return;
  }
  auto last = std::find_if(chain.rbegin(), chain.rend(), [](auto const& step) {
    return step && step->purpose() == TypesetOperationPurposeTypeset;
  });
  if (last == chain.rend()) {
    return; // a build script, or no engine pass at all
  }
  _watchedPass = *last;
  _heldTail.assign(last.base(), chain.end());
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

bool LocalTypesetJob::transcriptTextAsksForRerun(std::string_view transcript) {
  // The transcript's lines as one text in lower case, a line of TeX's full width (79) joined to
  // the next: a warning broken there reads as written.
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
    text.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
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

hxc::String LocalTypesetJob::bibliographyInputOf(std::shared_ptr<BibliographyRun> const& run,
                                                 PassInputs const& files) {
  if (bibliographyTool() == TexToolBiber) {
    auto control = files.find(jobname().stringByAppendingPathExtension("bcf"));
    return control == files.end() ? hxc::String() : control->second;
  }
  // BibTeX reads the citations, databases and style of the aux files (an included file's own
  // aux file among them); a multibib bibliography has an aux file of its own name.
  hxc::String const own = run && run->bibliographyName().length() > 0
                              ? run->bibliographyName().stringByAppendingPathExtension("aux")
                              : hxc::String();
  std::string read;
  for (auto const& [name, digest] : files) {
    if (name.pathExtension().lowercase() != "aux" || (own.length() > 0 && name != own)) {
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
      if (line.starts_with("\\citation{") || line.starts_with("\\bibdata{") || line.starts_with("\\bibstyle{")) {
        read.append(line);
        read.push_back('\n');
      }
      start = end + 1;
    }
  }
  return hxc::String(read);
}

LocalTypesetJob::SettleInputs LocalTypesetJob::settleInputsSnapshot() {
  SettleInputs inputs;
  inputs.files = passInputsSnapshot();
  for (auto const& run : configuration()->params()->bibliographyRuns()) {
    if (run) {
      inputs.bibliographyInputs[run->bibliographyName()] = bibliographyInputOf(run, inputs.files);
    }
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

} // namespace

LocalTypesetJob::Operations LocalTypesetJob::settlingSteps(SettleInputs const& before, SettleInputs const& after,
                                                           std::vector<hxc::String> const& changed) {
  Operations added;
  auto self = std::static_pointer_cast<LocalTypesetJob>(shared_from_this());
  auto const chainTypesetter = typesetter();
  auto const params = configuration()->params();
  for (auto const& run : params->bibliographyRuns()) {
    if (!run) {
      continue;
    }
    auto was = before.bibliographyInputs.find(run->bibliographyName());
    auto now = after.bibliographyInputs.find(run->bibliographyName());
    if (was == before.bibliographyInputs.end() || now == after.bibliographyInputs.end() || was->second == now->second) {
      continue;
    }
    if (auto step = chainTypesetter->bibliographyOperationForJobAndBibliographyRun(self, run)) {
      added.push_back(step);
    }
  }
  bool indexStepAdded = false;
  for (auto const& run : params->indexerRuns()) {
    if (!run) {
      continue;
    }
    bool const inputChanged = std::any_of(changed.begin(), changed.end(), [&](hxc::String const& name) {
      return name.pathExtension().lowercase() == run->infileExtension().lowercase();
    });
    if (!inputChanged) {
      continue;
    }
    if (auto step = chainTypesetter->indexingOperationForJobAndIndexerRun(self, run)) {
      added.push_back(step);
      indexStepAdded = true;
    }
  }
  if (indexStepAdded) {
    // A combined split index is split again from what the pass wrote.
    setIndexInputPreprocessed(false);
  }
  auto enginePass = chainTypesetter->typesetOperationForJob(self);
  if (!enginePass) {
    return {};
  }
  added.push_back(enginePass);
  return added;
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

LocalTypesetJob::Operations LocalTypesetJob::chainSettlingOn() {
  std::optional<SettlingPass> from;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    from = _settlingFrom;
  }
  if (!from) {
    return typesetter()->operationsForJob(std::static_pointer_cast<LocalTypesetJob>(shared_from_this()));
  }
  return settlingSteps(from->before, from->after, from->changed);
}

LocalTypesetJob::SettleDecision LocalTypesetJob::settleAfterPass() {
  SettleDecision decision;
  bool defers = false;
  int passes = 0;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    defers = _defersSettling;
    passes = _settlingFrom ? _settlingFrom->passes : 0;
  }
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
  if (after.files == before.files) {
    return settled(); // the next pass would read exactly what this one read
  }
  std::vector<hxc::String> const changed = typesetSettlingChangedNames(before.files, after.files);
  std::vector<hxc::String> readBack;
  for (auto const& name : changed) {
    if (fileIsReadBackByTheNextPass(name)) {
      readBack.push_back(name);
    }
  }
  // A rerun request is among the last lines of a transcript: a long one is read as its head and tail.
  auto const transcript = intermediateTranscript(jobname().stringByAppendingPathExtension("log"));
  bool const asked = transcript && transcriptTextAsksForRerun(transcript->bytes);
  if (readBack.empty() && !asked) {
    return settled();
  }
  hxc::String const changes = readBack.empty() ? hxc::String("asked for a rerun in its transcript")
                                               : hxc::String("changed ") + typesetSettlingNames(readBack);
  if (passes >= kMostEnginePasses) {
    hxc::String const text = hxc::String("Typesetting did not settle in ") + typesetSettlingPasses(passes) +
                             ": the last pass still " + changes +
                             ", so page numbers and cross-references may be wrong.";
    decision.logLine = text + "\n";
    decision.issue =
        ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(hxt::kWarning, text, -1, -1, hxc::String());
    judged(SettlingVerdict::DidNotSettle, std::nullopt, decision.issue);
    return decision;
  }
  if (defers) {
    // The owner runs the next pass, as a run of its own.
    decision.logLine = hxc::String("The engine runs again once typing pauses (pass ") +
                       hxc::String(std::to_string(passes + 1)) + " of at most " +
                       hxc::String(std::to_string(kMostEnginePasses)) + "): the pass before " + changes + ".\n";
    judged(SettlingVerdict::Owed, SettlingPass{before, std::move(after), changed, passes});
    return decision;
  }

  decision.added = settlingSteps(before, after, changed);
  if (decision.added.empty()) {
    return decision; // no engine pass can be made: the chain as it stands
  }
  decision.logLine = hxc::String("Running the engine again (pass ") + hxc::String(std::to_string(passes + 1)) +
                     " of at most " + hxc::String(std::to_string(kMostEnginePasses)) + "): the pass before " +
                     changes + ".\n";
  return decision;
}

} // namespace zd
