// hxt::HXTexCore's fin_align: when the alignment's closing brace arrives, the column widths are
// fixed (spans folded from column to column), the preamble is packaged once with its \tabskip
// glue as the prototype row, every row and every entry is given the glue setting that results,
// and the rows go to the enclosing list (inside display math, between the display's penalties
// and skips).
//
// Runs on the run thread.
#include "tex/engine/ScaledArithmetic.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

// The glue ratio of an entry set to a size that differs by `excess` from its natural size.
glue_ratio entryGlueRatio(int32_t excess, int32_t total) {
  return static_cast<double>(excess) / static_cast<double>(total);
}

} // namespace

void HXTexCore::fin_align() {
  ntexstate& s = st();
  if (s.cur_group != align_group) {
    confusion(BuiltinString{kStrAlign1});
  }
  unsave();
  if (s.cur_group != align_group) {
    confusion(BuiltinString{kStrAlign0});
  }
  unsave();
  bool const inDisplay = s.nest[s.nest_ptr - 1].mode_field == mmode;
  int32_t const o = inDisplay ? display_indent() : 0;

  // Column widths. A column no entry reached gets width 0 and zero \tabskip after it; the
  // spans starting in a column are carried to the next column, less this column's width and
  // the glue after it, or raise the next column's width when they end there.
  int32_t q = link(preamble());
  int32_t p;
  do {
    flush_list(u_part(q));
    flush_list(v_part(q));
    p = link(link(q));
    if (width(q) == null_flag) {
      width(q) = 0;
      int32_t const r = link(q);
      int32_t const spec = glue_ptr(r);
      if (spec != zero_glue) {
        add_glue_ref(zero_glue);
        delete_glue_ref(spec);
        glue_ptr(r) = zero_glue;
      }
    }
    if (info(q) != end_span) {
      int32_t const t = scaled::wrapping_add(width(q), width(glue_ptr(link(q))));
      int32_t r = info(q);
      int32_t sp = end_span;
      info(sp) = p;
      int32_t n = min_quarterword + 1;
      do {
        scaled::wrapping_sub_from(width(r), t);
        int32_t const u = info(r);
        while (link(r) > n) {
          sp = info(sp);
          n = link(info(sp)) + 1;
        }
        if (link(r) < n) {
          info(r) = info(sp);
          info(sp) = r;
          --link(r);
          sp = r;
        } else {
          if (width(r) > width(info(sp))) {
            width(info(sp)) = width(r);
          }
          free_node(r, span_node_size);
        }
        r = u;
      } while (r != end_span);
    }
    type(q) = unset_node;
    span_count(q) = min_quarterword;
    height(q) = 0;
    depth(q) = 0;
    glue_order(q) = normal;
    glue_sign(q) = normal;
    glue_stretch(q) = 0;
    glue_shrink(q) = 0;
    q = p;
  } while (q != null);

  // The prototype row: the preamble packaged to the alignment's "to" or "spread" size.
  s.save_ptr -= 2;
  s.pack_begin_line = -mode_line();
  bool const horizontal = mode() == -vmode;
  if (horizontal) {
    int32_t const rule_save = overfull_rule();
    overfull_rule() = 0; // the prototype never gets an overfull rule
    p = hpack(preamble(), saved(1), saved(0));
    overfull_rule() = rule_save;
  } else {
    for (q = link(preamble()); q != null; q = link(link(q))) {
      height(q) = width(q);
      width(q) = 0;
    }
    p = vpack(preamble(), saved(1), saved(0));
    for (q = link(preamble()); q != null; q = link(link(q))) {
      width(q) = height(q);
      height(q) = 0;
    }
  }
  s.pack_begin_line = 0;

  // Every row and entry set to the prototype; rules from \noalign take its running sizes.
  q = link(head());
  int32_t prev = head();
  while (q != null) {
    if (!is_char_node(q)) {
      if (type(q) == unset_node) {
        if (horizontal) {
          type(q) = hlist_node;
          width(q) = width(p);
          if (inDisplay) {
            set_box_lr(q, dlist);
          }
        } else {
          type(q) = vlist_node;
          height(q) = height(p);
        }
        glue_order(q) = glue_order(p);
        glue_sign(q) = glue_sign(p);
        glue_set(q) = glue_set(p);
        shift_amount(q) = o;
        int32_t r = link(list_ptr(q));
        int32_t col = link(list_ptr(p));
        do {
          int32_t n = span_count(r);
          int32_t t = width(col);
          int32_t const w = t;
          int32_t u = hold_head;
          set_box_lr(r, 0);
          while (n > min_quarterword) {
            --n;
            // The \tabskip glue inside the span, set as the prototype sets it, then an empty
            // box for the next column covered.
            col = link(col);
            int32_t const v = glue_ptr(col);
            link(u) = new_glue(v);
            u = link(u);
            subtype(u) = tab_skip_code + 1;
            scaled::wrapping_add_to(t, width(v));
            if (glue_sign(p) == stretching) {
              if (stretch_order(v) == glue_order(p)) {
                scaled::wrapping_add_to(t, pround(glue_set(p) * static_cast<double>(stretch(v))));
              }
            } else if (glue_sign(p) == shrinking) {
              if (shrink_order(v) == glue_order(p)) {
                scaled::wrapping_sub_from(t, pround(glue_set(p) * static_cast<double>(shrink(v))));
              }
            }
            col = link(col);
            link(u) = new_null_box();
            u = link(u);
            scaled::wrapping_add_to(t, width(col));
            if (horizontal) {
              width(u) = width(col);
            } else {
              type(u) = vlist_node;
              height(u) = width(col);
            }
          }
          int32_t x;
          if (horizontal) {
            height(r) = height(q);
            depth(r) = depth(q);
            x = width(r);
          } else {
            width(r) = width(q);
            x = height(r);
          }
          // The entry's glue set for the size t; glue_stretch and glue_shrink share words
          // with glue_set and shift_amount, so they are read before those are written.
          if (t == x) {
            glue_sign(r) = normal;
            glue_order(r) = normal;
            glue_set(r) = 0.0;
          } else if (t > x) {
            glue_sign(r) = stretching;
            int32_t const total = glue_stretch(r);
            glue_set(r) = total == 0 ? 0.0 : entryGlueRatio(scaled::wrapping_sub(t, x), total);
          } else {
            glue_order(r) = glue_sign(r);
            glue_sign(r) = shrinking;
            int32_t const total = glue_shrink(r);
            if (total == 0) {
              glue_set(r) = 0.0;
            } else if (glue_order(r) == normal && scaled::wrapping_sub(x, t) > total) {
              glue_set(r) = 1.0;
            } else {
              glue_set(r) = entryGlueRatio(scaled::wrapping_sub(x, t), total);
            }
          }
          if (horizontal) {
            width(r) = w;
            type(r) = hlist_node;
          } else {
            height(r) = w;
            type(r) = vlist_node;
          }
          shift_amount(r) = 0;
          if (u != hold_head) {
            link(u) = link(r);
            link(r) = link(hold_head);
            r = u;
          }
          r = link(link(r));
          col = link(link(col));
        } while (r != null);
      } else if (type(q) == rule_node) {
        if (is_running(width(q))) {
          width(q) = width(p);
        }
        if (is_running(height(q))) {
          height(q) = height(p);
        }
        if (is_running(depth(q))) {
          depth(q) = depth(p);
        }
        if (o != 0) {
          int32_t const r = link(q);
          link(q) = null;
          q = hpack(q, 0, additional);
          shift_amount(q) = o;
          link(q) = r;
          link(prev) = q;
        }
      }
    }
    prev = q;
    q = link(q);
  }
  flush_node_list(p);
  pop_alignment();

  // The rows go to the enclosing list.
  memory_word const aux_save = aux();
  p = link(head());
  q = tail();
  pop_nest();
  if (mode() == mmode) {
    finishDisplayAlignment(p, q, aux_save);
    return;
  }
  aux() = aux_save;
  link(tail()) = p;
  if (p != null) {
    tail() = q;
  }
  if (mode() == vmode) {
    mainControlBuildPage();
  }
}

