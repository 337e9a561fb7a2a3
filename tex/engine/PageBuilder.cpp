// hxt::HXTexCore's page builder: build_page moves nodes from the contribution list onto the
// current page, keeps the page's running totals and those of each insertion class, prices
// every legal breakpoint with the page cost function, remembers the cheapest, and calls
// fire_up when the page is full or a break is forced. freeze_page_specs fixes a page's goal.
//
// Runs on the run thread, inside one turn of main control. The \tracingpages lines are
// written only when the job's statistics mode is on.
#include "tex/engine/ScaledArithmetic.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

using scaled::wrapping_add;
using scaled::wrapping_sub;

// a * b in the engine's 32-bit arithmetic: a product too large for 32 bits wraps, as it does
// in the published program's C form, instead of being undefined.
int32_t scaledTimes(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(a) * b));
}

} // namespace

void HXTexCore::freeze_page_specs(int32_t s) {
  ntexstate& g = st();
  g.page_contents = s;
  page_goal() = vsize();
  g.page_max_depth = max_depth();
  page_depth() = 0;
  for (int32_t k = 1; k <= 6; ++k) {
    g.page_so_far[k] = 0;
  }
  g.least_page_cost = awful_bad;
  if (tracingPagesNow()) {
    begin_diagnostic();
    print_nl(BuiltinString{kStrPercentGoalHeightEquals});
    print_scaled(page_goal());
    print(BuiltinString{kStrMaxDepth});
    print_scaled(g.page_max_depth);
    end_diagnostic(false);
  }
}

void HXTexCore::build_page() {
  ntexstate& s = st();
  if (link(contrib_head) == null || s.output_active) {
    return;
  }
  do {
    int32_t const p = link(contrib_head);
    // The last item taken from the contribution list, for \lastskip, \lastpenalty, \lastkern
    // and \lastnodetype in the outer vertical mode.
    if (s.last_glue != max_halfword) {
      delete_glue_ref(s.last_glue);
    }
    s.last_penalty = 0;
    s.last_kern = 0;
    s.last_node_type = type(p) + 1;
    if (type(p) == glue_node) {
      s.last_glue = glue_ptr(p);
      add_glue_ref(s.last_glue);
    } else {
      s.last_glue = max_halfword;
      if (type(p) == penalty_node) {
        s.last_penalty = penalty(p);
      } else if (type(p) == kern_node) {
        s.last_kern = width(p);
      }
    }

    // What becomes of p: dropped at the top of a page (discard), or moved to the page, after
    // being priced as a breakpoint with penalty pi and, for glue and kerns, updating the heights.
    bool discard = false;
    bool breakpoint = false;
    bool heights = false;
    int32_t pi = 0;
    switch (type(p)) {
    case hlist_node:
    case vlist_node:
    case rule_node:
      if (s.page_contents < box_there) {
        // The first box or rule of the page brings \topskip glue with it; the glue is taken
        // from the contribution list first.
        if (s.page_contents == empty) {
          freeze_page_specs(box_there);
        } else {
          s.page_contents = box_there;
        }
        int32_t const q = new_skip_param(top_skip_code);
        if (width(s.temp_ptr) > height(p)) {
          width(s.temp_ptr) = wrapping_sub(width(s.temp_ptr), height(p));
        } else {
          width(s.temp_ptr) = 0;
        }
        link(q) = p;
        link(contrib_head) = q;
        continue;
      }
      page_total() = wrapping_add(wrapping_add(page_total(), page_depth()), height(p));
      page_depth() = depth(p);
      break;
    case whatsit_node:
    case mark_node:
      break;
    case glue_node:
      if (s.page_contents < box_there) {
        discard = true;
      } else {
        breakpoint = type(s.page_tail) < math_node;
        heights = true;
      }
      break;
    case kern_node:
      if (s.page_contents < box_there) {
        discard = true;
      } else if (link(p) == null) {
        // Whether a kern at the end is a breakpoint depends on the node that follows it.
        return;
      } else {
        breakpoint = type(link(p)) == glue_node;
        heights = true;
      }
      break;
    case penalty_node:
      if (s.page_contents < box_there) {
        discard = true;
      } else {
        pi = penalty(p);
        breakpoint = true;
      }
      break;
    case ins_node:
      appendInsertionToPage(p);
      break;
    default:
      confusion(BuiltinString{kStrPage});
    }

    if (discard) {
      link(contrib_head) = link(p);
      link(p) = null;
      if (saving_vdiscards() > 0) {
        if (page_disc() == null) {
          page_disc() = p;
        } else {
          link(tail_page_disc()) = p;
        }
        tail_page_disc() = p;
      } else {
        flush_node_list(p);
      }
      continue;
    }
    if (breakpoint && pi < inf_penalty && pricePageBreak(p, pi)) {
      if (s.output_active) {
        return;
      }
      // The default output has shipped the page; p is still first on the contribution list.
      continue;
    }
    if (heights) {
      updatePageHeights(p);
    }
    if (page_depth() > s.page_max_depth) {
      page_total() = wrapping_sub(wrapping_add(page_total(), page_depth()), s.page_max_depth);
      page_depth() = s.page_max_depth;
    }
    link(s.page_tail) = p;
    s.page_tail = p;
    link(contrib_head) = link(p);
    link(p) = null;
  } while (link(contrib_head) != null);
  contributionTail() = contrib_head;
}

