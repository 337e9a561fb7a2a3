// HXTexCore's register assignments (\count .. \muskip with \advance, \multiply, \divide, for the
// registers in eqtb and e-TeX's sparse ones) and the alter_ procedures of the list and page
// quantities.
//
// Threads: used only by the thread that runs the engine's job.
#include <cstdlib>

#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

// \advance of integers and glue components wraps around as the published program's integers do
// on the machines it runs on; doing it unsigned keeps that without undefined behaviour.
constexpr int32_t wrappingSum(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y));
}

} // namespace

// Expects an owned glue spec in cur_val. Zero width, stretch and shrink are enough, whatever the
// orders, so 0pt plus 0fil also becomes zero_glue. The reference to zero_glue is taken before the
// old one is dropped, so the count never dips when cur_val is zero_glue already.
void HXTexCore::trap_zero_glue() {
  ntexstate& s = st();
  if (width(s.cur_val) == 0 && stretch(s.cur_val) == 0 && shrink(s.cur_val) == 0) {
    add_glue_ref(zero_glue);
    delete_glue_ref(s.cur_val);
    s.cur_val = zero_glue;
  }
}

// Runs in four steps: locate the register, fetch its old value, scan the operand and compute the
// result in cur_val, then store it. The operand a carries the prefixes, and a value of
// global_prefix or more makes the assignment global.
void HXTexCore::do_register_command(int32_t a) {
  ntexstate& s = st();
  int32_t const q = s.cur_cmd;
  bool e = false;   // whether l is a sparse element
  int32_t l = null; // the register's eqtb position or element
  int32_t p = int_val;
  bool located = false;
  if (q != register_cmd) {
    get_x_token();
    if (s.cur_cmd >= assign_int && s.cur_cmd <= assign_mu_glue) {
      l = s.cur_chr;
      // Relies on the assign_ commands standing in the same order as the value levels from int_val
      // on, so the distance from assign_int is the level p.
      p = s.cur_cmd - assign_int;
      located = true;
    } else if (s.cur_cmd != register_cmd) {
      print_err(BuiltinString{kStrYouCanTUse});
      print_cmd_chr(s.cur_cmd, s.cur_chr);
      print(BuiltinString{kStrQuoteAfterSp});
      print_cmd_chr(q, 0);
      help1(BuiltinString{kStrIMForgettingWhatYouSaidAndNot});
      error();
      return;
    }
  }
  if (!located) {
    // At or above kRegisterKindLimit, cur_chr is itself a sparse element, whose kind is asked of
    // sa_type. Below it, cur_chr is the kind and the register number is still to be scanned.
    if (s.cur_chr >= kRegisterKindLimit) {
      l = s.cur_chr;
      p = sa_type(l);
      e = true;
    } else {
      p = s.cur_chr;
      scan_register_num();
      if (s.cur_val > 255) {
        // Numbers 0 to 255 live in eqtb and 256 upwards in sparse elements. The last argument has
        // a missing element created, so l can be used below without a test for null.
        find_sa_element(p, s.cur_val, true);
        l = s.cur_ptr;
        e = true;
      } else if (p == int_val) {
        l = count_base + s.cur_val;
      } else if (p == dimen_val) {
        l = scaled_base + s.cur_val;
      } else if (p == glue_val) {
        l = skip_base + s.cur_val;
      } else {
        l = mu_skip_base + s.cur_val;
      }
    }
  }
  // The old value: w for integers and dimensions, the glue spec g otherwise.
  int32_t w = 0;
  int32_t g = null;
  if (p < glue_val) {
    w = e ? sa_int(l) : eqtb(l).cint;
  } else {
    g = e ? sa_ptr(l) : equiv(l);
  }
  if (q == register_cmd) {
    scan_optional_equals();
  } else {
    static_cast<void>(scan_keyword(BuiltinString{kStrBy}));
  }
  s.arith_error = false;
  // Only the plain assignment and \advance come below multiply here, and both take an operand of
  // the register's own kind. The other two commands take an integer.
  if (q < multiply) {
    if (p < glue_val) {
      if (p == int_val) {
        scan_int();
      } else {
        scan_normal_dimen();
      }
      if (q == advance) {
        s.cur_val = wrappingSum(s.cur_val, w);
      }
    } else {
      scan_glue(p);
      if (q == advance) {
        // The sum of two glues: widths add; of stretch (and shrink) the higher order wins, and
        // equal orders add.
        int32_t const r = new_spec(s.cur_val);
        // The sum is built in the fresh copy r because the scanned spec may be shared. Its
        // reference is given up once it has been copied.
        delete_glue_ref(s.cur_val);
        width(r) = wrappingSum(width(r), width(g));
        // A zero amount must not win through its order: 0fil advanced by 3pt would otherwise stay
        // 0fil and lose the 3pt. With the order reset, the result is 3pt.
        if (stretch(r) == 0) {
          stretch_order(r) = normal;
        }
        if (stretch_order(r) == stretch_order(g)) {
          stretch(r) = wrappingSum(stretch(r), stretch(g));
        } else if (stretch_order(r) < stretch_order(g) && stretch(g) != 0) {
          stretch(r) = stretch(g);
          stretch_order(r) = stretch_order(g);
        }
        if (shrink(r) == 0) {
          shrink_order(r) = normal;
        }
        if (shrink_order(r) == shrink_order(g)) {
          shrink(r) = wrappingSum(shrink(r), shrink(g));
        } else if (shrink_order(r) < shrink_order(g) && shrink(g) != 0) {
          shrink(r) = shrink(g);
          shrink_order(r) = shrink_order(g);
        }
        s.cur_val = r;
      }
    }
  } else {
    scan_int();
    if (p < glue_val) {
      if (q == multiply) {
        s.cur_val = p == int_val ? mult_integers(w, s.cur_val) : nx_plus_y(w, s.cur_val, 0);
      } else {
        s.cur_val = x_over_n(w, s.cur_val);
      }
    } else {
      // The copy brings the orders of g along, so only the three amounts are computed anew: 1fil
      // multiplied by 3 is 3fil.
      int32_t const r = new_spec(g);
      if (q == multiply) {
        width(r) = nx_plus_y(width(g), s.cur_val, 0);
        stretch(r) = nx_plus_y(stretch(g), s.cur_val, 0);
        shrink(r) = nx_plus_y(shrink(g), s.cur_val, 0);
      } else {
        width(r) = x_over_n(width(g), s.cur_val);
        stretch(r) = x_over_n(stretch(g), s.cur_val);
        shrink(r) = x_over_n(shrink(g), s.cur_val);
      }
      s.cur_val = r;
    }
  }
  if (s.arith_error) {
    print_err(BuiltinString{kStrArithmeticOverflow});
    help2(BuiltinString{kStrICanTCarryOutThatMultiplicationOr},
          BuiltinString{kStrSinceTheResultIsOutOfRange});
    // The result spec has no owner yet and is released here. The register itself has not been
    // touched and keeps its old value.
    if (p >= glue_val) {
      delete_glue_ref(s.cur_val);
    }
    error();
    if (e) {
      // An element made just for this command goes again when it still holds its default.
      add_sa_ref(l);
      delete_sa_ref(l);
    }
    return;
  }
  if (p < glue_val) {
    if (!e) {
      pword_define(a, l, s.cur_val);
    } else if (a >= global_prefix) {
      gsa_w_def(l, s.cur_val);
    } else {
      sa_w_def(l, s.cur_val);
    }
  } else {
    // Glue that came out as zero is swapped for the shared zero_glue before it is stored, and
    // sa_define then takes over the reference, for eqtb and sparse registers alike.
    trap_zero_glue();
    sa_define(a, e, l, glue_ref, s.cur_val);
  }
}

