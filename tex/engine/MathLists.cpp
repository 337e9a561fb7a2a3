// hxt::HXTexCore's conversion of a math list into a horizontal list: mlist_to_hlist with its
// two passes (the noads made into boxes, then the spacing, penalties and freeing), clean_box,
// fetch, and the mu conversions math_glue and math_kern.
//
// Runs on the run thread inside one turn of main control; the conversion recurses through
// clean_box and sub-formulas and keeps its own copies of the inputs it needs afterwards.
#include "tex/engine/StringPool.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

// Turns the math list in cur_mlist into a horizontal list hanging from temp_head. The first pass
// settles each atom's class, translates it into new_hlist and gathers the height and depth that
// delimiters need; the second joins the translations with spacing and penalties and frees the
// noads. Two passes are needed because an atom's class can depend on its right neighbour, and
// delimiter sizes on the whole formula. Sub-formulas recurse, directly or through clean_box, and
// share cur_style, cur_size, cur_mu and temp_head. So whoever starts a nested conversion takes the
// result at once and restores the style, then the size and mu derived from it.
void HXTexCore::set_cur_size_and_mu() {
  ntexstate& s = st();
  // Styles come in pairs, plain and cramped, with text_style at 2, and the integer division drops
  // the cramped bit. Style 5 gives (5 - 2) / 2 = 1, so script_size; style 7 gives 2, so twice
  // script_size.
  s.cur_size =
      s.cur_style < script_style ? text_size : script_size * ((s.cur_style - text_style) / 2);
  s.cur_mu = x_over_n(math_quad(s.cur_size), 18);
}

int32_t HXTexCore::mathSpacingEntry(int32_t l, int32_t r) {
  // The table is a string with eight characters to a row: the left class picks the row and the
  // right one the column. Both are raw noad types, so magic_offset has to absorb their common
  // base.
  return static_cast<int32_t>(stringPool().poolCharacter(l * 8 + r + st().magic_offset));
}

// Looks up the character of a noad field in its family at the current size and leaves it in cur_c
// and cur_f. On an undefined font or a missing character the field is set to empty, which callers
// must test before using the two values.
void HXTexCore::fetch(int32_t a) {
  ntexstate& s = st();
  s.cur_c = character(a);
  s.cur_f = fam_fnt(fam(a) + s.cur_size);
  if (s.cur_f == null_font) {
    print_err(BuiltinString{kStrEmpty});
    print_size(s.cur_size);
    print_char(' ');
    print_int(fam(a));
    print(BuiltinString{kStrIsUndefinedCharacter});
    print_ASCII(s.cur_c);
    print_char(')');
    help4(BuiltinString{kStrSomewhereInTheMathFormulaJustEndedYou},
          BuiltinString{kStrStatedCharacterFromAnUndefinedFontFamilyFor},
          BuiltinString{kStrPlainTeXDoesnTAllowItOrSl}, BuiltinString{kStrAndILlTryToForgetThatI});
    error();
    math_type(a) = empty;
  } else if (!fontHasCharacter(s.cur_f, static_cast<char32_t>(s.cur_c))) {
    char_warning(s.cur_f, s.cur_c);
    math_type(a) = empty;
  }
}

int32_t HXTexCore::math_glue(int32_t g, int32_t m) {
  int32_t n = x_over_n(m, 0200000);
  int32_t f = st().remainder;
  // m is split into a whole part n and a fraction f of 65536, with f made non-negative. For m =
  // -98304 (-1.5) the division gives -1 and -32768, adjusted to n = -2 and f = 32768; a width of
  // 10 then becomes -20 + 5 = -15.
  if (f < 0) {
    --n;
    f += 0200000;
  }
  auto mu_mult = [&](int32_t x) { return nx_plus_y(n, x, xn_over_d(x, f, 0200000)); };
  int32_t const p = get_node(glue_spec_size);
  width(p) = mu_mult(width(g));
  stretch_order(p) = stretch_order(g);
  // Only finite stretch and shrink are measured in mu; infinite amounts are copied unscaled.
  stretch(p) = stretch_order(p) == normal ? mu_mult(stretch(g)) : stretch(g);
  shrink_order(p) = shrink_order(g);
  shrink(p) = shrink_order(p) == normal ? mu_mult(shrink(g)) : shrink(g);
  return p;
}

// Converts a mu kern in place with the same split as math_glue. The subtype changes too, so a
// second call leaves the kern alone.
void HXTexCore::math_kern(int32_t p, int32_t m) {
  if (subtype(p) != mu_glue) {
    return;
  }
  int32_t n = x_over_n(m, 0200000);
  int32_t f = st().remainder;
  if (f < 0) {
    --n;
    f += 0200000;
  }
  width(p) = nx_plus_y(n, width(p), xn_over_d(width(p), f, 0200000));
  subtype(p) = explicit_kern;
}