void HXTexCore::updatePageHeights(int32_t p) {
  ntexstate& s = st();
  int32_t q = p;
  if (type(p) == glue_node) {
    q = glue_ptr(p);
    s.page_so_far[2 + stretch_order(q)] = wrapping_add(s.page_so_far[2 + stretch_order(q)], stretch(q));
    page_shrink() = wrapping_add(page_shrink(), shrink(q));
    if (shrink_order(q) != normal && shrink(q) != 0) {
      print_err(BuiltinString{kStrInfiniteGlueShrinkageFoundOnCurrentPage});
      help4(BuiltinString{kStrThePageAboutToBeOutputContainsSome},
            BuiltinString{kStrShrinkableGlueEGVssOrVskip0pt},
            BuiltinString{kStrSuchGlueDoesnTBelongThereButYou},
            BuiltinString{kStrSinceTheOffensiveShrinkabilityHasBeenMadeFinite});
      error();
      q = finiteShrinkCopy(p);
    }
  }
  page_total() = wrapping_add(wrapping_add(page_total(), page_depth()), width(q));
  page_depth() = 0;
}

bool HXTexCore::pricePageBreak(int32_t p, int32_t pi) {
  ntexstate& s = st();
  int32_t b;
  if (page_total() < page_goal()) {
    if (s.page_so_far[3] != 0 || s.page_so_far[4] != 0 || s.page_so_far[5] != 0) {
      b = 0;
    } else {
      b = badness(wrapping_sub(page_goal(), page_total()), s.page_so_far[2]);
    }
  } else if (wrapping_sub(page_total(), page_goal()) > page_shrink()) {
    b = awful_bad;
  } else {
    b = badness(wrapping_sub(page_total(), page_goal()), page_shrink());
  }
  int32_t c;
  if (b < awful_bad) {
    if (pi <= eject_penalty) {
      c = pi;
    } else if (b < inf_bad) {
      c = wrapping_add(b + pi, s.insert_penalties);
    } else {
      c = deplorable;
    }
  } else {
    c = b;
  }
  if (s.insert_penalties >= 10000) {
    c = awful_bad;
  }
  if (tracingPagesNow()) {
    begin_diagnostic();
    print_nl('%');
    print(BuiltinString{kStrSpTEquals});
    print_totals();
    print(BuiltinString{kStrSpGEquals});
    print_scaled(page_goal());
    print(BuiltinString{kStrSpBEquals});
    if (b == awful_bad) {
      print_char('*');
    } else {
      print_int(b);
    }
    print(BuiltinString{kStrSpPEquals});
    print_int(pi);
    print(BuiltinString{kStrSpCEquals});
    if (c == awful_bad) {
      print_char('*');
    } else {
      print_int(c);
    }
    if (c <= s.least_page_cost) {
      print_char('#');
    }
    end_diagnostic(false);
  }
  if (c <= s.least_page_cost) {
    s.best_page_break = p;
    s.best_size = page_goal();
    s.least_page_cost = c;
    for (int32_t r = link(page_ins_head); r != page_ins_head; r = link(r)) {
      best_ins_ptr(r) = last_ins_ptr(r);
    }
  }
  if (c == awful_bad || pi <= eject_penalty) {
    fire_up(p);
    return true;
  }
  return false;
}

