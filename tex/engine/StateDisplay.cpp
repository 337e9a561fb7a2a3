// hxt::HXTexCore's displays of the engine state: the semantic nest and the current page
// (\showlists), the page totals, one equivalents-table entry (the assignment and restore
// traces) and the command being executed (\tracingcommands, with \tracingifs).
//
// Runs on the run thread; everything goes through the printing selector.
#include "tex/engine/ScaledArithmetic.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

// A horizontal list's prev_graf word packs its hyphenation minima and language as
// (left * 64 + right) * 65536 + language; this is left 2, right 3, language 0, which
// \showlists does not mention.
constexpr int32_t kDefaultLanguageWord = 0x830000;

} // namespace

// The result refers to live engine state, so it holds good only until the nest or cur_list
// changes. Any p at or above nest_ptr yields cur_list; p must not be negative.
list_state_record const& HXTexCore::nestLevel(int32_t p) {
  // The nest holds nest_size saved levels and the current list lives beside it, so the level
  // at nest_ptr (which may equal nest_size) is read from cur_list instead of being copied in.
  ntexstate& s = st();
  return p >= s.nest_ptr ? s.cur_list : s.nest[p];
}

// Prints one brace group per command: the mode if it changed, the command, and for conditionals
// their nesting level and starting line.
void HXTexCore::show_cur_cmd_chr() {
  ntexstate& s = st();
  begin_diagnostic();
  print_nl('{');
  // shown_mode remembers the mode last printed here, so a run of commands in one mode names it
  // just once.
  if (mode() != s.shown_mode) {
    print_mode(mode());
    print(BuiltinString{kStrColonSp});
    s.shown_mode = mode();
  }
  print_cmd_chr(s.cur_cmd, s.cur_chr);
  // The range test relies on the conditional command codes being contiguous from if_test to
  // fi_or_else.
  if (tracing_ifs() > 0 && s.cur_cmd >= if_test && s.cur_cmd <= fi_or_else) {
    print(BuiltinString{kStrColonSp});
    int32_t n = 0;
    int32_t l = 0;
    // A closing or alternative command belongs to a conditional already on the cond_ptr chain, so
    // counting starts at 0; a new test is not on the chain yet and starts at 1. With two
    // conditionals open, a \fi shows level 2 and a new \if shows level 3.
    if (s.cur_cmd == fi_or_else) {
      print_cmd_chr(if_test, s.cur_if);
      print_char(' ');
      l = s.if_line;
    } else {
      n = 1;
      l = s.line;
    }
    for (int32_t p = s.cond_ptr; p != null; p = link(p)) {
      ++n;
    }
    print(BuiltinString{kStrLevelOpen});
    print_int(n);
    print_char(')');
    if (l != 0) {
      print(BuiltinString{kStrEnteredOnLine});
      print_int(l);
    }
  }
  print_char('}');
  end_diagnostic(false);
}

// Prints one stretch component of the page, with s as the unit after the number. A zero component
// prints nothing, so the totals show just the orders of infinity in use.
void HXTexCore::print_plus(int32_t i, BuiltinString s) {
  if (st().page_so_far[i] != 0) {
    print(BuiltinString{kStrSpPlusSp});
    print_scaled(st().page_so_far[i]);
    print(s);
  }
}

// Entries 2 to 5 of page_so_far hold the stretch in rising order: finite, fil, fill, filll. Shrink
// has a single finite entry. A page of 100pt with 20pt and 1fil of stretch prints as 100.0 plus
// 20.0 plus 1.0fil.
void HXTexCore::print_totals() {
  print_scaled(page_total());
  print_plus(2, BuiltinString{kStrEmpty});
  print_plus(3, BuiltinString{kStrFil});
  print_plus(4, BuiltinString{kStrFill});
  print_plus(5, BuiltinString{kStrFilll});
  if (page_shrink() != 0) {
    print(BuiltinString{kStrSpMinusSp});
    print_scaled(page_shrink());
  }
}

