// hxt::HXTexCore's vertical breaking: vert_break finds the cheapest place to break a vertical
// list for a given height (for \vsplit and for insertions that do not fit on the page), vsplit
// splits a box register with its marks of every class and \splitdiscards, and prune_page_top
// trims the glue, kerns and penalties off the top of what follows a break.
//
// Runs on the run thread, inside one turn of main control. vert_break's running heights use
// the line breaker's active_width array (free while no paragraph is being broken): [1] the
// natural height, [2..5] the stretch of each order, [6] the shrink. Like the page builder's
// totals they are never checked by TeX and wrap around at 32 bits as tex's do, so a box holding
// more than 2^31 sp of material splits as it does with tex instead of overflowing.
#include "tex/engine/ScaledArithmetic.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

using scaled::wrapping_add;
using scaled::wrapping_sub;

} // namespace

int32_t HXTexCore::vert_break(int32_t p, int32_t h, int32_t d) {
  ntexstate& s = st();
  int32_t* const active_height = s.active_width;
  int32_t& cur_height = active_height[1];
  int32_t prev_p = p; // a glue node first in the list is no breakpoint
  int32_t least_cost = awful_bad;
  int32_t best_place = null;
  for (int32_t k = 1; k <= 6; ++k) {
    active_height[k] = 0;
  }
  int32_t prev_dp = 0;
  for (;;) {
    int32_t pi = 0;
    bool breakpoint = false;
    bool heights = false;
    if (p == null) {
      pi = eject_penalty;
      breakpoint = true;
    } else {
      switch (type(p)) {
      case hlist_node:
      case vlist_node:
      case rule_node:
        cur_height = wrapping_add(wrapping_add(cur_height, prev_dp), height(p));
        prev_dp = depth(p);
        break;
      case whatsit_node:
      case mark_node:
      case ins_node:
        break;
      case glue_node:
        breakpoint = type(prev_p) < math_node;
        heights = true;
        break;
      case kern_node:
        breakpoint = link(p) != null && type(link(p)) == glue_node;
        heights = true;
        break;
      case penalty_node:
        pi = penalty(p);
        breakpoint = true;
        break;
      default:
        confusion(BuiltinString{kStrVertbreak});
      }
    }
    if (breakpoint && pi < inf_penalty) {
      int32_t b;
      if (cur_height < h) {
        if (active_height[3] != 0 || active_height[4] != 0 || active_height[5] != 0) {
          b = 0;
        } else {
          b = badness(wrapping_sub(h, cur_height), active_height[2]);
        }
      } else if (wrapping_sub(cur_height, h) > active_height[6]) {
        b = awful_bad;
      } else {
        b = badness(wrapping_sub(cur_height, h), active_height[6]);
      }
      if (b < awful_bad) {
        if (pi <= eject_penalty) {
          b = pi;
        } else if (b < inf_bad) {
          b = b + pi;
        } else {
          b = deplorable;
        }
      }
      if (b <= least_cost) {
        best_place = p;
        least_cost = b;
        s.best_height_plus_depth = wrapping_add(cur_height, prev_dp);
      }
      if (b == awful_bad || pi <= eject_penalty) {
        return best_place;
      }
    }
    if (heights) {
      int32_t q = p;
      if (type(p) == glue_node) {
        q = glue_ptr(p);
        active_height[2 + stretch_order(q)] = wrapping_add(active_height[2 + stretch_order(q)], stretch(q));
        active_height[6] = wrapping_add(active_height[6], shrink(q));
        if (shrink_order(q) != normal && shrink(q) != 0) {
          print_err(BuiltinString{kStrInfiniteGlueShrinkageFoundInBoxBeingSplit});
          help4(BuiltinString{kStrTheBoxYouAreVsplittingContainsSomeInfinitely},
                BuiltinString{kStrShrinkableGlueEGVssOrVskip0pt},
                BuiltinString{kStrSuchGlueDoesnTBelongThereButYou},
                BuiltinString{kStrSinceTheOffensiveShrinkabilityHasBeenMadeFinite});
          error();
          q = finiteShrinkCopy(p);
        }
      }
      cur_height = wrapping_add(wrapping_add(cur_height, prev_dp), width(q));
      prev_dp = 0;
    }
    if (prev_dp > d) {
      cur_height = wrapping_sub(wrapping_add(cur_height, prev_dp), d);
      prev_dp = d;
    }
    prev_p = p;
    p = link(prev_p);
  }
}

