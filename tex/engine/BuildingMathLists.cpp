// hxt::HXTexCore's math-list builders: the noads and the other nodes of a math list, math
// characters and delimiters read from the input, scripts and limits, radicals, accents,
// generalised fractions, \left...\middle...\right, \mathchoice, and the ends of the groups that
// a math list opens (a braced subformula, \vcenter, \mathchoice's four lists).
//
// Runs on the run thread, called by main control in math mode.
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

// The math code that makes a character act as its active meaning.
constexpr int32_t kActiveMathCode = 0100000; // 32768

} // namespace

// Opens a nested math list together with its save group. Whatever a caller wants to find again
// when the group ends must be on the save stack before this call.
void HXTexCore::push_math(int32_t c) {
  push_nest();
  mode() = -mmode;
  incompleat_noad() = null;
  new_save_level(c);
}

int32_t HXTexCore::new_noad() {
  int32_t const p = get_node(noad_size);
  type(p) = ord_noad;
  subtype(p) = normal;
  // The three fields are set to empty explicitly because get_node hands out memory with no promise
  // about its contents.
  mem(nucleus(p)).hh = st().empty_field;
  mem(subscr(p)).hh = st().empty_field;
  mem(supscr(p)).hh = st().empty_field;
  return p;
}

int32_t HXTexCore::new_style(int32_t s) {
  int32_t const p = get_node(style_node_size);
  type(p) = style_node;
  subtype(p) = static_cast<quarterword>(s);
  width(p) = 0;
  depth(p) = 0;
  return p;
}

// It has the size of a style node, so that either kind can later be turned into the other in
// place.
int32_t HXTexCore::new_choice() {
  int32_t const p = get_node(style_node_size);
  type(p) = choice_node;
  subtype(p) = 0;
  display_mlist(p) = null;
  text_mlist(p) = null;
  script_mlist(p) = null;
  script_script_mlist(p) = null;
  return p;
}

// Fills the noad field p. A single character is stored at once, while a braced subformula merely
// opens a group here and finishMathGroup completes the field. Callers therefore make this their
// last step: after it, tail() may belong to the inner list.
void HXTexCore::scan_math(int32_t p) {
  ntexstate& s = st();
  int32_t c = 0;
  for (;;) {
    do {
      get_x_token();
    } while (s.cur_cmd == spacer || s.cur_cmd == relax);
    bool again = false;
    for (bool reswitch = true; reswitch;) {
      reswitch = false;
      switch (s.cur_cmd) {
      case letter:
      case other_char:
      case char_given:
        splitSupplementaryCharacter();
        if (isSurrogateCode(s.cur_chr)) {
          math_type(p) = empty; // left out, as in a formula's list (isSurrogateCode)
          return;
        }
        c = math_code(s.cur_chr);
        if (c == kActiveMathCode) {
          // The character's active meaning, expanded, is read instead.
          s.cur_cs = s.cur_chr + active_base;
          s.cur_cmd = eq_type(s.cur_cs);
          s.cur_chr = equiv(s.cur_cs);
          x_token();
          back_input();
          again = true;
        }
        break;
      case char_num:
        scan_usv_num();
        // The number becomes an ordinary character command and goes through the switch again, so
        // \char gets the same math code lookup as a typed character.
        s.cur_chr = s.cur_val;
        s.cur_cmd = char_given;
        reswitch = true;
        break;
      case math_char_num:
        scan_fifteen_bit_int();
        c = s.cur_val;
        break;
      case math_given:
        c = s.cur_chr;
        break;
      case delim_num:
        scan_twenty_seven_bit_int();
        // Dividing by 4096 drops the 12 bits of the large variant and leaves a 15-bit math code
        // for the small one.
        c = s.cur_val / 010000;
        break;
      default:
        // A subformula in braces: the field is filled when its group ends.
        back_input();
        scan_left_brace();
        // The field's address is stored below the new group, where finishMathGroup finds it after
        // unsave.
        saved(0) = p;
        ++s.save_ptr;
        push_math(math_group);
        return;
      }
    }
    if (!again) {
      break;
    }
    // An active character whose meaning is itself never ends (as in TeX); the run's abort
    // request must still reach it, since this loop does not return to main control.
    if (stopRequested()) {
      hxtexExit(1);
    }
    countStallStep();
  }
  math_type(p) = math_char;
  character(p) = static_cast<uint16_t>(c % 256);
  // Codes from var_code up take the current family if it lies in 0..15, otherwise the one in the
  // code. For 29025 (hexadecimal 7161) the character is 97 and the coded family is 113 % 16 = 1.
  if (c >= var_code && cur_fam() >= 0 && cur_fam() < 16) {
    fam(p) = static_cast<quarterword>(cur_fam());
  } else {
    fam(p) = static_cast<quarterword>((c / 256) % 16);
  }
}

