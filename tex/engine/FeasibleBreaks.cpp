// hxt::HXTexCore's test of one legal breakpoint: try_break compares a break at cur_p with every
// active node, records the best new breaks per fitness class as active and passive nodes, keeps
// the delta nodes consistent and deactivates the nodes that can no longer reach cur_p. The
// widths are carried as running sums and differences; nothing is measured twice.
//
// Runs on the run thread, inside line_break.
#include <cstdlib>

#include "tex/engine/ScaledArithmetic.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

// Shortfall and stretch beyond which the badness is 10000 without computing it.
constexpr int32_t kHugeShortfall = 7230584;
constexpr int32_t kSmallStretch = 1663497;

// Demerits add with the two's-complement wrap of 32-bit integers, as TeX's do.
int32_t wrapped(int64_t v) {
  // Only the low 32 bits survive: 2147483647 + 1 comes back as -2147483648. Callers add in 64 bits
  // first, so no signed overflow happens before the cut.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

int32_t stretchFitness(int32_t b) {
  // Boundaries by example: 12 is still decent, 13 and 99 are loose, 100 is very loose.
  if (b > 99) {
    return very_loose_fit;
  }
  return b > 12 ? loose_fit : decent_fit;
}

} // namespace

// Sets break_width to what a line starting at cur_p would measure at cur_p itself: the background,
// corrected for discretionary text and for material that vanishes after the break. Vanishing glue
// is subtracted now because the running totals will add it later. With a background of 20 and glue
// of 5 this gives 15, and passing the glue brings it back to 20.
void HXTexCore::computeBreakWidth(int32_t break_type) {
  ntexstate& s = st();
  for (int k = 1; k <= 6; ++k) {
    s.break_width[k] = s.background[k];
  }
  int32_t p = s.cur_p;
  if (break_type > unhyphenated && s.cur_p != null) {
    int32_t t = replace_count(s.cur_p);
    int32_t v = s.cur_p;
    p = post_break(s.cur_p);
    // The replaced nodes disappear when the break is taken, so their widths come off. Afterwards v
    // is the last replaced node, or cur_p itself when the count is zero.
    while (t > 0) {
      --t;
      v = link(v);
      scaled::wrapping_sub_from(s.break_width[1], discretionaryNodeWidth(v, BuiltinString{kStrDisc1}));
    }
    while (p != null) {
      scaled::wrapping_add_to(s.break_width[1], discretionaryNodeWidth(p, BuiltinString{kStrDisc2}));
      p = link(p);
    }
    scaled::wrapping_add_to(s.break_width[1], s.disc_width);
    // With no post-break text the new line begins after the replaced nodes, so discarding starts
    // there. Otherwise p is null here and the loop below does nothing, since the post-break text
    // shields whatever follows.
    if (post_break(s.cur_p) == null) {
      p = link(v);
    }
  }
  // The discardable nodes after the break.
  while (p != null && !is_char_node(p)) {
    switch (type(p)) {
    case glue_node: {
      int32_t const g = glue_ptr(p);
      scaled::wrapping_sub_from(s.break_width[1], width(g));
      // Entry 2 holds finite stretch and entries 3 to 5 the infinite orders, so a stretch order of
      // 1 lands in entry 3. Shrink has the single entry 6.
      scaled::wrapping_sub_from(s.break_width[2 + stretch_order(g)], stretch(g));
      scaled::wrapping_sub_from(s.break_width[6], shrink(g));
      break;
    }
    case penalty_node:
      break;
    case math_node:
      scaled::wrapping_sub_from(s.break_width[1], width(p));
      break;
    case kern_node:
      // Only explicit kerns are discardable; any other kind ends the scan like ordinary material.
      if (subtype(p) != explicit_kern) {
        return;
      }
      scaled::wrapping_sub_from(s.break_width[1], width(p));
      break;
    default:
      return;
    }
    p = link(p);
  }
}

