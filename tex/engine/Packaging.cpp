// hxt::HXTexCore's packagers: hpack and vpackage (measure a list, set the glue, report bad
// boxes), rebox, and append_to_vlist with its interline glue. Character dimensions are asked
// of the font objects; consecutive native words in one font are merged and measured whole.
//
// Runs on the run thread; hpack and vpackage share the glue totals and are not reentrant. The
// sums and differences of dimensions wrap around at 32 bits, as tex's do: TeX never checks
// them, so material past 2^31 sp gives tex's boxes rather than undefined behaviour.
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

// The glue ratio, in double precision as pdftex keeps it.
glue_ratio glueRatio(int32_t x, int32_t total) {
  // The caller has to rule out a zero total first. setPackedGlue does so with its totals[o] != 0
  // test, so no infinite ratio reaches glue_set.
  return static_cast<double>(x) / static_cast<double>(total);
}

// The highest order with a nonzero total does all the work and lower orders are ignored: with
// totals of 3pt normal and 1fil, the result is fil and the 3pt does not move. Opposite infinite
// amounts can cancel, 1fil and -1fil say, and then a lower order takes over.
int32_t highestOrder(int32_t const totals[4]) {
  if (totals[filll] != 0) {
    return filll;
  }
  if (totals[fill] != 0) {
    return fill;
  }
  if (totals[fil] != 0) {
    return fil;
  }
  return normal;
}

} // namespace

// Returns p itself, or a new node that takes the place of p and the pieces joined to it. In the
// second case p has been freed, so the caller must go on with the returned node. q has to be a
// node in front of p in the same list, as the walk to p's predecessor starts there.
int32_t HXTexCore::mergeNativeWords(int32_t q, int32_t p) {
  // k > 0: p lies inside the no-break text of an earlier discretionary.
  int32_t k = (q != null && !is_char_node(q) && type(q) == disc_node) ? replace_count(q) : 0;
  while (link(q) != p) {
    --k;
    q = link(q);
    if (!is_char_node(q) && type(q) == disc_node) {
      k = replace_count(q);
    }
  }
  int32_t const f = static_cast<uint16_t>(nativeWordNodeFontIndex(p));
  auto isNativeInFont = [&](int32_t n) {
    return n != null && !is_char_node(n) && type(n) == whatsit_node && subtype(n) == native_word_node &&
           static_cast<uint16_t>(nativeWordNodeFontIndex(n)) == f;
  };
  // The chain grows only while its characters still fit one node: a longer run of pieces is
  // joined up to that size, and the rest is joined on from the next piece on.
  auto count = [this](int32_t word) {
    // Read as unsigned 16 bits, so that a length of 40000 does not come out negative. The sum is
    // kept in 64 bits and cannot overflow before it is compared with the limit.
    return static_cast<int64_t>(static_cast<uint16_t>(nativeWordNodeStringLength(word)));
  };
  int64_t n = count(p);
  int32_t pp = link(p);
  if (k <= 0) {
    while (pp != null && !is_char_node(pp)) {
      if (isNativeInFont(pp) && n + count(pp) <= kMaxNativeWordLength) {
        n += count(pp);
        pp = link(pp);
      } else if (type(pp) == disc_node && isNativeInFont(link(pp)) &&
                 n + count(link(pp)) <= kMaxNativeWordLength) {
        // A discretionary between two pieces in one font is stepped over: its following word joins
        // the run, and the discretionary itself is freed with the old pieces, so no break remains
        // there.
        n += count(link(pp));
        pp = link(link(pp));
      } else {
        break;
      }
    }
  }
  // Nothing joined on, so the list is left as it was and no node is allocated.
  if (pp == link(p)) {
    return p;
  }
  int32_t ppp = p;
  for (int32_t r = p; r != pp; r = link(r)) {
    // Ends as the last node of the run, which may lie several links behind p; pp is the first node
    // that stays in the list.
    ppp = r;
  }
  int32_t const nw = newNativeWordNode(f, static_cast<unsigned long>(n));
  link(q) = nw;
  // The order matters: the new node takes over the rest of the list before the run is cut off.
  // Without the cut, the copying loop and flush_node_list would run on into nodes that are still
  // in use.
  link(nw) = link(ppp);
  link(ppp) = null;
  unsigned long at = 0;
  for (int32_t r = p; r != null; r = link(r)) {
    // Discretionaries in the run are passed over here; the characters come from the word nodes
    // alone, and they add up to the n the new node was made for.
    if (type(r) == whatsit_node) {
      int32_t const length = static_cast<uint16_t>(nativeWordNodeStringLength(r));
      for (int32_t i = 0; i < length; ++i) {
        nativeWordNodeChar(nw, at++) = nativeWordNodeChar(r, static_cast<unsigned long>(i));
      }
    }
  }
  flush_node_list(p);
  // The new node is measured as one word, so its width need not be the sum of the pieces' widths.
  // hpack reads its dimensions straight after this.
  nativeWordSetMetrics(nw);
  return nw;
}

