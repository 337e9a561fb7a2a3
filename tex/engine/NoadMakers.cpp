// hxt::HXTexCore's noad makers: the procedures that turn one noad of a math list into boxes
// while mlist_to_hlist walks the list (overlines, underlines, \vcenter, radicals, accents,
// fractions, large operators and their limits, ligatures and kerns between ordinary characters,
// scripts, and the delimiters of \left, \middle and \right).
//
// Runs on the run thread; cur_style and cur_size are the caller's, except in make_left_right,
// which sets them. Font dimensions come from the family fonts through mathsy and mathex.
#include "tex/engine/CharlistWalk.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {
// Characters without this tag are not looked up in the ligature and kern program, neither for an
// accent's skew nor in make_ord.
constexpr int32_t kLigKernTag = 1;
// A character with this tag names a larger variant of itself, which hxtexGetNextCharacter returns.
constexpr int32_t kCharlistTag = 2;

// Sums and multiples of extreme font dimensions and parameters (a rule thickness of \maxdimen,
// a \delimiterfactor of 2^31-1) can leave 32 bits. They wrap around, as 32-bit integers of the
// published program do; taken in 64 bits and brought back, the wrap is defined behaviour.
constexpr int32_t noadWrapped(int64_t v) {
  // Keeps the low 32 bits: three times 1073741823 is 3221225469, which comes back as -1073741827.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
// The count is 64-bit so that the product is formed in 64 bits before it is cut down.
constexpr int32_t times(int64_t n, int32_t x) {
  return noadWrapped(n * x);
}
// The parameters are 64-bit so that callers can pass a negated dimension, as in -int64_t{x},
// without overflowing on the smallest 32-bit value.
constexpr int32_t plus(int64_t x, int64_t y) {
  return noadWrapped(x + y);
}
using wide = int64_t;
} // namespace

// The nucleus is set in cramped style and replaced by a box with a clearance of three rule
// thicknesses and a rule of one above it. The field becomes sub_box after clean_box has read its
// old contents.
void HXTexCore::make_over(int32_t q) {
  int32_t const t = default_rule_thickness();
  info(nucleus(q)) = overbar(clean_box(nucleus(q), cramped_style(st().cur_style)), times(3, t), t);
  math_type(nucleus(q)) = sub_box;
}

// Stacks the nucleus, a kern of three rule thicknesses and the rule, then moves the reference
// point of the packed box back to the nucleus's baseline.
void HXTexCore::make_under(int32_t q) {
  int32_t const x = clean_box(nucleus(q), st().cur_style);
  int32_t const t = default_rule_thickness();
  int32_t const p = new_kern(times(3, t));
  link(x) = p;
  link(p) = fraction_rule(t);
  int32_t const y = vpack(x, 0, additional);
  // The extra t leaves white space below the rule. With a nucleus of height 7 and depth 2 and t =
  // 1, the stack measures 13 and delta is 14, so the box gets height 7 and depth 7.
  int32_t const delta = noadWrapped(wide{height(y)} + depth(y) + t);
  height(y) = height(x);
  depth(y) = noadWrapped(wide{delta} - height(y));
  info(nucleus(q)) = y;
  math_type(nucleus(q)) = sub_box;
}

// Changes the existing box in place, so the nucleus keeps its type and pointer; only the split
// between height and depth moves.
void HXTexCore::make_vcenter(int32_t q) {
  int32_t const v = info(nucleus(q));
  if (type(v) != vlist_node) {
    confusion(BuiltinString{kStrVcenter});
  }
  // With a total of 10 and an axis height of 2, the height becomes 7 and the depth 3, five on
  // either side of the axis. Taking the depth by subtraction keeps the total exact when half
  // rounds.
  int32_t const delta = noadWrapped(wide{height(v)} + depth(v));
  height(v) = noadWrapped(wide{axis_height(st().cur_size)} + half(delta));
  depth(v) = noadWrapped(wide{delta} - height(v));
}

