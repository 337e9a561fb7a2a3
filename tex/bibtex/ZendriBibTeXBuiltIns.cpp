// hxt::ZendriBibTeX: the built-in functions on integers, the stack, variables, entries and
// output: =, >, <, +, -, *, :=, chr.to.int$, cite$, duplicate$, empty$, int.to.chr$,
// int.to.str$, missing$, preamble$, quote$, swap$, type$, warning$ and write$.
#include <cstring>

#include "tex/bibtex/ZendriBibTeX.h"
#include "tex/bibtex/ZendriBibTeXRuntime.h"

namespace hxt {

using namespace bibtex;

namespace {

// 32-bit two's-complement arithmetic that wraps instead of overflowing.
int32_t wrappingAdd(int32_t a, int32_t b) {
  // The sum is taken on unsigned values, where overflow is defined: 2147483647 + 1 gives
  // -2147483648. The same addition on int32_t would be undefined.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Computes a - b modulo 2^32, so -2147483648 - 1 gives 2147483647.
int32_t wrappingSubtract(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

} // namespace

// Pops two literals and pushes 1 if they are equal, otherwise 0. Each path pushes exactly one
// integer, even after an error, so the function that called it finds the stack depth it expects.
void ZendriBibTeX::x_equals() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  pop_lit_stk(_s.popLit2, _s.popTyp2);
  if (_s.popTyp1 != _s.popTyp2) {
    // kStkEmpty stands for a pop that found nothing on the stack, so there is no literal to show
    // and the type message is left out.
    if (_s.popTyp1 != kStkEmpty && _s.popTyp2 != kStkEmpty) {
      print_stk_lit(_s.popLit1, _s.popTyp1);
      print(", ");
      print_stk_lit(_s.popLit2, _s.popTyp2);
      print_newline();
      print("---they aren't the same literal types");
      bst_ex_warn_print();
    }
    push_lit_stk(0, kStkInt);
  } else if (_s.popTyp1 != kStkInt && _s.popTyp1 != kStkStr) {
    if (_s.popTyp1 != kStkEmpty) {
      print_stk_lit(_s.popLit1, _s.popTyp1);
      print(", not an integer or a string,");
      bst_ex_warn_print();
    }
    push_lit_stk(0, kStkInt);
  } else if (_s.popTyp1 == kStkInt) {
    push_lit_stk(_s.popLit2 == _s.popLit1 ? 1 : 0, kStkInt);
  } else {
    // Strings are compared by their characters, since two different string numbers can hold the
    // same text. The popped strings are still readable here because nothing has been written to
    // the pool since.
    push_lit_stk(str_eq_str(_s.popLit2, _s.popLit1) ? 1 : 0, kStkInt);
  }
}

void ZendriBibTeX::x_greater_than() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  pop_lit_stk(_s.popLit2, _s.popTyp2);
  if (_s.popTyp1 != kStkInt) {
    print_wrong_stk_lit(_s.popLit1, _s.popTyp1, kStkInt);
    push_lit_stk(0, kStkInt);
  } else if (_s.popTyp2 != kStkInt) {
    print_wrong_stk_lit(_s.popLit2, _s.popTyp2, kStkInt);
    push_lit_stk(0, kStkInt);
  } else {
    // The right operand is on top of the stack and comes off first. "3 2 >" gives popLit1 = 2 and
    // popLit2 = 3, so the result is 1.
    push_lit_stk(_s.popLit2 > _s.popLit1 ? 1 : 0, kStkInt);
  }
}

void ZendriBibTeX::x_less_than() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  pop_lit_stk(_s.popLit2, _s.popTyp2);
  // The top literal is checked first and only one wrong type is reported; either way a 0 takes the
  // place of the result.
  if (_s.popTyp1 != kStkInt) {
    print_wrong_stk_lit(_s.popLit1, _s.popTyp1, kStkInt);
    push_lit_stk(0, kStkInt);
  } else if (_s.popTyp2 != kStkInt) {
    print_wrong_stk_lit(_s.popLit2, _s.popTyp2, kStkInt);
    push_lit_stk(0, kStkInt);
  } else {
    // The deeper literal is the left operand, so "2 3 <" tests 2 < 3 and pushes 1.
    push_lit_stk(_s.popLit2 < _s.popLit1 ? 1 : 0, kStkInt);
  }
}