// Unlike scan_math, which fills an existing field, this appends a whole noad whose type comes from
// the class in the code.
void HXTexCore::set_math_char(int32_t c) {
  ntexstate& s = st();
  if (c >= kActiveMathCode) {
    // The character's active meaning, expanded, is read next.
    s.cur_cs = s.cur_chr + active_base;
    s.cur_cmd = eq_type(s.cur_cs);
    s.cur_chr = equiv(s.cur_cs);
    x_token();
    back_input();
    return;
  }
  int32_t const p = new_noad();
  math_type(nucleus(p)) = math_char;
  character(nucleus(p)) = static_cast<uint16_t>(c % 256);
  fam(nucleus(p)) = static_cast<quarterword>((c / 256) % 16);
  if (c >= var_code) {
    if (cur_fam() >= 0 && cur_fam() < 16) {
      fam(nucleus(p)) = static_cast<quarterword>(cur_fam());
    }
    type(p) = ord_noad;
  } else {
    // The class is the offset from ord_noad. Code 8707 (hexadecimal 2203) gives class 2, family 2
    // and character 3.
    type(p) = static_cast<quarterword>(ord_noad + c / 010000);
  }
  tailAppend(p);
}

// With r true a number is read directly, as \radical needs; otherwise a character's delimiter code
// or an explicit \delimiter is accepted. A negative value means no delimiter was found: the token
// is put back and a null delimiter is used.
void HXTexCore::scan_delimiter(int32_t p, bool r) {
  ntexstate& s = st();
  if (r) {
    scan_twenty_seven_bit_int();
  } else {
    do {
      get_x_token();
    } while (s.cur_cmd == spacer || s.cur_cmd == relax);
    switch (s.cur_cmd) {
    case letter:
    case other_char:
      s.cur_val = del_code(s.cur_chr);
      break;
    case delim_num:
      scan_twenty_seven_bit_int();
      break;
    default:
      s.cur_val = -1;
      break;
    }
  }
  if (s.cur_val < 0) {
    print_err(BuiltinString{kStrMissingDelimiterInserted});
    help6(BuiltinString{kStrIWasExpectingToSeeSomethingLikeOr},
          BuiltinString{kStrHereIfYouTypedEGInsteadOf},
          BuiltinString{kStrShouldProbablyDeleteTheByTyping1Now},
          BuiltinString{kStrBracesDonTGetUnbalancedOtherwiseJustProceed},
          BuiltinString{kStrAcceptableDelimitersAreCharactersWhoseDelcodeIs},
          BuiltinString{kStrNonnegativeOrYouCanUseDelimiterDelimiterCode});
    back_error();
    s.cur_val = 0;
  }
  int32_t const v = s.cur_val;
  // The 27-bit value holds the small family and character above the large ones; a class above them
  // is dropped by % 16. For 164608 (hexadecimal 028300) the small variant is family 0, character
  // 40, and the large one family 3, character 0.
  small_fam(p) = static_cast<quarterword>((v / 04000000) % 16);
  small_char(p) = static_cast<quarterword>((v / 010000) % 256);
  large_fam(p) = static_cast<quarterword>((v / 256) % 16);
  large_char(p) = static_cast<quarterword>(v % 256);
}

