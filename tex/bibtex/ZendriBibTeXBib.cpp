// hxt::ZendriBibTeX: the READ command: reading the databases (commands, entries, field values,
// macros, preambles, cross references) and preparing the entries for the style.
#include <cstring>

#include "tex/bibtex/ZendriBibTeX.h"
#include "tex/bibtex/ZendriBibTeXRuntime.h"

namespace hxt {

using namespace bibtex;

namespace {

// Carries out the style's READ command: it scans the databases for "@" items, stores macros,
// preambles and wanted entries, then prepares the cite list for the style. Scanning works on the
// shared line buffer, refilled whenever white space runs over a line end, and a value is gathered
// in exBuf before it enters the string pool. An entry's fields form one row of fieldInfo, found
// through its number in citeList. After a syntax error the scanners return false up to
// bst_read_command's loop, which goes on at the next "@". do_read_setup must run last, since it
// resolves cross references and renumbers the entries.
enum BibCommand : int32_t { kBibComment = 0, kBibPreamble = 1, kBibString = 2 };

} // namespace

// On success the scan position is on a character that isn't white space, possibly several lines
// further on. Reading a line replaces the buffer, so a token must be used before this is called.
bool ZendriBibTeX::eat_bib_white_space() {
  while (!scan_white_space()) {
    if (!input_ln(cur_bib_file())) {
      return false;
    }
    ++_s.bibLineNum;
    _s.bufPtr2 = 0;
  }
  return true;
}

bool ZendriBibTeX::eat_bib_white_and_eof_check() {
  if (!eat_bib_white_space()) {
    eat_bib_print();
    return false;
  }
  return true;
}

// Relies on scanResult from the scan_identifier call just before. An identifier counts only if
// white space or one of the characters given to that scan ended it.
bool ZendriBibTeX::bib_identifier_scan_check(char const* what) {
  if (_s.scanResult == kWhiteAdjacent || _s.scanResult == kSpecifiedCharAdjacent) {
    return true;
  }
  bib_id_print();
  print(what);
  bib_err_print();
  return false;
}

// A field value longer than the scratch buffer grows it, up to the largest buffer; one longer
// still is an error of its entry.
bool ZendriBibTeX::copy_char(uint8_t c) {
  // Index exBufPtr is about to be written, hence a need of one more. Growth may move the buffers,
  // so callers index them afresh and pass the byte by value.
  if (!buffer_can_hold(static_cast<int64_t>(_s.exBufPtr) + 1)) {
    bib_field_too_long_print();
    return false;
  }
  _s.exBuf[_s.exBufPtr++] = c;
  return true;
}

void ZendriBibTeX::bst_read_command() {
  if (_s.readSeen) {
    bst_err("Illegal, another read command");
    return;
  }
  // Set before the next check, so a READ refused for coming too early still counts as the one
  // allowed.
  _s.readSeen = true;
  if (!_s.entrySeen) {
    bst_err("Illegal, read command before entry command");
    return;
  }
  // The database lines are read into the same buffer as the style's line. Its unread rest is put
  // aside at the same offsets and put back at the end, so style reading continues behind the
  // command.
  _s.svPtr1 = _s.bufPtr2;
  _s.svPtr2 = _s.last;
  std::memcpy(&_s.svBuffer[_s.svPtr1], &_s.buffer[_s.svPtr1], static_cast<std::size_t>(_s.svPtr2 - _s.svPtr1));
  check_field_overflow(static_cast<int64_t>(_s.numFields) * _s.numCites);
  // Zero is the "nothing yet" value that the rest relies on: a field not given, or a key whose
  // entry hasn't been read.
  std::fill(_s.fieldInfo.begin(), _s.fieldInfo.end(), 0);
  std::fill(_s.typeList.begin(), _s.typeList.end(), 0);
  std::fill(_s.citeInfo.begin(), _s.citeInfo.end(), 0);
  _s.oldNumCites = _s.numCites;
  if (_s.allEntries) {
    // Entries will be numbered in database order from allMarker on, overwriting these slots of
    // citeList, so the keys cited after the asterisk are kept in citeInfo. With a and b before it
    // and c after, allMarker is 2, citeInfo[2] keeps c, and the first entry other than a or b
    // becomes number 2.
    for (int32_t k = _s.allMarker; k < _s.oldNumCites; ++k) {
      _s.citeInfo[k] = _s.citeList[k];
      _s.entryExists[k] = false;
    }
    _s.citePtr = _s.allMarker;
  } else {
    // Without the whole database, new keys come from cross references alone and go behind the
    // cited ones; oldNumCites stays the border between the two.
    _s.citePtr = _s.numCites;
    _s.allMarker = 0;
  }
  _s.readPerformed = true;
  for (_s.bibPtr = 0; _s.bibPtr < _s.numBibFiles; ++_s.bibPtr) {
    print("Database file #");
    print_int(_s.bibPtr + 1);
    print(": ");
    print_bib_name();
    _s.bibLineNum = 0;
    // Marks the line as used up, so the first search for "@" reads from the database instead of
    // scanning what the style or the previous file left.
    _s.bufPtr2 = _s.last;
    while (!_runtime->hxtexEof(cur_bib_file())) {
      get_bib_command_or_entry_and_process();
    }
    _runtime->a_close(cur_bib_file());
    _s.bibFile[_s.bibPtr] = 0;
  }
  _s.readingCompleted = true;
  if (_s.traceFlag) {
    print_ln("Finished reading the database file(s)");
  }
  // Needs the databases read to the end, since a parent may stand in a later file than its child.
  do_read_setup();
  _s.readCompleted = true;
  _s.bufPtr2 = _s.svPtr1;
  _s.last = _s.svPtr2;
  std::memcpy(&_s.buffer[_s.svPtr1], &_s.svBuffer[_s.svPtr1], static_cast<std::size_t>(_s.svPtr2 - _s.svPtr1));
}

void ZendriBibTeX::get_bib_command_or_entry_and_process() {
  _s.atBibCommand = false;
  // Text between entries is ignored, and so is whatever remains of an item given up after an
  // error.
  while (!scan1('@')) {
    if (!input_ln(cur_bib_file())) {
      return;
    }
    ++_s.bibLineNum;
    _s.bufPtr2 = 0;
  }
  ++_s.bufPtr2;
  if (!eat_bib_white_and_eof_check()) {
    return;
  }
  scan_identifier('{', '(', '(');
  if (!bib_identifier_scan_check("an entry type")) {
    return;
  }
  if (_s.traceFlag) {
    print_a_token();
    print_ln(" is an entry type or a database-file command");
  }
  // Lowered in place after the trace has shown the original, so that "@ARTICLE" and "@article"
  // match the same name.
  lower_case(_s.buffer.data(), _s.bufPtr1, token_len());
  int32_t const commandLoc = str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kBibCommandIlk, false);
  if (_s.hashFound) {
    _s.commandNum = _s.ilkInfo[commandLoc];
    _s.atBibCommand = true;
    bib_database_command();
    return;
  }
  // The token still holds the entry type, which bib_entry looks up first.
  bib_entry();
}

