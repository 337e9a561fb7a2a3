// hxt::ZendriBibTeX: the main course, initialisation, the string pool, the hash table, file
// names and the cite-list helpers.
#include "tex/bibtex/ZendriBibTeX.h"

#include <algorithm>
#include <cstring>

#include "tex/bibtex/ZendriBibTeXRuntime.h"

namespace hxt {

using namespace bibtex;

namespace {

// Widths (in thousandths of an em, from cmr10) of the printable characters; every other byte is
// 0. Only width$ uses them.
struct CharacterWidth {
  char const* characters;
  int32_t width;
};

// Each row is walked up to its terminating NUL by initialize, which writes the width for each
// character. Row order has no effect unless a character is listed twice, when the later row wins.
constexpr CharacterWidth kCharacterWidths[] = {
    {" !',.:;<[]_il`", 278}, {"fj", 306}, {"-", 333}, {"I", 361}, {"()t", 389}, {"r", 392},
    {"s", 394}, {"cez", 444}, {">?", 472}, {"\"$*/0123456789^ago{}~\\", 500}, {"J", 514},
    {"kqvxy", 528}, {"Sbdhnpu", 556}, {"Z", 611}, {"L", 625}, {"F", 653}, {"EP", 681},
    {"B", 708}, {"CTw", 722}, {"R", 736}, {"AHNUVXY", 750}, {"D", 764}, {"&+=@KOQ", 778},
    {"G", 785}, {"#%m", 833}, {"M", 917}, {"|", 1000}, {"W", 1028},
};

} // namespace

// _s is bound to what the _state member holds, since the parameter has been moved from by then.
// The class must therefore declare _state before _s.
ZendriBibTeX::ZendriBibTeX(std::shared_ptr<ZendriBibTeXState> state, std::shared_ptr<ZendriBibTeXRuntime> runtime)
    : _state(std::move(state)), _runtime(std::move(runtime)), _s(*_state) {}

// At the end of the line this gives 0, which initialize classes as illegal and as no identifier
// character, so a scan testing for a wanted class stops there without its own bounds test. A real
// NUL byte in the line reads the same.
uint8_t ZendriBibTeX::scan_char() const { return _s.bufPtr2 < _s.last ? _s.buffer[_s.bufPtr2] : 0; }

// Strings lie end to end in the pool, so a string ends where the next one starts. This needs
// strStart to be recorded for str + 1 as well.
int32_t ZendriBibTeX::length(int32_t str) const { return _s.strStart[str + 1] - _s.strStart[str]; }

// ---- The main course ----

void ZendriBibTeX::main() {
  initialize();
  print_ln("This is ZendriBibTeX (based on BibTeX 0.99d)");
  print("The top-level auxiliary file: ");
  print_aux_name();
  for (;;) {
    // Counted before the read, so a file whose counter starts at 0 reports its first line as 1.
    ++_s.auxLnStack[_s.auxPtr];
    if (!input_ln(_s.auxFile[_s.auxPtr])) {
      // The end of a nested file drops back to the file that included it, whose handle and line
      // count are still in the stacks. The end of the file at level 0 ends the loop.
      _runtime->a_close(_s.auxFile[_s.auxPtr]);
      _s.auxFile[_s.auxPtr] = 0;
      if (_s.auxPtr == 0) {
        break;
      }
      --_s.auxPtr;
    } else {
      get_aux_command_and_process();
    }
  }
  if (_s.traceFlag) {
    print_ln("Finished reading the auxiliary file(s)");
  }
  last_check_for_aux_errors();
  // Without a style there is nothing to run. The check above has then already reported either the
  // missing \bibstyle command or the missing style file.
  if (_s.bstStr != 0) {
    _s.bblLineNum = 1;
    _s.bstLineNum = 0;
    // Marks the line left over from the .aux file as used up, so that none of it is scanned as
    // style text.
    _s.bufPtr2 = _s.last;
    while (eat_bst_white_space()) {
      get_bst_command_and_process();
    }
    _runtime->a_close(_s.bstFile);
    _s.bstFile = 0;
  }
  _runtime->a_close(_s.bblFile);
  _s.bblFile = 0;
  // Closes the transcript and ends the run through hxtexExit, so it has to come after everything
  // that may still print.
  close_up_shop();
}

void ZendriBibTeX::initialize() {
  _s.history = kSpotless;
  // Defaults for the whole byte range come first and the lines below override them, so the order
  // matters: tab, for example, is illegal here and becomes white space afterwards. Bytes from 128
  // up count as letters, which keeps the bytes of a UTF-8 character together in a word.
  for (int c = 0; c < 256; ++c) {
    uint8_t lex = kOtherLex;
    if (c < 32 || c == 127) {
      lex = kIllegal;
    } else if (c >= 128) {
      lex = kAlpha;
    }
    _s.lexClass[c] = lex;
    _s.idClass[c] = 1;
    _s.charWidth[c] = 0;
  }
  _s.lexClass[uint8_t(' ')] = kWhiteSpace;
  _s.lexClass[uint8_t('\t')] = kWhiteSpace;
  for (int c = 'A'; c <= 'Z'; ++c) {
    _s.lexClass[c] = kAlpha;
    _s.lexClass[c + 'a' - 'A'] = kAlpha;
  }
  for (int c = '0'; c <= '9'; ++c) {
    _s.lexClass[c] = kNumeric;
  }
  _s.lexClass[uint8_t('-')] = kSepChar;
  _s.lexClass[uint8_t('~')] = kSepChar;
  // An idClass of 0 bars a character from identifiers: the control characters, the space and the
  // punctuation listed below. Byte 127 stays allowed here although its lexical class is illegal.
  for (int c = 0; c <= 32; ++c) {
    _s.idClass[c] = 0;
  }
  for (char const c : {'"', '#', '%', '\'', '(', ')', ',', '=', '{', '}'}) {
    _s.idClass[static_cast<uint8_t>(c)] = 0;
  }
  for (CharacterWidth const& entry : kCharacterWidths) {
    for (char const* c = entry.characters; *c != 0; ++c) {
      _s.charWidth[static_cast<uint8_t>(*c)] = entry.width;
    }
  }
  // Slots are numbered from 1, because 0 in hashNext means the end of a chain and 0 in hashText an
  // empty slot.
  for (int32_t k = 1; k <= kHashMax; ++k) {
    _s.hashNext[k] = 0;
    _s.hashText[k] = 0;
  }
  // Overflow slots are handed out from the top down. str_lookup decrements before it tests, so
  // starting one past the end makes kHashMax the first slot tried.
  _s.hashUsed = kHashMax + 1;
  _s.poolPtr = 0;
  // String numbers begin at 1, leaving 0 free to mean "no string", as in the tests of hashText and
  // bstStr.
  _s.strPtr = 1;
  _s.strStart[_s.strPtr] = _s.poolPtr;
  // Everything else of the .aux, .bib and .bst processing starts at zero with the record.
  pre_def_certain_strings();
  // Has to follow the predefined strings, because it builds its file names from the extension
  // strings made there.
  get_the_top_level_aux_file_name();
}

// Copies the text to position 1 of the line buffer, overwriting what was there, and enters it from
// there. The result is a hash location, not a string number; callers wanting the string go through
// hashText.
int32_t ZendriBibTeX::pre_define(char const* text, int32_t len, int8_t ilk) {
  std::memcpy(&_s.buffer[1], text, static_cast<std::size_t>(len));
  return str_lookup(_s.buffer.data(), 1, len, ilk, true);
}

// Links number and location both ways: ilkInfo leads from the function's name to its number,
// builtInLoc from the number back to the hash location.
void ZendriBibTeX::build_in(char const* text, int32_t len, int32_t& location, int32_t number) {
  location = pre_define(text, len, kBstFnIlk);
  _s.fnType[location] = kBuiltIn;
  _s.ilkInfo[location] = number;
  _s.builtInLoc[number] = location;
  if (_s.statsFlag) {
    _s.executionCount[number] = 0;
  }
}

void ZendriBibTeX::pre_def_certain_strings() {
  auto define = [this](char const* text, int8_t ilk) {
    return pre_define(text, static_cast<int32_t>(std::strlen(text)), ilk);
  };
  _s.sAuxExtension = _s.hashText[define(".aux", kFileExtIlk)];
  _s.sBblExtension = _s.hashText[define(".bbl", kFileExtIlk)];
  _s.sBlgExtension = _s.hashText[define(".blg", kFileExtIlk)];
  _s.sBstExtension = _s.hashText[define(".bst", kFileExtIlk)];
  _s.sBibExtension = _s.hashText[define(".bib", kFileExtIlk)];
  // The two file areas of BibTeX's first systems. Files are found through the search paths and
  // these are never used; they are defined as bibtex defines them, so that the strings and hash
  // locations a run takes, and so where it meets their limits, are bibtex's.
  (void)define("texinputs:", kFileAreaIlk);
  (void)define("texbib:", kFileAreaIlk);
  int32_t const auxCommands[4] = {define("\\citation", kAuxCommandIlk), define("\\bibdata", kAuxCommandIlk),
                                  define("\\bibstyle", kAuxCommandIlk), define("\\@input", kAuxCommandIlk)};
  // These command numbers do not follow the order of definition: \bibdata is 0, \bibstyle 1,
  // \citation 2 and \@input 3. The definition order decides which hash slots and string numbers
  // are taken, so the two must be changed separately.
  _s.ilkInfo[auxCommands[0]] = 2;
  _s.ilkInfo[auxCommands[1]] = 0;
  _s.ilkInfo[auxCommands[2]] = 1;
  _s.ilkInfo[auxCommands[3]] = 3;
  int32_t number = 0;
  // A command's number is its position in this list, from entry at 0 to strings at 9. Inserting or
  // reordering names renumbers the commands after them.
  for (char const* name : {"entry", "execute", "function", "integers", "iterate", "macro", "read", "reverse",
                           "sort", "strings"}) {
    _s.ilkInfo[define(name, kBstCommandIlk)] = number++;
  }
  number = 0;
  for (char const* name : {"comment", "preamble", "string"}) {
    _s.ilkInfo[define(name, kBibCommandIlk)] = number++;
  }
  for (int32_t k = 0; k < kBuiltInCount; ++k) {
    int32_t location = 0;
    char const* name = builtInName(k);
    build_in(name, static_cast<int32_t>(std::strlen(name)), location, k);
  }
  // 25 is the position of skip$ in builtInName's table, so a name inserted before it there must be
  // matched here. The default function starts out as the same do-nothing function.
  _s.bSkip = _s.builtInLoc[25];
  _s.bDefault = _s.bSkip;
  int32_t const nullLoc = pre_define("", 0, kTextIlk);
  _s.sNull = _s.hashText[nullLoc];
  _s.fnType[nullLoc] = kStrLiteral;
  int32_t const defaultLoc = define("default.type", kTextIlk);
  _s.sDefault = _s.hashText[defaultLoc];
  _s.fnType[defaultLoc] = kStrLiteral;
  number = 0;
  // Numbered by position, from i at 0 to ss at 12. Lookups compare bytes exactly, so oe (2) and OE
  // (3) are separate entries.
  for (char const* name : {"i", "j", "oe", "OE", "ae", "AE", "aa", "AA", "o", "O", "l", "L", "ss"}) {
    _s.ilkInfo[define(name, kControlSeqIlk)] = number++;
  }
  // The counter starts at zero, so crossref becomes field 0 and numPreDefinedFields becomes 1.
  // Fields declared by a style are numbered after it.
  int32_t location = define("crossref", kBstFnIlk);
  _s.fnType[location] = kField;
  _s.ilkInfo[location] = _s.numFields;
  _s.crossrefNum = _s.numFields;
  ++_s.numFields;
  _s.numPreDefinedFields = _s.numFields;
  location = define("sort.key$", kBstFnIlk);
  _s.fnType[location] = kStrEntryVar;
  _s.ilkInfo[location] = _s.numEntStrs;
  _s.sortKeyNum = _s.numEntStrs;
  ++_s.numEntStrs;
  // For a global integer ilkInfo holds the value itself, unlike the field and entry variable
  // above, where it holds an index.
  location = define("entry.max$", kBstFnIlk);
  _s.fnType[location] = kIntGlobalVar;
  _s.ilkInfo[location] = kEntStrSize;
  location = define("global.max$", kBstFnIlk);
  _s.fnType[location] = kIntGlobalVar;
  _s.ilkInfo[location] = kGlobStrSize;
}

// The position in the table is the function's number, and builtInLoc and the execution counts are
// indexed by it. The array has kBuiltInCount slots, so a name removed without lowering that count
// leaves a null pointer at the end, which the strlen in pre_def_certain_strings cannot take.
char const* ZendriBibTeX::builtInName(int32_t number) {
  static constexpr char const* kNames[kBuiltInCount] = {
      "=",           ">",           "<",           "+",           "-",           "*",
      ":=",          "add.period$", "call.type$",  "change.case$", "chr.to.int$", "cite$",
      "duplicate$",  "empty$",      "format.name$", "if$",        "int.to.chr$", "int.to.str$",
      "missing$",    "newline$",    "num.names$",  "pop$",        "preamble$",   "purify$",
      "quote$",      "skip$",       "stack$",      "substring$",  "swap$",       "text.length$",
      "text.prefix$", "top$",       "type$",       "warning$",    "while$",      "width$",
      "write$"};
  return number >= 0 && number < kBuiltInCount ? kNames[number] : "";
}

void ZendriBibTeX::get_the_top_level_aux_file_name() {
  _runtime->hxtexArgFmt(1, _s.nameOfFile.data());
  int32_t const nameLength = static_cast<int32_t>(std::strlen(reinterpret_cast<char const*>(_s.nameOfFile.data())));
  // Exit status 1 sets this ending apart from close_up_shop, which exits with 0. The steps after a
  // call to giveUp rely on hxtexExit not returning.
  auto giveUp = [this]() {
    print_ln("Aux file not found---giving up!");
    _runtime->hxtexExit(1);
  };
  // All three names are measured before any is built, because nameWithExtension appends without a
  // bounds check.
  if (nameLength + length(_s.sAuxExtension) > kFileNameSize ||
      nameLength + length(_s.sBlgExtension) > kFileNameSize ||
      nameLength + length(_s.sBblExtension) > kFileNameSize) {
    _s.nameLength = nameLength;
    sam_too_long_file_name_print();
    giveUp();
  }
  // Restarts from the bare name's length on each call, so one extension replaces another:
  // "paper.aux" becomes "paper.blg", not "paper.aux.blg".
  auto nameWithExtension = [this, nameLength](int32_t extension) {
    _s.nameLength = nameLength;
    int32_t p = _s.strStart[extension];
    while (p < _s.strStart[extension + 1]) {
      _s.nameOfFile[_s.nameLength++] = _s.strPool[p++];
    }
  };
  nameWithExtension(_s.sAuxExtension);
  _s.auxPtr = 0;
  // The input is opened before either output, so a missing .aux file ends the run before a .blg or
  // .bbl is opened for writing.
  if (!_runtime->a_open_in(_s.auxFile[0], ESearchPathSet::TexInputs)) {
    sam_wrong_file_name_print();
    giveUp();
  }
  nameWithExtension(_s.sBlgExtension);
  if (!_runtime->a_open_out(_s.logFile)) {
    sam_wrong_file_name_print();
    giveUp();
  }
  nameWithExtension(_s.sBblExtension);
  if (!_runtime->a_open_out(_s.bblFile)) {
    sam_wrong_file_name_print();
    giveUp();
  }
  // bibtex enters the job's name in its table too: it takes a hash location here (and a string,
  // unless those characters are one already) as it does there, so that a run meets the table's
  // limits where bibtex's does. The class is one no later name is looked up in.
  std::memcpy(&_s.buffer[1], _s.nameOfFile.data(), static_cast<std::size_t>(nameLength));
  (void)str_lookup(_s.buffer.data(), 1, nameLength, kFileAreaIlk, true);
  nameWithExtension(_s.sAuxExtension);
  std::memcpy(&_s.buffer[1], _s.nameOfFile.data(), static_cast<std::size_t>(_s.nameLength));
  _s.auxList[0] = _s.hashText[str_lookup(_s.buffer.data(), 1, _s.nameLength, kAuxFileIlk, true)];
  // No name of the .aux class has been entered before this point, so finding one means the table
  // itself is inconsistent.
  if (_s.hashFound) {
    if (_s.traceFlag) {
      print_aux_name();
    }
    confusion("Already encountered auxiliary file");
  }
  _s.auxLnStack[0] = 0;
}

// Fixes the final counts of cite keys and databases, then reports what the .aux files lacked. The
// else branches keep a missing command from also being reported as an empty list, so there are at
// most three messages, one per command.
void ZendriBibTeX::last_check_for_aux_errors() {
  _s.numCites = _s.citePtr;
  _s.numBibFiles = _s.bibPtr;
  auto endError = [this](char const* what) {
    aux_end1_err_print();
    print(what);
    aux_end2_err_print();
  };
  if (!_s.citationSeen) {
    // An empty key list is no error when allEntries is set, since the whole database is then
    // wanted.
    endError("\\citation commands");
  } else if (_s.numCites == 0 && !_s.allEntries) {
    endError("cite keys");
  }
  if (!_s.bibSeen) {
    endError("\\bibdata command");
  } else if (_s.numBibFiles == 0) {
    endError("database files");
  }
  if (!_s.bstSeen) {
    endError("\\bibstyle command");
  } else if (_s.bstStr == 0) {
    endError("style file");
  }
}

void ZendriBibTeX::close_up_shop() {
  // True when the run ends part way through reading the databases; the message then says how far
  // reading got.
  if (_s.readPerformed && !_s.readingCompleted) {
    print("Aborted at line ");
    print_int(_s.bibLineNum);
    print(" of file ");
    print_bib_name();
  }
  trace_and_stat_printing();
  switch (_s.history) {
  case kSpotless:
    break;
  case kWarningMessage:
    if (_s.errCount == 1) {
      print_ln("(There was 1 warning)");
    } else {
      print("(There were ");
      print_int(_s.errCount);
      print_ln(" warnings)");
    }
    break;
  case kErrorMessage:
    if (_s.errCount == 1) {
      print_ln("(There was 1 error message)");
    } else {
      print("(There were ");
      print_int(_s.errCount);
      print_ln(" error messages)");
    }
    break;
  case kFatalMessage:
    print_ln("(That was a fatal error)");
    break;
  default:
    print("History is bunk");
    print_confusion();
    break;
  }
  _runtime->a_close(_s.logFile);
  _s.logFile = 0;
  // The status is 0 even after a fatal message. How bad the run was is carried by the history, so
  // a caller has to look at both.
  _runtime->hxtexExit(0);
}

// ---- String pool and hash table ----

int32_t ZendriBibTeX::str_lookup(uint8_t const* buf, int32_t start, int32_t len, int8_t ilk, bool insert) {
  int32_t h = 0;
  // Doubles and adds byte by byte: "ab" gives 97, then 2 * 97 + 98 = 292, reduced modulo
  // kHashPrime. One is added below because slot 0 is not used.
  for (int32_t k = start; k < start + len; ++k) {
    h = (h + h + buf[k]) % kHashPrime;
  }
  int32_t p = h + 1;
  _s.hashFound = false;
  int32_t oldString = 0;
  bool sameCharacters = false;
  for (;;) {
    if (_s.hashText[p] > 0 && str_eq_buf(_s.hashText[p], buf, start, len)) {
      if (_s.hashIlk[p] == ilk) {
        _s.hashFound = true;
        return p;
      }
      // The same characters in another class need their own location but can share the string. A
      // name "read" entered in a second class gets a new slot whose hashText is the existing
      // string's number.
      sameCharacters = true;
      oldString = _s.hashText[p];
    }
    if (_s.hashNext[p] == 0) {
      break;
    }
    p = _s.hashNext[p];
  }
  // The location returned here is merely the last one on the chain, not an entry for the name.
  // Callers must check hashFound before using it.
  if (!insert) {
    return p;
  }
  // An empty home slot is used directly. Otherwise a free slot is sought downwards from hashUsed
  // and hung on the chain's end. That slot may be the home of other names, whose chains then merge
  // with this one; comparing the characters on every step keeps lookups right.
  if (_s.hashText[p] > 0) {
    do {
      if (_s.hashUsed == 1) {
        overflow("hash size ", kHashMax);
      }
      --_s.hashUsed;
    } while (_s.hashText[_s.hashUsed] != 0);
    _s.hashNext[p] = _s.hashUsed;
    p = _s.hashUsed;
  }
  if (sameCharacters) {
    _s.hashText[p] = oldString;
  } else {
    // Room must be made before the copy, and poolPtr moved past the new characters before
    // make_string, which takes poolPtr as the string's end.
    str_room(len);
    std::memcpy(&_s.strPool[_s.poolPtr], &buf[start], static_cast<std::size_t>(len));
    _s.poolPtr += len;
    _s.hashText[p] = make_string();
  }
  _s.hashIlk[p] = ilk;
  return p;
}

// Grows by doubling: with a size of 1000, a need of 3500 leads to 2000 and then 4000. The cap at
// kMaxBufSize still covers the need, which was tested against it first. On false nothing has
// changed. Pointers taken into the buffers earlier must be fetched again after a call.
bool ZendriBibTeX::buffer_can_hold(int64_t needed) {
  if (needed <= _s.bufSize) {
    return true;
  }
  if (needed > kMaxBufSize) {
    return false;
  }
  int64_t size = _s.bufSize;
  while (size < needed) {
    size *= 2;
  }
  _s.resizeBuffers(static_cast<int32_t>(std::min<int64_t>(size, kMaxBufSize)));
  return true;
}

void ZendriBibTeX::buffer_room(int64_t needed) {
  if (!buffer_can_hold(needed)) {
    buffer_overflow();
  }
}

// The sum is taken in 64 bits so that a huge count cannot wrap round past the limit. The extra
// byte keeps strPool[poolPtr] a valid element even when count is 0.
void ZendriBibTeX::str_room(int32_t count) {
  if (count < 0 || static_cast<int64_t>(_s.poolPtr) + count > kPoolSize) {
    pool_overflow();
  }
  ZendriBibTeXState::ensure(_s.strPool, static_cast<std::size_t>(_s.poolPtr) + static_cast<std::size_t>(count) + 1);
}

// Turns the pool bytes added since the last string into a new one. With strPtr 7, strStart[7] 40
// and poolPtr 45, string 7 becomes bytes 40 to 44, strStart[8] is set to 45 and 7 is returned.
int32_t ZendriBibTeX::make_string() {
  if (_s.strPtr >= kMaxStrings) {
    overflow("number of strings ", kMaxStrings);
  }
  // Room for the new string's end and the few freed temporaries just past it that are read.
  ZendriBibTeXState::ensure(_s.strStart, static_cast<std::size_t>(_s.strPtr) + 5);
  ++_s.strPtr;
  _s.strStart[_s.strPtr] = _s.poolPtr;
  return _s.strPtr - 1;
}

bool ZendriBibTeX::str_eq_buf(int32_t str, uint8_t const* buf, int32_t start, int32_t len) const {
  if (length(str) != len) {
    return false;
  }
  return std::memcmp(&_s.strPool[_s.strStart[str]], &buf[start], static_cast<std::size_t>(len)) == 0;
}

bool ZendriBibTeX::str_eq_str(int32_t str1, int32_t str2) const {
  int32_t const len = length(str1);
  if (len != length(str2)) {
    return false;
  }
  return std::memcmp(&_s.strPool[_s.strStart[str1]], &_s.strPool[_s.strStart[str2]], static_cast<std::size_t>(len)) == 0;
}

// Changes ASCII letters only and works in place. Bytes from 128 up are left alone, so UTF-8 text
// keeps its length and stays intact, but accented letters keep their case.
void ZendriBibTeX::lower_case(uint8_t* buf, int32_t start, int32_t len) {
  for (int32_t k = start; k < start + len; ++k) {
    if (buf[k] >= 'A' && buf[k] <= 'Z') {
      buf[k] = static_cast<uint8_t>(buf[k] + ('a' - 'A'));
    }
  }
}

void ZendriBibTeX::upper_case(uint8_t* buf, int32_t start, int32_t len) {
  for (int32_t k = start; k < start + len; ++k) {
    if (buf[k] >= 'a' && buf[k] <= 'z') {
      buf[k] = static_cast<uint8_t>(buf[k] - ('a' - 'A'));
    }
  }
}

void ZendriBibTeX::out_pool_str(Handle file, int32_t str) {
  auto const strings = static_cast<int64_t>(_s.strStart.size());
  // Numbers a little past strPtr are let through for the freed temporaries. Anything else is an
  // internal error, and close_up_shop ends the run before the bad number can be used as an index.
  if (str < 0 || str >= strings || str >= _s.strPtr + 3) {
    print("Illegal string number:");
    print_int(str);
    print_confusion();
    close_up_shop();
  }
  // A string number at or just past the string count may name a freed temporary whose end is
  // not recorded; such a string is empty here rather than a read past the pool.
  int32_t const begin = _s.strStart[str];
  int32_t const end = str + 1 < strings ? _s.strStart[str + 1] : begin;
  if (begin >= 0 && end >= begin && static_cast<std::size_t>(end) <= _s.strPool.size()) {
    _runtime->writeBytes(file, &_s.strPool[begin], static_cast<uint64_t>(end - begin));
  }
}

// The token is the half-open range from bufPtr1 to bufPtr2, so equal pointers mean an empty token
// and nothing is written.
void ZendriBibTeX::out_token(Handle file) {
  if (_s.bufPtr2 > _s.bufPtr1) {
    _runtime->writeBytes(file, &_s.buffer[_s.bufPtr1], static_cast<uint64_t>(_s.bufPtr2 - _s.bufPtr1));
  }
}

// ---- File names and input lines ----

// A file name is as long as the .aux line that gave it: the name's room grows with it, as
// bibtex's does (a \bibdata path of some thousand characters is read).
void ZendriBibTeX::start_name(int32_t str) {
  _s.nameLength = length(str);
  ZendriBibTeXState::ensure(_s.nameOfFile, static_cast<std::size_t>(_s.nameLength) + 1);
  std::memcpy(_s.nameOfFile.data(), &_s.strPool[_s.strStart[str]], static_cast<std::size_t>(_s.nameLength));
}

void ZendriBibTeX::add_extension(int32_t str) {
  ZendriBibTeXState::ensure(_s.nameOfFile, static_cast<std::size_t>(_s.nameLength) + length(str) + 1);
  std::memcpy(&_s.nameOfFile[_s.nameLength], &_s.strPool[_s.strStart[str]], static_cast<std::size_t>(length(str)));
  _s.nameLength += length(str);
  // The blank after the name is not counted in nameLength: "refs" with ".bib" gives length 8 and a
  // blank at index 8.
  _s.nameOfFile[_s.nameLength] = ' ';
}

bool ZendriBibTeX::input_ln(Handle file) {
  // At the end of the file the previous line stays in the buffer, so that a report about the
  // end (an entry left open) shows the line where reading stopped, as bibtex shows it.
  if (_runtime->hxtexEof(file)) {
    return false;
  }
  // The buffers grow to hold the whole line (and one more byte, as a line must be shorter than
  // the buffer); a line beyond the largest buffer is the overflow.
  buffer_room(_runtime->hxtexBibtexLineLength(file) + 1);
  _s.last = 0;
  _runtime->hxtexBibtexLineread(file, static_cast<uint32_t>(_s.bufSize));
  // Drops trailing blanks and tabs, so "ab" followed by a space and a tab leaves last at 2. A
  // blank line ends with last at 0 and still returns true; false is kept for the end of the file.
  while (_s.last > 0 && _s.lexClass[_s.buffer[_s.last - 1]] == kWhiteSpace) {
    --_s.last;
  }
  return true;
}

void ZendriBibTeX::init_command_execution() {
  // Empties the literal stack and records the string count, so strings made from here on can be
  // told by their number from those that existed before the command.
  _s.litStkPtr = 0;
  _s.cmdStrPtr = _s.strPtr;
}

// ---- Cite list ----

void ZendriBibTeX::check_cite_overflow(int32_t count) {
  if (count >= kMaxCites) {
    print_a_pool_str(_s.hashText[_s.citeLoc]);
    print_ln(" is the key:");
    overflow("number of cite keys ", kMaxCites);
  }
  // Cite numbers up to count (and the one past it that loops read) are in every cite table.
  auto const needed = static_cast<std::size_t>(count) + 2;
  ZendriBibTeXState::ensure(_s.citeList, needed);
  ZendriBibTeXState::ensure(_s.citeInfo, needed);
  ZendriBibTeXState::ensure(_s.entryExists, needed);
  ZendriBibTeXState::ensure(_s.typeList, needed);
}

void ZendriBibTeX::add_database_cite(int32_t& count) {
  check_cite_overflow(count);
  // Field values take numFields cells per entry: with 3 fields, adding cite number 4 needs 3 * 5 =
  // 15 cells. The product is taken in 64 bits.
  check_field_overflow(static_cast<int64_t>(_s.numFields) * (count + 1));
  _s.citeList[count] = _s.hashText[_s.citeLoc];
  // Sets up a lookup in two steps: the lower-case key leads to the location of the key as written,
  // and that leads to the cite number. Both locations must have been set beforehand. count is
  // raised last, since the lines above use it as the new entry's number.
  _s.ilkInfo[_s.citeLoc] = count;
  _s.ilkInfo[_s.lcCiteLoc] = _s.citeLoc;
  ++count;
}

bool ZendriBibTeX::find_cite_locs_for_this_cite_key(int32_t str) {
  int32_t const len = length(str);
  // The key is copied out of the pool because it is lower-cased in place below, which would
  // otherwise alter the stored string.
  buffer_room(len);
  std::memcpy(_s.exBuf.data(), &_s.strPool[_s.strStart[str]], static_cast<std::size_t>(len));
  _s.citeLoc = str_lookup(_s.exBuf.data(), 0, len, kCiteIlk, false);
  // Saved at once, as the second lookup overwrites hashFound. citeFound speaks for the key exactly
  // as written, the return value for its lower-case form: with only "Knuth84" listed, "knuth84"
  // leaves citeFound false yet returns true. Neither lookup inserts, so after a miss the stored
  // location is not the key's own.
  _s.citeFound = _s.hashFound;
  lower_case(_s.exBuf.data(), 0, len);
  _s.lcCiteLoc = str_lookup(_s.exBuf.data(), 0, len, kLcCiteIlk, false);
  return _s.hashFound;
}

void ZendriBibTeX::unknwn_function_class_confusion() { confusion("Unknown function class"); }

} // namespace hxt