int32_t HXTexCore::prune_page_top(int32_t p, bool s) {
  ntexstate& g = st();
  int32_t prev_p = temp_head;
  link(temp_head) = p;
  // The last item saved in this call; with a non-empty split_disc on entry, its end.
  int32_t r = split_disc();
  while (r != null && link(r) != null) {
    r = link(r);
  }
  while (p != null) {
    switch (type(p)) {
    case hlist_node:
    case vlist_node:
    case rule_node: {
      int32_t const q = new_skip_param(split_top_skip_code);
      link(prev_p) = q;
      link(q) = p;
      if (width(g.temp_ptr) > height(p)) {
        width(g.temp_ptr) = wrapping_sub(width(g.temp_ptr), height(p));
      } else {
        width(g.temp_ptr) = 0;
      }
      p = null;
      break;
    }
    case whatsit_node:
    case mark_node:
    case ins_node:
      prev_p = p;
      p = link(prev_p);
      break;
    case glue_node:
    case kern_node:
    case penalty_node: {
      int32_t const q = p;
      p = link(q);
      link(q) = null;
      link(prev_p) = p;
      if (s) {
        if (split_disc() == null) {
          split_disc() = q;
        } else {
          link(r) = q;
        }
        r = q;
      } else {
        flush_node_list(q);
      }
      break;
    }
    default:
      confusion(BuiltinString{kStrPruning});
    }
  }
  return link(temp_head);
}

int32_t HXTexCore::vsplit(int32_t n, int32_t h) {
  ntexstate& s = st();
  s.cur_val = n;
  int32_t const v = fetch_box(n);
  flush_node_list(split_disc());
  split_disc() = null;
  if (sa_mark() != null && do_marks(vsplit_init, 0, sa_mark())) {
    sa_mark() = null;
  }
  if (split_first_mark() != null) {
    delete_token_ref(split_first_mark());
    split_first_mark() = null;
    delete_token_ref(split_bot_mark());
    split_bot_mark() = null;
  }
  if (v == null) {
    return null;
  }
  if (type(v) != vlist_node) {
    print_err(BuiltinString{kStrEmpty});
    print_esc(BuiltinString{kStrVsplit});
    print(BuiltinString{kStrNeedsA});
    print_esc(BuiltinString{kStrVbox});
    help2(BuiltinString{kStrTheBoxYouAreTryingToSplitIs}, BuiltinString{kStrICanTSplitSuchABoxSo});
    error();
    return null;
  }
  int32_t q = vert_break(list_ptr(v), h, split_max_depth());
  // The marks above the break become the split marks; the list is cut before q.
  int32_t p = list_ptr(v);
  if (p == q) {
    list_ptr(v) = null;
  } else {
    for (;;) {
      if (type(p) == mark_node) {
        if (mark_class(p) != 0) {
          find_sa_element(mark_val, mark_class(p), true);
          if (sa_split_first_mark(s.cur_ptr) == null) {
            sa_split_first_mark(s.cur_ptr) = mark_ptr(p);
            add_token_ref(mark_ptr(p));
          } else {
            delete_token_ref(sa_split_bot_mark(s.cur_ptr));
          }
          sa_split_bot_mark(s.cur_ptr) = mark_ptr(p);
          add_token_ref(mark_ptr(p));
        } else if (split_first_mark() == null) {
          split_first_mark() = mark_ptr(p);
          split_bot_mark() = split_first_mark();
          token_ref_count(split_first_mark()) += 2;
        } else {
          delete_token_ref(split_bot_mark());
          split_bot_mark() = mark_ptr(p);
          add_token_ref(split_bot_mark());
        }
      }
      if (link(p) == q) {
        link(p) = null;
        break;
      }
      p = link(p);
    }
  }
  q = prune_page_top(q, saving_vdiscards() > 0);
  p = list_ptr(v);
  free_node(v, box_node_size);
  if (q != null) {
    q = vpack(q, 0, additional);
  }
  changeBox(n, q); // the register keeps its level
  return vpackage(p, h, exactly, split_max_depth());
}

} // namespace hxt
