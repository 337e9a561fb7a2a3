// zd::TypesetController: the typesetting controller of one open project. It starts typesetting
// runs as jobs and keeps at most one running job in each of three channels (full runs, live
// catch-ups, live runs), drops a full request while a full run is underway, releases work that
// waits for a channel or for the whole typesetter to become idle, cancels runs, and tells its
// delegate (the workspace controller) what the project window should show.
//
// Full runs go through the job factory (a local run on the installed distribution, a cloud
// run) or, for the built-in engine, through a job of ours whose engine objects are cached per
// TypesetterSpec. A finished run's work (the log, the viewer, the PDF, the stored file hashes)
// runs on one serial result queue of the controller, in the order the runs were started: a
// result older than one already shown is dropped, and nothing waits for the display to answer.
//
// A live catch-up runs its chain's passes only; while its last pass changed what the next reads,
// the live document is settled by further passes over the whole text (one run each, in the
// catch-up channel) once the user pauses typing, up to a full run's bound of engine passes; what
// leaves the program (export, e-mail, print) has them run first (TypesetControllerSettling.cpp).
//
// Threads: public operations lock the controller's mutex for their whole body and call their
// underscore twin; the twins expect the mutex held. Jobs run on their own threads; their
// finishing moves to a fresh background queue before it takes the mutex. Every call of the
// delegate and of a request's completion is dispatched to the application queue. A job is
// never cancelled with the mutex held (a cancel may wait for a stuck step up to its deadline).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Observable.h"
#include "common/core/String.h"
#include "common/system/FileStamp.h"
#include "core/display/WorkspaceDisplayTypesetState.h"
#include "core/typeset/TypesetJob.h"
#include "core/typeset/ZendriTeXTypesetJob.h"

namespace hxc {
class Queue;
class Deferred;
} // namespace hxc
namespace hxt {
class FileSystemProxyProvider;
class LiveTypesetContext;
class NodeDocument;
class ReadWriteFileSystemProxy;
struct LiveTypesetWorkspaceSnapshot;
} // namespace hxt

namespace zd {

class BundleListBundle;
class BundleListChoices;
class EngineRunMarkers;
class DisplayOutput;
class ExpiryTimer;
class LivePreviewCachingStatusManager;
class UserPermissionManager;
class ZendriTypesetIssue;
class LocalDistributionFiles;
class TypesetConfigAutosensor;
class TypesetConsentStore;
class TypesetSettings;

enum ETypesetChannel : int32_t {
  kFullTypeset = 0,
  kLiveCatchup = 1,
  kLiveTypeset = 2,
};

// The configuration the workspace controller pushes whenever it changes.
struct TypesetControllerConfig {
  std::shared_ptr<TypesetConfig> typesetConfig;
  // The workspace's root folder; empty for an unsaved project.
  hxc::String workspaceFolder;
  hxc::String typesetFileName;
  std::shared_ptr<WorkspaceFileSet> fileSet;
  // The project came from the cloud or from a link: code it names is never run without asking.
  bool openedFromCloudOrURL = false;
};

class TypesetControllerDelegate {
public:
  virtual ~TypesetControllerDelegate() = default;

  virtual void handleTypesetCompletedUIForJob(std::shared_ptr<TypesetJob> const& job) = 0;
  // Shows the state; the closure is called once shown (the controller never waits for it).
  virtual void setDisplayedTypesettingState(WorkspaceDisplayTypesetState const& state,
                                            std::function<void()> const& shown) = 0;
  virtual void warnNoTexLive() = 0;
  virtual void saveIfPossibleAndCall(std::function<void()> const& then) = 0;
  virtual void pushDisplayableToViewer(std::shared_ptr<DisplayOutput> const& output) = 0;
  // A null log and "" clear the log display.
  virtual void pushLogToDisplay(std::shared_ptr<TypesetLog> const& log, hxc::String const& bibtexLog) = 0;
  virtual void requestLinkingForMissingTypesetPaths(std::set<hxc::String> const& paths) = 0;
  // The LaTeX translation of the root document; "" when it has none.
  virtual hxc::String latexEquivalent() = 0;
  // Whether the root document holds anything but blanks: a new or emptied document has nothing
  // to typeset, and no run is made of it. Asked on the application queue.
  virtual bool rootHasTextToTypeset() { return true; }
  // Whether the root document is one to typeset at all: a build script opened to be edited is
  // not. Asked on the application queue.
  virtual bool rootIsTypesettable() { return true; }
  // A typeset the user asked for is about to start (on the caller's thread, before saving).
  // True when it is to wait for the answer to a question it puts (whether to run what the
  // project brings): the delegate then calls `typesetOnceAnswered` on the application queue
  // once the user has answered, or once the question has gone, and the typeset goes on there.
  virtual bool userAskedForTypeset(std::function<void()> const& typesetOnceAnswered) {
    (void)typesetOnceAnswered;
    return false;
  }
  // A TeX Live run did not start its programs: they run in a sandbox, which cannot be made here
  // (the reason says why), and the project has not allowed runs without one. On the application
  // queue.
  virtual void askToRunUnconfined(hxc::String const& reason) { (void)reason; }
};

// What the controller uses of its surroundings; the tests put stand-ins in.
struct TypesetControllerEnvironment {
  using JobFactory = std::function<std::shared_ptr<TypesetJob>(std::shared_ptr<WorkspaceFileSet> const&,
                                                               std::shared_ptr<TypesetConfig> const&)>;
  using ToolboxFactory = std::function<std::pair<std::shared_ptr<ZendriTeXToolbox>, std::shared_ptr<hxc::BaseError<>>>(
      TypesetterSpec const&)>;

