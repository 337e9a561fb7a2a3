// hxt::ZendriBibTeX: the execution machine: running functions of each class, the literal stack,
// temporary strings at the end of the pool, the scratch and output buffers, and the .bbl line
// breaking.
#include <cstdlib>
#include <cstring>

#include "tex/bibtex/BibtexJob.h"
#include "tex/bibtex/ZendriBibTeX.h"
#include "tex/bibtex/ZendriBibTeXRuntime.h"

namespace hxt {

using namespace bibtex;

namespace {

enum BuiltIn : int32_t {
  kEquals = 0, kGreaterThan, kLessThan, kPlus, kMinus, kConcatenate, kGets, kAddPeriod, kCallType,
  kChangeCase, kChrToInt, kCite, kDuplicate, kEmpty, kFormatName, kIf, kIntToChr, kIntToStr,
  kMissing, kNewline, kNumNames, kPop, kPreamble, kPurify, kQuote, kSkip, kStack, kSubstring,
  kSwap, kTextLength, kTextPrefix, kTop, kType, kWarning, kWhile, kWidth, kWrite,
};

} // namespace

// The machine: a body frame runs its slots one by one (a quoted function is pushed as a
// literal), a while$ frame runs its test and, while the test leaves a positive integer, its
// body; a call frame is a call that if$ or call.type$ made. Each call that starts a body or a
// loop pushes a frame, so the loop below reaches the innermost first, in the order of bibtex's
// recursive calls, and the thread's stack does not grow with the style's depth.
void ZendriBibTeX::execute_fn(int32_t loc) {
  std::size_t const outer = _s.frames.size();
  call_fn(loc);
  auto const space = static_cast<int32_t>(_s.wizFunctions.size());
  while (_s.frames.size() > outer) {
    ExecutionFrame& frame = _s.frames.back();
    switch (frame.kind) {
    case kBodyFrame: {
      int32_t const slot = frame.next;
      if (slot >= space || _s.wizFunctions[slot] == kEndOfDef) {
        _s.frames.pop_back();
      } else if (_s.wizFunctions[slot] != kQuoteNext) {
        frame.next = slot + 1; // before the call, which may push frames
        call_fn(_s.wizFunctions[slot]);
      } else {
        frame.next = slot + 2;
        push_lit_stk(slot + 1 < space ? _s.wizFunctions[slot + 1] : 0, kStkFn);
      }
      break;
    }
    case kWhileFrame:
      if (!frame.testDone) {
        frame.testDone = true;
        call_fn(frame.next);
        break;
      }
      pop_lit_stk(_s.popLit1, _s.popTyp1);
      if (_s.popTyp1 != kStkInt) {
        print_wrong_stk_lit(_s.popLit1, _s.popTyp1, kStkInt);
        _s.frames.pop_back();
      } else if (_s.popLit1 <= 0) {
        _s.frames.pop_back();
      } else {
        frame.testDone = false;
        call_fn(frame.body);
      }
      break;
    case kCallFrame: {
      int32_t const called = frame.next;
      _s.frames.pop_back();
      call_fn(called);
      break;
    }
    }
  }
}

void ZendriBibTeX::push_frame(ExecutionFrame frame) {
  // Only a style that recurses without end (a type function calling call.type$) gets this deep.
  if (_s.frames.size() >= static_cast<std::size_t>(kMaxFunctionDepth)) {
    overflow("function call depth ", kMaxFunctionDepth);
  }
  _s.frames.push_back(frame);
}

void ZendriBibTeX::call_fn(int32_t loc) {
  // A style can loop for ever (a while$ whose test stays true): the job's stop request reaches
  // every function call.
  if (auto const& job = _runtime->job(); job && job->stopRequested()) {
    _runtime->hxtexExit(1);
  }
  if (_s.traceFlag) {
    print("execute_fn `");
    print_a_pool_str(_s.hashText[loc]);
    print_ln("'");
  }
  switch (_s.fnType[loc]) {
  case kBuiltIn:
    if (_s.statsFlag && _s.ilkInfo[loc] >= 0 && _s.ilkInfo[loc] < kBuiltInCount) {
      ++_s.executionCount[_s.ilkInfo[loc]];
    }
    execute_built_in(_s.ilkInfo[loc]);
    break;
  case kWizDefined:
    push_frame({_s.ilkInfo[loc], 0, kBodyFrame, false});
    break;
  case kIntLiteral:
    push_lit_stk(_s.ilkInfo[loc], kStkInt);
    break;
  case kStrLiteral:
    push_lit_stk(_s.hashText[loc], kStkStr);
    break;
  case kField:
    if (!_s.messWithEntries) {
      bst_cant_mess_with_entries_print();
    } else {
      int32_t const fieldPtr = _s.citePtr * _s.numFields + _s.ilkInfo[loc];
      int32_t const value =
          fieldPtr >= 0 && static_cast<std::size_t>(fieldPtr) < _s.fieldInfo.size() ? _s.fieldInfo[fieldPtr] : 0;
      if (value == 0) {
        push_lit_stk(_s.hashText[loc], kStkFieldMissing);
      } else {
        push_lit_stk(value, kStkStr);
      }
    }
    break;
  case kIntEntryVar:
    if (!_s.messWithEntries) {
      bst_cant_mess_with_entries_print();
    } else {
      push_lit_stk(_s.entryInts[_s.citePtr * _s.numEntInts + _s.ilkInfo[loc]], kStkInt);
    }
    break;
  case kStrEntryVar:
    if (!_s.messWithEntries) {
      bst_cant_mess_with_entries_print();
    } else {
      uint8_t const* slot = _s.entryStr(static_cast<int64_t>(_s.citePtr) * _s.numEntStrs + _s.ilkInfo[loc]);
      int32_t len = 0;
      while (len < kEntStrSize && slot[len] != kEndOfString) {
        _s.exBuf[len] = slot[len];
        ++len;
      }
      _s.exBufPtr = len;
      _s.exBufLength = len;
      add_pool_buf_and_push();
    }
    break;
  case kIntGlobalVar:
    push_lit_stk(_s.ilkInfo[loc], kStkInt);
    break;
  case kStrGlobalVar: {
    int32_t const slot = _s.ilkInfo[loc];
    if (_s.glbStrPtr[slot] > 0) {
      push_lit_stk(_s.glbStrPtr[slot], kStkStr);
    } else {
      std::vector<uint8_t> const& text = _s.globalStrs[slot];
      auto const len = static_cast<int32_t>(text.size());
      str_room(len);
      std::copy(text.begin(), text.end(), _s.strPool.begin() + _s.poolPtr);
      _s.poolPtr += len;
      push_lit_stk(make_string(), kStkStr);
    }
    break;
  }
  default:
    unknwn_function_class_confusion();
  }
}

void ZendriBibTeX::execute_built_in(int32_t number) {
  switch (number) {
  case kEquals: x_equals(); break;
  case kGreaterThan: x_greater_than(); break;
  case kLessThan: x_less_than(); break;
  case kPlus: x_plus(); break;
  case kMinus: x_minus(); break;
  case kConcatenate: x_concatenate(); break;
  case kGets: x_gets(); break;
  case kAddPeriod: x_add_period(); break;
  case kCallType: x_call_type(); break;
  case kChangeCase: x_change_case(); break;
  case kChrToInt: x_chr_to_int(); break;
  case kCite: x_cite(); break;
  case kDuplicate: x_duplicate(); break;
  case kEmpty: x_empty(); break;
  case kFormatName: x_format_name(); break;
  case kIf: x_if(); break;
  case kIntToChr: x_int_to_chr(); break;
  case kIntToStr: x_int_to_str(); break;
  case kMissing: x_missing(); break;
  case kNewline: output_bbl_line(); break;
  case kNumNames: x_num_names(); break;
  case kPop: pop_lit_stk(_s.popLit1, _s.popTyp1); break;
  case kPreamble: x_preamble(); break;
  case kPurify: x_purify(); break;
  case kQuote: x_quote(); break;
  case kSkip: break;
  case kStack: pop_whole_stack(); break;
  case kSubstring: x_substring(); break;
  case kSwap: x_swap(); break;
  case kTextLength: x_text_length(); break;
  case kTextPrefix: x_text_prefix(); break;
  case kTop: pop_top_and_print(); break;
  case kType: x_type(); break;
  case kWarning: x_warning(); break;
  case kWhile: x_while(); break;
  case kWidth: x_width(); break;
  case kWrite: x_write(); break;
  default: confusion("Unknown built-in function");
  }
}

void ZendriBibTeX::x_call_type() {
  if (!_s.messWithEntries) {
    bst_cant_mess_with_entries_print();
  } else if (_s.typeList[_s.citePtr] == kUndefined) {
    push_frame({_s.bDefault, 0, kCallFrame, false});
  } else if (_s.typeList[_s.citePtr] != 0) {
    push_frame({_s.typeList[_s.citePtr], 0, kCallFrame, false});
  }
}

void ZendriBibTeX::x_if() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  pop_lit_stk(_s.popLit2, _s.popTyp2);
  pop_lit_stk(_s.popLit3, _s.popTyp3);
  if (_s.popTyp1 != kStkFn) {
    print_wrong_stk_lit(_s.popLit1, _s.popTyp1, kStkFn);
  } else if (_s.popTyp2 != kStkFn) {
    print_wrong_stk_lit(_s.popLit2, _s.popTyp2, kStkFn);
  } else if (_s.popTyp3 != kStkInt) {
    print_wrong_stk_lit(_s.popLit3, _s.popTyp3, kStkInt);
  } else {
    push_frame({_s.popLit3 > 0 ? _s.popLit2 : _s.popLit1, 0, kCallFrame, false});
  }
}

