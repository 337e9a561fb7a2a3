// hxt::ZendriBibTeX: reading the style: its ten commands, the reader of function definitions
// and the scanners of style text.
#include <cstddef>
#include <cstring>
#include <vector>

#include "tex/bibtex/ZendriBibTeX.h"
#include "tex/bibtex/ZendriBibTeXRuntime.h"

namespace hxt {

using namespace bibtex;

namespace {

// Reads a BibTeX style line by line and carries out its commands. A command word is looked up and
// dispatched to its handler, which walks its brace groups with the scanners and records names in
// the hash table, where fnType gives a name's class and ilkInfo a value whose meaning depends on
// that class. The scanners share one line buffer: bufPtr1 marks the start of the current token,
// bufPtr2 the next unread character and last the line's end. A helper that returns false has
// already reported its error, so handlers simply return. Execute, iterate, reverse and sort are
// refused until a read command has been seen, and macro is refused after it.
enum BstCommand : int32_t {
  kEntry = 0,
  kExecute = 1,
  kFunction = 2,
  kIntegers = 3,
  kIterate = 4,
  kMacro = 5,
  kRead = 6,
  kReverse = 7,
  kSort = 8,
  kStrings = 9,
};

} // namespace

// ---- Scanners ----

bool ZendriBibTeX::scan_alpha() {
  // Starting the token here lets callers use bufPtr1 and token_len() until the next scan. An empty
  // run of letters answers false and leaves bufPtr2 where it was.
  _s.bufPtr1 = _s.bufPtr2;
  while (_s.bufPtr2 < _s.last && _s.lexClass[_s.buffer[_s.bufPtr2]] == kAlpha) {
    ++_s.bufPtr2;
  }
  return token_len() > 0;
}

// Scans one identifier and sets scanResult from the character that stops it; c1, c2 and c3 are the
// characters the caller allows directly after the name. A caller with fewer than three repeats
// one, as bst_identifier_scan does with '%'.
void ZendriBibTeX::scan_identifier(uint8_t c1, uint8_t c2, uint8_t c3) {
  _s.bufPtr1 = _s.bufPtr2;
  // An identifier can't begin with a digit, so "3abc" yields an empty token and kIdNull, while
  // "abc3" may go on through its digit if idClass admits it.
  if (_s.bufPtr2 < _s.last && _s.lexClass[_s.buffer[_s.bufPtr2]] != kNumeric) {
    while (_s.bufPtr2 < _s.last && _s.idClass[_s.buffer[_s.bufPtr2]] == 1) {
      ++_s.bufPtr2;
    }
  }
  uint8_t const c = scan_char();
  // The empty token is tested first, because the character that stopped the scan may also be white
  // space or a delimiter, and the result would then look like a valid name.
  if (token_len() == 0) {
    // The end of the line counts as white space, so a name may be the last thing on its line.
    // bufPtr2 is compared before c is looked at, since c means nothing there.
    _s.scanResult = kIdNull;
  } else if (_s.bufPtr2 == _s.last || _s.lexClass[c] == kWhiteSpace) {
    _s.scanResult = kWhiteAdjacent;
  } else if (c == c1 || c == c2 || c == c3) {
    _s.scanResult = kSpecifiedCharAdjacent;
  } else {
    _s.scanResult = kOtherCharAdjacent;
  }
}

// Stays within the current line: true means that bufPtr2 is at a character that isn't white space,
// false that the line is used up.
bool ZendriBibTeX::scan_white_space() {
  while (_s.bufPtr2 < _s.last && _s.lexClass[_s.buffer[_s.bufPtr2]] == kWhiteSpace) {
    ++_s.bufPtr2;
  }
  return _s.bufPtr2 < _s.last;
}

// Moves to the next significant character, over as many lines as it takes, and answers false only
// when the style file has no more lines. After true, scan_char() can be read without another check
// for the line's end.
bool ZendriBibTeX::eat_bst_white_space() {
  for (;;) {
    // A '%' starts a comment that runs to the line's end, so it is handled like an exhausted line:
    // the rest is dropped by reading the next one.
    if (scan_white_space() && scan_char() != '%') {
      return true;
    }
    if (!input_ln(_s.bstFile)) {
      return false;
    }
    ++_s.bstLineNum;
    _s.bufPtr2 = 0;
  }
}

// Reads an optional minus sign and digits into tokenValue. For "-12" the digits give 12, the
// negation gives -12, and the token of three characters includes the sign, so print_a_token and
// str_lookup see the number as written.
bool ZendriBibTeX::scan_integer() {
  _s.bufPtr1 = _s.bufPtr2;
  bool negative = false;
  if (scan_char() == '-') {
    negative = true;
    ++_s.bufPtr2;
  }
  // Wraps like the 32-bit arithmetic of the built-ins instead of overflowing.
  uint32_t value = 0;
  while (_s.bufPtr2 < _s.last && _s.lexClass[_s.buffer[_s.bufPtr2]] == kNumeric) {
    value = value * 10u + static_cast<uint32_t>(_s.buffer[_s.bufPtr2] - '0');
    ++_s.bufPtr2;
  }
  if (negative) {
    value = 0u - value;
  }
  _s.tokenValue = static_cast<int32_t>(value);
  // At least one digit is required: a lone "-" has length 1 and an empty token length 0, and both
  // answer false.
  return token_len() != (negative ? 1 : 0);
}

// ---- Command helpers: each reports and stops the command (false) on a problem ----

void ZendriBibTeX::bst_err(char const* text) {
  print(text);
  bst_err_print_and_look_for_blank_line();
}

// Skips to the next token inside a command, where the end of the file is an error. The command's
// name is passed along only to finish the message.
bool ZendriBibTeX::bst_eat_white_and_eof_check(char const* command) {
  if (!eat_bst_white_space()) {
    eat_bst_print();
    bst_err(command);
    return false;
  }
  return true;
}

// Expects bufPtr2 at a real character, which is why callers skip white space first. The brace is
// consumed only if it matches.
bool ZendriBibTeX::bst_get_and_check_left_brace(char const* command) {
  if (scan_char() != '{') {
    bst_left_brace_print();
    bst_err(command);
    return false;
  }
  ++_s.bufPtr2;
  return true;
}

bool ZendriBibTeX::bst_get_and_check_right_brace(char const* command) {
  if (scan_char() != '}') {
    bst_right_brace_print();
    bst_err(command);
    return false;
  }
  ++_s.bufPtr2;
  return true;
}

bool ZendriBibTeX::bst_identifier_scan(char const* command) {
  // A name may be followed by white space, the line's end, the closing brace of its group or a
  // comment; an empty name or another neighbour is an error.
  scan_identifier('}', '%', '%');
  if (_s.scanResult == kWhiteAdjacent || _s.scanResult == kSpecifiedCharAdjacent) {
    return true;
  }
  bst_id_print();
  bst_err(command);
  return false;
}

// Relies on hashFound as left by the str_lookup just before it, so no other lookup may come
// between the two. True means that the name is new and was entered by that lookup.
bool ZendriBibTeX::check_for_already_seen_function(int32_t loc) {
  if (_s.hashFound) {
    already_seen_function_write(loc);
    return false;
  }
  return true;
}

// ---- Commands ----

void ZendriBibTeX::get_bst_command_and_process() {
  if (!scan_alpha()) {
    print("\"");
    print_char(scan_char());
    bst_err("\" can't start a style-file command");
    return;
  }
  // Lower-casing the token in the buffer makes command names independent of case: "ENTRY" and
  // "entry" find the same hash entry.
  lower_case(_s.buffer.data(), _s.bufPtr1, token_len());
  // The final false asks for a lookup without insertion, so an unknown word stays out of the table
  // and is reported.
  int32_t const loc = str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kBstCommandIlk, false);
  if (!_s.hashFound) {
    print_a_token();
    bst_err(" is an illegal style-file command");
    return;
  }
  // For a command word ilkInfo holds one of the BstCommand values, so these must agree with the
  // numbers under which the words were entered in the table.
  switch (_s.ilkInfo[loc]) {
  case kEntry:
    bst_entry_command();
    break;
  case kExecute:
    bst_execute_command();
    break;
  case kFunction:
    bst_function_command();
    break;
  case kIntegers:
    bst_integers_command();
    break;
  case kIterate:
    bst_iterate_command();
    break;
  case kMacro:
    bst_macro_command();
    break;
  case kRead:
    bst_read_command();
    break;
  case kReverse:
    bst_reverse_command();
    break;
  case kSort:
    bst_sort_command();
    break;
  case kStrings:
    bst_strings_command();
    break;
  default:
    confusion("Unknown style-file command");
  }
}

