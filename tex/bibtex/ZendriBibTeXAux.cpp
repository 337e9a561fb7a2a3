// hxt::ZendriBibTeX: reading the .aux files: \citation, \bibdata, \bibstyle and \@input, and the
// line scanners they share with the other readers.
#include <cstring>

#include "tex/bibtex/ZendriBibTeX.h"
#include "tex/bibtex/ZendriBibTeXRuntime.h"

namespace hxt {

using namespace bibtex;

namespace {

// Turns the commands of the .aux files into the run's inputs: opened databases, an opened style,
// nested .aux files and the list of cite keys. get_aux_command_and_process looks up the text
// before a line's first "{" and calls the matching handler with bufPtr2 still on that brace. The
// scanners mark the current token as the bytes from bufPtr1 up to bufPtr2, which the handlers look
// up in the shared hash table. A faulty argument is reported and the rest of its line dropped; too
// many databases or too deep nesting is fatal.
enum AuxCommand : int32_t { kBibData = 0, kBibStyle = 1, kCitation = 2, kInput = 3 };

} // namespace

// Leaves bufPtr2 on the found character, not past it, so callers step over it themselves. False
// means the line ended first; the token then runs to last.
bool ZendriBibTeX::scan1(uint8_t c) {
  _s.bufPtr1 = _s.bufPtr2;
  while (_s.bufPtr2 < _s.last && _s.buffer[_s.bufPtr2] != c) {
    ++_s.bufPtr2;
  }
  return _s.bufPtr2 < _s.last;
}

// True also when white space stopped the scan, so the caller must look at scan_char() to learn
// which it was.
bool ZendriBibTeX::scan1_white(uint8_t c) {
  _s.bufPtr1 = _s.bufPtr2;
  while (_s.bufPtr2 < _s.last && _s.lexClass[_s.buffer[_s.bufPtr2]] != kWhiteSpace && _s.buffer[_s.bufPtr2] != c) {
    ++_s.bufPtr2;
  }
  return _s.bufPtr2 < _s.last;
}

bool ZendriBibTeX::scan2_white(uint8_t c1, uint8_t c2) {
  _s.bufPtr1 = _s.bufPtr2;
  while (_s.bufPtr2 < _s.last && _s.lexClass[_s.buffer[_s.bufPtr2]] != kWhiteSpace &&
         _s.buffer[_s.bufPtr2] != c1 && _s.buffer[_s.bufPtr2] != c2) {
    ++_s.bufPtr2;
  }
  return _s.bufPtr2 < _s.last;
}

void ZendriBibTeX::get_aux_command_and_process() {
  _s.bufPtr2 = 0;
  if (!scan1('{')) {
    return;
  }
  // For "\citation{a,b}" the token is the nine characters "\citation". Nothing is inserted, so an
  // unknown command leaves no trace and its line is ignored.
  int32_t const loc = str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kAuxCommandIlk, false);
  if (!_s.hashFound) {
    return;
  }
  switch (_s.ilkInfo[loc]) {
  case kBibData:
    aux_bib_data_command();
    break;
  case kBibStyle:
    aux_bib_style_command();
    break;
  case kCitation:
    aux_citation_command();
    break;
  case kInput:
    aux_input_command();
    break;
  default:
    confusion("Unknown auxiliary-file command");
  }
}

