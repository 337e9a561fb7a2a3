// hxt::HXTexCore, the engine proper: one object that holds every component of one engine and
// whose methods are the procedures of the TeX program with e-TeX (memory, tables, printing,
// errors, input, expansion, scanning, main control, math, line breaking, page building and
// ship-out) plus the host's own.
//
// Ownership: made empty in one shared allocation by the facade (hxt::HXTex) and owned by it;
// init builds the components, which the core owns through shared pointers. It shares the
// file-access set, search paths and output font manager with the application. Callbacks handed
// to components hold the core weakly.
// Threads: init runs once on the creating thread. Afterwards every member is used by the thread
// that runs a job, under the facade's run mutex; the only exception is abort(), which may be
// called from any thread and only stores an atomic flag.
//
// The class body is split into one declaration fragment per topic (tex/engine/core/*.inc, plain
// member declarations); each fragment has one owner and its definitions live in
// tex/engine/<Topic>.cpp or tex/host/<Topic>.cpp. Procedures keep their published names; the
// engine's own additions use lower camel case.
//
// Lifecycle:
//   made (every pointer null, every list empty, every flag false) -> built: init (once)
//   built -> running: execute (one job at a time) -> built: the run leaves through its exit point
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "tex/engine/InlineAccessor.h"
#include "tex/engine/MemoryWord.h"
#include "tex/engine/NTexState.h"
#include "tex/engine/Sparsevector.h"
#include "tex/engine/constants/Commands.h"
#include "tex/engine/constants/EquivalentsTable.h"
#include "tex/engine/constants/Limits.h"
#include "tex/engine/constants/Modes.h"
#include "tex/engine/constants/Nodes.h"
#include "tex/engine/constants/Tokens.h"
#include "tex/files/DiskNames.h"
#include "tex/fonts/LigKernInstruction.h"
#include "tex/fonts/MissingVirtualCharacter.h"
#include "tex/fonts/TexCharacterMetrics.h"
#include "tex/host/FormatFile.h"
#include "tex/host/LineInput.h"
#include "tex/host/StoppingPoint.h"
#include "tex/host/TexMutableState.h"
#include "tex/host/TypesetIssue.h"

namespace hxc {
class Colour;
class Data;
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

class BoxCreator;
class ExpandingCommand;
class FileAccessSet;
class HyperlinkManager;
class LineInput;
class TexTerminal;
class MissingFileTracker;
class OutputFontManager;
class PdfMetadataCache;
class PageNode;
class PGFInterpreter;
class ReadonlyCommand;
class SavedState;
class SearchPaths;
class StoppingPointManager;
enum class EReadRefusal : uint8_t;
class TexJob;
class TexResult;
class TypesetFont;
class TypesetFontManager;
class TypesetIssue;
struct HXTexConfig;

// The limits of the four extension families (their numbering at engine assembly).
constexpr int32_t hxtexReadonlyCodeCount = 20;
constexpr int32_t hxtexDynamicConvertCodeSlots = 19;
constexpr int32_t hxtexDynamicDimensionCount = 19;
constexpr int32_t hxtexDynamicParameterCount = 19;
constexpr int32_t kFirstReadonlyCode = 6;
constexpr int32_t kFirstDynamicConvertCode = 6;

// Thrown by hxtexExit and caught only at the run's exit point (executeEscapable). The published
// program's jumps to its end become this one unwinding, so every C++ object on the way is
// destroyed properly; nothing else may catch it (catch blocks inside the engine rethrow
// anything they do not own).
struct TexExitSignal {
  int exitCode; // 0 the run ended well, 1 anything else
};

// What the character loop and the list builders ask of a font, read once when the engine keeps
// the font object: its metric array, which the per-character questions index instead of asking
// the font object, and the facts asked at every word. A font's answers never change after it is
// made. 32 bytes, so that indexing and counting the kept fonts are shifts.
struct alignas(32) KeptFont {
  CharacterMetricsTable metrics;
  int32_t rightBoundary = -1;       // the font's right boundary character, -1 when none
  bool rightBoundaryExists = false; // that boundary is itself a character of the font
  bool leftBoundary = false;        // the font has a left-boundary lig/kern program
  bool measuresWords = false;       // canHandleWordMetrics
  bool kept = false;                // false for numbers not kept
  bool outputPrepared = false;      // the drawing font's file has been handed to be read ahead
};
static_assert(sizeof(KeptFont) == 32);

// Not polymorphic: UBSan checks the dynamic type of a class with a vtable at every member access,
// and the engine's procedures are member functions: the sanitised engine ran a third slower. What other code calls through an interface (the ship-out position the PGF interpreter
// asks for) goes through a small adapter (ShipOutInspector).
class HXTexCore final : public std::enable_shared_from_this<HXTexCore> {
public:
  HXTexCore();
  ~HXTexCore();
  HXTexCore(HXTexCore const&) = delete;
  HXTexCore& operator=(HXTexCore const&) = delete;

