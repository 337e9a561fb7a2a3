// hxt::HXTexCore's semantic nest (the stack of lists under construction) and the handling of
// group-closing tokens: a right brace by group kind, a brace that closes the wrong kind of
// group, and a group-ending token that does not match the open group.
//
// Runs on the run thread.
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

// Saves cur_list in nest[nest_ptr] and then resets fields of cur_list for an empty list. The mode
// is not touched, so the new level starts in the mode of the enclosing one until the caller
// changes it.
void HXTexCore::push_nest() {
  ntexstate& s = st();
  // max_nest_stack is a high-water mark. nest_ptr can first equal nest_size only by passing that
  // mark, so the capacity test costs nothing at depths reached before.
  if (s.nest_ptr > s.max_nest_stack) {
    s.max_nest_stack = s.nest_ptr;
    if (s.nest_ptr == nest_size) {
      overflow(BuiltinString{kStrSemanticNestSize}, nest_size);
    }
  }
  s.nest[s.nest_ptr] = s.cur_list;
  ++s.nest_ptr;
  head() = get_avail();
  tail() = head();
  prev_graf() = 0;
  mode_line() = s.line;
  eTeX_aux() = null;
}

// Frees only the head node, not the items after it, so the caller must have taken link(head())
// beforehand. The head goes first because restoring cur_list replaces head() with that of the
// enclosing list.
void HXTexCore::pop_nest() {
  ntexstate& s = st();
  free_avail(head());
  --s.nest_ptr;
  s.cur_list = s.nest[s.nest_ptr];
}

// Leaves link(p) as it is, so p should be a single node whose link is already null; with a chain,
// tail() would not be the last node.
void HXTexCore::tailAppend(int32_t p) {
  link(tail()) = p;
  tail() = p;
}

// Puts back the paragraph parameters that last for one paragraph. Each is tested first, so a value
// already at its default (1 for \hangafter, 0 or null for the rest) adds no needless entry to the
// save stack.
void HXTexCore::normal_paragraph() {
  if (looseness() != 0) {
    eq_word_define(int_base + looseness_code, 0);
  }
  if (hang_indent() != 0) {
    eq_word_define(dimen_base + hang_indent_code, 0);
  }
  if (hang_after() != 1) {
    eq_word_define(int_base + hang_after_code, 1);
  }
  if (par_shape_ptr() != null) {
    eq_define(par_shape_loc, shape_ref, null);
  }
  if (equiv(inter_line_penalties_loc) != null) {
    eq_define(inter_line_penalties_loc, shape_ref, null);
  }
}

// The open group, not the brace, decides what happens.
void HXTexCore::handle_right_brace() {
  ntexstate& s = st();
  switch (s.cur_group) {
  case bottom_level:
    print_err(BuiltinString{kStrTooManyS});
    help2(BuiltinString{kStrYouVeClosedMoreGroupsThanYouOpened},
          BuiltinString{kStrSuchBooboosAreGenerallyHarmlessSoKeepGoing});
    error();
    break;
  case simple_group:
    unsave();
    break;
  // These groups end with \endgroup, $ or \right, so the brace is dropped and the group stays
  // open.
  case semi_simple_group:
  case math_shift_group:
  case math_left_group:
    extra_right_brace();
    break;
  case align_group:
    // The brace goes back first and the frozen \cr in front of it, so \cr ends the alignment entry
    // before the brace is read again.
    back_input();
    s.cur_tok = cs_token_flag + frozen_cr;
    print_err(BuiltinString{kStrMissingSp});
    print_esc(BuiltinString{kStrCr});
    print(BuiltinString{kStrInserted});
    help1(BuiltinString{kStrIMGuessingThatYouMeantToEnd});
    ins_error();
    break;
  case hbox_group:
    package(0);
    break;
  case adjusted_hbox_group:
    // A non-null adjust_tail makes the packaging collect inserts, marks and \vadjust material on
    // this list instead of leaving them inside the box.
    s.adjust_tail = adjust_head;
    package(0);
    break;
  case vbox_group:
    // A paragraph still under way must be broken into lines before the vertical list is packaged.
    end_graf();
    package(0);
    break;
  case vtop_group:
    end_graf();
    package(vtop_code);
    break;
  case no_align_group:
    end_graf();
    unsave();
    align_peek();
    break;
  case output_group:
    finishOutputGroup();
    break;
  case math_group:
    finishMathGroup();
    break;
  case vcenter_group:
    finishVcenterGroup();
    break;
  case math_choice_group:
    build_choices();
    break;
  case disc_group:
    build_discretionary();
    break;
  case insert_group:
    finishInsertGroup();
    break;
  default:
    confusion(BuiltinString{kStrRightbrace});
  }
}

void HXTexCore::extra_right_brace() {
  ntexstate& s = st();
  print_err(BuiltinString{kStrExtraOrForgotten});
  switch (s.cur_group) {
  case semi_simple_group:
    print_esc(BuiltinString{kStrEndgroup});
    break;
  case math_shift_group:
    print_char('$');
    break;
  case math_left_group:
    print_esc(BuiltinString{kStrRight});
    break;
  default:
    break;
  }
  help5(BuiltinString{kStrIVeDeletedAGroupClosingSymbolBecause},
        BuiltinString{kStrSpuriousAsInXButPerhapsTheIs},
        BuiltinString{kStrYouForgotSomethingElseAsInHboxX},
        BuiltinString{kStrTheWayToRecoverIsToInsertBoth},
        BuiltinString{kStrDeletedMaterialEGByTypingI});
  error();
  // Reading the brace lowered align_state; since the brace is discarded, the count must be raised
  // again or an enclosing alignment would misjudge its & and \cr.
  ++s.align_state;
}

void HXTexCore::off_save() {
  ntexstate& s = st();
  if (s.cur_group == bottom_level) {
    print_err(BuiltinString{kStrExtraSp});
    print_cmd_chr(s.cur_cmd, s.cur_chr);
    help1(BuiltinString{kStrThingsArePrettyMixedUpButIThink});
    error();
    return;
  }
  // The offending token is put back before the insertion, so the inserted closer is read first and
  // the token is then tried again outside the group.
  back_input();
  int32_t p = get_avail();
  // temp_head keeps the start of the list, because p moves on when two tokens are needed.
  link(temp_head) = p;
  print_err(BuiltinString{kStrMissingSp});
  switch (s.cur_group) {
  case semi_simple_group:
    info(p) = cs_token_flag + frozen_end_group;
    print_esc(BuiltinString{kStrEndgroup});
    break;
  case math_shift_group:
    info(p) = (math_shift << kTokenCommandShift) + '$';
    print_char('$');
    break;
  case math_left_group:
    info(p) = cs_token_flag + frozen_right;
    // \right must be followed by a delimiter, so a full stop, the null delimiter, is supplied with
    // it.
    link(p) = get_avail();
    p = link(p);
    info(p) = (other_char << kTokenCommandShift) + '.';
    print_esc(BuiltinString{kStrRightDelimiterFullStop});
    break;
  default:
    info(p) = (right_brace << kTokenCommandShift) + '}';
    print_char('}');
    break;
  }
  print(BuiltinString{kStrInserted});
  ins_list(link(temp_head));
  help5(BuiltinString{kStrIVeInsertedSomethingThatYouMayHave},
        BuiltinString{kStrSeeTheInsertedTextAbove},
        BuiltinString{kStrWithLuckThisWillGetMeUnwedgedBut},
        BuiltinString{kStrReallyDidnTForgetAnythingTryTyping2},
        BuiltinString{kStrMyInsertionAndMyCurrentDilemmaWillBoth});
  error();
}

} // namespace hxt
