// hxt::ZendriBibTeXState: every variable of one BibTeX run: a plain record of scalars and
// small fixed buffers, and the tables that grow with the bibliography; and the program's
// capacities.
//
// Ownership: made once per container (hxt::ZendriBibTeXContainer) and shared by the runtime and
// the program; the runtime resets it at the start of every job (scalars to zero, tables back to
// their first sizes, filled with zeros), so nothing of one run reaches the next, and the
// container releases the tables at its end. No lock: one
// run at a time uses it, on the caller's thread.
//
// Invariants (while a run is inside the program):
//   1. 1 <= strPtr < kMaxStrings and strStart[1..strPtr] ascend; strStart[strPtr] == poolPtr;
//      strStart holds at least strPtr + 4 slots.
//   2. poolPtr <= strPool.size() - 1; hashUsed lies in 1..kHashMax + 1; every location at or
//      above it holds a name (hashText != 0).
//   3. Every table index that the program writes is checked first: a table below its ceiling
//      grows (zero-filled) to hold it; a breach of the ceiling is the overflow report and the end
//      of the run, never a write past the table. Nothing keeps a pointer into a growing table
//      across a call that may grow it.
//   4. bibtex::kFirstBufSize <= bufSize <= bibtex::kMaxBufSize; buffer, svBuffer, exBuf, outBuf
//      and keyBuf are each bufSize + 2 bytes long, and the program writes them below bufSize
//      only (ZendriBibTeX::buffer_room grows them first). nameBuf, nameTok and nameSepChar hold
//      the scratch buffer's name and one more slot; nameOfFile holds nameLength + 1 bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hxt {

