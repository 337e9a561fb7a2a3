// hxt::HXTexCore's alignment rows: opening a row and its entries, closing an entry when the
// token reader has inserted its v template and main control meets the template's end (the
// entry packaged as an unset node and its size recorded for its column or its span of
// columns), lengthening a periodic preamble, and closing a row.
//
// Runs on the run thread.
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

// The highest order (normal, fil, fill, filll) whose total is nonzero, normal when none is.
int32_t highestOrderOf(int32_t const totals[4]) {
  for (int32_t o = filll; o > normal; --o) {
    if (totals[o] != 0) {
      return o;
    }
  }
  return normal;
}

} // namespace

void HXTexCore::init_row() {
  ntexstate& s = st();
  push_nest();
  mode() = static_cast<int16_t>((-hmode - vmode) - mode());
  if (mode() == -hmode) {
    space_factor() = 0;
  } else {
    prev_depth() = 0;
  }
  tailAppend(new_glue(glue_ptr(preamble())));
  subtype(tail()) = tab_skip_code + 1;
  s.cur_align = link(preamble());
  s.cur_tail = s.cur_head;
  init_span(s.cur_align);
}

void HXTexCore::init_span(int32_t p) {
  push_nest();
  if (mode() == -hmode) {
    space_factor() = 1000;
  } else {
    prev_depth() = ignore_depth;
    normal_paragraph();
  }
  st().cur_span = p;
}

void HXTexCore::init_col() {
  ntexstate& s = st();
  extra_info(s.cur_align) = s.cur_cmd;
  if (s.cur_cmd == omit) {
    s.align_state = 0;
  } else {
    back_input();
    begin_token_list(u_part(s.cur_align), u_template);
  }
}

bool HXTexCore::fin_col() {
  ntexstate& s = st();
  if (s.cur_align == null) {
    confusion(BuiltinString{kStrEndv});
  }
  int32_t const q = link(s.cur_align);
  if (q == null) {
    confusion(BuiltinString{kStrEndv});
  }
  if (s.align_state < 500000) {
    fatal_error(BuiltinString{kStrInterwovenAlignmentPreamblesAreNotAllowed});
  }
  int32_t p = link(q);

  // A tab after the last column: a periodic preamble grows by a copy of its next periodic
  // column, any other makes the tab a \cr.
  if (p == null && extra_info(s.cur_align) < crCode()) {
    if (s.cur_loop != null) {
      link(q) = new_null_box();
      p = link(q);
      info(p) = end_span;
      width(p) = null_flag;
      s.cur_loop = link(s.cur_loop);
      auto copyTemplate = [&](int32_t r) {
        int32_t t = hold_head;
        for (; r != null; r = link(r)) {
          link(t) = get_avail();
          t = link(t);
          info(t) = info(r);
        }
        link(t) = null;
        return link(hold_head);
      };
      u_part(p) = copyTemplate(u_part(s.cur_loop));
      v_part(p) = copyTemplate(v_part(s.cur_loop));
      s.cur_loop = link(s.cur_loop);
      link(p) = new_glue(glue_ptr(s.cur_loop));
      subtype(link(p)) = tab_skip_code + 1;
    } else {
      print_err(BuiltinString{kStrExtraAlignmentTabHasBeenChangedTo});
      print_esc(BuiltinString{kStrCr});
      help3(BuiltinString{kStrYouHaveGivenMoreSpanOrMarksThan},
            BuiltinString{kStrInThePreambleToTheHalignOrValign},
            BuiltinString{kStrSoILlAssumeThatYouMeantTo});
      extra_info(s.cur_align) = crCode();
      error();
    }
  }

  if (extra_info(s.cur_align) != spanCode()) {
    unsave();
    new_save_level(align_group);
    int32_t u;
    int32_t w;
    if (mode() == -hmode) {
      s.adjust_tail = s.cur_tail;
      u = hpack(link(head()), 0, additional);
      w = width(u);
      s.cur_tail = s.adjust_tail;
      s.adjust_tail = null;
    } else {
      u = vpackage(link(head()), 0, additional, 0);
      w = height(u);
    }

    // Record the entry's size for its column, or for its span of columns.
    int32_t n = min_quarterword;
    if (s.cur_span != s.cur_align) {
      int32_t r = s.cur_span;
      do {
        ++n;
        r = link(link(r));
      } while (r != s.cur_align);
      if (n > kLargestSpanCount) {
        // Beyond the largest span count the walk below would pass end_span and write into
        // the words after it; TeX stops here as an impossible case, and so do we.
        confusion(BuiltinString{kStr256Spans});
      }
      r = s.cur_span;
      while (link(info(r)) < n) {
        r = info(r);
      }
      if (link(info(r)) > n) {
        int32_t const span = get_node(span_node_size);
        info(span) = info(r);
        link(span) = n;
        info(r) = span;
        width(span) = w;
      } else if (width(info(r)) < w) {
        width(info(r)) = w;
      }
    } else if (w > width(s.cur_align)) {
      width(s.cur_align) = w;
    }

    type(u) = unset_node;
    span_count(u) = static_cast<quarterword>(n);
    int32_t const stretchOrder = highestOrderOf(s.total_stretch);
    glue_order(u) = static_cast<quarterword>(stretchOrder);
    glue_stretch(u) = s.total_stretch[stretchOrder];
    int32_t const shrinkOrder = highestOrderOf(s.total_shrink);
    glue_sign(u) = static_cast<quarterword>(shrinkOrder);
    glue_shrink(u) = s.total_shrink[shrinkOrder];
    pop_nest();
    tailAppend(u);

    tailAppend(new_glue(glue_ptr(link(s.cur_align))));
    subtype(tail()) = tab_skip_code + 1;
    if (extra_info(s.cur_align) >= crCode()) {
      return true;
    }
    init_span(p);
  }

  s.align_state = 1000000;
  do {
    get_x_or_protected();
  } while (s.cur_cmd == spacer);
  s.cur_align = p;
  init_col();
  return false;
}

