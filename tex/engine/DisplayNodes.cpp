// Node list display: \showbox, \showlists, the box reports and page traces (show_box,
// show_node_list, short_display) with the small printers of characters, delimiters and
// whatsits. The engine's native word nodes have a display of their own; the nesting prefix is
// the string being built and grows with the pool, which bounds the depth shown as tex's pool
// bounds it. Nested lists are gone through with a schedule of steps (Display.inc), not by
// recursion, so a box nested any number of levels deep is shown on a small stack.
//
// Runs on the run thread. Damaged lists print TeX's markers instead of failing.
#include <algorithm>
#include <cmath>

#include "tex/engine/StringPool.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {
using Str = HXTexCore::BuiltinString;
// TeX's scaled unit: 65536 sp make 1 pt. displayBox multiplies a glue ratio by it, so a ratio of
// 0.5 becomes 32768 and prints as 0.5.
constexpr int32_t kDisplayUnity = 65536;
} // namespace

void HXTexCore::show_box(int32_t p) {
  // The two limits live in the shared state because showNodesFrom and showSubsidiaryData read them
  // at each list and math field, long after this method has set them.
  st().depth_threshold = show_box_depth();
  st().breadth_max = show_box_breadth();
  // With a limit of 0 the first node would already count as 1 > 0, and a nonempty list would show
  // nothing but the "etc." marker.
  if (st().breadth_max <= 0) {
    st().breadth_max = 5;
  }
  // The prefix of the deepest line shown must fit in the pool.
  int64_t const room = int64_t{StringPool::kCeiling} - pool_ptr() - 1;
  // A depth parameter may be close to 2^31, and the prefix gains one pool character per level. The
  // comparison is made in 64 bits, and cutting the threshold to the free room means the depth
  // marker is printed before the prefix can fill the pool.
  if (int64_t{st().depth_threshold} > room) {
    st().depth_threshold = static_cast<int32_t>(room);
  }
  show_node_list(p);
  print_ln();
}

// The character joins the string under construction, which serves both as the line prefix and,
// through cur_length(), as the nesting depth. Whoever calls this must take the character off
// again, at once or through a dropPrefix step; otherwise later lines would be indented too far and
// counted too deep.
void HXTexCore::appendPrefixCharacter(int32_t c) {
  str_room(1);
  append_char(static_cast<uint32_t>(c));
}

// This only schedules the list and prints nothing. A caller may therefore still print on the
// node's own line after the call, since the nested list starts when control is back in
// show_node_list.
void HXTexCore::node_list_display(int32_t p) {
  _displaySteps.push_back(DisplayStep{DisplayStep::Kind::prefixedList, p, 0, '.'});
}

// The step stack is a member, so displayNode and its helpers can add to it from below. The loop
// runs until the stack is back at the height found on entry, which leaves steps of an enclosing
// display untouched if this is called while one is in progress.
void HXTexCore::show_node_list(int32_t p) {
  std::vector<DisplayStep>& steps = _displaySteps;
  size_t const base = steps.size();
  steps.push_back(DisplayStep{DisplayStep::Kind::list, p, 0, 0});
  while (steps.size() > base) {
    // The step is copied before it is popped, because the handlers push onto the same vector and
    // could move its storage.
    DisplayStep const step = steps.back();
    steps.pop_back();
    switch (step.kind) {
    case DisplayStep::Kind::list:
    case DisplayStep::Kind::resumedList:
      showNodesFrom(step);
      break;
    case DisplayStep::Kind::prefixedList:
      appendPrefixCharacter(step.c);
      // The stack is last in, first out: dropPrefix goes in first so that it runs after the list
      // and everything the list schedules in turn. The prefix is then back at the length it had
      // before.
      steps.push_back(DisplayStep{DisplayStep::Kind::dropPrefix, null, 0, 0});
      steps.push_back(DisplayStep{DisplayStep::Kind::list, step.p, 0, 0});
      break;
    case DisplayStep::Kind::subsidiary:
      showSubsidiaryData(step.p, step.c);
      break;
    case DisplayStep::Kind::dropPrefix:
      // Lowering the pointer is enough to remove the character, since the steps above this one
      // have already dropped theirs and it is again the last in the string.
      --pool_ptr();
      break;
    }
  }
}

