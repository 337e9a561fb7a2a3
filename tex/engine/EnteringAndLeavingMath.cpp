// hxt::HXTexCore's entry into math mode and exit from it: init_math opens a formula or a display
// (breaking the paragraph before a display and measuring its last line for \predisplaysize),
// start_eq_no opens an equation number, after_math converts the finished list and appends it
// (between two math nodes in a paragraph, or as display lines with their glue, penalties and
// equation number), app_display places one display line for e-TeX's \predisplaydirection, and
// resume_after_display reopens the paragraph.
//
// Runs on the run thread, called by main control.
#include <algorithm>
#include <cstdlib>

#include "tex/engine/ScaledArithmetic.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

// Font parameters that a formula needs in its symbol (family 2) and extension (family 3) fonts.
constexpr int32_t kTotalMathsyParams = 22;
constexpr int32_t kTotalMathexParams = 13;
constexpr int32_t kQuadCode = 6;

} // namespace

int32_t HXTexCore::textDirectionBeforeDisplay() {
  if (LR_save() == null) {
    return 0;
  }
  return info(LR_save()) >= R_code ? -1 : 1;
}

void HXTexCore::init_math() {
  ntexstate& s = st();
  // get_x_token would expand \ifmmode before the mode is known.
  get_token();
  if (s.cur_cmd != math_shift || mode() <= 0) {
    back_input();
    push_math(math_shift_group);
    eq_word_define(int_base + cur_fam_code, -1);
    if (equiv(every_math_loc) != null) {
      begin_token_list(equiv(every_math_loc), every_math_text);
    }
    return;
  }

  // Display math.
  int32_t j = null;
  int32_t w = -max_dimen;
  int32_t x = 0;
  if (head() == tail()) {
    // An empty paragraph (\noindent$$ or $${}$$) is dropped without measuring.
    pop_nest();
    x = textDirectionBeforeDisplay();
  } else {
    line_break(true);
    measureLastLineBeforeDisplay(w, j, x);
  }

  // The width and indent of the display's line, now in the enclosing vertical list.
  int32_t l;
  int32_t indent;
  if (par_shape_ptr() == null) {
    if (hang_indent() != 0 &&
        ((hang_after() >= 0 && scaled::wrapping_add(prev_graf(), 2) > hang_after()) ||
         (scaled::wrapping_add(prev_graf(), 1) < scaled::wrapping_neg(hang_after())))) {
      l = scaled::wrapping_sub(hsize(), scaled::abs(hang_indent()));
      indent = hang_indent() > 0 ? hang_indent() : 0;
    } else {
      l = hsize();
      indent = 0;
    }
  } else {
    int32_t const n = info(par_shape_ptr());
    // The display's line; a \prevgraf wrapped round to a negative number counts as none.
    int64_t const line = std::max<int64_t>(int64_t{prev_graf()} + 2, 1);
    int32_t const p = line >= n ? par_shape_ptr() + 2 * n : par_shape_ptr() + 2 * static_cast<int32_t>(line);
    indent = mem(p - 1).sc;
    l = mem(p).sc;
  }

  push_math(math_shift_group);
  mode() = mmode;
  eq_word_define(int_base + cur_fam_code, -1);
  eq_word_define(dimen_base + pre_display_size_code, w);
  LR_box() = j;
  if (eTeX_ex()) {
    eq_word_define(int_base + pre_display_direction_code, x);
  }
  eq_word_define(dimen_base + display_width_code, l);
  eq_word_define(dimen_base + display_indent_code, indent);
  if (equiv(every_display_loc) != null) {
    begin_token_list(equiv(every_display_loc), every_display_text);
  }
  if (s.nest_ptr == 1) {
    mainControlBuildPage();
  }
}

