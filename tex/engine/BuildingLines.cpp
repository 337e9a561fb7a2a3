// hxt::HXTexCore's post_line_break: follows the chosen breaks through the paragraph, cuts it
// into lines (ending each with \rightskip, starting it with \leftskip, closing and reopening
// the text directions of TeX--XeT), packs each line to its width, and appends the boxes, the
// material that migrates out of them and the interline penalties to the current vertical list.
//
// Runs on the run thread, inside line_break.
#include "tex/engine/ScaledArithmetic.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

void HXTexCore::adjustLRStackForLine(int32_t q) {
  ntexstate& s = st();
  if ((subtype(q) & 1) != 0) {
    int32_t const endType = L_code * (subtype(q) / L_code) + end_M_code;
    if (s.LR_ptr != null && info(s.LR_ptr) == endType) {
      int32_t const top = s.LR_ptr;
      s.LR_ptr = link(top);
      free_avail(top);
    }
  } else {
    int32_t const entry = get_avail();
    info(entry) = L_code * (subtype(q) / L_code) + end_M_code;
    link(entry) = s.LR_ptr;
    s.LR_ptr = entry;
  }
}

void HXTexCore::post_line_break(bool d) {
  ntexstate& s = st();
  s.LR_ptr = LR_save();
  // The chain of passive nodes, reversed into text order (prev_break serves as next_break).
  {
    int32_t q = break_node(s.best_bet);
    s.cur_p = null;
    do {
      int32_t const r = q;
      q = prev_break(q);
      prev_break(r) = s.cur_p;
      s.cur_p = r;
    } while (q != null);
  }
  int32_t const first_line = firstLineNumberOfParagraph();
  int32_t cur_line = first_line;
  do {
    // Directions left open by the previous line are reopened at the start of this one.
    if (TeXXeT_en()) {
      int32_t q = link(temp_head);
      if (s.LR_ptr != null) {
        int32_t r = q;
        for (int32_t e = s.LR_ptr; e != null; e = link(e)) {
          int32_t const m = new_math(0, info(e) - 1);
          link(m) = r;
          r = m;
        }
        link(temp_head) = r;
      }
      while (q != cur_break(s.cur_p)) {
        if (!is_char_node(q) && type(q) == math_node) {
          adjustLRStackForLine(q);
        }
        q = link(q);
      }
    }

    // The end of the line: the break itself becomes or is followed by \rightskip.
    int32_t q = cur_break(s.cur_p);
    bool disc_break = false;
    bool post_disc_break = false;
    bool glueBreak = false;
    if (q != null) {
      if (type(q) == glue_node) {
        delete_glue_ref(glue_ptr(q));
        glue_ptr(q) = glue_par(right_skip_code);
        subtype(q) = right_skip_code + 1;
        add_glue_ref(glue_par(right_skip_code));
        glueBreak = true;
      } else if (type(q) == disc_node) {
        int32_t t = replace_count(q);
        int32_t r;
        if (t == 0) {
          r = link(q);
        } else {
          r = q;
          while (t > 1) {
            r = link(r);
            --t;
          }
          int32_t const last = link(r);
          r = link(last);
          link(last) = null;
          flush_node_list(link(q));
          replace_count(q) = 0;
        }
        if (post_break(q) != null) {
          int32_t p = post_break(q);
          while (link(p) != null) {
            p = link(p);
          }
          link(p) = r;
          r = post_break(q);
          post_break(q) = null;
          post_disc_break = true;
        }
        if (pre_break(q) != null) {
          int32_t p = pre_break(q);
          link(q) = p;
          while (link(p) != null) {
            p = link(p);
          }
          pre_break(q) = null;
          q = p;
        }
        link(q) = r;
        disc_break = true;
      } else if (type(q) == kern_node) {
        width(q) = 0;
      } else if (type(q) == math_node) {
        width(q) = 0;
        if (TeXXeT_en()) {
          adjustLRStackForLine(q);
        }
      }
    } else {
      q = temp_head;
      while (link(q) != null) {
        q = link(q);
      }
    }
    if (!glueBreak) {
      int32_t const r = new_param_glue(right_skip_code);
      link(r) = link(q);
      link(q) = r;
      q = r;
    }
    // Directions still open are closed in front of \rightskip.
    if (TeXXeT_en() && s.LR_ptr != null) {
      int32_t p = temp_head;
      int32_t r = link(p);
      while (r != q) {
        p = r;
        r = link(p);
      }
      for (int32_t e = s.LR_ptr; e != null; e = link(e)) {
        int32_t const m = new_math(0, info(e));
        link(p) = m;
        p = m;
      }
      link(p) = q;
    }

    // The line is detached, with \leftskip in front of it.
    {
      int32_t const rest = link(q);
      link(q) = null;
      q = link(temp_head);
      link(temp_head) = rest;
      if (glue_par(left_skip_code) != zero_glue) {
        int32_t const r = new_param_glue(left_skip_code);
        link(r) = q;
        q = r;
      }
    }

    // Packed to the line's width and appended with what migrates out of it.
    int32_t cur_width;
    int32_t cur_indent;
    if (cur_line > s.last_special_line) {
      cur_width = s.second_width;
      cur_indent = s.second_indent;
    } else if (par_shape_ptr() == null) {
      cur_width = s.first_width;
      cur_indent = s.first_indent;
    } else {
      cur_width = mem(par_shape_ptr() + 2 * cur_line).sc;
      cur_indent = mem(par_shape_ptr() + 2 * cur_line - 1).sc;
    }
    // hpack keeps its own LR stack and wants to find it empty when it is done: the stack of
    // the paragraph waits aside while the line is packed (the line's own math nodes match).
    int32_t const paragraphLR = s.LR_ptr;
    s.LR_ptr = null;
    s.adjust_tail = adjust_head;
    s.just_box = hpack(q, cur_width, exactly);
    s.LR_ptr = paragraphLR;
    shift_amount(s.just_box) = cur_indent;
    append_to_vlist(s.just_box);
    if (adjust_head != s.adjust_tail) {
      link(tail()) = link(adjust_head);
      tail() = s.adjust_tail;
    }
    s.adjust_tail = null;

    // The interline penalty.
    if (cur_line + 1 != s.best_line) {
      auto arrayValue = [this](int32_t a, int32_t k) {
        return penalty(a + (k > penalty(a) ? penalty(a) : k));
      };
      int32_t pen;
      int32_t a = equiv(inter_line_penalties_loc);
      if (a != null) {
        pen = arrayValue(a, cur_line);
      } else {
        pen = inter_line_penalty();
      }
      // Penalties add as tex's do, wrapping around at 32 bits.
      a = equiv(club_penalties_loc);
      if (a != null) {
        scaled::wrapping_add_to(pen, arrayValue(a, cur_line - first_line + 1));
      } else if (cur_line == first_line) {
        scaled::wrapping_add_to(pen, club_penalty());
      }
      a = equiv(d ? display_widow_penalties_loc : widow_penalties_loc);
      if (a != null) {
        scaled::wrapping_add_to(pen, arrayValue(a, s.best_line - cur_line - 1));
      } else if (cur_line + 2 == s.best_line) {
        scaled::wrapping_add_to(pen, d ? display_widow_penalty() : widow_penalty());
      }
      if (disc_break) {
        scaled::wrapping_add_to(pen, broken_penalty());
      }
      if (pen != 0) {
        int32_t const r = new_penalty(pen);
        link(tail()) = r;
        tail() = r;
      }
    }

    ++cur_line;
    s.cur_p = prev_break(s.cur_p);
    // The discardable nodes at the start of the next line are removed.
    if (s.cur_p != null && !post_disc_break) {
      int32_t r = temp_head;
      for (;;) {
        q = link(r);
        if (q == cur_break(s.cur_p) || is_char_node(q) || type(q) < math_node ||
            (type(q) == kern_node && subtype(q) != explicit_kern)) {
          break;
        }
        r = q;
        if (type(q) == math_node && TeXXeT_en()) {
          adjustLRStackForLine(q);
        }
      }
      if (r != temp_head) {
        link(r) = null;
        flush_node_list(link(temp_head));
        link(temp_head) = q;
      }
    }
  } while (s.cur_p != null);
  if (cur_line != s.best_line || link(temp_head) != null) {
    confusion(BuiltinString{kStrLineBreaking});
  }
  prev_graf() = s.best_line - 1;
  // The directions still open at the end of the paragraph now belong to the vertical list;
  // the LR stack itself is left empty for the next hpack (and a display's measuring).
  LR_save() = s.LR_ptr;
  s.LR_ptr = null;
}

} // namespace hxt
