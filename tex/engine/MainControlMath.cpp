// hxt::HXTexCore's main control in math mode (a formula, a display, or an equation number):
// what each command does to the math list being built. The commands that act alike in every
// mode are dispatched by MainControl.cpp before this is reached.
//
// Runs on the run thread.
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

bool HXTexCore::dispatchMathCommand() {
  ntexstate& s = st();
  switch (s.cur_cmd) {
  // --- What math mode shares with horizontal mode.
  case spacer:
  case no_boundary:
    return true;
  case ex_space:
    append_normal_space();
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
  case mkern:
    append_kern();
    return true;
  case hskip:
  case mskip:
    append_glue();
    return true;
  case leader_ship:
    scan_box(leader_flag - a_leaders + s.cur_chr);
    return true;
  case insert:
  case vadjust:
    begin_insert_or_adjust();
    return true;
  case break_penalty:
    append_penalty();
    return true;
  case vmove: {
    int32_t const t = s.cur_chr;
    scan_normal_dimen();
    scan_box(t == 0 ? s.cur_val : -s.cur_val);
    return true;
  }
  case hmove:
    report_illegal_case();
    return true;
  case un_hbox:
    unpackage();
    return true;
  case vrule:
    tailAppend(scan_rule_spec());
    return true;
  case start_par:
    indent_in_hmode();
    return true;
  case discretionary:
    append_discretionary();
    return true;
  case ital_corr:
    tailAppend(new_kern(0));
    return true;

  // --- Commands that need another mode: a math shift is inserted to end the formula.
  case endv:
  case par_end:
  case stop:
  case vskip:
  case un_vbox:
  case valign:
  case hrule:
    insert_dollar_sign();
    return true;

  // --- Ending the formula and alignments in displays.
  case math_shift:
    if (s.cur_group == math_shift_group) {
      after_math();
    } else {
      off_save();
    }
    return true;
  case eq_no:
    if (privileged()) {
      if (s.cur_group == math_shift_group) {
        start_eq_no();
      } else {
        off_save();
      }
    }
    return true;
  case halign:
    if (privileged()) {
      if (s.cur_group == math_shift_group) {
        init_align();
      } else {
        off_save();
      }
    }
    return true;

  // --- Building the math list.
  case left_brace:
    tailAppend(new_noad());
    back_input();
    scan_math(nucleus(tail()));
    return true;
  case letter:
  case other_char:
  case char_given:
    splitSupplementaryCharacter();
    if (!isSurrogateCode(s.cur_chr)) {
      set_math_char(math_code(s.cur_chr));
    }
    return true;
  case char_num:
    scan_usv_num();
    s.cur_chr = s.cur_val;
    splitSupplementaryCharacter();
    if (!isSurrogateCode(s.cur_chr)) {
      set_math_char(math_code(s.cur_chr));
    }
    return true;
  case math_char_num:
    scan_fifteen_bit_int();
    set_math_char(s.cur_val);
    return true;
  case math_given:
    set_math_char(s.cur_chr);
    return true;
  case delim_num:
    scan_twenty_seven_bit_int();
    set_math_char(s.cur_val / 010000);
    return true;
  case math_comp:
    tailAppend(new_noad());
    type(tail()) = static_cast<quarterword>(s.cur_chr);
    scan_math(nucleus(tail()));
    return true;
  case limit_switch:
    math_limit_switch();
    return true;
  case radical:
    math_radical();
    return true;
  case accent:
  case math_accent:
    math_ac();
    return true;
  case vcenter:
    scan_spec(vcenter_group, false);
    normal_paragraph();
    push_nest();
    mode() = -vmode;
    prev_depth() = ignore_depth;
    if (equiv(every_vbox_loc) != null) {
      begin_token_list(equiv(every_vbox_loc), every_vbox_text);
    }
    return true;
  case math_style:
    tailAppend(new_style(s.cur_chr));
    return true;
  case non_script:
    tailAppend(new_glue(zero_glue));
    subtype(tail()) = cond_math_glue;
    return true;
  case math_choice:
    append_choices();
    return true;
  case sup_mark:
  case sub_mark:
    sub_sup();
    return true;
  case above:
    math_fraction();
    return true;
  case left_right:
    math_left_right();
    return true;
  default:
    confusion(BuiltinString{kStrMath});
  }
}

} // namespace hxt