bool ZendriBibTeX::bib_left_delimiter() {
  if (scan_char() == '{') {
    // The closing delimiter must match the opening one; it is kept because the field loop and the
    // field-part scanner test against it later.
    _s.rightOuterDelim = '}';
  } else if (scan_char() == '(') {
    _s.rightOuterDelim = ')';
  } else {
    bib_one_of_two_write('{', '(');
    return false;
  }
  ++_s.bufPtr2;
  return true;
}

void ZendriBibTeX::bib_database_command() {
  switch (_s.commandNum) {
  // Nothing is skipped here: the search for the next "@" passes over the text, so an "@" inside
  // the comment starts a new item.
  case kBibComment:
    return;
  case kBibPreamble:
    if (_s.preamblePtr + 1 >= kMaxPreambles) {
      print("You've exceeded ");
      print_int(kMaxPreambles);
      print(" preamble commands");
      bib_err_print();
      return;
    }
    if (!eat_bib_white_and_eof_check() || !bib_left_delimiter() || !eat_bib_white_and_eof_check()) {
      return;
    }
    // The value scanner stores nothing unless this is set, and the last entry's field may have
    // left it false.
    _s.storeField = true;
    if (!scan_and_store_the_field_value_and_eat_white()) {
      return;
    }
    if (scan_char() != _s.rightOuterDelim) {
      print("Missing \"");
      print_char(_s.rightOuterDelim);
      print("\" in preamble command");
      bib_err_print();
      return;
    }
    ++_s.bufPtr2;
    return;
  case kBibString:
    if (!eat_bib_white_and_eof_check() || !bib_left_delimiter() || !eat_bib_white_and_eof_check()) {
      return;
    }
    scan_identifier('=', '=', '=');
    if (!bib_identifier_scan_check("a string name")) {
      return;
    }
    if (_s.traceFlag) {
      print_a_token();
      print_ln(" is a database-defined macro");
    }
    lower_case(_s.buffer.data(), _s.bufPtr1, token_len());
    _s.curMacroLoc = str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kMacroIlk, true);
    // Until a value has been read the macro stands for its own name, which also gives it a valid
    // string if the definition fails. For acm = "ACM" it holds "acm" first and "ACM" once the
    // value is stored. Redefining a macro discards its former value here.
    _s.ilkInfo[_s.curMacroLoc] = _s.hashText[_s.curMacroLoc];
    if (!eat_bib_white_and_eof_check()) {
      return;
    }
    if (scan_char() != '=') {
      bib_equals_sign_print();
      return;
    }
    ++_s.bufPtr2;
    if (!eat_bib_white_and_eof_check()) {
      return;
    }
    _s.storeField = true;
    if (!scan_and_store_the_field_value_and_eat_white()) {
      return;
    }
    if (scan_char() != _s.rightOuterDelim) {
      print("Missing \"");
      print_char(_s.rightOuterDelim);
      print("\" in string command");
      bib_err_print();
      return;
    }
    ++_s.bufPtr2;
    return;
  default:
    bib_cmd_confusion();
  }
}

