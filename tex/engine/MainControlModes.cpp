// hxt::HXTexCore's main control for vertical and horizontal mode (outer and internal): what
// each command does to the list being built. The commands that act alike in every mode are
// dispatched by MainControl.cpp before this is reached.
//
// Runs on the run thread. Math mode is dispatched by MainControlMath.cpp.
#include <cstdlib>

#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

// Chooses the action for the token in cur_cmd and cur_chr once the mode-independent commands have
// been ruled out. The choice narrows in steps: math mode is handed over whole, commands that
// belong only in a formula get a math shift inserted, then come the cases both modes share, then
// one switch for each mode. The bool result tells the main loop whether to fetch the next token;
// false means cur_cmd already holds the one to dispatch. endOfRun is set only when its_all_over
// finds nothing left to output.
bool isMathOnlyCommand(int32_t cmd) {
  switch (cmd) {
  case sup_mark:
  case sub_mark:
  case math_char_num:
  case math_given:
  case math_comp:
  case delim_num:
  case left_right:
  case above:
  case radical:
  case math_style:
  case math_choice:
  case vcenter:
  case non_script:
  case mkern:
  case limit_switch:
  case mskip:
  case math_accent:
    return true;
  default:
    return false;
  }
}

} // namespace

bool HXTexCore::dispatchListCommand(bool& endOfRun) {
  ntexstate& s = st();
  // Internal vertical and restricted horizontal mode are the negated mode values, so the absolute
  // value picks the switch and the sign is tested only where the two differ.
  int32_t const m = std::abs(mode());
  int32_t const cmd = s.cur_cmd;
  if (m == mmode) {
    return dispatchMathCommand();
  }
  if (isMathOnlyCommand(cmd)) {
    insert_dollar_sign();
    return true;
  }

  // What both modes do alike.
  switch (cmd) {
  case left_brace:
    new_save_level(simple_group);
    return true;
  case mark:
    make_mark();
    return true;
  case make_box:
    begin_box(0);
    return true;
  case remove_item:
    delete_last();
    return true;
  case kern:
    append_kern();
    return true;
  case leader_ship:
    // The offset from a_leaders is carried over to leader_flag: a cur_chr of a_leaders + 1 gives
    // leader_flag + 1.
    scan_box(leader_flag - a_leaders + s.cur_chr);
    return true;
  case insert:
    begin_insert_or_adjust();
    return true;
  case break_penalty:
    append_penalty();
    return true;
  case eq_no:
    report_illegal_case();
    return true;
  default:
    break;
  }

  if (m == vmode) {
    switch (cmd) {
    case spacer:
      return true;
    case par_end:
      normal_paragraph();
      // Only the outer vertical list feeds the page; internal vertical mode is negative and is
      // left out.
      if (mode() > 0) {
        mainControlBuildPage();
      }
      return true;
    case stop:
      // When output is still pending, its_all_over has put the token back and returns false, so
      // the fetch that follows meets the same command again.
      if (its_all_over()) {
        endOfRun = true;
      }
      return true;
    case vmove:
    case vadjust:
    case ital_corr:
      report_illegal_case();
      return true;
    case letter:
    case other_char:
    case char_num:
    case char_given:
    case math_shift:
    case un_hbox:
    case vrule:
    case accent:
    case discretionary:
    case hskip:
    case valign:
    case ex_space:
    case no_boundary:
      // The token is put back before the paragraph starts, so that it is read again and acted on
      // in horizontal mode.
      back_input();
      new_graf(true);
      return true;
    case start_par:
      new_graf(s.cur_chr > 0);
      return true;
    case hmove: {
      // Scanning the dimension reads further tokens and can overwrite cur_chr, so the direction is
      // saved first. With 3pt, direction 0 shifts the box by 3pt and any other by -3pt.
      int32_t const t = s.cur_chr;
      scan_normal_dimen();
      scan_box(t == 0 ? s.cur_val : -s.cur_val);
      return true;
    }
    case un_vbox:
      unpackage();
      return true;
    case vskip:
      append_glue();
      return true;
    case hrule:
      tailAppend(scan_rule_spec());
      // ignore_depth keeps interline glue from being added between the rule and the next box.
      prev_depth() = ignore_depth;
      return true;
    case halign:
      init_align();
      return true;
    case endv:
      do_endv();
      return true;
    default:
      confusion(BuiltinString{kStrVertical});
    }
  }

  // Horizontal mode.
  switch (cmd) {
  case spacer:
    if (space_factor() == 1000) {
      append_normal_space();
    } else {
      app_space();
    }
    return true;
  case ex_space:
    append_normal_space();
    return true;
  case letter:
  case other_char:
  case char_given:
    return characterLoop();
  case char_num:
    scan_usv_num();
    s.cur_chr = s.cur_val;
    s.cur_cmd = char_num; // the number's look-ahead may have left another command here; a
                          // native word tells \char characters by it
    return characterLoop();
  case no_boundary:
    // The look-ahead has already placed the next command in cur_cmd, hence the false result:
    // another fetch would lose that token.
    get_x_token();
    if (s.cur_cmd == letter || s.cur_cmd == other_char || s.cur_cmd == char_given || s.cur_cmd == char_num) {
      s.cancel_boundary = true;
    }
    return false;
  case par_end:
    if (s.align_state < 0) {
      off_save();
    }
    end_graf();
    // end_graf may have changed the mode, so it is read afresh; the page is built only if outer
    // vertical mode was reached.
    if (mode() == vmode) {
      mainControlBuildPage();
    }
    return true;
  case stop:
  case vskip:
  case hrule:
  case un_vbox:
  case halign:
    head_for_vmode();
    return true;
  case math_shift:
    init_math();
    return true;
  case valign:
    // A positive cur_chr marks a text-direction command sharing this code; it adds a math node
    // only if that extension is enabled.
    if (s.cur_chr > 0) {
      if (eTeX_enabled(TeXXeT_en(), static_cast<quarterword>(s.cur_cmd), s.cur_chr)) {
        tailAppend(new_math(0, s.cur_chr));
      }
    } else {
      init_align();
    }
    return true;
  case endv:
    do_endv();
    return true;
  case vrule:
    tailAppend(scan_rule_spec());
    space_factor() = 1000;
    return true;
  case hskip:
    append_glue();
    return true;
  case hmove:
    report_illegal_case();
    return true;
  case vmove: {
    int32_t const t = s.cur_chr;
    scan_normal_dimen();
    scan_box(t == 0 ? s.cur_val : -s.cur_val);
    return true;
  }
  case un_hbox:
    unpackage();
    return true;
  case ital_corr:
    append_italic_correction();
    return true;
  case accent:
    make_accent();
    return true;
  case discretionary:
    append_discretionary();
    return true;
  case start_par:
    indent_in_hmode();
    return true;
  case vadjust:
    begin_insert_or_adjust();
    return true;
  default:
    confusion(BuiltinString{kStrHorizontal});
  }
}

} // namespace hxt