// Prints nodes until one of them schedules lists of its own, then leaves the rest of the list as a
// resumedList step and returns. The step carries the next node and the count so far, so the
// breadth limit covers the whole list and does not start afresh after each box.
void HXTexCore::showNodesFrom(DisplayStep const& step) {
  int32_t p = step.p;
  // The prefix length is the depth. A resumed list skips the test because it passed it at its
  // start and continues under the same prefix.
  if (step.kind == DisplayStep::Kind::list && cur_length() > st().depth_threshold) {
    if (p > null) {
      print(Str{kStrSpEmptyBrackets});
    }
    return;
  }
  int32_t n = step.n;
  std::vector<DisplayStep>& steps = _displaySteps;
  // A null link ends the loop here, and so does a resumed step whose node was the last of its
  // list.
  while (p > mem_min) {
    print_ln();
    print_current_string();
    // A link beyond the used memory cannot be followed, so the rest of this list is given up;
    // lists waiting on the stack are still shown.
    if (p > st().mem_end) {
      print(Str{kStrBadLinkDisplayAborted});
      return;
    }
    ++n;
    // With a limit of 5 and a list of seven nodes, five are shown, and the sixth raises n to 6 and
    // prints the marker on the line already begun for it.
    if (n > st().breadth_max) {
      print(Str{kStrEtc});
      return;
    }
    // The height before the node is shown tells afterwards whether it scheduled anything.
    size_t const mark = steps.size();
    if (p >= st().hi_mem_min) {
      print_font_and_char(p);
    } else {
      displayNode(p);
    }
    p = link(p);
    if (steps.size() > mark) {
      // The node's own lists, scheduled in the order they are shown, come first (topmost);
      // the rest of this list after them.
      std::reverse(steps.begin() + static_cast<std::ptrdiff_t>(mark), steps.end());
      // For a discretionary the stack above mark holds pre-break, post-break; reversed it is
      // post-break, pre-break, and the insertion at mark puts the resumed list beneath both.
      // Popping then gives pre-break, post-break, rest of the list.
      steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(mark),
                   DisplayStep{DisplayStep::Kind::resumedList, p, n, 0});
      return;
    }
  }
}

void HXTexCore::displayBox(int32_t p) {
  if (type(p) == hlist_node) {
    print_esc(int32_t{'h'});
  } else if (type(p) == vlist_node) {
    print_esc(int32_t{'v'});
  } else {
    print_esc(Str{kStrUnset});
  }
  print(Str{kStrBoxOpen});
  print_scaled(height(p));
  print_char('+');
  print_scaled(depth(p));
  print(Str{kStrCloseParenX});
  print_scaled(width(p));
  // An unset node uses some box fields differently: glue_order holds the order of its stretch and
  // glue_sign the order of its shrink. That is why glue_sign is passed as an order below, and why
  // the glue ratio is read only in the other branch.
  if (type(p) == unset_node) {
    if (span_count(p) != min_quarterword) {
      print(Str{kStrSpOpenParen});
      // The field counts the columns spanned beyond the first, so a stored 2 prints as 3.
      print_int(span_count(p) + 1);
      print(Str{kStrColumns});
    }
    if (glue_stretch(p) != 0) {
      print(Str{kStrStretch});
      print_glue(glue_stretch(p), glue_order(p), 0);
    }
    if (glue_shrink(p) != 0) {
      print(Str{kStrShrink});
      print_glue(glue_shrink(p), glue_sign(p), 0);
    }
  } else {
    double const g = glue_set(p);
    if (g != 0.0 && glue_sign(p) != normal) {
      print(Str{kStrGlueSet});
      if (glue_sign(p) == shrinking) {
        print(Str{kStrMinusSp});
      }
      // The bound keeps the product below within 32 bits: 20000 * 65536 is 1310720000, while a
      // ratio of 32768 would already overflow. NaN passes the test against 0.0 and fails each
      // greater-than comparison, so it is asked for by name and takes the negative branch.
      if (std::fabs(g) > 20000.0 || std::isnan(g)) {
        if (g > 0.0) {
          print_char('>');
        } else {
          print(Str{kStrLessMinus});
        }
        print_glue(20000 * kDisplayUnity, glue_order(p), 0);
      } else {
        print_glue(static_cast<int32_t>(std::lround(kDisplayUnity * g)), glue_order(p), 0);
      }
    }
    if (shift_amount(p) != 0) {
      print(Str{kStrShifted});
      print_scaled(shift_amount(p));
    }
    if (eTeX_ex() && type(p) == hlist_node && box_lr(p) == dlist) {
      print(Str{kStrCommaSpDisplay});
    }
  }
  node_list_display(list_ptr(p));
}