void HXTexCore::fin_row() {
  ntexstate& s = st();
  int32_t p;
  if (mode() == -hmode) {
    p = hpack(link(head()), 0, additional);
    pop_nest();
    append_to_vlist(p);
    if (s.cur_head != s.cur_tail) {
      link(tail()) = link(s.cur_head);
      tail() = s.cur_tail;
    }
  } else {
    p = vpack(link(head()), 0, additional);
    pop_nest();
    tailAppend(p);
    space_factor() = 1000;
  }
  type(p) = unset_node;
  glue_stretch(p) = 0;
  if (equiv(every_cr_loc) != null) {
    begin_token_list(equiv(every_cr_loc), every_cr_text);
  }
  align_peek();
}

void HXTexCore::do_endv() {
  ntexstate& s = st();
  std::vector<in_state_record>& inputs = _state->input_stack;
  s.base_ptr = s.input_ptr;
  if (inputs.size() <= static_cast<size_t>(s.base_ptr)) {
    inputs.resize(static_cast<size_t>(s.base_ptr) + 1);
  }
  inputs[static_cast<size_t>(s.base_ptr)] = s.cur_input;
  auto level = [&]() -> in_state_record const& { return inputs[static_cast<size_t>(s.base_ptr)]; };
  // Only exhausted token lists may stand above the v template whose end this is.
  while (s.base_ptr > 0 && level().index_field != v_template && level().loc_field == null &&
         level().state_field == token_list) {
    --s.base_ptr;
  }
  if (level().index_field != v_template || level().loc_field != null ||
      level().state_field != token_list) {
    fatal_error(BuiltinString{kStrInterwovenAlignmentPreamblesAreNotAllowed});
  }
  if (s.cur_group == align_group) {
    end_graf();
    if (fin_col()) {
      fin_row();
    }
  } else {
    off_save();
  }
}

} // namespace hxt