  // --- Assembly (the engine's shape; definitions in tex/host/HXTexCore.cpp).

  // Builds every component in a fixed order and numbers the extension primitives; the first
  // failure is returned and the core must then be dropped. Throws std::bad_weak_ptr when the
  // core is not owned by a shared pointer.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(HXTexConfig const& config);
  // The two state blocks alone (steps 17 and 18 of init): lets tests drive memory, tables and
  // printing without fonts, files or a box creator. init calls it with the configuration's
  // mode, which it stores in _unicodeMode.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initStateBlocks(bool unicodeMode = false);

  [[nodiscard]] bool initexMode() const { return _format == nullptr; }
  [[nodiscard]] std::shared_ptr<TexJob> currentJob() const { return _job; }
  [[nodiscard]] std::shared_ptr<SearchPaths> searchPaths() const { return _searchPaths; }
  // Any thread; returns at once. Main control polls the flag.
  void abort() { _abortRequested.store(true, std::memory_order_relaxed); }
  // Whether the run must end now: the engine was aborted, or the run's job asked to stop
  // (TexJob::requestStop). Polled at every turn of main control and every macro expansion.
  [[nodiscard]] bool stopRequested() const {
    return _abortRequested.load(std::memory_order_relaxed) || _jobStop->load(std::memory_order_relaxed);
  }
  // Pointers into eqtb that stay valid for the engine's life; null for an unknown name.
  [[nodiscard]] int32_t* dimensionNamed(hxc::String const& name);
  [[nodiscard]] int32_t* integerParameterNamed(hxc::String const& name);

  [[nodiscard]] std::shared_ptr<TexMutableState> mutableState() const { return _state; }

  // The whole engine image of a snapshot, and its restore (both inside a run).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> restoreFrom(hxc::Reader& reader);

  // The current ship-out position (defined with ship-out), which the PGF interpreter reads
  // through a TexStateInspector (ShipOutInspector, in tex/engine/SpecialCommands.cpp).
  [[nodiscard]] double getCurrentX();
  [[nodiscard]] double getCurrentY();

  // clang-format off
  // --- Short access to the state for the engine's procedures (inline, no checks beyond the
  // memory's own paging): st(), mem(p), eqtb(p), hash text/next, the current list and input
  // level, the parameters, and the node fields.
#include "tex/engine/core/StateAccess.inc"
#include "tex/engine/core/NodeFields.inc"

  // --- Procedures by topic; each fragment has one owner.
  // Memory, tables and diagnostics. The string pool and printing come first: they
  // declare the types (BuiltinString) that the other fragments' declarations use.
#include "tex/engine/core/StringPool.inc"
#include "tex/engine/core/Printing.inc"
#include "tex/engine/core/Errors.inc"
#include "tex/engine/core/Arithmetic.inc"
#include "tex/engine/core/Memory.inc"
#include "tex/engine/core/Nodes.inc"
#include "tex/engine/core/Equivalents.inc"
#include "tex/engine/core/SaveStack.inc"
#include "tex/engine/core/SparseArrays.inc"
#include "tex/engine/core/Assignments.inc"
#include "tex/engine/core/CommandNames.inc"
#include "tex/engine/core/Display.inc"
#include "tex/engine/core/Tracing.inc"
#include "tex/engine/core/StateDisplay.inc"
  // The host's procedures on the core.
#include "tex/engine/core/Lifecycle.inc"
#include "tex/engine/core/Initialisation.inc"
#include "tex/engine/core/FormatFiles.inc"
#include "tex/engine/core/Utilities.inc"
#include "tex/engine/core/FontMetrics.inc"
#include "tex/engine/core/ExtensionCommands.inc"
  // Input, expansion, scanning and list building.
#include "tex/engine/core/Input.inc"
#include "tex/engine/core/PseudoFiles.inc"
#include "tex/engine/core/Files.inc"
#include "tex/engine/core/Expansion.inc"
#include "tex/engine/core/Conditionals.inc"
#include "tex/engine/core/Conversions.inc"
#include "tex/engine/core/Scanning.inc"
#include "tex/engine/core/Expressions.inc"
#include "tex/engine/core/MainControl.inc"
#include "tex/engine/core/WhatsitNodes.inc"
#include "tex/engine/core/SemanticNest.inc"
#include "tex/engine/core/Packaging.inc"
#include "tex/engine/core/CharacterLoop.inc"
#include "tex/engine/core/BuildingBoxes.inc"
#include "tex/engine/core/ListItems.inc"
#include "tex/engine/core/Alignment.inc"
  // Math, line breaking, hyphenation, page building and ship-out.
#include "tex/engine/core/Math.inc"
#include "tex/engine/core/MathConversion.inc"
#include "tex/engine/core/LineBreaking.inc"
#include "tex/engine/core/Hyphenation.inc"
#include "tex/engine/core/PageBuilder.inc"
#include "tex/engine/core/ShipOut.inc"
#include "tex/engine/core/Specials.inc"
  // clang-format on

