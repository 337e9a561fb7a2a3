// hxt::ZendriBibTeX: name lists: counting names (num.names$), and picking one name, splitting it
// into first, von, last and junior parts and formatting it by a format string (format.name$).
#include <algorithm>
#include <cstring>

#include "tex/bibtex/ZendriBibTeX.h"
#include "tex/bibtex/ZendriBibTeXRuntime.h"

namespace hxt {

using namespace bibtex;

namespace {

constexpr int32_t kLongToken = 3; // a group with fewer text characters gets ties, not spaces

// Only ASCII letters have a case here. Bytes of 0x80 and above are neither upper nor lower, so
// von_token_found passes over them and lets the next ASCII letter decide.
bool isUpper(uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool isLower(uint8_t c) { return c >= 'a' && c <= 'z'; }

} // namespace

// Moves exBufPtr from the start of one name to the white space after the separating "and", or to
// exBufLength if there is no separator. In "A and B" (length 7) the first call stops at index 5
// and the second at 7. The next scan starts on that white space, so "A and and B" holds three
// names, the middle one empty.
void ZendriBibTeX::name_scan_for_and(int32_t names) {
  _s.braceLevel = 0;
  _s.precedingWhite = false;
  _s.andFound = false;
  while (!_s.andFound && _s.exBufPtr < _s.exBufLength) {
    uint8_t const c = _s.exBuf[_s.exBufPtr];
    if (c == 'a' || c == 'A') {
      ++_s.exBufPtr;
      int32_t const p = _s.exBufPtr;
      // The 'a' is already passed, so p is the place of the 'n' and p + 2 that of the byte after
      // the 'd'. The limit exBufLength - 3 keeps p + 2 inside the text; an "and" that ends the
      // text therefore belongs to the last name.
      if (_s.precedingWhite && p <= _s.exBufLength - 3 && (_s.exBuf[p] == 'n' || _s.exBuf[p] == 'N') &&
          (_s.exBuf[p + 1] == 'd' || _s.exBuf[p + 1] == 'D') && _s.lexClass[_s.exBuf[p + 2]] == kWhiteSpace) {
        _s.exBufPtr += 2;
        _s.andFound = true;
      }
      _s.precedingWhite = false;
    } else if (c == '{') {
      ++_s.braceLevel;
      ++_s.exBufPtr;
      // The group is passed over as a whole, so the "and" in "{Salt and Pepper}" does not separate
      // names. A group left open runs to the end of the text.
      while (_s.braceLevel > 0 && _s.exBufPtr < _s.exBufLength) {
        if (_s.exBuf[_s.exBufPtr] == '}') {
          --_s.braceLevel;
        } else if (_s.exBuf[_s.exBufPtr] == '{') {
          ++_s.braceLevel;
        }
        ++_s.exBufPtr;
      }
      _s.precedingWhite = false;
    } else if (c == '}') {
      decr_brace_level(names);
      ++_s.exBufPtr;
      _s.precedingWhite = false;
    } else {
      ++_s.exBufPtr;
      // White space outside braces is what lets a following 'a' begin a separator. The other
      // branches clear the flag, so the "and" inside "Rand x" does not match.
      _s.precedingWhite = _s.lexClass[c] == kWhiteSpace;
    }
  }
  check_brace_level(names);
}

// Uses the same scan as x_format_name, so the count and the name numbers accepted there agree. An
// empty string has 0 names, and a literal of the wrong type also pushes 0, after the complaint.
void ZendriBibTeX::x_num_names() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  if (_s.popTyp1 != kStkStr) {
    print_wrong_stk_lit(_s.popLit1, _s.popTyp1, kStkStr);
    push_lit_stk(0, kStkInt);
    return;
  }
  _s.exBufLength = 0;
  add_buf_pool(_s.popLit1);
  _s.exBufPtr = 0;
  _s.numNames = 0;
  while (_s.exBufPtr < _s.exBufLength) {
    name_scan_for_and(_s.popLit1);
    ++_s.numNames;
  }
  push_lit_stk(_s.numNames, kStkInt);
}

// Tells whether the token from nameBfPtr to nameBfXptr, both set by the caller, is a von token:
// its first deciding letter is lower case. Letters in a plain brace group do not decide, so
// "{van}" gives false. A token with no deciding letter gives false too. The scan moves nameBfPtr,
// so it must be set again for each token.
bool ZendriBibTeX::von_token_found() {
  _s.nmBraceLevel = 0;
  while (_s.nameBfPtr < _s.nameBfXptr) {
    uint8_t const c = _s.nameBuf[_s.nameBfPtr];
    if (isUpper(c)) {
      return false;
    }
    if (isLower(c)) {
      return true;
    }
    if (c != '{') {
      ++_s.nameBfPtr;
      continue;
    }
    ++_s.nmBraceLevel;
    ++_s.nameBfPtr;
    // A group opening with a backslash is a special character, and its letters do decide. The test
    // asks for two more bytes of the token after the backslash; a shorter group is skipped like a
    // plain one.
    if (_s.nameBfPtr + 2 < _s.nameBfXptr && _s.nameBuf[_s.nameBfPtr] == '\\') {
      ++_s.nameBfPtr; // the backslash
      _s.nameBfYptr = _s.nameBfPtr;
      while (_s.nameBfPtr < _s.nameBfXptr && _s.lexClass[_s.nameBuf[_s.nameBfPtr]] == kAlpha) {
        ++_s.nameBfPtr;
      }
      int32_t const loc = str_lookup(_s.nameBuf.data(), _s.nameBfYptr, _s.nameBfPtr - _s.nameBfYptr, kControlSeqIlk, false);
      // A known control sequence decides by its own case, without a look at what follows it:
      // "{\ss}" counts as lower case.
      if (_s.hashFound) {
        switch (_s.ilkInfo[loc]) {
        case kOeUpper:
        case kAeUpper:
        case kAaUpper:
        case kOUpper:
        case kLUpper:
          return false;
        case kI:
        case kJ:
        case kOe:
        case kAe:
        case kAa:
        case kO:
        case kL:
        case kSs:
          return true;
        default:
          confusion("Control-sequence hash error");
        }
      }
      // After any other control sequence, such as an accent, the first letter behind its name
      // decides: "{\'E}cole" gives false at the E, "{\relax von}" gives true at the v. A group
      // without such a letter gives false, and the text after the group is not looked at.
      while (_s.nameBfPtr < _s.nameBfXptr && _s.nmBraceLevel > 0) {
        uint8_t const inner = _s.nameBuf[_s.nameBfPtr];
        if (isUpper(inner)) {
          return false;
        }
        if (isLower(inner)) {
          return true;
        }
        if (inner == '}') {
          --_s.nmBraceLevel;
        } else if (inner == '{') {
          ++_s.nmBraceLevel;
        }
        ++_s.nameBfPtr;
      }
      return false;
    }
    while (_s.nmBraceLevel > 0 && _s.nameBfPtr < _s.nameBfXptr) {
      if (_s.nameBuf[_s.nameBfPtr] == '}') {
        --_s.nmBraceLevel;
      } else if (_s.nameBuf[_s.nameBfPtr] == '{') {
        ++_s.nmBraceLevel;
      }
      ++_s.nameBfPtr;
    }
  }
  return false;
}

// Needs vonStart and lastEnd. Starts vonEnd one token before lastEnd, so the last name keeps a
// token, and moves it back until the token before it is a von token. For "Ludwig van der
// Beethoven" with vonStart 1 and lastEnd 4, vonEnd starts at 3, token 2 ("der") matches, and von
// is [1, 3). With no match vonEnd meets vonStart and the von part is empty.
void ZendriBibTeX::von_name_ends_and_last_name_starts_stuff() {
  _s.vonEnd = _s.lastEnd - 1;
  while (_s.vonEnd > _s.vonStart) {
    _s.nameBfPtr = _s.nameTok[_s.vonEnd - 1];
    _s.nameBfXptr = _s.nameTok[_s.vonEnd];
    if (von_token_found()) {
      return;
    }
    --_s.vonEnd;
  }
}

// Pops the format, then the name's number, then the list of names. The helpers called at the end
// pass their results on through _s: a byte range in exBuf, then tokens in nameBuf, then part
// ranges, then the formatted text in exBuf again. Their order is therefore fixed. A literal of the
// wrong type gives the null string.
void ZendriBibTeX::x_format_name() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  pop_lit_stk(_s.popLit2, _s.popTyp2);
  pop_lit_stk(_s.popLit3, _s.popTyp3);
  if (_s.popTyp1 != kStkStr) {
    print_wrong_stk_lit(_s.popLit1, _s.popTyp1, kStkStr);
    push_lit_stk(_s.sNull, kStkStr);
    return;
  }
  if (_s.popTyp2 != kStkInt) {
    print_wrong_stk_lit(_s.popLit2, _s.popTyp2, kStkInt);
    push_lit_stk(_s.sNull, kStkStr);
    return;
  }
  if (_s.popTyp3 != kStkStr) {
    print_wrong_stk_lit(_s.popLit3, _s.popTyp3, kStkStr);
    push_lit_stk(_s.sNull, kStkStr);
    return;
  }
  int32_t const names = _s.popLit3;
  int32_t const wanted = _s.popLit2;
  _s.exBufLength = 0;
  add_buf_pool(names);