void ZendriBibTeX::x_plus() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  pop_lit_stk(_s.popLit2, _s.popTyp2);
  if (_s.popTyp1 != kStkInt) {
    print_wrong_stk_lit(_s.popLit1, _s.popTyp1, kStkInt);
    push_lit_stk(0, kStkInt);
  } else if (_s.popTyp2 != kStkInt) {
    print_wrong_stk_lit(_s.popLit2, _s.popTyp2, kStkInt);
    push_lit_stk(0, kStkInt);
  } else {
    push_lit_stk(wrappingAdd(_s.popLit2, _s.popLit1), kStkInt);
  }
}

void ZendriBibTeX::x_minus() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  pop_lit_stk(_s.popLit2, _s.popTyp2);
  if (_s.popTyp1 != kStkInt) {
    print_wrong_stk_lit(_s.popLit1, _s.popTyp1, kStkInt);
    push_lit_stk(0, kStkInt);
  } else if (_s.popTyp2 != kStkInt) {
    print_wrong_stk_lit(_s.popLit2, _s.popTyp2, kStkInt);
    push_lit_stk(0, kStkInt);
  } else {
    // The order matters here, unlike in x_plus: "7 3 -" has 3 on top and pushes 4.
    push_lit_stk(wrappingSubtract(_s.popLit2, _s.popLit1), kStkInt);
  }
}

// Joins the two top strings, the deeper one first. Strings numbered from cmdStrPtr up are
// temporaries at the end of the pool, and popping one releases its number but leaves its
// characters there. The cases below use this to copy as little as possible and to keep temporaries
// in stack order.
void ZendriBibTeX::x_concatenate() {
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
  int32_t const y = _s.popLit1;
  int32_t const x = _s.popLit2;
  // Copies a string to the pool's end without closing it; make_string later turns everything
  // appended into one string. memmove is needed because a released temporary can overlap the place
  // it is copied to.
  auto appendString = [this](int32_t str) {
    int32_t const len = length(str);
    std::memmove(&_s.strPool[_s.poolPtr], &_s.strPool[_s.strStart[str]], static_cast<std::size_t>(len));
    _s.poolPtr += len;
  };
  if (x >= _s.cmdStrPtr) {
    if (y >= _s.cmdStrPtr) {
      // Both temporaries lie one after the other at the pool's end: x grows over y.
      _s.strStart[y] = _s.strStart[y + 1];
      // With x "ab" at 10 to 12 and y "cd" at 12 to 14, the changed start of y makes x end at 14
      // and so read "abcd". Reviving x and raising litStkPtr puts it back on the stack, as its old
      // slot still holds it.
      unflush_string();
      ++_s.litStkPtr;
    } else if (length(x) == 0) {
      push_lit_stk(y, kStkStr);
    } else {
      // Keeps the characters of x and continues behind them, so the string closed below begins
      // where x began. This comes before str_room, which has to allow for y from that position.
      _s.poolPtr = _s.strStart[x + 1];
      str_room(length(y));
      appendString(y);
      push_lit_stk(make_string(), kStkStr);
    }
  } else if (y >= _s.cmdStrPtr) {
    if (length(x) == 0) {
      unflush_string();
      // After two pops litStkPtr is at the old slot of x. Its type is already a string, so only
      // the literal has to be replaced by y.
      _s.litStack[_s.litStkPtr] = y;
      ++_s.litStkPtr;
    } else if (length(y) == 0) {
      ++_s.litStkPtr;
    } else {
      int32_t const yLength = length(y);
      int32_t const xLength = length(x);
      str_room(yLength + xLength);
      // Move y up by x's length, then put x in front of it.
      std::memmove(&_s.strPool[_s.strStart[y] + xLength], &_s.strPool[_s.strStart[y]],
                   static_cast<std::size_t>(yLength));
      appendString(x);
      // appendString moved poolPtr past x only. With x of 3 and y of 2 characters, this adds the 2
      // that were moved up beforehand, so that make_string takes in all 5.
      _s.poolPtr += yLength;
      push_lit_stk(make_string(), kStkStr);
    }
  } else if (length(y) == 0) {
    // Joining an empty y leaves x as it is, so x is uncovered again in its old slot without a
    // copy.
    ++_s.litStkPtr;
  } else if (length(x) == 0) {
    push_lit_stk(y, kStkStr);
  } else {
    str_room(length(x) + length(y));
    appendString(x);
    appendString(y);
    push_lit_stk(make_string(), kStkStr);
  }
}

