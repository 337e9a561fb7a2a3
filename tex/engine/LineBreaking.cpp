// hxt::HXTexCore's paragraph builder: line_break prepares the paragraph, runs up to three
// passes of the active-list search (without hyphenation, with it, and with
// \emergencystretch), chooses the breaks with \looseness in mind, lets post_line_break build
// the lines and frees the break nodes. kern_break, finite_shrink and the clean-up live here
// too; try_break is in FeasibleBreaks.cpp.
//
// Runs on the run thread, inside one turn of main control.
#include <cstdlib>

#include "tex/engine/ScaledArithmetic.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

// line_break samples this once before its passes, while finite_shrink asks afresh on each side of
// its error message.
bool HXTexCore::tracingParagraphsNow() {
  return st().statsMode && tracing_paragraphs() > 0;
}

// Replaces glue specification p by a copy whose shrink has normal order, and gives up the caller's
// reference to p. The caller must store the result where p stood, as line_break does for glue_par
// and glue_ptr, because p may be freed here.
int32_t HXTexCore::finite_shrink(int32_t p) {
  ntexstate& s = st();
  // line_break sets this flag once per paragraph. Ten glues with infinite shrink thus give one
  // error, yet all ten are made finite.
  if (s.no_shrink_error_yet) {
    s.no_shrink_error_yet = false;
    // The error interrupts the paragraph's trace: the diagnostic is closed around it.
    if (tracingParagraphsNow()) {
      end_diagnostic(true);
    }
    print_err(BuiltinString{kStrInfiniteGlueShrinkageFoundInAParagraph});
    help5(BuiltinString{kStrTheParagraphJustEndedIncludesSomeGlueThat},
          BuiltinString{kStrInfiniteShrinkabilityEGHskip0ptMinus1fil},
          BuiltinString{kStrSuchGlueDoesnTBelongThereItAllows},
          BuiltinString{kStrOfAnyLengthToFitOnOneLine},
          BuiltinString{kStrSinceTheOffensiveShrinkabilityHasBeenMadeFinite});
    error();
    if (tracingParagraphsNow()) {
      begin_diagnostic();
    }
  }
  int32_t const q = new_spec(p);
  shrink_order(q) = normal;
  delete_glue_ref(p);
  return q;
}

// Expects s.cur_p to be an explicit kern or a math node. The break is tried before the node's
// width is added, so a line that ends here does not count it.
void HXTexCore::kern_break(bool auto_breaking) {
  ntexstate& s = st();
  int32_t const next = link(s.cur_p);
  if (!is_char_node(next) && auto_breaking && type(next) == glue_node) {
    try_break(0, unhyphenated);
  }
  scaled::wrapping_add_to(s.active_width[1], width(s.cur_p));
}

// Walks the active list round to its head, then the passive list to null, using s.cur_p to hold
// the successor while a node is freed. Neither list head is reset: line_break sets both at the
// start of a pass.
void HXTexCore::cleanBreakNodesFromActiveList() {
  ntexstate& s = st();
  int32_t q = link(active);
  while (q != active) {
    s.cur_p = link(q);
    // The size must be the one the nodes were allocated with. That is why line_break leaves
    // s.active_node_size alone even when it turns s.do_last_line_fit off after the passes.
    free_node(q, type(q) == delta_node ? delta_node_size : s.active_node_size);
    q = s.cur_p;
  }
  q = s.passive;
  while (q != null) {
    s.cur_p = link(q);
    free_node(q, passive_node_size);
    q = s.cur_p;
  }
}

// Measures one node of a discretionary's pre-break text or of the nodes it replaces. Node types
// without a width here end in confusion, and `bad` tells which of the two lists held the node.
int32_t HXTexCore::discretionaryNodeWidth(int32_t p, BuiltinString bad) {
  if (is_char_node(p)) {
    return hxtexGetCharacterWidth(font(p), character(p));
  }
  switch (type(p)) {
  case ligature_node:
    return hxtexGetCharacterWidth(font(lig_char(p)), character(lig_char(p)));
  case hlist_node:
  case vlist_node:
  case rule_node:
  case kern_node:
    return width(p);
  case whatsit_node:
    if (subtype(p) == native_word_node) {
      return width(p);
    }
    break;
  default:
    break;
  }
  confusion(bad);
}

