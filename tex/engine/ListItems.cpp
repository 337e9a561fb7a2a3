// hxt::HXTexCore's paragraph starts and the small items of horizontal and vertical lists:
// glue, kerns, penalties, italic corrections, discretionaries, accents, and the end of
// \insert and \vadjust groups.
//
// Runs on the run thread. A non-empty paragraph is broken into lines by line_break.
#include <cstdlib>

#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

// Font parameters of accents.
constexpr int32_t kSlantCode = 1;
constexpr int32_t kXHeightCode = 5;

} // namespace

void HXTexCore::new_graf(bool indented) {
  ntexstate& s = st();
  // This clears the count of the enclosing vertical level. After push_nest the same accessor means
  // the new level, where it carries the hyphenation values until line_break unpacks them.
  prev_graf() = 0;
  // \parskip is left out only at the top of an empty inner vertical list. In outer vertical mode
  // an empty list may just mean that its material has moved to the page.
  if (mode() == vmode || head() != tail()) {
    tailAppend(new_param_glue(par_skip_code));
  }
  push_nest();
  mode() = hmode;
  space_factor() = 1000;
  s.cur_lang = language() <= 0 || language() > 255 ? 0 : language();
  clang() = s.cur_lang;
  // The language takes the low 16 bits, the right minimum the next six and the left minimum those
  // above. line_break takes the number apart with matching divisors, so both places must change
  // together.
  prev_graf() = (norm_min(left_hyphen_min()) * 64 + norm_min(right_hyphen_min())) * 65536 + s.cur_lang;
  if (indented) {
    tail() = new_null_box();
    link(head()) = tail();
    width(tail()) = par_indent();
  }
  if (equiv(every_par_loc) != null) {
    begin_token_list(equiv(every_par_loc), every_par_text);
  }
  // At level 1 the paragraph interrupts the outermost vertical list, so the page builder can take
  // in the \parskip glue at once.
  if (s.nest_ptr == 1) {
    mainControlBuildPage();
  }
}

void HXTexCore::indent_in_hmode() {
  ntexstate& s = st();
  if (s.cur_chr <= 0) {
    return;
  }
  int32_t const p = new_null_box();
  width(p) = par_indent();
  if (std::abs(mode()) == hmode) {
    space_factor() = 1000;
    tailAppend(p);
  } else {
    // In math mode the indentation box becomes the nucleus of an ord noad.
    int32_t const q = new_noad();
    math_type(nucleus(q)) = sub_box;
    info(nucleus(q)) = p;
    tailAppend(q);
  }
}

void HXTexCore::head_for_vmode() {
  ntexstate& s = st();
  // A negative mode is a restricted one, which \par cannot leave, so the command is an error here.
  if (mode() < 0) {
    if (s.cur_cmd != hrule) {
      off_save();
    } else {
      print_err(BuiltinString{kStrYouCanTUse});
      print_esc(BuiltinString{kStrHrule});
      print(BuiltinString{kStrHereExceptWithLeaders});
      help2(BuiltinString{kStrToPutAHorizontalRuleInAnHbox},
            BuiltinString{kStrYouShouldUseLeadersOrHrulefillSeeThe});
      error();
    }
    return;
  }
  // The token put back last is read first: \par ends the paragraph, and then the original command
  // is read again in vertical mode.
  back_input();
  s.cur_tok = s.par_token;
  back_input();
  token_type() = inserted;
}

// Does nothing outside ordinary horizontal mode, so finishInsertGroup can call it without a test.
// An empty paragraph just drops its nest level and yields no lines.
void HXTexCore::end_graf() {
  ntexstate& s = st();
  if (mode() != hmode) {
    return;
  }
  if (head() == tail()) {
    pop_nest();
  } else {
    line_break(false);
  }
  if (LR_save() != null) {
    flush_list(LR_save());
    LR_save() = null;
  }
  normal_paragraph();
  s.error_count = 0;
}

void HXTexCore::append_glue() {
  ntexstate& s = st();
  int32_t const kind = s.cur_chr;
  switch (kind) {
  case fil_code:
    s.cur_val = fil_glue;
    break;
  case fill_code:
    s.cur_val = fill_glue;
    break;
  case ss_code:
    s.cur_val = ss_glue;
    break;
  case fil_neg_code:
    s.cur_val = fil_neg_glue;
    break;
  case skip_code:
    scan_glue(glue_val);
    break;
  case mskip_code:
    scan_glue(mu_val);
    break;
  default:
    break;
  }
  tailAppend(new_glue(s.cur_val));
  // new_glue takes a reference of its own, so the one that came with the scanned specification is
  // given back. The predefined glues had no such extra reference. The test relies on skip_code and
  // mskip_code being the highest codes.
  if (kind >= skip_code) {
    --glue_ref_count(s.cur_val);
    if (kind > skip_code) {
      subtype(tail()) = mu_glue;
    }
  }
}