namespace bibtex {

// ---- Capacities ----
// The tables that grow with a bibliography (pool, strings, cites, fields, entry variables,
// databases, preambles, function space, literal stack, string globals) start small and double
// as a run needs; their ceilings only keep sizes within 32-bit indices and memory within reason.
// The hash table cannot grow (its locations are the names' identities), so it is as large as the
// distribution's bibtex makes its own: room for 200,000 names.
//
// The buffers that hold one line or one string at work (the input line, the saved style line,
// the scratch buffer, the .bbl line and the lower-cased keys) share one size, bufSize: it starts
// at kFirstBufSize and doubles, all of them together, when a line, a field, a key or a string
// needs more, as the distribution's bibtex grows its own; a line, field or string beyond
// kMaxBufSize is the overflow. The name buffers and the file name grow by themselves.
inline constexpr int32_t kFirstBufSize = 20000;
inline constexpr int32_t kMaxBufSize = 1 << 26;
inline constexpr int32_t kPoolSize = 1 << 30;     // ceiling of the string pool's characters
// Strings stop where the distribution's bibtex stops them (its max_strings): a style that loops
// making strings ends on this count, as bibtex's run does and in about its time, rather than
// filling memory and the transcript for minutes.
inline constexpr int32_t kMaxStrings = 200000;   // string numbers run from 1 to kMaxStrings - 1
inline constexpr int32_t kHashPrime = 170003;
inline constexpr int32_t kHashMax = 200000;       // hash locations 1..kHashMax
inline constexpr int32_t kEndOfDef = kHashMax + 1; // ends a function body; marks an undefined type
inline constexpr int32_t kUndefined = kHashMax + 1;
inline constexpr int32_t kQuoteNext = 0;          // the next body slot is pushed, not run
inline constexpr int32_t kMaxCites = 1 << 24;     // ceilings of the growing tables
inline constexpr int32_t kMaxFields = 1 << 28;
inline constexpr int32_t kMaxEntInts = 1 << 26;
inline constexpr int32_t kMaxEntStrs = 1 << 21;   // each slot holds kEntStrSize + 1 bytes
// The longest entry and global strings (entry.max$ and global.max$): the distribution's bibtex
// keeps both fixed, at these sizes, and cuts a longer string with a warning, as we do.
inline constexpr int32_t kEntStrSize = 500;
inline constexpr int32_t kGlobStrSize = 200000;
inline constexpr int32_t kMaxBibFiles = 1 << 16;
inline constexpr int32_t kMaxPreambles = 1 << 20;
inline constexpr int32_t kAuxStackSize = 20;      // fixed in bibtex too, with the same report
inline constexpr int32_t kWizFnSpace = 1 << 26;   // also the ceiling of a single function's body
inline constexpr int32_t kFileNameSize = 1024;    // the first size of the file name; the job name's limit
inline constexpr int32_t kLitStkSize = 1 << 24;
inline constexpr int32_t kMaxPrintLine = 2048; // .bbl lines longer than this are broken
inline constexpr int32_t kMinPrintLine = 3;
inline constexpr int32_t kMinCrossrefs = 2;
// How many functions may be at work at once (function bodies, while$ loops and pending calls;
// see ZendriBibTeXState::frames). The machine keeps them in a table, not on the thread's stack,
// so a style that recurses through call.type$ as deep as bibtex's own stack allows (some 60,000
// levels) runs; one that recurses without end stops here, well before its output and time grow
// without bound (each level may write to the .bbl).
inline constexpr int32_t kMaxFunctionDepth = 1 << 18;
inline constexpr uint8_t kEndOfString = 127; // ends an entry string slot
inline constexpr int32_t kBuiltInCount = 37;

// ---- Classes of names in the hash table ----
enum Ilk : int8_t {
  kTextIlk = 0,
  kIntegerIlk = 1,
  kAuxCommandIlk = 2,
  kAuxFileIlk = 3,
  kBstCommandIlk = 4,
  kBstFileIlk = 5,
  kBibFileIlk = 6,
  kFileExtIlk = 7,
  kFileAreaIlk = 8,
  kCiteIlk = 9,
  kLcCiteIlk = 10,
  kBstFnIlk = 11,
  kBibCommandIlk = 12,
  kMacroIlk = 13,
  kControlSeqIlk = 14,
};

// ---- Function classes ----
enum FnClass : uint8_t {
  kBuiltIn = 0,
  kWizDefined = 1,
  kIntLiteral = 2,
  kStrLiteral = 3,
  kField = 4,
  kIntEntryVar = 5,
  kStrEntryVar = 6,
  kIntGlobalVar = 7,
  kStrGlobalVar = 8,
};

// ---- Literal kinds on the stack ----
enum LitKind : int8_t {
  kStkInt = 0,
  kStkStr = 1,
  kStkFn = 2,
  kStkFieldMissing = 3,
  kStkEmpty = 4,
};

// ---- Lexical classes ----
enum LexClass : uint8_t {
  kIllegal = 0,
  kWhiteSpace = 1,
  kAlpha = 2,
  kNumeric = 3,
  kSepChar = 4,
  kOtherLex = 5,
};

// ---- History ----
enum History : int32_t {
  kSpotless = 0,
  kWarningMessage = 1,
  kErrorMessage = 2,
  kFatalMessage = 3,
};

// ---- Frames of the execution machine ----
enum FrameKind : uint8_t {
  kBodyFrame = 0,  // a wizard-defined function's body: `next` is its next slot
  kWhileFrame = 1, // a while$ loop: `next` its test, `body` its body; `testDone` when the test ran
  kCallFrame = 2,  // a call that if$ or call.type$ asked for: `next` the function
};

struct ExecutionFrame {
  int32_t next;
  int32_t body;
  FrameKind kind;
  bool testDone;
};

// ---- Scan results of scan_identifier ----
enum ScanResult : int32_t {
  kIdNull = 0,
  kSpecifiedCharAdjacent = 1,
  kOtherCharAdjacent = 2,
  kWhiteAdjacent = 3,
};

// ---- Codes of the special characters ("\i", "\oe", "\ss" ...), in the order they were entered ----
enum SpecialCharacter : int32_t {
  kI = 0, kJ = 1, kOe = 2, kOeUpper = 3, kAe = 4, kAeUpper = 5, kAa = 6, kAaUpper = 7,
  kO = 8, kOUpper = 9, kL = 10, kLUpper = 11, kSs = 12,
};

} // namespace bibtex

// Plain data only: this part of the record is filled with zeros between runs.
struct ZendriBibTeXScalars {
  using Handle = uint64_t; // the file-system proxy's handles; 0 is "no file"