void HXTexCore::displayWhatsit(int32_t p) {
  switch (subtype(p)) {
  case open_node:
    print_write_whatsit(builtin(Str{kStrOpenout}), p);
    print_char('=');
    print_file_name(open_name(p), open_area(p), open_ext(p));
    break;
  case write_node:
    print_write_whatsit(builtin(Str{kStrWrite}), p);
    print_mark(write_tokens(p));
    break;
  case close_node: print_write_whatsit(builtin(Str{kStrCloseout}), p); break;
  case special_node:
    print_esc(Str{kStrSpecial});
    print_mark(write_tokens(p));
    break;
  case language_node:
    print_esc(Str{kStrSetlanguage});
    print_int(what_lang(p));
    print(Str{kStrSpOpenHyphenminSp});
    print_int(what_lhm(p));
    print_char(',');
    print_int(what_rhm(p));
    print_char(')');
    break;
  case native_word_node:
    printString(hxc::String("Native word node '") + nativeWordAsString(p) + hxc::String("'"));
    break;
  default: print(Str{kStrWhatsit}); break;
  }
}

void HXTexCore::displayGlue(int32_t p) {
  int32_t const s = subtype(p);
  // The leader subtypes are the highest ones, so a single comparison separates them from plain
  // glue. Of the three kinds, a_leaders gets no letter.
  if (s >= a_leaders) {
    print_esc(Str{kStrEmpty});
    if (s == c_leaders) {
      print_char('c');
    } else if (s == x_leaders) {
      print_char('x');
    }
    print(Str{kStrLeadersSp});
    print_spec(glue_ptr(p), 0);
    node_list_display(leader_ptr(p));
    return;
  }
  print_esc(Str{kStrGlue});
  if (s != normal) {
    print_char('(');
    if (s < cond_math_glue) {
      // The subtype is the parameter's code plus one, which leaves 0 for ordinary glue; subtype 1
      // therefore names parameter 0.
      print_skip_param(s - 1);
    } else if (s == cond_math_glue) {
      print_esc(Str{kStrNonscript});
    } else {
      print_esc(Str{kStrMskip});
    }
    print_char(')');
  }
  // The \nonscript marker has no size to show. Subtypes above it are math glue and print in mu.
  if (s != cond_math_glue) {
    print_char(' ');
    print_spec(glue_ptr(p), s < cond_math_glue ? 0 : builtin(Str{kStrMu}));
  }
}