void HXTexCore::printFeasibleBreak(int32_t r, int32_t pi, int32_t b, int32_t d, bool artificial) {
  ntexstate& s = st();
  // The paragraph text up to cur_p is shown once, however many active nodes are feasible for this
  // break.
  if (s.printed_node != s.cur_p) {
    print_nl(BuiltinString{kStrEmpty});
    if (s.cur_p == null) {
      short_display(link(s.printed_node));
    } else {
      // short_display follows links until null, so the list is cut after cur_p for the call. The
      // saved link must be put back, or the rest of the paragraph would be lost.
      int32_t const saveLink = link(s.cur_p);
      link(s.cur_p) = null;
      print_nl(BuiltinString{kStrEmpty});
      short_display(link(s.printed_node));
      link(s.cur_p) = saveLink;
    }
    s.printed_node = s.cur_p;
  }
  print_nl(BuiltinString{kStrAtSign});
  if (s.cur_p == null) {
    print_esc(BuiltinString{kStrPar});
  } else if (type(s.cur_p) != glue_node) {
    switch (type(s.cur_p)) {
    case penalty_node:
      print_esc(BuiltinString{kStrPenalty});
      break;
    case disc_node:
      print_esc(BuiltinString{kStrDiscretionary});
      break;
    case kern_node:
      print_esc(BuiltinString{kStrKern});
      break;
    default:
      print_esc(BuiltinString{kStrMath});
      break;
    }
  }
  print(BuiltinString{kStrSpViaTwoAtSigns});
  if (break_node(r) == null) {
    print_char('0');
  } else {
    print_int(serial(break_node(r)));
  }
  print(BuiltinString{kStrSpBEquals});
  // A star replaces the badness of an overfull line, which try_break marks as inf_bad + 1.
  if (b > inf_bad) {
    print_char('*');
  } else {
    print_int(b);
  }
  print(BuiltinString{kStrSpPEquals});
  print_int(pi);
  print(BuiltinString{kStrSpDEquals});
  if (artificial) {
    print_char('*');
  } else {
    print_int(d);
  }
}

void HXTexCore::printNewActiveNode(int32_t q, int32_t break_type) {
  ntexstate& s = st();
  print_nl(BuiltinString{kStrTwoAtSigns});
  print_int(serial(s.passive));
  print(BuiltinString{kStrColonSpLineSp});
  // An active node stores the number of the line that will start at it, so the line just ended is
  // one less.
  print_int(line_number(q) - 1);
  print_char('.');
  print_int(fitness(q));
  if (break_type == hyphenated) {
    print_char('-');
  }
  print(BuiltinString{kStrSpTEquals});
  print_int(total_demerits(q));
  if (s.do_last_line_fit) {
    print(BuiltinString{kStrSpSEquals});
    print_scaled(active_short(q));
    print(s.cur_p == null ? BuiltinString{kStrSpAEquals} : BuiltinString{kStrSpGEquals});
    print_scaled(active_glue(q));
  }
  print(BuiltinString{kStrSpArrowTwoAtSigns});
  // The node must already be at the head of the passive list when this runs. A null predecessor is
  // the paragraph's start, printed as 0.
  if (prev_break(s.passive) == null) {
    print_char('0');
  } else {
    print_int(serial(prev_break(s.passive)));
  }
}