// Ends the message that setPackedGlue began, on the same line, so nothing may be printed between
// the two calls.
void HXTexCore::finishBadBoxReport(int32_t r, bool horizontal) {
  ntexstate& s = st();
  if (s.output_active) {
    print(BuiltinString{kStrHasOccurredWhileOutputIsActive});
  } else {
    if (s.pack_begin_line != 0) {
      if (s.pack_begin_line > 0 && horizontal) {
        print(BuiltinString{kStrInParagraphAtLines});
      } else {
        print(BuiltinString{kStrInAlignmentAtLines});
      }
      print_int(s.pack_begin_line < 0 ? -s.pack_begin_line : s.pack_begin_line);
      print(BuiltinString{kStrDoubleDash});
    } else {
      print(BuiltinString{kStrDetectedAtLine});
    }
    print_int(s.line);
  }
  if (horizontal) {
    print_ln();
    s.font_in_short_display = null_font;
    short_display(list_ptr(r));
    print_ln();
  } else if (!s.output_active) {
    print_ln();
  }
  begin_diagnostic();
  show_box(r);
  end_diagnostic(true);
}

// x is the wanted size less the natural size: positive calls for stretch, negative for shrink. The
// glue totals must still be those of the list in r. Returns true when a report has been begun,
// which the caller must finish with finishBadBoxReport.
bool HXTexCore::setPackedGlue(int32_t r, int32_t x, bool horizontal, int32_t& overfull) {
  ntexstate& s = st();
  int32_t const limit = horizontal ? hbadness() : vbadness();
  int32_t const fuzz = horizontal ? hfuzz() : vfuzz();
  // A box that does not lack shrink is overfull by less than any \hfuzz, a negative one too:
  // only a box that lacks shrink gets the overfull rule.
  overfull = INT32_MIN;
  if (x == 0) {
    glue_sign(r) = normal;
    glue_order(r) = normal;
    glue_set(r) = 0.0f;
    return false;
  }
  bool const stretch = x > 0;
  int32_t const* totals = stretch ? s.total_stretch : s.total_shrink;
  int32_t const amount = stretch ? x : scaled::wrapping_sub(0, x);
  int32_t const o = highestOrder(totals);
  glue_order(r) = static_cast<quarterword>(o);
  glue_sign(r) = stretch ? stretching : shrinking;
  // For the three infinite orders the total is nonzero by the choice of o. It can be zero for
  // normal alone, when the list has no usable glue; the glue then stays at its natural size.
  if (totals[o] != 0) {
    glue_set(r) = glueRatio(amount, totals[o]);
  } else {
    glue_sign(r) = normal;
    glue_set(r) = 0.0f;
  }
  // Infinite glue fills any gap without complaint, and an empty box has nothing to report. In both
  // cases last_badness keeps the 0 the packagers set at their start.
  if (o != normal || list_ptr(r) == null) {
    return false;
  }
  if (!stretch && totals[normal] < amount) {
    // Not enough shrink: the box is set as tight as it goes and is overfull by the rest.
    s.last_badness = 1000000;
    // Replaces the ratio set above, which would shrink glue past its limit. Lacking 5pt with 3pt
    // of shrink gives 5/3 above; here it becomes 1, and overfull is 2pt.
    glue_set(r) = 1.0f;
    overfull = scaled::wrapping_sub(amount, totals[normal]);
    // The fuzz hides a small excess only while the badness limit is at least 100. With a lower
    // limit even an excess within the fuzz is reported.
    if (overfull <= fuzz && limit >= 100) {
      return false;
    }
    print_ln();
    print_nl(BuiltinString{horizontal ? kStrOverfullHbox : kStrOverfullVbox});
    print_scaled(overfull);
    print(BuiltinString{horizontal ? kStrPtTooWide : kStrPtTooHigh});
    return true;
  }
  // With no stretch at all, badness gives 10000 and the box is reported as underfull. A stretched
  // box whose badness is above the limit but at most 100 is called loose.
  s.last_badness = badness(amount, totals[normal]);
  if (s.last_badness <= limit) {
    return false;
  }
  print_ln();
  if (!stretch) {
    print_nl(BuiltinString{horizontal ? kStrTightHboxBadness : kStrTightVboxBadness});
  } else {
    print_nl(BuiltinString{s.last_badness > 100 ? kStrUnderfull : kStrLoose});
    print(BuiltinString{horizontal ? kStrHboxBadness : kStrVboxBadness});
  }
  print_int(s.last_badness);
  return true;
}