void HXTexCore::measureLastLineBeforeDisplay(int32_t& w, int32_t& j, int32_t& x) {
  ntexstate& s = st();
  int32_t const line = s.just_box;
  if (eTeX_ex()) {
    // The prototype of the display's lines: the last line's size and glue setting around a
    // \leftskip and a \rightskip piece.
    int32_t const right =
        glue_par(right_skip_code) == zero_glue ? new_kern(0) : new_param_glue(right_skip_code);
    int32_t const left =
        glue_par(left_skip_code) == zero_glue ? new_kern(0) : new_param_glue(left_skip_code);
    link(left) = right;
    j = new_null_box();
    width(j) = width(line);
    shift_amount(j) = shift_amount(line);
    list_ptr(j) = left;
    glue_order(j) = glue_order(line);
    glue_sign(j) = glue_sign(line);
    glue_set(j) = glue_set(line);
  }
  int32_t v = shift_amount(line);
  x = textDirectionBeforeDisplay();
  int32_t p;
  if (x >= 0) {
    p = list_ptr(line);
    link(temp_head) = null;
  } else {
    // A right-to-left line is measured over a left-to-right copy of it.
    v = scaled::wrapping_sub(scaled::wrapping_neg(v), width(line));
    p = new_math(0, begin_L_code);
    link(temp_head) = p;
    just_copy(list_ptr(line), p, new_math(0, end_L_code));
    s.cur_dir = right_to_left;
  }
  scaled::wrapping_add_to(v, scaled::wrapping_mul(2, hxtexGetFontParameter(cur_font(), kQuadCode)));
  // The walk keeps a stack of its own: the directions open at the end of the paragraph stay
  // with the vertical list (LR_save) for the paragraph that resumes after the display.
  int32_t const outerLR = s.LR_ptr;
  s.LR_ptr = null;
  if (TeXXeT_en()) {
    // A bottom entry that no end marker matches.
    pushLR(before);
  }

  while (p != null) {
    int32_t d = 0;
    bool visible = false;
    int32_t q = p;
    if (!is_char_node(q) && type(q) == ligature_node) {
      // Measured as its ligature character.
      mem(lig_trick) = mem(lig_char(q));
      link(lig_trick) = link(q);
      q = lig_trick;
      p = lig_trick;
    }
    if (is_char_node(q)) {
      d = hxtexGetCharacterWidth(font(q), character(q));
      visible = true;
    } else {
      switch (type(q)) {
      case hlist_node:
      case vlist_node:
      case rule_node:
        d = width(q);
        visible = true;
        break;
      case kern_node:
        d = width(q);
        break;
      case math_node:
        d = width(q);
        if (TeXXeT_en()) {
          int32_t const endType = L_code * (subtype(q) / L_code) + end_M_code;
          if ((subtype(q) & 1) != 0) {
            if (s.LR_ptr != null && info(s.LR_ptr) == endType) {
              int32_t const top = s.LR_ptr;
              s.LR_ptr = link(top);
              free_avail(top);
            } else if (subtype(q) > L_code) {
              w = max_dimen;
              p = null;
              continue;
            }
          } else {
            pushLR(endType);
            if (subtype(q) / R_code != s.cur_dir) {
              just_reverse(q);
              p = temp_head;
            }
          }
        } else if (subtype(q) >= L_code) {
          w = max_dimen;
          p = null;
          continue;
        }
        break;
      case edge_node:
        d = width(q);
        s.cur_dir = subtype(q);
        break;
      case glue_node: {
        int32_t const g = glue_ptr(q);
        d = width(g);
        if (glue_sign(line) == stretching) {
          if (glue_order(line) == stretch_order(g) && stretch(g) != 0) {
            v = max_dimen;
          }
        } else if (glue_sign(line) == shrinking) {
          if (glue_order(line) == shrink_order(g) && shrink(g) != 0) {
            v = max_dimen;
          }
        }
        visible = subtype(q) >= a_leaders;
        break;
      }
      case whatsit_node:
        // A native word is text the reader sees, measured whole; other whatsits have no width.
        if (subtype(q) == native_word_node) {
          d = width(q);
          visible = true;
        }
        break;
      default:
        d = 0;
        break;
      }
    }
    if (visible) {
      if (v < max_dimen) {
        scaled::wrapping_add_to(v, d);
        w = v;
      } else {
        w = max_dimen;
        break;
      }
    } else if (v < max_dimen) {
      scaled::wrapping_add_to(v, d);
    }
    p = link(p);
  }

  if (TeXXeT_en()) {
    while (s.LR_ptr != null) {
      int32_t const top = s.LR_ptr;
      s.LR_ptr = link(top);
      free_avail(top);
    }
    if (s.LR_problems != 0) {
      w = max_dimen;
      s.LR_problems = 0;
    }
  }
  s.LR_ptr = outerLR;
  s.cur_dir = left_to_right;
  flush_node_list(link(temp_head));
}