void ZendriBibTeX::x_while() {
  int32_t body = 0;
  int32_t test = 0;
  int8_t bodyType = kStkEmpty;
  int8_t testType = kStkEmpty;
  pop_lit_stk(body, bodyType);
  pop_lit_stk(test, testType);
  if (bodyType != kStkFn) {
    print_wrong_stk_lit(body, bodyType, kStkFn);
    return;
  }
  if (testType != kStkFn) {
    print_wrong_stk_lit(test, testType, kStkFn);
    return;
  }
  push_frame({test, body, kWhileFrame, false});
}

// ---- Literal stack ----

void ZendriBibTeX::push_lit_stk(int32_t value, int8_t kind) {
  ZendriBibTeXState::ensure(_s.litStack, static_cast<std::size_t>(_s.litStkPtr) + 1);
  ZendriBibTeXState::ensure(_s.litStkType, static_cast<std::size_t>(_s.litStkPtr) + 1);
  _s.litStack[_s.litStkPtr] = value;
  _s.litStkType[_s.litStkPtr] = kind;
  if (_s.traceFlag) {
    for (int32_t k = 0; k <= _s.litStkPtr; ++k) {
      print("  ");
    }
    print("Pushing ");
    switch (kind) {
    case kStkInt:
      print_int(value);
      print_newline();
      break;
    case kStkStr:
      print("\"");
      print_a_pool_str(value);
      print_ln("\"");
      break;
    case kStkFn:
      print("`");
      print_a_pool_str(_s.hashText[value]);
      print_ln("'");
      break;
    case kStkFieldMissing:
      print("missing field `");
      print_a_pool_str(value);
      print_ln("'");
      break;
    case kStkEmpty:
      print_ln("a bad literal--popped from an empty stack");
      break;
    default:
      unknwn_literal_confusion();
    }
  }
  if (_s.litStkPtr == kLitStkSize) {
    overflow("literal-stack size ", kLitStkSize);
  }
  ++_s.litStkPtr;
}