// Builds the radical sign and the ruled nucleus side by side. The sign's height serves as the rule
// thickness, so the two join.
void HXTexCore::make_radical(int32_t q) {
  ntexstate& st = this->st();
  int32_t const x = clean_box(nucleus(q), cramped_style(st.cur_style));
  int32_t const t = default_rule_thickness();
  // Display styles base the extra clearance on a quarter of the x-height; the others use a quarter
  // of the rule thickness.
  int32_t clr = st.cur_style < text_style ? plus(t, abs(math_x_height(st.cur_size)) / 4)
                                          : plus(t, abs(t) / 4);
  int32_t const total = noadWrapped(wide{height(x)} + depth(x) + clr);
  int32_t const y = var_delimiter(left_delimiter(q), st.cur_size, plus(total, t));
  // A sign may be deeper than requested. If the total is 10 and the sign's depth 14, half of the
  // excess, 2, goes into the clearance above the nucleus and the rest stays below it.
  int32_t const delta = noadWrapped(wide{depth(y)} - total);
  if (delta > 0) {
    clr = plus(clr, half(delta)); // increase the actual clearance
  }
  // A negative shift raises the sign, so that its top meets the top of the rule over the nucleus.
  shift_amount(y) = noadWrapped(-(wide{height(x)} + clr));
  link(y) = overbar(x, clr, height(y));
  info(nucleus(q)) = hpack(y, 0, additional);
  math_type(nucleus(q)) = sub_box;
}

// Stacks the accent, a negative kern and the accentee in a vertical box that has the accentee's
// width and baseline. Nothing is changed when the accent character is missing.
void HXTexCore::make_math_accent(int32_t q) {
  ntexstate& st = this->st();
  fetch(accent_chr(q));
  if (math_type(accent_chr(q)) == empty) {
    return; // the accent character is missing
  }
  // Saved now because the later fetch and clean_box calls can overwrite cur_f and cur_c.
  int32_t const f = st.cur_f;
  int32_t c = st.cur_c;
  // The skew: the kern between the nucleus character and the font's skew character. An accent
  // is never skewed to the left.
  int32_t s = 0;
  if (math_type(nucleus(q)) == math_char) {
    fetch(nucleus(q));
    if (math_type(nucleus(q)) != empty &&
        hxtexGetCharacterTag(st.cur_f, static_cast<char32_t>(st.cur_c)) == kLigKernTag) {
      // A negative skew_char means that the font has none.
      int32_t const skew = _state->fontStack[static_cast<size_t>(st.cur_f)].skew_char;
      if (skew >= 0) {
        LigKernInstruction const instruction = ligKernInstructionForFontCharPair(
            st.cur_f, static_cast<char32_t>(st.cur_c), static_cast<char32_t>(skew));
        if (instruction.type() == LigKernInstruction::Kern && instruction.kerningAdjustment() > 0) {
          s = static_cast<int32_t>(instruction.kerningAdjustment());
        }
      }
    }
  }
  int32_t x = clean_box(nucleus(q), cramped_style(st.cur_style));
  // The width without scripts; the accent is centred on this even if scripts are absorbed below.
  int32_t const w = width(x);
  int32_t h = height(x);
  // The largest accent of the charlist that is no wider than the accentee.
  walkCharlist(c, [&](int32_t k) -> int32_t {
    char32_t const code = static_cast<char32_t>(k);
    // On the first call k equals c, so the starting accent is accepted whatever its width. For an
    // accentee 10 wide and accents of 6, 9 and 12, the walk stops at 12 and c keeps the one of
    // width 9.
    if (k != c && (!fontHasCharacter(f, code) || hxtexGetCharacterWidth(f, code) > w)) {
      return -1;
    }
    c = k;
    return hxtexGetCharacterTag(f, code) == kCharlistTag ? hxtexGetNextCharacter(f, code) : -1;
  });
  int32_t const xHeight = hxtexGetFontParameter(f, 5);
  // The accent is designed to sit over a letter of x-height. With h = 7 and an x-height of 4, the
  // kern of -4 leaves it raised by 3.
  int32_t delta = h < xHeight ? h : xHeight;
  if ((math_type(supscr(q)) != empty || math_type(subscr(q)) != empty) &&
      math_type(nucleus(q)) == math_char) {
    // The scripts go inside the accentee, with the character.
    flush_node_list(x);
    int32_t const n = new_noad();
    // The new noad takes over the character and its scripts. The old script fields are then
    // emptied, or two noads would hold the same lists and the scripts could be set twice.
    mem(nucleus(n)) = mem(nucleus(q));
    mem(supscr(n)) = mem(supscr(q));
    mem(subscr(n)) = mem(subscr(q));
    mem(supscr(q)).hh = st.empty_field;
    mem(subscr(q)).hh = st.empty_field;
    math_type(nucleus(q)) = sub_mlist;
    info(nucleus(q)) = n;
    x = clean_box(nucleus(q), st.cur_style);
    // Added script height must not lift the accent. If h grows from 7 to 10, delta goes from 4 to
    // 7 and the accent stays raised by 3.
    delta = noadWrapped(wide{delta} + height(x) - h);
    h = height(x);
  }
  int32_t y = char_box(f, c);
  shift_amount(y) = plus(s, half(noadWrapped(wide{w} - width(y))));
  // A zero width keeps a wide accent from widening the packed box, whose width is then taken from
  // the accentee.
  width(y) = 0;
  int32_t p = new_kern(-delta);
  link(p) = x;
  link(y) = p;
  y = vpack(y, 0, additional);
  width(y) = width(x);
  // A low accent can leave the stack shorter than the accentee. An accent of height 3 and no
  // depth, with a kern of -4 over a height of 7, gives 6, so a kern of 1 goes on top.
  if (height(y) < h) {
    p = new_kern(noadWrapped(wide{h} - height(y)));
    link(p) = list_ptr(y);
    list_ptr(y) = p;
    height(y) = h;
  }
  info(nucleus(q)) = y;
  math_type(nucleus(q)) = sub_box;
}

