// zd::TypesetJob: one typesetting run of one project. Binds a snapshot of the project's files to
// the resolved configuration, owns the run's result, works out every path the run uses (root
// file, home and output directories, job name), carries the run's status and calls the
// caller's completion callback when the run is over. The base of the local job (a chain of
// steps on this machine) and of the cloud job; it does no typesetting itself.
//
// Always owned by a shared pointer. Members are written by the creator before the start and
// read by the run and the controller afterwards; the status and the completion callback may be
// read from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/core/String.h"
#include "core/typeset/LatexLogParser.h"
#include "core/typeset/TypesetConfig.h"
#include "core/typeset/TypesetResult.h"
#include "core/typeset/TypesetVocabulary.h"
#include "core/typeset/WorkspaceFileSet.h"

namespace zd {

// ".zendritmp": the hidden folder beside the root file that holds a run's intermediate files.
[[nodiscard]] hxc::String typesetIntermediateDirectoryName();

class TypesetJob : public std::enable_shared_from_this<TypesetJob> {
public:
  using CompletionHandler = std::function<void(std::shared_ptr<TypesetJob> const&)>;

  // "root.tex": the name under which an unsaved project's root document is typeset.
  static hxc::String const kUnsavedWorkspaceFileName;

  // A local job for location 0, else a cloud job; never null.
  [[nodiscard]] static std::shared_ptr<TypesetJob> jobForWorkspaceFileSetAndConfiguration(
      std::shared_ptr<WorkspaceFileSet> const& fileSet, std::shared_ptr<TypesetConfig> const& config);

  TypesetJob() = default;
  TypesetJob(TypesetJob const&) = delete;
  TypesetJob& operator=(TypesetJob const&) = delete;
  virtual ~TypesetJob() = default;

  // Stores the file set and configuration, makes the result, decides the root file path and,
  // when there is one, the underlying root path, the unsaved disk copy and status 0.
  void safeInit(std::shared_ptr<WorkspaceFileSet> const& fileSet, std::shared_ptr<TypesetConfig> const& config);

  [[nodiscard]] virtual std::shared_ptr<TypesetJobWorkspace> workspace() const;
  [[nodiscard]] virtual std::shared_ptr<WorkspaceFileSet> workspaceFileSet() const { return _fileSet; }
  [[nodiscard]] virtual std::shared_ptr<TypesetResult> result() const { return _result; }
  // True when user initiated, else when the result's log has no errors.
  [[nodiscard]] virtual bool shouldUpdateUIViewer() const;
  virtual void cancel() {}
  [[nodiscard]] virtual TypesetBehaviour typesetBehaviour() const;
  [[nodiscard]] virtual bool smartTypeset() const { return _smartTypeset; }
  virtual void setSmartTypeset(bool smart) { _smartTypeset = smart; }
  // False for automatic and live runs.
  [[nodiscard]] virtual bool userInitiated() const;
  [[nodiscard]] virtual std::shared_ptr<TypesetConfig> configuration() const { return _configuration; }
  [[nodiscard]] virtual TypesetJobStatus status() const { return _status.load(); }
  virtual void setStatus(TypesetJobStatus status) { _status.store(status); }
  // The stored text when not empty, else the standard description of the status.
  [[nodiscard]] virtual hxc::String statusDescription() const;
  virtual void setStatusDescription(hxc::String const& description);
  // Status 1 or 3.
  [[nodiscard]] virtual bool underway() const;
  // Base: stores the callback and sets status 1; subclasses do the work.
  virtual void startWithCompletionHandler(CompletionHandler handler);
  [[nodiscard]] virtual CompletionHandler completionHandler() const;
  [[nodiscard]] virtual bool suppressPDFWrite() const { return _suppressPDFWrite; }
  virtual void setSuppressPDFWrite(bool suppress) { _suppressPDFWrite = suppress; }
  [[nodiscard]] virtual bool indexInputPreprocessed() const { return _indexInputPreprocessed; }
  virtual void setIndexInputPreprocessed(bool preprocessed) { _indexInputPreprocessed = preprocessed; }
  // The root file path without its last component.
  [[nodiscard]] virtual hxc::String homeDirectory() const;
  // The home directory, or the intermediate directory inside it when hidden files are on.
  [[nodiscard]] virtual hxc::String outputDirectory() const;
  virtual void setOutputDirectory(hxc::String const& directory) { _outputDirectory = directory; }
  [[nodiscard]] virtual hxc::String underlyingRootFilePath() const { return _underlyingRootFilePath; }
  [[nodiscard]] virtual hxc::String rootFilePath() const { return _rootFilePath; }
  [[nodiscard]] virtual hxc::String jobname() const;
  [[nodiscard]] virtual hxc::String rootFileExtensionlessPath() const;
  // Calls the stored callback, if any, with the job on the calling thread.
  virtual void invokeCompletionHandler();
  [[nodiscard]] virtual std::vector<hxc::String> intermediatePaths() { return {}; }
  virtual void cleanupIntermediateFiles() {}
  virtual void prepareDiskCopyInUnsavedCase() {}

  [[nodiscard]] bool outputDirectoryDiffersFromHome() const;
  // The toc, lot, lof and loa files of the job, in the output directory.
  [[nodiscard]] std::vector<hxc::String> pathsOfIntermediateListFiles() const;
  [[nodiscard]] std::vector<std::shared_ptr<TypesetJobDocument>> allAssociatedDocumentCommons() const;
  // Those whose file path has a LaTeX extension (compared in lower case).
  [[nodiscard]] std::vector<std::shared_ptr<TypesetJobDocument>> allLatexDocumentCommons() const;

  // The parser state handed to the result's log before a step's log is parsed.
  [[nodiscard]] std::shared_ptr<LatexLogParserState> logParserState() const { return _logParserState; }
  void setLogParserState(std::shared_ptr<LatexLogParserState> state) { _logParserState = std::move(state); }

protected:
  // For tests and subclasses that decide the root path themselves.
  void setRootFilePathForSubclass(hxc::String const& path) { _rootFilePath = path; }

private:
  std::shared_ptr<LatexLogParserState> _logParserState;
  std::shared_ptr<TypesetConfig> _configuration;
  mutable std::mutex _handlerMutex;
  CompletionHandler _completionHandler; // guarded by _handlerMutex
  std::shared_ptr<TypesetResult> _result;
  std::shared_ptr<WorkspaceFileSet> _fileSet;
  std::atomic<TypesetJobStatus> _status{TypesetJobStatusNone};
  mutable std::mutex _descriptionMutex;
  hxc::String _statusDescription; // guarded by _descriptionMutex
  hxc::String _rootFilePath;
  hxc::String _underlyingRootFilePath;
  bool _smartTypeset = false;
  bool _suppressPDFWrite = false;
  bool _indexInputPreprocessed = false;
  hxc::String _outputDirectory;
};

} // namespace zd