void HXTexCore::start_eq_no() {
  ntexstate& s = st();
  saved(0) = s.cur_chr;
  ++s.save_ptr;
  push_math(math_shift_group);
  eq_word_define(int_base + cur_fam_code, -1);
  if (equiv(every_math_loc) != null) {
    begin_token_list(equiv(every_math_loc), every_math_text);
  }
}

bool HXTexCore::mathFontsSufficient() {
  auto const params = [this](int32_t family, int32_t size) {
    return hxtexGetNumberOfFontParameters(fam_fnt(family + size));
  };
  if (params(2, text_size) < kTotalMathsyParams || params(2, script_size) < kTotalMathsyParams ||
      params(2, script_script_size) < kTotalMathsyParams) {
    print_err(BuiltinString{kStrMathFormulaDeletedInsufficientSymbolFonts});
    help3(BuiltinString{kStrCantTypesetMathTextfont2},
          BuiltinString{kStrAndScriptfont2AndScriptscriptfont2HaveAll},
          BuiltinString{kStrTheFontdimenValuesNeededInMathSymbolFonts});
    error();
    flush_math();
    return false;
  }
  if (params(3, text_size) < kTotalMathexParams || params(3, script_size) < kTotalMathexParams ||
      params(3, script_script_size) < kTotalMathexParams) {
    print_err(BuiltinString{kStrMathFormulaDeletedInsufficientExtensionFonts});
    help3(BuiltinString{kStrCantTypesetMathTextfont3},
          BuiltinString{kStrAndScriptfont3AndScriptscriptfont3HaveAll},
          BuiltinString{kStrTheFontdimenValuesNeededInMathExtensionFonts});
    error();
    flush_math();
    return false;
  }
  return true;
}

void HXTexCore::checkThatDisplayMathEnds() {
  get_x_token();
  if (st().cur_cmd != math_shift) {
    print_err(BuiltinString{kStrDisplayMathShouldEndWith});
    help2(BuiltinString{kStrTheThatIJustSawSupposedlyMatchesA},
          BuiltinString{kStrSoIShallAssumeThatYouTypedBoth});
    back_error();
  }
}

void HXTexCore::after_math() {
  ntexstate& s = st();
  int32_t j = mode() == mmode ? LR_box() : null;
  bool danger = !mathFontsSufficient();
  int32_t m = mode();
  bool l = false;
  int32_t p = fin_mlist(null);
  int32_t a = null;
  if (mode() == -m) {
    // The list just finished is an equation number; the display itself follows.
    checkThatDisplayMathEnds();
    s.cur_mlist = p;
    s.cur_style = text_style;
    s.mlist_penalties = false;
    mlist_to_hlist();
    a = hpack(link(temp_head), 0, additional);
    set_box_lr(a, dlist);
    unsave();
    --s.save_ptr;
    l = saved(0) == 1;
    j = mode() == mmode ? LR_box() : null;
    danger = !mathFontsSufficient();
    m = mode();
    p = fin_mlist(null);
  }
  if (m < 0) {
    tailAppend(new_math(math_surround(), before));
    s.cur_mlist = p;
    s.cur_style = text_style;
    s.mlist_penalties = mode() > 0;
    mlist_to_hlist();
    link(tail()) = link(temp_head);
    while (link(tail()) != null) {
      tail() = link(tail());
    }
    tailAppend(new_math(math_surround(), after));
    space_factor() = 1000;
    unsave();
    return;
  }
  if (a == null) {
    checkThatDisplayMathEnds();
  }
  finishDisplayedMath(p, a, l, danger, j);
}