// Assigns the deeper literal to the variable whose quoted name is on top. It pushes nothing on any
// path, and a value of the wrong type leaves the variable unchanged.
void ZendriBibTeX::x_gets() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  pop_lit_stk(_s.popLit2, _s.popTyp2);
  if (_s.popTyp1 != kStkFn) {
    print_wrong_stk_lit(_s.popLit1, _s.popTyp1, kStkFn);
    return;
  }
  int32_t const target = _s.popLit1;
  uint8_t const type = _s.fnType[target];
  if (!_s.messWithEntries && (type == kStrEntryVar || type == kIntEntryVar)) {
    bst_cant_mess_with_entries_print();
    return;
  }
  switch (type) {
  case kIntEntryVar:
    if (_s.popTyp2 != kStkInt) {
      print_wrong_stk_lit(_s.popLit2, _s.popTyp2, kStkInt);
    } else {
      // The entries' integers lie row by row, one row for each entry. With numEntInts 3, entry 2
      // and variable number 1, the index is 2 * 3 + 1 = 7.
      _s.entryInts[_s.citePtr * _s.numEntInts + _s.ilkInfo[target]] = _s.popLit2;
    }
    break;
  case kStrEntryVar:
    if (_s.popTyp2 != kStkStr) {
      print_wrong_stk_lit(_s.popLit2, _s.popTyp2, kStkStr);
    } else {
      // Widened to 64 bits before multiplying, since entries times string variables could pass the
      // 32-bit range.
      uint8_t* slot = _s.entryStr(static_cast<int64_t>(_s.citePtr) * _s.numEntStrs + _s.ilkInfo[target]);
      int32_t len = length(_s.popLit2);
      if (len > kEntStrSize) {
        bst_1print_string_size_exceeded();
        print_int(kEntStrSize);
        print(", the entry");
        bst_2print_string_size_exceeded();
        len = kEntStrSize;
      }
      std::memcpy(slot, &_s.strPool[_s.strStart[_s.popLit2]], static_cast<std::size_t>(len));
      // A text cut to kEntStrSize still gets its end marker, so each slot needs room for one byte
      // more than that.
      slot[len] = kEndOfString;
    }
    break;
  case kIntGlobalVar:
    if (_s.popTyp2 != kStkInt) {
      print_wrong_stk_lit(_s.popLit2, _s.popTyp2, kStkInt);
    } else {
      _s.ilkInfo[target] = _s.popLit2;
    }
    break;
  case kStrGlobalVar:
    if (_s.popTyp2 != kStkStr) {
      print_wrong_stk_lit(_s.popLit2, _s.popTyp2, kStkStr);
    } else {
      int32_t const slot = _s.ilkInfo[target];
      // A permanent string can be kept by its number. A temporary can't, because its pool space is
      // reused once it is popped, so its characters are copied into globalStrs.
      if (_s.popLit2 < _s.cmdStrPtr) {
        _s.glbStrPtr[slot] = _s.popLit2;
      } else {
        // Zero in place of a string number marks that the value is the copy in globalStrs.
        _s.glbStrPtr[slot] = 0;
        int32_t len = length(_s.popLit2);
        if (len > kGlobStrSize) {
          bst_1print_string_size_exceeded();
          print_int(kGlobStrSize);
          print(", the global");
          bst_2print_string_size_exceeded();
          len = kGlobStrSize;
        }
        auto const begin = _s.strPool.begin() + _s.strStart[_s.popLit2];
        _s.globalStrs[slot].assign(begin, begin + len);
      }
    }
    break;
  default:
    print("You can't assign to type ");
    print_fn_class(target);
    print(", a nonvariable function class");
    bst_ex_warn_print();
  }
}

