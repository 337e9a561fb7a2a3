// zd::LocalTypesetJob: a typesetting run on this machine. Asks the typesetter for the run's
// ordered steps, runs them one after another on a serial queue of its own (whose thread has the
// stack the most demanding step needs), lets each step ask whether it is necessary (smart
// typesetting), collects each finished step's outcome into the run's log, stops at the first
// failing step (whose outcome is logged too, with an error issue of its failure reason) and
// reports the end of the run exactly once. Around the chain it mirrors the
// project's folders into the intermediate directory and brings the output out of it.
//
// Threads: safeInit, the setters and the start run on the caller's thread; the steps, their
// completion handling, the output rearrangement and the completion of a completed or crashed
// run on the job's queue thread; cancel on any thread. The pending list is guarded by the job's
// mutex, which is never held while a step, a clean-up or the completion callback runs. The end
// of a run (completed, crashed or cancelled) is claimed once through an atomic flag, so the
// completion callback runs exactly once per start whatever races with cancel.
//
// A full run settles its passes (core/typeset/TypesetSettling.cpp): the steps after the chain's
// last engine pass (the DVI and PostScript conversions) are queued only once that pass, or a
// further one added after it, has left the files the next pass reads as it found them. After
// every engine pass that ran, what follows it is decided by what it changed (the bibliography
// and index steps whose input changed, and one more pass while anything the next pass reads
// changed), in place of the rest of the chain's passes; while the passes are skipped (smart
// typesetting found nothing changed since the last clean run) the chain goes on as it stands.
// A run that defers its settling (a live catch-up) decides alike, making no more passes than its
// chain has; the decision after its last one is kept as the pass it owes, for its owner to run
// later as a run of its own.
//
// Cancelling is for good: a job serves one run, and once cancel has been called (before the
// start, during it, or while a step runs) no step of it begins any more and every start ends
// at once as cancelled. Each step of the run is asked to stop (TypesetOperation::requestCancel),
// which reaches its engine, BibTeX or indexer run or its child processes whenever it comes.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "common/core/BaseError.h"
#include "common/system/FileStamp.h"
#include "core/typeset/BoundedTranscript.h"
#include "core/typeset/TypesetJob.h"
#include "core/typeset/TypesetOperation.h"

namespace hxc {
class Data;
class Queue;
} // namespace hxc

namespace zd {

class BibliographyRun;
class IndexerRun;
class Typesetter;
class ZendriTypesetIssue;

class LocalTypesetJob : public TypesetJob {
public:
  using FileChangeTest = std::function<bool(hxc::String const&)>;
  using Operations = std::vector<std::shared_ptr<TypesetOperation>>;

  // How long cancel waits for a running step to honour its cancel before abandoning it.
  static constexpr double kDefaultCancelDeadlineSeconds = 5.0;

  // The base safeInit (with the unsaved disk copy), the PDF path beside the root file and the
  // intermediate directory (not for an empty root path).
  void safeInit(std::shared_ptr<WorkspaceFileSet> const& fileSet, std::shared_ptr<TypesetConfig> const& config);

  // Starts the chain on the job's queue and returns at once. An empty root path fails to start
  // (status 2, completion called once).
  void startWithCompletionHandler(CompletionHandler handler) override;
  // Ends the run as cancelled (status 4, completion called once on this thread), unless it has
  // already ended, and asks every step of it to stop. Waits for a running step at most the
  // cancel deadline; a step that ignores its cancel is abandoned, and its late report is
  // ignored. Later starts end at once as cancelled.
  void cancel() override;
  [[nodiscard]] bool cancelRequested() const { return _cancelRequested.load(); }
  // Status 6 first rearranges the output; when that fails the run ends crashed (7) instead.
  void setStatus(TypesetJobStatus status) override;
  [[nodiscard]] std::vector<hxc::String> intermediatePaths() override;
  void cleanupIntermediateFiles() override;
  void prepareDiskCopyInUnsavedCase() override;