  // Runs a closure on the application queue (default: hxc::QueueManager::applicationQueue()).
  std::function<void(std::function<void()>)> dispatchToApplication;
  // Default: TypesetJob::jobForWorkspaceFileSetAndConfiguration.
  JobFactory jobFactory;
  // Makes the engine objects of a TypesetterSpec. Default: the application's (search paths over
  // the root file's folder, our macros, the local distribution's files and the downloaded
  // bundles; the formats built with the programs).
  ToolboxFactory toolboxFactory;
  // The downloaded bundles' packed tree for the default engine objects (default: the bundle
  // manager's; may answer null).
  std::function<std::shared_ptr<hxt::FileSystemProxyProvider>()> bundleFileProvider;
  // Fires when the bundle manager's status changes, and whether it is busy fetching or
  // downloading (defaults: the bundle manager's; none without one).
  std::shared_ptr<hxc::BaseObservable<>> bundleManagerChanges;
  std::function<bool()> bundleManagerBusy;
  // Whether an installed distribution is active (default: the distribution manager's answer).
  std::function<bool()> texliveAvailable;
  // The file-name-to-bundle lookup of missing files; "" for the application's.
  hxc::String reverseLookupPath;
  // The per-project consent to run build scripts and shell escape; null: never consented.
  std::shared_ptr<TypesetConsentStore> consentStore;
  // The project's open documents as the built-in engine reads them (their unsaved text in front
  // of the project folder); null: the disk only. Asked by the default engine objects.
  std::shared_ptr<hxt::FileSystemProxyProvider> workspaceFiles;
  // Takes a fresh picture of the open documents right before each built-in-engine run. It
  // answers the documents whose text cannot be handed to the engine (path, reason): the run
  // then does not start and each becomes an error issue, so the engine never reads an older
  // file in their place.
  std::function<std::vector<std::pair<hxc::String, hxc::String>>()> snapshotWorkspaceFiles;
  // The offer to download the bundles a run found missing: the bundle of an identifier, the
  // user's bundle choices and the manager that asks for the download policy (defaults, looked
  // up when an offer is made: the shared bundle list and choices, the process's manager).
  std::function<std::shared_ptr<BundleListBundle>(hxc::String const&)> bundleById;
  std::shared_ptr<BundleListChoices> bundleChoices;
  std::shared_ptr<UserPermissionManager> permissionManager;
  // Whether the application runs in the sandbox (default: the process's sandbox flag); the
  // default engine objects then read the disk through the program's file systems.
  std::function<bool()> sandboxed;
  // The bound on steps without progress of live runs and catch-ups alike (a document that loops
  // for ever stops with an issue): hxt::LiveTypesetContext's own unless set; tests set a small one.
  std::optional<uint64_t> liveStallStepLimit;
  // Marks the built-in engine's runs as under way for the project, and knows of the projects
  // during whose runs an earlier process ended (default: EngineRunMarkers::shared(), which marks
  // nothing until the program gives it its folder).
  std::shared_ptr<EngineRunMarkers> runMarkers;
};

class TypesetController : public std::enable_shared_from_this<TypesetController> {
public:
  using Completion = std::function<void(std::shared_ptr<TypesetJob> const&)>;
  using Block = std::function<void()>;