// Computes how far the numerator rises and the denominator drops, widens those shifts where the
// clearance is too small, then builds the stack with kerns derived from the final shifts.
void HXTexCore::make_fraction(int32_t q) {
  ntexstate& st = this->st();
  int32_t const style = st.cur_style;
  // The resolved value is stored in the noad, because the later tests for a zero thickness and the
  // rule itself read it from there.
  if (thickness(q) == default_code) {
    thickness(q) = default_rule_thickness();
  }
  int32_t x = clean_box(numerator(q), num_style(style));
  int32_t z = clean_box(denominator(q), denom_style(style));
  // The narrower part is reboxed to the wider one's width, so the two are centred on each other.
  if (width(x) < width(z)) {
    x = rebox(x, width(z));
  } else {
    z = rebox(z, width(x));
  }
  int32_t const size = st.cur_size;
  int32_t shift_up;
  int32_t shift_down;
  if (style < text_style) {
    shift_up = num1(size);
    shift_down = denom1(size);
  } else {
    shift_down = denom2(size);
    shift_up = thickness(q) != 0 ? num2(size) : num3(size);
  }
  int32_t delta;
  int32_t const axis = axis_height(size);
  if (thickness(q) == 0) {
    // No rule: the clearance between numerator and denominator.
    int32_t const t = default_rule_thickness();
    int32_t const clr = style < text_style ? times(7, t) : times(3, t);
    // The shortage is shared by both parts. With a required clearance of 3 and a gap of 1, delta
    // is 1; moving each part by 1 opens the gap to 3.
    delta =
        half(noadWrapped(wide{clr} - ((wide{shift_up} - depth(x)) - (wide{height(z)} - shift_down))));
    if (delta > 0) {
      shift_up = plus(shift_up, delta);
      shift_down = plus(shift_down, delta);
    }
  } else {
    // A rule: the clearance of each part from it.
    int32_t const clr = style < text_style ? times(3, thickness(q)) : thickness(q);
    // The rule straddles the axis by delta, so each side is checked separately. In text style with
    // axis 5 and thickness 2, the rule ends at 6; a numerator whose bottom is at 7 has a gap of 1,
    // needs 2, and rises by 1.
    delta = half(thickness(q));
    int32_t const delta1 =
        noadWrapped(wide{clr} - ((wide{shift_up} - depth(x)) - (wide{axis} + delta)));
    int32_t const delta2 =
        noadWrapped(wide{clr} - ((wide{axis} - delta) - (wide{height(z)} - shift_down)));
    if (delta1 > 0) {
      shift_up = plus(shift_up, delta1);
    }
    if (delta2 > 0) {
      shift_down = plus(shift_down, delta2);
    }
  }
  int32_t const v = new_null_box();
  type(v) = vlist_node;
  // The baseline of the fraction is that of the surrounding formula, with the numerator's baseline
  // shift_up above it and the denominator's shift_down below.
  height(v) = plus(shift_up, height(x));
  depth(v) = plus(depth(z), shift_down);
  width(v) = width(x);
  int32_t p;
  if (thickness(q) == 0) {
    // Must follow the adjustments above, since the kern has to equal the gap left by the final
    // shifts.
    p = new_kern(noadWrapped((wide{shift_up} - depth(x)) - (wide{height(z)} - shift_down)));
    link(p) = z;
  } else {
    int32_t const y = fraction_rule(thickness(q));
    p = new_kern(noadWrapped((wide{axis} - delta) - (wide{height(z)} - shift_down)));
    link(y) = p;
    link(p) = z;
    p = new_kern(noadWrapped((wide{shift_up} - depth(x)) - (wide{axis} + delta)));
    link(p) = y;
  }
  link(x) = p;
  list_ptr(v) = x;
  // The delimiters on either side.
  int32_t const d = style < text_style ? delim1(size) : delim2(size);
  x = var_delimiter(left_delimiter(q), size, d);
  link(x) = v;
  z = var_delimiter(right_delimiter(q), size, d);
  link(v) = z;
  new_hlist(q) = hpack(x, 0, additional);
}

