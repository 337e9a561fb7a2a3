// The local job's files: the intermediate folder's mirror of the project, the output brought
// out of it, the unsaved disk copy, the auxiliary paths and the intermediate files.
#include <atomic>
#include <filesystem>
#include <set>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/system/AppFolders.h"
#include "common/system/FileUtilities.h"
#include "core/settings/AlertInstanceManager.h"
#include "core/settings/LocalisationManager.h"
#include "core/settings/Settings.h"
#include "core/typeset/LocalTypesetJob.h"
#include "core/typeset/Typesetter.h"

namespace zd {

namespace {
// The too-many-directories alert is shown once per process.
std::atomic<bool> localTypesetJobMirrorAlertShown{false};
// The walk counts files as well as folders and tests the counter after raising it, so 9999 entries
// are handled and the 10000th stops it.
constexpr int64_t kLocalTypesetJobMirrorLimit = 10000;
} // namespace

// Looks at the link itself, not at what it leads to, so a dangling link still counts. The
// error_code overload makes a missing or unreadable path read as false instead of throwing.
bool LocalTypesetJob::pathIsSymbolicLink(hxc::String const& path) {
  std::error_code error;
  return std::filesystem::is_symlink(std::filesystem::path(path.getStdString()), error);
}

// Each operation hands back an error object, or null for success; the callers below test the
// result in that sense.
LocalTypesetJob::OutputFileOperations LocalTypesetJob::defaultOutputFileOperations() {
  OutputFileOperations operations;
  operations.copy = [](hxc::String const& source, hxc::String const& destination) {
    return hxc::copyPath(source, destination);
  };
  operations.move = [](hxc::String const& source, hxc::String const& destination) {
    return hxc::movePath(source, destination, true);
  };
  operations.remove = [](hxc::String const& path) { return hxc::deletePath(path); };
  return operations;
}

void LocalTypesetJob::setOutputFileOperations(OutputFileOperations operations) {
  std::lock_guard<std::mutex> lock(_mutex);
  _outputFileOperations = std::move(operations);
}

// Works on a copy taken under the lock, so a later setOutputFileOperations does not affect a
// caller already moving files. The gaps are filled after the lock is released: if just move was
// set, copy and remove come from the defaults.
LocalTypesetJob::OutputFileOperations LocalTypesetJob::outputFileOperations() const {
  OutputFileOperations operations;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    operations = _outputFileOperations;
  }
  auto defaults = defaultOutputFileOperations();
  if (!operations.copy) operations.copy = defaults.copy;
  if (!operations.move) operations.move = defaults.move;
  if (!operations.remove) operations.remove = defaults.remove;
  return operations;
}

// TeX does not create folders, so \include{chapters/one} needs a "chapters" folder under the
// output directory before its aux file can be written there. Folders are recreated by relative
// path; files are only counted.
void LocalTypesetJob::mirrorDirectoryStructureInTempDirectory() {
  if (!configuration()->params()->hiddenDirectory() || rootFilePath().length() == 0) {
    return;
  }
  hxc::String output = outputDirectory();
  // Through a linked output folder, the folders made and the entries deleted below would land in
  // the link's target.
  if (pathIsSymbolicLink(output)) {
    return;
  }
  int64_t counter = 0;
  (void)hxc::iterateOverFolder(homeDirectory(), [&](hxc::String const& relative, bool isFolder) {
    if (relative.length() == 0) {
      return hxc::IterationContinue;
    }
    // Tested before the counter is raised, so such folders do not use up the limit.
    if (isFolder && relative.hasPrefix(".")) {
      return hxc::IterationSkip;
    }
    if (++counter >= kLocalTypesetJobMirrorLimit) {
      // exchange returns the previous value, so of several jobs reaching the limit at once a
      // single one sees false and shows the alert.
      if (!localTypesetJobMirrorAlertShown.exchange(true)) {
        (void)UserAlert::alertWithTitleText(GLM()->tooManyDirectoriesWhileTypesetting(),
                                            GLM()->tooManyDirectoriesWhileTypesettingDetail() + "\n\n");
      }
      return hxc::IterationStop;
    }
    if (isFolder) {
      hxc::String target = output.stringByAppendingPathComponent(relative);
      // Anything here that is not a real folder has to go before the folder can be made. A link is
      // removed even when it leads to a folder, otherwise a pass would write through it to a place
      // outside the mirror.
      if (pathIsSymbolicLink(target) || (hxc::fileExistsAtPath(target) && !hxc::folderExistsAtPath(target))) {
        (void)hxc::deletePath(target);
      }
      (void)makeFolderWithinHome(target);
    }
    return hxc::IterationContinue;
  });
}