void ZendriBibTeX::pop_lit_stk(int32_t& value, int8_t& kind) {
  if (_s.litStkPtr == 0) {
    print("You can't pop an empty literal stack");
    bst_ex_warn_print();
    kind = kStkEmpty;
    return;
  }
  --_s.litStkPtr;
  value = _s.litStack[_s.litStkPtr];
  kind = _s.litStkType[_s.litStkPtr];
  if (kind == kStkStr && value >= _s.cmdStrPtr) {
    if (value != _s.strPtr - 1) {
      confusion("Nontop top of string stack");
    }
    flush_string();
  }
}

void ZendriBibTeX::flush_string() {
  --_s.strPtr;
  _s.poolPtr = _s.strStart[_s.strPtr];
}

void ZendriBibTeX::unflush_string() {
  ++_s.strPtr;
  _s.poolPtr = _s.strStart[_s.strPtr];
}

void ZendriBibTeX::repush_string() {
  if (_s.litStack[_s.litStkPtr] >= _s.cmdStrPtr) {
    unflush_string();
  }
  ++_s.litStkPtr;
}

void ZendriBibTeX::print_lit(int32_t value, int8_t kind) {
  switch (kind) {
  case kStkInt:
    print_int(value);
    print_newline();
    break;
  case kStkStr:
    print_a_pool_str(value);
    print_newline();
    break;
  case kStkFn:
    print_a_pool_str(_s.hashText[value]);
    print_newline();
    break;
  case kStkFieldMissing:
    print_a_pool_str(value);
    print_newline();
    break;
  case kStkEmpty:
    illegl_literal_confusion();
  default:
    unknwn_literal_confusion();
  }
}

