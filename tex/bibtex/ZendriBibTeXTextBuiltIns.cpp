// hxt::ZendriBibTeX: the built-in functions that read text with its braces and special
// characters: add.period$, change.case$, purify$, substring$, text.length$, text.prefix$ and
// width$.
#include <cstring>

#include "tex/bibtex/ZendriBibTeX.h"
#include "tex/bibtex/ZendriBibTeXRuntime.h"

namespace hxt {

using namespace bibtex;

namespace {

// Built-in functions that pop operands from the literal stack, measure or rewrite a string, and
// push one result. Case change, purifying and width copy the string into exBuf and walk it with
// exBufPtr, while the others work on offsets into strPool. The exBuf walks can hand a level-1
// brace group that opens with a backslash to a helper, which shares exBufPtr and braceLevel with
// its caller and steps back one place at the end, so that the caller's own increment lands just
// past the group. Strings numbered from cmdStrPtr up are temporaries whose pool space can be
// reused in place; lower ones must be copied.
enum Conversion : int32_t { kTitleLowers = 0, kAllLowers = 1, kAllUppers = 2, kBadConversion = 3 };

} // namespace

// Looks past closing braces to decide whether a period is needed: "{Why?}" comes back unchanged,
// while "{Why}" becomes "{Why}." with the period after the brace. A wrong operand type or an empty
// string yields the null string, so an empty string never turns into a lone period.
void ZendriBibTeX::x_add_period() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  if (_s.popTyp1 != kStkStr) {
    print_wrong_stk_lit(_s.popLit1, _s.popTyp1, kStkStr);
    push_lit_stk(_s.sNull, kStkStr);
    return;
  }
  int32_t const str = _s.popLit1;
  if (length(str) == 0) {
    push_lit_stk(_s.sNull, kStkStr);
    return;
  }
  int32_t p = _s.strStart[str + 1];
  int32_t const begin = _s.strStart[str];
  // The scan stops at begin, so a string made up of right braces alone leaves p on its first
  // character and still gets a period.
  while (p > begin) {
    --p;
    if (_s.strPool[p] != '}') {
      break;
    }
  }
  uint8_t const last = _s.strPool[p];
  if (last == '.' || last == '?' || last == '!') {
    repush_string();
    return;
  }
  // A string below cmdStrPtr is permanent and must keep its characters, so the longer string is
  // built from a copy at the end of the pool.
  if (str < _s.cmdStrPtr) {
    int32_t const len = length(str);
    str_room(len + 1);
    std::memmove(&_s.strPool[_s.poolPtr], &_s.strPool[begin], static_cast<std::size_t>(len));
    _s.poolPtr += len;
  } else {
    // A temporary's characters are still in the pool, so moving poolPtr to their end lets the
    // period be appended without copying them.
    _s.poolPtr = _s.strStart[str + 1];
    str_room(1);
  }
  _s.strPool[_s.poolPtr++] = '.';
  push_lit_stk(make_string(), kStkStr);
}