void ZendriBibTeX::bib_entry() {
  // An entry.
  _s.entryTypeLoc = str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kBstFnIlk, false);
  // Kept in its own field because later lookups overwrite hashFound. A name that is known but
  // isn't a function defined by the style doesn't count as an entry type.
  _s.typeExists = _s.hashFound && _s.fnType[_s.entryTypeLoc] == kWizDefined;
  if (!eat_bib_white_and_eof_check()) {
    return;
  }
  if (!bib_left_delimiter() || !eat_bib_white_and_eof_check()) {
    return;
  }
  // Within parentheses a "}" may be part of the key; within braces it ends the key, as in
  // "@misc{key}". The result is ignored, since a key may also end with its line.
  if (_s.rightOuterDelim == ')') {
    (void)scan1_white(',');
  } else {
    (void)scan2_white(',', '}');
  }
  if (_s.traceFlag) {
    print_a_token();
    print_ln(" is a database key");
  }
  std::memcpy(&_s.exBuf[_s.bufPtr1], &_s.buffer[_s.bufPtr1], static_cast<std::size_t>(token_len()));
  lower_case(_s.exBuf.data(), _s.bufPtr1, token_len());
  // Inserted only when the whole database is wanted; otherwise an uncited key stays unknown, and
  // its entry is scanned without being stored.
  _s.lcCiteLoc = str_lookup(_s.exBuf.data(), _s.bufPtr1, token_len(), kLcCiteIlk, _s.allEntries);
  bool firstTime = true;
  if (_s.hashFound) {
    _s.entryCitePtr = _s.ilkInfo[_s.ilkInfo[_s.lcCiteLoc]];
    firstTime = false;
    // These numbers are final, so a type of 0 shows that the entry hasn't been read. Numbers from
    // allMarker up to oldNumCites may instead still be those given by the .aux files and need the
    // test further down.
    if (!_s.allEntries || _s.entryCitePtr < _s.allMarker || _s.entryCitePtr >= _s.oldNumCites) {
      if (_s.typeList[_s.entryCitePtr] == 0) {
        if (!_s.allEntries && _s.entryCitePtr >= _s.oldNumCites) {
          // Brought in by a cross reference that wrote the key with other capitals: the
          // database's form becomes the cite key.
          _s.citeLoc = str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kCiteIlk, true);
          if (!_s.hashFound) {
            // Both links move to the new spelling while the number stays. If a child wrote
            // "Proc90" and the database has "PROC90", "proc90" now leads to "PROC90", which keeps
            // the old index.
            _s.ilkInfo[_s.lcCiteLoc] = _s.citeLoc;
            _s.ilkInfo[_s.citeLoc] = _s.entryCitePtr;
            _s.citeList[_s.entryCitePtr] = _s.hashText[_s.citeLoc];
            _s.hashFound = true;
          }
        }
        firstTime = true;
      }
    } else if (!_s.entryExists[_s.entryCitePtr]) {
      // The number may belong to this key or already be a new one. With c and d cited after the
      // asterisk as 2 and 3, a database giving d first renumbers it to 2. A second d then finds
      // entryExists[2] still false, and only the comparison with citeInfo[2], which is c, shows
      // the repetition.
      int32_t const key = _s.citeInfo[_s.entryCitePtr];
      int32_t const keyLength = length(key);
      buffer_room(keyLength);
      std::memcpy(_s.exBuf.data(), &_s.strPool[_s.strStart[key]], static_cast<std::size_t>(keyLength));
      lower_case(_s.exBuf.data(), 0, keyLength);
      _s.lcXciteLoc = str_lookup(_s.exBuf.data(), 0, keyLength, kLcCiteIlk, false);
      if (!_s.hashFound) {
        cite_key_disappeared_confusion();
      }
      if (_s.lcXciteLoc == _s.lcCiteLoc) {
        firstTime = true;
      }
    }
    if (!firstTime) {
      if (_s.typeList[_s.entryCitePtr] == 0) {
        confusion("The cite list is messed up");
      }
      print("Repeated entry");
      bib_err_print();
      return;
    }
    // The lookups above have reused hashFound; from here on it again means that the key was known
    // before this entry.
    _s.hashFound = true;
  }
  _s.storeEntry = true;
  if (_s.allEntries) {
    bool alreadySet = false;
    if (_s.hashFound) {
      if (_s.entryCitePtr < _s.allMarker) {
        // Keys cited before the asterisk keep their place and order; other entries take the next
        // number.
        alreadySet = true;
      } else {
        _s.entryExists[_s.entryCitePtr] = true;
        _s.citeLoc = _s.ilkInfo[_s.lcCiteLoc];
      }
    } else {
      _s.citeLoc = str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kCiteIlk, true);
      if (_s.hashFound) {
        hash_cite_confusion();
      }
    }
    if (!alreadySet) {
      // Taken before the call, which receives citePtr by reference and can move it on.
      _s.entryCitePtr = _s.citePtr;
      add_database_cite(_s.citePtr);
    }
  } else if (!_s.hashFound) {
    _s.storeEntry = false;
  }
  if (_s.storeEntry) {
    if (_s.typeExists) {
      _s.typeList[_s.entryCitePtr] = _s.entryTypeLoc;
    } else {
      // Unlike 0, this mark says that the entry was read, so the setup doesn't report it as
      // missing.
      _s.typeList[_s.entryCitePtr] = kUndefined;
      print("Warning--entry type for \"");
      print_a_token();
      print_ln("\" isn't style-file defined");
      bib_warn_print();
    }
  }
  if (!eat_bib_white_and_eof_check()) {
    return;
  }
  bib_entry_fields();
}