void HXTexCore::finishDisplayAlignment(int32_t p, int32_t q, memory_word const& aux_save) {
  ntexstate& s = st();
  do_assignments();
  if (s.cur_cmd != math_shift) {
    print_err(BuiltinString{kStrMissingDoubleDollarInserted});
    help2(BuiltinString{kStrDisplaysCanUseSpecialAlignmentsLikeEqalignno},
          BuiltinString{kStrOnlyIfNothingButTheAlignmentItselfIs});
    back_error();
  } else {
    get_x_token();
    if (s.cur_cmd != math_shift) {
      print_err(BuiltinString{kStrDisplayMathShouldEndWith});
      help2(BuiltinString{kStrTheThatIJustSawSupposedlyMatchesA},
            BuiltinString{kStrSoIShallAssumeThatYouTypedBoth});
      back_error();
    }
  }
  flush_node_list(LR_box());
  pop_nest();
  tailAppend(new_penalty(pre_display_penalty()));
  tailAppend(new_param_glue(above_display_skip_code));
  link(tail()) = p;
  if (p != null) {
    tail() = q;
  }
  tailAppend(new_penalty(post_display_penalty()));
  tailAppend(new_param_glue(below_display_skip_code));
  prev_depth() = aux_save.sc;
  resume_after_display();
}

} // namespace hxt