// Returns the italic correction of the operator character, or 0 if there is none, for placing
// scripts. With limits it also attaches them and stores the finished stack in new_hlist; otherwise
// the boxed nucleus is left for later.
int32_t HXTexCore::make_op(int32_t q) {
  ntexstate& st = this->st();
  // Only an undecided operator is switched; an explicit choice of limits or no limits stands.
  if (subtype(q) == normal && st.cur_style < text_style) {
    subtype(q) = limits;
  }
  int32_t delta = 0;
  if (math_type(nucleus(q)) == math_char) {
    fetch(nucleus(q));
    if (math_type(nucleus(q)) != empty) {
      char32_t code = static_cast<char32_t>(st.cur_c);
      if (st.cur_style < text_style && hxtexGetCharacterTag(st.cur_f, code) == kCharlistTag) {
        int32_t const larger = hxtexGetNextCharacter(st.cur_f, code);
        if (larger >= 0 && fontHasCharacter(st.cur_f, static_cast<char32_t>(larger))) {
          st.cur_c = larger;
          code = static_cast<char32_t>(larger);
          // The larger character is written back because clean_box typesets from the field, not
          // from cur_c.
          character(nucleus(q)) = static_cast<uint16_t>(larger);
        }
      }
      delta = hxtexGetCharacterItalicCorrection(st.cur_f, code);
    }
    int32_t const x = clean_box(nucleus(q), st.cur_style);
    if (math_type(subscr(q)) != empty && subtype(q) != limits) {
      // Narrowing the box tucks the subscript under the slant; make_scripts moves the superscript
      // right again by the returned delta.
      width(x) = noadWrapped(wide{width(x)} - delta); // remove italic correction
    }
    // Centres the symbol on the axis. With height 10, depth 0 and axis 2, the shift is 3
    // downwards, so the symbol runs from 7 to -3.
    shift_amount(x) =
        noadWrapped(wide{half(noadWrapped(wide{height(x)} - depth(x)))} - axis_height(st.cur_size));
    math_type(nucleus(q)) = sub_box;
    info(nucleus(q)) = x;
  }
  if (subtype(q) == limits) {
    // The limits above and below the operator, all centred on one width.
    int32_t x = clean_box(supscr(q), sup_style(st.cur_style));
    int32_t y = clean_box(nucleus(q), st.cur_style);
    int32_t z = clean_box(subscr(q), sub_style(st.cur_style));
    int32_t const v = new_null_box();
    type(v) = vlist_node;
    width(v) = width(y);
    if (width(x) > width(v)) {
      width(v) = width(x);
    }
    if (width(z) > width(v)) {
      width(v) = width(z);
    }
    x = rebox(x, width(v));
    y = rebox(y, width(v));
    z = rebox(z, width(v));
    // The slant is split: the upper limit moves right by half the italic correction and the lower
    // one left by as much.
    shift_amount(x) = half(delta);
    shift_amount(z) = -shift_amount(x);
    height(v) = height(y);
    depth(v) = depth(y);
    if (math_type(supscr(q)) == empty) {
      // The empty script still produced a box, which is not linked into the stack and so must be
      // released here.
      free_node(x, box_node_size);
      list_ptr(v) = y;
    } else {
      // The wanted baseline distance less the script's depth, but at least the minimum gap: 5 with
      // a depth of 3 gives 2, which a minimum of 3 raises to 3.
      int32_t shift_up = noadWrapped(wide{big_op_spacing3()} - depth(x));
      if (shift_up < big_op_spacing1()) {
        shift_up = big_op_spacing1();
      }
      int32_t p = new_kern(shift_up);
      link(p) = y;
      link(x) = p;
      p = new_kern(big_op_spacing5());
      link(p) = x;
      list_ptr(v) = p;
      height(v) = noadWrapped(wide{height(v)} + big_op_spacing5() + height(x) + depth(x) + shift_up);
    }
    if (math_type(subscr(q)) == empty) {
      free_node(z, box_node_size);
    } else {
      int32_t shift_down = noadWrapped(wide{big_op_spacing4()} - height(z));
      if (shift_down < big_op_spacing2()) {
        shift_down = big_op_spacing2();
      }
      int32_t p = new_kern(shift_down);
      link(y) = p;
      link(p) = z;
      p = new_kern(big_op_spacing5());
      link(z) = p;
      depth(v) = noadWrapped(wide{depth(v)} + big_op_spacing5() + height(z) + depth(z) + shift_down);
    }
    new_hlist(q) = v;
  }
  return delta;
}