void HXTexCore::appendInsertionToPage(int32_t p) {
  ntexstate& s = st();
  if (s.page_contents == empty) {
    freeze_page_specs(inserts_only);
  }
  int32_t const n = subtype(p) & 0xFF;
  int32_t r = page_ins_head;
  while (n >= subtype(link(r))) {
    r = link(r);
  }
  if (subtype(r) != n) {
    // The class's first insertion on this page: a page insertion node, and the room that
    // \box n and \skip n already take.
    int32_t q = get_node(page_ins_node_size);
    link(q) = link(r);
    link(r) = q;
    r = q;
    subtype(r) = static_cast<quarterword>(n);
    type(r) = inserting;
    ensure_vbox(n);
    if (box(n) == null) {
      height(r) = 0;
    } else {
      height(r) = wrapping_add(height(box(n)), depth(box(n)));
    }
    best_ins_ptr(r) = null;
    q = skip(n);
    int32_t const h =
        count(n) == 1000 ? height(r) : scaledTimes(x_over_n(height(r), 1000), count(n));
    page_goal() = wrapping_sub(wrapping_sub(page_goal(), h), width(q));
    s.page_so_far[2 + stretch_order(q)] = wrapping_add(s.page_so_far[2 + stretch_order(q)], stretch(q));
    page_shrink() = wrapping_add(page_shrink(), shrink(q));
    if (shrink_order(q) != normal && shrink(q) != 0) {
      print_err(BuiltinString{kStrInfiniteGlueShrinkageInsertedFrom});
      print_esc(BuiltinString{kStrSkip});
      print_int(n);
      help3(BuiltinString{kStrTheCorrectionGlueForPageBreakingWithInsertions},
            BuiltinString{kStrMustHaveFiniteShrinkabilityButYouMayProceed},
            BuiltinString{kStrSinceTheOffensiveShrinkabilityHasBeenMadeFinite});
      error();
    }
  }
  if (type(r) == split_up) {
    s.insert_penalties = wrapping_add(s.insert_penalties, float_cost(p));
    return;
  }
  last_ins_ptr(r) = p;
  int32_t const delta =
      wrapping_add(wrapping_sub(wrapping_sub(page_goal(), page_total()), page_depth()), page_shrink());
  int32_t const h = count(n) == 1000 ? height(p) : scaledTimes(x_over_n(height(p), 1000), count(n));
  if ((h <= 0 || h <= delta) && wrapping_add(height(p), height(r)) <= dimen(n)) {
    page_goal() = wrapping_sub(page_goal(), h);
    height(r) = wrapping_add(height(r), height(p));
    return;
  }
  // The insertion does not fit whole: split it where the rest of the page (and \dimen n)
  // allows.
  int32_t w;
  if (count(n) <= 0) {
    w = max_dimen;
  } else {
    w = wrapping_sub(wrapping_sub(page_goal(), page_total()), page_depth());
    if (count(n) != 1000) {
      w = scaledTimes(x_over_n(w, count(n)), 1000);
    }
  }
  if (w > wrapping_sub(dimen(n), height(r))) {
    w = wrapping_sub(dimen(n), height(r));
  }
  int32_t const q = vert_break(ins_ptr(p), w, depth(p));
  height(r) = wrapping_add(height(r), s.best_height_plus_depth);
  if (tracingPagesNow()) {
    begin_diagnostic();
    print_nl(BuiltinString{kStrPercentSplit});
    print_int(n);
    print(BuiltinString{kStrSpToSp});
    print_scaled(w);
    print_char(',');
    print_scaled(s.best_height_plus_depth);
    print(BuiltinString{kStrSpPEquals});
    if (q == null) {
      print_int(eject_penalty);
    } else if (type(q) == penalty_node) {
      print_int(penalty(q));
    } else {
      print_char('0');
    }
    end_diagnostic(false);
  }
  if (count(n) != 1000) {
    s.best_height_plus_depth = scaledTimes(x_over_n(s.best_height_plus_depth, 1000), count(n));
  }
  page_goal() = wrapping_sub(page_goal(), s.best_height_plus_depth);
  type(r) = split_up;
  broken_ptr(r) = q;
  broken_ins(r) = p;
  if (q == null) {
    s.insert_penalties = wrapping_add(s.insert_penalties, eject_penalty);
  } else if (type(q) == penalty_node) {
    s.insert_penalties = wrapping_add(s.insert_penalties, penalty(q));
  }
}

} // namespace hxt