void ZendriBibTeX::bib_entry_fields() {
  while (scan_char() != _s.rightOuterDelim) {
    if (scan_char() != ',') {
      bib_one_of_two_write(',', _s.rightOuterDelim);
      return;
    }
    ++_s.bufPtr2;
    if (!eat_bib_white_and_eof_check()) {
      return;
    }
    // Allows a comma after the last field, as in "year = 1990,}".
    if (scan_char() == _s.rightOuterDelim) {
      break;
    }
    scan_identifier('=', '=', '=');
    if (!bib_identifier_scan_check("a field name")) {
      return;
    }
    if (_s.traceFlag) {
      print_a_token();
      print_ln(" is a field name");
    }
    // A field the style doesn't declare, or one of an unwanted entry, is still scanned to find
    // where it ends, but its value isn't kept.
    _s.storeField = false;
    if (_s.storeEntry) {
      lower_case(_s.buffer.data(), _s.bufPtr1, token_len());
      _s.fieldNameLoc = str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kBstFnIlk, false);
      if (_s.hashFound && _s.fnType[_s.fieldNameLoc] == kField) {
        _s.storeField = true;
      }
    }
    if (!eat_bib_white_and_eof_check()) {
      return;
    }
    if (scan_char() != '=') {
      bib_equals_sign_print();
      return;
    }
    ++_s.bufPtr2;
    if (!eat_bib_white_and_eof_check()) {
      return;
    }
    if (!scan_and_store_the_field_value_and_eat_white()) {
      return;
    }
  }
  ++_s.bufPtr2;
}

