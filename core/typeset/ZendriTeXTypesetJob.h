// zd::ZendriTeXTypesetJob: a local run of the built-in engine: the engine, then our BibTeX and
// our index processor and the further engine passes the configuration asks for, each a step of
// the local job's chain (zd::ZendriTeXTypesetter builds it). The engine objects come in a
// toolbox (zd::ZendriTeXToolbox) shared by every run of one TypesetterSpec; each run has its
// own in-memory write layer, seeded from the intermediate files of the last run and handed back
// to the controller when the run is over, so two runs never reset each other's files.
//
// Threads: the steps run on the job's queue thread. A toolbox's engine, bibliography processor
// and indexer serve one step at a time: a step holds the toolbox's run mutex while it swaps its
// job's layer in, runs and takes the written files back. Cancelling a step reaches its run
// whenever it comes (before the run, while the step waits for the toolbox, during the run): the
// step's request to stop is handed to the engine, BibTeX or indexer job it runs, which keeps it.
#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "core/typeset/EngineRunMarkers.h"
#include "core/typeset/LocalTypesetJob.h"
#include "core/typeset/Typesetter.h"

namespace hxt {
class Bibtex;
class FileAccessSet;
class Indexer;
class ReadWriteFileSystemProxy;
class Tex;
class TexJob;
class TexResult;
} // namespace hxt

namespace zd {

// The built-in engine's format and character mode.
struct FormatSpec {
  int32_t documentFormat = 1; // 0 plain TeX, 1 LaTeX
  bool unicodeMode = false;
  auto operator<=>(FormatSpec const&) const = default;
};

// The key of the controller's per-typesetter caches.
struct TypesetterSpec {
  bool liveMode = false;
  FormatSpec formatSpec;
  auto operator<=>(TypesetterSpec const&) const = default;
};

// The engine, bibliography processor and indexer of one TypesetterSpec, over one file-access
// set whose search paths read `layer` first: everything the tools write lands there.
class ZendriTeXToolbox {
public:
  std::shared_ptr<hxt::Tex> tex;
  std::shared_ptr<hxt::Bibtex> bibtex;
  std::shared_ptr<hxt::Indexer> indexer;
  std::shared_ptr<hxt::FileAccessSet> fileAccessSet;
  std::shared_ptr<hxt::ReadWriteFileSystemProxy> layer;
  // Held by a step for the whole of its run and layer swap.
  std::timed_mutex runMutex;

  // Takes runMutex, unless `stopped` answers true first (it is asked while the mutex is held by
  // another step, every few milliseconds): a cancelled step does not wait for another's run.
  [[nodiscard]] std::unique_lock<std::timed_mutex> lockRunUnlessStopped(std::function<bool()> const& stopped);
};

class ZendriTeXTypesetJob : public LocalTypesetJob {
public:
  // A local job over the file set and configuration whose steps run the toolbox on the engine
  // job's file; the job's write layer starts as a copy of `seedLayer` (null: empty).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(
      std::shared_ptr<WorkspaceFileSet> const& fileSet, std::shared_ptr<TypesetConfig> const& config,
      std::shared_ptr<ZendriTeXToolbox> const& toolbox, std::shared_ptr<hxt::TexJob> const& texJob,
      std::shared_ptr<hxt::ReadWriteFileSystemProxy> const& seedLayer);

  // Completing writes the run's intermediate files (log, aux, bbl, ind ...) beside the root file
  // first; a failure there is an error issue of the completed run.
  void setStatus(TypesetJobStatus status) override;
  // Deletes the intermediate files this run wrote beside the root.
  void cleanupIntermediateFiles() override;
  // Nothing: the engine reads an unsaved project's text from memory, so no copy goes to disk.
  void prepareDiskCopyInUnsavedCase() override {}
  // Every step of a run of ours runs, whatever ran before, since its results (the pages, the
  // saved states, the log) come only from running it; but with smart typesetting on, a further
  // pass over the very files the pass before read is not run: the pass before left its pages,
  // states and transcript in the run's result, and they are what it would make.
  [[nodiscard]] bool isOperationNecessary(std::shared_ptr<TypesetOperation> const& operation) override;
  // The write layer's files (what our tools wrote), by name.
  [[nodiscard]] PassInputs passInputsSnapshot() override;
  [[nodiscard]] std::shared_ptr<hxc::Data> intermediateFileData(hxc::String const& name) override;
  [[nodiscard]] std::optional<BoundedTranscript> intermediateTranscript(hxc::String const& name) override;
  // A full run settles its passes; a catch-up (whose files stay in memory) does not, unless its
  // owner has it defer its settling.
  [[nodiscard]] bool settlesPasses() const override;
  // Always: a run of ours keeps no record of a last clean run to compare with.
  [[nodiscard]] bool auxiliaryStepDueSinceLastCleanRun(TypesetOperationPurpose,
                                                       std::shared_ptr<IndexerRun> const&) override {
    return true;
  }

