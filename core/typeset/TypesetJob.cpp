// The typeset job base: creation, paths, status and completion.
#include "core/typeset/TypesetJob.h"

#include "core/typeset/CloudTypesetJob.h"

#include "core/analysis/DocumentModelExtensions.h"
#include "core/typeset/LocalTypesetJob.h"

namespace zd {

// Serves both as a bare relative path, for live runs, and as the last component under the
// temporary folder, so an unsaved project's job name comes out as "root" either way.
hxc::String const TypesetJob::kUnsavedWorkspaceFileName("root.tex");

hxc::String typesetIntermediateDirectoryName() {
  return hxc::String(".zendritmp");
}

// A missing configuration or missing params does not fail here: it falls through to the cloud job,
// as does any location other than local.
std::shared_ptr<TypesetJob> TypesetJob::jobForWorkspaceFileSetAndConfiguration(
    std::shared_ptr<WorkspaceFileSet> const& fileSet, std::shared_ptr<TypesetConfig> const& config) {
  if (config && config->params() && config->params()->location() == TypesetLocationLocal) {
    auto job = std::make_shared<LocalTypesetJob>();
    // Initialisation is a separate step because safeInit calls shared_from_this(), which needs a
    // shared pointer to own the job already; a constructor could not do it.
    job->safeInit(fileSet, config);
    return job;
  }
  // The cloud route: the job posts the project to the cloud typeset server.
  auto job = std::make_shared<CloudTypesetJob>();
  job->safeInit(fileSet, config);
  return job;
}

void TypesetJob::safeInit(std::shared_ptr<WorkspaceFileSet> const& fileSet,
                          std::shared_ptr<TypesetConfig> const& config) {
  _fileSet = fileSet;
  _configuration = config;
  // Made before the early return below, so a job that finds no root path still has a result and
  // log to report into.
  _result = std::make_shared<TypesetResult>();
  _result->safeInit();
  _logParserState.reset();

  auto workspace = _fileSet ? _fileSet->workspace() : nullptr;
  if (workspace && workspace->unsavedWorkspace()) {
    // Reads the configuration stored above, so that assignment has to come first.
    if (typesetBehaviour() == TypesetBehaviourLive) {
      _rootFilePath = kUnsavedWorkspaceFileName;
    } else {
      // Without a temporary folder there is nowhere to typeset: the root path stays empty (never
      // a bare name in the process's working folder) and the start fails.
      hxc::String folder = workspace->temporaryTypesetPath();
      if (folder.length() > 0) {
        _rootFilePath = folder.stringByAppendingPathComponent(kUnsavedWorkspaceFileName);
      }
    }
  } else {
    auto root = _fileSet ? _fileSet->rootDocumentCommon() : nullptr;
    _rootFilePath = root ? root->typesetPath() : hxc::String();
  }
  // Reached with an empty path when there is no file set, no root document or no temporary folder.
  // The underlying path and the disk copy are then skipped.
  if (_rootFilePath.length() == 0) {
    return;
  }
  auto root = _fileSet ? _fileSet->rootDocumentCommon() : nullptr;
  _underlyingRootFilePath = root ? root->filePath() : hxc::String();
  // A virtual hook, empty in the base. It runs once both root paths are set, so an override can
  // rely on them.
  prepareDiskCopyInUnsavedCase();
  setStatus(TypesetJobStatusNone);
  shared_from_this()->setIndexInputPreprocessed(false);
}

std::shared_ptr<TypesetJobWorkspace> TypesetJob::workspace() const {
  return _fileSet ? _fileSet->workspace() : nullptr;
}

// An automatic or live run with errors leaves the viewer alone, while a user's own run updates it
// regardless. Warnings don't count, since errors() holds severity 0 issues only.
bool TypesetJob::shouldUpdateUIViewer() const {
  if (userInitiated()) {
    return true;
  }
  return !_result || _result->log()->errors().empty();
}

// Without a configuration the run counts as manual, and therefore as user initiated.
TypesetBehaviour TypesetJob::typesetBehaviour() const {
  if (!_configuration || !_configuration->params()) {
    return TypesetBehaviourManual;
  }
  return _configuration->params()->behaviour();
}

bool TypesetJob::userInitiated() const {
  auto behaviour = typesetBehaviour();
  return behaviour != TypesetBehaviourAutomatic && behaviour != TypesetBehaviourLive;
}

// Stored text hides later status changes until it is set to an empty string. The lock is released
// before the virtual status() is called.
hxc::String TypesetJob::statusDescription() const {
  {
    std::lock_guard<std::mutex> lock(_descriptionMutex);
    if (_statusDescription.length() > 0) {
      return _statusDescription;
    }
  }
  return TypesetJobStatusDescription(status());
}

void TypesetJob::setStatusDescription(hxc::String const& description) {
  std::lock_guard<std::mutex> lock(_descriptionMutex);
  _statusDescription = description;
}

bool TypesetJob::underway() const {
  // Read once, so both comparisons see the same value even if another thread changes the status
  // meanwhile.
  auto current = status();
  return current == TypesetJobStatusStarted || current == TypesetJobStatusAlreadyInProgress;
}

// The callback is stored before the status changes, so a thread that sees the started status also
// finds the callback.
void TypesetJob::startWithCompletionHandler(CompletionHandler handler) {
  {
    std::lock_guard<std::mutex> lock(_handlerMutex);
    _completionHandler = std::move(handler);
  }
  shared_from_this()->setStatus(TypesetJobStatusStarted);
}

TypesetJob::CompletionHandler TypesetJob::completionHandler() const {
  std::lock_guard<std::mutex> lock(_handlerMutex);
  return _completionHandler;
}

hxc::String TypesetJob::homeDirectory() const {
  return rootFilePath().stringByDeletingLastPathComponent();
}

hxc::String TypesetJob::outputDirectory() const {
  hxc::String home = homeDirectory();
  if (_configuration && _configuration->params() && _configuration->params()->hiddenDirectory()) {
    return home.stringByAppendingPathComponent(typesetIntermediateDirectoryName());
  }
  return home;
}

// For a root file "/p/main.tex", the extensionless path is "/p/main" and the job name "main".
hxc::String TypesetJob::jobname() const {
  return rootFileExtensionlessPath().lastPathComponent();
}

hxc::String TypesetJob::rootFileExtensionlessPath() const {
  return rootFilePath().stringByDeletingPathExtension();
}

// Works on a copy taken under the lock and calls it unlocked, so the callback may itself use the
// handler methods without deadlock. The stored callback is not cleared: a second call runs it
// again.
void TypesetJob::invokeCompletionHandler() {
  CompletionHandler handler = completionHandler();
  if (handler) {
    handler(shared_from_this());
  }
}

bool TypesetJob::outputDirectoryDiffersFromHome() const {
  return homeDirectory() != outputDirectory();
}

// Paths are composed from names alone, with no check that the files exist: job "main" in
// "/p/.zendritmp" gives "/p/.zendritmp/main.toc" and its siblings.
std::vector<hxc::String> TypesetJob::pathsOfIntermediateListFiles() const {
  hxc::String base = outputDirectory().stringByAppendingPathComponent(jobname());
  return {base.stringByAppendingPathExtension("toc"), base.stringByAppendingPathExtension("lot"),
          base.stringByAppendingPathExtension("lof"), base.stringByAppendingPathExtension("loa")};
}

std::vector<std::shared_ptr<TypesetJobDocument>> TypesetJob::allAssociatedDocumentCommons() const {
  return _fileSet ? _fileSet->allDocumentCommons() : std::vector<std::shared_ptr<TypesetJobDocument>>();
}

std::vector<std::shared_ptr<TypesetJobDocument>> TypesetJob::allLatexDocumentCommons() const {
  std::vector<std::shared_ptr<TypesetJobDocument>> documents;
  auto const& extensions = ZDDocumentModelLatexExtensions();
  for (auto const& document : allAssociatedDocumentCommons()) {
    // Only the document's extension is lowered, so "Main.TEX" matches through a lower-case "tex"
    // entry; an entry with capitals in the set would never match.
    if (extensions.count(document->filePath().pathExtension().lowercase()) > 0) {
      documents.push_back(document);
    }
  }
  return documents;
}

} // namespace zd