  TypesetController() = default;
  TypesetController(TypesetController const&) = delete;
  TypesetController& operator=(TypesetController const&) = delete;
  ~TypesetController();

  // Must be owned by a shared pointer. Makes the autosensor over the settings and the serial
  // result queue, and makes sure the platform typesetter of this system is the one set up.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(std::shared_ptr<TypesetSettings> const& settings,
                                                           std::shared_ptr<TypesetControllerDelegate> const& delegate,
                                                           TypesetControllerEnvironment environment);

  void setConfiguration(TypesetControllerConfig const& config);
  [[nodiscard]] std::shared_ptr<TypesetConfigAutosensor> typesetConfigAutosensor() const { return _autosensor; }

  // Manual (0) or automatic (1) request: saves through the delegate, then starts a full run.
  // A live (2) request starts a live run of the newest snapshot, as an edit does.
  void initiateTypesetCompletion(TypesetBehaviour behaviour, Completion completion);
  // With automatic behaviour and not paused: a full run, paced by the editing pause measured
  // from the start of the last full run.
  void fireAutotypesetIfAppropriate();
  // Whether a full run is under way (the typeset button then aborts it).
  [[nodiscard]] bool typesetInProgress();
  // Whether any run is under way: a full run, a live run or a catch-up.
  [[nodiscard]] bool runUnderway();
  // Stops every run under way, full, live and catch-up alike; live typesetting starts again with
  // the next edit (or resume), not on the text it was stopped on.
  void abortTypesetting();
  // Stops everything (no job starts afterwards, no completion is called), then calls the
  // closure on the application queue once idle.
  void killAndCall(Block const& block);
  // Calls the block once no channel holds a job: at once on this thread when idle, else on a
  // background queue after the last job unregisters. Never with the controller's mutex held.
  void queueBlockUntilTypesetterIdle(Block block);
  // The same for the end of the channel's running job (at once when the channel is free).
  void queueBlockPostChannelCompletion(Block block, ETypesetChannel channel);
  // Live behaviour: the project after edits. Stored (only the newest is kept while a live run
  // is underway) and typeset from the last saved engine state before the edit. A relative path
  // is one of the root's folder; an unknown (0) line count is read off the file set's document.
  void updateLivePreviewSnapshot(hxt::LiveTypesetWorkspaceSnapshot const& snapshot);
  // An edit of a project file (its path relative to the root's folder, or its full path) at a
  // zero-based line: saved engine states from that line on no longer hold; in live behaviour an
  // edit of a bibliography file (include type 1) starts a catch-up.
  void fileDidChangeTypeFromLine(hxc::String const& fileName, int32_t includeType, uint64_t line);
  // A change of the bundle manager: the displayed state follows it; in live behaviour live
  // typesetting starts afresh once the typesetter is idle.
  void bundleManagerStatusChange();
  // The live engine's caching indicator: shown while on or while a live catch-up runs. Called
  // by the caching status manager, which says whether a live run is overdue.
  void updateLiveCachingStatus(bool caching);
  [[nodiscard]] std::shared_ptr<LivePreviewCachingStatusManager> cachingStatusManager() const {
    return _cachingStatusManager;
  }
  // A private deep copy of the latest intermediate files of the built-in engine's runs (after
  // a catch-up when the live document is incomplete).
  void callWithIntermediateFiles(std::function<void(std::shared_ptr<hxt::ReadWriteFileSystemProxy>)> block);
  // Deletes the last full run's intermediate files and forgets the stored file hashes, then
  // calls the block on the application queue.
  void cleanIntermediateFiles(Block const& block);
  // Pausing holds back live and automatic runs; resuming starts a live run on the newest snapshot.
  void setPauseLiveTypeset(bool paused);

  // Live behaviour: brings the project's PDF up to date with the live document (after a
  // catch-up when the live document is incomplete, at most one per snapshot revision), then
  // calls the block. Outside live behaviour the runs write the PDF themselves: the block is
  // called at once. A failed write is reported in the log display and not stamped.
  void writePDFAndCall(Block const& block);
  // Writes the live document to a path of the caller's choice, once it is whole and its passes
  // settled (as callWhenViewerDocumentWhole waits); the completion gets the error.
  void writePDFToCompletion(hxc::String const& path, std::function<void(std::shared_ptr<hxc::BaseError<>>)> completion);
  // Calls the block once the live document is whole and its passes settled: after a live
  // catch-up when live typesetting has only part of it, and after the passes the live document
  // still owes (run at once, not after the pause), else at once on this thread.
  void callWhenViewerDocumentWhole(Block const& block);
  // Whether writePDFAndCall will first have to typeset the whole document.
  [[nodiscard]] bool pdfWriteMayBeSlow();