void ZendriBibTeX::aux_bib_data_command() {
  if (_s.bibSeen) {
    aux_err_illegal_another_write(kBibData);
    aux_err_print();
    return;
  }
  _s.bibSeen = true;
  // Each pass steps over the "{" or "," it stands on. In "{a,b}" the first pass stops at the
  // comma, the second at "}", which ends the loop.
  while (scan_char() != '}') {
    ++_s.bufPtr2;
    if (!scan2_white('}', ',')) {
      aux_err_no_right_brace_print();
      aux_err_print();
      return;
    }
    if (_s.lexClass[scan_char()] == kWhiteSpace) {
      aux_err_white_space_in_argument_print();
      aux_err_print();
      return;
    }
    // The closing brace has to be the last character of the line; a comma may of course be
    // followed by more.
    if (_s.last > _s.bufPtr2 + 1 && scan_char() == '}') {
      aux_err_stuff_after_right_brace_print();
      aux_err_print();
      return;
    }
    if (_s.bibPtr + 1 >= kMaxBibFiles) {
      overflow("number of database files ", kMaxBibFiles);
    }
    ZendriBibTeXState::ensure(_s.bibList, static_cast<std::size_t>(_s.bibPtr) + 2);
    ZendriBibTeXState::ensure(_s.bibFile, static_cast<std::size_t>(_s.bibPtr) + 2);
    // The lookup inserts the name, so hashFound tells whether it was there before. bibPtr advances
    // only once the file is open, so a refused name leaves its slot free.
    _s.bibList[_s.bibPtr] = _s.hashText[str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kBibFileIlk, true)];
    if (_s.hashFound) {
      print("This database file appears more than once: ");
      print_bib_name();
      aux_err_print();
      return;
    }
    start_name(_s.bibList[_s.bibPtr]);
    add_extension(_s.sBibExtension);
    if (!_runtime->a_open_in(_s.bibFile[_s.bibPtr], ESearchPathSet::BibInputs)) {
      printOpenFailure("database");
      print_bib_name();
      aux_err_print();
      return;
    }
    if (_s.traceFlag) {
      print_a_pool_str(_s.bibList[_s.bibPtr]);
      print_a_pool_str(_s.sBibExtension);
      print_ln(" is a bibdata file");
    }
    ++_s.bibPtr;
  }
}

void ZendriBibTeX::aux_bib_style_command() {
  if (_s.bstSeen) {
    aux_err_illegal_another_write(kBibStyle);
    aux_err_print();
    return;
  }
  // Set before the argument is checked, so even a malformed first command uses up the one that is
  // allowed.
  _s.bstSeen = true;
  ++_s.bufPtr2;
  if (!scan1_white('}')) {
    aux_err_no_right_brace_print();
    aux_err_print();
    return;
  }
  if (_s.lexClass[scan_char()] == kWhiteSpace) {
    aux_err_white_space_in_argument_print();
    aux_err_print();
    return;
  }
  if (_s.last > _s.bufPtr2 + 1) {
    aux_err_stuff_after_right_brace_print();
    aux_err_print();
    return;
  }
  _s.bstStr = _s.hashText[str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kBstFileIlk, true)];
  // bstSeen lets this insertion run once, so a name already present means inconsistent tables, not
  // bad input.
  if (_s.hashFound) {
    if (_s.traceFlag) {
      print_bst_name();
    }
    confusion("Already encountered style file");
  }
  start_name(_s.bstStr);
  add_extension(_s.sBstExtension);
  if (!_runtime->a_open_in(_s.bstFile, ESearchPathSet::BibInputs)) {
    printOpenFailure("style");
    print_bst_name();
    // Takes back the name recorded above, so that no style counts as chosen when its file didn't
    // open.
    _s.bstStr = 0;
    aux_err_print();
    return;
  }
  print("The style file: ");
  print_bst_name();
}