void ZendriBibTeX::print_stk_lit(int32_t value, int8_t kind) {
  switch (kind) {
  case kStkInt:
    print_int(value);
    print(" is an integer literal");
    break;
  case kStkStr:
    print("\"");
    print_a_pool_str(value);
    print("\" is a string literal");
    break;
  case kStkFn:
    print("`");
    print_a_pool_str(_s.hashText[value]);
    print("' is a function literal");
    break;
  case kStkFieldMissing:
    print("`");
    print_a_pool_str(value);
    print("' is a missing field");
    break;
  case kStkEmpty:
    illegl_literal_confusion();
  default:
    unknwn_literal_confusion();
  }
}

void ZendriBibTeX::print_wrong_stk_lit(int32_t value, int8_t kind, int8_t expected) {
  if (kind == kStkEmpty) {
    return;
  }
  print_stk_lit(value, kind);
  switch (expected) {
  case kStkInt:
    print(", not an integer,");
    break;
  case kStkStr:
    print(", not a string,");
    break;
  case kStkFn:
    print(", not a function,");
    break;
  case kStkFieldMissing:
  case kStkEmpty:
    illegl_literal_confusion();
  default:
    unknwn_literal_confusion();
  }
  bst_ex_warn_print();
}

void ZendriBibTeX::pop_top_and_print() {
  pop_lit_stk(_s.popLit1, _s.popTyp1);
  if (_s.popTyp1 == kStkEmpty) {
    print_ln("Empty literal");
  } else {
    print_lit(_s.popLit1, _s.popTyp1);
  }
}

void ZendriBibTeX::pop_whole_stack() {
  while (_s.litStkPtr > 0) {
    pop_top_and_print();
  }
}

// ---- Scratch and output buffers ----

void ZendriBibTeX::add_buf_pool(int32_t str) {
  int32_t const len = length(str);
  buffer_room(static_cast<int64_t>(_s.exBufLength) + len);
  std::memcpy(&_s.exBuf[_s.exBufLength], &_s.strPool[_s.strStart[str]], static_cast<std::size_t>(len));
  _s.exBufLength += len;
  _s.exBufPtr = _s.exBufLength;
}

