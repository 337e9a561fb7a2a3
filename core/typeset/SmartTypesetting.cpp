// Smart typesetting: whether a step of a local run is necessary, and the file hashes by which
// changes are detected.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>


#include "common/core/Data.h"
#include "common/core/RegularFile.h"
#include "common/core/StringFormat.h"
#include "common/system/FileUtilities.h"
#include "common/system/SHA512.h"
#include "core/settings/LocalisationManager.h"
#include "core/texdist/TexDistributionIndex.h"
#include "core/texdist/TexliveDistribution.h"
#include "core/texdist/TexliveDistributionManager.h"
#include "core/typeset/LocalTypesetJob.h"
#include "core/typeset/TranscriptFileNames.h"
#include "core/typeset/TypesetConfig.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetRoute.h"

namespace zd {

hxc::String typesetHashOfUnreadableFile() {
  return hxc::String("org.zendri.typeset-hash.file-does-exist");
}

hxc::String generateTypesetHashFromPath(hxc::String const& path) {
  auto [digest, error] = hxc::sha512FromPath(path);
  if (error) {
    return typesetHashOfUnreadableFile();
  }
  return digest;
}

// In the intermediate folder the bibliography steps point the aux file's databases and style,
// and Biber's control file's data sources, at the project folder ("../refs"); the next pass
// writes them as the document names them. A pass reads neither, so what tells whether such a
// file changed leaves those "../" out: every "../" of the control file, every one of the aux
// file's \bibdata and \bibstyle lines (each database of "\bibdata{../a,../b}").
std::string bibliographyTextInCanonicalForm(std::string_view text, bool control) {
  std::string canonical;
  canonical.reserve(text.size());
  bool inBibliographyLine = false;
  for (size_t at = 0; at < text.size(); ++at) {
    if (at == 0 || text[at - 1] == '\n') {
      std::string_view const line = text.substr(at);
      inBibliographyLine = line.starts_with("\\bibdata{") || line.starts_with("\\bibstyle{");
    }
    if ((control || inBibliographyLine) && text.compare(at, 3, "../") == 0) {
      at += 2;
      continue;
    }
    canonical.push_back(text[at]);
  }
  return canonical;
}

static hxc::String smartTypesetBibliographyCanonicalDigest(hxc::String const& path, bool control) {
  auto const data = hxc::readFromPath(path);
  if (!data) {
    return typesetHashOfUnreadableFile();
  }
  std::string const canonical = bibliographyTextInCanonicalForm(
      std::string_view(reinterpret_cast<char const*>(data->ptr()), data->size()), control);
  hxc::Data const bytes(reinterpret_cast<uint8_t const*>(canonical.data()), canonical.size());
  return hxc::String(bytes.sha512().encodeAsHex()).lowercase();
}

hxc::String HashOfAUXFileInCanonicalForm(hxc::String const& path, bool canonical) {
  return canonical ? smartTypesetBibliographyCanonicalDigest(path, false) : generateTypesetHashFromPath(path);
}

hxc::String HashOfBCFFileInCanonicalForm(hxc::String const& path, bool canonical) {
  return canonical ? smartTypesetBibliographyCanonicalDigest(path, true) : generateTypesetHashFromPath(path);
}

hxc::String typesetOutputMakerRecordKey() {
  return hxc::String("org.zendri.typeset-output-maker");
}

hxc::String typesetOutputMaker(TypesetConfig const& config) {
  auto const route = TypesetRoute::ofConfiguration(config);
  hxc::String maker = route.description();
  if (auto const params = config.params()) {
    maker = maker + hxc::String("; format ") + TypesetFormatDescription(params->format());
    if (params->buildScript().length() > 0) {
      maker = maker + hxc::String("; build script ") + params->buildScript();
    }
  }
  if (route.kind != TypesetRouteKind::BuiltInEngine) {
    if (auto const distribution = TexliveDistributionManager::defaultManager()->activeDistribution()) {
      maker = maker + hxc::String("; distribution ") + distribution->baseDirectory();
    }
  }
  return maker;
}

bool LocalTypesetJob::lastCleanRunHadThisMaker() const {
  auto const record = workspace();
  auto const config = configuration();
  return record && config &&
         record->savedHashOfFileAtPathMatchesHash(typesetOutputMakerRecordKey(), typesetOutputMaker(*config));
}

// A path the run named, made absolute against the home directory and simplified.
static hxc::String smartTypesetInputPath(hxc::String const& home, hxc::String const& named) {
  hxc::String const path = named.pathIsAbsolute() ? named : home.stringByAppendingPathComponent(named);
  return path.stringBySimplifyingPath();
}

std::vector<std::string> LocalTypesetJob::distributionFolders() {
  if (auto const distribution = TexliveDistributionManager::defaultManager()->activeDistribution()) {
    return distribution->treeFolders();
  }
  return TexDistributionIndex::shared()->folders();
}

std::pair<std::vector<hxc::String>, bool> LocalTypesetJob::recordedRunInputs() const {
  hxc::String home = homeDirectory();
  hxc::String base = outputDirectory().stringByAppendingPathComponent(jobname());
  std::set<hxc::String> inputs;
  std::set<hxc::String> outputs;
  auto [recorder, recorderRead] =
      hxc::stringFromPathWithEncoding(base.stringByAppendingPathExtension("fls"), hxc::Encoding::UTF8);
  if (recorderRead) {
    // "PWD <folder>", then "INPUT <path>" and "OUTPUT <path>" lines, paths relative to PWD.
    hxc::String folder = home;
    for (auto const& line : recorder.lines()) {
      if (line.hasPrefix("PWD ")) {
        folder = line.substringFromIndex(4);
      } else if (line.hasPrefix("INPUT ") || line.hasPrefix("OUTPUT ")) {
        bool input = line.hasPrefix("INPUT ");
        hxc::String named = line.substringFromIndex(input ? 6 : 7);
        hxc::String absolute = named.pathIsAbsolute() ? named : folder.stringByAppendingPathComponent(named);
        (input ? inputs : outputs).insert(smartTypesetInputPath(home, absolute));
      }
    }
  } else {
    // Files opened with "(" and images named in "<...>".
    bool const read = forEachTranscriptFileName(
        base.stringByAppendingPathExtension("log"),
        [&](hxc::String const& name) { inputs.insert(smartTypesetInputPath(home, name)); }, false);
    if (!read) {
      return {{}, false};
    }
  }
  // A file beyond the project (a shared preamble one folder up, a figure at an absolute path) is
  // an input as the project's own are; the distribution's files are not: the user does not
  // change them, and a run reads hundreds.
  hxc::String const prefix = home.stringBySimplifyingPath().stringByDeletingSuffix("/") + "/";
  std::optional<std::vector<std::string>> distribution;
  hxc::String output = outputDirectory().stringByDeletingSuffix("/") + "/";
  std::vector<hxc::String> files;
  for (auto const& path : inputs) {
    if (path.length() == 0 || outputs.count(path) > 0 || (outputDirectoryDiffersFromHome() && path.hasPrefix(output)) ||
        path.lastPathComponent().stringByDeletingPathExtension() == jobname() || !hxc::fileExistsAtPath(path) ||
        hxc::folderExistsAtPath(path)) {
      continue;
    }
    if (!path.hasPrefix(prefix)) {
      if (!distribution) {
        distribution = distributionFolders();
      }
      if (TexDistributionIndex::foldersHold(*distribution, path.getStdString())) {
        continue;
      }
    }
    files.push_back(path);
  }
  return {files, true};
}

bool LocalTypesetJob::fileIsWrittenOnlyForTheUser(hxc::String const& name) const {
  static std::set<hxc::String> const transcripts{"log", "blg", "ilg", "glg", "nlg", "alg", "slg", "fls", "fdb_latexmk"};
  static std::set<hxc::String> const outputs{"pdf", "dvi", "xdv", "ps", "synctex", "gz"};
  hxc::String const extension = name.pathExtension().lowercase();
  if (transcripts.count(extension) > 0) {
    return true;
  }
  // The job's own output (job.pdf, job.synctex.gz ...); a PDF of another name may be a picture
  // a pass made and the next one reads.
  hxc::String const file = name.lastPathComponent();
  return outputs.count(extension) > 0 && (file.stringByDeletingPathExtension() == jobname() ||
                                          file.stringByDeletingPathExtension().stringByDeletingPathExtension() == jobname());
}

LocalTypesetJob::PassInputs LocalTypesetJob::passInputsSnapshot() {
  // Small files are read each time: a file rewritten within the clock's resolution with its
  // size unchanged (an aux file whose page number moved) must not pass for unchanged.
  constexpr uintmax_t kAlwaysReadBelow = 256u << 10;
  constexpr int kMostEntries = 10000;
  PassInputs inputs;
  std::error_code error;
  std::filesystem::path const folder(outputDirectory().getStdString());
  std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                                   error);
  int visited = 0;
  for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (++visited > kMostEntries) {
      // Too many files to tell: the empty name marks inputs that cannot be compared.
      inputs[hxc::String()] = hxc::String();
      break;
    }
    std::string const name = it->path().filename().string();
    if (it->is_directory(error)) {
      // The project's own hidden folders (version control, our intermediate folder when it is
      // not the output folder) hold nothing a pass writes.
      if (!name.empty() && name[0] == '.') {
        it.disable_recursion_pending();
      }
      continue;
    }
    if (!it->is_regular_file(error)) {
      continue;
    }
    hxc::String const relative(std::filesystem::relative(it->path(), folder, error).string());
    if (relative.length() == 0 || fileIsWrittenOnlyForTheUser(relative)) {
      continue;
    }
    hxc::String const path(it->path().string());
    uintmax_t const size = it->file_size(error);
    int64_t const modified = static_cast<int64_t>(it->last_write_time(error).time_since_epoch().count());
    auto& known = _passInputDigests[path];
    if (size >= kAlwaysReadBelow && known.size == static_cast<int64_t>(size) && known.modified == modified &&
        known.digest.length() > 0) {
      inputs[relative] = known.digest;
      continue;
    }
    hxc::String const extension = relative.pathExtension().lowercase();
    hxc::String const digest = outputDirectoryDiffersFromHome() && (extension == "aux" || extension == "bcf")
                                   ? smartTypesetBibliographyCanonicalDigest(path, extension == "bcf")
                                   : generateTypesetHashFromPath(path);
    known = PassInputDigest{static_cast<int64_t>(size), modified, digest};
    inputs[relative] = known.digest;
  }
  return inputs;
}