  // The pause after the last finished live run or catch-up before the live PDF is written
  // (120 s).
  void setLivePdfWriteDelay(double seconds);

  // The pause in editing after which the live document's owed settling pass runs; a negative
  // value (the default) is the editor's pause (3 s, 8 s in power-save mode), none in the test
  // build mode (as the expiry timers fire at once there).
  void setLiveSettlingPauseSeconds(double seconds);
  // Whether the live document owes a settling pass (its last catch-up's files still changed).
  [[nodiscard]] bool liveSettlingPassOwed();
  // The seconds of editing pause that pace automatic runs; a negative value (the default) is the
  // editor's pause (3 s, 8 s in power-save mode).
  void setAutotypesetPauseSeconds(double seconds);
  // The bound on steps without progress (hxt::TexJob::setStallStepLimit) of the built-in
  // engine's manual full runs; 0, the default, is none: a run the user asked for that loops
  // goes on until the user aborts it, or until it passes the bounds every run has
  // (hxt::TexJob::setDocumentRunBounds: pages, errors, transcript). Automatic runs, which start by themselves, have the live
  // runs' bound unless one is set here. Tests whose document must run long set one, so that the
  // run ends by itself whatever happens to the test.
  void setFullRunStallStepLimit(uint64_t steps);
  // What the project's PDF on disk was last written from, once the file was there: a full run
  // (its sequence number) or a state of the live document (twice its revision, plus one once
  // caught up). One key space: a key of one kind never matches a key of the other.
  struct WrittenPdfKey {
    enum class Source : uint8_t { None, FullRun, LiveDocument };
    Source source = Source::None;
    int64_t value = -1;
    bool operator==(WrittenPdfKey const&) const = default;
  };
  // The value of the last written PDF's key; -1 before any.
  [[nodiscard]] int64_t writtenPdfKey();
  [[nodiscard]] WrittenPdfKey writtenPdfSource();
  // The intermediate files the last full or catch-up run of ours left, seeding the next run.
  [[nodiscard]] std::shared_ptr<hxt::ReadWriteFileSystemProxy> fullWriteLayer();
  [[nodiscard]] std::shared_ptr<TypesetJob> jobInChannel(ETypesetChannel channel);
  [[nodiscard]] WorkspaceDisplayTypesetState currentDisplayedTypesetState();
  // Blocks until every result queued so far has been handled (for orderly shut-down and tests).
  void waitForResultHandling();

  // The built-in engine's FormatSpec of a format and engine: plain TeX for format 2, LaTeX otherwise
  // (auto-sense and ConTeXt with a line on the error stream); Unicode for engine 8.
  [[nodiscard]] static FormatSpec specFromFormatEngine(TypesetFormat format, TypesetEngine engine);
  // Writes the pages to the path through a temporary file beside it; the error when it fails.
  // The file's creation date is creationTime (seconds since 1970), else the moment it is written.
  [[nodiscard]] static std::shared_ptr<hxc::BaseError<>>
  writeNodeDocumentToPath(std::shared_ptr<hxt::NodeDocument> const& document,
                          std::shared_ptr<hxt::FileAccessSet> const& fileAccessSet,
                          hxc::String const& path,
                          std::optional<int64_t> creationTime = std::nullopt);

private:
  void _initiateTypesetAfterSave(TypesetBehaviour behaviour, Completion const& completion);
  // initiateTypesetCompletion; a typeset the user asked for asks the delegate first when
  // `askFirst` (not when it comes back from the delegate's question).
  void _initiateTypeset(TypesetBehaviour behaviour, Completion completion, bool askFirst);
  // The key of the project's run markers: the root file's typeset path ("" for a project never
  // saved, whose runs are not marked).
  [[nodiscard]] hxc::String _runMarkerKey() const;
  // A project newly known (its root's path set or changed) during whose run an earlier process
  // ended: live and automatic typesetting, and the catch-ups that start by themselves, are held
  // until the user asks for a run, and an issue says why.
  void _holdIfCrashedBefore();
  // The user asks for a run: a hold after a crash ends (and its record with it).
  void _releaseCrashHold();
  void _initiateZendriTeXRun(ETypesetChannel channel, TypesetBehaviour behaviour, Completion const& completion);
  // A built-in-engine job of the engine job, on a layer seeded from `seed` (null: empty).
  [[nodiscard]] std::shared_ptr<ZendriTeXTypesetJob> _makeZendriTeXJob(
      TypesetBehaviour behaviour, std::shared_ptr<hxt::TexJob> const& texJob,
      std::shared_ptr<hxt::ReadWriteFileSystemProxy> const& seed);
  // A live run of the newest snapshot; the completion (if any) gets the job once it has ended and
  // its result was handed on, or null when no run starts. While a live run is under way the
  // request waits with the pending run and is answered by it (or with null when it is dropped).
  void _initiateLiveTypeset(Completion const& completion = nullptr);
  // Answers with null every live request waiting for a run that will not come.
  void _answerWaitingLiveRequests();
  // The search-path settings changed: the engine caches are rebuilt on next use.
  void _settingsDidChange();
  // The root's LaTeX translation (a Markdown or plain-text root) into the layer.
  void _updateVirtualLatexTranslation(std::shared_ptr<hxt::ReadWriteFileSystemProxy> const& layer);
  void _initiateLiveCatchup(Block const& completion);
  // Runs a catch-up job (a catch-up, or a settling pass) in its channel: its result merged into
  // the live document when it ends, then the completion.
  void _runLiveCatchupJob(std::shared_ptr<ZendriTeXTypesetJob> const& job,
                          std::shared_ptr<hxt::LiveTypesetContext> const& context, uint64_t revision,
                          Block const& completion);