// Combines a noad with its right neighbour when both are plain characters of one family. The loop
// repeats on the same noad after a ligature that skips nothing, so f, f, i can become ff and then
// ffi.
void HXTexCore::make_ord(int32_t q) {
  ntexstate& st = this->st();
  while (math_type(subscr(q)) == empty && math_type(supscr(q)) == empty &&
         math_type(nucleus(q)) == math_char) {
    int32_t p = link(q);
    if (p == null || type(p) < ord_noad || type(p) > punct_noad ||
        math_type(nucleus(p)) != math_char || fam(nucleus(p)) != fam(nucleus(q))) {
      return;
    }
    // Marks the character as followed by another of its family, which affects its italic
    // correction. The mark stays on the early returns and is undone only when the loop retries.
    math_type(nucleus(q)) = math_text_char;
    fetch(nucleus(q));
    if (math_type(nucleus(q)) == empty ||
        hxtexGetCharacterTag(st.cur_f, static_cast<char32_t>(st.cur_c)) != kLigKernTag) {
      return;
    }
    int32_t const a = st.cur_c;
    st.cur_c = character(nucleus(p));
    LigKernInstruction const instruction = ligKernInstructionForFontCharPair(
        st.cur_f, static_cast<char32_t>(a), static_cast<char32_t>(st.cur_c));
    if (instruction.type() == LigKernInstruction::Kern) {
      p = new_kern(static_cast<int32_t>(instruction.kerningAdjustment()));
      link(p) = link(q);
      link(q) = p;
      return;
    }
    if (instruction.type() != LigKernInstruction::Ligature) {
      // The program has nothing for this pair: no kern at all (not one of width zero), as in
      // TeX, so that adjacent letters show and break exactly as pdftex's do.
      return;
    }
    // A font program can produce ligatures endlessly, so the user needs a way to break in.
    check_interrupt();
    auto const g = static_cast<uint16_t>(instruction.ligatureCharacter());
    if (instruction.deleteThis() && instruction.deleteNext()) {
      // =: the two noads become one, with the scripts of the second.
      link(q) = link(p);
      character(nucleus(q)) = g;
      mem(subscr(q)) = mem(subscr(p));
      mem(supscr(q)) = mem(supscr(p));
      // Only the noad itself is freed, since its script lists now belong to q. If it had scripts,
      // the loop condition then ends the search.
      free_node(p, noad_size);
    } else if (instruction.deleteThis()) {
      character(nucleus(q)) = g; // =:| and =:|>
    } else if (instruction.deleteNext()) {
      character(nucleus(p)) = g; // |=: and |=:>
    } else {
      // |=:|, |=:|> and |=:|>>: a new noad between the two.
      int32_t const r = new_noad();
      character(nucleus(r)) = g;
      fam(nucleus(r)) = fam(nucleus(q));
      link(q) = r;
      link(r) = p;
      // With a skip of 2 or more, the new noad is marked math_text_char, so make_ord's loop
      // condition rejects it and it is passed over too.
      math_type(nucleus(r)) = instruction.ligatureSkip() < 2 ? math_char : math_text_char;
    }
    if (instruction.ligatureSkip() > 0) {
      return;
    }
    // The loop condition requires math_char, so the mark must be undone before the new pair is
    // tried.
    math_type(nucleus(q)) = math_char;
  }
}