// Brings one file out: copied to a temporary name beside the destination and renamed over it,
// so the old file stays until the new one is complete.
static std::shared_ptr<hxc::BaseError<>> localTypesetJobReplaceFile(LocalTypesetJob::OutputFileOperations const& ops,
                                                                    hxc::String const& source,
                                                                    hxc::String const& destination) {
  // The partial file shares the destination's folder, so the final rename stays within one file
  // system. A leftover of an interrupted run is removed first; that result is ignored, as there is
  // usually none.
  hxc::String temporary = destination.stringByDeletingLastPathComponent().stringByAppendingPathComponent(
      hxc::String(".") + destination.lastPathComponent() + ".zendri-partial");
  (void)ops.remove(temporary);
  // A failed copy has touched only the partial file; the destination still holds its old content.
  if (auto error = ops.copy(source, temporary)) {
    (void)ops.remove(temporary);
    return error;
  }
  if (auto error = ops.move(temporary, destination)) {
    (void)ops.remove(temporary);
    return error;
  }
  return nullptr;
}

// Brings out the PDF, then the engine's DVI and PostScript files, then places the SyncTeX file. A
// failure does not stop the later steps; the first PDF, DVI or PostScript error is the one
// returned.
std::shared_ptr<hxc::BaseError<>> LocalTypesetJob::rearrangeJobOutput() {
  if (!outputDirectoryDiffersFromHome()) {
    return nullptr;
  }
  auto ops = outputFileOperations();
  hxc::String output = outputDirectory();
  hxc::String name = jobname();
  std::shared_ptr<hxc::BaseError<>> failure;

  hxc::String madePdf = output.stringByAppendingPathComponent(name).stringByAppendingPathExtension("pdf");
  if (hxc::fileExistsAtPath(madePdf)) {
    hxc::String destination = result()->output()->pdf();
    // The path recorded in the result wins; without one the PDF goes beside the root file.
    if (destination.length() == 0) {
      destination = rootFileExtensionlessPath().stringByAppendingPathExtension("pdf");
    }
    // The made PDF is removed only after the replacement succeeded, so a failure leaves the new
    // output in the intermediate folder.
    if (auto error = localTypesetJobReplaceFile(ops, madePdf, destination)) {
      failure = error;
    } else {
      (void)ops.remove(madePdf);
    }
  }

  std::vector<hxc::String> extensions;
  switch (configuration()->params()->typesetEngine()) {
  case TypesetEngineDviPdfm:
  case TypesetEnginePDviPdfmx: extensions = {"dvi"}; break;
  case TypesetEngineDviPsPdf: extensions = {"dvi", "ps"}; break;
  default: break;
  }
  // Unlike the PDF, these sources are copied and stay in the output folder. With the DviPsPdf
  // engine both "dvi" and "ps" are tried, and one that was not made is passed over without an
  // error.
  for (auto const& extension : extensions) {
    hxc::String source = output.stringByAppendingPathComponent(name).stringByAppendingPathExtension(extension);
    if (!hxc::fileExistsAtPath(source)) {
      continue;
    }
    hxc::String destination = rootFileExtensionlessPath().stringByAppendingPathExtension(extension);
    if (auto error = localTypesetJobReplaceFile(ops, source, destination); error && !failure) {
      failure = error;
    }
  }

  hxc::String synctexName = name + ".synctex.gz";
  // The SyncTeX file is looked for one level above the output folder and moved into it: with
  // output /p/out and job "paper", /p/paper.synctex.gz becomes /p/out/paper.synctex.gz. A failed
  // move is logged and does not change the returned error.
  hxc::String synctexSource = output.stringByDeletingLastPathComponent().stringByAppendingPathComponent(synctexName);
  if (hxc::fileExistsAtPath(synctexSource)) {
    hxc::String destination = output.stringByAppendingPathComponent(synctexName);
    if (auto error = ops.move(synctexSource, destination)) {
      hxc::cerr << "LocalTypesetJob::rearrangeJobOutput: failed to move output to destination: " << error << std::endl;
    }
  }
  return failure;
}