// Walks the active list once, with caw holding the measurements from the current active node to
// cur_p. Candidates for lines of one number gather in minimal_demerits and the best_ arrays; when
// the line number rises or the list ends, they become new nodes in front of r. Those entries must
// be at awful_bad on entry, and are put back to it after each insertion.
void HXTexCore::try_break(int32_t pi, int32_t break_type) {
  ntexstate& s = st();
  bool const tracing = tracingParagraphsNow();
  int32_t* const caw = s.cur_active_width;
  // A penalty of 10000 or more forbids the break. One of -10000 or less forces it and is clamped,
  // so -20000 also passes the later equality tests with eject_penalty.
  if (scaled::abs(pi) >= inf_penalty) {
    if (pi > 0) {
      goto exit;
    }
    pi = eject_penalty;
  }
  {
    bool no_break_yet = true;
    int32_t prev_r = active;
    int32_t prev_prev_r = null;
    int32_t old_l = 0;
    int32_t line_width = 0;
    for (int k = 1; k <= 6; ++k) {
      caw[k] = s.active_width[k];
    }
    for (;;) {
      int32_t r = link(prev_r);
      if (type(r) == delta_node) {
        for (int k = 1; k <= 6; ++k) {
          // A delta node holds the difference between the totals for the active nodes before and
          // after it, so adding it makes caw right for the next one.
          scaled::wrapping_add_to(caw[k], mem(r + k).sc);
        }
        prev_prev_r = prev_r;
        prev_r = r;
        continue;
      }
      int32_t const l = line_number(r);
      if (l > old_l) {
        if (s.minimum_demerits < awful_bad && (old_l != s.easy_line || r == active)) {
          // The best breaks at cur_p become active nodes, behind a delta node.
          if (no_break_yet) {
            // The break widths depend on cur_p alone, so one computation serves all line classes
            // in this call.
            no_break_yet = false;
            computeBreakWidth(break_type);
          }
          if (type(prev_r) == delta_node) {
            for (int k = 1; k <= 6; ++k) {
              // Reuses the delta in front instead of placing two in a row. If caw is 100 including
              // a delta of 30, and the break width is 50, the delta becomes 30 - 100 + 50 = -20,
              // which takes the earlier 70 to 50.
              mem(prev_r + k).sc =
                  scaled::wrapping_add(scaled::wrapping_sub(mem(prev_r + k).sc, caw[k]), s.break_width[k]);
            }
          } else if (prev_r == active) {
            // No active node precedes the new ones, so they become the first and active_width must
            // describe them directly.
            for (int k = 1; k <= 6; ++k) {
              s.active_width[k] = s.break_width[k];
            }
          } else {
            int32_t const q = get_node(delta_node_size);
            link(q) = r;
            type(q) = delta_node;
            subtype(q) = 0;
            for (int k = 1; k <= 6; ++k) {
              mem(q + k).sc = scaled::wrapping_sub(s.break_width[k], caw[k]);
            }
            link(prev_r) = q;
            prev_prev_r = prev_r;
            prev_r = q;
          }
          // minimum_demerits may be negative (negative penalties and demerits, or sums that
          // wrapped), so the room left below awful_bad wraps as TeX's integers do.
          int32_t const adjustment = scaled::abs(adj_demerits());
          if (adjustment >= scaled::wrapping_sub(awful_bad, s.minimum_demerits)) {
            s.minimum_demerits = awful_bad - 1;
          } else {
            scaled::wrapping_add_to(s.minimum_demerits, adjustment);
          }
          for (int32_t fit_class = very_loose_fit; fit_class <= tight_fit; ++fit_class) {
            // A class survives if it is within the absolute adj_demerits of the best, since a
            // fitness clash on the next line can cost that much. With a best of 3000 and
            // adj_demerits of 10000, classes up to 13000 get a node.
            if (s.minimal_demerits[fit_class] <= s.minimum_demerits) {
              int32_t q = get_node(passive_node_size);
              // The passive node records the break and its predecessor permanently; the active
              // node pointing to it can be freed later without losing the path back.
              link(q) = s.passive;
              s.passive = q;
              cur_break(q) = s.cur_p;
              if (s.statsMode) {
                ++s.pass_number;
                serial(q) = s.pass_number;
              }
              prev_break(q) = s.best_place[fit_class];
              q = get_node(s.active_node_size);
              break_node(q) = s.passive;
              line_number(q) = s.best_pl_line[fit_class] + 1;
              fitness(q) = static_cast<quarterword>(fit_class);
              type(q) = static_cast<quarterword>(break_type);
              total_demerits(q) = s.minimal_demerits[fit_class];
              if (s.do_last_line_fit) {
                active_short(q) = s.best_pl_short[fit_class];
                active_glue(q) = s.best_pl_glue[fit_class];
              }
              link(q) = r;
              link(prev_r) = q;
              prev_r = q;
              if (tracing) {
                printNewActiveNode(q, break_type);
              }
            }
            s.minimal_demerits[fit_class] = awful_bad;
          }
          s.minimum_demerits = awful_bad;
          if (r != active) {
            int32_t const q = get_node(delta_node_size);
            link(q) = r;
            type(q) = delta_node;
            subtype(q) = 0;
            for (int k = 1; k <= 6; ++k) {
              // Undoes the change made in front of the new nodes, so r sees its old totals: with
              // caw 100 and break width 50 this delta is +50. At the end of the list nothing
              // follows, so none is needed.
              mem(q + k).sc = scaled::wrapping_sub(caw[k], s.break_width[k]);
            }
            link(prev_r) = q;
            prev_prev_r = prev_r;
            prev_r = q;
          }
        }
        if (r == active) {
          goto exit;
        }
        if (l > s.easy_line) {
          line_width = s.second_width;
          // All later lines share one width, so their nodes form a single class. Only a line
          // number of max_halfword can still pass the test above, and the list header must carry
          // it, because the loop's exit lies inside that branch.
          old_l = max_halfword - 1;
        } else {
          old_l = l;
          if (l > s.last_special_line) {
            line_width = s.second_width;
          } else if (par_shape_ptr() == null) {
            line_width = s.first_width;
          } else {
            line_width = mem(par_shape_ptr() + 2 * l).sc;
          }
        }
      }

      // The badness and fitness of the line from r to cur_p.
      bool artificial_demerits = false;
      int32_t shortfall = scaled::wrapping_sub(line_width, caw[1]);
      int32_t b = 0;
      int32_t fit_class = decent_fit;
      int32_t g = 0;
      bool lastLineDone = false;
      if (shortfall > 0) {
        if (caw[3] != 0 || caw[4] != 0 || caw[5] != 0) {
          if (s.do_last_line_fit) {
            // The last line may copy the previous line's glue setting only if that line was
            // stretched or shrunk and the only infinite stretch here is the paragraph's own fill.
            if (s.cur_p == null && active_short(r) != 0 && active_glue(r) > 0 &&
                caw[3] == s.fill_width[0] && caw[4] == s.fill_width[1] &&
                caw[5] == s.fill_width[2]) {
              g = active_short(r) > 0 ? caw[2] : caw[6];
              if (g > 0) {
                s.arith_error = false;
                // Scales this line's glue by the previous line's ratio: 6pt of stretch after a
                // line that used 4 of 8 gives 3pt, and a last_line_fit of 500 halves that to
                // 1.5pt.
                g = fract(g, active_short(r), active_glue(r), max_dimen);
                if (last_line_fit() < 1000) {
                  g = fract(g, last_line_fit(), 1000, max_dimen);
                }
                if (s.arith_error) {
                  g = active_short(r) > 0 ? max_dimen : -max_dimen;
                }
                if (g > 0) {
                  if (g > shortfall) {
                    g = shortfall;
                  }
                  if (g > kHugeShortfall && caw[2] < kSmallStretch) {
                    b = inf_bad;
                    fit_class = very_loose_fit;
                  } else {
                    b = badness(g, caw[2]);
                    fit_class = stretchFitness(b);
                  }
                  lastLineDone = true;
                } else if (g < 0) {
                  if (scaled::wrapping_neg(g) > caw[6]) {
                    g = scaled::wrapping_neg(caw[6]);
                  }
                  b = badness(scaled::wrapping_neg(g), caw[6]);
                  fit_class = b > 12 ? tight_fit : decent_fit;
                  lastLineDone = true;
                }
              }
            }
            if (!lastLineDone) {
              shortfall = 0;
            }
          }
          if (!lastLineDone) {
            b = 0;
            fit_class = decent_fit;
          }
        } else if (shortfall > kHugeShortfall && caw[2] < kSmallStretch) {
          b = inf_bad;
          fit_class = very_loose_fit;
        } else {
          b = badness(shortfall, caw[2]);
          fit_class = stretchFitness(b);
        }
      } else {
        int32_t const excess = scaled::wrapping_neg(shortfall);
        // Glue never shrinks beyond its stated amount, so a larger excess gets a value above
        // inf_bad, marking the line overfull.
        b = excess > caw[6] ? inf_bad + 1 : badness(excess, caw[6]);
        fit_class = b > 12 ? tight_fit : decent_fit;
      }
      if (s.do_last_line_fit && !lastLineDone) {
        if (s.cur_p == null) {
          shortfall = 0;
        }
        g = shortfall > 0 ? caw[2] : (shortfall < 0 ? caw[6] : 0);
      }

      bool node_r_stays_active = false;
      bool deactivate = false;
      if (b > inf_bad || pi == eject_penalty) {
        // On the final pass the last remaining node is kept usable when nothing else has been
        // found, even for an overfull line; otherwise the active list could run empty and leave no
        // way to break the paragraph.
        if (s.final_pass && s.minimum_demerits == awful_bad && link(r) == active &&
            prev_r == active) {
          artificial_demerits = true;
        } else if (b > s.threshold) {
          deactivate = true;
        }
        node_r_stays_active = false;
      } else {
        // r stays in the list, so it becomes the predecessor before moving on. A line that is too
        // loose now may still fit at a later break.
        prev_r = r;
        if (b > s.threshold) {
          continue;
        }
        node_r_stays_active = true;
      }

      if (!deactivate) {
        // The demerits of the break, and whether it is the best so far in its class.
        int32_t d = 0;
        if (!artificial_demerits) {
          d = wrapped(int64_t{line_penalty()} + b);
          // With a line penalty of 10 and badness 20, d is 900. A penalty of 50 makes it 3400, and
          // one of -50 makes it -1600. The cap keeps the square within 32 bits.
          d = scaled::abs(d) >= 10000 ? 100000000 : scaled::wrapping_mul(d, d);
          if (pi != 0) {
            if (pi > 0) {
              d = wrapped(int64_t{d} + int64_t{pi} * pi);
            } else if (pi > eject_penalty) {
              d = wrapped(int64_t{d} - int64_t{pi} * pi);
            }
          }
          if (break_type == hyphenated && type(r) == hyphenated) {
            d = wrapped(int64_t{d} + (s.cur_p != null ? double_hyphen_demerits()
                                                       : final_hyphen_demerits()));
          }
          if (std::abs(fit_class - static_cast<int32_t>(fitness(r))) > 1) {
            d = wrapped(int64_t{d} + adj_demerits());
          }
        }
        if (tracing) {
          printFeasibleBreak(r, pi, b, d, artificial_demerits);
        }
        d = wrapped(int64_t{d} + total_demerits(r));
        // On equal demerits the active node met later wins.
        if (d <= s.minimal_demerits[fit_class]) {
          s.minimal_demerits[fit_class] = d;
          s.best_place[fit_class] = break_node(r);
          s.best_pl_line[fit_class] = l;
          if (s.do_last_line_fit) {
            s.best_pl_short[fit_class] = shortfall;
            s.best_pl_glue[fit_class] = g;
          }
          if (d < s.minimum_demerits) {
            s.minimum_demerits = d;
          }
        }
        if (node_r_stays_active) {
          continue;
        }
      }

      // Deactivating r, merging the delta nodes around it.
      link(prev_r) = link(r);
      free_node(r, s.active_node_size);
      if (prev_r == active) {
        r = link(active);
        if (type(r) == delta_node) {
          // The first active node is gone, so the delta behind it is folded into active_width,
          // which must always describe the first node left.
          for (int k = 1; k <= 6; ++k) {
            scaled::wrapping_add_to(s.active_width[k], mem(r + k).sc);
            caw[k] = s.active_width[k];
          }
          link(active) = link(r);
          free_node(r, delta_node_size);
        }
      } else if (type(prev_r) == delta_node) {
        r = link(prev_r);
        // A delta at the end of the list describes no node, so it is taken back out of caw and
        // freed.
        if (r == active) {
          for (int k = 1; k <= 6; ++k) {
            scaled::wrapping_sub_from(caw[k], mem(prev_r + k).sc);
          }
          link(prev_prev_r) = active;
          free_node(prev_r, delta_node_size);
          prev_r = prev_prev_r;
        } else if (type(r) == delta_node) {
          for (int k = 1; k <= 6; ++k) {
            // Two deltas now touch and become one: 30 followed by -10 turns into 20. The first is
            // already in caw, so only the second is added.
            scaled::wrapping_add_to(caw[k], mem(r + k).sc);
            scaled::wrapping_add_to(mem(prev_r + k).sc, mem(r + k).sc);
          }
          link(prev_r) = link(r);
          free_node(r, delta_node_size);
        }
      }
    }
  }
exit:
  // The replaced nodes of a discretionary are not shown again.
  if (s.statsMode && s.cur_p == s.printed_node && s.cur_p != null && type(s.cur_p) == disc_node) {
    for (int32_t t = replace_count(s.cur_p); t > 0; --t) {
      s.printed_node = link(s.printed_node);
    }
  }
}

} // namespace hxt