// Converts one special character in place. On entry exBufPtr is on the left brace and braceLevel
// is 1; the loop handles one control sequence and the text after it per pass, until the group
// closes or the buffer ends. Letters in deeper braces inside the group are converted too.
void ZendriBibTeX::convert_special_character(int32_t conversion) {
  ++_s.exBufPtr; // the left brace
  while (_s.exBufPtr < _s.exBufLength && _s.braceLevel > 0) {
    ++_s.exBufPtr; // the backslash
    _s.exBufXptr = _s.exBufPtr;
    while (_s.exBufPtr < _s.exBufLength && _s.lexClass[_s.exBuf[_s.exBufPtr]] == kAlpha) {
      ++_s.exBufPtr;
    }
    int32_t const loc = str_lookup(_s.exBuf.data(), _s.exBufXptr, _s.exBufPtr - _s.exBufXptr, kControlSeqIlk, false);
    // The name is changed only when it is one of the known letters below. Other control sequences
    // keep their case, since changing it would name a different command.
    if (_s.hashFound) {
      int32_t const code = _s.ilkInfo[loc];
      switch (conversion) {
      case kTitleLowers:
      case kAllLowers:
        if (code == kLUpper || code == kOUpper || code == kOeUpper || code == kAeUpper || code == kAaUpper) {
          lower_case(_s.exBuf.data(), _s.exBufXptr, _s.exBufPtr - _s.exBufXptr);
        }
        break;
      case kAllUppers:
        if (code == kL || code == kO || code == kOe || code == kAe || code == kAa) {
          upper_case(_s.exBuf.data(), _s.exBufXptr, _s.exBufPtr - _s.exBufXptr);
        } else if (code == kI || code == kJ || code == kSs) {
          // Upper-case, then drop the backslash and the white space after the name.
          upper_case(_s.exBuf.data(), _s.exBufXptr, _s.exBufPtr - _s.exBufXptr);
          // Moves the name one place left over its backslash, then closes the gap left by the
          // white space. For "{\ss }" the name is at 2 and 3; after the move exBufXptr is 3 and
          // exBufPtr 5, so shift is 2 and the result is "{SS}" with a length of 4.
          while (_s.exBufXptr < _s.exBufPtr) {
            _s.exBuf[_s.exBufXptr - 1] = _s.exBuf[_s.exBufXptr];
            ++_s.exBufXptr;
          }
          --_s.exBufXptr;
          while (_s.exBufPtr < _s.exBufLength && _s.lexClass[_s.exBuf[_s.exBufPtr]] == kWhiteSpace) {
            ++_s.exBufPtr;
          }
          int32_t const shift = _s.exBufPtr - _s.exBufXptr;
          std::memmove(&_s.exBuf[_s.exBufPtr - shift], &_s.exBuf[_s.exBufPtr],
                       static_cast<std::size_t>(_s.exBufLength - _s.exBufPtr));
          _s.exBufLength -= shift;
          // The shortened text now continues at exBufXptr, so reading must resume there and not at
          // the old position.
          _s.exBufPtr = _s.exBufXptr;
        }
        break;
      case kBadConversion:
        break;
      default:
        case_conversion_confusion();
      }
    }
    // The text to convert starts after the name, which keeps the name itself out of the conversion
    // below. In "\'E" the name is empty, and the E after the accent is lowered.
    _s.exBufXptr = _s.exBufPtr;
    while (_s.exBufPtr < _s.exBufLength && _s.braceLevel > 0 && _s.exBuf[_s.exBufPtr] != '\\') {
      if (_s.exBuf[_s.exBufPtr] == '}') {
        --_s.braceLevel;
      } else if (_s.exBuf[_s.exBufPtr] == '{') {
        ++_s.braceLevel;
      }
      ++_s.exBufPtr;
    }
    if (conversion == kTitleLowers || conversion == kAllLowers) {
      lower_case(_s.exBuf.data(), _s.exBufXptr, _s.exBufPtr - _s.exBufXptr);
    } else if (conversion == kAllUppers) {
      upper_case(_s.exBuf.data(), _s.exBufXptr, _s.exBufPtr - _s.exBufXptr);
    }
  }
  // Undoes one step because the caller's for loop increments exBufPtr again; without it the
  // character after the group would be skipped.
  --_s.exBufPtr;
}

