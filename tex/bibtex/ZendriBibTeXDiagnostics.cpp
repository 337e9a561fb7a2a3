// hxt::ZendriBibTeX: the history, every warning, error, overflow and internal-error report, and
// the small printing pieces they are made of. Everything goes to the transcript.
#include <cinttypes>
#include <cstring>

#include "tex/bibtex/ZendriBibTeX.h"
#include "tex/bibtex/ZendriBibTeXRuntime.h"

namespace hxt {

using namespace bibtex;

// ---- Counting ----

void ZendriBibTeX::mark_warning() {
  // Once an error or a fatal stop is on record, neither branch applies and the warning is not
  // counted, so errCount holds one kind at a time: warnings while the history is kWarningMessage,
  // errors after that.
  if (_s.history == kWarningMessage) {
    ++_s.errCount;
  } else if (_s.history == kSpotless) {
    _s.history = kWarningMessage;
    _s.errCount = 1;
  }
}

void ZendriBibTeX::mark_error() {
  // The first error replaces the warning count instead of adding to it: after three warnings, one
  // error leaves errCount at 1, and a second makes it 2.
  if (_s.history < kErrorMessage) {
    _s.history = kErrorMessage;
    _s.errCount = 1;
  } else {
    ++_s.errCount;
  }
}

// errCount keeps its old value here; ZendriBibTeXContainer::execute reports 0 for a fatal history
// instead of reading it.
void ZendriBibTeX::mark_fatal() { _s.history = kFatalMessage; }

// ---- Fatal reports ----

void ZendriBibTeX::overflow(char const* what, int32_t limit) {
  print("Sorry---you've exceeded BibTeX's ");
  mark_fatal();
  // The limit follows directly, so each caller's text must end with a space, as in "pool size ".
  print(what);
  print_int(limit);
  print_newline();
  close_up_shop();
}

void ZendriBibTeX::buffer_overflow() { overflow("buffer size ", kMaxBufSize); }
void ZendriBibTeX::pool_overflow() { overflow("pool size ", kPoolSize); }
void ZendriBibTeX::singl_fn_overflow() { overflow("single function space ", kWizFnSpace); }

void ZendriBibTeX::check_field_overflow(int64_t total) {
  // A total equal to kMaxFields still passes. The real total is printed first because overflow
  // reports only the limit.
  if (total > kMaxFields) {
    print_int(total);
    print_ln(" fields:");
    overflow("total number of fields ", kMaxFields);
  }
  // One slot more than the total is asked for: a total of 30 asks for 31. The limit test has to
  // come first, so that an oversized total never reaches the allocation.
  ZendriBibTeXState::ensure(_s.fieldInfo, static_cast<std::size_t>(total) + 1);
}

void ZendriBibTeX::print_confusion() {
  print_ln("---this can't happen");
  print_ln("*Please notify the BibTeX maintainer*");
  // Marks the run as fatal but does not end it; confusion does that with close_up_shop, when the
  // history is already set.
  mark_fatal();
}

void ZendriBibTeX::confusion(char const* text) {
  print(text);
  print_confusion();
  close_up_shop();
}

void ZendriBibTeX::hash_cite_confusion() { confusion("Cite hash error"); }
void ZendriBibTeX::bib_cmd_confusion() { confusion("Unknown database-file command"); }
void ZendriBibTeX::cite_key_disappeared_confusion() { confusion("A cite key disappeared"); }
void ZendriBibTeX::illegl_literal_confusion() { confusion("Illegal literal type"); }
void ZendriBibTeX::unknwn_literal_confusion() { confusion("Unknown literal type"); }
void ZendriBibTeX::case_conversion_confusion() { confusion("Unknown type of case conversion"); }
void ZendriBibTeX::id_scanning_confusion() { confusion("Identifier scanning error"); }

// ---- Printing pieces ----

void ZendriBibTeX::print_newline() { _runtime->writeBytes(_s.logFile, reinterpret_cast<uint8_t const*>("\n"), 1); }

void ZendriBibTeX::print(char const* text) {
  // The text goes out as bytes and not as a format, so a percent sign in a message prints as
  // itself.
  _runtime->writeBytes(_s.logFile, reinterpret_cast<uint8_t const*>(text), std::strlen(text));
}

void ZendriBibTeX::print_ln(char const* text) {
  print(text);
  print_newline();
}

// Takes 64 bits because check_field_overflow passes a total that may not fit in 32.
void ZendriBibTeX::print_int(int64_t value) { _runtime->write(_s.logFile, "%" PRId64, value); }

void ZendriBibTeX::print_char(uint8_t c) { _runtime->writeBytes(_s.logFile, &c, 1); }

void ZendriBibTeX::print_a_pool_str(int32_t s) { out_pool_str(_s.logFile, s); }

void ZendriBibTeX::print_a_token() { out_token(_s.logFile); }

void ZendriBibTeX::print_aux_name() {
  print_a_pool_str(_s.auxList[_s.auxPtr]);
  print_newline();
}

void ZendriBibTeX::print_bib_name() {
  print_a_pool_str(_s.bibList[_s.bibPtr]);
  print_a_pool_str(_s.sBibExtension);
  print_newline();
}

void ZendriBibTeX::printOpenFailure(char const* kind) {
  char const* const refusal = _runtime->readRefusal();
  // An empty refusal means the file simply could not be opened; otherwise the reason goes in
  // parentheses. Both wordings leave the line open for the file's name.
  if (*refusal == '\0') {
    _runtime->write(_s.logFile, "I couldn't open %s file ", kind);
  } else {
    _runtime->write(_s.logFile, "I can't read from %s file (%s): ", kind, refusal);
  }
}

void ZendriBibTeX::print_bst_name() {
  print_a_pool_str(_s.bstStr);
  print_a_pool_str(_s.sBstExtension);
  print_newline();
}

void ZendriBibTeX::print_fn_class(int32_t loc) {
  static constexpr char const* kNames[] = {"built-in",        "wizard-defined",         "integer-literal",
                                           "string-literal",  "field",                  "integer-entry-variable",
                                           "string-entry-variable", "integer-global-variable",
                                           "string-global-variable"};
  // The class number is the index into kNames, so the names must stay in the order of the class
  // constants. The range test stands before the lookup because a larger number would read past the
  // table.
  uint8_t const type = _s.fnType[loc];
  if (type > kStrGlobalVar) {
    unknwn_function_class_confusion();
  }
  print(kNames[type]);
}

void ZendriBibTeX::print_bad_input_line() {
  // Tabs and other white space print as one space each, so that every byte takes one column and
  // the two lines stay aligned.
  auto shown = [this](uint8_t c) { return _s.lexClass[c] == kWhiteSpace ? static_cast<uint8_t>(' ') : c; };
  // Splits the line at the scan position: with "abcdef" in the buffer, bufPtr2 at 3 and last at 6,
  // the first line shows "abc" and the second shows "def" starting below the column after "c". The
  // minimum keeps both loops inside the line when the scan position is past its end.
  int32_t const scan = std::min(_s.bufPtr2, _s.last);
  print(" : ");
  for (int32_t k = 0; k < scan; ++k) {
    print_char(shown(_s.buffer[k]));
  }
  print_newline();
  print(" : ");
  for (int32_t k = 0; k < scan; ++k) {
    print_char(' ');
  }
  for (int32_t k = scan; k < _s.last; ++k) {
    print_char(shown(_s.buffer[k]));
  }
  print_newline();
  // If only white space, or nothing at all, comes before the scan position, the cause may lie on
  // an earlier line, and the hint says so.
  int32_t k = 0;
  while (k < scan && _s.lexClass[_s.buffer[k]] == kWhiteSpace) {
    ++k;
  }
  if (k == scan) {
    print_ln("(Error may have been on previous line)");
  }
  // The error is counted here, so the tails that show the input line, such as aux_err_print and
  // bib_err_print, must not count it again.
  mark_error();
}

void ZendriBibTeX::print_skipping_whatever_remains() { print("I'm skipping whatever remains of this "); }

// ---- Tails ----

void ZendriBibTeX::aux_err_print() {
  print("---line ");
  // The line number and the name printed by aux_print_name's counterpart share the index auxPtr,
  // so both belong to the same .aux file.
  print_int(_s.auxLnStack[_s.auxPtr]);
  print(" of file ");
  print_aux_name();
  print_bad_input_line();
  print_skipping_whatever_remains();
  print_ln("command");
}

void ZendriBibTeX::aux_end2_err_print() {
  print("---while reading file ");
  print_aux_name();
  // No input line is shown in this tail, so it has to count the error itself.
  mark_error();
}

void ZendriBibTeX::bst_ln_num_print() {
  print("--line ");
  print_int(_s.bstLineNum);
  print(" of file ");
  print_bst_name();
}

void ZendriBibTeX::bst_err_print_and_look_for_blank_line() {
  print("-");
  bst_ln_num_print();
  print_bad_input_line();
  // Recovery drops input up to the next empty line; if the current line is already empty, nothing
  // more is read.
  while (_s.last != 0) {
    if (!input_ln(_s.bstFile)) {
      // The style ended inside the bad command: the line is spent, and every reader that is
      // still open (each level of a nested function body) meets the end in turn and says so,
      // as bibtex's do; then the style's reading ends as at any end of the file.
      _s.last = 0;
      break;
    }
    // Skipped lines are counted too, so that later messages still give the right line number.
    ++_s.bstLineNum;
  }
  // last is 0 on both ways out of the loop, so the scan position becomes 0 as well and no part of
  // the bad command is left to scan.
  _s.bufPtr2 = _s.last;
}

void ZendriBibTeX::bst_warn_print() {
  bst_ln_num_print();
  mark_warning();
}

void ZendriBibTeX::bib_ln_num_print() {
  print("--line ");
  print_int(_s.bibLineNum);
  print(" of file ");
  print_bib_name();
}

void ZendriBibTeX::bib_err_print() {
  print("-");
  bib_ln_num_print();
  print_bad_input_line();
  print_skipping_whatever_remains();
  print_ln(_s.atBibCommand ? "command" : "entry");
}

void ZendriBibTeX::bib_warn_print() {
  bib_ln_num_print();
  mark_warning();
}

void ZendriBibTeX::bst_ex_warn_print() {
  // The entry is named only while messWithEntries is set, the same condition under which call_fn
  // uses citePtr.
  if (_s.messWithEntries) {
    print(" for entry ");
    print_a_pool_str(cur_cite_str());
  }
  print_newline();
  print("while executing-");
  bst_ln_num_print();
  // Counted as an error in spite of the method's name; bst_mild_ex_warn_print is the variant that
  // counts a warning.
  mark_error();
}

void ZendriBibTeX::bst_mild_ex_warn_print() {
  if (_s.messWithEntries) {
    print(" for entry ");
    print_a_pool_str(cur_cite_str());
  }
  print_newline();
  print("while executing");
  bst_warn_print();
}

void ZendriBibTeX::skip_token_print() {
  print("-");
  bst_ln_num_print();
  mark_error();
  (void)scan2_white('}', '%');
}

// ---- Heads ----

void ZendriBibTeX::aux_err_illegal_another_write(int32_t cmd) {
  print("Illegal, another \\bib");
  // Completes the command's name: 0 gives "\bibdata" and 1 gives "\bibstyle". Any other number is
  // an internal error.
  if (cmd == 0) {
    print("data");
  } else if (cmd == 1) {
    print("style");
  } else {
    confusion("Illegal auxiliary-file command");
  }
  print(" command");
}

void ZendriBibTeX::aux_err_no_right_brace_print() { print("No \"}\""); }
void ZendriBibTeX::aux_err_stuff_after_right_brace_print() { print("Stuff after \"}\""); }
void ZendriBibTeX::aux_err_white_space_in_argument_print() { print("White space in argument"); }
void ZendriBibTeX::aux_end1_err_print() { print("I found no "); }

void ZendriBibTeX::nonexistent_cross_reference_error(int32_t fieldPtr) {
  print("A bad cross reference-");
  // The helper leaves the quotation mark after the second key open, and the next print closes it.
  bad_cross_reference_write(_s.fieldInfo[fieldPtr]);
  print_ln("\", which doesn't exist");
  mark_error();
  // Zero is how call_fn recognises a missing field, so the style later sees this one as missing.
  // It is cleared last because the message above still needs the value.
  _s.fieldInfo[fieldPtr] = 0;
}

void ZendriBibTeX::bad_cross_reference_write(int32_t s) {
  print("--entry \"");
  print_a_pool_str(cur_cite_str());
  print_ln("\"");
  print("refers to entry \"");
  print_a_pool_str(s);
}

void ZendriBibTeX::bst_1print_string_size_exceeded() { print("Warning--you've exceeded "); }

void ZendriBibTeX::bst_2print_string_size_exceeded() {
  // Continues the line begun by bst_1print_string_size_exceeded, then counts one warning through
  // bst_mild_ex_warn_print.
  print("-string-size,");
  bst_mild_ex_warn_print();
  print_ln("*Please notify the bibstyle designer*");
}

bool ZendriBibTeX::bad_argument_token() {
  // The token is lowered in place, so the lookup ignores case and the messages below show the
  // lowered form. On a false return, fnLoc holds the function found; on true, the error is already
  // reported and the command skipped.
  lower_case(_s.buffer.data(), _s.bufPtr1, token_len());
  _s.fnLoc = str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kBstFnIlk, false);
  if (!_s.hashFound) {
    print_a_token();
    print(" is an unknown function");
    bst_err_print_and_look_for_blank_line();
    return true;
  }
  // Only built-in and style-defined functions pass; fields, variables and literals are refused.
  if (_s.fnType[_s.fnLoc] != kBuiltIn && _s.fnType[_s.fnLoc] != kWizDefined) {
    print_a_token();
    print(" has bad function type ");
    print_fn_class(_s.fnLoc);
    bst_err_print_and_look_for_blank_line();
    return true;
  }
  return false;
}