  // ---- Job switches ----
  uint8_t traceFlag;
  uint8_t statsFlag;
  int32_t maxPrintLine; // the .bbl line length; set from the job before the run

  // ---- File names and the line buffer ----
  int32_t nameLength;
  int32_t bufSize; // the size of each line-sized buffer (bibtex::kFirstBufSize .. kMaxBufSize)
  int32_t last;    // line length
  int32_t bufPtr1; // token start
  int32_t bufPtr2; // scan position
  int32_t svPtr1;  // the part of the style line after READ, kept in svBuffer
  int32_t svPtr2;
  int32_t exBufPtr;
  int32_t exBufLength;
  int32_t exBufXptr;
  int32_t exBufYptr;
  int32_t outBufLength;

  // ---- String pool ----
  int32_t poolPtr;
  int32_t strPtr;

  // ---- Hash table (locations 1..kHashMax) ----
  int32_t hashUsed;
  bool hashFound;

  // ---- Character tables ----
  uint8_t lexClass[256];
  uint8_t idClass[256];
  int32_t charWidth[256];

  // ---- History ----
  int32_t history;
  int32_t errCount;

  // ---- Output files ----
  Handle logFile;
  Handle bblFile;
  int32_t bblLineNum;

  // ---- .aux files ----
  Handle auxFile[bibtex::kAuxStackSize + 1];
  int32_t auxList[bibtex::kAuxStackSize + 1];
  int32_t auxLnStack[bibtex::kAuxStackSize + 1];
  int32_t auxPtr;

  // ---- Cite list ----
  int32_t citePtr;
  int32_t entryCitePtr;
  int32_t numCites;
  int32_t oldNumCites;
  bool citationSeen;
  int32_t citeLoc;
  int32_t lcCiteLoc;
  int32_t lcXciteLoc;
  bool citeFound;
  bool allEntries;
  int32_t allMarker;

  // ---- Databases ----
  int32_t bibPtr;
  int32_t numBibFiles;
  bool bibSeen;
  int32_t bibLineNum;
  int32_t preamblePtr;
  int32_t numPreambleStrings;
  bool atBibCommand;
  int32_t commandNum;
  uint8_t rightOuterDelim;
  uint8_t rightStrDelim;
  bool storeEntry;
  bool storeField;
  bool storeToken;
  bool typeExists;
  int32_t entryTypeLoc;
  int32_t fieldNameLoc;
  int32_t fieldValLoc;
  int32_t curMacroLoc;
  int32_t macroNameLoc;
  int32_t bibBraceLevel;

  // ---- Style ----
  int32_t bstStr;
  Handle bstFile;
  bool bstSeen;
  int32_t bstLineNum;
  int32_t scanResult;
  int64_t tokenValue;
  bool entrySeen;
  bool readSeen;
  bool readPerformed;
  bool readingCompleted;
  bool readCompleted;
  int32_t fnLoc;
  int32_t wizLoc;
  int32_t literalLoc;
  int32_t macroDefLoc;
  int32_t numFields;
  int32_t numPreDefinedFields;
  int32_t crossrefNum;
  int32_t numEntInts;
  int32_t numEntStrs;
  int32_t sortKeyNum;
  int32_t numGlbStrs;
  int32_t implFnNum;
  int32_t wizDefPtr;
  int32_t bDefault; // the function entries of an undefined type run
  int32_t bSkip;
  int32_t sNull;    // the null string
  int32_t sDefault; // "default.type"
  int32_t sAuxExtension;
  int32_t sBblExtension;
  int32_t sBlgExtension;
  int32_t sBstExtension;
  int32_t sBibExtension;
  int32_t builtInLoc[bibtex::kBuiltInCount];
  uint32_t executionCount[bibtex::kBuiltInCount];

  // ---- Execution ----
  int32_t litStkPtr;
  int32_t cmdStrPtr;
  bool messWithEntries;
  int32_t sortCitePtr;
  int32_t popLit1, popLit2, popLit3;
  int8_t popTyp1, popTyp2, popTyp3;
  int32_t braceLevel;