bool LocalTypesetJob::passWouldRepeatTheLastPass(std::shared_ptr<TypesetOperation> const& operation,
                                                 std::optional<PassInputs>& inputs) {
  inputs.reset();
  if (!operation || operation->purpose() != TypesetOperationPurposeTypeset) {
    return false;
  }
  PassInputs now = passInputsSnapshot();
  if (now.count(hxc::String()) > 0) {
    return false; // the inputs cannot be told: the pass runs and sets no comparison
  }
  if (_lastPassInputs && *_lastPassInputs == now) {
    result()->log()->addManagerLog(hxc::sprintF("%@ (%@): %@\n", GLM()->smartTypesetStepUnnecessary(),
                                                operation->summary(),
                                                hxc::String("The files it reads have not changed since the pass before.")));
    return true;
  }
  inputs = std::move(now);
  return false;
}

void LocalTypesetJob::notePassRuns(std::optional<PassInputs> inputs) {
  if (inputs) {
    _lastPassInputs = std::move(inputs);
  }
}

bool LocalTypesetJob::isOperationNecessary(std::shared_ptr<TypesetOperation> const& operation) {
  if (!smartTypeset()) {
    return true;
  }
  // Before the rules that compare with the last clean run (which has none the first time): a
  // pass over what the last pass of this run read writes what it wrote. Only a pass that runs
  // becomes the one the next is compared with: the output of a pass skipped by the rules below
  // is the last clean run's, over that run's inputs.
  std::optional<PassInputs> inputs;
  if (passWouldRepeatTheLastPass(operation, inputs)) {
    return false;
  }
  // A step added to settle the passes runs because this run's last pass changed its input.
  bool settling = false;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    settling = std::find(_settleSteps.begin(), _settleSteps.end(), operation) != _settleSteps.end();
  }
  bool const necessary = settling || isOperationNecessarySinceLastCleanRun(operation);
  if (necessary) {
    notePassRuns(std::move(inputs));
  }
  return necessary;
}