bool ZendriBibTeX::scan_and_store_the_field_value_and_eat_white() {
  // The parts joined by "#" are appended to one another in exBuf, so it is emptied once per value
  // and not per part.
  _s.exBufPtr = 0;
  if (!scan_a_field_token_and_eat_white()) {
    return false;
  }
  while (scan_char() == '#') {
    ++_s.bufPtr2;
    if (!eat_bib_white_and_eof_check()) {
      return false;
    }
    if (!scan_a_field_token_and_eat_white()) {
      return false;
    }
  }
  if (!_s.storeField) {
    return true;
  }
  // White space has been compressed, so one space at most is left at either end, and entry fields
  // lose it. Macros and preambles keep theirs, since they may be joined to other text.
  if (!_s.atBibCommand && _s.exBufPtr > 0 && _s.exBuf[_s.exBufPtr - 1] == ' ') {
    --_s.exBufPtr;
  }
  // Tested after the trailing space is gone: a value of one space has become empty by now, and the
  // start stays 0 instead of passing the end.
  _s.exBufXptr = (!_s.atBibCommand && _s.exBufPtr > 0 && _s.exBuf[0] == ' ') ? 1 : 0;
  _s.fieldValLoc = str_lookup(_s.exBuf.data(), _s.exBufXptr, _s.exBufPtr - _s.exBufXptr, kTextIlk, true);
  _s.fnType[_s.fieldValLoc] = kStrLiteral;
  if (_s.traceFlag) {
    print("\"");
    print_a_pool_str(_s.hashText[_s.fieldValLoc]);
    print_ln("\" is a field value");
  }
  if (_s.atBibCommand) {
    switch (_s.commandNum) {
    case kBibPreamble:
      ZendriBibTeXState::ensure(_s.sPreamble, static_cast<std::size_t>(_s.preamblePtr) + 2);
      _s.sPreamble[_s.preamblePtr++] = _s.hashText[_s.fieldValLoc];
      break;
    case kBibString:
      _s.ilkInfo[_s.curMacroLoc] = _s.hashText[_s.fieldValLoc];
      break;
    default:
      bib_cmd_confusion();
    }
    return true;
  }
  // Row times width plus column: with 20 fields, field 5 of entry 3 is at 3 * 20 + 5 = 65.
  int32_t const fieldPtr = _s.entryCitePtr * _s.numFields + _s.ilkInfo[_s.fieldNameLoc];
  if (fieldPtr < 0) {
    check_field_overflow(static_cast<int64_t>(kMaxFields) + 1);
  }
  check_field_overflow(static_cast<int64_t>(fieldPtr) + 1);
  // The first value wins; a repeated field only causes a warning, and the entry is read on.
  if (_s.fieldInfo[fieldPtr] != 0) {
    print("Warning--I'm ignoring ");
    print_a_pool_str(_s.citeList[_s.entryCitePtr]);
    print("'s extra \"");
    print_a_pool_str(_s.hashText[_s.fieldNameLoc]);
    print_ln("\" field");
    bib_warn_print();
    return true;
  }
  _s.fieldInfo[fieldPtr] = _s.hashText[_s.fieldValLoc];
  // With the whole database wanted, the parent is read anyway, so counting references is needed
  // only otherwise.
  if (_s.ilkInfo[_s.fieldNameLoc] == _s.crossrefNum && !_s.allEntries) {
    int32_t const start = _s.exBufXptr;
    int32_t const len = _s.exBufPtr - _s.exBufXptr;
    std::memcpy(&_s.keyBuf[start], &_s.exBuf[start], static_cast<std::size_t>(len));
    lower_case(_s.keyBuf.data(), start, len);
    _s.lcCiteLoc = str_lookup(_s.keyBuf.data(), start, len, kLcCiteIlk, true);
    if (_s.hashFound) {
      _s.citeLoc = _s.ilkInfo[_s.lcCiteLoc];
      // Parents named in the .aux files are kept however often they are referred to, so only the
      // added ones are counted.
      if (_s.ilkInfo[_s.citeLoc] >= _s.oldNumCites) {
        ++_s.citeInfo[_s.ilkInfo[_s.citeLoc]];
      }
    } else {
      _s.citeLoc = str_lookup(_s.exBuf.data(), start, len, kCiteIlk, true);
      if (_s.hashFound) {
        hash_cite_confusion();
      }
      // From now on the parent's key is known, so its entry is stored if it comes later in the
      // databases. An uncited parent placed before its first child has already been passed over.
      add_database_cite(_s.citePtr);
      // The first reference counts as 1; a second child raises it to 2. The setup compares the
      // count with kMinCrossrefs.
      _s.citeInfo[_s.ilkInfo[_s.citeLoc]] = 1;
    }
  }
  return true;
}