void HXTexCore::sub_sup() {
  ntexstate& s = st();
  int32_t t = empty;
  int32_t p = null;
  if (tail() != head() && type(tail()) >= ord_noad && type(tail()) < left_noad) {
    // The subscript field lies next to the superscript field in a noad, in the same order as the
    // two commands, so the command's offset from sup_mark picks the field.
    p = supscr(tail()) + s.cur_cmd - sup_mark;
    t = math_type(p);
  }
  if (p == null || t != empty) {
    // A new empty ord noad takes the script.
    tailAppend(new_noad());
    p = supscr(tail()) + s.cur_cmd - sup_mark;
    // A field already filled means a double script. The new script goes on the fresh noad and the
    // first one is kept.
    if (t != empty) {
      if (s.cur_cmd == sup_mark) {
        print_err(BuiltinString{kStrDoubleSuperscript});
        help1(BuiltinString{kStrITreatSuperscripts});
      } else {
        print_err(BuiltinString{kStrDoubleSubscript});
        help1(BuiltinString{kStrITreatSubscripts});
      }
      error();
    }
  }
  scan_math(p);
}

void HXTexCore::math_limit_switch() {
  if (head() != tail() && type(tail()) == op_noad) {
    subtype(tail()) = static_cast<quarterword>(st().cur_chr);
    return;
  }
  print_err(BuiltinString{kStrLimitControlsMustFollowAMathOperator});
  help1(BuiltinString{kStrIMIgnoringThisMisplacedLimitsOrNolimits});
  error();
}

void HXTexCore::math_radical() {
  tailAppend(get_node(radical_noad_size));
  type(tail()) = radical_noad;
  subtype(tail()) = normal;
  mem(nucleus(tail())).hh = st().empty_field;
  mem(subscr(tail())).hh = st().empty_field;
  mem(supscr(tail())).hh = st().empty_field;
  // The delimiter is read before the nucleus because scan_math may open a new list, after which
  // tail() would no longer be this noad.
  scan_delimiter(left_delimiter(tail()), true);
  scan_math(nucleus(tail()));
}

void HXTexCore::math_ac() {
  ntexstate& s = st();
  if (s.cur_cmd == accent) {
    print_err(BuiltinString{kStrPleaseUse});
    print_esc(BuiltinString{kStrMathaccent});
    print(BuiltinString{kStrForAccentsInMathMode});
    help2(BuiltinString{kStrIMChangingAccentToMathaccentHereWish},
          BuiltinString{kStrAccentsAreNotTheSameInFormulasAs});
    error();
  }
  tailAppend(get_node(accent_noad_size));
  type(tail()) = accent_noad;
  subtype(tail()) = normal;
  mem(nucleus(tail())).hh = s.empty_field;
  mem(subscr(tail())).hh = s.empty_field;
  mem(supscr(tail())).hh = s.empty_field;
  math_type(accent_chr(tail())) = math_char;
  scan_fifteen_bit_int();
  // The accent character is complete before scan_math runs, for the same reason as in
  // math_radical: a braced nucleus changes what tail() refers to.
  character(accent_chr(tail())) = static_cast<uint16_t>(s.cur_val % 256);
  if (s.cur_val >= var_code && cur_fam() >= 0 && cur_fam() < 16) {
    fam(accent_chr(tail())) = static_cast<quarterword>(cur_fam());
  } else {
    fam(accent_chr(tail())) = static_cast<quarterword>((s.cur_val / 256) % 16);
  }
  scan_math(nucleus(tail()));
}

