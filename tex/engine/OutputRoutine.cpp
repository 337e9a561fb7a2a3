// hxt::HXTexCore's output routine: fire_up packs the current page, broken at the best
// breakpoint, into \box255, moves the page's insertions into their boxes (or holds them over),
// updates the marks of every class and starts \output, or ships \box255 itself when there is
// no \output or the routine has fired too often without shipping a page. finishOutputGroup is
// the closing brace of the output routine.
//
// Runs on the run thread, inside one turn of main control.
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

void HXTexCore::fire_up(int32_t c) {
  ntexstate& s = st();
  if (type(s.best_page_break) == penalty_node) {
    geq_word_define(int_base + output_penalty_code, penalty(s.best_page_break));
    penalty(s.best_page_break) = inf_penalty;
  } else {
    geq_word_define(int_base + output_penalty_code, inf_penalty);
  }
  if (sa_mark() != null && do_marks(fire_up_init, 0, sa_mark())) {
    sa_mark() = null;
  }
  if (bot_mark() != null) {
    if (top_mark() != null) {
      delete_token_ref(top_mark());
    }
    top_mark() = bot_mark();
    add_token_ref(top_mark());
    if (first_mark() != null) {
      delete_token_ref(first_mark());
    }
    first_mark() = null;
  }
  if (c == s.best_page_break) {
    s.best_page_break = null; // c is not on the page yet: the whole page goes
  }
  if (box(255) != null) {
    print_err(BuiltinString{kStrEmpty});
    print_esc(BuiltinString{kStrBox});
    print(BuiltinString{kStr255IsNotVoid});
    help2(BuiltinString{kStrYouShouldnTUseBox255ExceptInOutput},
          BuiltinString{kStrProceedAndILlDiscardItsPresentContents});
    box_error(255);
  }
  s.insert_penalties = 0; // from here on, the number of insertions held over
  int32_t const savedSplitTopSkip = glue_par(split_top_skip_code);
  if (holding_inserts() <= 0) {
    // Each insertion box that receives material becomes a queue: last_ins_ptr is its end.
    for (int32_t r = link(page_ins_head); r != page_ins_head; r = link(r)) {
      if (best_ins_ptr(r) == null) {
        continue;
      }
      int32_t const n = subtype(r);
      ensure_vbox(n);
      if (box(n) == null) {
        box(n) = new_null_box();
      }
      int32_t p = box(n) + list_offset;
      while (link(p) != null) {
        p = link(p);
      }
      last_ins_ptr(r) = p;
    }
  }
  PageWalk const walk = distributePageMaterial();
  glue_par(split_top_skip_code) = savedSplitTopSkip;

  // The material from the break on goes back in front of the contribution list.
  int32_t const p = s.best_page_break;
  if (p != null) {
    if (link(contrib_head) == null) {
      contributionTail() = s.page_tail;
    }
    link(s.page_tail) = link(contrib_head);
    link(contrib_head) = p;
    link(walk.prevLast) = null;
  }
  // Packing \box255 reports no underfull or overfull box.
  int32_t const savedVbadness = vbadness();
  int32_t const savedVfuzz = vfuzz();
  vbadness() = inf_bad;
  vfuzz() = max_dimen;
  box(255) = vpackage(link(page_head), s.best_size, exactly, s.page_max_depth);
  vbadness() = savedVbadness;
  vfuzz() = savedVfuzz;
  if (s.last_glue != max_halfword) {
    delete_glue_ref(s.last_glue);
  }
  // A new current page, topped by the insertions held over.
  startEmptyPage();
  if (walk.heldTail != hold_head) {
    link(page_head) = link(hold_head);
    s.page_tail = walk.heldTail;
  }
  for (int32_t r = link(page_ins_head); r != page_ins_head;) {
    int32_t const next = link(r);
    free_node(r, page_ins_node_size);
    r = next;
  }
  link(page_ins_head) = page_ins_head;
  if (sa_mark() != null && do_marks(fire_up_done, 0, sa_mark())) {
    sa_mark() = null;
  }
  if (top_mark() != null && first_mark() == null) {
    first_mark() = top_mark();
    add_token_ref(top_mark());
  }

  if (equiv(output_routine_loc) != null) {
    if (s.dead_cycles < max_dead_cycles()) {
      s.output_active = true;
      ++s.dead_cycles;
      push_nest();
      mode() = -vmode;
      prev_depth() = ignore_depth;
      mode_line() = -s.line;
      begin_token_list(equiv(output_routine_loc), output_text);
      new_save_level(output_group);
      normal_paragraph();
      scan_left_brace();
      return;
    }
    print_err(BuiltinString{kStrOutputLoop});
    print_int(s.dead_cycles);
    print(BuiltinString{kStrConsecutiveDeadCycles});
    help3(BuiltinString{kStrIVeConcludedThatYourOutputIsAwry},
          BuiltinString{kStrShipoutSoIMShippingBox255OutMyself},
          BuiltinString{kStrIncreaseMaxdeadcyclesIfYouWantMeToBe});
    error();
  }

  // The default output: held-over insertions go back in front of the contribution list and
  // \box255 is shipped.
  pageBackToContributions();
  // A shipped page ends the run of dead cycles whatever becomes of it: the count must not keep
  // growing when a page cannot be written, or \end would fire the output routine for ever.
  s.dead_cycles = 0;
  shipPage(box(255)); // \box255 stays set while the page ships, as \write texts may ask for it
  box(255) = null;
}