bool ZendriBibTeX::scan_a_field_token_and_eat_white() {
  uint8_t const c = scan_char();
  if (c == '{') {
    _s.rightStrDelim = '}';
    if (!scan_balanced_braces()) {
      return false;
    }
  } else if (c == '"') {
    _s.rightStrDelim = '"';
    if (!scan_balanced_braces()) {
      return false;
    }
  } else if (c >= '0' && c <= '9') {
    _s.bufPtr1 = _s.bufPtr2;
    while (_s.bufPtr2 < _s.last && _s.lexClass[_s.buffer[_s.bufPtr2]] == kNumeric) {
      ++_s.bufPtr2;
    }
    if (_s.storeField) {
      for (int32_t k = _s.bufPtr1; k < _s.bufPtr2; ++k) {
        if (!copy_char(_s.buffer[k])) {
          return false;
        }
      }
    }
  } else {
    scan_identifier(',', _s.rightOuterDelim, '#');
    if (!bib_identifier_scan_check("a field part")) {
      return false;
    }
    if (_s.storeField) {
      lower_case(_s.buffer.data(), _s.bufPtr1, token_len());
      _s.macroNameLoc = str_lookup(_s.buffer.data(), _s.bufPtr1, token_len(), kMacroIlk, false);
      _s.storeToken = true;
      // The name is already in the table while its value is being read, so the lookup alone
      // wouldn't reveal a macro that uses itself.
      if (_s.atBibCommand && _s.commandNum == kBibString && _s.macroNameLoc == _s.curMacroLoc) {
        _s.storeToken = false;
        macro_warn_print();
        print_ln("used in its own definition");
        bib_warn_print();
      }
      // An undefined macro adds nothing to the value, but the remaining parts are still read.
      if (!_s.hashFound) {
        _s.storeToken = false;
        macro_warn_print();
        print_ln("undefined");
        bib_warn_print();
      }
      if (_s.storeToken) {
        int32_t const text = _s.ilkInfo[_s.macroNameLoc];
        int32_t p = _s.strStart[text];
        int32_t const end = _s.strStart[text + 1];
        if (_s.exBufPtr == 0 && p < end && _s.lexClass[_s.strPool[p]] == kWhiteSpace) {
          if (!copy_char(' ')) {
            return false;
          }
          ++p;
          while (p < end && _s.lexClass[_s.strPool[p]] == kWhiteSpace) {
            ++p;
          }
        }
        for (; p < end; ++p) {
          if (_s.lexClass[_s.strPool[p]] != kWhiteSpace) {
            if (!copy_char(_s.strPool[p])) {
              return false;
            }
          } else if (_s.exBufPtr == 0 || _s.exBuf[_s.exBufPtr - 1] != ' ') {
            // A run of white space gives one space, also across the join: "a " followed by a macro
            // holding " b" gives "a b".
            if (!copy_char(' ')) {
              return false;
            }
          }
        }
      }
    }
  }
  return eat_bib_white_and_eof_check();
}