// Takes over the list p. With m == additional, w is added to the natural width, so w = 0 gives the
// natural width; otherwise w is the final width. While adjust_tail is not null, insertions, marks
// and adjustments leave the list for the one that ends there.
int32_t HXTexCore::hpack(int32_t p, int32_t w, int32_t m) {
  ntexstate& s = st();
  s.last_badness = 0;
  int32_t const r = getBoxNode();
  type(r) = hlist_node;
  subtype(r) = min_quarterword;
  shift_amount(r) = 0;
  // q stands on the box's list field, so link(q) is the head of the list and the first node can be
  // removed or replaced like any other. It trails behind p and is moved up only where a
  // predecessor is needed.
  int32_t q = r + list_offset;
  link(q) = p;
  int32_t h = 0;
  int32_t d = 0;
  int32_t x = 0;
  for (int32_t o = normal; o <= filll; ++o) {
    s.total_stretch[o] = 0;
    s.total_shrink[o] = 0;
  }
  if (TeXXeT_en()) {
    // Bottom of the stack of open direction and math nodes; the clean-up at the end pops down to
    // it.
    pushLR(before);
  }
  while (p != null) {
    // A run of characters, one font at a time: the font's kept metric array is read once for
    // the characters in it. A character outside the array is asked of the font object, which
    // may drop the kept arrays: the array is read again after it.
    while (is_char_node(p)) {
      int32_t const f = font(p);
      KeptFont const* kept = keptFont(f);
      CharacterMetricsTable const table = kept != nullptr ? kept->metrics : CharacterMetricsTable{};
      do {
        char32_t const c = character(p);
        uint32_t const index = c - table.first; // unsigned: a code below the first wraps past count
        int32_t cw;
        int32_t ch;
        int32_t cd;
        bool const inTable = index < table.count;
        if (inTable) {
          TexCharacterMetrics const& metrics = table.entries[index];
          cw = static_cast<int32_t>(metrics.width);
          ch = static_cast<int32_t>(metrics.height);
          cd = static_cast<int32_t>(metrics.depth);
        } else {
          characterDimensionsFromFont(f, c, cw, ch, cd);
        }
        x = scaled::wrapping_add(x, cw);
        if (ch > h) {
          h = ch;
        }
        if (cd > d) {
          d = cd;
        }
        p = link(p);
        if (!inTable) {
          break;
        }
      } while (is_char_node(p) && font(p) == f);
    }
    if (p == null) {
      break;
    }
    switch (type(p)) {
    case hlist_node:
    case vlist_node:
    case rule_node:
    case unset_node: {
      x = scaled::wrapping_add(x, width(p));
      // Rules and unset nodes have no shift to apply. A box lowered by 2pt with height 7pt and
      // depth 1pt counts as 5pt high and 3pt deep.
      int32_t const sh = type(p) >= rule_node ? 0 : shift_amount(p);
      if (scaled::wrapping_sub(height(p), sh) > h) {
        h = scaled::wrapping_sub(height(p), sh);
      }
      if (scaled::wrapping_add(depth(p), sh) > d) {
        d = scaled::wrapping_add(depth(p), sh);
      }
      break;
    }
    case ins_node:
    case mark_node:
    case adjust_node:
      if (s.adjust_tail != null) {
        // Moved out to the adjustment list.
        while (link(q) != p) {
          q = link(q);
        }
        if (type(p) == adjust_node) {
          link(s.adjust_tail) = adjust_ptr(p);
          while (link(s.adjust_tail) != null) {
            s.adjust_tail = link(s.adjust_tail);
          }
          p = link(p);
          // p has already moved on, but link(q) still names the adjustment node. Only that node is
          // freed, since its contents now belong to the adjustment list.
          free_node(link(q), small_node_size);
        } else {
          link(s.adjust_tail) = p;
          s.adjust_tail = p;
          p = link(p);
        }
        link(q) = p;
        // Back to the predecessor, so that the step at the foot of the loop lands on the node
        // after the one removed and does not skip it.
        p = q;
      }
      break;
    case whatsit_node:
      if (subtype(p) == native_word_node) {
        while (link(q) != p) {
          q = link(q);
        }
        p = mergeNativeWords(q, p);
        if (height(p) > h) {
          h = height(p);
        }
        if (depth(p) > d) {
          d = depth(p);
        }
        x = scaled::wrapping_add(x, width(p));
      }
      break;
    case glue_node: {
      int32_t const g = glue_ptr(p);
      x = scaled::wrapping_add(x, width(g));
      s.total_stretch[stretch_order(g)] = scaled::wrapping_add(s.total_stretch[stretch_order(g)], stretch(g));
      s.total_shrink[shrink_order(g)] = scaled::wrapping_add(s.total_shrink[shrink_order(g)], shrink(g));
      // Leaders take their width from the glue, but the box or rule they repeat still counts for
      // height and depth.
      if (subtype(p) >= a_leaders) {
        int32_t const leader = leader_ptr(p);
        if (height(leader) > h) {
          h = height(leader);
        }
        if (depth(leader) > d) {
          d = depth(leader);
        }
      }
      break;
    }
    case kern_node:
      x = scaled::wrapping_add(x, width(p));
      break;
    case math_node:
      x = scaled::wrapping_add(x, width(p));
      if (TeXXeT_en()) {
        if (subtype(p) % 2 == 1) { // an end node
          // The stack holds the end code each open node waits for. An end node that does not match
          // the top is turned into a kern: its width stays, but it no longer closes anything.
          if (info(s.LR_ptr) == L_code * (subtype(p) / L_code) + end_M_code) {
            s.temp_ptr = s.LR_ptr;
            s.LR_ptr = link(s.temp_ptr);
            free_avail(s.temp_ptr);
          } else {
            ++s.LR_problems;
            type(p) = kern_node;
            subtype(p) = explicit_kern;
          }
        } else {
          pushLR(L_code * (subtype(p) / L_code) + end_M_code);
        }
      }
      break;
    case ligature_node: {
      int32_t cw;
      int32_t ch;
      int32_t cd;
      characterDimensions(font(lig_char(p)), character(lig_char(p)), cw, ch, cd);
      x = scaled::wrapping_add(x, cw);
      if (ch > h) {
        h = ch;
      }
      if (cd > d) {
        d = cd;
      }
      break;
    }
    default:
      break;
    }
    p = link(p);
  }
  if (s.adjust_tail != null) {
    // The last node moved out may still link into the horizontal list, so the adjustment list is
    // closed here.
    link(s.adjust_tail) = null;
  }
  height(r) = h;
  depth(r) = d;
  if (m == additional) {
    w = scaled::wrapping_add(w, x);
  }
  width(r) = w;
  // x changes meaning here, from the natural width to what is left to fill: 100pt of material in a
  // box of 120pt leaves 20pt to stretch, in one of 95pt it leaves -5pt to shrink.
  x = scaled::wrapping_sub(w, x);
  int32_t overfull = 0;
  bool report = setPackedGlue(r, x, true, overfull);
  // The rule is added after the width and glue are fixed, so it marks the box without changing its
  // size.
  if (overfull > hfuzz() && overfull_rule() > 0) {
    while (link(q) != null) {
      q = link(q);
    }
    link(q) = new_rule();
    width(link(q)) = overfull_rule();
  }
  for (;;) {
    if (report) {
      finishBadBoxReport(r, true);
      report = false;
    }
    if (!TeXXeT_en()) {
      break;
    }
    // Unmatched \beginL/\beginR get their end nodes; problems are reported once.
    if (info(s.LR_ptr) != before) {
      while (link(q) != null) {
        q = link(q);
      }
      do {
        s.temp_ptr = q;
        q = new_math(0, info(s.LR_ptr));
        link(s.temp_ptr) = q;
        // Missing ends count in units of 10000 and surplus ends in units of 1, so one number holds
        // both: two missing and three surplus make 20003.
        s.LR_problems += 10000;
        s.temp_ptr = s.LR_ptr;
        s.LR_ptr = link(s.temp_ptr);
        free_avail(s.temp_ptr);
      } while (info(s.LR_ptr) != before);
    }
    if (s.LR_problems > 0) {
      printLRProblems();
      // Goes round again to show the box below the message. The loop ends only if printLRProblems
      // has brought LR_problems back to zero.
      report = true;
      continue;
    }
    // The entry pushed at the start comes off last. Anything still below it means that pushes and
    // pops did not pair up.
    s.temp_ptr = s.LR_ptr;
    s.LR_ptr = link(s.temp_ptr);
    free_avail(s.temp_ptr);
    if (s.LR_ptr != null) {
      confusion(BuiltinString{kStrLR1});
    }
    break;
  }
  return r;
}

