// Token list display (\show of macros, marks, write texts, the error context) and the small
// printers of glue, rule dimensions and sparse-array register numbers.
//
// Runs on the run thread. Damaged lists print TeX's markers instead of failing.
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/EngineUtilities.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {
using Str = HXTexCore::BuiltinString;
// The running dimension of rules (the published null_flag).
constexpr int32_t kRunningDimension = -010000000000;
// token_show's limit: in practice the whole list.
constexpr int32_t kWholeList = 10000000;
} // namespace

// Shows one memory word under each of its readings in turn: integer, scaled and glue ratio on the
// first line, then the halves and quarters. The ratio is multiplied by 65536 so that print_scaled
// can show it: a ratio of 1.0 becomes 65536 and prints as 1.0.
void HXTexCore::print_word(memory_word w) {
  print_int(w.cint);
  print_char(' ');
  print_scaled(w.sc);
  print_char(' ');
  print_scaled(pround(65536.0 * w.glue));
  print_ln();
  print_int(w.hh.lh);
  print_char('=');
  print_int(w.hh.b0);
  print_char(':');
  print_int(w.hh.b1);
  print_char(';');
  print_int(w.hh.rh);
  print_char(' ');
  print_int(w.qqqq.b0);
  print_char(':');
  print_int(w.qqqq.b1);
  print_char(':');
  print_int(w.qqqq.b2);
  print_char(':');
  print_int(w.qqqq.b3);
}

// Prints from p itself, so callers holding a list with a reference count pass its link. The limit
// l is tested between tokens, so the last one may run past it. A null q never matches, since the
// loop ends at null.
void HXTexCore::show_token_list(int32_t p, int32_t q, int32_t l) {
  int32_t match_chr = '#';
  int32_t n = '0';
  st().tally = 0;
  while (p != null && st().tally < l) {
    if (p == q) {
      // Where the error context breaks its two lines.
      st().first_count = st().tally;
      // With error_line 72 and half_error_line 42, a tally of 50 gives 50 + 1 + 72 - 42 = 81; a
      // tally of 10 gives 41, which is raised to 72.
      st().trick_count = st().tally + 1 + error_line - half_error_line;
      if (st().trick_count < error_line) {
        st().trick_count = error_line;
      }
    }
    // Must come before info(p) is read: a stray link ends the display here.
    if (p < st().hi_mem_min || p > st().mem_end) {
      print_esc(Str{kStrClobbered});
      return;
    }
    int32_t const token = info(p);
    if (token >= cs_token_flag) {
      print_cs(token - cs_token_flag);
    } else if (token < 0) {
      print_esc(Str{kStrBad});
    } else {
      int32_t const m = unpackCmdFromToken(token);
      int32_t const c = unpackChrFromToken(token);
      switch (m) {
      case left_brace:
      case right_brace:
      case math_shift:
      case tab_mark:
      case sup_mark:
      case sub_mark:
      case spacer:
      case letter:
      case other_char: print(c); break;
      case mac_param:
        print(c);
        print(c);
        break;
      case out_param:
        print(match_chr);
        if (c <= 9) {
          print_char(c + '0');
        } else {
          print_char('!');
          return;
        }
        break;
      case match:
        // Kept for the body: later out_param tokens print with the character of the latest match.
        match_chr = c;
        print(c);
        ++n;
        print_char(n);
        if (n > '9') {
          return;
        }
        break;
      case end_match:
        if (c == 0) {
          print(Str{kStrArrow});
        }
        break;
      default: print_esc(Str{kStrBad}); break;
      }
    }
    p = link(p);
  }
  // Reached with p not null only when the limit cut the list short; the damaged cases have already
  // returned.
  if (p != null) {
    print_esc(Str{kStrEtcCaps});
  }
}

void HXTexCore::token_show(int32_t p) {
  if (p != null) {
    show_token_list(link(p), null, kWholeList);
  }
}

void HXTexCore::print_mark(int32_t p) {
  print_char('{');
  if (p < st().hi_mem_min || p > st().mem_end) {
    print_esc(Str{kStrClobbered});
  } else {
    show_token_list(link(p), null, max_print_line - 10);
  }
  print_char('}');
}

void HXTexCore::print_sa_num(int32_t q) {
  int32_t n = 0;
  // Below this limit the node holds its number itself; otherwise the number is gathered from leaf
  // to root. Register 1000 has the digits 8, 14, 3 and 0 on the way up: 8 + 16 * 14 + 256 * 3 =
  // 1000.
  if (sa_index(q) < dimen_val_limit) {
    n = sa_num(q);
  } else {
    // The index of each level of the sparse array's tree holds one hexadecimal digit.
    n = sa_index(q) % 16;
    q = link(q);
    n += 16 * sa_index(q);
    q = link(q);
    n += 256 * (sa_index(q) + 16 * sa_index(link(q)));
  }
  print_int(n);
}

void HXTexCore::print_glue(int32_t d, int32_t order, int32_t s) {
  print_scaled(d);
  if (order < normal || order > filll) {
    print(Str{kStrFoul});
  } else if (order > normal) {
    print(Str{kStrFil});
    // One more l for each order above fil, so filll gets two. The unit s is printed for finite
    // glue only.
    for (; order > fil; --order) {
      print_char('l');
    }
  } else if (s != 0) {
    print(s);
  }
}

void HXTexCore::print_spec(int32_t p, int32_t s) {
  if (p < mem_min || p >= st().lo_mem_max) {
    print_char('*');
    return;
  }
  print_scaled(width(p));
  if (s != 0) {
    print(s);
  }
  if (stretch(p) != 0) {
    print(Str{kStrSpPlusSp});
    print_glue(stretch(p), stretch_order(p), s);
  }
  if (shrink(p) != 0) {
    print(Str{kStrSpMinusSp});
    print_glue(shrink(p), shrink_order(p), s);
  }
}

void HXTexCore::print_rule_dimen(int32_t d) {
  if (d == kRunningDimension) {
    print_char('*');
  } else {
    print_scaled(d);
  }
}

} // namespace hxt