// Returns a box holding the noad field p set in style s. Conversion overwrites cur_mlist and
// clears mlist_penalties without restoring them; only the style, size and mu are put back.
int32_t HXTexCore::clean_box(int32_t p, int32_t s) {
  ntexstate& st = this->st();
  int32_t q = null;
  switch (math_type(p)) {
  case math_char:
    st.cur_mlist = new_noad();
    // The field is copied into a temporary noad so that a lone character takes the same path as a
    // list; the second pass frees that noad.
    mem(nucleus(st.cur_mlist)) = mem(p);
    break;
  case sub_box:
    q = info(p);
    break;
  case sub_mlist:
    st.cur_mlist = info(p);
    break;
  default:
    q = new_null_box();
    break;
  }
  if (math_type(p) == math_char || math_type(p) == sub_mlist) {
    int32_t const savedStyle = st.cur_style;
    st.cur_style = s;
    st.mlist_penalties = false;
    mlist_to_hlist();
    q = link(temp_head);
    st.cur_style = savedStyle;
    set_cur_size_and_mu();
  }
  int32_t x;
  if (is_char_node(q) || q == null) {
    x = hpack(q, 0, additional);
  } else if (link(q) == null && type(q) <= vlist_node && shift_amount(q) == 0) {
    x = q; // it is already clean
  } else {
    x = hpack(q, 0, additional);
  }
  // An italic correction after a lone character is not needed.
  q = list_ptr(x);
  // This covers exactly one character followed by one kern. The box was measured earlier and its
  // width is not recomputed here.
  if (is_char_node(q)) {
    int32_t const r = link(q);
    if (r != null && link(r) == null && !is_char_node(r) && type(r) == kern_node) {
      free_node(r, medium_node_size);
      link(q) = null;
    }
  }
  return x;
}