  // The wanted name runs from exBufXptr to exBufPtr.
  _s.exBufPtr = 0;
  _s.exBufXptr = 0;
  _s.numNames = 0;
  // exBufXptr ends at the start of the last name scanned. If name 3 is wanted from a list of two,
  // the loop stops with numNames at 2, and the second name is still formatted after the warning. A
  // number of zero or less scans nothing and leaves an empty name.
  while (_s.numNames < wanted && _s.exBufPtr < _s.exBufLength) {
    ++_s.numNames;
    _s.exBufXptr = _s.exBufPtr;
    name_scan_for_and(names);
  }
  // A pointer short of the end means that the scan stopped behind an "and". Four bytes go back:
  // the three letters and the white space before them. In "A and B" 5 becomes 1, which leaves the
  // range [0, 1).
  if (_s.numNames > 0 && _s.exBufPtr < _s.exBufLength) {
    _s.exBufPtr -= 4;
  }
  if (_s.numNames < wanted) {
    if (wanted == 1) {
      print("There is no name in \"");
    } else {
      print("There aren't ");
      print_int(wanted);
      print(" names in \"");
    }
    print_a_pool_str(names);
    print("\"");
    bst_ex_warn_print();
  }

  remove_trailing_junk(names, wanted);
  copy_name_and_count_commas(names, wanted);
  find_the_parts_of_the_name();
  figure_out_the_formatted_name();
  add_pool_buf_and_push();
}