void LocalTypesetJob::prepareDiskCopyInUnsavedCase() {
  auto workspaceRecord = workspace();
  if (!workspaceRecord || !workspaceRecord->unsavedWorkspace()) {
    return;
  }
  auto fileSet = workspaceFileSet();
  auto root = fileSet ? fileSet->rootDocumentCommon() : nullptr;
  if (!root) {
    return;
  }
  hxc::String folder = workspaceRecord->temporaryTypesetPath();
  // A relative path would resolve against the process's current directory, so it is refused like
  // an empty one.
  if (folder.length() == 0 || !folder.pathIsAbsolute()) {
    return;
  }
  hxc::String target = folder.stringByAppendingPathComponent(kUnsavedWorkspaceFileName);
  hxc::String text = root->latexTranslation();
  if (text.length() == 0) {
    text = root->contentsStrippedOfPlatformCharacters();
  }
  auto data = text.dataWithPlatformEncoding(Settings::sharedSettings()->extendedEncoding());
  // If the encoding yields no data, nothing is written and an earlier copy stays as it is.
  if (data) {
    (void)hxc::writeAtomicallyToPath(data, target);
  }
}

// Uses the job's chain of operations, or asks the typesetter for one while the job has none. The
// set drops paths that several steps name and returns the rest sorted.
std::vector<hxc::String> LocalTypesetJob::intermediatePaths() {
  auto chain = operations();
  if (chain.empty()) {
    chain = typesetter()->operationsForJob(std::static_pointer_cast<LocalTypesetJob>(shared_from_this()));
  }
  std::set<hxc::String> paths;
  for (auto const& operation : chain) {
    auto stepPaths = operation->intermediatePaths();
    paths.insert(stepPaths.begin(), stepPaths.end());
  }
  // cleanupIntermediateFiles deletes whatever is returned here, so the whole output folder may
  // stand in only when it is not the home directory, which holds the project itself.
  if (paths.empty() && outputDirectoryDiffersFromHome()) {
    paths.insert(outputDirectory());
  }
  return std::vector<hxc::String>(paths.begin(), paths.end());
}

void LocalTypesetJob::cleanupIntermediateFiles() {
  if (rootFilePath().length() == 0) {
    return;
  }
  for (auto const& path : intermediatePaths()) {
    (void)hxc::deletePath(path);
  }
}

// With a separate output folder the aux file keeps its place in the mirrored tree: for home /p and
// output /p/out, /p/ch/one.tex gives /p/out/ch/one.aux. A source outside the home directory gives
// an empty string.
hxc::String LocalTypesetJob::auxPathFromTexPath(hxc::String const& texPath) const {
  if (!outputDirectoryDiffersFromHome()) {
    return texPath.stringByDeletingPathExtension().stringByAppendingPathExtension("aux");
  }
  hxc::String home = homeDirectory();
  if (texPath.stringByDeletingLastPathComponent().findSubstring(home) < 0) {
    return hxc::String();
  }
  home = home.stringByDeletingSuffix("/");
  int64_t at = texPath.findSubstring(home);
  // For home /p, at is 0 and the length 2, which leaves "/ch/one.tex"; the leading slash is then
  // dropped.
  hxc::String relative = texPath.substringFromIndex(static_cast<unsigned long>(at) + home.length());
  relative = relative.stringByDeletingPrefix("/");
  return outputDirectory().stringByAppendingPathComponent(
      relative.stringByDeletingPathExtension().stringByAppendingPathExtension("aux"));
}