void ZendriBibTeX::sam_too_long_file_name_print() {
  print("File name `");
  // The length is clamped to the array, so the write stays inside nameOfFile even for a name that
  // did not fit; a negative length writes nothing.
  _runtime->writeBytes(_s.logFile, _s.nameOfFile.data(), static_cast<uint64_t>(std::clamp<int64_t>(_s.nameLength, 0, static_cast<int64_t>(_s.nameOfFile.size()))));
  print_ln("' is too long");
}

void ZendriBibTeX::sam_wrong_file_name_print() {
  print("I couldn't open file name `");
  _runtime->writeBytes(_s.logFile, _s.nameOfFile.data(), static_cast<uint64_t>(std::clamp<int64_t>(_s.nameLength, 0, static_cast<int64_t>(_s.nameOfFile.size()))));
  print_ln("'");
}

void ZendriBibTeX::eat_bst_print() { print("Illegal end of style file in command: "); }

void ZendriBibTeX::bst_id_print() {
  // Only the two failed scan results have a message. Any other value means the method was called
  // without a failed scan, which is an internal error.
  if (_s.scanResult == kIdNull) {
    print("\"");
    print_char(scan_char());
    print("\" begins identifier, command: ");
  } else if (_s.scanResult == kOtherCharAdjacent) {
    print("\"");
    print_char(scan_char());
    print("\" immediately follows identifier, command: ");
  } else {
    id_scanning_confusion();
  }
}