void HXTexCore::displayNoad(int32_t p) {
  switch (type(p)) {
  case ord_noad: print_esc(Str{kStrMathord}); break;
  case op_noad: print_esc(Str{kStrMathop}); break;
  case bin_noad: print_esc(Str{kStrMathbin}); break;
  case rel_noad: print_esc(Str{kStrMathrel}); break;
  case open_noad: print_esc(Str{kStrMathopen}); break;
  case close_noad: print_esc(Str{kStrMathclose}); break;
  case punct_noad: print_esc(Str{kStrMathpunct}); break;
  case inner_noad: print_esc(Str{kStrMathinner}); break;
  case over_noad: print_esc(Str{kStrOverline}); break;
  case under_noad: print_esc(Str{kStrUnderline}); break;
  case vcenter_noad: print_esc(Str{kStrVcenter}); break;
  case radical_noad:
    print_esc(Str{kStrRadical});
    print_delimiter(left_delimiter(p));
    break;
  case accent_noad:
    print_esc(Str{kStrAccent});
    print_fam_and_char(accent_chr(p));
    break;
  case left_noad:
    print_esc(Str{kStrLeft});
    print_delimiter(delimiter(p));
    break;
  case right_noad:
    if (subtype(p) == normal) {
      print_esc(Str{kStrRight});
    } else {
      print_esc(Str{kStrMiddle});
    }
    print_delimiter(delimiter(p));
    break;
  case fraction_noad: {
    print_esc(Str{kStrFractionThickness});
    if (thickness(p) == default_code) {
      print(Str{kStrEqualsDefault});
    } else {
      print_scaled(thickness(p));
    }
    // A delimiter with all four fields at zero is the null delimiter and is left out of the
    // report.
    auto const anyField = [&](int32_t d) {
      return small_fam(d) != 0 || small_char(d) != min_quarterword || large_fam(d) != 0 ||
             large_char(d) != min_quarterword;
    };
    if (anyField(left_delimiter(p))) {
      print(Str{kStrLeftDelimiter});
      print_delimiter(left_delimiter(p));
    }
    if (anyField(right_delimiter(p))) {
      print(Str{kStrRightDelimiter});
      print_delimiter(right_delimiter(p));
    }
    print_subsidiary_data(numerator(p), '\\');
    print_subsidiary_data(denominator(p), '/');
    // Returning here keeps a fraction away from the nucleus and script steps below, which do not
    // apply to it.
    return;
  }
  default: break;
  }
  // Left, middle and right noads carry a delimiter where the others have a nucleus, and it has
  // been printed above.
  if (type(p) < left_noad) {
    if (subtype(p) != normal) {
      if (subtype(p) == limits) {
        print_esc(Str{kStrLimits});
      } else {
        print_esc(Str{kStrNolimits});
      }
    }
    print_subsidiary_data(nucleus(p), '.');
  }
  print_subsidiary_data(supscr(p), '^');
  print_subsidiary_data(subscr(p), '_');
}