// The conversion letter is on top of the stack and the text beneath it. Only brace level 0 and
// special characters are converted, so an ordinary group such as "{NASA}" keeps its case. Title
// conversion turns "A Title: The Sequel" into "A title: The sequel".
void ZendriBibTeX::x_change_case() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  pop_lit_stk(_s.popLit2, _s.popTyp2);
  if (_s.popTyp1 != kStkStr) {
    print_wrong_stk_lit(_s.popLit1, _s.popTyp1, kStkStr);
    push_lit_stk(_s.sNull, kStkStr);
    return;
  }
  if (_s.popTyp2 != kStkStr) {
    print_wrong_stk_lit(_s.popLit2, _s.popTyp2, kStkStr);
    push_lit_stk(_s.sNull, kStkStr);
    return;
  }
  int32_t conversion = kBadConversion;
  if (length(_s.popLit1) == 1) {
    switch (_s.strPool[_s.strStart[_s.popLit1]]) {
    case 't':
    case 'T':
      conversion = kTitleLowers;
      break;
    case 'l':
    case 'L':
      conversion = kAllLowers;
      break;
    case 'u':
    case 'U':
      conversion = kAllUppers;
      break;
    default:
      break;
    }
  }
  // An unknown conversion is only warned about; the text still goes through the loop below and is
  // pushed with its case unchanged.
  if (conversion == kBadConversion) {
    print_a_pool_str(_s.popLit1);
    print(" is an illegal case-conversion string");
    bst_ex_warn_print();
  }
  _s.exBufLength = 0;
  add_buf_pool(_s.popLit2);
  _s.braceLevel = 0;
  bool prevColon = false;
  for (_s.exBufPtr = 0; _s.exBufPtr < _s.exBufLength; ++_s.exBufPtr) {
    uint8_t const c = _s.exBuf[_s.exBufPtr];
    int32_t const p = _s.exBufPtr;
    if (c == '{') {
      ++_s.braceLevel;
      // The shortest group accepted has four characters, such as "{\x}". The length test comes
      // first and also keeps the read at p + 1 inside the text.
      bool special = _s.braceLevel == 1 && p + 4 <= _s.exBufLength && _s.exBuf[p + 1] == '\\';
      // In title conversion a special character at the start, or after a colon and white space,
      // stands for a capital to be kept. It is then walked as an ordinary group, whose contents
      // are at level 1 and so are left alone.
      if (special && conversion == kTitleLowers &&
          (p == 0 || (prevColon && _s.lexClass[_s.exBuf[p - 1]] == kWhiteSpace))) {
        special = false;
      }
      if (special) {
        convert_special_character(conversion);
      }
      prevColon = false;
    } else if (c == '}') {
      decr_brace_level(_s.popLit2);
      prevColon = false;
    } else if (_s.braceLevel == 0) {
      switch (conversion) {
      case kTitleLowers:
        // Both a colon and white space directly before the letter are needed to keep it, so the B
        // in "a:B" is lowered.
        if (p != 0 && !(prevColon && _s.lexClass[_s.exBuf[p - 1]] == kWhiteSpace)) {
          lower_case(_s.exBuf.data(), p, 1);
        }
        if (c == ':') {
          // White space leaves prevColon as it is, so several spaces after a colon still protect
          // the next letter.
          prevColon = true;
        } else if (_s.lexClass[c] != kWhiteSpace) {
          prevColon = false;
        }
        break;
      case kAllLowers:
        lower_case(_s.exBuf.data(), p, 1);
        break;
      case kAllUppers:
        upper_case(_s.exBuf.data(), p, 1);
        break;
      default:
        break;
      }
    }
  }
  check_brace_level(_s.popLit2);
  add_pool_buf_and_push();
}

// Reduces a special character to plain letters and digits. Reading goes through exBufPtr and
// writing through exBufXptr, so the start of the name is held in exBufYptr instead.
void ZendriBibTeX::purify_special_character() {
  ++_s.exBufPtr; // the left brace
  while (_s.exBufPtr < _s.exBufLength && _s.braceLevel > 0) {
    ++_s.exBufPtr; // the backslash
    _s.exBufYptr = _s.exBufPtr;
    while (_s.exBufPtr < _s.exBufLength && _s.lexClass[_s.exBuf[_s.exBufPtr]] == kAlpha) {
      ++_s.exBufPtr;
    }
    int32_t const loc = str_lookup(_s.exBuf.data(), _s.exBufYptr, _s.exBufPtr - _s.exBufYptr, kControlSeqIlk, false);
    if (_s.hashFound) {
      // A known name gives its first letter, and the two-letter characters give their second as
      // well: "\oe" becomes "oe" but "\aa" becomes "a". Unknown names give nothing.
      _s.exBuf[_s.exBufXptr++] = _s.exBuf[_s.exBufYptr];
      int32_t const code = _s.ilkInfo[loc];
      if (code == kOe || code == kOeUpper || code == kAe || code == kAeUpper || code == kSs) {
        _s.exBuf[_s.exBufXptr++] = _s.exBuf[_s.exBufYptr + 1];
      }
    }
    while (_s.exBufPtr < _s.exBufLength && _s.braceLevel > 0 && _s.exBuf[_s.exBufPtr] != '\\') {
      uint8_t const c = _s.exBuf[_s.exBufPtr];
      uint8_t const lex = _s.lexClass[c];
      if (lex == kAlpha || lex == kNumeric) {
        _s.exBuf[_s.exBufXptr++] = c;
      } else if (c == '}') {
        --_s.braceLevel;
      } else if (c == '{') {
        ++_s.braceLevel;
      }
      ++_s.exBufPtr;
    }
  }
  --_s.exBufPtr;
}