void ZendriBibTeX::bst_left_brace_print() { print("\"{\" is missing in command: "); }
void ZendriBibTeX::bst_right_brace_print() { print("\"}\" is missing in command: "); }

void ZendriBibTeX::eat_bib_print() {
  print("Illegal end of database file");
  bib_err_print();
}

void ZendriBibTeX::bib_equals_sign_print() {
  print("I was expecting an \"=\"");
  bib_err_print();
}

void ZendriBibTeX::bib_unbalanced_braces_print() {
  print("Unbalanced braces");
  bib_err_print();
}

void ZendriBibTeX::bib_field_too_long_print() {
  print("Your field is more than ");
  // Reports bufSize from the state, whereas buffer_overflow reports the fixed limit kMaxBufSize.
  print_int(_s.bufSize);
  print(" characters");
  bib_err_print();
}

void ZendriBibTeX::bib_one_of_two_write(uint8_t c1, uint8_t c2) {
  print("I was expecting a `");
  print_char(c1);
  print("' or a `");
  print_char(c2);
  print("'");
  bib_err_print();
}

void ZendriBibTeX::macro_warn_print() {
  print("Warning--string name \"");
  print_a_token();
  // Leaves the sentence open and counts nothing; the rest of the text and the count, as in
  // bib_warn_print, must follow.
  print("\" is ");
}