// Prints the node's own line and schedules its nested lists in reading order; showNodesFrom turns
// that order round for the stack. It expects a node below hi_mem_min, as character nodes have no
// type field.
void HXTexCore::displayNode(int32_t p) {
  switch (type(p)) {
  case hlist_node:
  case vlist_node:
  case unset_node: displayBox(p); break;
  case rule_node:
    print_esc(Str{kStrRuleOpen});
    print_rule_dimen(height(p));
    print_char('+');
    print_rule_dimen(depth(p));
    print(Str{kStrCloseParenX});
    print_rule_dimen(width(p));
    break;
  case ins_node:
    print_esc(Str{kStrInsert});
    print_int(subtype(p));
    print(Str{kStrNaturalSize});
    print_scaled(height(p));
    print(Str{kStrSemicolonSplitOpen});
    print_spec(split_top_ptr(p), 0);
    print_char(',');
    // In an insertion the depth field holds the \splitmaxdepth in force, not a depth of the
    // material.
    print_scaled(depth(p));
    print(Str{kStrFloatCost});
    print_int(float_cost(p));
    node_list_display(ins_ptr(p));
    break;
  case whatsit_node: displayWhatsit(p); break;
  case glue_node: displayGlue(p); break;
  case kern_node:
    if (subtype(p) != mu_glue) {
      print_esc(Str{kStrKern});
      // The space distinguishes an explicit or accent kern from one that came from the font, which
      // prints with its size directly after the name.
      if (subtype(p) != normal) {
        print_char(' ');
      }
      print_scaled(width(p));
      if (subtype(p) == acc_kern) {
        print(Str{kStrForAccent});
      }
    } else {
      print_esc(Str{kStrMkern});
      print_scaled(width(p));
      print(Str{kStrMu});
    }
    break;
  case math_node:
    // Subtypes above after are e-TeX's direction markers: odd ones end a segment, even ones begin
    // it, and the range gives the letter. In e-TeX's numbering L_code is 4 and R_code 8, so 6
    // prints as a begin with L and 11 as an end with R.
    if (subtype(p) > after) {
      if (subtype(p) % 2 == 1) {
        print_esc(Str{kStrEnd});
      } else {
        print_esc(Str{kStrBegin});
      }
      if (subtype(p) > R_code) {
        print_char('R');
      } else if (subtype(p) > L_code) {
        print_char('L');
      } else {
        print_char('M');
      }
    } else {
      print_esc(Str{kStrMath});
      if (subtype(p) == before) {
        print(Str{kStrOn});
      } else {
        print(Str{kStrOff});
      }
      if (width(p) != 0) {
        print(Str{kStrSurrounded});
        print_scaled(width(p));
      }
    }
    break;
  case ligature_node:
    print_font_and_char(lig_char(p));
    print(Str{kStrLigature});
    // The subtype is two flags: 2 for a ligature made with the left boundary, 1 for the right. A
    // value of 3 prints a bar on both sides of the components.
    if (subtype(p) > 1) {
      print_char('|');
    }
    // The ligature's font has just been printed, so the components do not repeat it unless theirs
    // differs.
    st().font_in_short_display = font(lig_char(p));
    short_display(lig_ptr(p));
    if (subtype(p) % 2 == 1) {
      print_char('|');
    }
    print_char(')');
    break;
  case penalty_node:
    print_esc(Str{kStrPenaltySp});
    print_int(penalty(p));
    break;
  case disc_node:
    print_esc(Str{kStrDiscretionary});
    if (replace_count(p) > 0) {
      print(Str{kStrReplacing});
      print_int(replace_count(p));
    }
    node_list_display(pre_break(p));
    // Scheduled directly because node_list_display always uses a dot; the bar sets the post-break
    // text apart from the pre-break text.
    _displaySteps.push_back(DisplayStep{DisplayStep::Kind::prefixedList, post_break(p), 0, '|'});
    break;
  case mark_node:
    print_esc(Str{kStrMark});
    if (mark_class(p) != 0) {
      print_char('s');
      print_int(mark_class(p));
    }
    print_mark(mark_ptr(p));
    break;
  case adjust_node:
    print_esc(Str{kStrVadjust});
    node_list_display(adjust_ptr(p));
    break;
  case style_node: print_style(subtype(p)); break;
  case choice_node: {
    print_esc(Str{kStrMathchoice});
    int32_t const lists[4] = {display_mlist(p), text_mlist(p), script_mlist(p),
                              script_script_mlist(p)};
    char const prefixes[4] = {'D', 'T', 'S', 's'};
    for (int i = 0; i < 4; ++i) {
      _displaySteps.push_back(
          DisplayStep{DisplayStep::Kind::prefixedList, lists[i], 0, prefixes[i]});
    }
    break;
  }
  default:
    if (type(p) >= ord_noad && type(p) <= right_noad) {
      displayNoad(p);
    } else {
      print(Str{kStrUnknownNodeType});
    }
    break;
  }
}

void HXTexCore::printFontIdentifier(int32_t f) {
  // A damaged node may hold any number here, and the check comes before it is used to look up the
  // font's name.
  if (f < null_font || f > font_max) {
    print_char('*');
  } else {
    print_esc(font_id_text(f));
  }
}

// Prints an abbreviated form on the current line. The font is named only when it differs from
// font_in_short_display, which persists between calls, so a caller sets it first to choose what
// counts as already named.
void HXTexCore::short_display(int32_t p) {
  while (p > mem_min) {
    if (p >= st().hi_mem_min) {
      if (p <= st().mem_end) {
        if (font(p) != st().font_in_short_display) {
          printFontIdentifier(font(p));
          print_char(' ');
          st().font_in_short_display = font(p);
        }
        print(character(p));
      }
    } else {
      switch (type(p)) {
      case hlist_node:
      case vlist_node:
      case ins_node:
      case whatsit_node:
      case mark_node:
      case adjust_node:
      case unset_node: print(Str{kStrEmptyBrackets}); break;
      case rule_node: print_char('|'); break;
      case glue_node:
        if (glue_ptr(p) != zero_glue) {
          print_char(' ');
        }
        break;
      case math_node:
        if (subtype(p) >= L_code) {
          print(Str{kStrEmptyBrackets});
        } else {
          print_char('$');
        }
        break;
      case ligature_node: short_display(lig_ptr(p)); break;
      case disc_node: {
        short_display(pre_break(p));
        short_display(post_break(p));
        // The nodes replaced at a break are passed over, as both break texts have been shown in
        // their place. With a count of 2 before nodes A, B, C, p stops on B and the link step
        // below moves on to C. The null test holds p on the last node when the list is shorter
        // than the count.
        for (int32_t n = replace_count(p); n > 0; --n) {
          if (link(p) != null) {
            p = link(p);
          }
        }
        break;
      }
      default: break;
      }
    }
    p = link(p);
  }
}