void ZendriBibTeX::bst_entry_command() {
  char const* const command = "entry";
  if (_s.entrySeen) {
    bst_err("Illegal, another entry command");
    return;
  }
  // Set before the lists are read, so an entry command that stops on an error still counts and a
  // second one is refused.
  _s.entrySeen = true;
  static constexpr char const* kTraceTexts[3] = {" is a field", " is an integer entry-variable",
                                                 " is a string entry-variable"};
  // The three brace groups come in a fixed order: fields, integer entry-variables, string
  // entry-variables. All three braces must be present, but a group may be empty, since the loop
  // below ends at once on '}'.
  for (int list = 0; list < 3; ++list) {
    if (!bst_eat_white_and_eof_check(command) || !bst_get_and_check_left_brace(command) ||
        !bst_eat_white_and_eof_check(command)) {
      return;
    }
    while (scan_char() != '}') {
      if (!bst_identifier_scan(command)) {
        return;
      }
      if (_s.traceFlag) {
        print_a_token();
        print_ln(kTraceTexts[list]);
      }
      lower_case(_s.buffer.data(), _s.bufPtr1, token_len());
      _s.fnLoc = str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kBstFnIlk, true);
      if (!check_for_already_seen_function(_s.fnLoc)) {
        return;
      }
      if (list == 0) {
        _s.fnType[_s.fnLoc] = kField;
        // Each new name takes the current count as its number and raises the count, so numbers
        // within a class are consecutive. x_gets uses those of the entry-variables as offsets
        // inside an entry's row.
        _s.ilkInfo[_s.fnLoc] = _s.numFields++;
      } else if (list == 1) {
        _s.fnType[_s.fnLoc] = kIntEntryVar;
        _s.ilkInfo[_s.fnLoc] = _s.numEntInts++;
      } else {
        _s.fnType[_s.fnLoc] = kStrEntryVar;
        _s.ilkInfo[_s.fnLoc] = _s.numEntStrs++;
      }
      // Brings the scan to the next name or to the '}' that the loop condition tests; without it
      // that test would meet the white space after the name.
      if (!bst_eat_white_and_eof_check(command)) {
        return;
      }
    }
    ++_s.bufPtr2;
    // An unchanged count after the first group means that the style named no field of its own.
    // That is only a warning, and the other two groups are still read.
    if (list == 0 && _s.numFields == _s.numPreDefinedFields) {
      print("Warning--I didn't find any fields");
      bst_warn_print();
    }
  }
}