void HXTexCore::mlist_to_hlist() {
  ntexstate& st = this->st();
  // These inputs are copied because nested conversions overwrite cur_mlist and mlist_penalties,
  // and style nodes change cur_style.
  int32_t const mlist = st.cur_mlist;
  bool const penalties = st.mlist_penalties;
  int32_t const style = st.cur_style;
  int32_t q = mlist;
  int32_t r = null;
  // Starting as if after an operator makes a leading binary operator ordinary, as in a formula
  // that begins with a minus sign.
  int32_t r_type = op_noad;
  int32_t max_h = 0;
  int32_t max_d = 0;
  st.cur_style = style;
  set_cur_size_and_mu();

  // First pass: every noad gets its translation in new_hlist; the dimensions of the formula
  // are gathered for \left and \right.
  while (q != null) {
    int32_t delta = 0;
    bool convertNucleus = true;
    bool checkDimensions = true;
    bool nodeDone = false; // a node that is not a noad: nothing more to do here
  reswitch:
    switch (type(q)) {
    case bin_noad:
      switch (r_type) {
      case bin_noad:
      case op_noad:
      case rel_noad:
      case open_noad:
      case punct_noad:
      case left_noad:
        // A binary operator needs a left operand. In a = -b the minus follows a relation, so it
        // becomes ordinary and is dispatched again to get make_ord's treatment.
        type(q) = ord_noad;
        goto reswitch;
      default:
        break;
      }
      break;
    case rel_noad:
    case close_noad:
    case punct_noad:
    case right_noad:
      // The operator before this atom has no right operand, so it becomes ordinary. r is not null
      // here, since r_type can be bin_noad only after a noad was passed.
      if (r_type == bin_noad) {
        type(r) = ord_noad;
      }
      if (type(q) == right_noad) {
        convertNucleus = false;
        checkDimensions = false;
      }
      break;
    case left_noad:
      convertNucleus = false;
      checkDimensions = false;
      break;
    case fraction_noad:
      make_fraction(q);
      convertNucleus = false;
      break;
    case op_noad:
      delta = make_op(q);
      // With limits the nucleus step is skipped, and with it the make_scripts call.
      if (subtype(q) == limits) {
        convertNucleus = false;
      }
      break;
    case ord_noad:
      make_ord(q);
      break;
    case open_noad:
    case inner_noad:
      break;
    case radical_noad:
      make_radical(q);
      break;
    case over_noad:
      make_over(q);
      break;
    case under_noad:
      make_under(q);
      break;
    case accent_noad:
      make_math_accent(q);
      break;
    case vcenter_noad:
      make_vcenter(q);
      break;
    case style_node:
      st.cur_style = subtype(q);
      set_cur_size_and_mu();
      nodeDone = true;
      break;
    case choice_node: {
      int32_t p = null;
      // Halving the style merges plain and cramped: style 5 gives 2, the script list. The chosen
      // pointer is cleared in the node so that the flushes below spare that list.
      switch (st.cur_style / 2) {
      case 0:
        p = display_mlist(q);
        display_mlist(q) = null;
        break;
      case 1:
        p = text_mlist(q);
        text_mlist(q) = null;
        break;
      case 2:
        p = script_mlist(q);
        script_mlist(q) = null;
        break;
      default:
        p = script_script_mlist(q);
        script_script_mlist(q) = null;
        break;
      }
      flush_node_list(display_mlist(q));
      flush_node_list(text_mlist(q));
      flush_node_list(script_mlist(q));
      flush_node_list(script_script_mlist(q));
      // The node is reused as a style node that repeats the current style, and is later freed with
      // style_node_size, so both kinds must have the same size. The chosen list is spliced in
      // right after it and is therefore visited next.
      type(q) = style_node;
      subtype(q) = static_cast<quarterword>(st.cur_style);
      width(q) = 0;
      depth(q) = 0;
      if (p != null) {
        int32_t const z = link(q);
        link(q) = p;
        while (link(p) != null) {
          p = link(p);
        }
        link(p) = z;
      }
      nodeDone = true;
      break;
    }
    case ins_node:
    case mark_node:
    case adjust_node:
    case whatsit_node:
    case penalty_node:
    case disc_node:
      nodeDone = true;
      break;
    case rule_node:
      if (height(q) > max_h) {
        max_h = height(q);
      }
      if (depth(q) > max_d) {
        max_d = depth(q);
      }
      nodeDone = true;
      break;
    case glue_node:
      if (subtype(q) == mu_glue) {
        int32_t const x = glue_ptr(q);
        int32_t const y = math_glue(x, st.cur_mu);
        delete_glue_ref(x);
        glue_ptr(q) = y;
        subtype(q) = normal;
      } else if (st.cur_size != text_size && subtype(q) == cond_math_glue) {
        int32_t const p = link(q);
        if (p != null && (type(p) == glue_node || type(p) == kern_node)) {
          link(q) = link(p);
          link(p) = null;
          flush_node_list(p);
        }
      }
      nodeDone = true;
      break;
    case kern_node:
      math_kern(q, st.cur_mu);
      nodeDone = true;
      break;
    default:
      confusion(BuiltinString{kStrMlist1});
    }
    if (nodeDone) {
      // r and r_type stay unchanged, so an atom's class is judged against the previous noad even
      // with a penalty or glue between them.
      q = link(q);
      continue;
    }
    if (convertNucleus) {
      int32_t p = null;
      switch (math_type(nucleus(q))) {
      case math_char:
      case math_text_char:
        fetch(nucleus(q));
        if (math_type(nucleus(q)) != empty) {
          char32_t const c = static_cast<char32_t>(st.cur_c);
          delta = hxtexGetCharacterItalicCorrection(st.cur_f, c);
          p = newCharacterNode(st.cur_f, c);
          if (math_type(nucleus(q)) == math_text_char && hxtexGetFontParameter(st.cur_f, 2) != 0) {
            delta = 0; // no italic correction in mid-word of text font
          }
          // Without a subscript the italic correction becomes a kern after the last node of the
          // translation, and delta is cleared so it is not counted twice. With a subscript it is
          // left for make_scripts to place.
          if (math_type(subscr(q)) == empty && delta != 0 && p != null) {
            int32_t last = p;
            while (link(last) != null) {
              last = link(last);
            }
            link(last) = new_kern(delta);
            delta = 0;
          }
        }
        break;
      case empty:
        p = null;
        break;
      case sub_box:
        p = info(nucleus(q));
        break;
      case sub_mlist: {
        st.cur_mlist = info(nucleus(q));
        int32_t const savedStyle = st.cur_style;
        st.mlist_penalties = false;
        mlist_to_hlist();
        st.cur_style = savedStyle;
        set_cur_size_and_mu();
        p = hpack(link(temp_head), 0, additional);
        break;
      }
      default:
        confusion(BuiltinString{kStrMlist2});
      }
      new_hlist(q) = p;
      if (math_type(subscr(q)) != empty || math_type(supscr(q)) != empty) {
        make_scripts(q, delta);
      }
    }
    if (checkDimensions) {
      // The box serves only for measuring. Freeing the box node alone leaves its contents in
      // new_hlist for the second pass.
      int32_t const z = hpack(new_hlist(q), 0, additional);
      if (height(z) > max_h) {
        max_h = height(z);
      }
      if (depth(z) > max_d) {
        max_d = depth(z);
      }
      free_node(z, box_node_size);
    }
    // Done with the noad.
    r = q;
    r_type = type(r);
    if (r_type == right_noad) {
      // After a \middle the list goes on as after a left delimiter, in the formula's style.
      r_type = left_noad;
      st.cur_style = style;
      set_cur_size_and_mu();
    }
    q = link(q);
  }
  // A binary operator at the end of the list has no right operand either.
  if (r_type == bin_noad) {
    type(r) = ord_noad;
  }

  // Second pass: the translations are linked together with the spacing and penalties between
  // the atoms, and the noads are freed.
  int32_t p = temp_head;
  link(p) = null;
  q = mlist;
  // Zero means that no atom precedes, so no spacing is looked up before the first one.
  r_type = 0;
  st.cur_style = style;
  set_cur_size_and_mu();
  while (q != null) {
    int32_t t = ord_noad;
    // s must match the size of the node's kind, because the noad is freed with it below.
    int32_t s = noad_size;
    int32_t pen = inf_penalty;
    switch (type(q)) {
    case op_noad:
    case open_noad:
    case close_noad:
    case punct_noad:
    case inner_noad:
      t = type(q);
      break;
    case bin_noad:
      t = bin_noad;
      pen = bin_op_penalty();
      break;
    case rel_noad:
      t = rel_noad;
      pen = rel_penalty();
      break;
    case ord_noad:
    case vcenter_noad:
    case over_noad:
    case under_noad:
      break;
    case radical_noad:
      s = radical_noad_size;
      break;
    case accent_noad:
      s = accent_noad_size;
      break;
    case fraction_noad:
      t = inner_noad;
      s = fraction_noad_size;
      break;
    case left_noad:
    case right_noad:
      // max_h and max_d are final only now, which is why delimiters were left out of the first
      // pass.
      t = make_left_right(q, style, max_d, max_h);
      break;
    case style_node: {
      st.cur_style = subtype(q);
      set_cur_size_and_mu();
      int32_t const next = link(q);
      free_node(q, style_node_size);
      q = next;
      continue;
    }
    case whatsit_node:
    case penalty_node:
    case rule_node:
    case disc_node:
    case adjust_node:
    case ins_node:
    case mark_node:
    case glue_node:
    case kern_node:
      link(p) = q;
      p = q;
      // q moves on before the link is cut, or the rest of the list would be lost. r_type is kept,
      // so spacing still applies between the atoms on either side.
      q = link(q);
      link(p) = null;
      continue;
    default:
      confusion(BuiltinString{kStrMlist3});
    }
    if (r_type > 0) {
      int32_t x = 0;
      // Entries 1, 3 and 4 give space only in display and text styles, while 2 gives thin space in
      // every style.
      switch (mathSpacingEntry(r_type, t)) {
      case '0':
        x = 0;
        break;
      case '1':
        x = st.cur_style < script_style ? thin_mu_skip_code : 0;
        break;
      case '2':
        x = thin_mu_skip_code;
        break;
      case '3':
        x = st.cur_style < script_style ? med_mu_skip_code : 0;
        break;
      case '4':
        x = st.cur_style < script_style ? thick_mu_skip_code : 0;
        break;
      default:
        confusion(BuiltinString{kStrMlist4});
      }
      if (x != 0) {
        int32_t const y = math_glue(glue_par(x), st.cur_mu);
        int32_t const z = new_glue(y);
        // The spec is fresh from math_glue and new_glue has added a reference; null resets the
        // count to mean a single owner, so the spec goes when the glue node does.
        glue_ref_count(y) = null;
        link(p) = z;
        p = z;
        subtype(z) = static_cast<quarterword>(x + 1);
      }
    }
    if (new_hlist(q) != null) {
      link(p) = new_hlist(q);
      // A translation may have several nodes, so p walks to its end before anything more is
      // appended.
      do {
        p = link(p);
      } while (link(p) != null);
    }
    // A break is offered after a binary operator or relation, but not at the end of the list,
    // before an explicit penalty or before another relation. In a = b the penalty lands after the
    // equals sign and ahead of the spacing that the next turn adds.
    if (penalties && link(q) != null && pen < inf_penalty) {
      int32_t const nextType = type(link(q));
      if (nextType != penalty_node && nextType != rel_noad) {
        int32_t const z = new_penalty(pen);
        link(p) = z;
        p = z;
      }
    }
    if (type(q) == right_noad) {
      // Whatever follows a middle delimiter is spaced as if after an opening one.
      t = open_noad;
    }
    r_type = t;
    int32_t const next = link(q);
    free_node(q, s);
    q = next;
  }
}

} // namespace hxt