void HXTexCore::print_font_and_char(int32_t p) {
  if (p > st().mem_end) {
    print_esc(Str{kStrClobbered});
    return;
  }
  printFontIdentifier(font(p));
  print_char(' ');
  print(character(p));
}

void HXTexCore::print_fam_and_char(int32_t p) {
  print_esc(Str{kStrFam});
  print_int(fam(p));
  print_char(' ');
  print(character(p));
}

void HXTexCore::print_delimiter(int32_t p) {
  // Packs the fields as hexadecimal digits: one for each family, two for each character. Small
  // family 2 with character 0x68 and large family 3 with 0x0D give 0x268 * 0x1000 + 0x30D =
  // 0x26830D. The sum is 64 bits wide so that oversized fields are noticed below and printed in
  // decimal.
  int64_t a = small_fam(p) * 256 + small_char(p);
  a = a * 0x1000 + large_fam(p) * 256 + large_char(p);
  if (a < 0 || a > INT32_MAX) {
    print_int(static_cast<int32_t>(a));
  } else {
    print_hex(static_cast<int32_t>(a));
  }
}

// Scheduled like a list, so that nucleus, superscript and subscript appear in turn, each after
// everything nested in the one before.
void HXTexCore::print_subsidiary_data(int32_t p, int32_t c) {
  _displaySteps.push_back(DisplayStep{DisplayStep::Kind::subsidiary, p, 0, c});
}

void HXTexCore::showSubsidiaryData(int32_t p, int32_t c) {
  // Equality already stops here, unlike in showNodesFrom, because the field adds a prefix
  // character first. With a threshold of 3, a field met at length 2 is shown at length 3, and one
  // met at length 3 gives the marker.
  if (cur_length() >= st().depth_threshold) {
    if (math_type(p) != empty) {
      print(Str{kStrSpEmptyBrackets});
    }
    return;
  }
  appendPrefixCharacter(c);
  st().temp_ptr = p;
  switch (math_type(p)) {
  case math_char:
    print_ln();
    print_current_string();
    print_fam_and_char(p);
    break;
  case sub_box:
  case sub_mlist:
    // An empty subformula prints braces so that it can be told from an empty field, which prints
    // nothing.
    if (math_type(p) == sub_mlist && info(p) == null) {
      print_ln();
      print_current_string();
      print(Str{kStrEmptyBraces});
      break;
    }
    // The list, then the prefix character dropped.
    _displaySteps.push_back(DisplayStep{DisplayStep::Kind::dropPrefix, null, 0, 0});
    // These go straight onto the stack without the reversal in showNodesFrom, so the step to run
    // first is pushed last. The return leaves the prefix character in place for the list; the
    // other cases drop it themselves at the end.
    _displaySteps.push_back(DisplayStep{DisplayStep::Kind::list, info(p), 0, 0});
    return;
  default: break;
  }
  --pool_ptr();
}

void HXTexCore::print_write_whatsit(int32_t s, int32_t p) {
  print_esc(s);
  // Streams 0 to 15 print as numbers, 16 as a star for writing to terminal and log, and anything
  // higher as a minus for the log alone.
  if (write_stream(p) < 16) {
    print_int(write_stream(p));
  } else if (write_stream(p) == 16) {
    print_char('*');
  } else {
    print_char('-');
  }
}

} // namespace hxt