HXTexCore::PageWalk HXTexCore::distributePageMaterial() {
  ntexstate& s = st();
  int32_t q = hold_head;
  link(q) = null;
  int32_t prev_p = page_head;
  int32_t p = link(prev_p);
  while (p != s.best_page_break) {
    if (type(p) == ins_node) {
      if (holding_inserts() <= 0) {
        int32_t r = link(page_ins_head);
        while (subtype(r) != subtype(p)) {
          r = link(r);
        }
        bool wait = false;
        if (best_ins_ptr(r) == null) {
          wait = true;
        } else {
          int32_t t = last_ins_ptr(r);
          link(t) = ins_ptr(p);
          if (best_ins_ptr(r) == p) {
            // The last insertion of the class that fits: the box is finished, and a split
            // insertion keeps its remainder for the next page.
            if (type(r) == split_up && broken_ins(r) == p && broken_ptr(r) != null) {
              while (link(t) != broken_ptr(r)) {
                t = link(t);
              }
              link(t) = null;
              glue_par(split_top_skip_code) = split_top_ptr(p);
              ins_ptr(p) = prune_page_top(broken_ptr(r), false);
              if (ins_ptr(p) != null) {
                s.temp_ptr = vpack(ins_ptr(p), 0, additional);
                height(p) = scaled::wrapping_add(height(s.temp_ptr), depth(s.temp_ptr));
                free_node(s.temp_ptr, box_node_size);
                wait = true;
              }
            }
            best_ins_ptr(r) = null;
            int32_t const n = subtype(r);
            s.temp_ptr = list_ptr(box(n));
            free_node(box(n), box_node_size);
            box(n) = vpack(s.temp_ptr, 0, additional);
          } else {
            while (link(t) != null) {
              t = link(t);
            }
            last_ins_ptr(r) = t;
          }
        }
        link(prev_p) = link(p);
        link(p) = null;
        if (wait) {
          link(q) = p;
          q = p;
          ++s.insert_penalties;
        } else {
          delete_glue_ref(split_top_ptr(p));
          free_node(p, ins_node_size);
        }
        p = prev_p;
      }
    } else if (type(p) == mark_node) {
      if (mark_class(p) != 0) {
        find_sa_element(mark_val, mark_class(p), true);
        if (sa_first_mark(s.cur_ptr) == null) {
          sa_first_mark(s.cur_ptr) = mark_ptr(p);
          add_token_ref(mark_ptr(p));
        }
        if (sa_bot_mark(s.cur_ptr) != null) {
          delete_token_ref(sa_bot_mark(s.cur_ptr));
        }
        sa_bot_mark(s.cur_ptr) = mark_ptr(p);
        add_token_ref(mark_ptr(p));
      } else {
        if (first_mark() == null) {
          first_mark() = mark_ptr(p);
          add_token_ref(first_mark());
        }
        if (bot_mark() != null) {
          delete_token_ref(bot_mark());
        }
        bot_mark() = mark_ptr(p);
        add_token_ref(bot_mark());
      }
    }
    prev_p = p;
    p = link(prev_p);
  }
  return PageWalk{q, prev_p};
}

void HXTexCore::finishOutputGroup() {
  ntexstate& s = st();
  if (loc() != null || (token_type() != output_text && token_type() != backed_up)) {
    print_err(BuiltinString{kStrUnbalancedOutputRoutine});
    help2(BuiltinString{kStrYourSneakyOutputRoutineHasProblematicSAnd},
          BuiltinString{kStrICanTHandleThatVeryWellGood});
    error();
    do {
      get_token();
    } while (loc() != null);
  }
  end_token_list();
  end_graf();
  unsave();
  s.output_active = false;
  s.insert_penalties = 0;
  if (box(255) != null) {
    print_err(BuiltinString{kStrOutputRoutineDidnTUseAllOf});
    print_esc(BuiltinString{kStrBox});
    print_int(255);
    help3(BuiltinString{kStrYourOutputCommandsShouldEmptyBox255},
          BuiltinString{kStrEGBySayingShipoutBox255},
          BuiltinString{kStrProceedILlDiscardItsPresentContents});
    box_error(255);
  }
  // What the routine left goes after the held-over insertions; both go in front of the
  // contributions that waited.
  if (tail() != head()) {
    link(s.page_tail) = link(head());
    s.page_tail = tail();
  }
  pageBackToContributions();
  pop_nest();
  build_page();
}

} // namespace hxt