namespace {

// The job's documents by what the steps read of them.
struct SmartTypesetDocumentFiles {
  std::vector<hxc::String> databases, styles, latexSources, sources;
};

template <typename Documents>
SmartTypesetDocumentFiles smartTypesetDocumentFiles(Documents const& documents) {
  SmartTypesetDocumentFiles files;
  for (auto const& document : documents) {
    hxc::String path = document->filePath();
    if (path.length() == 0) {
      continue;
    }
    hxc::String extension = path.pathExtension().lowercase();
    if (extension == "bib") {
      files.databases.push_back(path);
    } else if (extension == "bst") {
      files.styles.push_back(path);
    } else if (extension == "tex" || extension == "rnw" || extension == "texw") {
      files.latexSources.push_back(path);
      files.sources.push_back(path);
    } else {
      files.sources.push_back(path);
    }
  }
  return files;
}

} // namespace

bool LocalTypesetJob::auxiliaryStepDueSinceLastCleanRun(TypesetOperationPurpose purpose,
                                                       std::shared_ptr<IndexerRun> const& indexerRun) {
  // The rule for bibliography and index steps, whatever their place, for a step of the chain
  // (isOperationNecessarySinceLastCleanRun, which logs the skip) and for one settling may add.
  auto workspaceRecord = workspace();
  auto const changed = hasFileBeenModifiedSinceLastTypeset();
  if (!smartTypeset() || (workspaceRecord && workspaceRecord->unsavedWorkspace()) ||
      !hxc::fileExistsAtPath(result()->output()->pdf()) || !configuration()->smartTypesetOn() || !changed ||
      !lastCleanRunHadThisMaker()) {
    return true;
  }
  auto const anyChanged = [&](std::vector<hxc::String> const& paths) {
    return std::any_of(paths.begin(), paths.end(), [&](hxc::String const& path) { return changed(path); });
  };
  if (purpose == TypesetOperationPurposeIndexing) {
    return !indexerRun || changed(indexerFilePath(indexerRun, false));
  }
  auto const files = smartTypesetDocumentFiles(allAssociatedDocumentCommons());
  std::vector<hxc::String> auxFiles;
  for (auto const& source : files.latexSources) {
    auxFiles.push_back(auxPathFromTexPath(source));
  }
  return anyChanged(files.databases) || anyChanged(files.styles) || anyChanged(auxFiles);
}

