// HXTexCore's internal quantities: the values that \the, \showthe and the number, dimension and
// glue scanners fetch from registers, parameters, code tables, the current list, the page, the
// fonts and the host's read-only extension commands; and the font identifiers and \fontdimen
// numbers they read.
//
// Runs on the run thread. Font metrics are asked of the typeset font manager's font objects,
// which answer for the engine's thread.
#include "tex/host/HXTexCore.h"

#include <vector>

#include "tex/engine/ExpansionDepth.h"
#include "tex/engine/ScaledArithmetic.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/fonts/TexCharacterMetrics.h"
#include "tex/fonts/TypesetFont.h"
#include "tex/fonts/TypesetFontManager.h"
#include "tex/host/ReadonlyCommand.h"

namespace hxt {

namespace {

constexpr int32_t kETeXVersion = 2;
// Font parameter numbers whose change invalidates a font's cached interword glue.
constexpr int32_t kQuantitiesSpaceCode = 2;
constexpr int32_t kQuantitiesSpaceShrinkCode = 4;

} // namespace

// Dispatches on cur_cmd and leaves the value in cur_val and its type in cur_val_level. The level
// is then lowered to the requested one, and the sign applied last. A glue result leaves with one
// reference that the caller must release: either a fresh negated copy or the shared specification
// counted once more.
void HXTexCore::scan_something_internal(int32_t level, bool negative) {
  // Held for the whole call, early return included, because the scans below can come back into
  // this function for a nested quantity.
  InternalScanLevel const nesting(*this);
  ntexstate& s = st();
  // Saved now, since scanning a character, register or font number replaces cur_chr.
  int32_t const m = s.cur_chr;
  switch (s.cur_cmd) {
  case def_code: {
    scan_char_num();
    // The base in m selects the table and the field: the tables below math_code_base keep their
    // codes in the equiv field, while those above it need the whole integer of the eqtb entry.
    if (m == math_code_base) {
      scanned_result(math_code(s.cur_val), int_val);
    } else if (m < math_code_base) {
      scanned_result(equiv(m + s.cur_val), int_val);
    } else {
      scanned_result(eqtb(m + s.cur_val).cint, int_val);
    }
    break;
  }
  case toks_register:
  case assign_toks:
  case def_family:
  case set_font:
  case def_font:
    if (level != tok_val) {
      missingNumberError();
      scanned_result(0, dimen_val);
    } else if (s.cur_cmd <= assign_toks) {
      if (s.cur_cmd < assign_toks) {
        // mem_bot marks \toks itself, with the register number still to be read. Another m is the
        // sparse-array element of a register above 255, so its list is taken directly.
        if (m == mem_bot) {
          scan_register_num();
          if (s.cur_val < 256) {
            s.cur_val = toks(s.cur_val);
          } else {
            // The false asks for a lookup that creates nothing, so reading an unused register
            // gives null, an empty list, and takes no memory.
            find_sa_element(tok_val, s.cur_val, false);
            s.cur_val = s.cur_ptr == null ? null : sa_ptr(s.cur_ptr);
          }
        } else {
          s.cur_val = sa_ptr(m);
        }
      } else {
        s.cur_val = equiv(m);
      }
      s.cur_val_level = tok_val;
    } else {
      // The font token goes back to the input because scan_font_ident reads its own first token,
      // and a family selector still has its family number behind it.
      back_input();
      scan_font_ident();
      scanned_result(font_id_base + s.cur_val, ident_val);
    }
    break;
  case assign_int:
    scanned_result(eqtb(m).cint, int_val);
    break;
  case assign_dimen:
    scanned_result(eqtb(m).sc, dimen_val);
    break;
  case assign_glue:
    scanned_result(equiv(m), glue_val);
    break;
  case assign_mu_glue:
    scanned_result(equiv(m), mu_val);
    break;
  case set_aux:
    // m is the mode the quantity belongs to. The absolute value lets the inner modes, stored as
    // negatives, match as well; mode 0, inside \write, matches neither.
    if (abs(static_cast<int32_t>(mode())) != m) {
      print_err(BuiltinString{kStrImproper});
      print_cmd_chr(set_aux, m);
      help4(BuiltinString{kStrYouCanReferToSpacefactorOnlyInHorizontal},
            BuiltinString{kStrYouCanReferToPrevdepthOnlyInVertical},
            BuiltinString{kStrNeitherOfTheseIsMeaningfulInsideWriteSo},
            BuiltinString{kStrIMForgettingWhatYouSaidAndUsing});
      error();
      scanned_result(0, level != tok_val ? dimen_val : int_val);
    } else if (m == vmode) {
      scanned_result(prev_depth(), dimen_val);
    } else {
      scanned_result(space_factor(), int_val);
    }
    break;
  case set_prev_graf:
    if (mode() == 0) {
      scanned_result(0, int_val); // no paragraph inside \write
    } else {
      // The innermost level lives in cur_list, so its slot in nest is stale until stored here. The
      // walk down then sees every level and ends at the latest at the bottom one, which is in
      // vertical mode.
      s.nest[s.nest_ptr] = s.cur_list;
      int32_t p = s.nest_ptr;
      while (abs(static_cast<int32_t>(s.nest[p].mode_field)) != vmode) {
        --p;
      }
      scanned_result(s.nest[p].pg_field, int_val);
    }
    break;
  case set_page_int:
    if (m == dead_cycles_code) {
      s.cur_val = s.dead_cycles;
    } else if (m == interaction_mode_code) {
      s.cur_val = s.interaction;
    } else {
      s.cur_val = s.insert_penalties;
    }
    s.cur_val_level = int_val;
    break;
  case set_page_dimen:
    // Before anything reaches the page, the goal (m of 0) reads as max_dimen and the other totals
    // as 0. While the output routine is active, the stored values are used even if the page is
    // empty.
    if (s.page_contents == empty && !s.output_active) {
      s.cur_val = m == 0 ? max_dimen : 0;
    } else {
      s.cur_val = s.page_so_far[m];
    }
    s.cur_val_level = dimen_val;
    break;
  case set_shape:
    fetchShapeSize(m);
    break;
  case set_box_dimen: {
    scan_register_num();
    int32_t const q = fetch_box(s.cur_val);
    // m is the word offset of the wanted dimension within the box node; a void register has no
    // node and reads as 0.
    scanned_result(q == null ? 0 : mem(q + m).sc, dimen_val);
    break;
  }
  case char_given:
  case math_given:
    scanned_result(m, int_val);
    break;
  case assign_font_dimen: {
    int32_t const f = find_font_dimen(false);
    scanned_result(fontDimenValue(f, s.cur_val), dimen_val);
    break;
  }
  case assign_font_int: {
    scan_font_ident();
    TexFontRecord const* record = fontRecord(s.cur_val);
    int32_t const value = record == nullptr ? 0 : (m == 0 ? record->hyphen_char : record->skew_char);
    scanned_result(value, int_val);
    break;
  }
  case register_cmd:
    fetchRegister(m);
    break;
  case last_item:
    if (m >= eTeX_glue) {
      // Expression results are already counted, so they do their own lowering and negating.
      // Falling through to the code below would count the glue a second time and never free it.
      fetchExpression(level, negative, m);
      return;
    }
    fetchLastItem(m);
    break;
  default:
    print_err(BuiltinString{kStrYouCanTUse});
    print_cmd_chr(s.cur_cmd, s.cur_chr);
    print(BuiltinString{kStrQuoteAfterSp});
    print_esc(BuiltinString{kStrThe});
    help1(BuiltinString{kStrIMForgettingWhatYouSaidAndUsing});
    error();
    scanned_result(0, level != tok_val ? dimen_val : int_val);
    break;
  }

  // Levels fall one step at a time. A skip of 1pt plus 1fil wanted as an integer first becomes its
  // width, 65536 at dimen_val, and then only the level drops to int_val. Math glue reports an
  // error and carries on as ordinary glue with the same pointer.
  while (s.cur_val_level > level) {
    // The glue is the table's own; it has not been counted yet.
    if (s.cur_val_level == glue_val) {
      s.cur_val = width(s.cur_val);
    } else if (s.cur_val_level == mu_val) {
      mu_error();
    }
    --s.cur_val_level;
  }
  if (negative) {
    if (s.cur_val_level >= glue_val) {
      // The specification may be shared with a register or parameter, so only a private copy is
      // negated.
      s.cur_val = new_spec(s.cur_val);
      negateGlue(s.cur_val);
    } else {
      s.cur_val = scaled::wrapping_neg(s.cur_val);
    }
  } else if (s.cur_val_level >= glue_val && s.cur_val_level <= mu_val) {
    // The upper bound leaves out font identifiers and token lists, whose cur_val does not point to
    // a glue specification.
    add_glue_ref(s.cur_val);
  }
}

// Changes the specification in place, so q must be a copy nobody else refers to. The orders of
// infinity stay as they are.
void HXTexCore::negateGlue(int32_t q) {
  width(q) = scaled::wrapping_neg(width(q));
  stretch(q) = scaled::wrapping_neg(stretch(q));
  shrink(q) = scaled::wrapping_neg(shrink(q));
}

void HXTexCore::fetchShapeSize(int32_t m) {
  ntexstate& s = st();
  if (m > par_shape_loc) {
    // \interlinepenalties and its siblings: entry 0 is the count.
    scan_int();
    int32_t const array = equiv(m);
    // Indexes past the end repeat the last entry: with 3 penalties stored, asking for 5 gives the
    // third, asking for 0 gives the count 3, and a negative index gives 0.
    if (array == null || s.cur_val < 0) {
      s.cur_val = 0;
    } else {
      if (s.cur_val > penalty(array)) {
        s.cur_val = penalty(array);
      }
      s.cur_val = penalty(array + s.cur_val);
    }
  } else {
    s.cur_val = par_shape_ptr() == null ? 0 : info(par_shape_ptr());
  }
  s.cur_val_level = int_val;
}

// Sets both the value and its level, but takes no reference on glue; scan_something_internal does
// that once the final level is known.
void HXTexCore::fetchRegister(int32_t m) {
  ntexstate& s = st();
  if (m < mem_bot || m > lo_mem_stat_max) {
    // A \countdef-style name of a register above 255: the element itself.
    s.cur_val_level = sa_type(m);
    s.cur_val = s.cur_val_level < glue_val ? sa_int(m) : sa_ptr(m);
    return;
  }
  scan_register_num();
  // For the general commands, m is mem_bot plus the register's type, so the difference is the
  // level itself.
  s.cur_val_level = m - mem_bot;
  if (s.cur_val > 255) {
    find_sa_element(s.cur_val_level, s.cur_val, false);
    if (s.cur_ptr == null) {
      // A missing element reads as the default of its type. For glue that has to be zero_glue,
      // since callers follow the pointer.
      s.cur_val = s.cur_val_level < glue_val ? 0 : zero_glue;
    } else {
      s.cur_val = s.cur_val_level < glue_val ? sa_int(s.cur_ptr) : sa_ptr(s.cur_ptr);
    }
    return;
  }
  switch (s.cur_val_level) {
  case int_val:
    s.cur_val = count(s.cur_val);
    break;
  case dimen_val:
    s.cur_val = dimen(s.cur_val);
    break;
  case glue_val:
    s.cur_val = skip(s.cur_val);
    break;
  default:
    s.cur_val = mu_skip(s.cur_val);
    break;
  }
}

void HXTexCore::fetchLastItem(int32_t m) {
  ntexstate& s = st();
  if (m >= kLastItemHostCodesFirst && m <= kLastItemHostCodesLast + 1) {
    fetchReadonlyCommand(m);
    return;
  }
  if (m >= input_line_no_code) {
    if (m >= eTeX_dim) {
      fetchETeXDimension(m);
      s.cur_val_level = dimen_val;
    } else {
      fetchETeXInteger(m);
      s.cur_val_level = int_val;
    }
    return;
  }

  // \lastpenalty, \lastkern, \lastskip, \lastnodetype.
  s.cur_val = m == glue_val ? zero_glue : 0;
  int32_t tx = tail();
  if (!is_char_node(tx) && mode() != 0 && type(tx) == math_node && subtype(tx) == end_M_code) {
    // The end of a reversed segment is not the last item: the node before it is.
    int32_t r = head();
    int32_t q = r;
    // Nodes link forward only, so the predecessor is found by walking from the head. If the
    // segment's end is the only node, tx becomes the head and the list counts as empty.
    do {
      q = r;
      r = link(q);
    } while (r != tx);
    tx = q;
  }
  if (m == last_node_type_code) {
    s.cur_val_level = int_val;
    // An empty list has node type -1. In outer vertical mode, the page builder's last_node_type
    // replaces this further down.
    if (tx == head() || mode() == 0) {
      s.cur_val = -1;
    }
  } else {
    s.cur_val_level = m;
  }
  if (!is_char_node(tx) && mode() != 0) {
    switch (m) {
    case int_val:
      if (type(tx) == penalty_node) {
        s.cur_val = penalty(tx);
      }
      break;
    case dimen_val:
      if (type(tx) == kern_node) {
        s.cur_val = width(tx);
      }
      break;
    case glue_val:
      if (type(tx) == glue_node) {
        s.cur_val = glue_ptr(tx);
        if (subtype(tx) == mu_glue) {
          s.cur_val_level = mu_val;
        }
      }
      break;
    default: // last_node_type_code
      // Types are shifted up by one, because 0 is already the answer for a character node: a
      // horizontal box, type 0, gives 1. Types above unset_node all share unset_node + 2.
      s.cur_val = type(tx) <= unset_node ? type(tx) + 1 : unset_node + 2;
      break;
    }
  } else if (mode() == vmode && tx == head()) {
    // Nothing is waiting on the main vertical list, so the values remembered from the last item
    // moved to the page answer instead.
    switch (m) {
    case int_val:
      s.cur_val = s.last_penalty;
      break;
    case dimen_val:
      s.cur_val = s.last_kern;
      break;
    case glue_val:
      // max_halfword means the last item was not glue, and the zero_glue set at the start stands.
      if (s.last_glue != max_halfword) {
        s.cur_val = s.last_glue;
      }
      break;
    default:
      s.cur_val = s.last_node_type;
      break;
    }
  }
}

void HXTexCore::fetchReadonlyCommand(int32_t m) {
  ntexstate& s = st();
  auto const found = _readonlyCommandsByCode.find(m);
  if (found == _readonlyCommandsByCode.end() || !found->second) {
    // Only a format made under another configuration can name a code without a command.
    scanned_result(0, int_val);
    return;
  }
  // This copy keeps the command alive while its arguments are scanned, which can expand macros.
  std::shared_ptr<ReadonlyCommand> const command = found->second;
  std::vector<int32_t> values;
  for (int32_t kind : command->requiredParameters()) {
    switch (kind) {
    case ReadonlyCommand::kParameterFont:
      scan_font_ident();
      break;
    case ReadonlyCommand::kParameterInteger:
      scan_int();
      break;
    case ReadonlyCommand::kParameterCharacter:
      scan_char_num();
      break;
    default:
      // An unknown kind reads nothing and adds no value, so the values behind it move up one
      // place.
      continue;
    }
    values.push_back(s.cur_val);
  }
  uint64_t const result = command->execute(values);
  // The result packs the level in the upper 32 bits and the signed value in the lower 32.
  uint32_t const resultLevel = static_cast<uint32_t>(result >> 32);
  scanned_result(static_cast<int32_t>(static_cast<uint32_t>(result)),
                 resultLevel == ReadonlyCommand::kLevelDimension ? dimen_val : int_val);
}

void HXTexCore::fetchETeXInteger(int32_t m) {
  ntexstate& s = st();
  switch (m) {
  case input_line_no_code:
    s.cur_val = s.line;
    break;
  case badness_code:
    s.cur_val = s.last_badness;
    break;
  case eTeX_version_code:
    s.cur_val = kETeXVersion;
    break;
  case current_group_level_code:
    s.cur_val = s.cur_level - level_one;
    break;
  case current_group_type_code:
    s.cur_val = s.cur_group;
    break;
  case current_if_level_code: {
    s.cur_val = 0;
    // One node per open conditional, so the count is the nesting depth.
    for (int32_t q = s.cond_ptr; q != null; q = link(q)) {
      ++s.cur_val;
    }
    break;
  }
  case current_if_type_code:
    if (s.cond_ptr == null) {
      s.cur_val = 0;
    } else if (s.cur_if < unless_code) {
      s.cur_val = s.cur_if + 1;
    } else {
      s.cur_val = -(s.cur_if - unless_code + 1);
    }
    break;
  case current_if_branch_code:
    // if_limit tells which delimiter may still come. While \or or \else is allowed, the true
    // branch or a case is being read; when only \fi is left, it is the \else branch. Otherwise the
    // test is undecided or no conditional is open.
    if (s.if_limit == or_code || s.if_limit == else_code) {
      s.cur_val = 1;
    } else if (s.if_limit == fi_code) {
      s.cur_val = -1;
    } else {
      s.cur_val = 0;
    }
    break;
  case glue_stretch_order_code:
  case glue_shrink_order_code: {
    // scan_glue hands over a counted specification, so the field must be read before the reference
    // is released.
    scan_glue(glue_val);
    int32_t const q = s.cur_val;
    s.cur_val = m == glue_stretch_order_code ? stretch_order(q) : shrink_order(q);
    delete_glue_ref(q);
    break;
  }
  default:
    s.cur_val = 0;
    break;
  }
}

void HXTexCore::fetchETeXDimension(int32_t m) {
  ntexstate& s = st();
  switch (m) {
  case font_char_wd_code:
  case font_char_ht_code:
  case font_char_dp_code:
  case font_char_ic_code: {
    scan_font_ident();
    int32_t const f = s.cur_val;
    scan_usv_num();
    char32_t const c = static_cast<char32_t>(s.cur_val);
    if (!fontHasCharacter(f, c)) {
      s.cur_val = 0;
    } else if (m == font_char_wd_code) {
      s.cur_val = hxtexGetCharacterWidth(f, c);
    } else if (m == font_char_ht_code) {
      s.cur_val = hxtexGetCharacterHeight(f, c);
    } else if (m == font_char_dp_code) {
      s.cur_val = hxtexGetCharacterDepth(f, c);
    } else {
      s.cur_val = hxtexGetCharacterItalicCorrection(f, c);
    }
    break;
  }
  case par_shape_length_code:
  case par_shape_indent_code:
  case par_shape_dimen_code: {
    int32_t q = m - par_shape_length_code;
    scan_int();
    if (par_shape_ptr() == null || s.cur_val <= 0) {
      s.cur_val = 0;
    } else {
      if (q == 2) {
        q = s.cur_val % 2;
        s.cur_val = (s.cur_val + q) / 2;
      }
      if (s.cur_val > info(par_shape_ptr())) {
        s.cur_val = info(par_shape_ptr());
      }
      s.cur_val = mem(par_shape_ptr() + 2 * s.cur_val - q).sc;
    }
    break;
  }
  case glue_stretch_code:
  case glue_shrink_code: {
    scan_glue(glue_val);
    int32_t const q = s.cur_val;
    s.cur_val = m == glue_stretch_code ? stretch(q) : shrink(q);
    delete_glue_ref(q);
    break;
  }
  default:
    s.cur_val = 0;
    break;
  }
}

void HXTexCore::fetchExpression(int32_t level, bool negative, int32_t m) {
  ntexstate& s = st();
  if (m == mu_to_glue_code) {
    scan_glue(mu_val);
    s.cur_val_level = glue_val;
  } else if (m == glue_to_mu_code) {
    scan_glue(glue_val);
    s.cur_val_level = mu_val;
  } else {
    // The expression codes follow the order of the levels, so the difference gives the type. It
    // must be set before scan_expr, which takes the type to scan from cur_val_level.
    s.cur_val_level = m - eTeX_expr + int_val;
    scan_expr();
  }
  // The value is counted already: lowering or negating it releases the old specification.
  while (s.cur_val_level > level) {
    if (s.cur_val_level == glue_val) {
      int32_t const q = s.cur_val;
      s.cur_val = width(q);
      delete_glue_ref(q);
    } else if (s.cur_val_level == mu_val) {
      mu_error();
    }
    --s.cur_val_level;
  }
  if (negative) {
    if (s.cur_val_level >= glue_val) {
      int32_t const q = s.cur_val;
      // Copy first, release second: dropping the last reference would free the specification
      // before it could be copied.
      s.cur_val = new_spec(q);
      delete_glue_ref(q);
      negateGlue(s.cur_val);
    } else {
      s.cur_val = scaled::wrapping_neg(s.cur_val);
    }
  }
}

// --- Fonts.

void HXTexCore::scan_font_ident() {
  ntexstate& s = st();
  do {
    get_x_token();
  } while (s.cur_cmd == spacer);
  int32_t f = null_font;
  if (s.cur_cmd == def_font) {
    // \font itself, used where a font is expected, stands for the current font.
    f = cur_font();
  } else if (s.cur_cmd == set_font) {
    f = s.cur_chr;
  } else if (s.cur_cmd == def_family) {
    int32_t const m = s.cur_chr;
    scan_four_bit_int();
    // m is the table base for one size, and the family number from 0 to 15 picks the entry.
    f = equiv(m + s.cur_val);
  } else {
    print_err(BuiltinString{kStrMissingFontIdentifier});
    help2(BuiltinString{kStrIWasLookingForAControlSequenceWhose},
          BuiltinString{kStrCurrentMeaningHasBeenDefinedByFont});
    // The offending token is put back to be read again, and the scan yields null_font.
    back_error();
  }
  s.cur_val = f;
}

// Reads the parameter number, then the font. Returns the font and leaves the number in cur_val, or
// 0 there when check_font_dimen refuses it; fontDimenValue turns that 0 into a value of 0.
int32_t HXTexCore::find_font_dimen(bool writing) {
  ntexstate& s = st();
  scan_int();
  int32_t const n = s.cur_val;
  scan_font_ident();
  int32_t const f = s.cur_val;
  if (!check_font_dimen(f, n)) {
    s.cur_val = 0;
    return f;
  }
  if (writing && n >= kQuantitiesSpaceCode && n <= kQuantitiesSpaceShrinkCode) {
    // The interword glue is made from parameters 2..4 on first use; make it again.
    TexFontRecord* record = fontRecord(f);
    if (record != nullptr && record->font_glue != null) {
      // Releases only the cache's reference; glue nodes already in lists hold their own and keep
      // the old spacing.
      delete_glue_ref(record->font_glue);
      record->font_glue = null;
    }
  }
  s.cur_val = n;
  return f;
}

int32_t HXTexCore::fontDimenValue(int32_t f, int32_t n) {
  // Covers the 0 left by a refused number, and keeps negative numbers out of the unsigned
  // conversion below.
  if (n <= 0 || !_typesetFontManager) {
    return 0;
  }
  std::shared_ptr<TypesetFont> const font = _typesetFontManager->fontWithTexIndex(f);
  return font ? static_cast<int32_t>(font->getParameter(static_cast<uint64_t>(n))) : 0;
}

} // namespace hxt