void HXTexCore::math_fraction() {
  ntexstate& s = st();
  int32_t const c = s.cur_chr;
  if (incompleat_noad() != null) {
    // A second fraction in one list: its delimiters and thickness are read and dropped.
    if (c >= delimited_code) {
      // Reading into garbage consumes the operands, so they do not turn up as stray input in the
      // formula.
      scan_delimiter(garbage, false);
      scan_delimiter(garbage, false);
    }
    if (c % delimited_code == above_code) {
      scan_normal_dimen();
    }
    print_err(BuiltinString{kStrAmbiguousYouNeedAnotherAnd});
    help3(BuiltinString{kStrIMIgnoringThisFractionSpecificationSinceI},
          BuiltinString{kStrKnowWhetherAConstructionLikeXOverY},
          BuiltinString{kStrMeansXOverYOverZOrX});
    error();
    return;
  }
  int32_t const n = get_node(fraction_noad_size);
  incompleat_noad() = n;
  type(n) = fraction_noad;
  subtype(n) = normal;
  math_type(numerator(n)) = sub_mlist;
  // Everything built so far becomes the numerator and the list restarts empty to collect the
  // denominator. Inside \left...\right the numerator still begins with the \left noad, which
  // fin_mlist separates later.
  info(numerator(n)) = link(head());
  mem(denominator(n)).hh = s.empty_field;
  mem(left_delimiter(n)).qqqq = s.null_delimiter;
  mem(right_delimiter(n)).qqqq = s.null_delimiter;
  link(head()) = null;
  tail() = head();
  if (c >= delimited_code) {
    scan_delimiter(left_delimiter(n), false);
    scan_delimiter(right_delimiter(n), false);
  }
  switch (c % delimited_code) {
  case above_code:
    scan_normal_dimen();
    thickness(n) = s.cur_val;
    break;
  case over_code:
    // default_code is a marker for the font's own rule thickness, chosen when the formula is
    // typeset; 0 means no rule.
    thickness(n) = default_code;
    break;
  default: // atop_code
    thickness(n) = 0;
    break;
  }
}

void HXTexCore::math_left_right() {
  ntexstate& s = st();
  int32_t const t = s.cur_chr;
  // \middle and \right need an open \left group. In a plain formula the command and its delimiter
  // are dropped, while in another kind of group off_save first deals with the mismatched nesting.
  if (t != left_noad && s.cur_group != math_left_group) {
    if (s.cur_group != math_shift_group) {
      off_save();
      return;
    }
    scan_delimiter(garbage, false);
    print_err(BuiltinString{kStrExtraSp});
    if (t == middle_noad) {
      print_esc(BuiltinString{kStrMiddle});
      help1(BuiltinString{kStrIMIgnoringAMiddleThatHadNo});
    } else {
      print_esc(BuiltinString{kStrRight});
      help1(BuiltinString{kStrIMIgnoringARightThatHadNo});
    }
    error();
    return;
  }
  int32_t const p = new_noad();
  type(p) = static_cast<quarterword>(t);
  scan_delimiter(delimiter(p), false);
  if (t == middle_noad) {
    // A \middle noad is stored as a right noad with its own subtype: it closes the segment before
    // it, and the code below then opens the next one.
    type(p) = right_noad;
    subtype(p) = middle_noad;
  }
  int32_t q;
  if (t == left_noad) {
    q = p;
  } else {
    q = fin_mlist(p);
    unsave(); // the end of the math_left_group
  }
  if (t != right_noad) {
    push_math(math_left_group);
    // After \middle, q is the whole list since \left and p its last noad, so the list continues
    // where it stopped. delim_ptr remembers p as the start of what a later fraction may take as
    // its numerator.
    link(head()) = q;
    tail() = p;
    delim_ptr() = p;
  } else {
    tailAppend(new_noad());
    type(tail()) = inner_noad;
    math_type(nucleus(tail())) = sub_mlist;
    info(nucleus(tail())) = q;
  }
}