  // The smart-typesetting decision.
  [[nodiscard]] virtual bool isOperationNecessary(std::shared_ptr<TypesetOperation> const& operation);
  // Called by a step at the end of its main, on the job's queue thread. Ignored for a step
  // that is not pending and once the run has ended (completed, crashed or cancelled).
  virtual void operationCompleted(std::shared_ptr<TypesetOperation> const& operation);
  [[nodiscard]] virtual FileChangeTest hasFileBeenModifiedSinceLastTypeset() const;
  virtual void setHasFileBeenModifiedSinceLastTypeset(FileChangeTest test);
  [[nodiscard]] virtual Operations completedOperations() const;   // outcome 2, 3 or 4
  [[nodiscard]] virtual Operations successfulOperations() const;  // 2
  [[nodiscard]] virtual Operations unnecessaryOperations() const; // 4
  [[nodiscard]] virtual Operations crashedOperations() const;     // 3
  [[nodiscard]] virtual hxc::String operandFileForTexTool(TexTool tool) const;
  [[nodiscard]] virtual hxc::String customBuildScriptPath() const;
  virtual void setCustomBuildScriptPath(hxc::String const& path) { _customBuildScriptPath = path; }
  // The hash (zd::generateTypesetHashFromPath) of the project's local build script as the user
  // allowed it for this project; empty when the run has no such consent. Set by the typeset
  // controller before the run starts; the build-script step runs the local script only while
  // its contents still have this hash.
  [[nodiscard]] hxc::String consentedBuildScriptHash() const;
  void setConsentedBuildScriptHash(hxc::String const& hash);
  // Whether the user allowed this project's programs to run outside the sandbox where it cannot
  // be made (TexSandbox); set by the typeset controller before the run starts. Without it a step
  // that cannot confine its program runs nothing and notes why (sandboxRefusal), so that the
  // controller can ask.
  [[nodiscard]] bool unconfinedRunsAllowed() const { return _unconfinedRunsAllowed.load(); }
  void setUnconfinedRunsAllowed(bool allowed) { _unconfinedRunsAllowed.store(allowed); }
  // The first of the run's files (the job's name with each extension, in the output folder or
  // beside the root) that is a symbolic link, by its name; empty when none is. A run never writes
  // through a link (it could lead anywhere, into the project's own sources too), so it does not
  // start then and says so (linkedRunFileText).
  [[nodiscard]] hxc::String linkedRunFile(std::vector<char const*> const& extensions) const;
  [[nodiscard]] static hxc::String linkedRunFileText(hxc::String const& name);
  [[nodiscard]] hxc::String sandboxRefusal() const;
  void noteSandboxRefusal(hxc::String const& reason);
  // The aux file TeX writes for a source (in the mirrored folder with hidden files on).
  [[nodiscard]] virtual hxc::String auxPathFromTexPath(hxc::String const& texPath) const;
  [[nodiscard]] virtual hxc::String bcfPath() const;
  [[nodiscard]] virtual hxc::String bblPathFromTexPath(hxc::String const& texPath) const;

  // Makes the queue if needed and queues one task per pending step.
  void chainOperations();
  [[nodiscard]] TexTool underlyingTypesetTool() const;
  [[nodiscard]] TexTool bibliographyTool() const;
  [[nodiscard]] TexTool indexingTool() const;
  [[nodiscard]] bool usesLocalBuildScript() const;
  // The first-pass index step that pairs with a second-pass one; null when none.
  [[nodiscard]] std::shared_ptr<TypesetOperation> corresponding1stRoundIndexingOpMatchingOp(
      std::shared_ptr<TypesetOperation> const& operation) const;
  // The paths of the indexer runs' files in the output folder: what the passes write for each
  // (a named index's own file, aa.idx, else the job's), and what its step writes.
  [[nodiscard]] std::vector<hxc::String> indexerInputFiles();
  [[nodiscard]] std::vector<hxc::String> indexerOutputFiles();
  [[nodiscard]] hxc::String indexerFilePath(std::shared_ptr<IndexerRun> const& run, bool output) const;
  // With hidden files on: the project's folder tree inside the output directory.
  void mirrorDirectoryStructureInTempDirectory();
  // Makes the folder (and the folders above it) within the root file's folder, never that folder
  // itself, even when it is removed meanwhile: a folder elsewhere is made as it is.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  makeFolderWithinHome(hxc::String const& folder) const;
  // With hidden files on: the PDF (and DVI, PostScript) out beside the root file, the SyncTeX
  // file into the intermediate directory. The PDF goes through a temporary file beside its
  // destination renamed over it; an error when the PDF could not be brought out.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> rearrangeJobOutput();