bool ZendriBibTeX::scan_balanced_braces() {
  bool const store = _s.storeField;
  // Any white space, line ends included, becomes one space of the value.
  auto compressWhite = [this, store]() {
    // Afterwards the scan position is on a character other than white space, so the loops below
    // never take a line end for part of the value.
    if (_s.bufPtr2 < _s.last && _s.lexClass[_s.buffer[_s.bufPtr2]] != kWhiteSpace) {
      return true;
    }
    if (!store) {
      return eat_bib_white_and_eof_check();
    }
    return compress_bib_white();
  };
  auto take = [this, store](uint8_t c) {
    ++_s.bufPtr2;
    return !store || copy_char(c);
  };
  ++_s.bufPtr2;
  if (!compressWhite()) {
    return false;
  }
  // The previous part ended with a space and this one began with one; "a " # " b" must give a
  // single space between the letters.
  if (store && _s.exBufPtr > 1 && _s.exBuf[_s.exBufPtr - 1] == ' ' && _s.exBuf[_s.exBufPtr - 2] == ' ') {
    --_s.exBufPtr;
  }
  _s.bibBraceLevel = 0;
  while (scan_char() != _s.rightStrDelim) {
    uint8_t const c = scan_char();
    if (c == '{') {
      ++_s.bibBraceLevel;
      if (!take(c) || !compressWhite()) {
        return false;
      }
      // Runs until the group closes, so the closing delimiter counts only outside inner braces: in
      // "a {"} b" the middle quote is plain text.
      while (_s.bibBraceLevel > 0) {
        uint8_t const inner = scan_char();
        if (inner == '}') {
          --_s.bibBraceLevel;
        } else if (inner == '{') {
          ++_s.bibBraceLevel;
        }
        if (!take(inner) || !compressWhite()) {
          return false;
        }
      }
    } else if (c == '}') {
      bib_unbalanced_braces_print();
      return false;
    } else {
      if (!take(c) || !compressWhite()) {
        return false;
      }
    }
  }
  ++_s.bufPtr2;
  return true;
}