// The one argument of execute, iterate and reverse: "{", a function's name, "}", after a read
// command. Answers false when an error was reported (the command is then skipped).
bool ZendriBibTeX::bst_function_argument(char const* command, char const* traceText) {
  if (!_s.readSeen) {
    print("Illegal, ");
    print(command);
    bst_err(" command before read command");
    return false;
  }
  if (!bst_eat_white_and_eof_check(command) || !bst_get_and_check_left_brace(command) ||
      !bst_eat_white_and_eof_check(command) || !bst_identifier_scan(command)) {
    return false;
  }
  if (_s.traceFlag) {
    print_a_token();
    print(" is a to be ");
    print(traceText);
    print_ln(" function");
  }
  // bad_argument_token() answers true on an error. The callers run fnLoc, which isn't set in this
  // function, so the lookup made there has to leave it at the function that was named.
  if (bad_argument_token()) {
    return false;
  }
  return bst_eat_white_and_eof_check(command) && bst_get_and_check_right_brace(command);
}

void ZendriBibTeX::bst_execute_command() {
  if (!bst_function_argument("execute", "executed")) {
    return;
  }
  init_command_execution();
  // With this flag off, built-ins that need a current entry, such as cite$ and type$, and
  // assignments to entry-variables report an error instead of using whatever citePtr holds.
  _s.messWithEntries = false;
  execute_fn(_s.fnLoc);
  check_command_execution();
}