void ZendriBibTeX::bib_id_print() {
  if (_s.scanResult == kIdNull) {
    print("You're missing ");
  } else if (_s.scanResult == kOtherCharAdjacent) {
    print("\"");
    print_char(scan_char());
    print("\" immediately follows ");
  } else {
    id_scanning_confusion();
  }
}

void ZendriBibTeX::print_missing_entry(int32_t s) {
  print("Warning--I didn't find a database entry for \"");
  print_a_pool_str(s);
  print_ln("\"");
  mark_warning();
}

void ZendriBibTeX::bst_cant_mess_with_entries_print() {
  print("You can't mess with entries here");
  // call_fn comes here when messWithEntries is off, so no entry is named. It pushes no literal in
  // that case, and a later pop may find the stack short.
  bst_ex_warn_print();
}

void ZendriBibTeX::skp_token_unknown_function_print() {
  print_a_token();
  print(" is an unknown function");
  skip_token_print();
}

void ZendriBibTeX::skip_illegal_stuff_after_token_print() {
  print("\"");
  print_char(scan_char());
  print("\" can't follow a literal");
  skip_token_print();
}

void ZendriBibTeX::already_seen_function_write(int32_t loc) {
  print_a_pool_str(_s.hashText[loc]);
  print(" is already a type \"");
  print_fn_class(loc);
  print_ln("\" function name");
  // The name keeps its first meaning in this report, and the rest of the command is skipped up to
  // an empty line.
  bst_err_print_and_look_for_blank_line();
}

void ZendriBibTeX::print_recursion_illegal() {
  // Tracing may have left a line unfinished, so the message starts on a new one.
  if (_s.traceFlag) {
    print_newline();
  }
  print_ln("Curse you, wizard, before you recurse me:");
  print("function ");
  print_a_token();
  print_ln(" is illegal in its own definition");
  skip_token_print();
}

void ZendriBibTeX::braces_unbalanced_complaint(int32_t str) {
  print("Warning--\"");
  print_a_pool_str(str);
  print("\" isn't a brace-balanced string");
  // Counted as a warning only, with the entry and style line added.
  bst_mild_ex_warn_print();
}

} // namespace hxt