  // The files the last TeX pass read beyond what it wrote itself (images, the project's own
  // packages and classes, data files, included sources, also those beyond the project's folder),
  // from the recorder file (jobname .fls) or else the log (jobname .log) in the output
  // directory; the distribution's trees' files (distributionFolders) are left out. False when
  // neither file can be read: the inputs are then unknown and the first pass counts as changed.
  // The typeset controller records the hashes of these files with the documents' after a clean
  // run.
  [[nodiscard]] std::pair<std::vector<hxc::String>, bool> recordedRunInputs() const;
  // The folders of the trees of the active distribution (that of the kpsewhich on PATH without
  // one). Blocks until kpsewhich's answers are known.
  [[nodiscard]] static std::vector<std::string> distributionFolders();

  // What a pass may read that the run's own steps write, by file name: a digest of each file
  // (in the output folder; the transcripts of the tools and the job's own output, which no
  // pass reads, left out). Two passes over equal inputs write the same pages.
  using PassInputs = std::map<hxc::String, hxc::String>;
  [[nodiscard]] virtual PassInputs passInputsSnapshot();
  // Whether a typesetting pass would read exactly what the last pass of this run that ran read:
  // it would then write what that pass wrote, and is not run (the reason goes to the log).
  // Otherwise `inputs` holds the pass's inputs (none for a step that is not a typesetting
  // pass, or inputs that cannot be told), for notePassRuns once the pass is let run.
  [[nodiscard]] bool passWouldRepeatTheLastPass(std::shared_ptr<TypesetOperation> const& operation,
                                                std::optional<PassInputs>& inputs);
  void notePassRuns(std::optional<PassInputs> inputs);
  // The rules that compare a step's inputs with the last clean run's (the file-change test).
  [[nodiscard]] bool isOperationNecessarySinceLastCleanRun(std::shared_ptr<TypesetOperation> const& operation);
  // Whether the last clean run's record is of this run's maker (typesetOutputMaker): a PDF
  // another route, engine or program made is never taken for this run's output.
  [[nodiscard]] bool lastCleanRunHadThisMaker() const;
  // Whether the file, by name, is one that no pass reads (a transcript, the job's output).
  [[nodiscard]] bool fileIsWrittenOnlyForTheUser(hxc::String const& name) const;