hxc::String LocalTypesetJob::bcfPath() const {
  return outputDirectory().stringByAppendingPathComponent(jobname()).stringByAppendingPathExtension("bcf");
}

// Drops the source's subfolder, unlike auxPathFromTexPath: /p/ch/one.tex gives one.bbl directly in
// the output folder.
hxc::String LocalTypesetJob::bblPathFromTexPath(hxc::String const& texPath) const {
  return outputDirectory().stringByAppendingPathComponent(
      texPath.lastPathComponent().stringByDeletingPathExtension().stringByAppendingPathExtension("bbl"));
}

// The run picks its base name by probing names in the output folder through the two callbacks.
// That base names the output file directly, while the input name goes through writtenBaseName. The
// run must not be null.
hxc::String LocalTypesetJob::indexerFilePath(std::shared_ptr<IndexerRun> const& run, bool output) const {
  hxc::String const folder = outputDirectory();
  hxc::String const base = run->indexBaseName(
      jobname(), configuration()->params()->usesSplitIndices(),
      [&folder](hxc::String const& name) { return hxc::fileExistsAtPath(folder.stringByAppendingPathComponent(name)); },
      [&folder](hxc::String const& name) {
        // Mac Roman assigns a character to every byte value, so text in another encoding still
        // decodes. An unreadable file is handed to the run as empty text.
        auto [text, read] =
            hxc::stringFromPathWithEncoding(folder.stringByAppendingPathComponent(name), hxc::Encoding::MacRoman);
        return read ? text : hxc::String();
      });
  if (output) {
    return folder.stringByAppendingPathComponent(base).stringByAppendingPathExtension(run->outfileExtension());
  }
  // What the passes write: a named index's own file, else the job's (split by the step).
  return folder.stringByAppendingPathComponent(run->writtenBaseName(jobname(), base))
      .stringByAppendingPathExtension(run->infileExtension());
}

std::vector<hxc::String> LocalTypesetJob::indexerInputFiles() {
  std::vector<hxc::String> files;
  for (auto const& run : configuration()->params()->indexerRuns()) {
    files.push_back(indexerFilePath(run, false));
  }
  return files;
}

// Lists one path per run in the order of indexerRuns, as indexerInputFiles does, so equal
// positions belong to the same run. Files that do not exist yet are listed too.
std::vector<hxc::String> LocalTypesetJob::indexerOutputFiles() {
  std::vector<hxc::String> files;
  for (auto const& run : configuration()->params()->indexerRuns()) {
    files.push_back(indexerFilePath(run, true));
  }
  return files;
}

// A local script sits beside the root under its name: /p/paper.tex looks for /p/paper.zdbuild and
// gives an empty string if it is absent. The path of a shared script is returned without checking
// that the file exists.
hxc::String LocalTypesetJob::customBuildScriptPath() const {
  if (usesLocalBuildScript()) {
    hxc::String local = rootFilePath().stringByDeletingPathExtension().stringByAppendingPathExtension("zdbuild");
    return hxc::fileExistsAtPath(local) ? local : hxc::String();
  }
  return hxc::applicationSupportDirectory()
      .stringByAppendingPathComponent("BuildScripts")
      .stringByAppendingPathComponent(configuration()->params()->buildScript())
      .stringByAppendingPathExtension("zdbuild");
}

} // namespace zd