  // ---- Settling the live document (TypesetControllerSettling.cpp) ----
  // A catch-up runs the chain's passes only; its last pass is judged as a full run's is, and
  // while that pass changed what the next one reads, one more pass over the whole text, reading
  // the catch-up's files, runs in the catch-up channel once the user pauses typing, up to the
  // full run's bound of engine passes (then an issue says the passes do not settle). Whoever
  // needs the settled document (export, print) has the owed passes run at once.
  // (_mutex held.) The verdict of a finished catch-up or settling pass.
  void _noteLiveSettling(std::shared_ptr<TypesetJob> const& finished);
  // (_mutex held.) Moves the settling on: the owed pass started (at once for a waiter, else once
  // editing has paused), or the waiters released when nothing is owed.
  void _advanceLiveSettling();
  // (_mutex held.) The owed pass as a run of the catch-up channel; false when none could start.
  [[nodiscard]] bool _initiateLiveSettlingPass();
  // (_mutex held.) Whether the block waits for the settled document (it is called later, without
  // the mutex, after what the runs gave has been handed to the display); false: call it now.
  [[nodiscard]] bool _waitForLiveSettled(Block block);
  void _releaseLiveSettledWaiters();
  [[nodiscard]] double _liveSettlingPause() const;
  // (_mutex held.) The warning that the live document's passes do not settle, listed with every
  // live run's issues until a pass settles.
  void _listLiveUnsettledIssue(std::shared_ptr<TypesetJob> const& job) const;
  // A catch-up's (or the pass after it's) result merged into the live document and shown; the
  // waiting block is called and the job leaves its channel.
  void _finishLiveCatchup(std::shared_ptr<TypesetJob> const& finished, uint64_t sequence,
                          hxt::LiveTypesetContext& context, uint64_t revision, Block const& completion);
  // After a catch-up that met an error while clean intermediate files are settled: a run of the
  // whole text reading those files gives the live document instead; the failed run's issues are
  // listed with its own. False when none could start.
  [[nodiscard]] bool _initiateCatchupOverSettledFiles(std::shared_ptr<TypesetJob> const& failed,
                                                      Block const& completion);
  // A completed full or catch-up run's intermediate files, offered to the next live run.
  void _settleLiveBaseLayer(std::shared_ptr<hxt::ReadWriteFileSystemProxy> const& layer, bool clean);
  // Whether a live run's pages would take resolved references away from the viewer: the run
  // started (at `generation`) before any run settled the intermediate files, while the viewer
  // shows the project's PDF and no .aux lay beside it for the run to read.
  [[nodiscard]] bool _livePagesLackSettledReferences(uint64_t generation) const;
  // A live run's pages were withheld from the viewer (see above) and merged into the live
  // document all the same (its later runs go on from them); the next catch-up replaces them.
  bool _liveDocumentHoldsWithheldPages = false;
  [[nodiscard]] static bool _ranCleanly(std::shared_ptr<TypesetJob> const& job,
                                        std::shared_ptr<hxt::TexResult> const& result);
  // The log parser's states at the engine states a live or catch-up run saved, kept while the
  // live context keeps those engine states: a live run resumed from one reads its transcript on
  // from there.
  void _keepLogParserStates(std::shared_ptr<TypesetJob> const& job, hxt::LiveTypesetContext const& context);
  [[nodiscard]] std::shared_ptr<hxt::LiveTypesetContext> _liveTypesetContext(FormatSpec const& spec);
  [[nodiscard]] FormatSpec _currentFormatSpec() const;
  // The live contexts know files by their full paths: a relative path (a bare name too) is one
  // of the root's folder.
  [[nodiscard]] hxc::String _liveFilePath(hxc::String const& path) const;
  // The lines of the file set's document typeset from that full path; 0 when none is.
  [[nodiscard]] uint64_t _liveLineCount(hxc::String const& path) const;
  // 0: the PDF is up to date; 1: it lags behind the live document; 2: the live document is
  // incomplete (a catch-up must run first).
  [[nodiscard]] int _currentSaveState();
  [[nodiscard]] WrittenPdfKey _liveWriteKey() const;
  [[nodiscard]] hxc::String _pdfPath() const;
  // The live document written to the path; stamps the written key only on success.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _writeLiveDocumentToPath(hxc::String const& path, bool stamp);
  // Writes what the viewer shows: the live document in live typesetting, else the last full run's
  // pages or PDF (the live document when no full run was shown). Mutex held.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _writeShownDocumentToPath(hxc::String const& path);
  void _runTypesetJobInChannelCompletion(std::shared_ptr<TypesetJob> const& job, ETypesetChannel channel,
                                         std::function<void(std::shared_ptr<TypesetJob> const&, uint64_t)> finished);
  // `liveDocument`: the live context's document to show instead of the run's own pages;
  // `showPages` false: the run's log is listed but its pages are not handed to the viewer.
  void _handleFinishedJobCompletion(std::shared_ptr<TypesetJob> const& job, ETypesetChannel channel, uint64_t sequence,
                                    Completion const& completion,
                                    std::shared_ptr<hxt::NodeDocument> const& liveDocument = nullptr,
                                    bool showPages = true);
  // The record of the last clean run (file hashes and what made the PDF, typesetOutputMaker):
  // a clean full local run replaces it; any other run by another maker voids it, since the PDF
  // beside the root may now be that run's.
  void _updateHashesFromTypesetJob(std::shared_ptr<TypesetJob> const& job);
  // The bundles the run's log names as missing and the user has not chosen: when there are any,
  // the download policy is asked for, and on "allowed" they are chosen (the bundle manager then
  // fetches them).
  void _offerMissingBundles(std::shared_ptr<TypesetJob> const& job);
  // A provider of a toolbox's engine file system reset its cache: once the typesetter is idle,
  // the live contexts (their saved states and documents) are dropped and live typesetting starts
  // afresh.
  void _observeCacheResetsOfToolbox(std::shared_ptr<ZendriTeXToolbox> const& toolbox);
  void _cacheResetDidHappen();
  void _registerJobInChannel(std::shared_ptr<TypesetJob> const& job, ETypesetChannel channel);
  void _unregisterJob(std::shared_ptr<TypesetJob> const& job);
  // The channel holding the job; none (with a line on the error stream) when no channel does.
  [[nodiscard]] std::optional<ETypesetChannel> _channelForJob(std::shared_ptr<TypesetJob> const& job) const;
  [[nodiscard]] bool _typesetterIdle() const;
  [[nodiscard]] WorkspaceDisplayTypesetState _currentDisplayedTypesetState();
  void _updateDisplayedTypesetState();
  [[nodiscard]] std::shared_ptr<ZendriTeXToolbox> _toolboxForSpec(TypesetterSpec const& spec);
  // The application's engine objects of a TypesetterSpec over the current root file's folder.
  [[nodiscard]] std::pair<std::shared_ptr<ZendriTeXToolbox>, std::shared_ptr<hxc::BaseError<>>> _makeDefaultToolbox(
      TypesetterSpec const& spec);
  // Whether runs leave the PDF file alone: a project not saved anywhere has no PDF beside it
  // (its runs show their pages, and cloud runs keep the PDF in a temporary file).
  [[nodiscard]] bool _suppressPdfWrite() const;
  // The folder of the root file to typeset; empty without one.
  [[nodiscard]] hxc::String _rootFolder() const;
  // The configuration a run gets: a copy, with code that needs consent taken out unless this
  // project consented to it (then a manager line says so). A consented local build script's
  // hash goes to scriptHash, for the run to carry to its build-script step.
  // Asks the delegate about runs without the sandbox when the finished run refused one.
  void _askToRunUnconfinedAfter(std::shared_ptr<TypesetJob> const& finished);
  [[nodiscard]] std::shared_ptr<TypesetConfig> _runConfiguration(TypesetBehaviour behaviour, hxc::String* withheld,
                                                                 hxc::String* scriptHash);
  void _dispatchToApplication(std::function<void()> block) const;
  [[nodiscard]] std::shared_ptr<TypesetControllerDelegate> _delegate() const { return _delegateRef.lock(); }