void HXTexCore::append_kern() {
  ntexstate& s = st();
  // Saved first, because scan_dimen reads more tokens and overwrites s.cur_chr. The value selects
  // mu units and is also the kern's subtype.
  int32_t const kind = s.cur_chr;
  scan_dimen(kind == mu_glue, false, false);
  tailAppend(new_kern(s.cur_val));
  subtype(tail()) = static_cast<quarterword>(kind);
}

void HXTexCore::append_penalty() {
  ntexstate& s = st();
  scan_int();
  tailAppend(new_penalty(s.cur_val));
  if (mode() == vmode) {
    mainControlBuildPage();
  }
}

void HXTexCore::append_italic_correction() {
  if (tail() == head()) {
    return;
  }
  int32_t p;
  if (is_char_node(tail())) {
    p = tail();
  } else if (type(tail()) == ligature_node) {
    p = lig_char(tail());
  } else {
    return;
  }
  int32_t const f = font(p);
  tailAppend(new_kern(hxtexGetCharacterItalicCorrection(f, character(p))));
  // As an explicit kern, the correction is a place where line_break may break when glue follows.
  subtype(tail()) = explicit_kern;
}

void HXTexCore::append_discretionary() {
  ntexstate& s = st();
  tailAppend(new_disc());
  if (s.cur_chr == 1) {
    TexFontRecord const* record = fontRecord(cur_font());
    // Without a font record or with a negative hyphen_char the pre-break text stays empty, and
    // line_break then charges \exhyphenpenalty instead of \hyphenpenalty.
    int32_t const c = record != nullptr ? record->hyphen_char : -1;
    if (c >= 0 && c < largestLegalCharacterCode()) {
      pre_break(tail()) = newCharacterNode(cur_font(), static_cast<char32_t>(c));
    }
    return;
  }
  // This save stack entry numbers the part being read: 0 before the break, 1 after it, 2 the
  // replaced text. build_discretionary raises it after each of the first two and removes it after
  // the third.
  ++s.save_ptr;
  saved(-1) = 0;
  new_save_level(disc_group);
  scan_left_brace();
  push_nest();
  mode() = -hmode;
  space_factor() = 1000;
}

void HXTexCore::build_discretionary() {
  ntexstate& s = st();
  unsave();
  // Only boxes, rules, kerns, ligatures, characters and words of native fonts may stand in a
  // discretionary's parts.
  int32_t q = head();
  int32_t p = link(q);
  int32_t n = 0;
  while (p != null) {
    if (!is_char_node(p) && type(p) > rule_node && type(p) != kern_node && type(p) != ligature_node &&
        !(type(p) == whatsit_node && subtype(p) == native_word_node)) {
      print_err(BuiltinString{kStrImproperDiscretionaryList});
      help1(BuiltinString{kStrDiscretionaryListsMustContainOnlyBoxesAndKerns});
      error();
      begin_diagnostic();
      print_nl(BuiltinString{kStrTheFollowingDiscretionarySublistHasBeenDeleted});
      show_box(p);
      end_diagnostic(true);
      flush_node_list(p);
      // The list is cut in front of the offending node. The nodes before it stay, and n counts
      // just those.
      link(q) = null;
      break;
    }
    q = p;
    p = link(q);
    ++n;
  }
  p = link(head());
  pop_nest();
  switch (saved(-1)) {
  case 0:
    pre_break(tail()) = p;
    break;
  case 1:
    post_break(tail()) = p;
    break;
  case 2:
    // The third part is not stored inside the discretionary but follows it in the main list, and
    // replace_count tells line_break how many nodes to skip. In math it must be empty.
    if (n > 0 && std::abs(mode()) == mmode) {
      print_err(BuiltinString{kStrIllegalMath});
      print_esc(BuiltinString{kStrDiscretionary});
      help2(BuiltinString{kStrSorryTheThirdPartOfADiscretionaryBreak},
            BuiltinString{kStrEmptyInMathFormulasIHadToDelete});
      flush_node_list(p);
      n = 0;
      error();
    } else {
      link(tail()) = p;
    }
    if (n <= max_quarterword) {
      replace_count(tail()) = static_cast<quarterword>(n);
    } else {
      print_err(BuiltinString{kStrDiscretionaryListIsTooLong});
      help2(BuiltinString{kStrWowINeverThoughtAnybodyWouldTweakMe},
            BuiltinString{kStrYouCanTSeriouslyNeedSuchAHuge});
      error();
    }
    // q is the last replaced node and becomes the new tail. With n = 0 the discretionary itself
    // stays the tail.
    if (n > 0) {
      tail() = q;
    }
    --s.save_ptr;
    return;
  default:
    break;
  }
  ++saved(-1);
  new_save_level(disc_group);
  scan_left_brace();
  push_nest();
  mode() = -hmode;
  space_factor() = 1000;
}