// Rewrites the buffer over itself: letters and digits are kept, white space and separators become
// one space each, and the rest is dropped, so "{\oe}uvre" gives "oeuvre". The write index
// exBufXptr never passes the read index, because no step writes more than it has read.
void ZendriBibTeX::x_purify() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  if (_s.popTyp1 != kStkStr) {
    print_wrong_stk_lit(_s.popLit1, _s.popTyp1, kStkStr);
    push_lit_stk(_s.sNull, kStkStr);
    return;
  }
  _s.exBufLength = 0;
  add_buf_pool(_s.popLit1);
  _s.braceLevel = 0;
  _s.exBufXptr = 0;
  for (_s.exBufPtr = 0; _s.exBufPtr < _s.exBufLength; ++_s.exBufPtr) {
    uint8_t const c = _s.exBuf[_s.exBufPtr];
    switch (_s.lexClass[c]) {
    case kWhiteSpace:
    case kSepChar:
      _s.exBuf[_s.exBufXptr++] = ' ';
      break;
    case kAlpha:
    case kNumeric:
      _s.exBuf[_s.exBufXptr++] = c;
      break;
    default:
      if (c == '{') {
        ++_s.braceLevel;
        if (_s.braceLevel == 1 && _s.exBufPtr + 1 < _s.exBufLength && _s.exBuf[_s.exBufPtr + 1] == '\\') {
          purify_special_character();
        }
      } else if (c == '}' && _s.braceLevel > 0) {
        --_s.braceLevel;
      }
    }
  }
  _s.exBufLength = _s.exBufXptr;
  add_pool_buf_and_push();
}

// Takes the count from the top of the stack, then the start, then the string. Starts count from 1
// at the left and from -1 at the right: on "abcdef" with a count of 3, start 2 gives "bcd" and
// start -2 gives "cde".
void ZendriBibTeX::x_substring() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  pop_lit_stk(_s.popLit2, _s.popTyp2);
  pop_lit_stk(_s.popLit3, _s.popTyp3);
  if (_s.popTyp1 != kStkInt) {
    print_wrong_stk_lit(_s.popLit1, _s.popTyp1, kStkInt);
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
  int64_t const spLength = length(_s.popLit3);
  int64_t count = _s.popLit1;
  int64_t start = _s.popLit2;
  int32_t const str = _s.popLit3;
  // The whole string is wanted, so it is put back without a copy. This also covers an empty string
  // with a count of 0.
  if (count >= spLength && (start == 1 || start == -1)) {
    repush_string();
    return;
  }
  // After this test start is within the string, so the clamps below always leave a count of at
  // least 1.
  if (count <= 0 || start == 0 || start > spLength || start < -spLength) {
    push_lit_stk(_s.sNull, kStkStr);
    return;
  }
  int64_t spPtr;
  int64_t spEnd;
  if (start > 0) {
    if (count > spLength - (start - 1)) {
      count = spLength - (start - 1);
    }
    spPtr = _s.strStart[str] + (start - 1);
    spEnd = spPtr + count;
    if (start == 1 && str >= _s.cmdStrPtr) {
      // A temporary keeps its place and is cut at the new end.
      _s.strStart[str + 1] = static_cast<int32_t>(spEnd);
      unflush_string();
      // The string was the last operand popped, so raising the stack pointer makes its old slot
      // the result.
      ++_s.litStkPtr;
      return;
    }
  } else {
    start = -start;
    if (count > spLength - (start - 1)) {
      count = spLength - (start - 1);
    }
    // A negative start fixes the end of the piece, and the count extends to the left from there.
    spEnd = _s.strStart[str + 1] - (start - 1);
    spPtr = spEnd - count;
  }
  str_room(static_cast<int32_t>(spEnd - spPtr));
  std::memmove(&_s.strPool[_s.poolPtr], &_s.strPool[spPtr], static_cast<std::size_t>(spEnd - spPtr));
  _s.poolPtr += static_cast<int32_t>(spEnd - spPtr);
  push_lit_stk(make_string(), kStkStr);
}