// Height, glue and report work as in hpack, with h and m in the roles of w and m there. l is the
// greatest depth the box may have; anything deeper is moved into its height.
int32_t HXTexCore::vpackage(int32_t p, int32_t h, int32_t m, int32_t l) {
  ntexstate& s = st();
  s.last_badness = 0;
  int32_t const r = getBoxNode();
  type(r) = vlist_node;
  subtype(r) = min_quarterword;
  shift_amount(r) = 0;
  list_ptr(r) = p;
  int32_t w = 0;
  int32_t d = 0;
  int32_t x = 0;
  for (int32_t o = normal; o <= filll; ++o) {
    s.total_stretch[o] = 0;
    s.total_shrink[o] = 0;
  }
  while (p != null) {
    if (is_char_node(p)) {
      confusion(BuiltinString{kStrVpack});
    }
    switch (type(p)) {
    case hlist_node:
    case vlist_node:
    case rule_node:
    case unset_node: {
      // d is the depth of the last box, held back until more material follows, since the final
      // depth belongs to the box and not its height. Boxes of 7pt+2pt and 8pt+3pt give x = 7 + 2 +
      // 8 = 17pt and leave d = 3pt.
      x = scaled::wrapping_add(x, scaled::wrapping_add(d, height(p)));
      d = depth(p);
      int32_t const sh = type(p) >= rule_node ? 0 : shift_amount(p);
      if (scaled::wrapping_add(width(p), sh) > w) {
        w = scaled::wrapping_add(width(p), sh);
      }
      break;
    }
    case glue_node: {
      x = scaled::wrapping_add(x, d);
      d = 0;
      int32_t const g = glue_ptr(p);
      x = scaled::wrapping_add(x, width(g));
      s.total_stretch[stretch_order(g)] = scaled::wrapping_add(s.total_stretch[stretch_order(g)], stretch(g));
      s.total_shrink[shrink_order(g)] = scaled::wrapping_add(s.total_shrink[shrink_order(g)], shrink(g));
      if (subtype(p) >= a_leaders) {
        int32_t const leader = leader_ptr(p);
        if (width(leader) > w) {
          w = width(leader);
        }
      }
      break;
    }
    case kern_node:
      x = scaled::wrapping_add(x, scaled::wrapping_add(d, width(p)));
      d = 0;
      break;
    default:
      break;
    }
    p = link(p);
  }
  width(r) = w;
  // With d = 3pt and l = 1pt, 2pt go to the height and the depth becomes 1pt; the reference point
  // moves down and the total stays the same.
  if (d > l) {
    x = scaled::wrapping_add(x, scaled::wrapping_sub(d, l));
    depth(r) = l > 0 ? l : 0;
  } else {
    depth(r) = d;
  }
  if (m == additional) {
    h = scaled::wrapping_add(h, x);
  }
  height(r) = h;
  x = scaled::wrapping_sub(h, x);
  int32_t overfull = 0;
  bool const report = setPackedGlue(r, x, false, overfull);
  if (report) {
    finishBadBoxReport(r, false);
  }
  return r;
}

