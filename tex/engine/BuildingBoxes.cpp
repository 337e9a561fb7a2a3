// hxt::HXTexCore's box building: the box commands, box registers (with e-TeX's sparse ones
// above 255), \lastbox, unboxing, \unskip/\unkern/\unpenalty, \insert, \vadjust and marks.
//
// Runs on the run thread. Register numbers are always scanned by scan_register_num, so a number
// outside the allowed range is "Bad register code" and register 0, never a read past a table.
#include <cstdlib>

#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

// This clears the register's reference and does not free the box nodes, so a caller that still
// needs the box must fetch it first, as begin_box and unpackage do.
void HXTexCore::voidBoxRegister(int32_t n) {
  ntexstate& s = st();
  if (n < 256) {
    box(n) = null;
    return;
  }
  // The lookup does not create an element. When it finds none, cur_ptr is null and the sparse
  // register is already void.
  find_sa_element(box_val, n, false);
  if (s.cur_ptr != null) {
    sa_ptr(s.cur_ptr) = null;
    // Taking a reference and dropping it at once lets delete_sa_ref discard the element if it is
    // now void and nothing else refers to it.
    add_sa_ref(s.cur_ptr);
    delete_sa_ref(s.cur_ptr);
  }
}

// With TeX--XeT a list can end in an end_M_code math node, which would hide the box, glue, kern or
// penalty in front of it. That node's predecessor is returned instead, found by walking from the
// head because nodes link forward only.
int32_t HXTexCore::effectiveTail() {
  int32_t tx = tail();
  if (!is_char_node(tx) && type(tx) == math_node && subtype(tx) == end_M_code) {
    int32_t r = head();
    int32_t q;
    do {
      q = r;
      r = link(q);
    } while (r != tx);
    tx = q;
  }
  return tx;
}

// Unlinks tx, which must come from effectiveTail, and repairs tail(). On success tx has a null
// link and belongs to the caller; on false the list is unchanged.
bool HXTexCore::removeLastNode(int32_t tx) {
  int32_t q = head();
  int32_t p = null;
  int32_t r;
  bool fm = false;
  do {
    r = p;
    p = q;
    fm = false;
    if (!is_char_node(q)) {
      if (type(q) == disc_node) {
        // The nodes a discretionary replaces follow it in the main list, so p skips over them.
        // With a count of 2, p ends on the second node after the discretionary. If that is tx,
        // removal is refused, because the count would then cover a node that is gone.
        for (int32_t m = 1; m <= replace_count(q); ++m) {
          p = link(p);
        }
        if (p == tx) {
          return false;
        }
      } else if (type(q) == math_node && subtype(q) == begin_M_code) {
        fm = true;
      }
    }
    q = link(p);
  } while (q != tx);
  q = link(tx);
  link(p) = q;
  link(tx) = null;
  if (q == null) {
    if (fm) {
      confusion(insertStringIntoStringPool(hxc::String("tail1"), std::nullopt));
    }
    tail() = p;
  } else if (fm) {
    // Here tx was the sole content between a begin_M_code and an end_M_code node. Removing it
    // leaves an empty pair, so the list is cut after r and both math nodes are flushed.
    tail() = r;
    link(r) = null;
    flush_node_list(p);
  }
  return true;
}