  // Live and catch-up runs keep their files in memory; full runs write them (default).
  void setWritesIntermediateFilesToDisk(bool writes) { _writesToDisk = writes; }
  [[nodiscard]] std::shared_ptr<ZendriTeXToolbox> toolbox() const { return _toolbox; }
  [[nodiscard]] std::shared_ptr<hxt::TexJob> texJob() const { return _texJob; }
  // This run's own write layer.
  [[nodiscard]] std::shared_ptr<hxt::ReadWriteFileSystemProxy> writeLayer() const { return _writeLayer; }
  // The files written to the disk at completion: the layer's names with these extensions, and
  // with the input, output and transcript extensions of the configuration's indexer runs.
  [[nodiscard]] static std::set<hxc::String> const& diskWrittenExtensions();
  // The engine job of the next pass: the job's own for the first (the live context knows it
  // by its identifier), its further pass (the same points and identifier, from the format) for
  // every later one.
  [[nodiscard]] std::shared_ptr<hxt::TexJob> engineJobForNextPass();
  // Before a further pass: lets go of the engine result an earlier pass left in the run's
  // result, its saved states back to the pool for the pass to write into. Only the last pass's
  // states and pages are kept (the live context takes its states, the viewer its pages); held
  // through the next pass, they doubled the memory of a long document's run (a state of a
  // 2 MB document is about 30 MB).
  static void releaseEarlierPass(TypesetResult& result);
  // The file-name-to-bundle lookup that names the bundle of a missing file (default: the
  // application's "reverselookup.db").
  void setReverseLookupPath(hxc::String const& path) { _reverseLookupPath = path; }
  // One missing-bundle issue per bundle that holds one of the files (by last path component).
  [[nodiscard]] TypesetLog::Issues missingBundleIssues(std::vector<hxc::String> const& paths) const;
  // Issues a step raises (missing bundles, bibliography and index counts), added to the log.
  void addStepIssues(TypesetLog::Issues const& issues);
  // An engine pass's issues, added to the log but for those an earlier pass of the run raised.
  void addEnginePassIssues(TypesetLog::Issues const& issues);
  // The engine pass's issues it wrote into its transcript as errors, for the log to list each at
  // the engine's place for it (TypesetLog::placeLoggedEngineIssues).
  void placeLoggedEngineIssues(TypesetLog::Issues const& issues);
  // An engine pass ended at a fatal stop (hxt::TexResult::fatalStop): the steps after it do not
  // run (a bibliography of the half-written aux file would only add errors of its own), and
  // when the run completes without an error of the transcript at the stop's line, the stop is
  // listed there as an error all the same.
  void noteFatalStop(hxt::TexResult const& result);
  [[nodiscard]] bool stoppedFatally() const { return _fatalStop.load(); }
  // Each run of the engine, BibTeX and the indexer for this job is marked as under way for its
  // project (its root file's path) while it runs; null markers: none is.
  void setRunMarkers(std::shared_ptr<EngineRunMarkers> markers, hxc::String const& projectRoot);
  [[nodiscard]] std::shared_ptr<EngineRunMarkers::Run> beginMarkedRun() const;

private:
  // The fatal stop's error unless the transcript's parse listed one at its line.
  void _listFatalStop();

  std::mutex _issuesMutex;
  std::atomic<bool> _fatalStop{false};
  hxc::String _fatalStopFile; // guarded by _issuesMutex
  int64_t _fatalStopLine = -1; // guarded by _issuesMutex
  std::shared_ptr<EngineRunMarkers> _runMarkers;
  hxc::String _runMarkerProject;
  TypesetLog::Issues _enginePassIssues; // guarded by _issuesMutex; the engine passes' issues so far
  std::shared_ptr<ZendriTeXToolbox> _toolbox;
  std::shared_ptr<hxt::TexJob> _texJob;
  std::shared_ptr<hxt::ReadWriteFileSystemProxy> _writeLayer;
  std::atomic<int> _passes{0};
  bool _writesToDisk = true;
  hxc::String _reverseLookupPath;
  std::vector<hxc::String> _writtenPaths; // written at completion, on the job's thread
};

// Text from bytes meant as UTF-8: every byte that does not decode becomes U+FFFD, so a log
// with a stray byte is shown rather than lost.
[[nodiscard]] hxc::String typesetTextFromBytesWithReplacement(void const* bytes, uint64_t count);

// The chain of a built-in-engine run: the base typesetter's order, with the built-in engine,
// bibliography processor and indexer as its steps.
class ZendriTeXTypesetter : public Typesetter {
public:
  [[nodiscard]] std::shared_ptr<TypesetOperation> operationForToolWithJobBibliographyRunIndexerRun(
      TexTool tool, std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<BibliographyRun> const& bibliographyRun,
      std::shared_ptr<IndexerRun> const& indexerRun) override;
};

} // namespace zd