void ZendriBibTeX::x_chr_to_int() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  if (_s.popTyp1 != kStkStr) {
    print_wrong_stk_lit(_s.popLit1, _s.popTyp1, kStkStr);
    push_lit_stk(0, kStkInt);
  } else if (length(_s.popLit1) != 1) {
    print("\"");
    print_a_pool_str(_s.popLit1);
    print("\" isn't a single character");
    bst_ex_warn_print();
    push_lit_stk(0, kStkInt);
  } else {
    // Pushes the character's code: "A" gives 65.
    push_lit_stk(_s.strPool[_s.strStart[_s.popLit1]], kStkInt);
  }
}

// Outside iterate and reverse there is no current entry, so only the error is reported and nothing
// is pushed.
void ZendriBibTeX::x_cite() {
  if (!_s.messWithEntries) {
    bst_cant_mess_with_entries_print();
  } else {
    push_lit_stk(cur_cite_str(), kStkStr);
  }
}

void ZendriBibTeX::x_duplicate() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  // Literals other than strings own no pool space, so the same value can simply be pushed twice.
  if (_s.popTyp1 != kStkStr) {
    push_lit_stk(_s.popLit1, _s.popTyp1);
    push_lit_stk(_s.popLit1, _s.popTyp1);
    return;
  }
  repush_string();
  if (_s.popLit1 < _s.cmdStrPtr) {
    push_lit_stk(_s.popLit1, _s.popTyp1);
  } else {
    // A second temporary needs characters and a number of its own, because each pop of a temporary
    // releases one string from the pool's end. Sharing one number would release it twice.
    int32_t const len = length(_s.popLit1);
    str_room(len);
    std::memcpy(&_s.strPool[_s.poolPtr], &_s.strPool[_s.strStart[_s.popLit1]], static_cast<std::size_t>(len));
    _s.poolPtr += len;
    push_lit_stk(make_string(), kStkStr);
  }
}

void ZendriBibTeX::x_empty() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  switch (_s.popTyp1) {
  case kStkStr: {
    // An empty string never enters the loop and so counts as empty, as does one made of white
    // space only.
    bool allWhite = true;
    for (int32_t p = _s.strStart[_s.popLit1]; p < _s.strStart[_s.popLit1 + 1]; ++p) {
      if (_s.lexClass[_s.strPool[p]] != kWhiteSpace) {
        allWhite = false;
        break;
      }
    }
    push_lit_stk(allWhite ? 1 : 0, kStkInt);
    break;
  }
  case kStkFieldMissing:
    push_lit_stk(1, kStkInt);
    break;
  case kStkEmpty:
    push_lit_stk(0, kStkInt);
    break;
  default:
    print_stk_lit(_s.popLit1, _s.popTyp1);
    print(", not a string or missing field,");
    bst_ex_warn_print();
    push_lit_stk(0, kStkInt);
  }
}

void ZendriBibTeX::x_int_to_chr() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  if (_s.popTyp1 != kStkInt) {
    print_wrong_stk_lit(_s.popLit1, _s.popTyp1, kStkInt);
    push_lit_stk(_s.sNull, kStkStr);
  } else if (_s.popLit1 < 0 || _s.popLit1 > 127) {
    print_int(_s.popLit1);
    print(" isn't valid ASCII");
    bst_ex_warn_print();
    push_lit_stk(_s.sNull, kStkStr);
  } else {
    str_room(1);
    _s.strPool[_s.poolPtr++] = static_cast<uint8_t>(_s.popLit1);
    push_lit_stk(make_string(), kStkStr);
  }
}

void ZendriBibTeX::x_int_to_str() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  if (_s.popTyp1 != kStkInt) {
    print_wrong_stk_lit(_s.popLit1, _s.popTyp1, kStkInt);
    push_lit_stk(_s.sNull, kStkStr);
  } else {
    // The digits are written to exBuf from index 0 and exBufLength receives their end, which the
    // next call uses to make the string: 42 becomes "42".
    int_to_ASCII(_s.popLit1, 0, _s.exBufLength);
    add_pool_buf_and_push();
  }
}