// The register, \lastbox and \vsplit cases have their box at once and hand it to box_end. The
// default case merely opens a group and returns; package finishes that box later with the context
// kept on the save stack.
void HXTexCore::begin_box(int32_t boxContext) {
  ntexstate& s = st();
  switch (s.cur_chr) {
  case box_code:
    scan_register_num();
    s.cur_box = fetch_box(s.cur_val);
    voidBoxRegister(s.cur_val);
    break;
  case copy_code:
    scan_register_num();
    s.cur_box = copy_node_list(fetch_box(s.cur_val));
    break;
  case last_box_code:
    s.cur_box = null;
    if (std::abs(mode()) == mmode) {
      you_cant();
      help1(BuiltinString{kStrSorryThisLastboxWillBeVoid});
      error();
    } else if (mode() == vmode && head() == tail()) {
      you_cant();
      help2(BuiltinString{kStrSorryIUsuallyCanTTakeThingsFrom},
            BuiltinString{kStrThisLastboxWillThereforeBeVoid});
      error();
    } else {
      int32_t const tx = effectiveTail();
      if (!is_char_node(tx) && (type(tx) == hlist_node || type(tx) == vlist_node) && removeLastNode(tx)) {
        s.cur_box = tx;
        // The old shift belongs to the box's former place. box_end sets a new one just for
        // contexts below box_flag, so a box going into a register would otherwise keep it.
        shift_amount(s.cur_box) = 0;
      }
    }
    break;
  case vsplit_code: {
    scan_register_num();
    int32_t const n = s.cur_val;
    if (!scan_keyword(BuiltinString{kStrTo})) {
      print_err(BuiltinString{kStrMissingToInserted});
      help2(BuiltinString{kStrIMWorkingOnVsplitBoxNumberTo}, BuiltinString{kStrWillLookForTheDimenNext});
      error();
    }
    scan_normal_dimen();
    s.cur_box = vsplit(n, s.cur_val);
    break;
  }
  default: {
    // The offset from vtop_code is hmode for \hbox and vmode for \vbox. What remains is \vtop,
    // which is built as a vertical list and told apart by its group code.
    int32_t k = s.cur_chr - vtop_code;
    check_full_save_stack();
    // scan_spec, called with true, keeps this context below the two words of the size
    // specification. That is why package pops three words.
    saved(0) = boxContext;
    if (k == hmode) {
      if (boxContext < box_flag && std::abs(mode()) == vmode) {
        scan_spec(adjusted_hbox_group, true);
      } else {
        scan_spec(hbox_group, true);
      }
    } else {
      if (k == vmode) {
        scan_spec(vbox_group, true);
      } else {
        scan_spec(vtop_group, true);
        k = vmode;
      }
      normal_paragraph();
    }
    push_nest();
    // The negative mode marks a restricted horizontal or internal vertical list.
    mode() = static_cast<int16_t>(-k);
    if (k == vmode) {
      prev_depth() = ignore_depth;
      if (equiv(every_vbox_loc) != null) {
        begin_token_list(equiv(every_vbox_loc), every_vbox_text);
      }
    } else {
      space_factor() = 1000;
      if (equiv(every_hbox_loc) != null) {
        begin_token_list(equiv(every_hbox_loc), every_hbox_text);
      }
    }
    return;
  }
  }
  box_end(boxContext);
}