// Attaches the scripts after the material in new_hlist. Starting shifts come from the nucleus, are
// raised to the font's minimums, and are then widened to avoid collisions.
void HXTexCore::make_scripts(int32_t q, int32_t delta) {
  ntexstate& st = this->st();
  int32_t p = new_hlist(q);
  int32_t shift_up;
  int32_t shift_down;
  if (is_char_node(p)) {
    shift_up = 0;
    shift_down = 0;
  } else {
    // A temporary box that measures the nucleus. Freeing just the box node leaves its contents in
    // new_hlist.
    int32_t const z = hpack(p, 0, additional);
    int32_t const t = st.cur_style < script_style ? script_size : script_script_size;
    shift_up = noadWrapped(wide{height(z)} - sup_drop(t));
    shift_down = plus(depth(z), sub_drop(t));
    free_node(z, box_node_size);
  }
  int32_t const size = st.cur_size;
  int32_t x;
  if (math_type(supscr(q)) == empty) {
    // A subscript alone.
    x = clean_box(subscr(q), sub_style(st.cur_style));
    width(x) = plus(width(x), dimen_par(script_space_code));
    if (shift_down < sub1(size)) {
      shift_down = sub1(size);
    }
    // Keeps the top of a lone subscript at or below four fifths of the x-height: a height of 6 and
    // an x-height of 5 require a shift of at least 2.
    int32_t const clr = noadWrapped(wide{height(x)} - abs(times(4, math_x_height(size))) / 5);
    if (shift_down < clr) {
      shift_down = clr;
    }
    shift_amount(x) = shift_down;
  } else {
    x = clean_box(supscr(q), sup_style(st.cur_style));
    width(x) = plus(width(x), dimen_par(script_space_code));
    int32_t clr;
    // Odd styles are the cramped ones, which use the font's separate superscript shift.
    if (st.cur_style % 2 != 0) {
      clr = sup3(size);
    } else if (st.cur_style < text_style) {
      clr = sup1(size);
    } else {
      clr = sup2(size);
    }
    if (shift_up < clr) {
      shift_up = clr;
    }
    // The bottom of the superscript stays at least a quarter of the x-height above the baseline.
    clr = plus(depth(x), abs(math_x_height(size)) / 4);
    if (shift_up < clr) {
      shift_up = clr;
    }
    if (math_type(subscr(q)) == empty) {
      shift_amount(x) = -shift_up;
    } else {
      // Both scripts, kept apart by at least four rule thicknesses.
      int32_t const y = clean_box(subscr(q), sub_style(st.cur_style));
      width(y) = plus(width(y), dimen_par(script_space_code));
      if (shift_down < sub2(size)) {
        shift_down = sub2(size);
      }
      // With t = 1, a superscript bottom at 6 and a subscript top at 3, the gap is 3 and the
      // subscript drops by 1.
      clr = noadWrapped(wide{times(4, default_rule_thickness())} -
                    ((wide{shift_up} - depth(x)) - (wide{height(y)} - shift_down)));
      if (clr > 0) {
        shift_down = plus(shift_down, clr);
        // If the superscript's bottom is below four fifths of the x-height, both scripts rise
        // equally and the gap is kept. For an x-height of 10 and a bottom at 6, both move up by 2.
        clr = noadWrapped(wide{abs(times(4, math_x_height(size))) / 5} - (wide{shift_up} - depth(x)));
        if (clr > 0) {
          shift_up = plus(shift_up, clr);
          shift_down = plus(shift_down, -wide{clr});
        }
      }
      shift_amount(x) = delta; // the superscript goes right by the italic correction
      p = new_kern(noadWrapped((wide{shift_up} - depth(x)) - (wide{height(y)} - shift_down)));
      link(x) = p;
      link(p) = y;
      x = vpack(x, 0, additional);
      // The packed box has its baseline at the subscript, its last item, so the whole pair is
      // lowered by the subscript's shift.
      shift_amount(x) = shift_down;
    }
  }
  if (new_hlist(q) == null) {
    new_hlist(q) = x;
  } else {
    p = new_hlist(q);
    while (link(p) != null) {
      p = link(p);
    }
    link(p) = x;
  }
}