  // --- Members, in the engine's order. Public so that the topic sources (and tests) reach them
  // without friend lists; nothing outside the engine includes this header except the facade.
  std::shared_ptr<OutputFontManager> _outputFontManager;
  std::shared_ptr<FileAccessSet> _fileAccessSet;
  // Stands for the run's exit point: set while a run is inside executeEscapable, so hxtexExit
  // knows whether there is anyone to catch its TexExitSignal.
  bool _exitPointArmed = false;
  std::vector<std::string> _runTimeStrings;
  std::shared_ptr<TexJob> _job;
  bool _epsIssueAdded = false;
  // The second sentence of the EPS refusal: what serves them instead (HXTexConfig::epsAdvice).
  hxc::String _epsAdvice{"Please use the Cloud Typesetters."};
  // unusableImageReason's verdicts, by path, page index and the contents they were given for.
  std::map<hxc::String, ImageVerdict> _imageVerdicts;
  std::set<hxc::String> _haveGivenDownloadWarningForFile;
  std::shared_ptr<TypesetFontManager> _typesetFontManager;
  // fontObject's answers by font number, kept while the manager's font-number generation (the
  // counter _fontObjectsGenerationSource, set with the first answer) stays the same.
  std::vector<std::shared_ptr<TypesetFont>> _fontObjects;
  static constexpr int32_t kKeptFontObjects = 1 << 16; // numbers kept in _fontObjects
  std::shared_ptr<TypesetFont> _fontObjectBeyond;      // the last answer for a larger number
  std::atomic<uint64_t> const* _fontObjectsGenerationSource = nullptr;
  uint64_t _fontObjectsGeneration = 0;
  // Advanced whenever _fontObjects is emptied: a metric array read from a kept font stays valid
  // while it stays the same.
  uint64_t _fontObjectsEpoch = 0;
  // The facts of the fonts in _fontObjects, by the same numbers (the metric arrays kept alive
  // by the font objects).
  std::vector<KeptFont> _keptFonts;
  std::vector<char32_t> _stackedNativeChars;
  std::vector<bool> _stackedNativeTyped; // per collected character: it came as a character token
  std::vector<std::shared_ptr<TypesetIssue>> _issues;
  std::shared_ptr<BoxCreator> _boxCreator;
  std::shared_ptr<PGFInterpreter> _pgfInterpreter;
  std::shared_ptr<TexMutableState> _state;
  std::shared_ptr<InitexMutableState> _initexState;
  std::map<StoppingPoint, std::shared_ptr<SavedState>> _savedStates;
  std::map<int32_t, std::shared_ptr<ExpandingCommand>> _convertCommandsByCode;
  std::map<int32_t, std::shared_ptr<ReadonlyCommand>> _readonlyCommandsByCode;
  std::map<hxc::String, int32_t> _dimensionCodes;
  std::map<hxc::String, int32_t> _integerParameterCodes;
  std::shared_ptr<SearchPaths> _searchPaths;
  bool _stoppedBeforeEnd = false;
  std::shared_ptr<hxc::Data> _format;
  std::shared_ptr<StoppingPointManager> _stopPointManager;
  hxc::String _nameOfFile;
  hxc::String _fullNameOfFile;
  // Whether the name's bytes were not UTF-8 (8-bit mode), so that it holds each byte as the
  // Latin-1 character of its value: the string made of it gets the bytes back.
  bool _nameOfFileIsLatin1Bytes = false;
  bool _fullNameOfFileIsLatin1Bytes = false;
  // Why the last Openin that failed was refused (value 0, None: the file was not found).
  EReadRefusal _readRefusal{};
  std::atomic<bool> _abortRequested{false};
  // The stop request of the job in _job (which keeps it alive), or _neverStop between runs.
  std::atomic<bool> const _neverStop{false};
  std::atomic<bool> const* _jobStop = &_neverStop;
  // The job's bound on steps without progress (0: none) and the steps counted since the last
  // progress (countStallStep).
  uint64_t _stallStepLimit = 0;
  uint64_t _stallSteps = 0;
  // The job's bound on pages shipped out (0: none).
  uint32_t _pageLimit = 0;
  // The job's bound on errors (0: none) and the errors reported so far in the run.
  uint32_t _errorLimit = 0;
  uint32_t _runErrors = 0;
  // The job's bound on the transcript's bytes (TexMutableState::logLength; 0: none).
  uint64_t _transcriptLimit = 0;
  std::shared_ptr<LineInput> _lineInput;
  // The run's terminal, or null (the application's runs): see TexTerminal.h. Set by the host
  // before a run.
  std::shared_ptr<TexTerminal> _terminal;
  // A high surrogate printed to the terminal, or to a file by its handle, waiting for its low
  // partner so that the two are written as one character (Unicode mode); 0 when none waits.
  int32_t _terminalHighSurrogate = 0;
  std::map<TexFileHandle, int32_t> _fileHighSurrogates;
  // What FileOutputBatch gathered for one file, and how many batches are open.
  struct GatheredFileOutput {
    TexFileHandle file = 0;
    std::vector<uint8_t> bytes;
    int32_t batches = 0;
  };
  GatheredFileOutput _gatheredFileOutput;
  // Notes on the hyphenation exception table (Hyphenation.cpp), so that \hyphenation reads the
  // pool only where two words start alike and finds a word said again without walking the table:
  // per slot, the word noted there with its ordering key; and by the hash of a word's text, the
  // slot where it was entered or last found. A note whose word is not the slot's is taken again,
  // and a slot found by hash is believed only when it holds the same text. Within a run the
  // table's words are never freed, so a word number keeps its text; the notes are forgotten when
  // a run is prepared or a state restored, which number strings afresh.
  struct HyphenationSlotNote {
    int32_t word = 0;
    uint64_t key = 0;
  };
  std::vector<HyphenationSlotNote> _hyphenationNotes;
  std::unordered_map<uint64_t, int32_t> _hyphenationSlotsByHash;
  std::shared_ptr<PdfMetadataCache> _pdfMetadataCache;
  std::shared_ptr<HyperlinkManager> _hyperlinkManager;
  std::shared_ptr<MissingFileTracker> _missingFileTracker;
  // Set by loadFontAtIndex when the metric file was found but refused.
  bool _lastFontLoadFoundDamagedFile = false;
  // The hlist_out and vlist_out calls under way (ship-out's nesting of boxes).
  int32_t _shipOutNesting = 0;
  // The lists copy_node_list is copying, innermost last (reused from call to call).
  std::vector<CopyFrame> _copyFrames;
  // The node-list display's steps still to take, next last (DisplayNodes.cpp).
  std::vector<DisplayStep> _displaySteps;
  // The levels of expand, of e-TeX expressions and of internal quantities scanned inside one
  // another that are under way (ExpansionLevel, InternalScanLevel in ExpansionDepth.h), and the
  // depth at which the innermost scan_something_internal under way began (-1: none): only an
  // internal quantity scanned inside another one, at the same depth, counts as a level.
  int32_t _expansionDepth = 0;
  int32_t _internalScanDepth = -1;
  // The lowest frame address those levels may reach on the run's thread, set as the run starts
  // (0: no bound). Where the thread's stack is too small for expand_depth levels (sanitised
  // builds, chains that mix expansion and internal quantities), the depth ends there instead.
  uintptr_t _stackFloor = 0;
  // While the name of a \csname or \ifcsname is being expanded (\ifincsname); a run that
  // leaves in the middle of one starts the next with it false again.
  bool _inCsname = false;

  // Cached views of _state, bound by initStateBlocks; the state block is never replaced, so
  // they stay valid for the engine's life.
  ntexstate* _bulk = nullptr;
  EquivalentsExtension* _hashExtension = nullptr;
  Sparsevector<memory_word>* _mem = nullptr;
  // The words of _mem (its fixed pages hold all of main memory): mem(p) is _memWords[p].
  memory_word* _memWords = nullptr;
  bool _unicodeMode = false;
};

} // namespace hxt