// Runs the function once for each cited entry in the order given by citeInfo.
void ZendriBibTeX::bst_iterate_command() {
  if (!bst_function_argument("iterate", "iterated")) {
    return;
  }
  init_command_execution();
  _s.messWithEntries = true;
  for (_s.sortCitePtr = 0; _s.sortCitePtr < _s.numCites; ++_s.sortCitePtr) {
    // sortCitePtr is the position in the order and citePtr the entry found there. If citeInfo
    // holds 2, 0, 1, the function runs for entry 2, then 0, then 1.
    _s.citePtr = _s.citeInfo[_s.sortCitePtr];
    if (_s.traceFlag) {
      print_a_pool_str(_s.hashText[_s.fnLoc]);
      print(" to be iterated on ");
      print_a_pool_str(cur_cite_str());
      print_newline();
    }
    execute_fn(_s.fnLoc);
    // Checked after each entry, so literals left by one entry are reported and popped before the
    // next one starts.
    check_command_execution();
  }
}

void ZendriBibTeX::bst_reverse_command() {
  if (!bst_function_argument("reverse", "iterated in reverse")) {
    return;
  }
  init_command_execution();
  _s.messWithEntries = true;
  // Runs from the last position down to 0: with three entries, 2, 1, 0. With none it starts at -1
  // and the body never runs, which needs a signed sortCitePtr.
  for (_s.sortCitePtr = _s.numCites - 1; _s.sortCitePtr >= 0; --_s.sortCitePtr) {
    _s.citePtr = _s.citeInfo[_s.sortCitePtr];
    if (_s.traceFlag) {
      print_a_pool_str(_s.hashText[_s.fnLoc]);
      print(" to be iterated in reverse on ");
      print_a_pool_str(cur_cite_str());
      print_newline();
    }
    execute_fn(_s.fnLoc);
    check_command_execution();
  }
}

// Verifies that a run left nothing behind. Leftover literals are the style's doing and get a
// warning, while a leftover temporary string afterwards is an internal inconsistency and goes to
// confusion().
void ZendriBibTeX::check_command_execution() {
  if (_s.litStkPtr != 0) {
    print("ptr=");
    print_int(_s.litStkPtr);
    print_ln(", stack=");
    pop_whole_stack();
    print("---the literal stack isn't empty");
    bst_ex_warn_print();
  }
  // cmdStrPtr is the string number at which the temporaries of a command start. The stack has been
  // emptied by now, so strPtr has to be back at that number.
  if (_s.cmdStrPtr != _s.strPtr) {
    if (_s.traceFlag) {
      print("Pointer is ");
      print_int(_s.strPtr);
      print(" but should be ");
      print_int(_s.cmdStrPtr);
      print_newline();
    }
    confusion("Nonempty empty string stack");
  }
}