void ZendriBibTeX::x_missing() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  // The argument has been popped by this point, so on this error it is consumed and no result
  // takes its place.
  if (!_s.messWithEntries) {
    bst_cant_mess_with_entries_print();
    return;
  }
  switch (_s.popTyp1) {
  case kStkStr:
  case kStkEmpty:
    push_lit_stk(0, kStkInt);
    break;
  case kStkFieldMissing:
    push_lit_stk(1, kStkInt);
    break;
  default:
    print_stk_lit(_s.popLit1, _s.popTyp1);
    print(", not a string or missing field,");
    bst_ex_warn_print();
    push_lit_stk(0, kStkInt);
  }
}

void ZendriBibTeX::x_preamble() {
  // The buffer must be reset, as add_buf_pool appends to it. Without preamble strings an empty
  // string is pushed.
  _s.exBufLength = 0;
  for (int32_t k = 0; k < _s.numPreambleStrings; ++k) {
    add_buf_pool(_s.sPreamble[k]);
  }
  add_pool_buf_and_push();
}

// Gives a style its way to a double quote, since the scanner ends a string literal at the next
// one.
void ZendriBibTeX::x_quote() {
  str_room(1);
  _s.strPool[_s.poolPtr++] = '"';
  push_lit_stk(make_string(), kStkStr);
}

// Exchanges the two top literals. Temporaries must lie in the pool in the same order as on the
// stack, so the cases differ in how many of the two are temporaries.
void ZendriBibTeX::x_swap() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  pop_lit_stk(_s.popLit2, _s.popTyp2);
  if (_s.popTyp1 != kStkStr || _s.popLit1 < _s.cmdStrPtr) {
    push_lit_stk(_s.popLit1, _s.popTyp1);
    // Both pops are done, and only the deeper literal is a temporary: its number has to be revived
    // before it goes back on the stack.
    if (_s.popTyp2 == kStkStr && _s.popLit2 >= _s.cmdStrPtr) {
      unflush_string();
    }
    push_lit_stk(_s.popLit2, _s.popTyp2);
  } else if (_s.popTyp2 != kStkStr || _s.popLit2 < _s.cmdStrPtr) {
    unflush_string();
    push_lit_stk(_s.popLit1, kStkStr);
    push_lit_stk(_s.popLit2, _s.popTyp2);
  } else {
    // Both are temporaries: exchange their characters so that they stay in stack order.
    _s.exBufLength = 0;
    add_buf_pool(_s.popLit2);
    int32_t const len = length(_s.popLit1);
    // Both pops put poolPtr at the start of the deeper string, so the top one is moved down over
    // it; hence the copy saved in exBuf. With "ab" below "xyz", the pool changes from "abxyz" to
    // "xyzab".
    std::memmove(&_s.strPool[_s.poolPtr], &_s.strPool[_s.strStart[_s.popLit1]], static_cast<std::size_t>(len));
    _s.poolPtr += len;
    push_lit_stk(make_string(), kStkStr);
    add_pool_buf_and_push();
  }
}

void ZendriBibTeX::x_type() {
  if (!_s.messWithEntries) {
    // An entry whose type is undefined or unset gives the null string; otherwise typeList holds a
    // hash location whose text is the type's name.
    bst_cant_mess_with_entries_print();
  } else if (_s.typeList[_s.citePtr] == kUndefined || _s.typeList[_s.citePtr] == 0) {
    push_lit_stk(_s.sNull, kStkStr);
  } else {
    push_lit_stk(_s.hashText[_s.typeList[_s.citePtr]], kStkStr);
  }
}

void ZendriBibTeX::x_warning() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  if (_s.popTyp1 != kStkStr) {
    print_wrong_stk_lit(_s.popLit1, _s.popTyp1, kStkStr);
  } else {
    print("Warning--");
    print_lit(_s.popLit1, _s.popTyp1);
    // Records the warning once its text is printed; a wrong literal type is reported by
    // print_wrong_stk_lit instead.
    mark_warning();
  }
}

void ZendriBibTeX::x_write() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  if (_s.popTyp1 != kStkStr) {
    print_wrong_stk_lit(_s.popLit1, _s.popTyp1, kStkStr);
  } else {
    // Hands the string to the output buffer and pushes nothing, so write$ consumes its argument.
    add_out_pool(_s.popLit1);
  }
}

} // namespace hxt