// Trailing white space and separators of the chosen name go; so does a comma, with a complaint.
void ZendriBibTeX::remove_trailing_junk(int32_t names, int32_t wanted) {
  // Stops at exBufXptr, so a name made of separators alone becomes empty. A comma at the end has
  // to go before the commas are counted: "Ann Smith," would otherwise have one comma, and both
  // words would become the last name.
  while (_s.exBufPtr > _s.exBufXptr) {
    uint8_t const c = _s.exBuf[_s.exBufPtr - 1];
    uint8_t const lex = _s.lexClass[c];
    if (lex == kWhiteSpace || lex == kSepChar) {
      --_s.exBufPtr;
    } else if (c == ',') {
      print("Name ");
      print_int(wanted);
      print(" in \"");
      print_a_pool_str(names);
      print("\" has a comma at the end");
      bst_ex_warn_print();
      --_s.exBufPtr;
    } else {
      break;
    }
  }

}

// Copies the name's tokens into the name buffer without what separates them, noting each
// token's separator and where the (at most two) commas stood.
void ZendriBibTeX::copy_name_and_count_commas(int32_t names, int32_t wanted) {
  // The name's bytes, and a token start and separator for each of them and one more.
  auto const room = static_cast<std::size_t>(std::max(_s.exBufPtr - _s.exBufXptr, 0)) + 2;
  ZendriBibTeXState::ensure(_s.nameBuf, room);
  ZendriBibTeXState::ensure(_s.nameTok, room);
  ZendriBibTeXState::ensure(_s.nameSepChar, room);
  int32_t nameBfPtr = 0;
  _s.numCommas = 0;
  _s.numTokens = 0;
  _s.tokenStarting = true;
  // Notes where a token begins, before its first byte is stored. Later bytes of the same token
  // find tokenStarting false and add no entry.
  auto startToken = [this, &nameBfPtr]() {
    if (_s.tokenStarting) {
      _s.nameTok[_s.numTokens++] = nameBfPtr;
    }
  };
  while (_s.exBufXptr < _s.exBufPtr) {
    uint8_t const c = _s.exBuf[_s.exBufXptr];
    if (c == ',') {
      // A third comma still ends the token but leaves comma1 and comma2 alone, so the tokens after
      // it stay in the first part.
      if (_s.numCommas == 2) {
        print("Too many commas in name ");
        print_int(wanted);
        print(" of \"");
        print_a_pool_str(names);
        print("\"");
        bst_ex_warn_print();
      } else {
        ++_s.numCommas;
        // A comma's place is the number of tokens before it, which is the index of the first token
        // after it: "Smith, Jr., Ann" gives comma1 = 1 and comma2 = 2.
        if (_s.numCommas == 1) {
          _s.comma1 = _s.numTokens;
        } else {
          _s.comma2 = _s.numTokens;
        }
        // Overwrites a space noted just before the comma. White space after the comma finds
        // tokenStarting true and leaves the entry alone.
        _s.nameSepChar[_s.numTokens] = ',';
      }
      ++_s.exBufXptr;
      _s.tokenStarting = true;
    } else if (c == '{') {
      // A brace group is copied with its braces and whatever white space, commas or hyphens it
      // holds, so "{van der Berg}" stays within one token.
      ++_s.braceLevel;
      startToken();
      _s.nameBuf[nameBfPtr++] = c;
      ++_s.exBufXptr;
      while (_s.braceLevel > 0 && _s.exBufXptr < _s.exBufPtr) {
        uint8_t const inner = _s.exBuf[_s.exBufXptr];
        if (inner == '}') {
          --_s.braceLevel;
        } else if (inner == '{') {
          ++_s.braceLevel;
        }
        _s.nameBuf[nameBfPtr++] = inner;
        ++_s.exBufXptr;
      }
      _s.tokenStarting = false;
    } else if (c == '}') {
      // The stray brace is not copied, but it does begin a token if none is open, so a token may
      // have no text.
      startToken();
      print("Name ");
      print_int(wanted);
      print(" of \"");
      print_a_pool_str(names);
      print("\" isn't brace balanced");
      bst_ex_warn_print();
      ++_s.exBufXptr;
      _s.tokenStarting = false;
    } else if (_s.lexClass[c] == kWhiteSpace) {
      if (!_s.tokenStarting) {
        _s.nameSepChar[_s.numTokens] = ' ';
      }
      ++_s.exBufXptr;
      _s.tokenStarting = true;
    } else if (_s.lexClass[c] == kSepChar) {
      if (!_s.tokenStarting) {
        _s.nameSepChar[_s.numTokens] = c;
      }
      ++_s.exBufXptr;
      _s.tokenStarting = true;
    } else {
      startToken();
      _s.nameBuf[nameBfPtr++] = c;
      ++_s.exBufXptr;
      _s.tokenStarting = false;
    }
  }
  // The extra entry closes the last token, so token i runs from nameTok[i] up to nameTok[i + 1].
  // "Donald E. Knuth" is stored as "DonaldE.Knuth" with starts 0, 6, 8 and the end 13.
  _s.nameTok[_s.numTokens] = nameBfPtr;

}