void ZendriBibTeX::bst_function_command() {
  char const* const command = "function";
  if (!bst_eat_white_and_eof_check(command) || !bst_get_and_check_left_brace(command) ||
      !bst_eat_white_and_eof_check(command) || !bst_identifier_scan(command)) {
    return;
  }
  if (_s.traceFlag) {
    print_a_token();
    print_ln(" is a wizard-defined function");
  }
  lower_case(_s.buffer.data(), _s.bufPtr1, token_len());
  // wizLoc remains set while the body is read, because scan_fn_def compares names with it to
  // refuse recursion.
  _s.wizLoc = str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kBstFnIlk, true);
  if (!check_for_already_seen_function(_s.wizLoc)) {
    return;
  }
  _s.fnType[_s.wizLoc] = kWizDefined;
  // Compares pool string numbers, not characters, to notice the style's default function and
  // remember where it is.
  if (_s.hashText[_s.wizLoc] == _s.sDefault) {
    _s.bDefault = _s.wizLoc;
  }
  if (!bst_eat_white_and_eof_check(command) || !bst_get_and_check_right_brace(command) ||
      !bst_eat_white_and_eof_check(command) || !bst_get_and_check_left_brace(command)) {
    return;
  }
  // The opening brace of the body is consumed by now; scan_fn_def starts behind it and consumes
  // the matching closing one.
  scan_fn_def(_s.wizLoc);
}

void ZendriBibTeX::bst_integers_command() {
  char const* const command = "integers";
  if (!bst_eat_white_and_eof_check(command) || !bst_get_and_check_left_brace(command) ||
      !bst_eat_white_and_eof_check(command)) {
    return;
  }
  while (scan_char() != '}') {
    if (!bst_identifier_scan(command)) {
      return;
    }
    if (_s.traceFlag) {
      print_a_token();
      print_ln(" is an integer global-variable");
    }
    lower_case(_s.buffer.data(), _s.bufPtr1, token_len());
    _s.fnLoc = str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kBstFnIlk, true);
    if (!check_for_already_seen_function(_s.fnLoc)) {
      return;
    }
    _s.fnType[_s.fnLoc] = kIntGlobalVar;
    // For an integer global the value itself lives in ilkInfo, so this is its initial value;
    // x_gets overwrites it in place.
    _s.ilkInfo[_s.fnLoc] = 0;
    if (!bst_eat_white_and_eof_check(command)) {
      return;
    }
  }
  ++_s.bufPtr2;
}

void ZendriBibTeX::bst_strings_command() {
  char const* const command = "strings";
  if (!bst_eat_white_and_eof_check(command) || !bst_get_and_check_left_brace(command) ||
      !bst_eat_white_and_eof_check(command)) {
    return;
  }
  while (scan_char() != '}') {
    if (!bst_identifier_scan(command)) {
      return;
    }
    if (_s.traceFlag) {
      print_a_token();
      print_ln(" is a string global-variable");
    }
    lower_case(_s.buffer.data(), _s.bufPtr1, token_len());
    _s.fnLoc = str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kBstFnIlk, true);
    if (!check_for_already_seen_function(_s.fnLoc)) {
      return;
    }
    _s.fnType[_s.fnLoc] = kStrGlobalVar;
    // As many as the style names (each is a name of the hash table), as in bibtex.
    _s.ilkInfo[_s.fnLoc] = _s.numGlbStrs;
    ++_s.numGlbStrs;
    // Both arrays grow together, so the slot number just stored in ilkInfo is a valid index in
    // each. A string global uses one or the other, depending on what x_gets last stored.
    _s.glbStrPtr.resize(static_cast<std::size_t>(_s.numGlbStrs));
    _s.globalStrs.resize(static_cast<std::size_t>(_s.numGlbStrs));
    if (!bst_eat_white_and_eof_check(command)) {
      return;
    }
  }
  ++_s.bufPtr2;
}

