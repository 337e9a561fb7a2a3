// hxt::HXTexCore's alignments, first stage: the alignment stack that lets an alignment stand
// inside an entry of another, init_align with the reading of the preamble (templates, \tabskip
// glue, periodic preambles), and align_peek, which decides what follows each \cr.
//
// Runs on the run thread. Rows and entries are built in AlignmentRows.cpp, the finished
// alignment is set in AlignmentFinish.cpp.
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

// The brace balance of a preamble at its outer level: only there does a tab or \cr end a
// template.
constexpr int32_t kPreambleAlignState = -1000000;

// The words of a saved-alignment node beyond its first (link: the node below it on the stack,
// info: cur_align).
constexpr int32_t kSavedPreambleAndSpanWord = 1; // info: the preamble, link: cur_span
constexpr int32_t kSavedLoopWord = 2;
constexpr int32_t kSavedAlignStateWord = 3;
constexpr int32_t kSavedAdjustListWord = 4; // info: cur_head, link: cur_tail

} // namespace

void HXTexCore::push_alignment() {
  ntexstate& s = st();
  int32_t const p = get_node(align_stack_node_size);
  link(p) = s.align_ptr;
  info(p) = s.cur_align;
  info(p + kSavedPreambleAndSpanWord) = preamble();
  link(p + kSavedPreambleAndSpanWord) = s.cur_span;
  mem(p + kSavedLoopWord).cint = s.cur_loop;
  mem(p + kSavedAlignStateWord).cint = s.align_state;
  info(p + kSavedAdjustListWord) = s.cur_head;
  link(p + kSavedAdjustListWord) = s.cur_tail;
  s.align_ptr = p;
  s.cur_head = get_avail();
}

void HXTexCore::pop_alignment() {
  ntexstate& s = st();
  free_avail(s.cur_head);
  int32_t const p = s.align_ptr;
  s.cur_tail = link(p + kSavedAdjustListWord);
  s.cur_head = info(p + kSavedAdjustListWord);
  s.align_state = mem(p + kSavedAlignStateWord).cint;
  s.cur_loop = mem(p + kSavedLoopWord).cint;
  s.cur_span = link(p + kSavedPreambleAndSpanWord);
  preamble() = info(p + kSavedPreambleAndSpanWord);
  s.cur_align = info(p);
  s.align_ptr = link(p);
  free_node(p, align_stack_node_size);
}