  // The work of a finished run on the result queue.
  struct FinishedRun {
    std::shared_ptr<TypesetJob> job;
    ETypesetChannel channel = kFullTypeset;
    uint64_t sequence = 0;
    std::shared_ptr<hxt::NodeDocument> document; // built-in runs: the pages
    std::shared_ptr<hxt::FileAccessSet> fileAccessSet;
    bool writePdf = false;
    hxc::String pdfPath;
    bool sameEngineAsCurrent = true;
    bool builtInEngine = false;
    bool showPages = true;
    bool stoppedFatally = false; // the engine ended at a fatal stop
  };
  void _handleResult(FinishedRun const& run);
  // Adds the error of a failed run whose log has none: what its status says (a cloud run that
  // could not be sent, a job that failed before its steps).
  static void _sayWhyTheRunFailed(TypesetJob& job);
  // (_mutex held.) The log handed to the display now is the one later messages add to.
  void _noteShownLog(std::shared_ptr<TypesetLog> const& log);
  // (_mutex held.) The log to show after Abort stopped the run: its own log when a step of it
  // ended, else a copy of the log shown before; either with a line and a warning saying the run
  // was aborted. Null when the run had no step ended and the log shown says so already.
  std::shared_ptr<TypesetLog> _logAfterAbort(std::shared_ptr<TypesetJob> const& job);
  // (_mutex not held; the application queue.) Asks the delegate whether the root has text and
  // is one to typeset.
  void _noteWhetherRootHasText();
  // (_mutex held.) In place of a run of a root with nothing in it: no issues, no pages out of
  // date; the completion is called with no job.
  void _showNothingToTypeset(Completion const& completion);