// The range of boxContext selects the use of cur_box: below box_flag it is a shift amount for
// appending, then come local and global register numbers, then ship-out, then the leader kinds. A
// null box is ignored except for registers, where assigning it voids the register.
void HXTexCore::box_end(int32_t boxContext) {
  ntexstate& s = st();
  if (boxContext < box_flag) {
    if (s.cur_box == null) {
      return;
    }
    shift_amount(s.cur_box) = boxContext;
    if (std::abs(mode()) == vmode) {
      append_to_vlist(s.cur_box);
      // A non-null adjust_tail means that material migrated out of the box while it was packed. It
      // is spliced in right after the box, and the pointer is reset so that later packing does not
      // collect more.
      if (s.adjust_tail != null) {
        if (adjust_head != s.adjust_tail) {
          link(tail()) = link(adjust_head);
          tail() = s.adjust_tail;
        }
        s.adjust_tail = null;
      }
      // A positive vertical mode is the outer one, where new contributions may complete a page.
      if (mode() > 0) {
        mainControlBuildPage();
      }
      return;
    }
    if (std::abs(mode()) == hmode) {
      space_factor() = 1000;
    } else {
      // In math mode the box becomes the nucleus of an ord noad.
      int32_t const p = new_noad();
      math_type(nucleus(p)) = sub_box;
      info(nucleus(p)) = s.cur_box;
      s.cur_box = p;
    }
    link(tail()) = s.cur_box;
    tail() = s.cur_box;
    return;
  }
  if (boxContext < ship_out_flag) {
    int32_t n;
    int32_t a;
    if (boxContext < global_box_flag) {
      n = boxContext - box_flag;
      a = 0;
    } else {
      n = boxContext - global_box_flag;
      a = 4;
    }
    s.cur_val = n;
    if (n < 256) {
      pdefine(a, box_base + n, box_ref, s.cur_box);
    } else {
      find_sa_element(box_val, n, true);
      if (a >= 4) {
        gsa_def(s.cur_ptr, s.cur_box);
      } else {
        sa_def(s.cur_ptr, s.cur_box);
      }
    }
    return;
  }
  if (s.cur_box == null) {
    return;
  }
  if (boxContext == ship_out_flag) {
    shipPage(s.cur_box);
    s.cur_box = null;
    return;
  }
  // Leaders: the box or rule must be followed by fitting glue.
  do {
    get_x_token();
  } while (s.cur_cmd == spacer || s.cur_cmd == relax);
  if ((s.cur_cmd == hskip && std::abs(mode()) != vmode) || (s.cur_cmd == vskip && std::abs(mode()) == vmode)) {
    append_glue();
    // The leader contexts run parallel to the glue subtypes: leader_flag gives a_leaders,
    // leader_flag + 1 gives a_leaders + 1, and so on.
    subtype(tail()) = static_cast<quarterword>(boxContext - (leader_flag - a_leaders));
    leader_ptr(tail()) = s.cur_box;
  } else {
    print_err(BuiltinString{kStrLeadersNotFollowedByProperGlue});
    help3(BuiltinString{kStrYouShouldSayLeadersBoxOrRuleHskip},
          BuiltinString{kStrIFoundTheBoxOrRuleButThere},
          BuiltinString{kStrHskipOrVskipSoIMIgnoringThese});
    back_error();
    flush_node_list(s.cur_box);
  }
}

void HXTexCore::scan_box(int32_t boxContext) {
  ntexstate& s = st();
  do {
    get_x_token();
  } while (s.cur_cmd == spacer || s.cur_cmd == relax);
  if (s.cur_cmd == make_box) {
    begin_box(boxContext);
  } else if (boxContext >= leader_flag && (s.cur_cmd == hrule || s.cur_cmd == vrule)) {
    s.cur_box = scan_rule_spec();
    box_end(boxContext);
  } else {
    print_err(BuiltinString{kStrABoxWasSupposedToBeHere});
    help3(BuiltinString{kStrIWasExpectingToSeeHboxOrVbox},
          BuiltinString{kStrSomethingLikeThatSoYouMightFindSomething},
          BuiltinString{kStrYourOutputButKeepTryingYouCanFix});
    back_error();
  }
}

void HXTexCore::package(int32_t c) {
  ntexstate& s = st();
  // Read before unsave, which would undo a \boxmaxdepth set inside the box's own group.
  int32_t const d = box_max_depth();
  unsave();
  s.save_ptr -= 3;
  if (mode() == -hmode) {
    s.cur_box = hpack(link(head()), saved(2), saved(1));
  } else {
    s.cur_box = vpackage(link(head()), saved(2), saved(1), d);
    if (c == vtop_code) {
      // \vtop moves the reference point to the first item and keeps the total size. With height
      // 20, depth 2 and a first box 7 high, the depth becomes 2 - 7 + 20 = 15 and the height 7. If
      // the list is empty or starts with something other than a box or rule, h stays 0.
      int32_t h = 0;
      int32_t const p = list_ptr(s.cur_box);
      if (p != null && type(p) <= rule_node) {
        h = height(p);
      }
      depth(s.cur_box) = depth(s.cur_box) - h + height(s.cur_box);
      height(s.cur_box) = h;
    }
  }
  pop_nest();
  box_end(saved(0));
}