// Centres the contents of b in width w. The box node is freed and a new one is made when the width
// changes and b is not empty, so the caller must use the returned pointer.
int32_t HXTexCore::rebox(int32_t b, int32_t w) {
  if (width(b) != w && list_ptr(b) != null) {
    if (type(b) == vlist_node) {
      b = hpack(b, 0, additional);
    }
    int32_t p = list_ptr(b);
    if (is_char_node(p) && link(p) == null) {
      int32_t const v = hxtexGetCharacterWidth(font(p), character(p));
      if (v != width(b)) {
        // A lone character's box can differ in width from the character, as when italic correction
        // was added. The kern keeps that difference, which would be lost with the old box node.
        link(p) = new_kern(scaled::wrapping_sub(width(b), v));
      }
    }
    // Frees the box node alone; its list lives on between the two glues. Both have equal stretch
    // and shrink, so 6pt of plain material set to 10pt gets 2pt on either side.
    free_node(b, box_node_size);
    b = new_glue(ss_glue);
    link(b) = p;
    while (link(p) != null) {
      p = link(p);
    }
    link(p) = new_glue(ss_glue);
    return hpack(b, w, exactly);
  }
  width(b) = w;
  return b;
}

void HXTexCore::append_to_vlist(int32_t b) {
  // A prev_depth at or below ignore_depth suppresses the interline glue, as for the first box of a
  // list.
  if (prev_depth() > ignore_depth) {
    // The space that puts the baselines \baselineskip apart: 12pt less a previous depth of 2pt and
    // a height of 7pt leaves 3pt. A height of 11pt leaves -1pt, and with a \lineskiplimit of 0pt
    // \lineskip is used instead.
    int32_t const d =
        scaled::wrapping_sub(scaled::wrapping_sub(width(glue_par(baseline_skip_code)), prev_depth()), height(b));
    int32_t p;
    if (d < line_skip_limit()) {
      p = new_param_glue(line_skip_code);
    } else {
      p = new_skip_param(baseline_skip_code);
      // new_skip_param leaves its fresh copy of the glue specification in temp_ptr, so the width
      // changes for this one glue and not for the parameter. It must be set before another call
      // reuses temp_ptr.
      width(st().temp_ptr) = d;
    }
    link(tail()) = p;
    tail() = p;
  }
  link(tail()) = b;
  tail() = b;
  prev_depth() = depth(b);
}

} // namespace hxt