// Counts a special character as one and braces as none, while characters in ordinary groups count
// singly: "{\'e}t{ab}" has length 4. An unmatched right brace is ignored.
void ZendriBibTeX::x_text_length() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  if (_s.popTyp1 != kStkStr) {
    print_wrong_stk_lit(_s.popLit1, _s.popTyp1, kStkStr);
    push_lit_stk(_s.sNull, kStkStr);
    return;
  }
  int32_t count = 0;
  int32_t p = _s.strStart[_s.popLit1];
  int32_t const end = _s.strStart[_s.popLit1 + 1];
  int32_t level = 0;
  while (p < end) {
    ++p;
    // p is already one past the character read, so strPool[p] below is the one that follows it.
    uint8_t const c = _s.strPool[p - 1];
    if (c == '{') {
      ++level;
      if (level == 1 && p < end && _s.strPool[p] == '\\') {
        ++p;
        while (p < end && level > 0) {
          if (_s.strPool[p] == '}') {
            --level;
          } else if (_s.strPool[p] == '{') {
            ++level;
          }
          ++p;
        }
        ++count;
      }
    } else if (c == '}') {
      if (level > 0) {
        --level;
      }
    } else {
      ++count;
    }
  }
  push_lit_stk(count, kStkInt);
}

// Uses the same counting as x_text_length but stops once the requested number is reached, then
// closes the groups still open. One character of "{ab}c" gives "{a}". A special character is taken
// whole, never cut in the middle.
void ZendriBibTeX::x_text_prefix() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  pop_lit_stk(_s.popLit2, _s.popTyp2);
  if (_s.popTyp1 != kStkInt) {
    print_wrong_stk_lit(_s.popLit1, _s.popTyp1, kStkInt);
    push_lit_stk(_s.sNull, kStkStr);
    return;
  }
  if (_s.popTyp2 != kStkStr) {
    print_wrong_stk_lit(_s.popLit2, _s.popTyp2, kStkStr);
    push_lit_stk(_s.sNull, kStkStr);
    return;
  }
  if (_s.popLit1 <= 0) {
    push_lit_stk(_s.sNull, kStkStr);
    return;
  }
  int32_t const begin = _s.strStart[_s.popLit2];
  int32_t end = _s.strStart[_s.popLit2 + 1];
  int32_t count = 0;
  int32_t level = 0;
  int32_t p = begin;
  while (p < end && count < _s.popLit1) {
    ++p;
    uint8_t const c = _s.strPool[p - 1];
    if (c == '{') {
      ++level;
      if (level == 1 && p < end && _s.strPool[p] == '\\') {
        ++p;
        while (p < end && level > 0) {
          if (_s.strPool[p] == '}') {
            --level;
          } else if (_s.strPool[p] == '{') {
            ++level;
          }
          ++p;
        }
        ++count;
      }
    } else if (c == '}') {
      if (level > 0) {
        --level;
      }
    } else {
      ++count;
    }
  }
  end = p;
  // A prefix starts where its string starts, so a temporary only needs poolPtr moved back to the
  // cut.
  if (_s.popLit2 >= _s.cmdStrPtr) {
    _s.poolPtr = end;
  } else {
    str_room(end - begin);
    std::memmove(&_s.strPool[_s.poolPtr], &_s.strPool[begin], static_cast<std::size_t>(end - begin));
    _s.poolPtr += end - begin;
  }
  // level is the number of braces left open at the cut, and each gets its closing brace so that
  // the result stays balanced.
  str_room(level);
  for (; level > 0; --level) {
    _s.strPool[_s.poolPtr++] = '}';
  }
  push_lit_stk(make_string(), kStkStr);
}