void ZendriBibTeX::add_pool_buf_and_push() {
  str_room(_s.exBufLength);
  std::memcpy(&_s.strPool[_s.poolPtr], _s.exBuf.data(), static_cast<std::size_t>(_s.exBufLength));
  _s.poolPtr += _s.exBufLength;
  _s.exBufPtr = _s.exBufLength;
  push_lit_stk(make_string(), kStkStr);
}

// The string joins the .bbl line under construction, and every full line is written out, each
// broken at the last white space within the line length (or, failing one, at the first after
// it) and the rest indented by two spaces, as bibtex breaks them. The line that goes on is
// kept from `base` on while the lines are written, and moved to the buffer's start once at the
// end, so that a long string is broken in one pass over it.
void ZendriBibTeX::add_out_pool(int32_t str) {
  int32_t const len = length(str);
  buffer_room(static_cast<int64_t>(_s.outBufLength) + len);
  std::memcpy(&_s.outBuf[_s.outBufLength], &_s.strPool[_s.strStart[str]], static_cast<std::size_t>(len));
  _s.outBufLength += len;
  int32_t const maxLine = _s.maxPrintLine;
  uint8_t* const out = _s.outBuf.data();
  auto white = [this, out](int32_t at) { return _s.lexClass[out[at]] == kWhiteSpace; };
  int32_t base = 0;
  bool unbreakableTail = false;
  while (_s.outBufLength - base > maxLine && !unbreakableTail) {
    int32_t const endPtr = _s.outBufLength - base;
    int32_t ptr = maxLine;
    while (ptr >= kMinPrintLine && !white(base + ptr)) {
      --ptr;
    }
    bool breakFound = false;
    if (ptr == kMinPrintLine - 1) {
      ptr = maxLine + 1;
      while (ptr < endPtr && !white(base + ptr)) {
        ++ptr;
      }
      if (ptr == endPtr) {
        unbreakableTail = true;
      } else {
        breakFound = true;
        while (ptr + 1 < endPtr && white(base + ptr + 1)) {
          ++ptr;
        }
      }
    } else {
      breakFound = true;
    }
    if (breakFound) {
      output_bbl_text(base, ptr);
      // The two spaces of the indent take the places just before the rest (the break's white
      // space and the written line's last byte): ptr is at least kMinPrintLine.
      base += ptr - 1;
      out[base] = ' ';
      out[base + 1] = ' ';
    }
  }
  if (base > 0) {
    std::memmove(out, out + base, static_cast<std::size_t>(_s.outBufLength - base));
    _s.outBufLength -= base;
  }
}

void ZendriBibTeX::output_bbl_line() {
  output_bbl_text(0, _s.outBufLength);
  _s.outBufLength = 0;
}

void ZendriBibTeX::output_bbl_text(int32_t start, int32_t len) {
  if (len != 0) {
    while (len > 0 && _s.lexClass[_s.outBuf[start + len - 1]] == kWhiteSpace) {
      --len;
    }
    if (len == 0) {
      return;
    }
    _runtime->writeBytes(_s.bblFile, &_s.outBuf[start], static_cast<uint64_t>(len));
  }
  _runtime->writeBytes(_s.bblFile, reinterpret_cast<uint8_t const*>("\n"), 1);
  ++_s.bblLineNum;
}

void ZendriBibTeX::int_to_ASCII(int32_t value, int32_t start, int32_t& end) {
  buffer_room(static_cast<int64_t>(start) + 11); // a sign and ten digits
  uint8_t* const buffer = _s.exBuf.data();
  int32_t ptr = start;
  // The magnitude in 64 bits: the most negative integer has no 32-bit absolute value.
  int64_t magnitude = value;
  if (magnitude < 0) {
    buffer[ptr++] = '-';
    magnitude = -magnitude;
  }
  int32_t const digitsStart = ptr;
  do {
    buffer[ptr++] = static_cast<uint8_t>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  for (int32_t i = digitsStart, j = ptr - 1; i < j; ++i, --j) {
    std::swap(buffer[i], buffer[j]);
  }
  end = ptr;
}

} // namespace hxt