void ZendriBibTeX::do_read_setup() {
  _s.numCites = _s.citePtr;
  _s.numPreambleStrings = _s.preamblePtr;
  int32_t const fields = _s.numFields;
  // Inherited fields.
  for (_s.citePtr = 0; _s.citePtr < _s.numCites; ++_s.citePtr) {
    int32_t const fieldPtr = _s.citePtr * fields + _s.crossrefNum;
    // A parent that isn't in the cite list is left for the next pass to report.
    if (_s.fieldInfo[fieldPtr] != 0 && find_cite_locs_for_this_cite_key(_s.fieldInfo[fieldPtr])) {
      _s.citeLoc = _s.ilkInfo[_s.lcCiteLoc];
      // Replaces the key as the child wrote it by the spelling in the list, which the exact
      // comparison in the next pass relies on.
      _s.fieldInfo[fieldPtr] = _s.hashText[_s.citeLoc];
      int32_t const parent = _s.ilkInfo[_s.citeLoc];
      // The predefined fields at the start of the row aren't inherited.
      int32_t child = _s.citePtr * fields + _s.numPreDefinedFields;
      int32_t const childEnd = _s.citePtr * fields + fields;
      int32_t parentField = parent * fields + _s.numPreDefinedFields;
      for (; child < childEnd; ++child, ++parentField) {
        // The child's own values take precedence. The parent gives what it holds at this moment,
        // including fields it inherited itself if it stands earlier in the list.
        if (_s.fieldInfo[child] == 0) {
          _s.fieldInfo[child] = _s.fieldInfo[parentField];
        }
      }
    }
  }
  // Tested cross references.
  for (_s.citePtr = 0; _s.citePtr < _s.numCites; ++_s.citePtr) {
    int32_t const fieldPtr = _s.citePtr * fields + _s.crossrefNum;
    if (_s.fieldInfo[fieldPtr] == 0) {
      continue;
    }
    if (!find_cite_locs_for_this_cite_key(_s.fieldInfo[fieldPtr])) {
      nonexistent_cross_reference_error(fieldPtr);
      continue;
    }
    if (_s.citeLoc != _s.ilkInfo[_s.lcCiteLoc]) {
      hash_cite_confusion();
    }
    int32_t const parent = _s.ilkInfo[_s.citeLoc];
    // The key is known but no entry was read for it, which counts the same as an unknown key.
    if (_s.typeList[parent] == 0) {
      nonexistent_cross_reference_error(fieldPtr);
      continue;
    }
    if (_s.fieldInfo[parent * fields + _s.crossrefNum] != 0) {
      print("Warning--you've nested cross references");
      bad_cross_reference_write(_s.citeList[parent]);
      print_ln("\", which also refers to something");
      mark_warning();
    }
    if (!_s.allEntries && parent >= _s.oldNumCites && _s.citeInfo[parent] < kMinCrossrefs) {
      // The parent will be dropped below, so the child must not refer to it any more; the fields
      // already inherited stay with the child.
      _s.fieldInfo[fieldPtr] = 0;
    }
  }
  // Dropping missing entries and those cross-referenced too few times.
  int32_t citeXptr = 0;
  for (_s.citePtr = 0; _s.citePtr < _s.numCites; ++_s.citePtr) {
    if (_s.typeList[_s.citePtr] == 0) {
      print_missing_entry(cur_cite_str());
    } else if (_s.allEntries || _s.citePtr < _s.oldNumCites || _s.citeInfo[_s.citePtr] >= kMinCrossrefs) {
      // citeXptr never passes citePtr, so kept entries move down over dropped ones. If number 1 of
      // 0 to 3 is dropped, 2 becomes 1, 3 becomes 2, and three remain.
      if (_s.citePtr > citeXptr) {
        _s.citeList[citeXptr] = _s.citeList[_s.citePtr];
        _s.typeList[citeXptr] = _s.typeList[_s.citePtr];
        if (!find_cite_locs_for_this_cite_key(_s.citeList[_s.citePtr])) {
          cite_key_disappeared_confusion();
        }
        if (!_s.citeFound || _s.citeLoc != _s.ilkInfo[_s.lcCiteLoc]) {
          hash_cite_confusion();
        }
        // The hash table must follow the move, or later lookups of the key would lead to the old
        // row.
        _s.ilkInfo[_s.citeLoc] = citeXptr;
        std::memmove(&_s.fieldInfo[citeXptr * fields], &_s.fieldInfo[_s.citePtr * fields],
                     sizeof(int32_t) * static_cast<std::size_t>(fields));
      }
      ++citeXptr;
    }
  }
  _s.numCites = citeXptr;
  if (_s.allEntries) {
    for (int32_t k = _s.allMarker; k < _s.oldNumCites; ++k) {
      if (!_s.entryExists[k]) {
        // The .aux key comes from citeInfo, because its slot in citeList may by now hold another
        // entry.
        print_missing_entry(_s.citeInfo[k]);
      }
    }
  }
  // Entry variables.
  int64_t const ints = static_cast<int64_t>(_s.numEntInts) * _s.numCites;
  // Multiplied in 64 bits and checked before the table is sized, so a huge product is reported
  // instead of wrapping round.
  if (ints > kMaxEntInts) {
    print_int(ints);
    print(": ");
    overflow("total number of integer entry-variables ", kMaxEntInts);
  }
  ZendriBibTeXState::ensure(_s.entryInts, static_cast<std::size_t>(ints) + 1);
  std::fill(_s.entryInts.begin(), _s.entryInts.begin() + ints, 0);
  int64_t const strs = static_cast<int64_t>(_s.numEntStrs) * _s.numCites;
  if (strs > kMaxEntStrs) {
    print_int(strs);
    print(": ");
    overflow("total number of string entry-variables ", kMaxEntStrs);
  }
  ZendriBibTeXState::ensure(_s.entryStrs, static_cast<std::size_t>(strs + 1) * (kEntStrSize + 1));
  for (int64_t k = 0; k < strs; ++k) {
    // An end mark at the start makes the variable an empty string; the bytes behind it need no
    // clearing.
    _s.entryStr(k)[0] = kEndOfString;
  }
  for (int32_t k = 0; k < _s.numCites; ++k) {
    // The keys and reference counts kept here are no longer needed; from now on the array lists
    // the entry numbers, at first in cite-list order.
    _s.citeInfo[k] = k;
  }
}

} // namespace hxt