void HXTexCore::unpackage() {
  ntexstate& s = st();
  int32_t const c = s.cur_chr; // scanning the register number changes cur_chr
  if (c > copy_code) {
    // Codes above copy_code insert a saved list of discarded nodes. The pointer is cleared because
    // the current list now owns them.
    link(tail()) = s.disc_ptr[c];
    s.disc_ptr[c] = null;
  } else {
    scan_register_num();
    int32_t const n = s.cur_val;
    int32_t const p = fetch_box(n);
    if (p == null) {
      return;
    }
    if (std::abs(mode()) == mmode || (std::abs(mode()) == vmode && type(p) != vlist_node) ||
        (std::abs(mode()) == hmode && type(p) != hlist_node)) {
      print_err(BuiltinString{kStrIncompatibleListCanTBeUnboxed});
      help3(BuiltinString{kStrSorryPandoraYouSneakyDevil}, BuiltinString{kStrIRefuseToUnboxAnHboxInVertical},
            BuiltinString{kStrAndICanTOpenAnyBoxesIn});
      error();
      return;
    }
    if (c == copy_code) {
      link(tail()) = copy_node_list(list_ptr(p));
    } else {
      // The contents move into the current list, so the register is voided and the outer box node
      // alone is freed. Freeing the list as well would destroy nodes still in use.
      link(tail()) = list_ptr(p);
      voidBoxRegister(n);
      free_node(p, box_node_size);
    }
  }
  // What was linked in may be empty or many nodes long, so tail() is advanced to its real end.
  while (link(tail()) != null) {
    tail() = link(tail());
  }
}

void HXTexCore::delete_last() {
  ntexstate& s = st();
  if (mode() == vmode && tail() == head()) {
    if (s.cur_chr != glue_node || s.last_glue != max_halfword) {
      you_cant();
      help2(BuiltinString{kStrSorryIUsuallyCanTTakeThingsFrom}, BuiltinString{kStrTryIVskipLastskipInstead});
      if (s.cur_chr == kern_node) {
        s.help_line[0] = builtin(BuiltinString{kStrTryIKernLastkernInstead});
      } else if (s.cur_chr != glue_node) {
        s.help_line[0] = builtin(BuiltinString{kStrPerhapsYouCanMakeTheOutputRoutineDo});
      }
      error();
    }
    return;
  }
  int32_t const tx = effectiveTail();
  if (!is_char_node(tx) && type(tx) == s.cur_chr && removeLastNode(tx)) {
    flush_node_list(tx);
  }
}

void HXTexCore::begin_insert_or_adjust() {
  ntexstate& s = st();
  if (s.cur_cmd == vadjust) {
    // 255 marks \vadjust in the saved word, so \insert255 is refused and changed to 0.
    s.cur_val = 255;
  } else {
    scan_eight_bit_int();
    if (s.cur_val == 255) {
      print_err(BuiltinString{kStrYouCanT});
      print_esc(BuiltinString{kStrInsert});
      print_int(255);
      help1(BuiltinString{kStrIMChangingToInsert0Box255Is});
      error();
      s.cur_val = 0;
    }
  }
  check_full_save_stack();
  saved(0) = s.cur_val;
  ++s.save_ptr;
  new_save_level(insert_group);
  scan_left_brace();
  normal_paragraph();
  push_nest();
  mode() = -vmode;
  prev_depth() = ignore_depth;
}

void HXTexCore::ensure_vbox(int32_t n) {
  int32_t const p = box(n);
  if (p != null && type(p) == hlist_node) {
    print_err(BuiltinString{kStrInsertionsCanOnlyBeAddedToAVbox});
    help3(BuiltinString{kStrTutTutYouReTryingToInsertInto}, BuiltinString{kStrBoxRegisterThatNowContainsAnHbox},
          BuiltinString{kStrProceedAndILlDiscardItsPresentContents});
    box_error(n);
  }
}

void HXTexCore::make_mark() {
  ntexstate& s = st();
  int32_t c = 0;
  if (s.cur_chr != 0) {
    scan_register_num();
    // Copied now, because expanding the mark text in scan_toks can overwrite cur_val.
    c = s.cur_val;
  }
  static_cast<void>(scan_toks(false, true));
  int32_t const p = get_node(small_node_size);
  mark_class(p) = c;
  type(p) = mark_node;
  subtype(p) = 0;
  mark_ptr(p) = s.def_ref;
  link(tail()) = p;
  tail() = p;
}

} // namespace hxt