// The first, von, last and junior parts as token ranges, by the number of commas.
void ZendriBibTeX::find_the_parts_of_the_name() {
  // The ranges are half open and share their bounds: the last name runs from vonEnd to lastEnd and
  // the junior part from lastEnd to jrEnd. Moving one bound therefore changes two parts.
  if (_s.numCommas == 0) {
    _s.firstStart = 0;
    _s.lastEnd = _s.numTokens;
    _s.jrEnd = _s.lastEnd;
    bool vonFound = false;
    // The final token is not tested, since it must stay in the last name even when it is lower
    // case. The first von token found ends the first names.
    for (_s.vonStart = 0; _s.vonStart < _s.lastEnd - 1; ++_s.vonStart) {
      _s.nameBfPtr = _s.nameTok[_s.vonStart];
      _s.nameBfXptr = _s.nameTok[_s.vonStart + 1];
      if (von_token_found()) {
        von_name_ends_and_last_name_starts_stuff();
        vonFound = true;
        break;
      }
    }
    if (!vonFound) {
      // No von part: a last name joined by hyphens stays whole.
      while (_s.vonStart > 0) {
        uint8_t const separator = _s.nameSepChar[_s.vonStart];
        if (_s.lexClass[separator] != kSepChar || separator == '~') {
          break;
        }
        --_s.vonStart;
      }
      _s.vonEnd = _s.vonStart;
    }
    _s.firstEnd = _s.vonStart;
  } else if (_s.numCommas == 1) {
    // "van Gogh, Vincent" has comma1 = 2: von is [0, 1), last [1, 2), junior the empty [2, 2) and
    // first [2, 3).
    _s.vonStart = 0;
    _s.lastEnd = _s.comma1;
    _s.jrEnd = _s.lastEnd;
    _s.firstStart = _s.jrEnd;
    _s.firstEnd = _s.numTokens;
    von_name_ends_and_last_name_starts_stuff();
  } else if (_s.numCommas == 2) {
    // "Smith, Jr., Ann Bea" has commas at 1 and 2: last is [0, 1), junior [1, 2) and first [2, 4).
    _s.vonStart = 0;
    _s.lastEnd = _s.comma1;
    _s.jrEnd = _s.comma2;
    _s.firstStart = _s.jrEnd;
    _s.firstEnd = _s.numTokens;
    von_name_ends_and_last_name_starts_stuff();
  } else {
    confusion("Illegal number of comma,s");
  }

}