bool LocalTypesetJob::isOperationNecessarySinceLastCleanRun(std::shared_ptr<TypesetOperation> const& operation) {
  auto chain = operations();
  auto position = std::find(chain.begin(), chain.end(), operation);
  if (position == chain.end()) {
    return false;
  }
  auto workspaceRecord = workspace();
  if (workspaceRecord && workspaceRecord->unsavedWorkspace()) {
    return true;
  }
  if (!hxc::fileExistsAtPath(result()->output()->pdf())) {
    return true;
  }
  auto purpose = operation->purpose();
  if (purpose == TypesetOperationPurposeDviToPdf || purpose == TypesetOperationPurposeDviToPostScript ||
      purpose == TypesetOperationPurposePostScriptToPdf) {
    return true;
  }
  if (status() == TypesetJobStatusCompleted) {
    return false;
  }
  if (!configuration()->smartTypesetOn()) {
    return true;
  }
  auto changed = hasFileBeenModifiedSinceLastTypeset();
  if (!changed) {
    return true;
  }
  // The PDF beside the root is another maker's (the route or engine was switched since the last
  // clean run): this run makes its own, whatever files changed.
  if (!lastCleanRunHadThisMaker()) {
    return true;
  }
  size_t count = chain.size();
  if (count == 1 && purpose == TypesetOperationPurposeCustomScript) {
    return true;
  }

  auto [databases, styles, latexSources, sources] = smartTypesetDocumentFiles(allAssociatedDocumentCommons());
  // The inputs the run read that are not documents of the project (images, the project's own
  // packages and classes, data files) are not known here: the sources are joined by every file
  // the last pass's recorded inputs name, and an input that cannot be listed counts as changed.
  auto recorded = recordedRunInputs();
  if (!recorded.second) {
    sources.push_back(hxc::String());
  }
  sources.insert(sources.end(), recorded.first.begin(), recorded.first.end());

  auto anyChanged = [&](std::vector<hxc::String> const& paths) {
    for (auto const& path : paths) {
      if (changed(path)) {
        return true;
      }
    }
    return false;
  };
  auto auxFiles = [&] {
    std::vector<hxc::String> paths;
    for (auto const& source : latexSources) {
      paths.push_back(auxPathFromTexPath(source));
    }
    return paths;
  };
  auto skip = [&](char const* format, hxc::String const& reason) {
    result()->log()->addManagerLog(
        hxc::sprintF(format, GLM()->smartTypesetStepUnnecessary(), operation->summary(), reason));
    return false;
  };
  auto params = configuration()->params();
  size_t index = static_cast<size_t>(position - chain.begin());
  if (index == 0) {
    if (anyChanged(sources) || !result()->output()->exists()) {
      return true;
    }
    return skip("%@ (1/%@): %@\n\n", GLM()->sourceFilesNotModifiedSinceLastTypeset());
  }
  if (index == count - 1) {
    if (anyChanged(auxFiles())) {
      return true;
    }
    if (params->indexerRuns().empty()) {
      return skip("%@ (2/%@): %@", GLM()->noNewCitationsSinceLasteTypeset());
    }
    if (anyChanged(indexerOutputFiles())) {
      return true;
    }
    return skip("%@ (2/%@): %@", GLM()->noNewCitationsSinceLasteTypeset());
  }
  if (index == 1 && params->containsWovenR()) {
    return anyChanged(sources);
  }
  // The rule of settling's added steps (this class's own: our engine's job, which keeps no
  // record of a last clean run, always asks for them).
  switch (purpose) {
  case TypesetOperationPurposeBibliography:
    if (LocalTypesetJob::auxiliaryStepDueSinceLastCleanRun(purpose, nullptr)) {
      return true;
    }
    return skip("%@ (3/%@): %@", GLM()->bibliographyFilesNotModifiedSinceLastTypeset());
  case TypesetOperationPurposeIndexing:
    if (LocalTypesetJob::auxiliaryStepDueSinceLastCleanRun(purpose, operation->indexerRun())) {
      return true;
    }
    return skip("%@ (4/%@): %@", GLM()->indicesNotModifiedSinceLastTypeset());
  case TypesetOperationPurposeTypeset: {
    if (params->needsBibliographyCompilation()) {
      std::vector<hxc::String> bblFiles;
      for (auto const& source : latexSources) {
        bblFiles.push_back(bblPathFromTexPath(source));
      }
      if (anyChanged(bblFiles)) {
        return true;
      }
    }
    for (auto const& path : pathsOfIntermediateListFiles()) {
      if (hxc::fileExistsAtPath(path) && changed(path)) {
        return true;
      }
    }
    return skip("%@ (5/%@): %@", GLM()->noNewCitationsSinceLasteTypeset());
  }
  default: return true;
  }
}

} // namespace zd