void ZendriBibTeX::aux_citation_command() {
  _s.citationSeen = true;
  while (scan_char() != '}') {
    ++_s.bufPtr2;
    if (!scan2_white('}', ',')) {
      aux_err_no_right_brace_print();
      aux_err_print();
      return;
    }
    if (_s.lexClass[scan_char()] == kWhiteSpace) {
      aux_err_white_space_in_argument_print();
      aux_err_print();
      return;
    }
    if (_s.last > _s.bufPtr2 + 1 && scan_char() == '}') {
      aux_err_stuff_after_right_brace_print();
      aux_err_print();
      return;
    }
    if (_s.traceFlag) {
      print_a_token();
      print(" cite key encountered");
    }
    if (token_len() == 1 && _s.buffer[_s.bufPtr1] == '*') {
      if (_s.traceFlag) {
        print_ln("---entire database to be included");
      }
      if (_s.allEntries) {
        print_ln("Multiple inclusions of entire database");
        aux_err_print();
        return;
      }
      _s.allEntries = true;
      // Remembers how many keys were cited before the asterisk. For "a,*,b" the marker is 1, and b
      // still becomes key number 1; READ treats keys on either side of it differently.
      _s.allMarker = _s.citePtr;
      continue;
    }
    // The lower-case copy sits at the same offsets in exBuf, while buffer keeps the capitals for
    // the exact lookup below.
    std::memcpy(&_s.exBuf[_s.bufPtr1], &_s.buffer[_s.bufPtr1], static_cast<std::size_t>(token_len()));
    lower_case(_s.exBuf.data(), _s.bufPtr1, token_len());
    _s.lcCiteLoc = str_lookup(_s.exBuf.data(), _s.bufPtr1, token_len(), kLcCiteIlk, true);
    if (_s.hashFound) {
      if (_s.traceFlag) {
        print_ln(" previously");
      }
      (void)str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kCiteIlk, false);
      // The key is known apart from capitals, so its exact form must be known too: after
      // "Knuth84", a second "Knuth84" adds nothing, but "KNUTH84" is an error.
      if (!_s.hashFound) {
        print("Case mismatch error between cite keys ");
        print_a_token();
        print(" and ");
        print_a_pool_str(_s.citeList[_s.ilkInfo[_s.ilkInfo[_s.lcCiteLoc]]]);
        print_newline();
        aux_err_print();
        return;
      }
    } else {
      if (_s.traceFlag) {
        print_newline();
      }
      _s.citeLoc = str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kCiteIlk, true);
      if (_s.hashFound) {
        hash_cite_confusion();
      }
      check_cite_overflow(_s.citePtr);
      _s.citeList[_s.citePtr] = _s.hashText[_s.citeLoc];
      // Builds the chain used throughout: the lower-case entry points to the exact entry, which
      // holds the key's index in citeList.
      _s.ilkInfo[_s.citeLoc] = _s.citePtr;
      _s.ilkInfo[_s.lcCiteLoc] = _s.citeLoc;
      ++_s.citePtr;
    }
  }
}

void ZendriBibTeX::aux_input_command() {
  ++_s.bufPtr2;
  if (!scan1_white('}')) {
    aux_err_no_right_brace_print();
    aux_err_print();
    return;
  }
  if (_s.lexClass[scan_char()] == kWhiteSpace) {
    aux_err_white_space_in_argument_print();
    aux_err_print();
    return;
  }
  if (_s.last > _s.bufPtr2 + 1) {
    aux_err_stuff_after_right_brace_print();
    aux_err_print();
    return;
  }
  // The new level is taken before the checks, so each recoverable failure below must give it back
  // for reading to go on in the including file.
  ++_s.auxPtr;
  if (_s.auxPtr == kAuxStackSize) {
    print_a_token();
    print(": ");
    overflow("auxiliary file depth ", kAuxStackSize);
  }
  int32_t const extensionLength = length(_s.sAuxExtension);
  // The length test comes first so that the comparison can't start before the token. With a
  // four-character extension, "ch1.aux" is compared from its fourth character.
  if (token_len() < extensionLength ||
      !str_eq_buf(_s.sAuxExtension, _s.buffer.data(), _s.bufPtr2 - extensionLength, extensionLength)) {
    print_a_token();
    print(" has a wrong extension");
    --_s.auxPtr;
    aux_err_print();
    return;
  }
  // Names stay in the table after their file is finished, so a file is accepted once per run and
  // can't include itself in a circle.
  _s.auxList[_s.auxPtr] = _s.hashText[str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kAuxFileIlk, true)];
  if (_s.hashFound) {
    print("Already encountered file ");
    print_aux_name();
    --_s.auxPtr;
    aux_err_print();
    return;
  }
  start_name(_s.auxList[_s.auxPtr]);
  if (!_runtime->a_open_in(_s.auxFile[_s.auxPtr], ESearchPathSet::TexInputs)) {
    print("I couldn't open auxiliary file ");
    print_aux_name();
    --_s.auxPtr;
    aux_err_print();
    return;
  }
  print("A level-");
  print_int(_s.auxPtr);
  print(" auxiliary file: ");
  print_aux_name();
  _s.auxLnStack[_s.auxPtr] = 0;
}

} // namespace hxt