void HXTexCore::init_align() {
  ntexstate& s = st();
  int32_t const save_cs_ptr = s.cur_cs;
  push_alignment();
  s.align_state = kPreambleAlignState;
  if (mode() == mmode && (tail() != head() || incompleat_noad() != null)) {
    print_err(BuiltinString{kStrImproper});
    print_esc(BuiltinString{kStrHalign});
    print(BuiltinString{kStrInsideS});
    help3(BuiltinString{kStrDisplaysCanUseSpecialAlignmentsLikeEqalignno},
          BuiltinString{kStrOnlyIfNothingButTheAlignmentItselfIs},
          BuiltinString{kStrSoIVeDeletedTheFormulasThatPreceded});
    error();
    flush_math();
  }
  push_nest();
  if (mode() == mmode) {
    mode() = -vmode;
    prev_depth() = s.nest[s.nest_ptr - 2].aux_field.sc;
  } else if (mode() > 0) {
    mode() = static_cast<int16_t>(-mode());
  }
  scan_spec(align_group, false);

  // The preamble: glue, then a u template up to #, a v template up to a tab or \cr and glue
  // again, until the \cr.
  preamble() = null;
  s.cur_align = align_head;
  s.cur_loop = null;
  s.scanner_status = aligning;
  s.warning_index = save_cs_ptr;
  s.align_state = kPreambleAlignState;
  auto appendToken = [&](int32_t& tailNode, int32_t token) {
    link(tailNode) = get_avail();
    tailNode = link(tailNode);
    info(tailNode) = token;
  };
  auto endsTemplate = [&] {
    return s.cur_cmd <= car_ret && s.cur_cmd >= tab_mark && s.align_state == kPreambleAlignState;
  };
  for (;;) {
    link(s.cur_align) = new_param_glue(tab_skip_code);
    s.cur_align = link(s.cur_align);
    if (s.cur_cmd == car_ret) {
      break;
    }
    int32_t p = hold_head;
    link(p) = null;
    for (;;) {
      get_preamble_token();
      if (s.cur_cmd == mac_param) {
        break;
      }
      if (endsTemplate()) {
        if (p == hold_head && s.cur_loop == null && s.cur_cmd == tab_mark) {
          // A tab at the very start of a template: the columns from here on repeat.
          s.cur_loop = s.cur_align;
          continue;
        }
        print_err(BuiltinString{kStrMissingInsertedInAlignmentPreamble});
        help3(BuiltinString{kStrThereShouldBeExactlyOneBetweenSWhen},
              BuiltinString{kStrHalignOrValignIsBeingSetUpIn},
              BuiltinString{kStrNoneSoIVePutOneInMaybe});
        back_error();
        break;
      }
      if (s.cur_cmd != spacer || p != hold_head) {
        appendToken(p, s.cur_tok);
      }
    }
    link(s.cur_align) = new_null_box();
    s.cur_align = link(s.cur_align);
    info(s.cur_align) = end_span;
    width(s.cur_align) = null_flag;
    u_part(s.cur_align) = link(hold_head);

    p = hold_head;
    link(p) = null;
    for (;;) {
      get_preamble_token();
      if (endsTemplate()) {
        break;
      }
      if (s.cur_cmd == mac_param) {
        print_err(BuiltinString{kStrOnlyOneIsAllowedPerTab});
        help3(BuiltinString{kStrThereShouldBeExactlyOneBetweenSWhen},
              BuiltinString{kStrHalignOrValignIsBeingSetUpIn},
              BuiltinString{kStrMoreThanOneSoIMIgnoringAll});
        error();
        continue;
      }
      appendToken(p, s.cur_tok);
    }
    appendToken(p, end_template_token);
    v_part(s.cur_align) = link(hold_head);
  }
  s.scanner_status = normal;

  new_save_level(align_group);
  if (equiv(every_cr_loc) != null) {
    begin_token_list(equiv(every_cr_loc), every_cr_text);
  }
  align_peek();
}

void HXTexCore::get_preamble_token() {
  ntexstate& s = st();
  for (;;) {
    get_token();
    while (s.cur_chr == spanCode() && s.cur_cmd == tab_mark) {
      get_token();
      if (s.cur_cmd > max_command) {
        expand();
        get_token();
      }
    }
    if (s.cur_cmd == endv) {
      fatal_error(BuiltinString{kStrInterwovenAlignmentPreamblesAreNotAllowed});
    }
    if (s.cur_cmd != assign_glue || s.cur_chr != glue_base + tab_skip_code) {
      return;
    }
    scan_optional_equals();
    scan_glue(glue_val);
    if (global_defs() > 0) {
      geq_define(glue_base + tab_skip_code, glue_ref, s.cur_val);
    } else {
      eq_define(glue_base + tab_skip_code, glue_ref, s.cur_val);
    }
  }
}

void HXTexCore::align_peek() {
  ntexstate& s = st();
  for (;;) {
    s.align_state = 1000000;
    do {
      get_x_or_protected();
    } while (s.cur_cmd == spacer);
    if (s.cur_cmd == no_align) {
      scan_left_brace();
      new_save_level(no_align_group);
      if (mode() == -vmode) {
        normal_paragraph();
      }
    } else if (s.cur_cmd == right_brace) {
      fin_align();
    } else if (s.cur_cmd == car_ret && s.cur_chr == crCrCode()) {
      continue; // \crcr right after a \cr is ignored
    } else {
      init_row();
      init_col();
    }
    return;
  }
}

} // namespace hxt