// Adds the width of one special character to the caller's total. Its braces and backslashes add
// nothing, and neither do accents written as control symbols, so "{\'e}" is as wide as "e".
void ZendriBibTeX::add_special_character_width(int32_t& width) {
  ++_s.exBufPtr; // the left brace
  while (_s.exBufPtr < _s.exBufLength && _s.braceLevel > 0) {
    ++_s.exBufPtr; // the backslash
    _s.exBufXptr = _s.exBufPtr;
    while (_s.exBufPtr < _s.exBufLength && _s.lexClass[_s.exBuf[_s.exBufPtr]] == kAlpha) {
      ++_s.exBufPtr;
    }
    if (_s.exBufPtr < _s.exBufLength && _s.exBufPtr == _s.exBufXptr) {
      ++_s.exBufPtr; // a control symbol such as \'
    } else {
      int32_t const loc = str_lookup(_s.exBuf.data(), _s.exBufXptr, _s.exBufPtr - _s.exBufXptr, kControlSeqIlk, false);
      if (_s.hashFound) {
        // The five two-letter characters have fixed widths of their own; other known names count
        // as their first letter, and unknown names add nothing.
        switch (_s.ilkInfo[loc]) {
        case kSs:
          width += 500;
          break;
        case kAe:
          width += 722;
          break;
        case kOe:
          width += 778;
          break;
        case kAeUpper:
          width += 903;
          break;
        case kOeUpper:
          width += 1014;
          break;
        default:
          width += _s.charWidth[_s.exBuf[_s.exBufXptr]];
        }
      }
    }
    // White space here only ends the control sequence, so "{\ss }" adds 500 and no space.
    while (_s.exBufPtr < _s.exBufLength && _s.lexClass[_s.exBuf[_s.exBufPtr]] == kWhiteSpace) {
      ++_s.exBufPtr;
    }
    while (_s.exBufPtr < _s.exBufLength && _s.braceLevel > 0 && _s.exBuf[_s.exBufPtr] != '\\') {
      uint8_t const c = _s.exBuf[_s.exBufPtr];
      if (c == '}') {
        --_s.braceLevel;
      } else if (c == '{') {
        ++_s.braceLevel;
      } else {
        width += _s.charWidth[c];
      }
      ++_s.exBufPtr;
    }
  }
  --_s.exBufPtr;
}

// Sums the table widths of the characters. The braces of an ordinary group are counted, unlike
// those of a special character, whose closing brace the helper has already consumed.
void ZendriBibTeX::x_width() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  if (_s.popTyp1 != kStkStr) {
    print_wrong_stk_lit(_s.popLit1, _s.popTyp1, kStkStr);
    push_lit_stk(0, kStkInt);
    return;
  }
  _s.exBufLength = 0;
  add_buf_pool(_s.popLit1);
  int32_t width = 0;
  _s.braceLevel = 0;
  for (_s.exBufPtr = 0; _s.exBufPtr < _s.exBufLength; ++_s.exBufPtr) {
    uint8_t const c = _s.exBuf[_s.exBufPtr];
    if (c == '{') {
      ++_s.braceLevel;
      if (_s.braceLevel == 1 && _s.exBufPtr + 1 < _s.exBufLength && _s.exBuf[_s.exBufPtr + 1] == '\\') {
        add_special_character_width(width);
      } else {
        width += _s.charWidth[uint8_t('{')];
      }
    } else if (c == '}') {
      decr_brace_level(_s.popLit1);
      width += _s.charWidth[uint8_t('}')];
    } else {
      width += _s.charWidth[c];
    }
  }
  check_brace_level(_s.popLit1);
  push_lit_stk(width, kStkInt);
}

} // namespace hxt