void HXTexCore::finishDisplayedMath(int32_t p, int32_t a, bool l, bool danger, int32_t j) {
  ntexstate& s = st();
  s.cur_mlist = p;
  s.cur_style = display_style;
  s.mlist_penalties = false;
  mlist_to_hlist();
  p = link(temp_head);
  s.adjust_tail = adjust_head;
  int32_t b = hpack(p, 0, additional);
  p = list_ptr(b);
  int32_t const t = s.adjust_tail;
  s.adjust_tail = null;
  int32_t w = width(b);
  int32_t const z = display_width();
  int32_t indent = display_indent();
  if (pre_display_direction() < 0) {
    indent = scaled::wrapping_sub(scaled::wrapping_neg(indent), z);
  }
  int32_t e = 0;
  int32_t q = 0;
  if (a != null && !danger) {
    e = width(a);
    q = scaled::wrapping_add(e, hxtexGetFontParameter(fam_fnt(2 + text_size), kQuadCode));
  }
  if (scaled::wrapping_add(w, q) > z) {
    // Squeeze the display; a number that still does not fit goes on a line of its own.
    if (e != 0 && (scaled::wrapping_add(scaled::wrapping_sub(w, s.total_shrink[normal]), q) <= z || s.total_shrink[fil] != 0 ||
                   s.total_shrink[fill] != 0 || s.total_shrink[filll] != 0)) {
      free_node(b, box_node_size);
      b = hpack(p, scaled::wrapping_sub(z, q), exactly);
    } else {
      e = 0;
      if (w > z) {
        free_node(b, box_node_size);
        b = hpack(p, z, exactly);
      }
    }
    w = width(b);
  }

  // The displacement d of the display's left edge within the line, ignoring \leqno.
  set_box_lr(b, dlist);
  int32_t d = half(scaled::wrapping_sub(z, w));
  if (e > 0 && d < scaled::wrapping_mul(2, e)) {
    d = half(scaled::wrapping_sub(scaled::wrapping_sub(z, w), e));
    if (p != null && !is_char_node(p) && type(p) == glue_node) {
      d = 0;
    }
  }

  // Before the display.
  tailAppend(new_penalty(pre_display_penalty()));
  int32_t g1;
  int32_t g2;
  if (scaled::wrapping_add(d, indent) <= pre_display_size() || l) {
    g1 = above_display_skip_code;
    g2 = below_display_skip_code;
  } else {
    g1 = above_display_short_skip_code;
    g2 = below_display_short_skip_code;
  }
  if (l && e == 0) {
    // A \leqno that does not fit goes above the display.
    app_display(j, a, 0);
    tailAppend(new_penalty(inf_penalty));
  } else {
    tailAppend(new_param_glue(g1));
  }

  // The display, with its number when that fits beside it.
  if (e != 0) {
    int32_t const r = new_kern(scaled::wrapping_sub(scaled::wrapping_sub(scaled::wrapping_sub(z, w), e), d));
    if (l) {
      link(a) = r;
      link(r) = b;
      b = a;
      d = 0;
    } else {
      link(b) = r;
      link(r) = a;
    }
    b = hpack(b, 0, additional);
  }
  app_display(j, b, d);

  // After the display.
  if (a != null && e == 0 && !l) {
    // An \eqno that does not fit goes below the display, with no glue after it.
    tailAppend(new_penalty(inf_penalty));
    app_display(j, a, scaled::wrapping_sub(z, width(a)));
    g2 = 0;
  }
  if (t != adjust_head) {
    link(tail()) = link(adjust_head);
    tail() = t;
  }
  tailAppend(new_penalty(post_display_penalty()));
  if (g2 > 0) {
    tailAppend(new_param_glue(g2));
  }
  flush_node_list(j);
  resume_after_display();
}