// Tells whether the text from exBufXptr to exBufPtr has at least n text characters, stopping as
// soon as it does. A special character counts as one, however long; braces of other groups count
// one each.
bool ZendriBibTeX::enough_text_chars(int32_t n) {
  int32_t count = 0;
  int32_t p = _s.exBufXptr;
  while (p < _s.exBufPtr && count < n) {
    ++p;
    uint8_t const c = _s.exBuf[p - 1];
    if (c == '{') {
      ++_s.braceLevel;
      // The special character is recognised only where its brace raises braceLevel to 1, so the
      // count depends on the level the caller leaves in _s.
      if (_s.braceLevel == 1 && p < _s.exBufPtr && _s.exBuf[p] == '\\') {
        ++p;
        while (p < _s.exBufPtr && _s.braceLevel > 0) {
          if (_s.exBuf[p] == '}') {
            --_s.braceLevel;
          } else if (_s.exBuf[p] == '{') {
            ++_s.braceLevel;
          }
          ++p;
        }
      }
    } else if (c == '}') {
      --_s.braceLevel;
    }
    ++count;
  }
  return count >= n;
}

// Room is asked for before the store, with the size needed after it. The block copies in
// format_name_part follow the same order and take the buffer's address only afterwards.
void ZendriBibTeX::append_ex_buf_char_and_check(uint8_t c) {
  buffer_room(static_cast<int64_t>(_s.exBufPtr) + 1);
  _s.exBuf[_s.exBufPtr++] = c;
}

// popLit1 must still hold the format popped by x_format_name. The name's tokens are in nameBuf by
// now, so exBuf can be overwritten with the result. Text outside the format's groups is copied as
// it stands.
void ZendriBibTeX::figure_out_the_formatted_name() {
  int32_t const format = _s.popLit1;
  int32_t spPtr = _s.strStart[format];
  int32_t const spEnd = _s.strStart[format + 1];
  _s.exBufPtr = 0;
  while (spPtr < spEnd) {
    uint8_t const c = _s.strPool[spPtr];
    if (c == '{') {
      ++spPtr;
      format_name_part(spPtr, spEnd, format);
    } else if (c == '}') {
      braces_unbalanced_complaint(format);
      ++spPtr;
    } else {
      append_ex_buf_char_and_check(c);
      ++spPtr;
    }
  }
  _s.exBufLength = _s.exBufPtr;
}