void ZendriBibTeX::bst_macro_command() {
  char const* const command = "macro";
  if (_s.readSeen) {
    bst_err("Illegal, macro command after read command");
    return;
  }
  if (!bst_eat_white_and_eof_check(command) || !bst_get_and_check_left_brace(command) ||
      !bst_eat_white_and_eof_check(command) || !bst_identifier_scan(command)) {
    return;
  }
  if (_s.traceFlag) {
    print_a_token();
    print_ln(" is a macro");
  }
  lower_case(_s.buffer.data(), _s.bufPtr1, token_len());
  _s.macroNameLoc = str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kMacroIlk, true);
  if (_s.hashFound) {
    print_a_token();
    bst_err(" is already defined as a macro");
    return;
  }
  // The macro stands for its own name until its definition has been read, so ilkInfo holds a
  // usable string number even if an error below ends the command early.
  _s.ilkInfo[_s.macroNameLoc] = _s.hashText[_s.macroNameLoc];
  if (!bst_eat_white_and_eof_check(command) || !bst_get_and_check_right_brace(command) ||
      !bst_eat_white_and_eof_check(command) || !bst_get_and_check_left_brace(command) ||
      !bst_eat_white_and_eof_check(command)) {
    return;
  }
  if (scan_char() != '"') {
    bst_err("A macro definition must be \"-delimited");
    return;
  }
  ++_s.bufPtr2;
  if (!scan1('"')) {
    bst_err("There's no `\"' to end macro definition");
    return;
  }
  if (_s.traceFlag) {
    print("\"");
    print_a_token();
    print_ln("\" is a macro string");
  }
  // The text is entered as written, without lower-casing, unlike the macro's name. Equal texts
  // share one hash entry, so setting its type again changes nothing.
  _s.macroDefLoc = str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kTextIlk, true);
  _s.fnType[_s.macroDefLoc] = kStrLiteral;
  _s.ilkInfo[_s.macroNameLoc] = _s.hashText[_s.macroDefLoc];
  // scan1 stops on the closing quote without consuming it, so it must be passed before the closing
  // brace is looked for.
  ++_s.bufPtr2;
  if (!bst_eat_white_and_eof_check(command) || !bst_get_and_check_right_brace(command)) {
    return;
  }
}

void ZendriBibTeX::bst_sort_command() {
  if (!_s.readSeen) {
    bst_err("Illegal, sort command before read command");
    return;
  }
  if (_s.traceFlag) {
    print_ln("Sorting the entries");
  }
  // quick_sort takes inclusive bounds; with no entries the upper one would be -1, and a single
  // entry is already in order.
  if (_s.numCites > 1) {
    quick_sort(0, _s.numCites - 1);
  }
  if (_s.traceFlag) {
    print_ln("Done sorting");
  }
}

// ---- Function definitions ----

// A body is as long as the style makes it (bibtex grows its room for one too); only one that
// could not fit the whole function space is the overflow.
void ZendriBibTeX::insert_fn_loc(std::vector<int32_t>& slots, std::size_t levelStart, int32_t loc) {
  // Only the slots from levelStart on belong to the level being filled; those below it are of the
  // enclosing levels and don't count towards its limit.
  if (slots.size() - levelStart >= static_cast<std::size_t>(kWizFnSpace)) {
    singl_fn_overflow();
  }
  slots.push_back(loc);
}