void HXTexCore::make_accent() {
  ntexstate& s = st();
  scan_char_num();
  int32_t f = cur_font();
  int32_t const accentCode = s.cur_val;
  int32_t p = newCharacterNode(f, static_cast<char32_t>(accentCode));
  if (p == null) {
    return;
  }
  // These belong to the accent's font and are read now, since do_assignments may select another
  // font for the letter.
  int32_t const x = hxtexGetFontParameter(f, kXHeightCode);
  double const slant = static_cast<double>(hxtexGetFontParameter(f, kSlantCode)) / 65536.0;
  int32_t const a = hxtexGetCharacterWidth(f, static_cast<char32_t>(accentCode));
  do_assignments();
  int32_t q = null;
  f = cur_font();
  int32_t c = 0;
  if (s.cur_cmd == letter || s.cur_cmd == other_char || s.cur_cmd == char_given) {
    splitSupplementaryCharacter();
    c = s.cur_chr;
    q = newCharacterNode(f, static_cast<char32_t>(c));
  } else if (s.cur_cmd == char_num) {
    scan_char_num();
    c = s.cur_val;
    q = newCharacterNode(f, static_cast<char32_t>(c));
  } else {
    back_input();
  }
  if (q != null) {
    double const t = static_cast<double>(hxtexGetFontParameter(f, kSlantCode)) / 65536.0;
    int32_t const w = hxtexGetCharacterWidth(f, static_cast<char32_t>(c));
    int32_t const h = hxtexGetCharacterHeight(f, static_cast<char32_t>(c));
    // The accent is drawn to fit a letter of x-height. With x = 430 and h = 700 the shift is -270,
    // which raises it by the difference.
    if (h != x) {
      p = hpack(p, 0, additional);
      shift_amount(p) = x - h;
    }
    // Centres the accent and corrects for slant. Upright, with w = 700 and a = 500, delta is 100
    // and the second kern -600: 100 + 500 - 600 = 0, so the letter starts where it would without
    // an accent.
    int32_t const delta = pround(static_cast<double>(w - a) / 2.0 + h * t - x * slant);
    int32_t const r = new_kern(delta);
    subtype(r) = acc_kern;
    link(tail()) = r;
    link(r) = p;
    tail() = new_kern(-a - delta);
    subtype(tail()) = acc_kern;
    link(p) = tail();
    p = q;
  }
  // If no letter followed, p is still the accent, which is then appended alone.
  link(tail()) = p;
  tail() = p;
  space_factor() = 1000;
}

void HXTexCore::finishInsertGroup() {
  ntexstate& s = st();
  end_graf();
  // The three parameters are read before unsave restores their outer values. The added reference
  // keeps q alive meanwhile; the insertion node takes it over, and the \vadjust branch gives it
  // back.
  int32_t const q = glue_par(split_top_skip_code);
  add_glue_ref(q);
  int32_t const d = split_max_depth();
  int32_t const f = floating_penalty();
  unsave();
  --s.save_ptr;
  int32_t const p = vpack(link(head()), 0, additional);
  pop_nest();
  if (saved(0) < 255) {
    tailAppend(get_node(ins_node_size));
    type(tail()) = ins_node;
    subtype(tail()) = static_cast<quarterword>(saved(0));
    height(tail()) = height(p) + depth(p);
    ins_ptr(tail()) = list_ptr(p);
    split_top_ptr(tail()) = q;
    depth(tail()) = d;
    float_cost(tail()) = f;
  } else {
    tailAppend(get_node(small_node_size));
    type(tail()) = adjust_node;
    subtype(tail()) = 0;
    adjust_ptr(tail()) = list_ptr(p);
    delete_glue_ref(q);
  }
  // Only the box node is freed, as its list now belongs to the node just appended.
  free_node(p, box_node_size);
  if (s.nest_ptr == 0) {
    mainControlBuildPage();
  }
}

} // namespace hxt