// Needs a non-empty list at the current nest level; end_graf tests for that. The parameter d only
// goes on to post_line_break.
void HXTexCore::line_break(bool d) {
  ntexstate& s = st();
  // The paragraph ends with a penalty of 10000 (its final glue, if any, becomes that penalty)
  // and the \parfillskip glue.
  s.pack_begin_line = mode_line();
  link(temp_head) = link(head());
  if (is_char_node(tail()) || type(tail()) != glue_node) {
    tailAppend(new_penalty(inf_penalty));
  } else {
    // The glue node turns into a penalty in place. Its specification and leaders are released
    // before the penalty is stored, since in TeX's node layout the penalty occupies the word that
    // held both pointers.
    type(tail()) = penalty_node;
    delete_glue_ref(glue_ptr(tail()));
    flush_node_list(leader_ptr(tail()));
    penalty(tail()) = inf_penalty;
  }
  link(tail()) = new_param_glue(par_fill_skip_code);
  s.last_line_fill = link(tail());
  // new_graf packed these three values. Minimums 2 and 3 with language 0 give (2*64 + 3)*65536 =
  // 8585216; dividing by 4194304 yields 2, and 131 % 64 yields 3. They must be read before
  // pop_nest, after which prev_graf() belongs to the enclosing level.
  s.init_cur_lang = prev_graf() % 65536;
  s.init_l_hyf = prev_graf() / 4194304;
  s.init_r_hyf = (prev_graf() / 65536) % 64;
  pop_nest();

  // The background: \leftskip and \rightskip, made finite first.
  s.no_shrink_error_yet = true;
  for (int32_t const code : {left_skip_code, right_skip_code}) {
    int32_t const q = glue_par(code);
    if (shrink_order(q) != normal && shrink(q) != 0) {
      glue_par(code) = finite_shrink(q);
    }
  }
  int32_t const ls = glue_par(left_skip_code);
  int32_t const rs = glue_par(right_skip_code);
  // Slot 1 holds the width, slots 2 to 5 the stretch of each order, and slot 6 the shrink. One
  // slot is enough for shrink because infinite shrink was removed above.
  s.background[1] = scaled::wrapping_add(width(ls), width(rs));
  for (int k = 2; k <= 6; ++k) {
    s.background[k] = 0;
  }
  scaled::wrapping_add_to(s.background[2 + stretch_order(ls)], stretch(ls));
  scaled::wrapping_add_to(s.background[2 + stretch_order(rs)], stretch(rs));
  s.background[6] = scaled::wrapping_add(shrink(ls), shrink(rs));

  s.do_last_line_fit = false;
  s.active_node_size = active_node_size_normal;
  if (last_line_fit() > 0) {
    int32_t const q = glue_ptr(s.last_line_fill);
    // Fitting the last line needs infinite stretch in \parfillskip and none in the side skips.
    // fill_width has slots for the infinite orders only, hence the index one below the order.
    if (stretch(q) > 0 && stretch_order(q) > normal && s.background[3] == 0 &&
        s.background[4] == 0 && s.background[5] == 0) {
      s.do_last_line_fit = true;
      s.active_node_size = active_node_size_extended;
      s.fill_width[0] = 0;
      s.fill_width[1] = 0;
      s.fill_width[2] = 0;
      s.fill_width[stretch_order(q) - 1] = stretch(q);
    }
  }

  s.minimum_demerits = awful_bad;
  for (int32_t& m : s.minimal_demerits) {
    m = awful_bad;
  }

  // The line widths.
  if (par_shape_ptr() == null) {
    if (hang_indent() == 0) {
      s.last_special_line = 0;
      s.second_width = hsize();
      s.second_indent = 0;
    } else {
      // \hangafter and \hangindent may be -2^31 (a register advanced past its range): their
      // magnitudes and the narrowed width wrap as TeX's integers do.
      s.last_special_line = scaled::abs(hang_after());
      int32_t const narrowed = scaled::wrapping_sub(hsize(), scaled::abs(hang_indent()));
      int32_t const indent = hang_indent() >= 0 ? hang_indent() : 0;
      // With \hsize 300pt, \hangindent 20pt and \hangafter -2, the first two lines are 280pt wide
      // and indented by 20pt, and later ones are 300pt. With \hangafter 2 the roles swap. A
      // negative \hangindent narrows the lines too but leaves the indent 0.
      if (hang_after() < 0) {
        s.first_width = narrowed;
        s.first_indent = indent;
        s.second_width = hsize();
        s.second_indent = 0;
      } else {
        s.first_width = hsize();
        s.first_indent = 0;
        s.second_width = narrowed;
        s.second_indent = indent;
      }
    }
  } else {
    // The shape holds its line count, then pairs of indent and width; the last pair also serves
    // all later lines. For three lines last_special_line is 2, the width is at offset 6 and the
    // indent at offset 5.
    s.last_special_line = info(par_shape_ptr()) - 1;
    s.second_width = mem(par_shape_ptr() + 2 * (s.last_special_line + 1)).sc;
    s.second_indent = mem(par_shape_ptr() + 2 * s.last_special_line + 1).sc;
  }
  // Beyond easy_line the search need not tell line numbers apart. A nonzero \looseness compares
  // breaks by their line count, so then no line may count as easy.
  s.easy_line = looseness() == 0 ? s.last_special_line : max_halfword;

  // The passes.
  bool const tracing = tracingParagraphsNow();
  s.threshold = pretolerance();
  // A negative \pretolerance skips the pass without hyphenation. In either case the hyphenating
  // pass is the final one unless \emergencystretch is positive.
  if (s.threshold >= 0) {
    if (tracing) {
      begin_diagnostic();
      print_nl(BuiltinString{kStrFirstpass});
    }
    s.second_pass = false;
    s.final_pass = false;
  } else {
    s.threshold = tolerance();
    s.second_pass = true;
    s.final_pass = emergency_stretch() <= 0;
    if (tracing) {
      begin_diagnostic();
    }
  }
  for (;;) {
    // TeX gives an overfull line a badness one above inf_bad, so a higher threshold would let such
    // lines pass as feasible.
    if (s.threshold > inf_bad) {
      s.threshold = inf_bad;
    }
    if (s.second_pass) {
      s.cur_lang = s.init_cur_lang;
      s.l_hyf = s.init_l_hyf;
      s.r_hyf = s.init_r_hyf;
      prepareHyphenatingPass();
    }
    // The paragraph's start is the first active node.
    int32_t q = get_node(s.active_node_size);
    type(q) = unhyphenated;
    fitness(q) = decent_fit;
    link(q) = active;
    break_node(q) = null;
    line_number(q) = firstLineNumberOfParagraph();
    total_demerits(q) = 0;
    if (s.do_last_line_fit) {
      active_short(q) = 0;
      active_glue(q) = 0;
    }
    link(active) = q;
    for (int k = 1; k <= 6; ++k) {
      s.active_width[k] = s.background[k];
    }
    s.passive = null;
    s.printed_node = temp_head;
    s.pass_number = 0;
    s.font_in_short_display = null_font;

    s.cur_p = link(temp_head);
    bool auto_breaking = true;
    int32_t prev_p = s.cur_p;
    // The active list is empty when its head links to itself. No feasible line can then be
    // continued, so the walk stops early and the pass fails.
    while (s.cur_p != null && link(active) != active) {
      if (is_char_node(s.cur_p)) {
        prev_p = s.cur_p;
        // One font at a time, as hpack measures a run.
        int32_t c = s.cur_p;
        int32_t w = s.active_width[1];
        do {
          int32_t const f = font(c);
          KeptFont const* kept = keptFont(f);
          CharacterMetricsTable const table = kept != nullptr ? kept->metrics : CharacterMetricsTable{};
          do {
            char32_t const code = character(c);
            uint32_t const index = code - table.first;
            c = link(c);
            // A code below table.first wraps to a huge unsigned index and fails this test too, as
            // does any code of a font without a kept table. After the font is asked, the inner
            // loop ends so that the table is looked up again.
            if (index >= table.count) {
              scaled::wrapping_add_to(w, characterWidthFromFont(f, code));
              break;
            }
            scaled::wrapping_add_to(w, static_cast<int32_t>(table.entries[index].width));
          } while (is_char_node(c) && font(c) == f);
        } while (is_char_node(c));
        s.cur_p = c;
        s.active_width[1] = w;
      }
      // A run of characters cannot end the list, because the \parfillskip glue was appended behind
      // it. The type can therefore be read without a null test.
      int32_t const p = s.cur_p;
      switch (type(p)) {
      case hlist_node:
      case vlist_node:
      case rule_node:
        scaled::wrapping_add_to(s.active_width[1], width(p));
        break;
      case whatsit_node:
        if (subtype(p) == language_node) {
          updateLanguageParameters(p);
        } else if (subtype(p) == native_word_node) {
          scaled::wrapping_add_to(s.active_width[1], width(p));
        }
        break;
      case glue_node: {
        if (auto_breaking) {
          // Glue is a breakpoint only after something that is not discarded at a break. Since
          // prev_p starts as the first node itself, glue at the very start of the paragraph is
          // never one.
          if (is_char_node(prev_p) || type(prev_p) < math_node ||
              (type(prev_p) == kern_node && subtype(prev_p) != explicit_kern)) {
            try_break(0, unhyphenated);
          }
        }
        int32_t g = glue_ptr(p);
        if (shrink_order(g) != normal && shrink(g) != 0) {
          glue_ptr(p) = finite_shrink(g);
          g = glue_ptr(p);
        }
        scaled::wrapping_add_to(s.active_width[1], width(g));
        scaled::wrapping_add_to(s.active_width[2 + stretch_order(g)], stretch(g));
        scaled::wrapping_add_to(s.active_width[6], shrink(g));
        // The word is hyphenated while it still lies ahead, so this same walk meets its new
        // discretionaries.
        if (s.second_pass && auto_breaking) {
          hyphenateFollowingWord();
        }
        break;
      }
      case kern_node:
        if (subtype(p) == explicit_kern) {
          kern_break(auto_breaking);
        } else {
          scaled::wrapping_add_to(s.active_width[1], width(p));
        }
        break;
      case ligature_node:
        scaled::wrapping_add_to(s.active_width[1],
                                hxtexGetCharacterWidth(font(lig_char(p)), character(lig_char(p))));
        break;
      case disc_node: {
        // The pre-break text counts only for a line ending here: with 200pt so far and a 3pt
        // hyphen, try_break sees 203pt and the walk goes on from 200pt. The replaced nodes are
        // then added, for a line that runs on.
        int32_t t = pre_break(p);
        s.disc_width = 0;
        if (t == null) {
          try_break(ex_hyphen_penalty(), hyphenated);
        } else {
          do {
            scaled::wrapping_add_to(s.disc_width, discretionaryNodeWidth(t, BuiltinString{kStrDisc3}));
            t = link(t);
          } while (t != null);
          scaled::wrapping_add_to(s.active_width[1], s.disc_width);
          try_break(hyphen_penalty(), hyphenated);
          scaled::wrapping_sub_from(s.active_width[1], s.disc_width);
        }
        int32_t r = replace_count(p);
        t = link(p);
        while (r > 0) {
          scaled::wrapping_add_to(s.active_width[1], discretionaryNodeWidth(t, BuiltinString{kStrDisc4}));
          --r;
          t = link(t);
        }
        prev_p = p;
        s.cur_p = t;
        // s.cur_p already stands behind the replaced nodes, so the step at the end of the loop
        // must not run.
        continue;
      }
      case math_node:
        // An even subtype begins a formula and stops breaks at glue, an odd one ends it and allows
        // them again. Direction nodes, from L_code up, leave the setting as it was.
        if (subtype(p) < L_code) {
          auto_breaking = (subtype(p) & 1) != 0;
        }
        kern_break(auto_breaking);
        break;
      case penalty_node:
        try_break(penalty(p), unhyphenated);
        break;
      case mark_node:
      case ins_node:
      case adjust_node:
        break;
      default:
        confusion(BuiltinString{kStrLineBreaking});
      }
      prev_p = s.cur_p;
      s.cur_p = link(s.cur_p);
    }

    bool done = false;
    if (s.cur_p == null) {
      try_break(eject_penalty, hyphenated);
      if (link(active) != active) {
        // The best of the active nodes, the first winning a tie.
        int32_t r = link(active);
        s.fewest_demerits = awful_bad;
        do {
          if (type(r) != delta_node && total_demerits(r) < s.fewest_demerits) {
            s.fewest_demerits = total_demerits(r);
            s.best_bet = r;
          }
          r = link(r);
        } while (r != active);
        s.best_line = line_number(s.best_bet);
        if (looseness() == 0) {
          done = true;
        } else {
          r = link(active);
          s.actual_looseness = 0;
          do {
            if (type(r) != delta_node) {
              s.line_diff = line_number(r) - s.best_line;
              // Moves towards \looseness without passing it. For \looseness 2 and differences 1, 2
              // and 3 in turn, 1 and then 2 are taken, and 3 is refused because 2 >= 3 fails. At
              // an equal difference fewer demerits win.
              if ((s.line_diff < s.actual_looseness && looseness() <= s.line_diff) ||
                  (s.line_diff > s.actual_looseness && looseness() >= s.line_diff)) {
                s.best_bet = r;
                s.actual_looseness = s.line_diff;
                s.fewest_demerits = total_demerits(r);
              } else if (s.line_diff == s.actual_looseness &&
                         total_demerits(r) < s.fewest_demerits) {
                s.best_bet = r;
                s.fewest_demerits = total_demerits(r);
              }
            }
            r = link(r);
          } while (r != active);
          s.best_line = line_number(s.best_bet);
          // A pass that misses the wanted line count is repeated with more freedom, unless it was
          // the last; then the nearest result stands.
          done = s.actual_looseness == looseness() || s.final_pass;
        }
      }
    }
    if (done) {
      break;
    }
    cleanBreakNodesFromActiveList();
    if (!s.second_pass) {
      if (tracing) {
        print_nl(BuiltinString{kStrSecondpass});
      }
      s.threshold = tolerance();
      s.second_pass = true;
      s.final_pass = emergency_stretch() <= 0;
    } else {
      if (tracing) {
        print_nl(BuiltinString{kStrEmergencypass});
      }
      // Each pass copies the background into active_width, so every line is now judged as if it
      // had this much more stretch. The paragraph's own glue is unchanged.
      scaled::wrapping_add_to(s.background[2], emergency_stretch());
      s.final_pass = true;
    }
  }
  if (tracing) {
    end_diagnostic(true);
    normalize_selector();
  }

  if (s.do_last_line_fit) {
    if (active_short(s.best_bet) == 0) {
      s.do_last_line_fit = false;
    } else {
      // The last line gets a glue of fixed width in place of the stretching one. The change goes
      // into a private copy, because the \parfillskip specification may be shared.
      int32_t const q = new_spec(glue_ptr(s.last_line_fill));
      delete_glue_ref(glue_ptr(s.last_line_fill));
      scaled::wrapping_add_to(width(q), scaled::wrapping_sub(active_short(s.best_bet), active_glue(s.best_bet)));
      stretch(q) = 0;
      glue_ptr(s.last_line_fill) = q;
    }
  }

  post_line_break(d);
  cleanBreakNodesFromActiveList();
  s.pack_begin_line = 0;
}

} // namespace hxt