  // ---- Settling (core/typeset/TypesetSettling.cpp) ----
  // A full run does not stop while an engine pass changed what the next pass would read: while
  // a pass wrote other cross-reference files than it read (or its transcript asks for a rerun,
  // or for BibTeX), the bibliography and index steps whose input changed since they last ran
  // run and one more engine pass follows, up to this many engine passes in all.
  static constexpr int kMostEnginePasses = 5;
  // Whether this run settles its passes: every run but a live one. One that does not, and does
  // not defer its settling either (setDefersSettlingPasses), runs its chain as it stands.
  [[nodiscard]] virtual bool settlesPasses() const;
  // Whether a bibliography or index step that has not run yet in this run is due although its
  // input did not change in the pass before: the comparison with the last clean run (its
  // databases, style or aux files, its index file), or always without smart typesetting.
  [[nodiscard]] virtual bool auxiliaryStepDueSinceLastCleanRun(TypesetOperationPurpose purpose,
                                                               std::shared_ptr<IndexerRun> const& indexerRun);
  // The bibliography runs settling serves: the configuration's, and those a pass's transcript
  // asked BibTeX to be run on (biblatex's "Please (re)run BibTeX on the file(s):" list, a
  // refsection's "<job>1-blx" among them), each once. On the job's thread.
  [[nodiscard]] std::vector<std::shared_ptr<BibliographyRun>> settlingBibliographyRuns() const;
  // The files a transcript asks BibTeX (or BibTeX8) to be run on, by name without extension,
  // in its order; names that are not plain file names are left out.
  [[nodiscard]] static std::vector<std::string> transcriptTextAsksForBibtexOn(std::string_view transcript);
  // The bibliographies (.bbl) a transcript says the pass looked for ("No file c1.bbl.", then
  // missing) or read ("(./c1.bbl"), by name as written without the extension, each once.
  struct BibliographyFileNamed {
    std::string name;
    bool missing = false;
  };
  [[nodiscard]] static std::vector<BibliographyFileNamed> transcriptTextNamesBibliographies(std::string_view transcript);
  // The name relative to the output folder of a file the engine named; empty for one outside it.
  [[nodiscard]] hxc::String bibliographyFileInOutputFolder(hxc::String const& named) const;
  // Whether the aux file, by name in the output folder, has a \bibdata line of its own.
  [[nodiscard]] bool auxFileNamesADatabase(hxc::String const& name);
  // What a settling decision compares before and after a pass: the digests of the files a pass
  // may read, and for each bibliography run (by name) what its step reads of them.
  struct SettleInputs {
    PassInputs files;
    std::map<hxc::String, hxc::String> bibliographyInputs;
  };
  [[nodiscard]] SettleInputs settleInputsSnapshot();
  // Whether a pass that found no aux file of the job (before: what it read) wrote one that a
  // next pass would read as it read none: a pass that changed only that is not run again.
  [[nodiscard]] bool firstAuxFileReadsAsNone(PassInputs const& before);
  // A run whose further passes its owner runs, each a run of its own (the live channel's
  // catch-ups: their passes wait until typing pauses): what follows each engine pass is
  // decided as in a full run, up to as many passes as its chain has, and the pass the decision
  // after the last of them asks for is kept as owed instead of run. The owed pass is that
  // decision: the bibliography and index steps due before one more engine pass, with what each
  // will read; and what the settling has learnt so far (what each bibliography and index run
  // read when its step last ran, the bibliography runs transcripts asked for), so the runs that
  // settle on decide as one run would.
  struct SettlingPass {
    struct Step {
      std::shared_ptr<BibliographyRun> bibliographyRun; // a bibliography step's, else null
      std::shared_ptr<IndexerRun> indexerRun;           // an index step's, else null
      hxc::String input;                                // what it will read
    };
    std::vector<Step> steps;
    std::map<hxc::String, hxc::String> auxiliaryInputs; // by auxiliaryStepKey
    std::vector<std::shared_ptr<BibliographyRun>> requestedBibliographyRuns;
    int passes = 0; // the engine passes run so far, this run's and those of the runs before it
  };
  enum class SettlingVerdict {
    None,        // no pass was judged (a run that ended early, or inputs that cannot be told)
    Settled,     // the last pass left what it read
    Owed,        // one more pass is owed (owedSettlingPass)
    DidNotSettle // the bound was reached; the run's log has the issue that says so
  };
  void setDefersSettlingPasses(bool defers);
  [[nodiscard]] SettlingVerdict settlingVerdict() const;
  [[nodiscard]] std::optional<SettlingPass> owedSettlingPass() const;
  // The warning that the passes did not settle (verdict DidNotSettle), as the run's log lists it.
  [[nodiscard]] std::shared_ptr<ZendriTypesetIssue> settlingIssue() const;
  // The run is the pass an earlier run owed: its chain is the steps that pass asks for (the
  // bibliography and index steps due, then one engine pass), its passes count on from the
  // earlier run's, and it is judged (and defers) in turn. Set before the start.
  void settleOnFrom(SettlingPass const& owed);
  [[nodiscard]] bool settlesOnFromAnEarlierRun() const;
  // The bytes of a file the run's steps wrote, by its name relative to the output folder (the
  // write layer on our engine's route); null when there is none.
  [[nodiscard]] virtual std::shared_ptr<hxc::Data> intermediateFileData(hxc::String const& name);
  // The kept part of a transcript the run's steps wrote (its head and tail when it is long), by
  // its name relative to the output folder; none when there is no such file.
  [[nodiscard]] virtual std::optional<BoundedTranscript> intermediateTranscript(hxc::String const& name);
  // Called by a step right before its work, once it was found necessary.
  virtual void operationWillRun(std::shared_ptr<TypesetOperation> const& operation);
  // Whether a file, by name, is one the next engine pass reads back (cross-reference files,
  // lists, index and glossary inputs, the job's own files), not a picture or a transcript.
  [[nodiscard]] bool fileIsReadBackByTheNextPass(hxc::String const& name) const;
  // Whether a TeX transcript asks for another pass ("Rerun to get cross-references right").
  [[nodiscard]] static bool transcriptAsksForRerun(std::shared_ptr<hxc::Data> const& transcript);
  [[nodiscard]] static bool transcriptTextAsksForRerun(std::string_view transcript);
  // What a bibliography step reads of the files: the citation, database and style lines of
  // the aux files (all of them, or the named bibliography's own), or Biber's control file.
  // The main bibliography reads the aux files but those of the other bibliography runs.
  [[nodiscard]] hxc::String bibliographyInputOf(std::shared_ptr<BibliographyRun> const& run, PassInputs const& files);
  // What an index step reads of the files: the digest of the file of its input extension the
  // passes write for it (a named index's own file, else the job's).
  [[nodiscard]] hxc::String indexInputOf(std::shared_ptr<IndexerRun> const& run, PassInputs const& files);
  // The name, without extension, of the files an index step reads and writes among the files.
  [[nodiscard]] hxc::String indexBaseNameIn(std::shared_ptr<IndexerRun> const& run, PassInputs const& files);