// Sizes the delimiter to cover the enclosed height and depth symmetrically about the axis, and
// returns the class used for spacing.
int32_t HXTexCore::make_left_right(int32_t q, int32_t style, int32_t max_d, int32_t max_h) {
  ntexstate& st = this->st();
  st.cur_style = style;
  set_cur_size_and_mu();
  // First the distance from the axis down to the lowest point, then from the axis up to the
  // highest. With max_h = 12, max_d = 3 and axis 2, these are 5 and 10, and 10 is kept.
  int32_t delta2 = plus(max_d, axis_height(st.cur_size));
  int32_t delta1 = plus(plus(max_h, max_d), -int64_t{delta2});
  if (delta2 > delta1) {
    delta1 = delta2; // delta1 is the larger distance from the axis
  }
  // The division comes first, which drops a remainder but keeps the product small. For delta1 =
  // 655360 and a factor of 901, this is 1310 * 901 = 1180310; a shortfall of 327680 gives 983040,
  // so the former wins.
  int32_t delta = times(delta1 / 500, delimiter_factor());
  delta2 = plus(times(2, delta1), -int64_t{dimen_par(delimiter_shortfall_code)});
  if (delta < delta2) {
    delta = delta2;
  }
  new_hlist(q) = var_delimiter(delimiter(q), st.cur_size, delta);
  // Maps left_noad to open_noad and right_noad to close_noad by one offset, which relies on both
  // pairs being numbered the same distance apart.
  return type(q) - (left_noad - open_noad);
}

} // namespace hxt