// One top-level group of the format, from just after its left brace. Leaves spPtr after the
// group's right brace (or at the format's end, with the unbalanced warning, for an open group).
void ZendriBibTeX::format_name_part(int32_t& spPtr, int32_t spEnd, int32_t format) {
  // Entered just after a nested left brace with level 2. Stops after the matching right brace,
  // with level back at 1, or at the end of the format.
  auto skipNested = [this, spEnd](int32_t& ptr, int32_t& level) {
    while (level > 1 && ptr < spEnd) {
      if (_s.strPool[ptr] == '}') {
        --level;
      } else if (_s.strPool[ptr] == '{') {
        ++level;
      }
      ++ptr;
    }
  };
  auto letterComplaint = [this, format]() {
    print("The format string \"");
    print_a_pool_str(format);
    print("\" has an illegal brace-level-1 letter");
    bst_ex_warn_print();
  };

  // First pass: the part letter, doubling, and whether the group is written at all.
  int32_t const groupStart = spPtr;
  int32_t level = 1;
  bool alphaFound = false;
  bool doubleLetter = false;
  bool endOfGroup = false;
  // The decision must come before any output, because text may stand ahead of the letter: for a
  // name without a junior part "{, jj}" has to drop its ", " as well. A group with no letter at
  // all is written.
  bool toBeWritten = true;
  while (!endOfGroup && spPtr < spEnd) {
    uint8_t const c = _s.strPool[spPtr];
    if (_s.lexClass[c] == kAlpha) {
      ++spPtr;
      if (alphaFound) {
        letterComplaint();
        toBeWritten = false;
      } else {
        uint8_t const lower = static_cast<uint8_t>(isUpper(c) ? c + ('a' - 'A') : c);
        switch (lower) {
        case 'f':
          _s.curToken = _s.firstStart;
          _s.lastToken = _s.firstEnd;
          break;
        case 'v':
          _s.curToken = _s.vonStart;
          _s.lastToken = _s.vonEnd;
          break;
        case 'l':
          _s.curToken = _s.vonEnd;
          _s.lastToken = _s.lastEnd;
          break;
        case 'j':
          _s.curToken = _s.lastEnd;
          _s.lastToken = _s.jrEnd;
          break;
        default:
          letterComplaint();
          toBeWritten = false;
          break;
        }
        if (lower == 'f' || lower == 'v' || lower == 'l' || lower == 'j') {
          if (_s.curToken == _s.lastToken) {
            toBeWritten = false;
          }
          // A doubled letter asks for whole tokens, a single one for initials. The second letter
          // may differ from the first in case.
          if (spPtr < spEnd && (_s.strPool[spPtr] == lower || _s.strPool[spPtr] == lower - ('a' - 'A'))) {
            doubleLetter = true;
            ++spPtr;
          }
        }
      }
      alphaFound = true;
    } else if (c == '}') {
      --level;
      ++spPtr;
      endOfGroup = true;
    } else if (c == '{') {
      ++level;
      ++spPtr;
      skipNested(spPtr, level);
    } else {
      ++spPtr;
    }
  }
  if (!endOfGroup) {
    braces_unbalanced_complaint(format);
    return;
  }
  if (!toBeWritten) {
    return;
  }

  // Second pass: write the group.
  _s.exBufXptr = _s.exBufPtr;
  int32_t ptr = groupStart;
  level = 1;
  while (level > 0 && ptr < spEnd) {
    uint8_t const c = _s.strPool[ptr];
    if (_s.lexClass[c] == kAlpha && level == 1) {
      ++ptr;
      if (doubleLetter) {
        ++ptr;
      }
      bool useDefault = true;
      int32_t interStart = ptr;
      int32_t interEnd = ptr;
      if (ptr < spEnd && _s.strPool[ptr] == '{') {
        // A brace group right after the letter replaces the default separator, the period
        // included. For the first names "Ann Bea", "{f}" gives "A.~B" and "{f{}}" gives "AB".
        useDefault = false;
        ++level;
        ++ptr;
        interStart = ptr;
        skipNested(ptr, level);
        // The first pass has seen the whole group close, so ptr is just past the nested right
        // brace and ptr - 1 leaves that brace out.
        interEnd = ptr - 1;
      }
      while (_s.curToken < _s.lastToken) {
        // A name that starts with its comma (", Jr.") has no last part: its von part ends one
        // token before the first (-1), and the last part from there holds one token with no
        // text, as bibtex has it; there is no token -1 to read.
        int32_t tokenPtr = _s.nameTok[std::max<int32_t>(_s.curToken, 0)];
        int32_t const tokenEnd = _s.nameTok[_s.curToken + 1];
        if (doubleLetter) {
          buffer_room(static_cast<int64_t>(_s.exBufPtr) + (tokenEnd - tokenPtr));
          std::memcpy(&_s.exBuf[_s.exBufPtr], &_s.nameBuf[tokenPtr], static_cast<std::size_t>(tokenEnd - tokenPtr));
          _s.exBufPtr += tokenEnd - tokenPtr;
        } else {
          // Writes the token's first letter and passes over what precedes it, so "{Royal}" gives
          // "R". A special character met first is copied whole: "{\'E}cole" gives "{\'E}". A token
          // with neither writes nothing.
          while (tokenPtr < tokenEnd) {
            uint8_t const t = _s.nameBuf[tokenPtr];
            if (_s.lexClass[t] == kAlpha) {
              append_ex_buf_char_and_check(t);
              break;
            }
            if (t == '{' && tokenPtr + 1 < tokenEnd && _s.nameBuf[tokenPtr + 1] == '\\') {
              buffer_room(static_cast<int64_t>(_s.exBufPtr) + 2);
              _s.exBuf[_s.exBufPtr++] = '{';
              _s.exBuf[_s.exBufPtr++] = '\\';
              tokenPtr += 2;
              _s.nmBraceLevel = 1;
              while (tokenPtr < tokenEnd && _s.nmBraceLevel > 0) {
                uint8_t const inner = _s.nameBuf[tokenPtr];
                if (inner == '}') {
                  --_s.nmBraceLevel;
                } else if (inner == '{') {
                  ++_s.nmBraceLevel;
                }
                append_ex_buf_char_and_check(inner);
                ++tokenPtr;
              }
              break;
            }
            ++tokenPtr;
          }
        }
        ++_s.curToken;
        // Separators go between tokens only; what follows the last token comes from the format.
        if (_s.curToken < _s.lastToken) {
          if (useDefault) {
            if (!doubleLetter) {
              append_ex_buf_char_and_check('.');
            }
            uint8_t const separator = _s.nameSepChar[_s.curToken];
            // A hyphen or tie from the name itself is kept, so "Jean-Paul" abbreviates to "J.-P".
            // Otherwise a tie goes before the last token or after a short beginning, and a space
            // elsewhere: "Johann Carl Friedrich" in full becomes "Johann Carl~Friedrich".
            if (_s.lexClass[separator] == kSepChar) {
              append_ex_buf_char_and_check(separator);
            } else if (_s.curToken == _s.lastToken - 1 || !enough_text_chars(kLongToken)) {
              append_ex_buf_char_and_check('~');
            } else {
              append_ex_buf_char_and_check(' ');
            }
          } else {
            buffer_room(static_cast<int64_t>(_s.exBufPtr) + (interEnd - interStart));
            std::memcpy(&_s.exBuf[_s.exBufPtr], &_s.strPool[interStart], static_cast<std::size_t>(interEnd - interStart));
            _s.exBufPtr += interEnd - interStart;
          }
        }
      }
      if (!useDefault) {
        ptr = interEnd + 1;
      }
    } else if (c == '}') {
      --level;
      ++ptr;
      // Nested braces are written; the group's own right brace, which brings level to 0, is not.
      if (level > 0) {
        append_ex_buf_char_and_check('}');
      }
    } else if (c == '{') {
      ++level;
      ++ptr;
      append_ex_buf_char_and_check('{');
    } else {
      append_ex_buf_char_and_check(c);
      ++ptr;
    }
  }
  // A tie at the end is provisional. It is taken off first so that it is not counted: "{f.~}" with
  // one first name leaves "D.", two characters, and the tie returns, while "{ff~}" leaves "Donald"
  // and gets a space.
  if (_s.exBufPtr > 0 && _s.exBuf[_s.exBufPtr - 1] == '~') {
    --_s.exBufPtr;
    if (_s.exBufPtr > 0 && _s.exBuf[_s.exBufPtr - 1] == '~') {
      // Two ties in a row: the second goes.
    } else if (!enough_text_chars(kLongToken)) {
      ++_s.exBufPtr;
    } else {
      append_ex_buf_char_and_check(' ');
    }
  }
}

} // namespace hxt
