// HXTexCore's conditionals: conditional with every \if... test (e-TeX's \unless, \ifdefined,
// \ifcsname and \iffontchar included), pass_text, change_if_limit and the condition stack.
//
// Runs on the job's thread only. conditional recurses through expansion (the tokens of \if,
// \ifnum, \ifcsname ... are read with get_x_token); the condition stack lives in main memory and
// the globals cond_ptr, if_limit, cur_if and if_line, so it is saved with the engine state.
#include "tex/host/HXTexCore.h"

#include <cstdlib>

#include "tex/engine/generated/BuiltinStrings.h"

namespace hxt {

void HXTexCore::popConditionStack() {
  ntexstate& s = st();
  if (inputFileRecord(s.in_open).if_stack == s.cond_ptr) {
    if_warning();
  }
  int32_t const p = s.cond_ptr;
  s.if_line = if_line_field(p);
  s.cur_if = subtype(p);
  s.if_limit = type(p);
  s.cond_ptr = link(p);
  free_node(p, if_node_size);
}

void HXTexCore::change_if_limit(int32_t l, int32_t p) {
  ntexstate& s = st();
  if (p == s.cond_ptr) {
    s.if_limit = l;
    return;
  }
  for (int32_t q = s.cond_ptr; q != null; q = link(q)) {
    if (link(q) == p) {
      type(q) = static_cast<quarterword>(l);
      return;
    }
  }
  confusion(BuiltinString{kStrIf});
}

void HXTexCore::pass_text() {
  ntexstate& s = st();
  int32_t const saveScannerStatus = s.scanner_status;
  s.scanner_status = skipping;
  s.skip_line = s.line;
  int32_t l = 0;
  for (;;) {
    if (state() == token_list && passTextInList(l)) {
      break;
    }
    get_next();
    if (s.cur_cmd == fi_or_else) {
      if (l == 0) {
        break;
      }
      if (s.cur_chr == fi_code) {
        --l;
      }
    } else if (s.cur_cmd == if_test) {
      ++l;
    }
  }
  s.scanner_status = saveScannerStatus;
  if (tracing_ifs() > 0) {
    show_cur_cmd_chr();
  }
}

bool HXTexCore::passTextInList(int32_t& l) {
  ntexstate& s = st();
  int32_t r = loc();
  for (; r != null; r = link(r)) {
    int32_t const t = info(r);
    if (t >= cs_token_flag) {
      int32_t const cs = t - cs_token_flag;
      int32_t const cmd = eq_type(cs);
      if (cmd == fi_or_else) {
        if (l == 0) {
          // The \fi, \else or \or that ends the skipped text, left as the reader leaves it.
          loc() = link(r);
          s.cur_cs = cs;
          s.cur_cmd = cmd;
          s.cur_chr = equiv(cs);
          return true;
        }
        if (equiv(cs) == fi_code) {
          --l;
        }
      } else if (cmd == if_test) {
        ++l;
      } else if (cmd >= outer_call || static_cast<uint32_t>(cmd - tab_mark) <= car_ret - tab_mark) {
        // Outer and \noexpand-marked control sequences, and \span, \cr and \crcr (which may
        // end an alignment entry), take the reader's general case.
        break;
      }
    } else if (t < (car_ret + 1) << kTokenCommandShift) {
      // Braces, math shifts, alignment tabs and parameters; every later category is skipped.
      if (t >= left_brace_token && t < left_brace_limit) {
        ++s.align_state;
      } else if (t >= right_brace_token && t < right_brace_limit) {
        --s.align_state;
      } else if (t < left_brace_token || t >= tab_mark << kTokenCommandShift) {
        break;
      }
    }
  }
  loc() = r;
  return false;
}

void HXTexCore::getXTokenOrActiveChar(int32_t& m, int32_t& n) {
  ntexstate& s = st();
  get_x_token();
  if (s.cur_cmd == relax && s.cur_chr == noExpandFlag()) {
    // A \noexpand'ed active character compares as that character; any other \noexpand'ed
    // control sequence lands above the character range below.
    s.cur_cmd = active_char;
    s.cur_chr = s.cur_tok - cs_token_flag - active_base;
  }
  if (s.cur_cmd > active_char || s.cur_chr < 0 || s.cur_chr > largestLegalCharacterCode()) {
    m = relax;
    n = illegalCharacterCode();
  } else {
    m = s.cur_cmd;
    n = s.cur_chr;
  }
}

bool HXTexCore::ifxTest() {
  ntexstate& s = st();
  int32_t const saveScannerStatus = s.scanner_status;
  s.scanner_status = normal;
  get_next();
  int32_t const firstCmd = s.cur_cmd;
  int32_t const firstChr = s.cur_chr;
  get_next();
  bool b = false;
  if (s.cur_cmd != firstCmd) {
    b = false;
  } else if (s.cur_cmd < call) {
    b = s.cur_chr == firstChr;
  } else {
    // Two macros are the same when their texts (prefix marker, parameters and body) match
    // token for token; the reference counts are skipped.
    int32_t p = link(s.cur_chr);
    int32_t q = link(firstChr);
    if (p == q) {
      b = true;
    } else {
      while (p != null && q != null && info(p) == info(q)) {
        p = link(p);
        q = link(q);
      }
      b = p == null && q == null;
    }
  }
  s.scanner_status = saveScannerStatus;
  return b;
}

bool HXTexCore::ifCsnameTest() {
  // The test only looks: a name that is not in the table stays out of it.
  return eq_type(scanCsName(false)) != undefined_cs;
}

void HXTexCore::conditional() {
  ntexstate& s = st();
  if (tracing_ifs() > 0 && tracing_commands() <= 1) {
    show_cur_cmd_chr();
  }
  // Push the condition stack; this conditional's own node is the one pushed here.
  {
    int32_t const p = get_node(if_node_size);
    link(p) = s.cond_ptr;
    type(p) = static_cast<quarterword>(s.if_limit);
    subtype(p) = static_cast<quarterword>(s.cur_if);
    if_line_field(p) = s.if_line;
    s.cond_ptr = p;
    s.cur_if = s.cur_chr;
    s.if_limit = if_code;
    s.if_line = s.line;
  }
  int32_t const saveCondPtr = s.cond_ptr;
  bool const isUnless = s.cur_chr >= unless_code;
  int32_t const thisIf = s.cur_chr % unless_code;

  bool b = false;
  bool skipped = false; // \ifcase already skipped to the branch it ends in
  switch (thisIf) {
  case if_char_code:
  case if_cat_code: {
    int32_t m = 0;
    int32_t n = 0;
    getXTokenOrActiveChar(m, n);
    int32_t cmd2 = 0;
    int32_t chr2 = 0;
    getXTokenOrActiveChar(cmd2, chr2);
    b = thisIf == if_char_code ? n == chr2 : m == cmd2;
    break;
  }
  case if_int_code:
  case if_dim_code: {
    if (thisIf == if_int_code) {
      scan_int();
    } else {
      scan_normal_dimen();
    }
    int32_t const n = s.cur_val;
    do {
      get_x_token();
    } while (s.cur_cmd == spacer);
    int32_t r = '=';
    if (s.cur_tok >= other_token + '<' && s.cur_tok <= other_token + '>') {
      r = s.cur_tok - other_token;
    } else {
      print_err(BuiltinString{kStrMissingInsertedFor});
      print_cmd_chr(if_test, thisIf);
      help1(BuiltinString{kStrExpectingRelation});
      back_error();
    }
    if (thisIf == if_int_code) {
      scan_int();
    } else {
      scan_normal_dimen();
    }
    b = r == '<' ? n < s.cur_val : r == '=' ? n == s.cur_val : n > s.cur_val;
    break;
  }
  case if_odd_code:
    scan_int();
    b = (s.cur_val % 2) != 0;
    break;
  case if_vmode_code:
    b = std::abs(mode()) == vmode;
    break;
  case if_hmode_code:
    b = std::abs(mode()) == hmode;
    break;
  case if_mmode_code:
    b = std::abs(mode()) == mmode;
    break;
  case if_inner_code:
    b = mode() < 0;
    break;
  case if_void_code:
  case if_hbox_code:
  case if_vbox_code: {
    scan_register_num();
    int32_t const p = fetch_box(s.cur_val);
    if (thisIf == if_void_code) {
      b = p == null;
    } else if (p == null) {
      b = false;
    } else {
      b = type(p) == (thisIf == if_hbox_code ? hlist_node : vlist_node);
    }
    break;
  }
  case ifx_code:
    b = ifxTest();
    break;
  case if_eof_code:
    scan_four_bit_int();
    b = s.read_open[s.cur_val] == closed;
    break;
  case if_true_code:
    b = true;
    break;
  case if_false_code:
    b = false;
    break;
  case if_def_code: {
    int32_t const saveScannerStatus = s.scanner_status;
    s.scanner_status = normal;
    get_next();
    b = s.cur_cmd != undefined_cs;
    s.scanner_status = saveScannerStatus;
    break;
  }
  case if_cs_code:
    b = ifCsnameTest();
    break;
  case if_in_csname_code:
    // True while the tokens of a \csname or \ifcsname name are being expanded.
    b = _inCsname;
    break;
  case if_font_char_code: {
    scan_font_ident();
    int32_t const f = s.cur_val;
    scan_usv_num();
    b = fontHasGlyph(f, static_cast<char32_t>(s.cur_val));
    break;
  }
  case if_case_code: {
    scan_int();
    int32_t n = s.cur_val;
    if (tracing_commands() > 1) {
      begin_diagnostic();
      print(BuiltinString{kStrCaseOpen});
      print_int(n);
      print_char('}');
      end_diagnostic(false);
    }
    while (n != 0) {
      pass_text();
      if (s.cond_ptr == saveCondPtr) {
        if (s.cur_chr != or_code) {
          skipped = true;
          break;
        }
        --n;
      } else if (s.cur_chr == fi_code) {
        popConditionStack();
      }
    }
    if (!skipped) {
      change_if_limit(or_code, saveCondPtr);
      return;
    }
    break;
  }
  default:
    // Codes 20..31 name no primitive; they would test true.
    b = true;
    break;
  }

  if (!skipped) {
    if (isUnless) {
      b = !b;
    }
    if (tracing_commands() > 1) {
      begin_diagnostic();
      print(b ? BuiltinString{kStrTrueBraced} : BuiltinString{kStrFalseBraced});
      end_diagnostic(false);
    }
    if (b) {
      change_if_limit(else_code, saveCondPtr);
      return;
    }
    // Skip to the \else or \fi of this conditional; inner conditionals are passed whole.
    for (;;) {
      pass_text();
      if (s.cond_ptr == saveCondPtr) {
        if (s.cur_chr != or_code) {
          break;
        }
        print_err(BuiltinString{kStrExtraSp});
        print_esc(BuiltinString{kStrOr});
        help1(BuiltinString{kStrIMIgnoringThisItDoesnTMatch});
        error();
      } else if (s.cur_chr == fi_code) {
        popConditionStack();
      }
    }
  }
  if (s.cur_chr == fi_code) {
    popConditionStack();
  } else {
    s.if_limit = fi_code;
  }
}

} // namespace hxt