void HXTexCore::show_activities() {
  ntexstate& s = st();
  print_nl(BuiltinString{kStrEmpty});
  print_ln();
  // Levels go from the innermost list out to level 0, the outermost vertical list.
  for (int32_t p = s.nest_ptr; p >= 0; --p) {
    list_state_record const& level = nestLevel(p);
    int32_t const m = level.mode_field;
    // The auxiliary word has no tag: the mode decides whether it is read as a dimension
    // (vertical), two halves (horizontal) or a node pointer (math).
    memory_word const a = level.aux_field;
    print_nl(BuiltinString{kStrHashesSp});
    print_mode(m);
    print(BuiltinString{kStrEnteredAtLine});
    // The sign of ml_field is a flag for a list begun by the output routine, and its magnitude is
    // the line; the flag is reported separately below.
    print_int(level.ml_field < 0 ? -level.ml_field : level.ml_field);
    // Unpacking reverses the packing: for 0x830000 the division by 0x400000 gives left 2, 0x83 %
    // 0x40 gives right 3, and the low 16 bits give language 0. Restricted horizontal mode is
    // -hmode and so never gets here.
    if (m == hmode && level.pg_field != kDefaultLanguageWord) {
      print(BuiltinString{kStrSpOpenLanguage});
      print_int(level.pg_field % 0x10000);
      print(BuiltinString{kStrColonHyphenmin});
      print_int(level.pg_field / 0x400000);
      print_char(',');
      print_int((level.pg_field / 0x10000) % 0x40);
      print_char(')');
    }
    if (level.ml_field < 0) {
      print(BuiltinString{kStrOutputRoutine});
    }
    // The page builder's lists belong to the outermost level, so the current page comes before the
    // contributions that show_box then displays.
    if (p == 0) {
      showCurrentPage();
      if (link(contrib_head) != null) {
        print_nl(BuiltinString{kStrRecentContributions});
      }
    }
    show_box(link(level.head_field));
    // With M = max_command + 1, the vertical, horizontal and math modes are 1, 1 + M and 1 + 2M,
    // so the quotient is 0, 1 or 2. Taking the magnitude first lets the restricted and inner
    // modes, which are negative, share the cases.
    switch ((m < 0 ? -m : m) / (max_command + 1)) {
    case 0:
      print_nl(BuiltinString{kStrPrevdepthSp});
      // Depths at or below ignore_depth are a marker that suppresses interline glue, not a real
      // dimension.
      if (a.sc <= ignore_depth) {
        print(BuiltinString{kStrIgnored});
      } else {
        print_scaled(a.sc);
      }
      if (level.pg_field != 0) {
        print(BuiltinString{kStrCommaSpPrevgrafSp});
        print_int(level.pg_field);
        print(BuiltinString{kStrSpLine});
        if (level.pg_field != 1) {
          print_char('s');
        }
      }
      break;
    case 1:
      print_nl(BuiltinString{kStrSpacefactorSp});
      print_int(a.hh.lh);
      if (m > 0 && a.hh.rh > 0) {
        print(BuiltinString{kStrCurrentLanguage});
        print_int(a.hh.rh);
      }
      break;
    case 2:
      // A non-null pointer is a fraction whose denominator is still being collected in this list.
      if (a.cint != null) {
        print(BuiltinString{kStrThisWillBeDenominatorOf});
        show_box(a.cint);
      }
      break;
    default:
      break;
    }
  }
}

void HXTexCore::showCurrentPage() {
  ntexstate& s = st();
  if (page_head == s.page_tail) {
    return;
  }
  print_nl(BuiltinString{kStrCurrentPage});
  if (s.output_active) {
    print(BuiltinString{kStrHeldOverForNextOutput});
  }
  show_box(link(page_head));
  // While page_contents is empty the page has no box or insertion, so its goal is not yet fixed
  // and there are no totals worth printing.
  if (s.page_contents == empty) {
    return;
  }
  print_nl(BuiltinString{kStrTotalHeight});
  print_totals();
  print_nl(BuiltinString{kStrSpGoalHeightSp});
  print_scaled(page_goal());
  // The insertion list is circular with page_ins_head as its sentinel, so the walk ends on
  // returning there and not at null.
  for (int32_t r = link(page_ins_head); r != page_ins_head; r = link(r)) {
    print_ln();
    print_esc(BuiltinString{kStrInsert});
    int32_t t = subtype(r);
    print_int(t);
    print(BuiltinString{kStrAdds});
    // The count register scales the insertion in thousandths, and 1000 uses the height unrounded.
    // Otherwise the division comes first and drops its remainder: height 655360 with count 500
    // gives 655 * 500 = 327500, slightly under half.
    if (count(t) == 1000) {
      t = height(r);
    } else {
      t = scaled::wrapping_mul(x_over_n(height(r), 1000), count(t)); // wraps as TeX's product does
    }
    print_scaled(t);
    // Finds which insertion of this class may split, by counting those of the same class from the
    // top of the page to broken_ins(r). If that is the third one, the number printed is 3.
    if (type(r) == split_up) {
      int32_t q = page_head;
      t = 0;
      // The broken insertion is on the page, so the walk ends there; a null link would mean a
      // corrupt page list, and stops the walk rather than reading beyond it.
      do {
        q = link(q);
        if (q == null) {
          break;
        }
        if (type(q) == ins_node && subtype(q) == subtype(r)) {
          ++t;
        }
      } while (q != broken_ins(r));
      print(BuiltinString{kStrCommaSpHash});
      print_int(t);
      print(BuiltinString{kStrMightSplit});
    }
  }
}