// A body's nested brace groups are read with a stack of levels kept here, not on the call stack:
// a style nested tens of thousands of braces deep is read as bibtex reads it. Each level is the
// function it defines and where its slots begin in `slots` (an inner level's slots follow its
// parent's, and leave when it ends). A level whose reading stops on an error is dropped, and its
// parent goes on, as bibtex returns from one level of its recursion.
void ZendriBibTeX::scan_fn_def(int32_t functionLocation) {
  char const* const command = "function";
  struct Level {
    int32_t location;
    std::size_t start;
  };
  std::vector<Level> levels;
  std::vector<int32_t> slots;
  // A number or string literal must be followed by the line's end, white space, '}' or '%'. The
  // position is tested first, so c isn't relied on beyond the line.
  auto legalAfterLiteral = [this]() {
    uint8_t const c = scan_char();
    return _s.bufPtr2 >= _s.last || _s.lexClass[c] == kWhiteSpace || c == '}' || c == '%';
  };
  // Adds to the innermost open level, so a level has to be on the stack whenever this is called.
  auto insert = [&](int32_t loc) { insert_fn_loc(slots, levels.back().start, loc); };
  // Both slots of a quoted function are checked before either is written.
  auto insertQuoted = [&](int32_t loc) {
    // The added 1 accounts for the second slot: a group with room for just one more slot overflows
    // here, not between the marker and its function.
    if (slots.size() - levels.back().start + 1 >= static_cast<std::size_t>(kWizFnSpace)) {
      singl_fn_overflow();
    }
    // The marker tells that the slot after it names a quoted function, not one to call; the two
    // must stay adjacent.
    insert(kQuoteNext);
    insert(loc);
  };
  levels.push_back({functionLocation, 0});
  // False means that the style file ended before the next token; the loop then abandons the level
  // on its next turn.
  bool reading = bst_eat_white_and_eof_check(command);
  while (!levels.empty()) {
    if (!reading) {
      // This level is abandoned; its parent goes on after the group.
      slots.resize(levels.back().start);
      levels.pop_back();
      if (!levels.empty()) {
        reading = bst_eat_white_and_eof_check(command);
      }
      continue;
    }
    switch (scan_char()) {
    case '}': {
      Level const level = levels.back();
      // The end marker goes in before the slots are counted, so it is copied along, and an empty
      // group still takes one slot.
      insert(kEndOfDef);
      int32_t const count = static_cast<int32_t>(slots.size() - level.start);
      // The sum is formed in 64 bits so that the comparison with the limit can't itself overflow.
      if (static_cast<int64_t>(count) + _s.wizDefPtr > kWizFnSpace) {
        print_int(count + _s.wizDefPtr);
        print(": ");
        overflow("wizard-defined function space ", kWizFnSpace);
      }
      ZendriBibTeXState::ensure(_s.wizFunctions, static_cast<std::size_t>(count + _s.wizDefPtr) + 1);
      // ilkInfo is where the body starts in wizFunctions. For "a {b} c}" with wizDefPtr at 0, the
      // inner body (b, end marker) is stored at 0 and the outer one (a, quote marker, implicit
      // function, c, end marker) at 2, which leaves wizDefPtr at 7.
      _s.ilkInfo[level.location] = _s.wizDefPtr;
      std::memcpy(&_s.wizFunctions[_s.wizDefPtr], &slots[level.start], sizeof(int32_t) * static_cast<std::size_t>(count));
      _s.wizDefPtr += count;
      ++_s.bufPtr2;
      // Cutting back to the level's start makes the parent's next slot follow directly on the ones
      // it had before the group.
      slots.resize(level.start);
      levels.pop_back();
      if (!levels.empty()) {
        reading = bst_eat_white_and_eof_check(command);
      }
      continue;
    }
    case '#': {
      ++_s.bufPtr2;
      if (!scan_integer()) {
        print("Illegal integer in integer literal");
        skip_token_print();
        // This break leaves only the switch: the bad token is skipped and reading goes on with the
        // next one at the same level. The other token errors below work likewise.
        break;
      }
      if (_s.traceFlag) {
        print("#");
        print_a_token();
        print(" is an integer literal with value ");
        print_int(_s.tokenValue);
        print_newline();
      }
      _s.literalLoc = str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kIntegerIlk, true);
      // The key is the text, so "#7" and "#07" get separate entries with equal values. The value
      // is stored on first sight only, as the same text gives the same number.
      if (!_s.hashFound) {
        _s.fnType[_s.literalLoc] = kIntLiteral;
        _s.ilkInfo[_s.literalLoc] = static_cast<int32_t>(_s.tokenValue);
      }
      if (!legalAfterLiteral()) {
        skip_illegal_stuff_after_token_print();
        break;
      }
      insert(_s.literalLoc);
      break;
    }
    case '"': {
      ++_s.bufPtr2;
      if (!scan1('"')) {
        print("No `\"' to end string literal");
        skip_token_print();
        break;
      }
      if (_s.traceFlag) {
        print("\"");
        print_a_token();
        print_ln("\" is a string literal");
      }
      _s.literalLoc = str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kTextIlk, true);
      _s.fnType[_s.literalLoc] = kStrLiteral;
      // The closing quote must be passed first, or legalAfterLiteral would look at the quote
      // itself.
      ++_s.bufPtr2;
      if (!legalAfterLiteral()) {
        skip_illegal_stuff_after_token_print();
        break;
      }
      insert(_s.literalLoc);
      break;
    }
    case '\'': {
      ++_s.bufPtr2;
      (void)scan2_white('}', '%');
      if (_s.traceFlag) {
        print("'");
        print_a_token();
        print(" is a quoted function ");
      }
      lower_case(_s.buffer.data(), _s.bufPtr1, token_len());
      // Looked up without insertion: a function can refer only to names already in the table, so a
      // style has to define its functions before they are used.
      _s.fnLoc = str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kBstFnIlk, false);
      if (!_s.hashFound) {
        skp_token_unknown_function_print();
        break;
      }
      // wizLoc stays the named function even inside nested groups, so a function can't refer to
      // itself from one of its implicit functions either.
      if (_s.fnLoc == _s.wizLoc) {
        print_recursion_illegal();
        break;
      }
      if (_s.traceFlag) {
        print("of type ");
        trace_pr_fn_class(_s.fnLoc);
        print_newline();
      }
      insertQuoted(_s.fnLoc);
      break;
    }
    case '{': {
      // Builds the implicit function's name, a quote mark followed by its number: implFnNum 12
      // gives "'12" and endOfNum 3. Each number is used once, so finding the name already present
      // is an internal error.
      _s.exBuf[0] = '\'';
      int32_t endOfNum = 0;
      int_to_ASCII(_s.implFnNum, 1, endOfNum);
      int32_t const implFnLoc = str_lookup(_s.exBuf.data(), 0, endOfNum, kBstFnIlk, true);
      if (_s.hashFound) {
        confusion("Already encountered implicit function");
      }
      if (_s.traceFlag) {
        print_a_pool_str(_s.hashText[implFnLoc]);
        print_ln(" is an implicit function");
      }
      ++_s.implFnNum;
      _s.fnType[implFnLoc] = kWizDefined;
      // Inserted before the new level is pushed, so the reference lands in the parent's slots and
      // the new level starts behind it.
      insertQuoted(implFnLoc);
      ++_s.bufPtr2;
      levels.push_back({implFnLoc, slots.size()});
      reading = bst_eat_white_and_eof_check(command);
      // Skips the shared step after the switch, since the white space behind the brace has already
      // been eaten.
      continue;
    }
    // Whatever starts none of the forms above is taken as a function name. It gets a single slot
    // without the quote marker, which means a call.
    default: {
      (void)scan2_white('}', '%');
      if (_s.traceFlag) {
        print_a_token();
        print(" is a function ");
      }
      lower_case(_s.buffer.data(), _s.bufPtr1, token_len());
      _s.fnLoc = str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kBstFnIlk, false);
      if (!_s.hashFound) {
        skp_token_unknown_function_print();
        break;
      }
      if (_s.fnLoc == _s.wizLoc) {
        print_recursion_illegal();
        break;
      }
      if (_s.traceFlag) {
        print("of type ");
        trace_pr_fn_class(_s.fnLoc);
        print_newline();
      }
      insert(_s.fnLoc);
      break;
    }
    }
    // Reached after a finished token and after a skipped one alike; the '}' and '{' cases do this
    // step themselves because they change the level.
    reading = bst_eat_white_and_eof_check(command);
  }
}

} // namespace hxt