void HXTexCore::append_choices() {
  ntexstate& s = st();
  tailAppend(new_choice());
  ++s.save_ptr;
  // The word below the new group counts the finished lists from 0 to 3. build_choices reads it at
  // the same offset once unsave has closed the group.
  saved(-1) = 0;
  push_math(math_choice_group);
  scan_left_brace();
}

void HXTexCore::build_choices() {
  ntexstate& s = st();
  unsave();
  // fin_mlist also pops the nest, so tail() below is again the choice node in the outer list.
  int32_t const p = fin_mlist(null);
  switch (saved(-1)) {
  case 0:
    display_mlist(tail()) = p;
    break;
  case 1:
    text_mlist(tail()) = p;
    break;
  case 2:
    script_mlist(tail()) = p;
    break;
  default:
    script_script_mlist(tail()) = p;
    // The fourth list ends the construction, so the counter's word is released and no further
    // group is opened.
    --s.save_ptr;
    return;
  }
  ++saved(-1);
  push_math(math_choice_group);
  scan_left_brace();
}

// Finishes the current list, pops its nest level and returns the first node. p is the \middle or
// \right noad that ends it, or null for other groups. A pending fraction receives the list as its
// denominator.
int32_t HXTexCore::fin_mlist(int32_t p) {
  int32_t q;
  int32_t const n = incompleat_noad();
  if (n != null) {
    math_type(denominator(n)) = sub_mlist;
    info(denominator(n)) = link(head());
    if (p == null) {
      q = n;
    } else {
      // The end of a \left group: the fraction's numerator starts after the last \left or
      // \middle noad, which stays in front of the fraction.
      q = info(numerator(n));
      if (q == null || type(q) != left_noad || delim_ptr() == null) {
        confusion(BuiltinString{kStrRight});
      }
      // For \left( a \over b \right) the numerator list begins as \left, a. It is cut after the
      // delimiter noad, giving \left, fraction, \right, with a left as the numerator.
      info(numerator(n)) = link(delim_ptr());
      link(delim_ptr()) = n;
      link(n) = p;
    }
  } else {
    link(tail()) = p;
    q = link(head());
  }
  pop_nest();
  return q;
}

void HXTexCore::finishMathGroup() {
  ntexstate& s = st();
  unsave();
  --s.save_ptr;
  int32_t const field = saved(0);
  // The field is first filled as a general sublist. The steps below simplify it when the list
  // holds exactly one noad.
  math_type(field) = sub_mlist;
  int32_t const p = fin_mlist(null);
  info(field) = p;
  if (p == null || link(p) != null) {
    return;
  }
  if (type(p) == ord_noad) {
    // {x} without scripts is x itself.
    if (math_type(subscr(p)) == empty && math_type(supscr(p)) == empty) {
      // The nucleus is copied into the field, so the enclosing noad keeps its own scripts, and the
      // inner noad is freed.
      mem(field).hh = mem(nucleus(p)).hh;
      free_node(p, noad_size);
    }
  } else if (type(p) == accent_noad && field == nucleus(tail()) && type(tail()) == ord_noad) {
    // An accent noad typed in braces of its own replaces the ord noad made for the braces.
    int32_t q = head();
    // The ord noad is the tail and links run forward, so its predecessor has to be found from the
    // head.
    while (link(q) != tail()) {
      q = link(q);
    }
    link(q) = p;
    free_node(tail(), noad_size);
    tail() = p;
  }
}

void HXTexCore::finishVcenterGroup() {
  ntexstate& s = st();
  // Ends an open paragraph first, so that its lines are in the vertical list before that list is
  // packed.
  end_graf();
  unsave();
  s.save_ptr -= 2;
  // Packed before pop_nest, while head() is still the inner list. The two saved words are the size
  // specification read when the group was opened.
  int32_t const p = vpack(link(head()), saved(1), saved(0));
  pop_nest();
  tailAppend(new_noad());
  type(tail()) = vcenter_noad;
  math_type(nucleus(tail())) = sub_box;
  info(nucleus(tail())) = p;
}

} // namespace hxt