  // ---- Names ----
  int32_t numNames;
  bool precedingWhite;
  bool andFound;
  int32_t numTokens;
  bool tokenStarting;
  int32_t numCommas;
  int32_t comma1;
  int32_t comma2;
  int32_t firstStart, firstEnd, vonStart, vonEnd, lastEnd, jrEnd;
  int32_t nameBfPtr, nameBfXptr, nameBfYptr;
  int32_t nmBraceLevel;
  int32_t curToken, lastToken;
};

// The whole record: the plain part and the tables. A table's size is its current capacity; the
// program calls ensure() (or a table's own growth function) before it writes past it.
struct ZendriBibTeXState : ZendriBibTeXScalars {
  // ---- File name and the line-sized buffers (bufSize + 2 bytes each) ----
  std::vector<uint8_t> nameOfFile;  // grows with the name (kFileNameSize + 1 bytes at first)
  std::vector<uint8_t> buffer;      // the line being read
  std::vector<uint8_t> svBuffer;    // the style line that holds READ
  std::vector<uint8_t> exBuf;       // scratch buffer
  std::vector<uint8_t> outBuf;      // the .bbl line under construction
  std::vector<uint8_t> keyBuf;      // lower-cased cross-reference keys

  // ---- Names (grow with the name being split) ----
  std::vector<uint8_t> nameBuf;     // the tokens of the chosen name
  std::vector<int32_t> nameTok;     // token starts in nameBuf
  std::vector<uint8_t> nameSepChar; // what separated token k from token k - 1

  // ---- String pool ----
  std::vector<uint8_t> strPool;
  std::vector<int32_t> strStart;

  // ---- Hash table (locations 1..kHashMax; fixed size) ----
  std::vector<int32_t> hashNext;
  std::vector<int32_t> hashText;
  std::vector<int8_t> hashIlk;
  std::vector<int32_t> ilkInfo;
  std::vector<uint8_t> fnType;

  // ---- Cite list (indexed by cite number) ----
  std::vector<int32_t> citeList;
  std::vector<int32_t> citeInfo; // also the sorted cites once READ is done
  std::vector<uint8_t> entryExists;
  std::vector<int32_t> typeList;

  // ---- Databases ----
  std::vector<int32_t> bibList;
  std::vector<Handle> bibFile;
  std::vector<int32_t> sPreamble;

  // ---- Style and entry data ----
  std::vector<int32_t> wizFunctions;
  // String globals: a string of the pool (glbStrPtr, when it is not a temporary) or the
  // characters kept here (at most kGlobStrSize).
  std::vector<int32_t> glbStrPtr;
  std::vector<std::vector<uint8_t>> globalStrs;
  std::vector<int32_t> fieldInfo;
  std::vector<int32_t> entryInts;
  std::vector<uint8_t> entryStrs; // kEntStrSize + 1 bytes a slot

  // ---- Execution ----
  std::vector<int32_t> litStack;
  std::vector<int8_t> litStkType;
  // The functions at work, innermost last (at most kMaxFunctionDepth; empty between commands).
  std::vector<bibtex::ExecutionFrame> frames;

  // Makes the table hold at least `needed` elements, doubling so that a run of small growths
  // costs linear time; the new elements are zero.
  template <class T>
  static void ensure(std::vector<T>& table, std::size_t needed) {
    if (table.size() < needed) {
      table.resize(std::max(needed, table.size() * 2));
    }
  }

  // Makes every line-sized buffer `size` bytes long (and bufSize = size), keeping what they hold.
  void resizeBuffers(int32_t size);

  uint8_t* entryStr(int64_t slot) { return entryStrs.data() + slot * (bibtex::kEntStrSize + 1); }

  // Scalars to zero; every table back to its first size, all zeros. The first sizes fit a
  // small bibliography without growing; the memory of a large run is given back.
  void reset();
  // Every table emptied and its memory given back (the scalars stay): between runs the state
  // holds nothing, where its first sizes alone (a hash of 200,000 slots in five tables) are
  // megabytes that the engine passes after a run would carry beside their own.
  void release();
};

} // namespace hxt