  // Every step of the current run, in run order.
  [[nodiscard]] Operations operations() const;
  // The typesetter that builds the chain: the one set, else the platform typesetter.
  [[nodiscard]] std::shared_ptr<Typesetter> typesetter() const;
  void setTypesetter(std::shared_ptr<Typesetter> typesetter);
  void setCancelDeadlineSeconds(double seconds) { _cancelDeadlineSeconds.store(seconds); }
  // The stack size of the job's queue thread; 0 before the first start.
  [[nodiscard]] uint64_t queueStackSize() const { return _queueStackSize.load(); }

  // The file operations the output rearrangement uses; the tests put failing ones in.
  struct OutputFileOperations {
    std::function<std::shared_ptr<hxc::BaseError<>>(hxc::String const& source, hxc::String const& destination)> copy;
    std::function<std::shared_ptr<hxc::BaseError<>>(hxc::String const& source, hxc::String const& destination)> move;
    std::function<bool(hxc::String const& path)> remove;
  };
  [[nodiscard]] static OutputFileOperations defaultOutputFileOperations();
  void setOutputFileOperations(OutputFileOperations operations);

  // True when the path itself is a symbolic link (not followed).
  [[nodiscard]] static bool pathIsSymbolicLink(hxc::String const& path);

private:
  // The settling decision after the watched pass ran: what comes next, the steps to run next
  // (with Continue), the line for the log and an issue, if any.
  struct SettleDecision {
    enum class Next {
      AsTheChainStands, // what the pass read cannot be told: the chain goes on as it stands
      Settled,          // settled, or the bound reached: the steps after the chain's passes
      Continue,         // the added steps, in place of the rest of the chain's passes
    };
    Next next = Next::AsTheChainStands;
    Operations added;
    hxc::String logLine;
    std::shared_ptr<ZendriTypesetIssue> issue;
  };
  [[nodiscard]] SettleDecision settleAfterPass();
  // The bibliography and index steps due after a pass: those whose input changed since they
  // last ran (or, not run yet, in the pass), those not run yet that the last clean run calls
  // for, and the BibTeX runs the transcript asks for that have not run on their input yet.
  [[nodiscard]] Operations dueAuxiliarySteps(SettleInputs const& before, SettleInputs const& after,
                                             std::vector<hxc::String> const& requested);
  // Whether the run's engine passes are judged: a run that settles them, or one that defers.
  [[nodiscard]] bool judgesPasses() const;
  // The run's chain: the typesetter's, or the steps of the pass it settles on from.
  [[nodiscard]] Operations chainSettlingOn();
  // The pass owed after a decision whose steps this run leaves to its owner.
  [[nodiscard]] SettlingPass owedPassOf(Operations const& due, int passes);
  // Sets the watched pass (the chain's first engine pass) and holds back the steps after it.
  void watchEnginePasses(Operations const& chain);
  // Notes what a bibliography or index step reads as it runs (job's thread).
  void noteAuxiliaryStepRuns(std::shared_ptr<TypesetOperation> const& operation);
  // The key of a bibliography or index run in the settling's record of what each step read.
  [[nodiscard]] static hxc::String auxiliaryStepKey(std::shared_ptr<TypesetOperation> const& operation);
  // True for the one caller that ends the current run.
  bool claimRunEnd();
  // Ends the current run as cancelled (the start's cancelling of a run left pending, and cancel).
  void cancelRun();
  // Ends a start that cannot run: status 2, the reason in the log, completion called once.
  void failToStart(hxc::String const& reason);
  [[nodiscard]] OutputFileOperations outputFileOperations() const;