void HXTexCore::app_display(int32_t j, int32_t b, int32_t d) {
  ntexstate& s = st();
  int32_t indent = display_indent();
  int32_t const x = pre_display_direction();
  if (x == 0) {
    shift_amount(b) = scaled::wrapping_add(indent, d);
    append_to_vlist(b);
    return;
  }
  int32_t const z = display_width();
  int32_t p = b;
  int32_t e;
  if (x > 0) {
    e = scaled::wrapping_sub(scaled::wrapping_sub(z, d), width(p));
  } else {
    e = d;
    d = scaled::wrapping_sub(scaled::wrapping_sub(z, e), width(p));
  }
  if (j != null) {
    b = copy_node_list(j);
    height(b) = height(p);
    depth(b) = depth(p);
    scaled::wrapping_sub_from(indent, shift_amount(b));
    scaled::wrapping_add_to(d, indent);
    e = scaled::wrapping_sub(scaled::wrapping_sub(scaled::wrapping_add(e, width(b)), z), indent);
  }
  int32_t q;
  if (box_lr(p) == dlist) {
    q = p; // a display or a number alone
  } else {
    // A display packed with its number: its list is taken apart.
    int32_t r = list_ptr(p);
    free_node(p, box_node_size);
    if (r == null) {
      confusion(BuiltinString{kStrLR4});
    }
    if (x > 0) {
      p = r;
      do {
        q = r;
        r = link(r);
      } while (r != null);
    } else {
      p = null;
      q = r;
      do {
        int32_t const next = link(r);
        link(r) = p;
        p = r;
        r = next;
      } while (r != null);
    }
  }

  // The line: [left piece] begin_M, the display, end_M [right piece]; skip glue of the
  // prototype is cancelled by a private glue of opposite size.
  int32_t r;
  int32_t t;
  if (j == null) {
    r = new_kern(0);
    t = new_kern(0);
  } else {
    r = list_ptr(b);
    t = link(r);
  }
  int32_t u = new_math(0, end_M_code);
  if (type(t) == glue_node) {
    int32_t const g = new_skip_param(right_skip_code);
    link(q) = g;
    link(g) = u;
    int32_t const spec = glue_ptr(t);
    stretch_order(s.temp_ptr) = stretch_order(spec);
    shrink_order(s.temp_ptr) = shrink_order(spec);
    width(s.temp_ptr) = scaled::wrapping_sub(e, width(spec));
    stretch(s.temp_ptr) = scaled::wrapping_neg(stretch(spec));
    shrink(s.temp_ptr) = scaled::wrapping_neg(shrink(spec));
    link(u) = t;
  } else {
    width(t) = e;
    link(t) = u;
    link(q) = t;
  }
  u = new_math(0, begin_M_code);
  if (type(r) == glue_node) {
    int32_t const g = new_skip_param(left_skip_code);
    link(u) = g;
    link(g) = p;
    int32_t const spec = glue_ptr(r);
    stretch_order(s.temp_ptr) = stretch_order(spec);
    shrink_order(s.temp_ptr) = shrink_order(spec);
    width(s.temp_ptr) = scaled::wrapping_sub(d, width(spec));
    stretch(s.temp_ptr) = scaled::wrapping_neg(stretch(spec));
    shrink(s.temp_ptr) = scaled::wrapping_neg(shrink(spec));
    link(r) = u;
  } else {
    width(r) = d;
    link(r) = p;
    link(u) = r;
    if (j == null) {
      b = hpack(u, 0, additional);
      shift_amount(b) = indent;
    } else {
      list_ptr(b) = u;
    }
  }
  append_to_vlist(b);
}

void HXTexCore::resume_after_display() {
  ntexstate& s = st();
  if (s.cur_group != math_shift_group) {
    confusion(BuiltinString{kStrDisplay});
  }
  unsave();
  scaled::wrapping_add_to(prev_graf(), 3);
  push_nest();
  mode() = hmode;
  space_factor() = 1000;
  s.cur_lang = language() <= 0 || language() > 255 ? 0 : language();
  clang() = s.cur_lang;
  prev_graf() =
      (norm_min(left_hyphen_min()) * 64 + norm_min(right_hyphen_min())) * 65536 + s.cur_lang;
  // An optional space after the display.
  get_x_token();
  if (s.cur_cmd != spacer) {
    back_input();
  }
  if (s.nest_ptr == 1) {
    mainControlBuildPage();
  }
}

void HXTexCore::flush_math() {
  flush_node_list(link(head()));
  flush_node_list(incompleat_noad());
  link(head()) = null;
  tail() = head();
  incompleat_noad() = null;
}

} // namespace hxt