// Shows one table entry as name=value. The regions are tested in ascending order and each test
// assumes the earlier ones failed, so the branches cannot be reordered.
void HXTexCore::show_eqtb(int32_t n) {
  ntexstate& s = st();
  if (n < active_base || n > eqtb_top) {
    print_char('?');
    return;
  }
  // Hash extension entries are control sequences too, and must be caught here before the later
  // tests, which go by the size of n alone.
  if (n < glue_base || inHashExtension(n)) {
    sprint_cs(n);
    print_char('=');
    print_cmd_chr(eq_type(n), equiv(n));
    // Codes from call upward are macros. Their equivalent points at the reference count node, so
    // link steps past it; 32 limits how much of the body is shown.
    if (eq_type(n) >= call) {
      print_char(':');
      show_token_list(link(equiv(n)), null, 32);
    }
    return;
  }
  if (n < local_base) {
    if (n < skip_base) {
      print_skip_param(n - glue_base);
      print_char('=');
      // Glue parameters from thin_mu_skip_code on are measured in mu, the earlier ones in pt.
      print_spec(equiv(n),
                 builtin(BuiltinString{n < glue_base + thin_mu_skip_code ? kStrPt : kStrMu}));
    } else if (n < mu_skip_base) {
      print_esc(BuiltinString{kStrSkip});
      print_int(n - skip_base);
      print_char('=');
      print_spec(equiv(n), builtin(BuiltinString{kStrPt}));
    } else {
      print_esc(BuiltinString{kStrMuskip});
      print_int(n - mu_skip_base);
      print_char('=');
      print_spec(equiv(n), builtin(BuiltinString{kStrMu}));
    }
    return;
  }
  if (n < int_base) {
    if (n == par_shape_loc || (n >= etex_pen_base && n < etex_pens)) {
      print_cmd_chr(set_shape, n);
      print_char('=');
      if (equiv(n) == null) {
        print_char('0');
      } else if (n > par_shape_loc) {
        // A penalty array stores its length first and its values after it. For 100, 200, 300 this
        // prints 3 and 100, then a marker that more follow.
        print_int(penalty(equiv(n)));
        print_char(' ');
        print_int(penalty(equiv(n) + 1));
        if (penalty(equiv(n)) > 1) {
          print_esc(BuiltinString{kStrEtcCaps});
        }
      } else {
        print_int(info(par_shape_ptr()));
      }
    } else if (n < toks_base) {
      print_cmd_chr(assign_toks, n);
      print_char('=');
      if (equiv(n) != null) {
        show_token_list(link(equiv(n)), null, 32);
      }
    } else if (n < box_base) {
      print_esc(BuiltinString{kStrToks});
      print_int(n - toks_base);
      print_char('=');
      if (equiv(n) != null) {
        show_token_list(link(equiv(n)), null, 32);
      }
    } else if (n < cur_font_loc) {
      print_esc(BuiltinString{kStrBox});
      print_int(n - box_base);
      print_char('=');
      if (equiv(n) == null) {
        print(BuiltinString{kStrVoid});
      } else {
        // show_node_list takes its limits from shared state; these values keep the trace to the
        // outer box without its contents.
        s.depth_threshold = 0;
        s.breadth_max = 1;
        show_node_list(equiv(n));
      }
    } else if (n < cat_code_base) {
      if (n == cur_font_loc) {
        print(BuiltinString{kStrCurrentFont});
      } else if (n < math_font_base + 16) {
        print_esc(BuiltinString{kStrTextfont});
        print_int(n - math_font_base);
      } else if (n < math_font_base + 32) {
        print_esc(BuiltinString{kStrScriptfont});
        print_int(n - math_font_base - 16);
      } else {
        print_esc(BuiltinString{kStrScriptscriptfont});
        print_int(n - math_font_base - 32);
      }
      print_char('=');
      print_esc(font_id_text(equiv(n)));
    } else if (n < math_code_base) {
      if (n < lc_code_base) {
        print_esc(BuiltinString{kStrCatcode});
        print_int(n - cat_code_base);
      } else if (n < uc_code_base) {
        print_esc(BuiltinString{kStrLccode});
        print_int(n - lc_code_base);
      } else if (n < sf_code_base) {
        print_esc(BuiltinString{kStrUccode});
        print_int(n - uc_code_base);
      } else {
        print_esc(BuiltinString{kStrSfcode});
        print_int(n - sf_code_base);
      }
      print_char('=');
      print_int(equiv(n));
    } else {
      print_esc(BuiltinString{kStrMathcode});
      print_int(n - math_code_base);
      print_char('=');
      print_int(equiv(n));
    }
    return;
  }
  // From int_base on, the whole table word is the value, so it is read through cint or sc instead
  // of equiv.
  if (n < dimen_base) {
    if (n < count_base) {
      print_param(n - int_base);
    } else if (n < del_code_base) {
      print_esc(BuiltinString{kStrCount});
      print_int(n - count_base);
    } else {
      print_esc(BuiltinString{kStrDelcode});
      print_int(n - del_code_base);
    }
    print_char('=');
    print_int(eqtb(n).cint);
    return;
  }
  if (n < scaled_base) {
    print_length_param(n - dimen_base);
  } else {
    print_esc(BuiltinString{kStrDimen});
    print_int(n - scaled_base);
  }
  print_char('=');
  print_scaled(eqtb(n).sc);
  print(BuiltinString{kStrPt});
}

} // namespace hxt