  mutable std::mutex _mutex;
  FileChangeTest _fileChangeTest;
  std::shared_ptr<hxc::Queue> _queue; // guarded by _mutex
  Operations _operations;             // guarded by _mutex; written at the start and by settling
  Operations _pendingOperations;      // guarded by _mutex
  hxc::String _customBuildScriptPath;
  hxc::String _consentedBuildScriptHash; // guarded by _mutex
  hxc::String _sandboxRefusal;           // guarded by _mutex
  std::atomic<bool> _unconfinedRunsAllowed{false};
  std::shared_ptr<Typesetter> _typesetter;
  // True while no run is open: before the first start, and from the moment a run ended.
  std::atomic<bool> _runEnded{true};
  std::atomic<bool> _cancelRequested{false};
  std::atomic<double> _cancelDeadlineSeconds{kDefaultCancelDeadlineSeconds};
  std::atomic<uint64_t> _queueStackSize{0};
  // The PDF beside the root as the run found it (job's thread, from the start).
  hxc::FileStamp _pdfBeforeRun;
  OutputFileOperations _outputFileOperations; // guarded by _mutex; empty members: the defaults
  // The inputs of the last pass let run in this run; the digests of the output folder's files
  // by path, with the size and modification time they were taken at. Job's thread only.
  std::optional<PassInputs> _lastPassInputs;
  struct PassInputDigest {
    int64_t size = -1;
    int64_t modified = -1;
    hxc::String digest;
  };
  std::map<hxc::String, PassInputDigest> _passInputDigests;
  // Settling. The pass after which the next settling decision is made (null when none is), the
  // chain's steps after it up to its last engine pass and those after that pass, both waiting
  // for a decision before they are queued, and the steps the decisions added: guarded by
  // _mutex. What the watched pass read, what each bibliography and index run read when its
  // step last ran (by auxiliaryStepKey; those that ran in this run), what the steps a decision
  // added will read, and the bibliography runs transcripts asked for: job's thread only.
  std::shared_ptr<TypesetOperation> _watchedPass;
  Operations _heldPasses;
  Operations _heldTail;
  Operations _settleSteps;
  std::optional<SettleInputs> _watchedPassInputs;
  std::map<hxc::String, hxc::String> _auxiliaryInputs;
  std::map<std::shared_ptr<TypesetOperation>, hxc::String> _plannedAuxiliaryInputs;
  std::vector<std::shared_ptr<BibliographyRun>> _requestedBibliographyRuns;
  // Deferred settling (guarded by _mutex): whether this run defers, the engine passes it makes
  // before it does (its chain's), the pass it settles on from, and the judgement of its last pass.
  bool _defersSettling = false;
  int _passesBeforeDeferring = 0;
  std::optional<SettlingPass> _settlingFrom;
  SettlingVerdict _settlingVerdict = SettlingVerdict::None;
  std::optional<SettlingPass> _owedSettlingPass;
  std::shared_ptr<ZendriTypesetIssue> _settlingIssue;
};

// Smart typesetting's file hashes: the lower-case hexadecimal SHA-512 of a file's bytes, or a
// marker that no digest can equal when the file cannot be read.
[[nodiscard]] hxc::String generateTypesetHashFromPath(hxc::String const& path);
// An aux file's (or, `control`, Biber's control file's) text without the "../" that a step in
// the intermediate folder adds to the databases, style and data sources it names.
[[nodiscard]] std::string bibliographyTextInCanonicalForm(std::string_view text, bool control);
// An aux file's hash, in the canonical form above when the flag is on.
[[nodiscard]] hxc::String HashOfAUXFileInCanonicalForm(hxc::String const& path, bool canonical);
// A bcf file's hash, in the canonical form above when the flag is on.
[[nodiscard]] hxc::String HashOfBCFFileInCanonicalForm(hxc::String const& path, bool canonical);
// The marker of an unreadable file.
[[nodiscard]] hxc::String typesetHashOfUnreadableFile();
// What made a run's PDF, in the terms that change the output: the route, the engine and its
// mode, the bibliography program, the format, the build script and, off our engine, the
// distribution's folder. The record of the last clean run holds it under the key below, beside
// its file hashes: a PDF that another maker wrote is not up to date, whatever the files say.
[[nodiscard]] hxc::String typesetOutputMaker(TypesetConfig const& config);
[[nodiscard]] hxc::String typesetOutputMakerRecordKey();

} // namespace zd