void HXTexCore::alter_aux() {
  ntexstate& s = st();
  // The command's code is the mode it belongs to. Taking the absolute value lets the inner,
  // negated form of that mode pass too.
  if (s.cur_chr != std::abs(static_cast<int32_t>(mode()))) {
    report_illegal_case();
    return;
  }
  // Scanning overwrites cur_chr, so the code is kept first.
  int32_t const c = s.cur_chr;
  scan_optional_equals();
  if (c == vmode) {
    scan_normal_dimen();
    prev_depth() = s.cur_val;
    return;
  }
  scan_int();
  if (s.cur_val <= 0 || s.cur_val > 32767) {
    print_err(BuiltinString{kStrBadSpaceFactor});
    help1(BuiltinString{kStrIAllowOnlyValuesInTheRange1});
    int_error(s.cur_val);
  } else {
    space_factor() = s.cur_val;
  }
}

void HXTexCore::alter_prev_graf() {
  ntexstate& s = st();
  // cur_list is the working copy of the top entry. It is written back first so that the search
  // below sees the current mode as well.
  s.nest[s.nest_ptr] = s.cur_list;
  int32_t p = s.nest_ptr;
  // Walks outwards to the nearest enclosing vertical list and stops at entry 0 at the latest.
  while (p > 0 && std::abs(static_cast<int32_t>(s.nest[p].mode_field)) != vmode) {
    --p;
  }
  scan_optional_equals();
  scan_int();
  if (s.cur_val < 0) {
    print_err(BuiltinString{kStrBadSp});
    print_esc(BuiltinString{kStrPrevgraf});
    help1(BuiltinString{kStrIAllowOnlyNonnegativeValuesHere});
    int_error(s.cur_val);
  } else {
    s.nest[p].pg_field = s.cur_val;
    // When p is the top entry itself, cur_list still holds the old count and would later overwrite
    // the new one, hence the reload.
    s.cur_list = s.nest[s.nest_ptr];
  }
}

void HXTexCore::alter_page_so_far() {
  ntexstate& s = st();
  int32_t const c = s.cur_chr;
  scan_optional_equals();
  scan_normal_dimen();
  // The value has been scanned by now, so a code outside 0 to 7 still consumes its input but
  // stores nothing.
  if (c >= 0 && c < 8) {
    s.page_so_far[c] = s.cur_val;
  }
}

void HXTexCore::alter_integer() {
  ntexstate& s = st();
  int32_t const c = s.cur_chr;
  scan_optional_equals();
  scan_int();
  if (c == interaction_mode_code) {
    if (s.cur_val < batch_mode || s.cur_val > error_stop_mode) {
      print_err(BuiltinString{kStrBadInteractionMode});
      help2(BuiltinString{kStrModesAre0Batch1Nonstop2Scroll},
            BuiltinString{kStr3ErrorstopProceedAndILlIgnoreThis});
      int_error(s.cur_val);
    } else {
      // new_interaction takes the new mode from cur_chr.
      s.cur_chr = s.cur_val;
      new_interaction();
    }
  } else if (c == dead_cycles_code) {
    s.dead_cycles = s.cur_val;
  } else {
    s.insert_penalties = s.cur_val;
  }
}

void HXTexCore::alter_box_dimen() {
  ntexstate& s = st();
  int32_t const c = s.cur_chr;
  scan_register_num();
  // The code c is the offset of the size field within the box node. For a void register the
  // dimension is still read from the input and then dropped.
  int32_t const b = fetch_box(s.cur_val);
  scan_optional_equals();
  scan_normal_dimen();
  if (b != null) {
    mem(b + c).sc = s.cur_val;
  }
}

} // namespace hxt