  mutable std::mutex _mutex;
  std::map<ETypesetChannel, std::shared_ptr<TypesetJob>> _jobsByChannel;
  // Held after a crash (see _holdIfCrashedBefore); the root path last looked up.
  bool _heldAfterCrash = false;
  std::optional<hxc::String> _crashCheckedKey;
  // A run ended at a fatal stop and no run of the whole text has got past it since: the pages
  // shown are an earlier run's.
  bool _pagesStale = false;
  // The root document holds text to typeset (as last asked on the application queue).
  bool _rootHasText = true;
  bool _rootTypesettable = true;
  // Set by abortTypesetting: the runs it cancelled start no further run as they finish (a live
  // run waiting, a catch-up for drifted files), nor does a snapshot of the same text (the pages
  // scrolled); an edit (a snapshot of another revision) or the user's request clears it.
  bool _aborted = false;
  std::optional<uint64_t> _abortedRevision;
  std::shared_ptr<TypesetJob> _lastFullJob;
  bool _killed = false;
  bool _liveTypesetPaused = false;
  std::weak_ptr<TypesetControllerDelegate> _delegateRef;
  TypesetControllerConfig _config;
  std::map<ETypesetChannel, double> _lastJobStartTimes;
  std::map<TypesetterSpec, std::shared_ptr<ZendriTeXToolbox>> _toolboxes;
  // The folder the default toolboxes were made over (the root file's), and the local
  // distribution's file map they share, scanned at the first built-in run.
  hxc::String _toolboxFolder;
  std::shared_ptr<LocalDistributionFiles> _distributionFiles;
  // Why the last toolbox could not be made; failures are not cached, the next run tries again.
  hxc::String _toolboxProblem;
  std::shared_ptr<hxt::ReadWriteFileSystemProxy> _fullWriteLayer;
  // The search-path settings as last seen; nothing before the first look (an empty setting is
  // a value like any other, not a change every time).
  std::optional<hxc::String> _texinputsPath;
  std::optional<hxc::String> _bibinputsPath;
  std::shared_ptr<hxc::Deferred> _settingsObserverToken;
  std::shared_ptr<hxc::Deferred> _bundleObserverToken;
  // The live caching indicator's last status (updateLiveCachingStatus), from the manager.
  bool _liveCachingStatus = false;
  std::shared_ptr<LivePreviewCachingStatusManager> _cachingStatusManager;
  std::vector<std::shared_ptr<hxc::Deferred>> _cacheResetTokens;
  // Writes the live PDF 120 seconds after the last finished live run or catch-up.
  std::shared_ptr<ExpiryTimer> _pdfWriteTimer;
  // The intermediate files live runs start from: those the last full or catch-up run settled.
  // A run whose engine ended in an error settles them only while none has been settled yet:
  // an error that swallowed the bibliography must not take the references of later live runs.
  std::shared_ptr<hxt::ReadWriteFileSystemProxy> _liveBaseLayer;
  std::shared_ptr<hxt::ReadWriteFileSystemProxy> _pendingLiveBaseLayer;
  bool _liveBaseSettledCleanly = false;
  // Bumped whenever a run settles new intermediate files: a live run that started from older
  // ones is superseded (its pages and states are dropped, and a live run follows).
  uint64_t _liveBaseGeneration = 0;
  // A live run's files drifted while a catch-up was underway: another catch-up follows it.
  bool _liveCatchupWanted = false;
  std::map<FormatSpec, std::shared_ptr<hxt::LiveTypesetContext>> _liveContexts;
  std::shared_ptr<hxt::LiveTypesetWorkspaceSnapshot> _liveSnapshot;
  // Saved engine state id -> the log parser's state where that state was saved.
  std::map<uint64_t, std::shared_ptr<LatexLogParserState>> _logParserStates;
  bool _liveSnapshotCaughtUp = false;
  bool _liveTypesetPending = false;
  // The completions of live requests for the next live run (the pending one, or the one starting).
  std::vector<Completion> _waitingLiveCompletions;
  // Settling the live document: the pass the last catch-up (or settling pass) owes, the warning
  // that the passes did not settle, the blocks waiting for a settled document, the time of the
  // last edit, the pause setting and the queue the pause is waited on.
  std::optional<LocalTypesetJob::SettlingPass> _owedLiveSettlingPass;
  std::shared_ptr<ZendriTypesetIssue> _liveUnsettledIssue;
  std::list<Block> _blocksAwaitingLiveSettled;
  bool _liveSettlingCheckScheduled = false;
  std::chrono::steady_clock::time_point _lastLiveEditTime{};
  double _liveSettlingPauseSeconds = -1.0;
  std::shared_ptr<hxc::Queue> _liveSettlingQueue;
  // The snapshot revision the last catch-up was for: one catch-up per revision, so intermediate
  // files that change on every run cannot retypeset for ever.
  std::optional<uint64_t> _lastCatchupRevision;
  std::shared_ptr<TypesetConfigAutosensor> _autosensor;
  std::shared_ptr<TypesetSettings> _settings;
  std::list<Block> _blocksAwaitingIdle;
  std::map<ETypesetChannel, std::list<Block>> _blocksAwaitingChannel;
  WrittenPdfKey _writtenPdfKey;
  hxc::FileStamp _writtenPdfStamp; // the project's PDF as it was written then
  uint64_t _nextSequence = 1;
  uint64_t _lastShownSequence = 0; // guarded by _mutex; written on the result queue
  uint64_t _lastShownFullSequence = 0; // the same, of full runs alone
  // What the last full run shown gave the viewer (its pages or its PDF): an export outside live
  // mode writes this, as the viewer shows it.
  std::shared_ptr<DisplayOutput> _lastShownFullOutput;
  // The log last handed to the display (guarded by _mutex); a later failure to write the PDF is
  // added to a copy of it.
  std::shared_ptr<TypesetLog> _lastPushedLog;
  // Whether that log is one that says an abort stopped the runs (guarded by _mutex).
  bool _lastPushedLogSaysAborted = false;
  double _autotypesetPauseSeconds = -1.0;
  uint64_t _fullRunStallStepLimit = 0;
  TypesetControllerEnvironment _environment;
  std::shared_ptr<hxc::Queue> _resultQueue;
};

} // namespace zd
